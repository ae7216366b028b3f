#pragma once

// What every adapter does besides its own statements: hand back packets in the
// layout the client datasets rely on, check what the client sends against the
// same layout, and store a change set all or nothing. Used by the adapters'
// sources only.

#include "core/context.h"
#include "dataset/datapacket.h"

#include <functional>
#include <QList>
#include <QSqlDatabase>

namespace qel::adapters {

// The columns an operation returns, in order, with their types and widths.
using Layout = QList<FieldDef>;
inline FieldDef column(const QString& name, FieldType type, int size = 0) {
    FieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    return def;
}

// The rows of `raw` in `layout`: columns found without regard to case (PostgreSQL
// names them in lower case), date-time text read as date-times, text kept as
// stored (trailing blanks included). A layout column the query lacks is NULL.
DataPacket conform(const DataPacket& raw, const Layout& layout);

// The value of field `name` (found without regard to case) in a row the client
// sent laid out as `fields`; NULL when that field was not sent.
QVariant valueOf(const QList<FieldDef>& fields, const QVariantList& row, const QString& name);

// Refuses (DatabaseError naming the column) a new or changed text that is wider
// than its column, so that both databases treat it alike.
void checkWidths(const ChangeSet& delta, const Layout& layout);

// Runs `apply` in one transaction. True when it committed; false when the
// database refused a row because its key is taken (nothing is applied then).
// Every other failure throws DatabaseError, also with nothing applied.
bool storeAllOrNothing(QSqlDatabase& db, const std::function<void()>& apply);

// The context string as the server reads it.
inline TQELContext contextOf(const QString& context) {
    return TQELContext::fromString(context);
}

} // namespace qel::adapters

/*
 * Brings rows from the database into the layout clients expect, checks what clients send, and
 * wraps storing in a transaction. conform finds the columns by name once and converts the values
 * through conformValue, while checkWidths applies the widths of a layout to a change set before it
 * is stored. storeAllOrNothing leaves the statements to its caller and turns a taken key into a
 * plain false.
 */
#include "adaptersupport.h"

#include "core/datetimetext.h"
#include "core/errors.h"
#include "pipe/serverside.h"

namespace qel::adapters {

namespace {

// Null stays null for every type, so it cannot turn into 0 or an empty text. Date-time text that
// cannot be parsed becomes null as well.
QVariant conformValue(const QVariant& value, FieldType type) {
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (type) {
    case FieldType::DateTime: {
        if (value.metaType().id() == QMetaType::QDateTime)
            return value;
        const QDateTime dt = parseDateTimeText(value.toString());
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case FieldType::String:
    case FieldType::Memo:
        return value.toString();
    case FieldType::Integer:
        return value.toLongLong();
    case FieldType::Float:
        return value.toDouble();
    default:
        return value;
    }
}

} // namespace

DataPacket conform(const DataPacket& raw, const Layout& layout) {
    DataPacket packet;
    packet.fields = layout;
    // Holds the raw column for each layout column, negative where there is none: layout A, B over
    // a raw packet with just b gives -1, 0.
    QList<int> from;
    from.reserve(layout.size());
    for (const FieldDef& def : layout)
        from.append(raw.fieldIndex(def.name));
    packet.rows.reserve(raw.rows.size());
    for (const QVariantList& rawRow : raw.rows) {
        QVariantList row;
        row.reserve(layout.size());
        for (int i = 0; i < layout.size(); ++i)
            row.append(from[i] < 0 ? QVariant()
                                   : conformValue(rawRow.value(from[i]), layout[i].type));
        packet.rows.append(std::move(row));
    }
    return packet;
}

void checkWidths(const ChangeSet& delta, const Layout& layout) {
    for (const FieldDef& def : layout) {
        // A size of 0 means no limit, and Memo columns are not checked.
        if (def.type != FieldType::String || def.size <= 0)
            continue;
        const int at = delta.fieldIndex(def.name);
        if (at < 0)
            continue;
        for (const ChangeRow& row : delta.rows) {
            if (row.change == RowChange::Deleted)
                continue;
            // Counts UTF-16 units: a width of 8 takes 8 and refuses 9. A null value counts as
            // empty.
            if (row.current.value(at).toString().size() > def.size)
                throw DatabaseError(
                    QStringLiteral("%1 最多 %2 个字符").arg(def.label()).arg(def.size));
        }
    }
}

bool storeAllOrNothing(QSqlDatabase& db, const std::function<void()>& apply) {
    try {
        // Declared inside the try block so that it is destroyed, and the work undone, before the
        // handler returns.
        Transaction transaction(db);
        apply();
        transaction.commit();
        return true;
    } catch (const DuplicateKeyError&) {
        return false; // the transaction has rolled back
    }
}

// The first matching name wins, and a row shorter than the field list gives an invalid variant.
QVariant valueOf(const QList<FieldDef>& fields, const QVariantList& row, const QString& name) {
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return row.value(i);
    return QVariant();
}

} // namespace qel::adapters

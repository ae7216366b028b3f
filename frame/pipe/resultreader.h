#pragma once

// Reading a statement's rows straight from the connection's own handle (internal):
// sqlite3 and libpq, into the columns of a packet, without a QVariant per value on the
// way. Fields and values are typed exactly as Qt's drivers type them, so a packet
// read here equals one read through QSqlQuery (one exception: a PostgreSQL bigint is
// always a qlonglong, where Qt's driver gives a qulonglong for values >= 0).

#include "dataset/datapacket.h"
#include "rowsarriving.h"

#include <optional>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <vector>

namespace qel::detail {

// Runs `sql` (with "?" placeholders for `parameters`, in order) and reads all its rows.
// Nothing (std::nullopt) when the statement is for Qt's driver to run: another
// database, a column type read only there (dates, times, binary data on
// PostgreSQL), a parameter of such a type, a connection in the middle of another
// query. Throws DatabaseError with the database's message when the statement fails.
// The rows of one statement run once per key (its "?" placeholders bound to the
// key's values, in order), all in one store, each key's rows consecutive from
// first[k]: for SQLite, where a prepared statement run again costs next to nothing.
// Nothing for another database or a key value of a type left to Qt's driver.
struct KeyedRows {
    DataPacket rows;
    std::vector<int> first;
    std::vector<int> count;
};
std::optional<KeyedRows> readRowsPerKey(QSqlDatabase& db, const QString& sql,
                                        const std::vector<QVariantList>& keys);

// Whether a PostgreSQL connection is inside a transaction (where a failed statement
// ends it unless a savepoint takes it back). False for SQLite.
bool postgresInTransaction(QSqlDatabase& db);

// The field type of a column whose values Qt's driver gives as `metaType`.
FieldType fieldTypeOf(int metaType);

std::optional<DataPacket> readRows(QSqlDatabase& db, const QString& sql,
                                   const QVariantList& parameters = {},
                                   const RowsArriving& whileWaiting = {});

// Two PostgreSQL connections reading the database as of one moment: the first begins
// a repeatable-read transaction and exports its snapshot (nothing when it is not an
// idle PostgreSQL connection, or the server refuses), the second reads in that
// snapshot while the first still holds it. endSharedSnapshot ends the first's
// transaction. readRowsInSnapshot gives nothing when the snapshot cannot be taken
// up or the statement fails (the caller reads the rows itself, and reports).
std::optional<QByteArray> beginSharedSnapshot(QSqlDatabase& db);
void endSharedSnapshot(QSqlDatabase& db);
std::optional<DataPacket> readRowsInSnapshot(QSqlDatabase& db, const QString& sql,
                                             const QByteArray& snapshot);

// Plans `sql`'s shape on an idle PostgreSQL connection ahead of a transaction, in
// which a new shape is not planned (a refusal there would end it).
void planAhead(QSqlDatabase& db, const QString& sql);

} // namespace qel::detail

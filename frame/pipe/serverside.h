#pragma once

#include "broker.h"
#include "core/errors.h"
#include "dataset/datapacket.h"
#include "rowsarriving.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantMap>

namespace qel {

// What the adapters use to do server-side work: packets from queries, one
// transaction per operation, change sets applied by key.

// The database refused a row because its primary or unique key is taken (SQLite
// "UNIQUE constraint failed", PostgreSQL SQLSTATE 23505). execute() and
// applyChangeSet() throw it instead of a plain DatabaseError, so that a caller can
// tell "this code exists already" from a server fault.
class DuplicateKeyError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};
bool isDuplicateKey(const QSqlError& error);

// What a failed statement means, thrown: DuplicateKeyError, DatabaseBusyError (SQLite
// locked), ConnectionLostError (the connection closed, to be opened again) or a plain
// DatabaseError with the database's message.
[[noreturn]] void throwFor(const QSqlDatabase& db, const QSqlError& error);

// Runs `sql` and turns its result into a packet (field types from the columns).
// `whileWaiting`: work to do while the rows come (rowsarriving.h).
DataPacket queryPacket(QSqlDatabase& db, const QString& sql, const RowsArriving& whileWaiting = {});
DataPacket queryPacket(QSqlQuery& preparedAndExecuted);
// Runs one statement with bound values (:name → value); throws DatabaseError.
QSqlQuery execute(QSqlDatabase& db, const QString& sql, const QVariantMap& values = {});

// A transaction that rolls back unless committed. On SQLite it takes the write
// lock at once (BEGIN IMMEDIATE) so two writers never interleave.
class Transaction {
public:
    explicit Transaction(QSqlDatabase& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    QSqlDatabase& m_db;
    bool m_done = false;
};

// Applies `delta` to `table`: inserts, updates and deletes matched on
// `keyFields` (the table's primary key when empty). `fixed` values are written
// into every inserted or updated row (for example NODECODE from the context) and
// also restrict updates and deletes. Throws DatabaseError when a statement fails
// or an update or delete matches no row. Call inside a Transaction.
void applyChangeSet(QSqlDatabase& db, const ChangeSet& delta, const QString& table,
                    QStringList keyFields = {}, const QVariantMap& fixed = {});

// The table's primary key columns, in key order.
QStringList primaryKeyOf(QSqlDatabase& db, const QString& table);

} // namespace qel

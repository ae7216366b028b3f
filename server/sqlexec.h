#pragma once

#include "pipe/connection.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace qel::server {

// Runs one statement; throws DatabaseError with the statement and the driver's text.
void exec(QSqlDatabase& db, const QString& sql);
// First column of the first row, invalid when there is none.
QVariant scalarValue(QSqlDatabase& db, const QString& sql);

// A transaction that rolls back unless committed.
class TransactionGuard {
public:
    explicit TransactionGuard(QSqlDatabase& db);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    void commit();

private:
    QSqlDatabase& m_db;
    bool m_open = true;
};

// Moves every identity sequence past the largest key in its table, so rows inserted
// later without a key do not collide with rows loaded with explicit keys.
void syncSequences(QSqlDatabase& db, Dialect dialect);

} // namespace qel::server

#pragma once

#include "pipe/connection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace qel::server {

// Inserts many rows into one table of the schema quickly: a prepared statement per
// row on SQLite (cheap inside a transaction); on PostgreSQL one statement per batch
// that unnests one array literal per column, which the server reads much faster
// than a long VALUES list. Values enter the PostgreSQL text only as quoted literals.
// Call flush() (or let the destructor do it) before reading the rows back.
class BatchInserter {
public:
    BatchInserter(QSqlDatabase& db, Dialect dialect, const QString& table,
                  const QStringList& columns, int batchRows = 500);
    ~BatchInserter() noexcept(false);
    BatchInserter(const BatchInserter&) = delete;
    BatchInserter& operator=(const BatchInserter&) = delete;

    void add(const std::vector<QVariant>& values);
    void flush();
    qint64 rows() const { return m_rows; }

private:
    QSqlDatabase& m_db;
    Dialect m_dialect;
    QString m_head;
    QStringList m_casts; // PostgreSQL: "::INTEGER[]" and the like, per column
    std::vector<QString> m_arrays;
    int m_columns;
    int m_batchRows;
    int m_pending = 0;
    qint64 m_rows = 0;
    QSqlQuery m_query;
};

} // namespace qel::server

#pragma once

#include "pipe/connection.h"

#include <memory>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace qel::server {

// Inserts many rows into one table of the schema at the database's own bulk speed,
// through the driver's handle: on SQLite one prepared statement bound per row (cheap
// inside a transaction), on PostgreSQL COPY of the rows in batches. Values go as
// values, never as SQL text. Call flush() (or let the destructor do it) before
// reading the rows back.
//
// Overlapped: on PostgreSQL a thread of the connection's inserters sends the batches
// while the caller makes the next ones; the connection must then run nothing else (no
// other statement, through Qt or otherwise) until every overlapped inserter on it has
// been flushed or destroyed.
class BatchInserter {
public:
    enum class Mode { Waiting, Overlapped };
    BatchInserter(QSqlDatabase& db, Dialect dialect, const QString& table,
                  const QStringList& columns, int batchRows = 500, Mode mode = Mode::Waiting);
    ~BatchInserter() noexcept(false);
    BatchInserter(const BatchInserter&) = delete;
    BatchInserter& operator=(const BatchInserter&) = delete;

    void add(const std::vector<QVariant>& values);
    void flush();
    qint64 rows() const { return m_rows; }

    struct Engine;

private:
    QString m_head;
    int m_columns;
    qint64 m_rows = 0;
    std::unique_ptr<Engine> m_engine;
};

} // namespace qel::server

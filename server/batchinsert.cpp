#include "batchinsert.h"

#include "core/errors.h"

#include <algorithm>
#include <exception>
#include <libpq-fe.h>
#include <mutex>
#include <QSqlDriver>
#include <QStringEncoder>
#include <set>
#include <sqlite3.h>

namespace qel::server {

namespace {

template <typename Handle> Handle handleOf(QSqlDatabase& db, const char* a, const char* b) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), a) != 0 && qstrcmp(handle.typeName(), b) != 0))
        throw DatabaseError(QStringLiteral("the database driver gives no handle of its own"));
    return *static_cast<Handle const*>(handle.data());
}

// The text a value is stored from: numbers as Qt's drivers write them, floats with
// fifteen significant digits.
QString valueText(const QVariant& value) {
    return value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 15)
                                               : value.toString();
}

} // namespace

struct BatchInserter::Engine {
    virtual ~Engine() = default;
    virtual void add(const std::vector<QVariant>& values) = 0;
    virtual void flush() = 0;
};

namespace {

// One prepared INSERT bound per row, as Qt's driver binds (text as UTF-16, whole
// numbers as integers, floats as doubles).
class SqliteEngine : public BatchInserter::Engine {
public:
    SqliteEngine(QSqlDatabase& db, const QString& head, int columns)
        : m_db(handleOf<sqlite3*>(db, "sqlite3*", "sqlite3*")), m_head(head) {
        QStringList marks;
        for (int i = 0; i < columns; ++i)
            marks << QStringLiteral("?");
        const QByteArray sql =
            (head + QStringLiteral("VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'))
                .toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_statement, nullptr) !=
            SQLITE_OK)
            fail();
    }
    ~SqliteEngine() override { sqlite3_finalize(m_statement); }

    void add(const std::vector<QVariant>& values) override {
        sqlite3_reset(m_statement);
        for (size_t i = 0; i < values.size(); ++i) {
            const int at = int(i) + 1;
            const QVariant& v = values[i];
            int rc = SQLITE_OK;
            if (!v.isValid() || v.isNull()) {
                rc = sqlite3_bind_null(m_statement, at);
            } else {
                switch (v.typeId()) {
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                case QMetaType::Short:
                case QMetaType::UShort:
                    rc = sqlite3_bind_int64(m_statement, at, v.toLongLong());
                    break;
                case QMetaType::Bool:
                    rc = sqlite3_bind_int(m_statement, at, v.toBool() ? 1 : 0);
                    break;
                case QMetaType::Double:
                    rc = sqlite3_bind_double(m_statement, at, v.toDouble());
                    break;
                default: {
                    // UTF-8, the database's own encoding: SQLite stores it as it comes.
                    const QString text = v.toString();
                    m_utf8.resize(text.size() * 3 + 1);
                    char* end = m_encoder.appendToBuffer(m_utf8.data(), text);
                    rc = sqlite3_bind_text(m_statement, at, m_utf8.constData(),
                                           int(end - m_utf8.constData()), SQLITE_TRANSIENT);
                    break;
                }
                }
            }
            if (rc != SQLITE_OK)
                fail();
        }
        if (sqlite3_step(m_statement) != SQLITE_DONE)
            fail();
    }
    void flush() override {}

private:
    [[noreturn]] void fail() {
        throw DatabaseError(m_head + QStringLiteral(": ") +
                            QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    sqlite3* m_db;
    QString m_head;
    sqlite3_stmt* m_statement = nullptr;
    QByteArray m_utf8;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
};

// The connections with a COPY whose result has not been read yet: the server takes
// in one batch while the client makes the next. A connection runs one command at a
// time, so the next command of any inserter on it waits for that result first.
class PendingCopies {
public:
    void add(PGconn* db) {
        std::lock_guard lock(m_mutex);
        m_pending.insert(db);
    }
    // The result of the COPY in flight on `db`, if any: empty, or the server's refusal.
    QString finish(PGconn* db) {
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.erase(db) == 0)
                return {};
        }
        QString error;
        while (PGresult* result = PQgetResult(db)) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
                error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            PQclear(result);
        }
        return error;
    }

private:
    std::mutex m_mutex;
    std::set<PGconn*> m_pending;
};

PendingCopies& pendingCopies() {
    static PendingCopies copies;
    return copies;
}

// COPY in its text form, one batch of rows a command (one COPY at a time is all a
// connection runs, and several tables fill at once).
class PostgresEngine : public BatchInserter::Engine {
public:
    PostgresEngine(QSqlDatabase& db, const QString& table, const QStringList& columns,
                   int batchRows, bool overlapped)
        : m_db(handleOf<PGconn*>(db, "PGconn*", "pg_conn*")),
          m_copy(QStringLiteral("COPY %1 (%2) FROM STDIN")
                     .arg(table, columns.join(QLatin1Char(',')))
                     .toUtf8()),
          m_batchRows(std::max(batchRows, 2000)), m_overlapped(overlapped) {}
    // Unwinding: the COPY in flight is read off (its rows go with the transaction).
    ~PostgresEngine() override { pendingCopies().finish(m_db); }

    void add(const std::vector<QVariant>& values) override {
        for (size_t i = 0; i < values.size(); ++i) {
            if (i)
                m_data += '\t';
            const QVariant& v = values[i];
            if (!v.isValid() || v.isNull()) {
                m_data += "\\N";
                continue;
            }
            QByteArray text;
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
                m_data += QByteArray::number(v.toLongLong());
                continue;
            case QMetaType::Double:
                m_data += QByteArray::number(v.toDouble(), 'g', 15);
                continue;
            default:
                text = valueText(v).toUtf8();
                break;
            }
            // COPY's text form escapes its own delimiters and the backslash.
            qsizetype from = 0;
            for (qsizetype at = 0; at < text.size(); ++at) {
                const char c = text[at];
                const char* escaped = c == '\\'   ? "\\\\"
                                      : c == '\t' ? "\\t"
                                      : c == '\n' ? "\\n"
                                      : c == '\r' ? "\\r"
                                                  : nullptr;
                if (!escaped)
                    continue;
                m_data.append(text.constData() + from, at - from);
                m_data += escaped;
                from = at + 1;
            }
            m_data.append(text.constData() + from, text.size() - from);
        }
        m_data += '\n';
        if (++m_pending >= m_batchRows) {
            send();
            if (!m_overlapped)
                check(pendingCopies().finish(m_db));
        }
    }

    // The rows so far, and their result read: every row is in the table.
    void flush() override {
        send();
        check(pendingCopies().finish(m_db));
    }

private:
    // Sends the rows so far; their result is read before the connection's next command.
    void send() {
        if (m_pending == 0)
            return;
        m_pending = 0;
        check(pendingCopies().finish(m_db));
        PGresult* started = PQexec(m_db, m_copy.constData());
        const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
        PQclear(started);
        if (!copying)
            fail();
        const bool sent = PQputCopyData(m_db, m_data.constData(), int(m_data.size())) == 1 &&
                          PQputCopyEnd(m_db, nullptr) == 1;
        m_data.resize(0); // the space stays for the next batch
        pendingCopies().add(m_db);
        if (!sent)
            check(pendingCopies().finish(m_db) + QString::fromUtf8(PQerrorMessage(m_db)));
    }
    void check(const QString& error) {
        if (!error.trimmed().isEmpty())
            throw DatabaseError(QString::fromUtf8(m_copy) + QStringLiteral(": ") + error.trimmed());
    }
    [[noreturn]] void fail() {
        throw DatabaseError(QString::fromUtf8(m_copy) + QStringLiteral(": ") +
                            QString::fromUtf8(PQerrorMessage(m_db)).trimmed());
    }
    PGconn* m_db;
    QByteArray m_copy;
    QByteArray m_data;
    int m_batchRows;
    bool m_overlapped;
    int m_pending = 0;
};

} // namespace

BatchInserter::BatchInserter(QSqlDatabase& db, Dialect dialect, const QString& table,
                             const QStringList& columns, int batchRows, Mode mode)
    : m_columns(int(columns.size())) {
    m_head = QStringLiteral("INSERT INTO %1 (%2) ").arg(table, columns.join(QLatin1Char(',')));
    if (dialect == Dialect::SQLite)
        m_engine = std::make_unique<SqliteEngine>(db, m_head, m_columns);
    else
        m_engine = std::make_unique<PostgresEngine>(db, table, columns, batchRows,
                                                    mode == Mode::Overlapped);
}

BatchInserter::~BatchInserter() noexcept(false) {
    // Rows still pending when an exception unwinds are abandoned with the transaction.
    if (std::uncaught_exceptions() == 0)
        flush();
}

void BatchInserter::add(const std::vector<QVariant>& values) {
    if (int(values.size()) != m_columns)
        throw DatabaseError(QStringLiteral("%1: %2 values for %3 columns")
                                .arg(m_head)
                                .arg(values.size())
                                .arg(m_columns));
    ++m_rows;
    m_engine->add(values);
}

void BatchInserter::flush() {
    m_engine->flush();
}

} // namespace qel::server

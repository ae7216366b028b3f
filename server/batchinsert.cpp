#include "batchinsert.h"

#include "core/errors.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <libpq-fe.h>
#include <map>
#include <mutex>
#include <QSqlDriver>
#include <QStringEncoder>
#include <sqlite3.h>
#include <thread>
#include <unordered_map>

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

// The COPY batches of one connection go out one after another on a thread of their
// own, so that the server takes in one batch while the caller makes the next ones
// and the caller waits only when it is several batches ahead. Every inserter on the
// connection shares the one sender: a connection runs one command at a time.
class CopySender {
public:
    explicit CopySender(PGconn* db) : m_db(db), m_thread([this] { run(); }) {}
    // Batches not yet out are dropped (an exception unwinds), the one out is read off.
    ~CopySender() {
        {
            std::lock_guard lock(m_mutex);
            m_queue.clear();
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    CopySender(const CopySender&) = delete;
    CopySender& operator=(const CopySender&) = delete;

    // The sender of `db`, shared while any inserter on it lives.
    static std::shared_ptr<CopySender> of(PGconn* db) {
        static std::mutex mutex;
        static std::map<PGconn*, std::weak_ptr<CopySender>> senders;
        std::lock_guard lock(mutex);
        std::weak_ptr<CopySender>& slot = senders[db];
        std::shared_ptr<CopySender> sender = slot.lock();
        if (!sender) {
            sender = std::make_shared<CopySender>(db);
            slot = sender;
        }
        return sender;
    }

    // Queues `data` for `copy` and hands back an empty buffer with room in it. Throws
    // the refusal of an earlier batch: the transaction is lost then.
    void send(const QByteArray& copy, QByteArray& data) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_queue.size() < kQueued || !m_error.isEmpty(); });
        throwError();
        m_queue.push_back({copy, std::move(data)});
        data = QByteArray();
        if (!m_spare.empty()) {
            data = std::move(m_spare.back());
            m_spare.pop_back();
        }
        lock.unlock();
        m_changed.notify_all();
    }
    // Every batch queued so far is in its table; throws the first refusal.
    void wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return (m_queue.empty() && !m_out) || !m_error.isEmpty(); });
        throwError();
    }

private:
    // Enough for the server never to wait while the caller keeps up.
    static constexpr size_t kQueued = 3;
    struct Batch {
        QByteArray copy;
        QByteArray data;
    };

    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            Batch batch = std::move(m_queue.front());
            m_queue.pop_front();
            m_out = true;
            const bool refused = !m_error.isEmpty();
            lock.unlock();
            const QString error = refused ? QString() : copyIn(batch);
            batch.data.resize(0); // the space stays for a later batch
            lock.lock();
            m_out = false;
            if (m_error.isEmpty() && !error.isEmpty())
                m_error = QString::fromUtf8(batch.copy) + QStringLiteral(": ") + error;
            m_spare.push_back(std::move(batch.data));
            m_changed.notify_all();
        }
    }
    // The server's refusal of the batch, empty when its rows are in.
    QString copyIn(const Batch& batch) {
        PGresult* started = PQexec(m_db, batch.copy.constData());
        const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
        PQclear(started);
        if (!copying)
            return QString::fromUtf8(PQerrorMessage(m_db)).trimmed();
        QString error;
        if (PQputCopyData(m_db, batch.data.constData(), int(batch.data.size())) != 1 ||
            PQputCopyEnd(m_db, nullptr) != 1)
            error = QString::fromUtf8(PQerrorMessage(m_db)).trimmed();
        while (PGresult* result = PQgetResult(m_db)) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
                error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            PQclear(result);
        }
        if (error.isEmpty() && PQstatus(m_db) != CONNECTION_OK)
            error = QString::fromUtf8(PQerrorMessage(m_db)).trimmed();
        return error;
    }
    void throwError() const {
        if (!m_error.isEmpty())
            throw DatabaseError(m_error);
    }

    PGconn* m_db;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_queue;
    std::vector<QByteArray> m_spare;
    bool m_out = false; // a batch is on its way
    bool m_stopping = false;
    QString m_error;
    std::thread m_thread; // last: it starts once the rest is set up
};

// COPY in its text form, one batch of rows a command (one COPY at a time is all a
// connection runs, and several tables fill at once).
class PostgresEngine : public BatchInserter::Engine {
public:
    PostgresEngine(QSqlDatabase& db, const QString& table, const QStringList& columns,
                   int batchRows, bool overlapped)
        : m_sender(CopySender::of(handleOf<PGconn*>(db, "PGconn*", "pg_conn*"))),
          m_copy(QStringLiteral("COPY %1 (%2) FROM STDIN")
                     .arg(table, columns.join(QLatin1Char(',')))
                     .toUtf8()),
          m_batchRows(std::max(batchRows, 2000)), m_overlapped(overlapped) {}

    void add(const std::vector<QVariant>& values) override {
        for (size_t i = 0; i < values.size(); ++i) {
            if (i)
                m_data += '\t';
            const QVariant& v = values[i];
            if (!v.isValid() || v.isNull()) {
                m_data += "\\N";
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
                appendNumber(v.toLongLong());
                break;
            case QMetaType::Double:
                appendDouble(v.toDouble());
                break;
            case QMetaType::QString:
                appendText(*static_cast<const QString*>(v.constData()));
                break;
            default:
                appendText(valueText(v));
                break;
            }
        }
        m_data += '\n';
        if (++m_pending >= m_batchRows) {
            send();
            if (!m_overlapped)
                m_sender->wait();
        }
    }

    // The rows so far, and their result read: every row is in the table.
    void flush() override {
        send();
        m_sender->wait();
    }

private:
    void send() {
        if (m_pending == 0)
            return;
        m_pending = 0;
        m_sender->send(m_copy, m_data);
    }

    void appendNumber(qlonglong n) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        m_data.append(digits, end - digits);
    }
    // Qt's digits for a double are slow to find; the same few prices come again and again.
    void appendDouble(double d) {
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        const auto known = m_doubles.find(bits);
        if (known != m_doubles.end()) {
            m_data += known->second;
            return;
        }
        const QByteArray text = QByteArray::number(d, 'g', 15);
        if (m_doubles.size() < 4096)
            m_doubles.emplace(bits, text);
        m_data += text;
    }
    // UTF-8 with COPY's own escapes for its delimiters and the backslash, written
    // straight into the batch; what is not well-formed UTF-16 goes through Qt's encoder.
    void appendText(const QString& text) {
        const qsizetype at = m_data.size();
        m_data.resize(at + 3 * text.size());
        char* out = m_data.data() + at;
        const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
        const char16_t* const end = in + text.size();
        for (; in < end; ++in) {
            const char32_t c = *in;
            if (c < 0x80) {
                const char escaped = c == '\\'   ? '\\'
                                     : c == '\t' ? 't'
                                     : c == '\n' ? 'n'
                                     : c == '\r' ? 'r'
                                                 : 0;
                if (escaped) {
                    *out++ = '\\';
                    *out++ = escaped;
                } else {
                    *out++ = char(c);
                }
            } else if (c < 0x800) {
                *out++ = char(0xc0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3f));
            } else if (c < 0xd800 || c > 0xdfff) {
                *out++ = char(0xe0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3f));
                *out++ = char(0x80 | (c & 0x3f));
            } else if (c < 0xdc00 && in + 1 < end && in[1] >= 0xdc00 && in[1] <= 0xdfff) {
                const char32_t full = 0x10000 + ((c - 0xd800) << 10) + (in[1] - 0xdc00);
                ++in;
                *out++ = char(0xf0 | (full >> 18));
                *out++ = char(0x80 | ((full >> 12) & 0x3f));
                *out++ = char(0x80 | ((full >> 6) & 0x3f));
                *out++ = char(0x80 | (full & 0x3f));
            } else {
                m_data.resize(at);
                appendEscaped(text.toUtf8());
                return;
            }
        }
        m_data.resize(out - m_data.constData());
    }
    void appendEscaped(const QByteArray& text) {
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

    std::shared_ptr<CopySender> m_sender;
    QByteArray m_copy;
    QByteArray m_data;
    std::unordered_map<quint64, QByteArray> m_doubles;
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

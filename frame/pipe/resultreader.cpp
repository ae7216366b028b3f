#include "resultreader.h"

#include "core/errors.h"
#include "dataset/columnstore.h"
#include "serverside.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <libpq-fe.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <QAnyStringView>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>
#include <vector>

namespace qel::detail {

namespace {

// A text that came before in its column shares that one's characters: codes, names
// and dates repeat down a column (not only one after another), and every copy would
// be an allocation, and a cache miss later for whoever copies or frees it. Each
// column keeps the last texts it saw in a few slots chosen by hash.
class TextShare {
public:
    void append(ColumnStore& store, int column, const char* text, int length) {
        // Most texts are ASCII: compared and copied as Latin-1, without decoding.
        bool ascii = length > 0;
        for (int i = 0; i < length && ascii; ++i)
            ascii = static_cast<unsigned char>(text[i]) < 0x80;
        const QString* last = store.lastText(column);
        if (last && same(text, length, ascii, *last)) {
            store.appendText(column, *last);
            return;
        }
        if (length > kLongest) {
            store.appendText(column, make(text, length, ascii));
            return;
        }
        if (m_columns.size() <= static_cast<size_t>(column))
            m_columns.resize(static_cast<size_t>(column) + 1);
        Column& c = m_columns[static_cast<size_t>(column)];
        if (c.seen == kTrial && c.hits < kTrial / 8) {
            // Nearly every text of this column is new (codes, names, times of one
            // order each): looking them up would be work for nothing.
            store.appendText(column, make(text, length, ascii));
            return;
        }
        if (c.cache.empty())
            c.cache.resize(kSlots);
        QString& slot = c.cache[qHash(QByteArrayView(text, length)) & (kSlots - 1)];
        const bool hit = !slot.isNull() && same(text, length, ascii, slot);
        if (c.seen < kTrial) {
            ++c.seen;
            c.hits += hit;
        }
        if (!hit)
            slot = make(text, length, ascii);
        store.appendText(column, slot);
    }

private:
    static bool same(const char* text, int length, bool ascii, const QString& s) {
        if (ascii)
            return s.size() == length && QLatin1StringView(text, length) == s;
        return QAnyStringView::equal(QUtf8StringView(text, length), s);
    }
    static QString make(const char* text, int length, bool ascii) {
        return ascii ? QString::fromLatin1(text, length) : QUtf8StringView(text, length).toString();
    }

    struct Column {
        std::vector<QString> cache;
        int seen = 0; // texts looked up in the first kTrial
        int hits = 0; // of them found
    };
    static constexpr int kLongest = 128;
    static constexpr size_t kSlots = 64;
    static constexpr int kTrial = 256;
    std::vector<Column> m_columns;
};

// --- SQLite ------------------------------------------------------------------------

// The type Qt's driver gives a column of a declared type (its own, narrow reading
// of the names: "double precision" or "smallint" is text to it).
QMetaType::Type declaredType(const QByteArray& declared) {
    // Whole names are compared, only "numeric" by its beginning: "NUMERIC(10,2)" gives Double,
    // while "varchar(20)" and "bigint" fall through to QString. SqliteRows::read corrects such a
    // text column later, when its values turn out to be numbers.
    const QByteArray t = declared.toLower();
    if (t == "integer" || t == "int")
        return QMetaType::Int;
    if (t == "double" || t == "float" || t == "real" || t.startsWith("numeric"))
        return QMetaType::Double;
    if (t == "blob")
        return QMetaType::QByteArray;
    if (t == "boolean" || t == "bool")
        return QMetaType::Bool;
    return QMetaType::QString;
}

// Serves columns without a declared type, such as count(*). A NULL gives UnknownType, which
// fieldTypeOf turns into String, so the column stays open to correction by a later value.
QMetaType::Type storedType(int storageClass) {
    switch (storageClass) {
    case SQLITE_INTEGER:
        return QMetaType::Int;
    case SQLITE_FLOAT:
        return QMetaType::Double;
    case SQLITE_BLOB:
        return QMetaType::QByteArray;
    case SQLITE_TEXT:
        return QMetaType::QString;
    default:
        return QMetaType::UnknownType;
    }
}

// Finalizes the statement on every way out, a throw included; with a null statement that does
// nothing. Pass it by reference, as a copy would finalize the same statement twice.
struct StatementGuard {
    sqlite3_stmt* statement = nullptr;
    ~StatementGuard() { sqlite3_finalize(statement); }
};

// The error as Qt's driver reports it, so that it means the same (busy, lost, ...).
[[noreturn]] void throwSqlite(const QSqlDatabase& connection, sqlite3* db) {
    // Message and code are those of the latest failed call on the handle, so this has to run
    // before any other call on it.
    throwFor(connection, QSqlError(QStringLiteral("Unable to execute statement"),
                                   QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                                   QString::number(sqlite3_extended_errcode(db))));
}

// Binds what Qt's driver binds the same way; false for anything else.
bool bindSqlite(sqlite3_stmt* statement, const QVariantList& parameters) {
    // SQLite numbers parameters from 1, hence i + 1. More values than the statement has places
    // make a bind fail and give false; places left without a value read as NULL.
    for (int i = 0; i < parameters.size(); ++i) {
        const QVariant& v = parameters.at(i);
        int rc = SQLITE_OK;
        // Tested before the type, so that a null QString is bound as NULL and not as an empty
        // text.
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(statement, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                // Each of these types fits a signed 64-bit integer. ULongLong does not over its
                // whole range and goes to the default below.
                rc = sqlite3_bind_int64(statement, i + 1, v.toLongLong());
                break;
            case QMetaType::Bool:
                rc = sqlite3_bind_int(statement, i + 1, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(statement, i + 1, v.toDouble());
                break;
            case QMetaType::QString: {
                const QString text = v.toString();
                // The length is in bytes, not characters: 3 characters make 6. SQLITE_TRANSIENT
                // has SQLite take its own copy, needed because `text` is gone before the statement
                // is stepped.
                rc = sqlite3_bind_text16(statement, i + 1, text.utf16(),
                                         static_cast<int>(text.size() * sizeof(QChar)),
                                         SQLITE_TRANSIENT);
                break;
            }
            default:
                return false;
            }
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

void appendSqliteValue(ColumnStore& store, TextShare& texts, sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        store.appendWhole(column, sqlite3_column_int64(statement, column),
                          QMetaType::fromType<qlonglong>());
        break;
    case SQLITE_FLOAT:
        store.appendReal(column, sqlite3_column_double(statement, column));
        break;
    case SQLITE_NULL:
        store.appendNull(column, QMetaType::fromType<QString>());
        break;
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(statement, column);
        store.appendValue(column, QByteArray(static_cast<const char*>(data),
                                             sqlite3_column_bytes(statement, column)));
        break;
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        texts.append(store, column, text, sqlite3_column_bytes(statement, column));
        break;
    }
    }
}

// A prepared statement of one text; nothing when the text is empty or holds more
// than one statement (as Qt's driver has it).
bool prepareSqlite(const QSqlDatabase& connection, sqlite3* db, const QString& sql,
                   StatementGuard& guard) {
    // Must outlive the check at the end, because `tail` points into this buffer.
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &guard.statement,
                           &tail) != SQLITE_OK)
        throwSqlite(connection, db);
    // `tail` is what follows the first statement. "SELECT 1; " leaves only a blank and passes;
    // "SELECT 1; SELECT 2" leaves a second statement and gives false, with the first one prepared
    // but never stepped. A text of blanks or comments is no error but gives a null statement.
    return guard.statement && !(tail && !QByteArray(tail).trimmed().isEmpty());
}

// Reads the rows of a statement into `store`, after its first step gave `rc`; the
// fields are described on the first call (`packet.fields` empty) and typed as Qt's
// driver types them: a declared type, else the first row's, and a text column whose
// values are numbers by the first of them.
class SqliteRows {
public:
    SqliteRows(const QSqlDatabase& connection, sqlite3* db) : m_connection(connection), m_db(db) {}

    void read(sqlite3_stmt* statement, int rc, DataPacket& packet, ColumnStore& store) {
        const int columns = sqlite3_column_count(statement);
        if (!m_described && (rc == SQLITE_ROW || packet.fields.isEmpty())) {
            packet.fields.clear();
            for (int c = 0; c < columns; ++c) {
                FieldDef def;
                def.name =
                    QString::fromUtf8(sqlite3_column_name(statement, c)).remove(QLatin1Char('"'));
                const char* declared = sqlite3_column_decltype(statement, c);
                const QMetaType::Type type =
                    declared && *declared
                        ? declaredType(QByteArray(declared))
                        : (rc == SQLITE_ROW ? storedType(sqlite3_column_type(statement, c))
                                            : QMetaType::UnknownType);
                def.type = fieldTypeOf(type);
                packet.fields.append(def);
            }
            m_untyped.clear();
            for (int c = 0; c < columns; ++c) {
                if (packet.fields[c].type == FieldType::String)
                    m_untyped.push_back(c);
            }
            m_described = rc == SQLITE_ROW;
        }
        while (rc == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                appendSqliteValue(store, m_texts, statement, c);
            store.endRow();
            for (auto it = m_untyped.begin(); it != m_untyped.end();) {
                const int type = sqlite3_column_type(statement, *it);
                if (type == SQLITE_NULL) {
                    ++it;
                    continue;
                }
                if (type == SQLITE_INTEGER)
                    packet.fields[*it].type = FieldType::Integer;
                else if (type == SQLITE_FLOAT)
                    packet.fields[*it].type = FieldType::Float;
                it = m_untyped.erase(it);
            }
            rc = sqlite3_step(statement);
        }
        if (rc != SQLITE_DONE)
            throwSqlite(m_connection, m_db);
    }

private:
    const QSqlDatabase& m_connection;
    sqlite3* m_db;
    bool m_described = false;
    std::vector<int> m_untyped;
    TextShare m_texts;
};

std::optional<DataPacket> readSqlite(const QSqlDatabase& connection, sqlite3* db,
                                     const QString& sql, const QVariantList& parameters) {
    StatementGuard guard;
    if (!prepareSqlite(connection, db, sql, guard) || !bindSqlite(guard.statement, parameters))
        return std::nullopt;
    const int rc = sqlite3_step(guard.statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throwSqlite(connection, db);
    DataPacket packet;
    auto store = std::make_shared<ColumnStore>(sqlite3_column_count(guard.statement));
    SqliteRows(connection, db).read(guard.statement, rc, packet, *store);
    store->squeeze();
    packet.rows.setColumns(std::move(store));
    return packet;
}

// --- PostgreSQL --------------------------------------------------------------------

// Type numbers of pg_type (stable since PostgreSQL's first releases).
enum PgType : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kRegproc = 24,
    kOid = 26,
    kXid = 28,
    kCid = 29,
    kFloat4 = 700,
    kFloat8 = 701,
    kAbstime = 702,
    kReltime = 703,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kTimetz = 1266,
    kNumeric = 1700,
};

// How the text of a column becomes a value. A single column of kind Other leaves the entire result
// to Qt's driver, see receive.
enum class PgColumn { Bool, Int, Int8, Real, Text, Other };

PgColumn pgColumn(Oid type) {
    switch (type) {
    case kBool:
        return PgColumn::Bool;
    case kInt2:
    case kInt4:
    case kOid:
        return PgColumn::Int;
    case kInt8:
        return PgColumn::Int8;
    case kFloat4:
    case kFloat8:
    // numeric is read as a double, so digits beyond a double's precision are rounded.
    case kNumeric:
        return PgColumn::Real;
    case kBytea:
    case kRegproc:
    case kXid:
    case kCid:
    case kAbstime:
    case kReltime:
    case kDate:
    case kTime:
    case kTimestamp:
    case kTimestamptz:
    case kTimetz:
        return PgColumn::Other; // read by Qt's driver
    // Types not named above, uuid or json for example, are taken over as the text the server
    // sends.
    default:
        return PgColumn::Text;
    }
}

// Owns one result at a time. reset clears the one before, so no pointer into an earlier row may be
// kept past it.
struct ResultGuard {
    PGresult* result = nullptr;
    ~ResultGuard() { PQclear(result); }
    void reset(PGresult* next) {
        PQclear(result);
        result = next;
    }
};

// A field as Qt's driver describes it: the type from the column's type number, the
// width of a text column from its type modifier.
FieldDef pgField(const PGresult* result, int column, PgColumn kind) {
    FieldDef def;
    def.name = QString::fromUtf8(PQfname(result, column));
    switch (kind) {
    case PgColumn::Bool:
        def.type = FieldType::Boolean;
        break;
    case PgColumn::Int:
    case PgColumn::Int8:
        def.type = FieldType::Integer;
        break;
    case PgColumn::Real:
        def.type = FieldType::Float;
        break;
    default:
        def.type = FieldType::String;
        break;
    }
    if (def.type == FieldType::String) {
        // varchar(20) reports the size -1 and the modifier 24, which counts a header of 4 bytes:
        // 24 - 4 = 20. Unlimited text has -1 for both and ends with the size 0, meaning no known
        // width. A type of fixed length keeps its own size.
        int length = PQfsize(result, column);
        const int modifier = PQfmod(result, column);
        constexpr int kVarHeader = 4;
        if (length == -1 && modifier >= kVarHeader)
            length = modifier - kVarHeader;
        def.size = length > 0 ? length : 0;
    }
    return def;
}

// Keeps a NULL in the type that appendPgValue gives the column's other values: a NULL in an int4
// column is a null int, not a null text.
QMetaType nullTypeOf(PgColumn kind) {
    switch (kind) {
    case PgColumn::Bool:
        return QMetaType::fromType<bool>();
    case PgColumn::Int:
        return QMetaType::fromType<int>();
    case PgColumn::Int8:
        return QMetaType::fromType<qlonglong>();
    case PgColumn::Real:
        return QMetaType::fromType<double>();
    default:
        return QMetaType::fromType<QString>();
    }
}

double pgReal(const char* text, int length) {
    double value = 0;
    // from_chars expects a decimal point whatever the locale. The number counts only when the
    // whole text was used, as with all 5 characters of "12.50"; the named values are tried after
    // that.
    const auto [end, ec] = std::from_chars(text, text + length, value);
    if (ec == std::errc() && end == text + length)
        return value;
    if (qstricmp(text, "NaN") == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (qstricmp(text, "Infinity") == 0)
        return std::numeric_limits<double>::infinity();
    if (qstricmp(text, "-Infinity") == 0)
        return -std::numeric_limits<double>::infinity();
    return value;
}

void appendPgValue(ColumnStore& store, TextShare& texts, const PGresult* result, int column,
                   PgColumn kind) {
    if (PQgetisnull(result, 0, column)) {
        store.appendNull(column, nullTypeOf(kind));
        return;
    }
    const char* text = PQgetvalue(result, 0, column);
    const int length = PQgetlength(result, 0, column);
    switch (kind) {
    case PgColumn::Bool:
        store.appendBool(column, text[0] == 't');
        break;
    case PgColumn::Int:
        store.appendWhole(column, std::atoi(text), QMetaType::fromType<int>());
        break;
    case PgColumn::Int8: {
        qlonglong value = 0;
        std::from_chars(text, text + length, value);
        store.appendWhole(column, value, QMetaType::fromType<qlonglong>());
        break;
    }
    case PgColumn::Real:
        store.appendReal(column, pgReal(text, length));
        break;
    default:
        texts.append(store, column, text, length);
        break;
    }
}

// The error as Qt's driver reports it (message and SQLSTATE), so that it means the same.
QSqlError pgError(PGconn* connection, const PGresult* result) {
    // Without a result, as when sending failed, the message is the connection's and there is no
    // SQLSTATE.
    QString message =
        QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection))
            .trimmed();
    QString state;
    if (result) {
        if (const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE))
            state = QString::fromLatin1(code);
    }
    if (!state.isEmpty())
        message += QStringLiteral(" (%1)").arg(state);
    // The SQLSTATE also goes in as the native error code, which receive compares to recognize a
    // lost plan.
    return QSqlError(QStringLiteral("Unable to create query"), message, QSqlError::StatementError,
                     state);
}

// Parameters as text, the way the server reads them; false for a type it is not
// given here.
bool pgParameters(const QVariantList& parameters, std::vector<QByteArray>& texts,
                  std::vector<const char*>& values) {
    // Each values[i] points into the buffer of texts[i], so `texts` has to stay alive and
    // unchanged until the query is sent. A null pointer stands for NULL, and its text stays empty.
    texts.resize(parameters.size());
    values.resize(parameters.size());
    for (int i = 0; i < parameters.size(); ++i) {
        const QVariant& v = parameters.at(i);
        if (!v.isValid() || v.isNull()) {
            values[i] = nullptr;
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            texts[i] = v.toByteArray();
            break;
        case QMetaType::Bool:
            texts[i] = v.toBool() ? "true" : "false";
            break;
        case QMetaType::Double:
            // 17 significant digits bring back exactly the same double: 0.1 goes out as
            // 0.10000000000000001.
            texts[i] = QByteArray::number(v.toDouble(), 'g', 17);
            break;
        case QMetaType::QString:
            texts[i] = v.toString().toUtf8();
            break;
        // Dates and byte arrays, among others, end here, before anything is sent.
        default:
            return false;
        }
        values[i] = texts[i].constData();
    }
    return true;
}

// "?" placeholders (outside quoted texts) as PostgreSQL numbers them.
QByteArray numberedPlaceholders(const QString& sql) {
    QString out;
    out.reserve(sql.size() + 16);
    bool inQuote = false;
    int n = 0;
    for (const QChar c : sql) {
        // A doubled quote flips the state twice and so leaves it as it was. "a = ? AND b = '?' AND
        // c = ?" becomes "a = $1 AND b = '?' AND c = $2".
        if (c == QLatin1Char('\''))
            inQuote = !inQuote;
        if (c == QLatin1Char('?') && !inQuote)
            out += QLatin1Char('$') + QString::number(++n);
        else
            out += c;
    }
    return out.toUtf8();
}

// A statement's shape: its text with each quoted value and each "?" as a numbered
// parameter, and those values. Statements that differ only in their values share a
// shape, and the server plans a shape once per connection (PREPARE). Values that
// stand for a type ("date '...'", E'...', dollar quoting) keep their place in the
// text; a text the scan cannot follow has no shape.
struct Shape {
    // "name = 'Ann' AND id = ?" with 5 bound gives the text "name = $1 AND id = $2" and the values
    // Ann and 5.
    QByteArray text;
    std::vector<QByteArray> values;
    // Needed beside `values`, where a NULL and an empty text are both an empty QByteArray.
    std::vector<bool> isNull;
    bool ok = false;
};

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The word before position `at` (skipping blanks), upper-cased; empty when the text
// before is no word.
QString wordBefore(const QString& sql, int at) {
    // For "LIKE 'a%'" the blank is skipped and the result is LIKE; after "=", "(" or "," it is
    // empty.
    int end = at;
    while (end > 0 && sql[end - 1].isSpace())
        --end;
    int begin = end;
    while (begin > 0 && isWordChar(sql[begin - 1]))
        --begin;
    return begin < end ? sql.mid(begin, end - begin).toUpper() : QString();
}

// Words after which a quoted text is a value, not a type's literal.
bool takesAValue(const QString& word) {
    static const QSet<QString> words = {
        QStringLiteral("AND"),     QStringLiteral("OR"),     QStringLiteral("NOT"),
        QStringLiteral("IN"),      QStringLiteral("LIKE"),   QStringLiteral("ILIKE"),
        QStringLiteral("BETWEEN"), QStringLiteral("IS"),     QStringLiteral("THEN"),
        QStringLiteral("ELSE"),    QStringLiteral("WHEN"),   QStringLiteral("ESCAPE"),
        QStringLiteral("SELECT"),  QStringLiteral("WHERE"),  QStringLiteral("ON"),
        QStringLiteral("BY"),      QStringLiteral("VALUES"), QStringLiteral("SET"),
        QStringLiteral("CASE"),    QStringLiteral("HAVING"), QStringLiteral("DISTINCT"),
        QStringLiteral("ALL"),     QStringLiteral("ANY"),    QStringLiteral("SOME")};
    // An empty word means that an operator, a bracket or a comma comes before. A word not in the
    // list, such as DATE or INTERVAL, keeps its literal in the text, which costs no more than a
    // shape shared by fewer statements.
    return word.isEmpty() || word.front().isDigit() || words.contains(word);
}

Shape shapeOf(const QString& sql, const std::vector<QByteArray>& texts,
              const std::vector<const char*>& bound) {
    Shape shape;
    QString out;
    out.reserve(sql.size());
    size_t nextBound = 0;
    // The number is the count of values so far, so the value has to be pushed before this is
    // called.
    const auto parameter = [&] { out += QLatin1Char('$') + QString::number(shape.values.size()); };
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('-') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('-'))
            return {}; // comments: left to the plain way
        if (c == QLatin1Char('/') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('*'))
            return {};
        if (c == QLatin1Char('$'))
            return {}; // dollar quoting, or numbered parameters already
        // A quoted name is copied whole, so that a "?" or a single quote in it is not taken for a
        // placeholder or a text. A doubled quote inside reads as two adjoining names and comes out
        // unchanged.
        if (c == QLatin1Char('"')) {
            const int end = sql.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                return {};
            out += QStringView(sql).mid(i, end - i + 1);
            i = end;
            continue;
        }
        if (c == QLatin1Char('?')) {
            // More placeholders than parameters: no shape, and readPostgres sends the statement
            // the plain way.
            if (nextBound >= bound.size())
                return {};
            // Taken from `texts`, since the pointer in `bound` is null for a NULL.
            shape.values.push_back(texts[nextBound]);
            shape.isNull.push_back(bound[nextBound] == nullptr);
            ++nextBound;
            parameter();
            continue;
        }
        if (c != QLatin1Char('\'')) {
            out += c;
            continue;
        }
        // A quoted text: its end, with doubled quotes inside.
        int end = i + 1;
        QString value;
        for (;;) {
            if (end >= sql.size())
                return {};
            // 'it''s' gives the value it's. The loop leaves `end` on the closing quote.
            if (sql[end] == QLatin1Char('\'')) {
                if (end + 1 < sql.size() && sql[end + 1] == QLatin1Char('\'')) {
                    value += QLatin1Char('\'');
                    end += 2;
                    continue;
                }
                break;
            }
            value += sql[end++];
        }
        const bool prefixed = i > 0 && isWordChar(sql[i - 1]); // E'..', B'..', U&'..'
        // In "date '2024-01-31'" the word before is DATE, so the literal is copied from the
        // statement with its quotes, doubled ones included. In "d > '2024-01-31'" there is no word
        // before, and the text becomes a parameter.
        if (prefixed || (i > 0 && sql[i - 1] == QLatin1Char('&')) ||
            !takesAValue(wordBefore(sql, i))) {
            out += QStringView(sql).mid(i, end - i + 1);
        } else {
            shape.values.push_back(value.toUtf8());
            shape.isNull.push_back(false);
            parameter();
        }
        i = end;
    }
    // Parameters left over mean that the scan and the caller count the placeholders differently,
    // so there is no shape.
    if (nextBound != bound.size())
        return {};
    shape.text = out.toUtf8();
    // Set only here: each early return hands back a fresh Shape whose `ok` is false.
    shape.ok = true;
    return shape;
}

// The shapes a connection has had planned (PREPARE), by text, least recently used
// first out; and the shapes the server would not plan without values.
class PlannedShapes {
public:
    // Counted per connection, as each session on the server keeps its own prepared statements.
    static constexpr int kLimit = 200;

    // The statement name of the shape, or empty when it is not planned.
    QByteArray find(PGconn* connection, const QByteArray& text) {
        std::lock_guard lock(m_mutex);
        Planned& planned = session(connection);
        const auto it = planned.names.find(text);
        if (it == planned.names.end())
            return {};
        it->second.used = ++planned.clock;
        return it->second.name;
    }
    bool refused(PGconn* connection, const QByteArray& text) {
        std::lock_guard lock(m_mutex);
        return session(connection).refused.contains(text);
    }
    // A name for a new shape; `evicted` gets the name of one to let go.
    QByteArray add(PGconn* connection, const QByteArray& text, QByteArray* evicted) {
        std::lock_guard lock(m_mutex);
        Planned& planned = session(connection);
        if (static_cast<int>(planned.names.size()) >= kLimit) {
            auto oldest = planned.names.begin();
            for (auto it = planned.names.begin(); it != planned.names.end(); ++it) {
                if (it->second.used < oldest->second.used)
                    oldest = it;
            }
            *evicted = oldest->second.name;
            planned.names.erase(oldest);
        }
        // Names never repeat in the process: a handle's address may come back.
        static std::atomic<quint64> serial{0};
        const QByteArray name = "qel_shape_" + QByteArray::number(++serial);
        planned.names[text] = {name, ++planned.clock};
        return name;
    }
    // The server would not plan it: the plain way from now on.
    void refuse(PGconn* connection, const QByteArray& text) {
        std::lock_guard lock(m_mutex);
        Planned& planned = session(connection);
        planned.names.erase(text);
        if (planned.refused.size() < kLimit * 5)
            planned.refused.insert(text);
    }
    // The server no longer knows the names (a new session on a handle at the same
    // address, DISCARD ALL): plan again.
    void forget(PGconn* connection) {
        std::lock_guard lock(m_mutex);
        m_connections.erase(connection);
    }

private:
    struct Planned;
    // What is planned in the connection's session: nothing yet when the handle is a
    // new session's (another connection opened at the address of a closed one).
    Planned& session(PGconn* connection) {
        Planned& planned = m_connections[connection];
        const int backend = PQbackendPID(connection);
        if (planned.backend != backend) {
            planned = Planned();
            planned.backend = backend;
        }
        return planned;
    }

    struct Entry {
        QByteArray name;
        quint64 used = 0;
    };
    struct Planned {
        int backend = 0; // the server process of the session the names belong to
        std::map<QByteArray, Entry> names;
        QSet<QByteArray> refused;
        quint64 clock = 0;
    };
    std::mutex m_mutex;
    std::map<PGconn*, Planned> m_connections;
};

PlannedShapes& plannedShapes() {
    static PlannedShapes shapes;
    return shapes;
}

// Plans the shape on the server when it may: outside a transaction only, where a
// refusal (a value whose type only its place can tell) ends nothing.
QByteArray planned(PGconn* connection, const Shape& shape) {
    PlannedShapes& shapes = plannedShapes();
    QByteArray name = shapes.find(connection, shape.text);
    // A shape planned earlier is used inside a transaction too; only planning a new one needs an
    // idle connection. In the other two cases `name` is empty, which tells readPostgres to send
    // the plain text.
    if (!name.isEmpty() || PQtransactionStatus(connection) != PQTRANS_IDLE ||
        shapes.refused(connection, shape.text))
        return name;
    QByteArray evicted;
    name = shapes.add(connection, shape.text, &evicted);
    // The entry is already gone from the map, so this is the last chance to free the plan on the
    // server.
    if (!evicted.isEmpty())
        PQclear(PQexec(connection, ("DEALLOCATE " + evicted).constData()));
    // No parameter types are given; the server infers each from its place in the statement.
    PGresult* result = PQprepare(connection, name.constData(), shape.text.constData(),
                                 static_cast<int>(shape.values.size()), nullptr);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (ok)
        return name;
    shapes.refuse(connection, shape.text);
    return {};
}

// Rows: the packet is filled. ForQt: a column has a type that is not read here. Unplanned: the
// server does not know the prepared name.
enum class Outcome { Rows, ForQt, Unplanned };

Outcome receive(const QSqlDatabase& db, PGconn* connection, DataPacket& packet,
                const RowsArriving& whileWaiting) {
    std::shared_ptr<ColumnStore> store;
    // The rows so far, for the caller's work while the next ones come (dropped
    // before the store becomes the packet's, which would otherwise copy it).
    std::optional<DataPacket> arriving;
    std::vector<PgColumn> kinds;
    std::optional<QSqlError> error;
    bool forQt = false;
    TextShare texts;
    const auto describe = [&](const PGresult* result) {
        const int columns = PQnfields(result);
        kinds.resize(columns);
        packet.fields.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            kinds[c] = pgColumn(PQftype(result, c));
            if (kinds[c] == PgColumn::Other)
                forQt = true;
            packet.fields.append(pgField(result, c, kinds[c]));
        }
        store = std::make_shared<ColumnStore>(columns);
        if (whileWaiting && !forQt) {
            arriving.emplace();
            arriving->fields = packet.fields;
            arriving->rows.setColumns(store);
        }
    };
    // The next result; while it has not come, the caller's work, if any.
    const auto next = [&]() -> PGresult* {
        while (arriving && !error && PQisBusy(connection) && PQconsumeInput(connection) &&
               PQisBusy(connection) && whileWaiting(*arriving)) {
        }
        return PQgetResult(connection);
    };
    ResultGuard current;
    while (PGresult* result = next()) {
        current.reset(result);
        switch (PQresultStatus(result)) {
        case PGRES_SINGLE_TUPLE:
            if (!store)
                describe(result);
            if (forQt || error)
                break; // drained; the rows are read again by Qt's driver
            for (int c = 0; c < static_cast<int>(kinds.size()); ++c)
                appendPgValue(*store, texts, result, c, kinds[c]);
            store->endRow();
            break;
        case PGRES_TUPLES_OK:
            if (!store)
                describe(result);
            break;
        case PGRES_COMMAND_OK:
        case PGRES_EMPTY_QUERY:
            break;
        default:
            if (!error)
                error = pgError(connection, result);
            break;
        }
    }
    if (error) {
        // invalid_sql_statement_name: the session lost what was planned.
        if (error->nativeErrorCode() == QLatin1String("26000"))
            return Outcome::Unplanned;
        throwFor(db, *error);
    }
    if (forQt)
        return Outcome::ForQt;
    arriving.reset();
    if (store) {
        store->squeeze();
        packet.rows.setColumns(std::move(store));
    }
    return Outcome::Rows;
}

std::optional<DataPacket> readPostgres(const QSqlDatabase& db, PGconn* connection,
                                       const QString& sql, const QVariantList& parameters,
                                       const RowsArriving& whileWaiting) {
    // Another query still delivering rows on this connection is Qt's to finish.
    if (PQtransactionStatus(connection) == PQTRANS_ACTIVE || PQisBusy(connection))
        return std::nullopt;
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    if (!pgParameters(parameters, texts, values))
        return std::nullopt;
    const Shape shape = shapeOf(sql, texts, values);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QByteArray name = shape.ok ? planned(connection, shape) : QByteArray();
        int sent = 0;
        if (!name.isEmpty()) {
            std::vector<const char*> shaped(shape.values.size());
            for (size_t i = 0; i < shaped.size(); ++i)
                shaped[i] = shape.isNull[i] ? nullptr : shape.values[i].constData();
            sent =
                PQsendQueryPrepared(connection, name.constData(), static_cast<int>(shaped.size()),
                                    shaped.data(), nullptr, nullptr, 0);
        } else {
            const QByteArray text = parameters.isEmpty() ? sql.toUtf8() : numberedPlaceholders(sql);
            sent = PQsendQueryParams(connection, text.constData(), static_cast<int>(values.size()),
                                     nullptr, values.data(), nullptr, nullptr, 0);
        }
        if (!sent)
            throwFor(db, pgError(connection, nullptr));
        PQsetSingleRowMode(connection);
        DataPacket packet;
        switch (receive(db, connection, packet, whileWaiting)) {
        case Outcome::Rows:
            return packet;
        case Outcome::ForQt:
            return std::nullopt;
        case Outcome::Unplanned:
            plannedShapes().forget(connection);
            if (PQtransactionStatus(connection) != PQTRANS_IDLE)
                throwFor(db, pgError(connection, nullptr));
            break;
        }
    }
    return std::nullopt;
}

// The driver's handle, when it is of the type named (Qt names PGconn by its struct).
template <typename Handle>
Handle handleOf(QSqlDatabase& db, const char* typeName, const char* otherName = nullptr) {
    QSqlDriver* driver = db.driver();
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    // The name is checked before the data is read as a Handle, because the cast below checks
    // nothing itself.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), typeName) != 0 &&
                              (!otherName || qstrcmp(handle.typeName(), otherName) != 0)))
        return nullptr;
    // The variant holds the pointer itself, so data() is the address of a pointer. The connection
    // stays the driver's to close.
    return *static_cast<Handle const*>(handle.data());
}

} // namespace

std::optional<KeyedRows> readRowsPerKey(QSqlDatabase& db, const QString& sql,
                                        const std::vector<QVariantList>& keys) {
    if (!db.isOpen() || db.driver()->dbmsType() != QSqlDriver::SQLite)
        return std::nullopt;
    sqlite3* handle = handleOf<sqlite3*>(db, "sqlite3*");
    if (!handle)
        return std::nullopt;
    StatementGuard guard;
    if (!prepareSqlite(db, handle, sql, guard))
        return std::nullopt;
    KeyedRows out;
    auto store = std::make_shared<ColumnStore>(sqlite3_column_count(guard.statement));
    SqliteRows reader(db, handle);
    out.first.reserve(keys.size());
    out.count.reserve(keys.size());
    for (const QVariantList& key : keys) {
        sqlite3_reset(guard.statement);
        sqlite3_clear_bindings(guard.statement);
        if (!bindSqlite(guard.statement, key))
            return std::nullopt;
        const int rc = sqlite3_step(guard.statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throwSqlite(db, handle);
        const int before = store->rowCount();
        reader.read(guard.statement, rc, out.rows, *store);
        out.first.push_back(before);
        out.count.push_back(store->rowCount() - before);
    }
    store->squeeze();
    out.rows.rows.setColumns(std::move(store));
    return out;
}

namespace {

PGconn* postgresHandle(QSqlDatabase& db) {
    if (!db.isOpen() || db.driver()->dbmsType() != QSqlDriver::PostgreSQL)
        return nullptr;
    return handleOf<PGconn*>(db, "PGconn*", "pg_conn*");
}

// Runs statements that give no rows; false when one failed (the transaction, if any,
// is then aborted).
bool pgCommand(PGconn* connection, const QByteArray& statements) {
    PGresult* result = PQexec(connection, statements.constData());
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// Ends the transaction the connection is in, if any.
void rollBack(PGconn* connection) {
    if (PQtransactionStatus(connection) != PQTRANS_IDLE)
        pgCommand(connection, "ROLLBACK");
}

} // namespace

bool postgresInTransaction(QSqlDatabase& db) {
    PGconn* handle = postgresHandle(db);
    return handle && PQtransactionStatus(handle) == PQTRANS_INTRANS;
}

FieldType fieldTypeOf(int metaType) {
    switch (metaType) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return FieldType::DateTime;
    // Takes UnknownType too. SqliteRows::read relies on this: a column without a type counts as
    // text until a value settles it.
    default:
        return FieldType::String;
    }
}

void planAhead(QSqlDatabase& db, const QString& sql) {
    PGconn* connection = postgresHandle(db);
    if (!connection || PQtransactionStatus(connection) != PQTRANS_IDLE)
        return;
    const Shape shape = shapeOf(sql, {}, {});
    if (shape.ok)
        planned(connection, shape);
}

std::optional<QByteArray> beginSharedSnapshot(QSqlDatabase& db) {
    PGconn* connection = postgresHandle(db);
    if (!connection || PQtransactionStatus(connection) != PQTRANS_IDLE)
        return std::nullopt;
    PGresult* result = PQexec(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ;"
                                          " SELECT pg_export_snapshot()");
    std::optional<QByteArray> snapshot;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQnfields(result) == 1 &&
        !PQgetisnull(result, 0, 0))
        snapshot = QByteArray(PQgetvalue(result, 0, 0));
    PQclear(result);
    if (!snapshot)
        rollBack(connection);
    return snapshot;
}

void endSharedSnapshot(QSqlDatabase& db) {
    if (PGconn* connection = postgresHandle(db))
        rollBack(connection);
}

std::optional<DataPacket> readRowsInSnapshot(QSqlDatabase& db, const QString& sql,
                                             const QByteArray& snapshot) {
    PGconn* connection = postgresHandle(db);
    if (!connection || PQtransactionStatus(connection) != PQTRANS_IDLE)
        return std::nullopt;
    planAhead(db, sql);
    QByteArray quoted = snapshot;
    quoted.replace('\'', "''");
    if (!pgCommand(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ;"
                               " SET TRANSACTION SNAPSHOT '" +
                                   quoted + "'")) {
        rollBack(connection);
        return std::nullopt;
    }
    std::optional<DataPacket> rows;
    try {
        rows = readRows(db, sql);
    } catch (const Error&) {
        // Nothing: the caller reads the rows itself, and reports.
    }
    rollBack(connection);
    return rows;
}

std::optional<DataPacket> readRows(QSqlDatabase& db, const QString& sql,
                                   const QVariantList& parameters,
                                   const RowsArriving& whileWaiting) {
    if (!db.isOpen())
        return std::nullopt;
    switch (db.driver()->dbmsType()) {
    case QSqlDriver::SQLite:
        if (sqlite3* handle = handleOf<sqlite3*>(db, "sqlite3*"))
            return readSqlite(db, handle, sql, parameters);
        break;
    case QSqlDriver::PostgreSQL:
        if (PGconn* handle = handleOf<PGconn*>(db, "PGconn*", "pg_conn*"))
            return readPostgres(db, handle, sql, parameters, whileWaiting);
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace qel::detail

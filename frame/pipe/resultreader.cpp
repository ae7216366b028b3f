#include "resultreader.h"

#include "core/errors.h"
#include "dataset/columnstore.h"
#include "serverside.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <libpq-fe.h>
#include <limits>
#include <memory>
#include <QAnyStringView>
#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>
#include <vector>

namespace qel::detail {

namespace {

// A text as the one before it in its column shares that one's characters: codes,
// names and dates repeat down a column, and every copy would be an allocation.
void appendUtf8(ColumnStore& store, int column, const char* text, int length) {
    const QUtf8StringView bytes(text, length);
    const QString* last = store.lastText(column);
    if (last && QAnyStringView::equal(bytes, *last))
        store.appendText(column, *last);
    else
        store.appendText(column, bytes.toString());
}

// --- SQLite ------------------------------------------------------------------------

// The type Qt's driver gives a column of a declared type (its own, narrow reading
// of the names: "double precision" or "smallint" is text to it).
QMetaType::Type declaredType(const QByteArray& declared) {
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

struct StatementGuard {
    sqlite3_stmt* statement = nullptr;
    ~StatementGuard() { sqlite3_finalize(statement); }
};

// The error as Qt's driver reports it, so that it means the same (busy, lost, ...).
[[noreturn]] void throwSqlite(const QSqlDatabase& connection, sqlite3* db) {
    throwFor(connection, QSqlError(QStringLiteral("Unable to execute statement"),
                                   QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                                   QString::number(sqlite3_extended_errcode(db))));
}

// Binds what Qt's driver binds the same way; false for anything else.
bool bindSqlite(sqlite3_stmt* statement, const QVariantList& parameters) {
    for (int i = 0; i < parameters.size(); ++i) {
        const QVariant& v = parameters.at(i);
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(statement, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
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

void appendSqliteValue(ColumnStore& store, sqlite3_stmt* statement, int column) {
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
        appendUtf8(store, column, text, sqlite3_column_bytes(statement, column));
        break;
    }
    }
}

std::optional<DataPacket> readSqlite(const QSqlDatabase& connection, sqlite3* db,
                                     const QString& sql, const QVariantList& parameters) {
    const QByteArray text = sql.toUtf8();
    StatementGuard guard;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &guard.statement,
                           &tail) != SQLITE_OK)
        throwSqlite(connection, db);
    // Empty text, or more than one statement: as Qt's driver has it.
    if (!guard.statement || (tail && !QByteArray(tail).trimmed().isEmpty()))
        return std::nullopt;
    if (!bindSqlite(guard.statement, parameters))
        return std::nullopt;
    sqlite3_stmt* statement = guard.statement;

    const int columns = sqlite3_column_count(statement);
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throwSqlite(connection, db);
    DataPacket packet;
    packet.fields.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        FieldDef def;
        def.name = QString::fromUtf8(sqlite3_column_name(statement, c)).remove(QLatin1Char('"'));
        const char* declared = sqlite3_column_decltype(statement, c);
        const QMetaType::Type type =
            declared && *declared
                ? declaredType(QByteArray(declared))
                : (rc == SQLITE_ROW ? storedType(sqlite3_column_type(statement, c))
                                    : QMetaType::UnknownType);
        def.type = fieldTypeOf(type);
        packet.fields.append(def);
    }
    auto store = std::make_shared<ColumnStore>(columns);
    // Text columns whose values turn out to be numbers take the first one's type.
    std::vector<int> untyped;
    for (int c = 0; c < columns; ++c) {
        if (packet.fields[c].type == FieldType::String)
            untyped.push_back(c);
    }
    while (rc == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            appendSqliteValue(*store, statement, c);
        store->endRow();
        if (!untyped.empty()) {
            for (auto it = untyped.begin(); it != untyped.end();) {
                const int type = sqlite3_column_type(statement, *it);
                if (type == SQLITE_NULL) {
                    ++it;
                    continue;
                }
                if (type == SQLITE_INTEGER)
                    packet.fields[*it].type = FieldType::Integer;
                else if (type == SQLITE_FLOAT)
                    packet.fields[*it].type = FieldType::Float;
                it = untyped.erase(it);
            }
        }
        rc = sqlite3_step(statement);
    }
    if (rc != SQLITE_DONE)
        throwSqlite(connection, db);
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
    default:
        return PgColumn::Text;
    }
}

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
        int length = PQfsize(result, column);
        const int modifier = PQfmod(result, column);
        constexpr int kVarHeader = 4;
        if (length == -1 && modifier >= kVarHeader)
            length = modifier - kVarHeader;
        def.size = length > 0 ? length : 0;
    }
    return def;
}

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

void appendPgValue(ColumnStore& store, const PGresult* result, int column, PgColumn kind) {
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
        appendUtf8(store, column, text, length);
        break;
    }
}

// The error as Qt's driver reports it (message and SQLSTATE), so that it means the same.
QSqlError pgError(PGconn* connection, const PGresult* result) {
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
    return QSqlError(QStringLiteral("Unable to create query"), message, QSqlError::StatementError,
                     state);
}

// Parameters as text, the way the server reads them; false for a type it is not
// given here.
bool pgParameters(const QVariantList& parameters, std::vector<QByteArray>& texts,
                  std::vector<const char*>& values) {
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
            texts[i] = QByteArray::number(v.toDouble(), 'g', 17);
            break;
        case QMetaType::QString:
            texts[i] = v.toString().toUtf8();
            break;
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
        if (c == QLatin1Char('\''))
            inQuote = !inQuote;
        if (c == QLatin1Char('?') && !inQuote)
            out += QLatin1Char('$') + QString::number(++n);
        else
            out += c;
    }
    return out.toUtf8();
}

std::optional<DataPacket> readPostgres(const QSqlDatabase& db, PGconn* connection,
                                       const QString& sql, const QVariantList& parameters) {
    // Another query still delivering rows on this connection is Qt's to finish.
    if (PQtransactionStatus(connection) == PQTRANS_ACTIVE || PQisBusy(connection))
        return std::nullopt;
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    if (!pgParameters(parameters, texts, values))
        return std::nullopt;
    const QByteArray text = parameters.isEmpty() ? sql.toUtf8() : numberedPlaceholders(sql);
    if (!PQsendQueryParams(connection, text.constData(), static_cast<int>(values.size()), nullptr,
                           values.data(), nullptr, nullptr, 0))
        throwFor(db, pgError(connection, nullptr));
    PQsetSingleRowMode(connection);

    DataPacket packet;
    std::shared_ptr<ColumnStore> store;
    std::vector<PgColumn> kinds;
    std::optional<QSqlError> error;
    bool forQt = false;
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
    };
    ResultGuard current;
    while (PGresult* result = PQgetResult(connection)) {
        current.reset(result);
        switch (PQresultStatus(result)) {
        case PGRES_SINGLE_TUPLE:
            if (!store)
                describe(result);
            if (forQt || error)
                break; // drained; the rows are read again by Qt's driver
            for (int c = 0; c < static_cast<int>(kinds.size()); ++c)
                appendPgValue(*store, result, c, kinds[c]);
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
    if (error)
        throwFor(db, *error);
    if (forQt)
        return std::nullopt;
    if (store)
        packet.rows.setColumns(std::move(store));
    return packet;
}

// The driver's handle, when it is of the type named (Qt names PGconn by its struct).
template <typename Handle>
Handle handleOf(QSqlDatabase& db, const char* typeName, const char* otherName = nullptr) {
    QSqlDriver* driver = db.driver();
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    if (!handle.isValid() || (qstrcmp(handle.typeName(), typeName) != 0 &&
                              (!otherName || qstrcmp(handle.typeName(), otherName) != 0)))
        return nullptr;
    return *static_cast<Handle const*>(handle.data());
}

} // namespace

bool postgresInTransaction(QSqlDatabase& db) {
    if (!db.isOpen() || db.driver()->dbmsType() != QSqlDriver::PostgreSQL)
        return false;
    PGconn* handle = handleOf<PGconn*>(db, "PGconn*", "pg_conn*");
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
    default:
        return FieldType::String;
    }
}

std::optional<DataPacket> readRows(QSqlDatabase& db, const QString& sql,
                                   const QVariantList& parameters) {
    if (!db.isOpen())
        return std::nullopt;
    switch (db.driver()->dbmsType()) {
    case QSqlDriver::SQLite:
        if (sqlite3* handle = handleOf<sqlite3*>(db, "sqlite3*"))
            return readSqlite(db, handle, sql, parameters);
        break;
    case QSqlDriver::PostgreSQL:
        if (PGconn* handle = handleOf<PGconn*>(db, "PGconn*", "pg_conn*"))
            return readPostgres(db, handle, sql, parameters);
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace qel::detail

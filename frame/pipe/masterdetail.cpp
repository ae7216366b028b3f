#include "masterdetail.h"

#include "core/errors.h"
#include "dataset/columnstore.h"
#include "resultreader.h"
#include "serverside.h"
#include "sidereader.h"

#include <future>
#include <optional>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <unordered_map>
#include <vector>

namespace qel::detail {

namespace {

// Splits ":Name" parameters out of a statement: the text with "?" in their place
// and the names in order. Quoted literals and "::" casts are left alone.
struct ParsedStatement {
    QString sql;
    QStringList parameters;
};

ParsedStatement parseParameters(const QString& sql) {
    ParsedStatement out;
    out.sql.reserve(sql.size());
    bool inQuote = false;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            inQuote = !inQuote;
            out.sql += c;
            continue;
        }
        if (!inQuote && c == QLatin1Char(':') && i + 1 < sql.size()) {
            const QChar next = sql[i + 1];
            if (next == QLatin1Char(':')) {
                out.sql += QLatin1String("::");
                ++i;
                continue;
            }
            if (next.isLetter() || next == QLatin1Char('_')) {
                int end = i + 1;
                while (end < sql.size() &&
                       (sql[end].isLetterOrNumber() || sql[end] == QLatin1Char('_')))
                    ++end;
                out.parameters << sql.mid(i + 1, end - i - 1);
                out.sql += QLatin1Char('?');
                i = end - 1;
                continue;
            }
        }
        out.sql += c;
    }
    return out;
}

// On PostgreSQL a detail statement of the plain form "SELECT list FROM tables [WHERE
// ...] [ORDER BY ...]" fetches the details of all master rows at once: a table of the
// masters' keys is joined in front, its key columns take the parameters' places, and
// the rows are dealt out to the masters by key. Anything less plain (grouping,
// aggregates, window functions, unions, "*", ordinals in the ORDER BY) runs once per
// master row, as every detail statement does on SQLite (where that costs next to
// nothing: one prepared statement, run again in process).
struct DetailPlan {
    QString selectList, fromClause, whereClause, orderClause;
    QStringList parameters; // distinct, in first-use order

    static std::optional<DetailPlan> plan(const QString& sql, const QStringList& parameters);
    // The statement over a table of keys qel_m made by `keys` (a WITH clause naming the
    // columns qel_p_<parameter>), its rows led by the columns `leading`.
    QString statement(const QString& keys, const QString& leading) const;
};

// Top-level keyword positions of a statement (outside quotes and brackets).
struct Clauses {
    QList<QPair<QString, int>> keywords; // upper-case keyword, position
    bool star = false;                   // a bare "*" item at the top level
};

Clauses scanClauses(const QString& sql) {
    Clauses out;
    int depth = 0;
    bool inQuote = false;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && c == QLatin1Char('*'))
            out.star = true;
        else if (depth == 0 && c.isLetter() &&
                 (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == QLatin1Char('_') ||
                              sql[i - 1] == QLatin1Char('.') || sql[i - 1] == QLatin1Char(':')))) {
            int end = i;
            while (end < sql.size() &&
                   (sql[end].isLetterOrNumber() || sql[end] == QLatin1Char('_')))
                ++end;
            out.keywords.append({sql.mid(i, end - i).toUpper(), i});
            i = end - 1;
        }
    }
    return out;
}

QString replaceParameters(const QString& text, const QString& prefix) {
    QString out;
    bool inQuote = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\''))
            inQuote = !inQuote;
        if (!inQuote && c == QLatin1Char(':') && i + 1 < text.size()) {
            if (text[i + 1] == QLatin1Char(':')) {
                out += QLatin1String("::");
                ++i;
                continue;
            }
            if (text[i + 1].isLetter() || text[i + 1] == QLatin1Char('_')) {
                out += prefix;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::optional<DetailPlan> DetailPlan::plan(const QString& sql, const QStringList& parameters) {
    if (parameters.isEmpty())
        return std::nullopt;
    const Clauses clauses = scanClauses(sql);
    if (clauses.star || clauses.keywords.isEmpty() ||
        clauses.keywords.first().first != QLatin1String("SELECT") ||
        clauses.keywords.first().second != sql.indexOf(QRegularExpression(QStringLiteral("\\S"))))
        return std::nullopt;
    int from = -1, where = -1, order = -1;
    for (const auto& [word, at] : clauses.keywords) {
        static const QStringList refused = {
            QStringLiteral("GROUP"),     QStringLiteral("HAVING"),   QStringLiteral("UNION"),
            QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),   QStringLiteral("LIMIT"),
            QStringLiteral("OFFSET"),    QStringLiteral("DISTINCT"), QStringLiteral("WITH"),
            QStringLiteral("FETCH"),     QStringLiteral("FOR"),      QStringLiteral("WINDOW")};
        if (refused.contains(word))
            return std::nullopt;
        if (word == QLatin1String("FROM") && from < 0)
            from = at;
        else if (word == QLatin1String("WHERE") && where < 0)
            where = at;
        else if (word == QLatin1String("ORDER") && order < 0)
            order = at;
        else if ((word == QLatin1String("FROM") || word == QLatin1String("WHERE") ||
                  word == QLatin1String("ORDER")))
            return std::nullopt; // a second clause of the same kind: not a plain statement
        else if (word == QLatin1String("SELECT") && at != clauses.keywords.first().second)
            return std::nullopt;
    }
    if (from < 0 || (where >= 0 && where < from) || (order >= 0 && order < std::max(from, where)))
        return std::nullopt;
    DetailPlan plan;
    const int selectEnd = from;
    const int fromEnd = where >= 0 ? where : (order >= 0 ? order : sql.size());
    plan.selectList = sql.mid(clauses.keywords.first().second + 6,
                              selectEnd - clauses.keywords.first().second - 6)
                          .trimmed();
    plan.fromClause = sql.mid(from + 4, fromEnd - from - 4).trimmed();
    if (where >= 0)
        plan.whereClause =
            sql.mid(where + 5, (order >= 0 ? order : sql.size()) - where - 5).trimmed();
    if (order >= 0) {
        QString rest = sql.mid(order + 5).trimmed();
        if (!rest.startsWith(QLatin1String("BY"), Qt::CaseInsensitive))
            return std::nullopt;
        plan.orderClause = rest.mid(2).trimmed();
        while (plan.orderClause.endsWith(QLatin1Char(';')))
            plan.orderClause.chop(1);
        // "ORDER BY 1" counts select items, which the row number would shift.
        static const QRegularExpression ordinal(
            QStringLiteral("(^|,)\\s*\\d+\\s*(asc|desc)?\\s*(,|$)"),
            QRegularExpression::CaseInsensitiveOption);
        if (ordinal.match(plan.orderClause).hasMatch())
            return std::nullopt;
    }
    // Aggregates and window functions would run over the whole batch instead of one
    // master row's details.
    static const QRegularExpression overRows(
        QStringLiteral("\\b(count|sum|min|max|avg|total|group_concat|string_agg|array_agg|"
                       "bool_and|bool_or|every|over)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    if (overRows.match(plan.selectList).hasMatch() || overRows.match(plan.orderClause).hasMatch())
        return std::nullopt;
    for (const QString& p : parameters)
        if (!plan.parameters.contains(p, Qt::CaseInsensitive))
            plan.parameters << p;
    plan.selectList = replaceParameters(plan.selectList, QStringLiteral("qel_m.qel_p_"));
    plan.fromClause = replaceParameters(plan.fromClause, QStringLiteral("qel_m.qel_p_"));
    plan.whereClause = replaceParameters(plan.whereClause, QStringLiteral("qel_m.qel_p_"));
    plan.orderClause = replaceParameters(plan.orderClause, QStringLiteral("qel_m.qel_p_"));
    return plan;
}

QString DetailPlan::statement(const QString& keys, const QString& leading) const {
    QString sql = keys + QStringLiteral(" SELECT ") + leading + QStringLiteral(", ") + selectList +
                  QStringLiteral(" FROM qel_m CROSS JOIN ") + fromClause;
    if (!whereClause.isEmpty())
        sql += QStringLiteral(" WHERE ") + whereClause;
    if (!orderClause.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderClause;
    return sql;
}

// The masters' distinct keys (the values of the parameters' columns), in first-seen
// order, and which one each master row has. Equal keys: values of the same types
// and equal (NULLs equal to NULLs).
class Keys {
public:
    std::vector<QVariantList> values;
    std::vector<int> ofRow;

    // The key of row `row` of `store`, whose first columns hold the key's values.
    int find(const ColumnStore& store, int row) const {
        const int width = values.empty() ? 0 : static_cast<int>(values.front().size());
        size_t seed = 0;
        for (int c = 0; c < width; ++c) {
            const QString* text = store.text(row, c);
            combine(seed, text ? qHash(*text) : hashOf(store.value(row, c)));
        }
        const auto it = m_byHash.find(seed);
        if (it == m_byHash.end())
            return -1;
        for (int k = it->second; k >= 0; k = m_sameHash[k]) {
            bool same = true;
            for (int c = 0; c < width && same; ++c) {
                const QVariant& want = values[k][c];
                const QString* text = store.text(row, c);
                if (text)
                    same = want.typeId() == QMetaType::QString && !isNull(want) &&
                           *static_cast<const QString*>(want.constData()) == *text;
                else
                    same = equal(want, store.value(row, c));
            }
            if (same)
                return k;
        }
        return -1;
    }

    bool unique() const { return values.size() == ofRow.size(); }

    int add(QVariantList key) {
        const size_t hash = hashOf(key);
        const auto it = m_byHash.find(hash);
        int next = -1;
        if (it != m_byHash.end()) {
            for (int k = it->second; k >= 0; k = m_sameHash[k]) {
                if (equal(values[k], key))
                    return k;
            }
            next = it->second;
        }
        const int index = static_cast<int>(values.size());
        values.push_back(std::move(key));
        m_sameHash.push_back(next);
        m_byHash[hash] = index;
        return index;
    }

private:
    static bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }
    static void combine(size_t& seed, size_t h) {
        seed ^= h + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    }
    static size_t hashOf(const QVariant& v) {
        if (isNull(v))
            return 0x5bd1e995;
        switch (v.typeId()) {
        case QMetaType::QString:
            return qHash(*static_cast<const QString*>(v.constData()));
        case QMetaType::Double:
            return qHash(v.toDouble());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            return qHash(v.toLongLong());
        default:
            return qHash(v.toString());
        }
    }
    static size_t hashOf(const QVariantList& key) {
        size_t seed = 0;
        for (const QVariant& v : key)
            combine(seed, hashOf(v));
        return seed;
    }
    static bool equal(const QVariant& a, const QVariant& b) {
        const bool na = isNull(a), nb = isNull(b);
        return na == nb && (na || (a.typeId() == b.typeId() && a == b));
    }
    static bool equal(const QVariantList& a, const QVariantList& b) {
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!equal(a[i], b[i]))
                return false;
        }
        return true;
    }

    std::unordered_map<size_t, int> m_byHash;
    std::vector<int> m_sameHash;
};

Keys distinctKeys(const DataPacket& master, const std::vector<int>& columns) {
    Keys keys;
    const int rows = master.rowCount();
    keys.ofRow.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVariantList key;
        key.reserve(static_cast<qsizetype>(columns.size()));
        for (const int c : columns)
            key.append(master.value(r, c));
        keys.ofRow.push_back(keys.add(std::move(key)));
    }
    return keys;
}

// The detail rows of each key: consecutive rows of one store.
struct Range {
    std::shared_ptr<const ColumnStore> store;
    int first = 0;
    int count = 0;
};

struct Details {
    QList<FieldDef> fields;
    std::vector<Range> ofKey;
};

// The statement may fail where one master row at a time does not (PostgreSQL will
// not compare an integer column with a key of text, which it would with a bound
// value); inside an open PostgreSQL transaction the failure must not end it.
template <typename Fetch> bool attempt(QSqlDatabase& db, Fetch fetch) {
    const bool guarded = postgresInTransaction(db);
    if (guarded)
        execute(db, QStringLiteral("SAVEPOINT qel_detail"));
    try {
        fetch();
    } catch (const ConnectionLostError&) {
        throw;
    } catch (const DatabaseBusyError&) {
        throw;
    } catch (const DatabaseError&) {
        if (guarded)
            execute(db, QStringLiteral("ROLLBACK TO SAVEPOINT qel_detail"));
        return false;
    }
    if (guarded)
        execute(db, QStringLiteral("RELEASE SAVEPOINT qel_detail"));
    return true;
}

// Deals the rows of one statement to the keys: `keyOf` gives a row's key index (-1:
// none of ours). Each key's rows are gathered, in the order they came, into
// consecutive rows of one store; the leading key columns are dropped.
template <typename KeyOf>
void deal(DataPacket rows, int keyColumns, KeyOf keyOf, Details& details) {
    std::shared_ptr<ColumnStore> store = rows.rows.takeColumns();
    const int n = store->rowCount();
    std::vector<int> keyOfRow(static_cast<size_t>(n));
    std::vector<int> counts(details.ofKey.size(), 0);
    for (int r = 0; r < n; ++r) {
        keyOfRow[r] = keyOf(*store, r);
        if (keyOfRow[r] >= 0)
            ++counts[keyOfRow[r]];
    }
    std::vector<int> next(details.ofKey.size(), 0);
    int total = 0;
    for (size_t k = 0; k < counts.size(); ++k) {
        next[k] = total;
        if (counts[k] > 0) {
            details.ofKey[k].first = total;
            details.ofKey[k].count = counts[k];
        }
        total += counts[k];
    }
    std::vector<int> order(static_cast<size_t>(total));
    for (int r = 0; r < n; ++r) {
        if (keyOfRow[r] >= 0)
            order[next[keyOfRow[r]]++] = r;
    }
    store->keepRows(order);
    store->removeColumns(0, keyColumns);
    const std::shared_ptr<const ColumnStore> shared = std::move(store);
    for (size_t k = 0; k < counts.size(); ++k) {
        if (counts[k] > 0)
            details.ofKey[k].store = shared;
    }
    if (details.fields.isEmpty())
        details.fields = rows.fields.mid(keyColumns);
}

QString placeholder(FieldType type) {
    switch (type) {
    case FieldType::Integer:
        return QStringLiteral("CAST(? AS BIGINT)");
    case FieldType::Float:
        return QStringLiteral("CAST(? AS DOUBLE PRECISION)");
    default:
        return QStringLiteral("?");
    }
}

// The keys [first, first + count) as a table of bound values.
void fetchByKeys(QSqlDatabase& db, const DetailPlan& plan, const QList<FieldType>& keyTypes,
                 const Keys& keys, int first, int count, Details& details) {
    QStringList names{QStringLiteral("qel_key")};
    for (const QString& p : plan.parameters)
        names << QStringLiteral("qel_p_") + p;
    QString row;
    for (const FieldType type : keyTypes)
        row += QStringLiteral(", ") + placeholder(type);
    QString values;
    QVariantList bound;
    bound.reserve(count * keyTypes.size());
    for (int k = first; k < first + count; ++k) {
        if (k > first)
            values += QLatin1Char(',');
        values += QLatin1Char('(') + QString::number(k) + row + QLatin1Char(')');
        bound += keys.values[k];
    }
    const QString sql = plan.statement(
        QStringLiteral("WITH qel_m(%1) AS (VALUES %2)").arg(names.join(QLatin1Char(',')), values),
        QStringLiteral("qel_m.qel_key"));
    std::optional<DataPacket> rows = readRows(db, sql, bound);
    if (!rows)
        throw DatabaseError(QStringLiteral("detail keys of a type read by Qt's driver"));
    deal(
        std::move(*rows), 1,
        [](const ColumnStore& s, int r) { return static_cast<int>(s.value(r, 0).toLongLong()); },
        details);
}

// Words that make a statement give other rows when run again (or none of its rows
// to a subquery): its keys are then sent as values.
bool runsAgainAlike(const QString& sql) {
    static const QRegularExpression unstable(
        QStringLiteral("\\b(limit|offset|fetch|top|random|now|current_date|current_time|"
                       "current_timestamp|localtime|localtimestamp|clock_timestamp|"
                       "statement_timestamp|timeofday|nextval|setval|uuid|gen_random_uuid|"
                       "tablesample|for\\s+update|for\\s+share)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QString unquoted;
    bool inQuote = false;
    for (const QChar c : sql) {
        if (c == QLatin1Char('\''))
            inQuote = !inQuote;
        else if (!inQuote)
            unquoted += c;
    }
    return !unquoted.contains(QLatin1Char(':')) && !unstable.match(unquoted).hasMatch();
}

// The keys from the master statement itself, run again as a subquery (or from a
// statement that gives each of them once): one statement however many masters there
// are. `distinct`: the statement may give a key more than once.
QString byMasterStatement(const DetailPlan& plan, const QString& masterSql,
                          const QStringList& masterNames, bool distinct) {
    QString master = masterSql.trimmed();
    while (master.endsWith(QLatin1Char(';')))
        master.chop(1);
    // The keys need no order: a server would sort the subquery for nothing.
    const Clauses clauses = scanClauses(master);
    for (const auto& [word, at] : clauses.keywords) {
        if (word == QLatin1String("ORDER")) {
            master.truncate(at);
            break;
        }
    }
    QStringList names, picked, order;
    for (int i = 0; i < plan.parameters.size(); ++i) {
        names << QStringLiteral("qel_p_") + plan.parameters[i];
        picked << QStringLiteral("qel_s.\"%1\"")
                      .arg(
                          QString(masterNames[i]).replace(QLatin1Char('"'), QLatin1String("\"\"")));
        order << QStringLiteral("qel_m.qel_p_") + plan.parameters[i];
    }
    const QString keyTable =
        QStringLiteral("WITH qel_m(%1) AS (SELECT %2%3 FROM (%4) qel_s)")
            .arg(names.join(QLatin1Char(',')), distinct ? QStringLiteral("DISTINCT ") : QString(),
                 picked.join(QLatin1Char(',')), master);
    return plan.statement(keyTable, order.join(QLatin1Char(',')));
}

void fetchByMaster(QSqlDatabase& db, const DetailPlan& plan, const QString& masterSql,
                   const QStringList& masterNames, bool distinct, const Keys& keys,
                   Details& details) {
    const QString sql = byMasterStatement(plan, masterSql, masterNames, distinct);
    std::optional<DataPacket> rows = readRows(db, sql);
    if (!rows)
        throw DatabaseError(QStringLiteral("detail keys of a type read by Qt's driver"));
    const int keyColumns = static_cast<int>(plan.parameters.size());
    deal(
        std::move(*rows), keyColumns, [&](const ColumnStore& s, int r) { return keys.find(s, r); },
        details);
}

// One execution per master row of the statement prepared once: the way for a
// statement that is not plain, and the last resort for one that is.
std::vector<QVariant> fetchPerRow(QSqlDatabase& db, const ParsedStatement& detail,
                                  const DataPacket& master, const QList<int>& sourceColumns) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(detail.sql))
        throwFor(db, q.lastError());
    std::vector<QVariant> nested;
    nested.reserve(static_cast<size_t>(master.rowCount()));
    for (int r = 0; r < master.rowCount(); ++r) {
        for (int p = 0; p < sourceColumns.size(); ++p)
            q.bindValue(p, master.value(r, sourceColumns[p]));
        if (!q.exec())
            throwFor(db, q.lastError());
        nested.push_back(QVariant::fromValue(queryPacket(q)));
        q.finish();
    }
    return nested;
}

// Masters from which on the master statement gives the keys.
constexpr int kManyKeys = 500;

// The details of the keys that `keySql` gives, read on the side connection while the
// masters come in on the main one, both in one snapshot: the main connection's
// transaction, which it holds until the guard goes.
class DetailsBeside {
public:
    DetailsBeside(QSqlDatabase& db, SideReader* side, const std::optional<DetailPlan>& plan,
                  const QString& masterSql, const QString& keySql)
        : m_db(db) {
        if (!side || !plan || keySql.isEmpty() || !runsAgainAlike(keySql) ||
            db.driver()->dbmsType() != QSqlDriver::PostgreSQL)
            return;
        planAhead(db, masterSql);
        const std::optional<QByteArray> snapshot = beginSharedSnapshot(db);
        if (!snapshot)
            return;
        m_begun = true;
        // The key statement's columns by the parameters' names, which the server
        // folds to lower case as it folds theirs.
        QStringList names;
        for (const QString& p : plan->parameters)
            names << p.toLower();
        m_rows = side->read(byMasterStatement(*plan, keySql, names, false), *snapshot);
    }
    ~DetailsBeside() {
        if (m_begun)
            endSharedSnapshot(m_db);
    }
    DetailsBeside(const DetailsBeside&) = delete;
    DetailsBeside& operator=(const DetailsBeside&) = delete;

    // The rows, led by the key columns (nothing: the side could not read them).
    std::optional<DataPacket> take() {
        if (!m_rows.valid())
            return std::nullopt;
        return m_rows.get();
    }

private:
    QSqlDatabase& m_db;
    bool m_begun = false;
    std::future<std::optional<DataPacket>> m_rows;
};

} // namespace

DataPacket masterDetail(QSqlDatabase& db, const QString& masterSql, const QString& detailSql,
                        const QString& nestedFieldName, const QString& keySql, SideReader* side,
                        const RowsArriving& whileWaiting) {
    const ParsedStatement detail = parseParameters(detailSql);
    const std::optional<DetailPlan> plan = DetailPlan::plan(detailSql, detail.parameters);
    DetailsBeside beside(db, side, plan, masterSql, keySql);
    DataPacket master = queryPacket(db, masterSql, whileWaiting);

    QList<int> sourceColumns;
    for (const QString& name : detail.parameters) {
        const int at = master.fieldIndex(name);
        if (at < 0)
            throw DatabaseError(
                QStringLiteral("明细语句的参数 :%1 在主查询中没有同名字段").arg(name));
        sourceColumns << at;
    }

    std::vector<QVariant> nested;
    std::optional<DataPacket> besideRows = beside.take();
    if (master.rowCount() > 0) {
        // The distinct parameters, and which of them each "?" of the statement is.
        QStringList names;
        std::vector<int> occurrence;
        for (const QString& p : detail.parameters) {
            int at = -1;
            for (int i = 0; i < names.size() && at < 0; ++i) {
                if (names[i].compare(p, Qt::CaseInsensitive) == 0)
                    at = i;
            }
            if (at < 0) {
                at = static_cast<int>(names.size());
                names << p;
            }
            occurrence.push_back(at);
        }
        std::vector<int> keyColumns;
        QList<FieldType> keyTypes;
        QStringList masterNames;
        for (const QString& p : names) {
            const int at = master.fieldIndex(p);
            keyColumns.push_back(at);
            keyTypes << master.fields[at].type;
            masterNames << master.fields[at].name;
        }
        const Keys keys = distinctKeys(master, keyColumns);
        const int keyCount = static_cast<int>(keys.values.size());
        Details details;
        details.ofKey.assign(static_cast<size_t>(keyCount), Range());
        // Many masters: the master statement itself, run again as a subquery, gives
        // the keys to one set-wise statement. Fewer, or a master statement that would
        // not give the same rows again: on SQLite the detail statement once per key
        // (one prepared statement, run again in process), on PostgreSQL the keys as
        // bound values, up to 500 a statement (one shape for each number of them, so
        // that the server plans it for as many rows as there are).
        const bool sqlite = db.driver()->dbmsType() == QSqlDriver::SQLite;
        bool fetched = false;
        // Keys that were unique among the master rows are unique in the subquery too.
        const QString& keysFrom = keySql.isEmpty() ? masterSql : keySql;
        const bool distinct = keySql.isEmpty() && !keys.unique();
        if (besideRows) {
            deal(
                std::move(*besideRows), static_cast<int>(plan->parameters.size()),
                [&](const ColumnStore& s, int r) { return keys.find(s, r); }, details);
            fetched = true;
        }
        if (!fetched && plan && keyCount > kManyKeys && runsAgainAlike(keysFrom))
            fetched = attempt(db, [&] {
                fetchByMaster(db, *plan, keysFrom, masterNames, distinct, keys, details);
            });
        if (!fetched && sqlite) {
            details = Details();
            details.ofKey.assign(static_cast<size_t>(keyCount), Range());
            std::vector<QVariantList> bound;
            bound.reserve(keys.values.size());
            for (const QVariantList& key : keys.values) {
                QVariantList values;
                for (const int i : occurrence)
                    values.append(key[i]);
                bound.push_back(std::move(values));
            }
            if (std::optional<KeyedRows> keyed = readRowsPerKey(db, detail.sql, bound)) {
                const std::shared_ptr<const ColumnStore> store = keyed->rows.rows.takeColumns();
                for (int k = 0; k < keyCount; ++k)
                    details.ofKey[k] = Range{store, keyed->first[k], keyed->count[k]};
                details.fields = keyed->rows.fields;
                fetched = true;
            }
        } else if (!fetched && plan) {
            details = Details();
            details.ofKey.assign(static_cast<size_t>(keyCount), Range());
            fetched = attempt(db, [&] {
                for (int first = 0; first < keyCount; first += kManyKeys)
                    fetchByKeys(db, *plan, keyTypes, keys, first,
                                std::min(kManyKeys, keyCount - first), details);
            });
        }
        if (fetched) {
            nested.reserve(static_cast<size_t>(master.rowCount()));
            for (int r = 0; r < master.rowCount(); ++r) {
                const Range& range = details.ofKey[keys.ofRow[r]];
                DataPacket rows;
                rows.fields = details.fields;
                rows.rows.setColumns(range.store, range.first, range.count);
                nested.push_back(QVariant::fromValue(std::move(rows)));
            }
        }
    }
    if (nested.empty() && master.rowCount() > 0)
        nested = fetchPerRow(db, detail, master, sourceColumns);

    FieldDef field;
    field.name = nestedFieldName;
    field.type = FieldType::Dataset;
    field.visible = false;
    master.fields.append(field);
    ColumnStore& values = master.rows.writableColumns();
    values.setColumnCount(static_cast<int>(master.fields.size()) - 1);
    values.appendColumn(std::move(nested));
    return master;
}

} // namespace qel::detail

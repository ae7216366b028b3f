#include "dbpipe.h"

#include "core/errors.h"
#include "serverside.h"

#include "core/datetimetext.h"
#include "core/sqltext.h"

#include <optional>
#include <QRegularExpression>

#include <QSqlError>
#include <QSqlQuery>

namespace qel {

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

QString describe(const QSqlError& error) {
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

// A detail statement of the plain form "SELECT list FROM tables [WHERE ...]
// [ORDER BY ...]" can fetch the details of many master rows at once: the master
// keys become a VALUES table joined in front, and the rows are dealt out by the
// master row number. Anything less plain (grouping, aggregates, window functions,
// unions, "*", ordinals in the ORDER BY) is run once per master row instead.
struct BatchedDetail {
    QString selectList, fromClause, whereClause, orderClause;
    QStringList parameters; // distinct, in first-use order

    static std::optional<BatchedDetail> plan(const QString& sql, const QStringList& parameters);
    QString statement(const QList<QVariantList>& keyRows, const QList<FieldType>& keyTypes,
                      int firstRow) const;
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

std::optional<BatchedDetail> BatchedDetail::plan(const QString& sql,
                                                 const QStringList& parameters) {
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
    BatchedDetail plan;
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

QString keyLiteral(const QVariant& value, FieldType type) {
    const bool numeric = type == FieldType::Integer || type == FieldType::Float;
    if (value.isNull() || !value.isValid()) {
        return type == FieldType::Integer ? QStringLiteral("CAST(NULL AS INTEGER)")
               : type == FieldType::Float ? QStringLiteral("CAST(NULL AS DOUBLE PRECISION)")
                                          : QStringLiteral("CAST(NULL AS VARCHAR(255))");
    }
    if (numeric)
        return type == FieldType::Integer ? QString::number(value.toLongLong())
                                          : QString::number(value.toDouble(), 'g', 17);
    QString text = value.metaType().id() == QMetaType::QDateTime ? dateTimeText(value.toDateTime())
                                                                 : value.toString();
    return sqlLiteral(text);
}

QString BatchedDetail::statement(const QList<QVariantList>& keyRows,
                                 const QList<FieldType>& keyTypes, int firstRow) const {
    QString values;
    for (int r = 0; r < keyRows.size(); ++r) {
        if (r)
            values += QLatin1Char(',');
        values += QLatin1Char('(') + QString::number(firstRow + r);
        for (int k = 0; k < keyRows[r].size(); ++k)
            values += QLatin1Char(',') + keyLiteral(keyRows[r][k], keyTypes[k]);
        values += QLatin1Char(')');
    }
    // The key columns get names of their own so they never clash with the tables'.
    QStringList keyNames;
    for (const QString& p : parameters)
        keyNames << QStringLiteral("qel_p_") + p;
    QString sql = QStringLiteral("WITH qel_m(qel_row, %1) AS (VALUES %2) SELECT qel_m.qel_row AS "
                                 "qel_row, %3 FROM qel_m CROSS JOIN %4")
                      .arg(keyNames.join(QLatin1Char(',')), values, selectList, fromClause);
    if (!whereClause.isEmpty())
        sql += QStringLiteral(" WHERE ") + whereClause;
    sql += QStringLiteral(" ORDER BY qel_m.qel_row");
    if (!orderClause.isEmpty())
        sql += QStringLiteral(", ") + orderClause;
    return sql;
}

// One execution per master row (rows [from, to)) of the statement prepared once.
void fetchPerRow(QSqlDatabase& db, const ParsedStatement& detail, DataPacket& master,
                 const QList<int>& sourceColumns, int from, int to) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(detail.sql))
        throw DatabaseError(describe(q.lastError()));
    for (int r = from; r < to; ++r) {
        QVariantList& row = master.rows[r];
        for (int p = 0; p < sourceColumns.size(); ++p)
            q.bindValue(p, row.at(sourceColumns[p]));
        if (!q.exec())
            throw DatabaseError(describe(q.lastError()));
        row.append(QVariant::fromValue(queryPacket(q)));
        q.finish();
    }
}

void fetchBatched(QSqlDatabase& db, const BatchedDetail& plan, const ParsedStatement& detail,
                  DataPacket& master, const QList<int>& sourceColumns) {
    // Parameters may repeat in the statement; the keys are the distinct ones.
    QList<int> keyColumns;
    QList<FieldType> keyTypes;
    for (const QString& p : plan.parameters) {
        const int at = master.fieldIndex(p);
        keyColumns << at;
        keyTypes << master.fields[at].type;
    }
    constexpr int kChunk = 1000;
    constexpr int kMaxStatement = 900000; // SQLite refuses statements over 1,000,000 bytes
    QList<FieldDef> detailFields;
    bool haveFields = false;
    for (int first = 0; first < master.rows.size(); first += kChunk) {
        const int count = std::min(kChunk, int(master.rows.size()) - first);
        QList<QVariantList> keys;
        keys.reserve(count);
        for (int r = first; r < first + count; ++r) {
            QVariantList key;
            for (int c : keyColumns)
                key << master.rows[r].at(c);
            keys << key;
        }
        const QString sql = plan.statement(keys, keyTypes, first);
        if (sql.size() > kMaxStatement) { // very long key values: one row at a time
            fetchPerRow(db, detail, master, sourceColumns, first, first + count);
            continue;
        }
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!q.exec(sql)) {
            // The batch can fail where single rows do not: PostgreSQL types the keys
            // of the VALUES table as text and will not compare them with an integer
            // column, as it would a bound value. A statement that is really broken
            // fails again below with its own message.
            fetchPerRow(db, detail, master, sourceColumns, first, int(master.rows.size()));
            return;
        }
        DataPacket rows = queryPacket(q);
        if (!haveFields) {
            detailFields = rows.fields.mid(1);
            haveFields = true;
        }
        QList<DataPacket> details(count);
        for (QVariantList& row : rows.rows) {
            const int owner = row.first().toInt() - first;
            row.removeFirst();
            if (owner >= 0 && owner < count)
                details[owner].rows.append(std::move(row));
        }
        for (int r = 0; r < count; ++r) {
            details[r].fields = detailFields;
            master.rows[first + r].append(QVariant::fromValue(std::move(details[r])));
        }
    }
}

DataPacket masterDetail(QSqlDatabase& db, const QString& masterSql, const QString& detailSql,
                        const QString& nestedFieldName);

} // namespace

TTPDBPipe::TTPDBPipe(TosORBClient& client) : m_client(client) {}

DataPacket TTPDBPipe::GetData(const QString& /*context*/, const QString& sql) {
    return m_client.retryingRead([&](QSqlDatabase& db) { return queryPacket(db, sql); });
}

DataPacket TTPDBPipe::GetMasterDetailData(const QString& /*context*/, const QString& masterSql,
                                          const QString& detailSql,
                                          const QString& nestedFieldName) {
    return m_client.retryingRead(
        [&](QSqlDatabase& db) { return masterDetail(db, masterSql, detailSql, nestedFieldName); });
}

namespace {
DataPacket masterDetail(QSqlDatabase& db, const QString& masterSql, const QString& detailSql,
                        const QString& nestedFieldName) {
    DataPacket master = queryPacket(db, masterSql);

    const ParsedStatement detail = parseParameters(detailSql);
    QList<int> sourceColumns;
    for (const QString& name : detail.parameters) {
        const int at = master.fieldIndex(name);
        if (at < 0)
            throw DatabaseError(
                QStringLiteral("明细语句的参数 :%1 在主查询中没有同名字段").arg(name));
        sourceColumns << at;
    }

    FieldDef nested;
    nested.name = nestedFieldName;
    nested.type = FieldType::Dataset;
    nested.visible = false;
    master.fields.append(nested);

    const std::optional<BatchedDetail> batched = BatchedDetail::plan(detailSql, detail.parameters);
    if (batched && !master.rows.isEmpty()) {
        fetchBatched(db, *batched, detail, master, sourceColumns);
        return master;
    }

    fetchPerRow(db, detail, master, sourceColumns, 0, int(master.rows.size()));
    return master;
}
} // namespace

void TCADBPipe::SetData(const QString& /*context*/, const ChangeSet& delta,
                        const QString& tableName) {
    QSqlDatabase& db = m_client.database();
    Transaction transaction(db);
    applyChangeSet(db, delta, tableName);
    transaction.commit();
}

int TCADBPipe2::ExecSQL(const QString& /*context*/, const QString& sql) {
    QSqlQuery q = execute(m_client.database(), sql);
    return q.numRowsAffected();
}

bool TCADBPipe2::ExecSQLs(const QString& /*context*/, const QStringList& statements,
                          const QList<int>& expectedCounts) {
    if (statements.size() != expectedCounts.size())
        throw Error(QStringLiteral("ExecSQLs: %1 statements but %2 expected counts")
                        .arg(statements.size())
                        .arg(expectedCounts.size()));
    QSqlDatabase& db = m_client.database();
    Transaction transaction(db);
    for (int i = 0; i < statements.size(); ++i)
        if (execute(db, statements[i]).numRowsAffected() != expectedCounts[i])
            return false; // the transaction rolls back
    transaction.commit();
    return true;
}

} // namespace qel

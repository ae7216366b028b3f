#include "dbpipe.h"

#include "core/errors.h"
#include "serverside.h"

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
                while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == QLatin1Char('_')))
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

} // namespace

TTPDBPipe::TTPDBPipe(TosORBClient& client) : m_client(client) {}

DataPacket TTPDBPipe::GetData(const QString& /*context*/, const QString& sql) {
    return queryPacket(m_client.database(), sql);
}

DataPacket TTPDBPipe::GetMasterDetailData(const QString& /*context*/, const QString& masterSql,
                                          const QString& detailSql, const QString& nestedFieldName) {
    QSqlDatabase& db = m_client.database();
    DataPacket master = queryPacket(db, masterSql);

    const ParsedStatement detail = parseParameters(detailSql);
    QList<int> sourceColumns;
    for (const QString& name : detail.parameters) {
        const int at = master.fieldIndex(name);
        if (at < 0)
            throw DatabaseError(QStringLiteral("明细语句的参数 :%1 在主查询中没有同名字段").arg(name));
        sourceColumns << at;
    }

    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(detail.sql))
        throw DatabaseError(describe(q.lastError()));

    FieldDef nested;
    nested.name = nestedFieldName;
    nested.type = FieldType::Dataset;
    nested.visible = false;
    master.fields.append(nested);

    for (QVariantList& row : master.rows) {
        for (int p = 0; p < sourceColumns.size(); ++p)
            q.bindValue(p, row.at(sourceColumns[p]));
        if (!q.exec())
            throw DatabaseError(describe(q.lastError()));
        row.append(QVariant::fromValue(queryPacket(q)));
        q.finish();
    }
    return master;
}

void TCADBPipe::SetData(const QString& /*context*/, const ChangeSet& delta, const QString& tableName) {
    QSqlDatabase& db = m_client.database();
    Transaction transaction(db);
    applyChangeSet(db, delta, tableName);
    transaction.commit();
}

int TCADBPipe2::ExecSQL(const QString& /*context*/, const QString& sql) {
    QSqlQuery q = execute(m_client.database(), sql);
    return q.numRowsAffected();
}

} // namespace qel

#include "batchinsert.h"

#include "core/errors.h"
#include "core/sqltext.h"
#include "schema.h"

#include <algorithm>
#include <exception>
#include <QSqlError>

namespace qel::server {

namespace {

const ColumnDef& columnOf(const QString& table, const QString& column) {
    for (const TableDef& t : schemaTables()) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0)
            continue;
        for (const ColumnDef& c : t.columns)
            if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                return c;
    }
    throw DatabaseError(QStringLiteral("%1.%2 is not in the schema").arg(table, column));
}

QString arrayCast(const ColumnDef& column) {
    switch (column.type.kind) {
    case ColumnKind::Integer:
    case ColumnKind::Serial:
        return QStringLiteral("::INTEGER[]");
    case ColumnKind::SmallInt:
        return QStringLiteral("::SMALLINT[]");
    case ColumnKind::Float:
        return QStringLiteral("::DOUBLE PRECISION[]");
    case ColumnKind::Memo:
        return QStringLiteral("::TEXT[]");
    case ColumnKind::Text:
    case ColumnKind::DateTime:
        break;
    }
    return QStringLiteral("::VARCHAR[]");
}

// One element of an array literal: NULL, or the value in double quotes with
// backslashes and double quotes escaped.
void appendElement(QString& array, const QVariant& value) {
    if (value.isNull()) {
        array += QLatin1String("NULL");
        return;
    }
    const QString text = value.typeId() == QMetaType::Double
                             ? QString::number(value.toDouble(), 'g', 15)
                             : value.toString();
    array += QLatin1Char('"');
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            array += QLatin1Char('\\');
        array += c;
    }
    array += QLatin1Char('"');
}

} // namespace

BatchInserter::BatchInserter(QSqlDatabase& db, Dialect dialect, const QString& table,
                             const QStringList& columns, int batchRows)
    : m_db(db), m_dialect(dialect), m_columns(int(columns.size())), m_batchRows(batchRows),
      m_query(db) {
    m_head = QStringLiteral("INSERT INTO %1 (%2) ").arg(table, columns.join(QLatin1Char(',')));
    if (m_dialect == Dialect::SQLite) {
        QStringList marks;
        for (int i = 0; i < m_columns; ++i)
            marks << QStringLiteral("?");
        const QString sql =
            m_head + QStringLiteral("VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        if (!m_query.prepare(sql))
            throw DatabaseError(sql + QStringLiteral(": ") + m_query.lastError().text());
        return;
    }
    for (const QString& column : columns)
        m_casts << arrayCast(columnOf(table, column));
    m_arrays.resize(size_t(m_columns));
    m_batchRows = std::max(m_batchRows, 2000);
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
    if (m_dialect == Dialect::SQLite) {
        for (int i = 0; i < m_columns; ++i)
            m_query.bindValue(i, values[size_t(i)]);
        if (!m_query.exec())
            throw DatabaseError(m_head + QStringLiteral(": ") + m_query.lastError().text());
        return;
    }
    for (size_t i = 0; i < size_t(m_columns); ++i) {
        m_arrays[i] += m_pending == 0 ? QLatin1Char('{') : QLatin1Char(',');
        appendElement(m_arrays[i], values[i]);
    }
    if (++m_pending >= m_batchRows)
        flush();
}

void BatchInserter::flush() {
    if (m_pending == 0)
        return;
    m_pending = 0;
    QString sql = m_head + QStringLiteral("SELECT * FROM unnest(");
    for (size_t i = 0; i < size_t(m_columns); ++i) {
        if (i)
            sql += QLatin1Char(',');
        sql += sqlLiteral(m_arrays[i] + QLatin1Char('}')) + m_casts[int(i)];
        m_arrays[i].clear();
    }
    sql += QLatin1Char(')');
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        throw DatabaseError(m_head + QStringLiteral("...: ") + q.lastError().text());
}

} // namespace qel::server

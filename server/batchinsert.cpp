#include "batchinsert.h"

#include "core/errors.h"
#include "core/sqltext.h"

#include <QSqlError>
#include <exception>

namespace qel::server {

QString sqlValue(const QVariant& value) {
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return sqlLiteral(value.toString());
    }
}

BatchInserter::BatchInserter(QSqlDatabase& db, Dialect dialect, const QString& table,
                             const QStringList& columns, int batchRows)
    : m_db(db), m_dialect(dialect), m_columns(int(columns.size())), m_batchRows(batchRows),
      m_query(db) {
    m_head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QLatin1Char(',')));
    if (m_dialect == Dialect::SQLite) {
        QStringList marks;
        for (int i = 0; i < m_columns; ++i)
            marks << QStringLiteral("?");
        const QString sql = m_head + QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        if (!m_query.prepare(sql))
            throw DatabaseError(sql + QStringLiteral(": ") + m_query.lastError().text());
    }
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
    m_text += m_pending == 0 ? m_head : QStringLiteral(",");
    m_text += QLatin1Char('(');
    for (int i = 0; i < m_columns; ++i) {
        if (i)
            m_text += QLatin1Char(',');
        m_text += sqlValue(values[size_t(i)]);
    }
    m_text += QLatin1Char(')');
    if (++m_pending >= m_batchRows)
        flush();
}

void BatchInserter::flush() {
    if (m_pending == 0)
        return;
    m_pending = 0;
    QSqlQuery q(m_db);
    const bool ok = q.exec(m_text);
    const QString error = ok ? QString() : q.lastError().text();
    m_text.clear();
    if (!ok)
        throw DatabaseError(m_head + QStringLiteral("...: ") + error);
}

} // namespace qel::server

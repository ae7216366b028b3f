#include "dbpipe.h"

#include "core/errors.h"
#include "masterdetail.h"
#include "serverside.h"

#include <QSqlQuery>

namespace qel {

TTPDBPipe::TTPDBPipe(TosORBClient& client) : m_client(client) {}

DataPacket TTPDBPipe::GetData(const QString& /*context*/, const QString& sql) {
    return m_client.retryingRead([&](QSqlDatabase& db) { return queryPacket(db, sql); });
}

DataPacket TTPDBPipe::GetMasterDetailData(const QString& /*context*/, const QString& masterSql,
                                          const QString& detailSql, const QString& nestedFieldName,
                                          const QString& keySql, const RowsArriving& whileWaiting) {
    return m_client.retryingRead([&](QSqlDatabase& db) {
        if (whileWaiting)
            whileWaiting(DataPacket()); // the rows start (again)
        return detail::masterDetail(db, masterSql, detailSql, nestedFieldName, keySql,
                                    m_client.sideReader(), whileWaiting);
    });
}

void TCADBPipe::SetData(const QString& /*context*/, const ChangeSet& delta,
                        const QString& tableName) {
    QSqlDatabase& db = m_client.database();
    // An exception from applyChangeSet skips the commit below, so leaving the scope rolls back the
    // rows already applied.
    Transaction transaction(db);
    applyChangeSet(db, delta, tableName);
    transaction.commit();
}

int TCADBPipe2::ExecSQL(const QString& /*context*/, const QString& sql) {
    QSqlQuery q = execute(m_client.database(), sql);
    // Qt gives -1 when the driver cannot tell the count, so a negative result is not a failure.
    return q.numRowsAffected();
}

bool TCADBPipe2::ExecSQLs(const QString& /*context*/, const QStringList& statements,
                          const QList<int>& expectedCounts) {
    // Checked before the transaction opens, so a mismatch runs nothing and expectedCounts[i] stays
    // in range below; two empty lists pass and return true.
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

#pragma once

#include "broker.h"
#include "dataset/datapacket.h"
#include "rowsarriving.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qel {

// Data pipes: SQL text in, data packets out. Every call takes the caller's
// context string first (passed on, never interpreted here). A failing statement
// throws DatabaseError with the database's message.
class TTPDBPipe {
public:
    explicit TTPDBPipe(TosORBClient& client = ORB());

    DataPacket GetData(const QString& context, const QString& sql);
    // Master rows, each with the field `nestedFieldName` holding its detail rows.
    // The detail statement's :Name parameters take the master row's column of the
    // same name (without regard to case); it is prepared once and bound per row.
    // `keySql`, when given, is a cheaper statement with the same key columns that
    // gives every master row's key, each once (other keys are ignored): many masters
    // then take their details by its keys instead of the master statement run again.
    // `whileWaiting`: work to do while the master rows come (rowsarriving.h).
    DataPacket GetMasterDetailData(const QString& context, const QString& masterSql,
                                   const QString& detailSql, const QString& nestedFieldName,
                                   const QString& keySql = QString(),
                                   const RowsArriving& whileWaiting = {});

protected:
    TosORBClient& m_client;
};

class TCADBPipe : public TTPDBPipe {
public:
    using TTPDBPipe::TTPDBPipe;
    // Applies a change set to `tableName` by its primary key, in one transaction:
    // all or nothing. Throws DatabaseError (nothing applied) on any failure,
    // including a row that no longer matches its key.
    void SetData(const QString& context, const ChangeSet& delta, const QString& tableName);
};

class TCADBPipe2 : public TTPDBPipe {
public:
    using TTPDBPipe::TTPDBPipe;
    // Runs one update statement; the number of rows it changed.
    int ExecSQL(const QString& context, const QString& sql);
    // Runs the update statements in order in one transaction and commits only when
    // each changed exactly expectedCounts[i] rows; at the first other count the
    // rest is not run, everything is rolled back and the result is false. A failing
    // statement throws DatabaseError with nothing applied.
    bool ExecSQLs(const QString& context, const QStringList& statements,
                  const QList<int>& expectedCounts);
};

} // namespace qel

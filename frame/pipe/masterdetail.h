#pragma once

// The master-detail read of the pipes (internal).

#include "dataset/datapacket.h"
#include "rowsarriving.h"

#include <QSqlDatabase>
#include <QString>

namespace qel::detail {

// Master rows, each with the field `nestedFieldName` holding its detail rows: what
// the detail statement gives with its :Name parameters taken from the master row's
// columns of the same names (without regard to case). `keySql` (optional): a
// statement giving every master row's key once, read instead of the master statement
// when many masters take their details in one statement.
// `side` (optional): a second connection of the same login, on which the details of
// `keySql`'s keys are read while the masters come in. `whileWaiting`: work to do
// while the master rows come (rowsarriving.h).
class SideReader;
DataPacket masterDetail(QSqlDatabase& db, const QString& masterSql, const QString& detailSql,
                        const QString& nestedFieldName, const QString& keySql = QString(),
                        SideReader* side = nullptr, const RowsArriving& whileWaiting = {});

} // namespace qel::detail

#pragma once

// The master-detail read of the pipes (internal).

#include "dataset/datapacket.h"

#include <QSqlDatabase>
#include <QString>

namespace qel::detail {

// Master rows, each with the field `nestedFieldName` holding its detail rows: what
// the detail statement gives with its :Name parameters taken from the master row's
// columns of the same names (without regard to case).
DataPacket masterDetail(QSqlDatabase& db, const QString& masterSql, const QString& detailSql,
                        const QString& nestedFieldName);

} // namespace qel::detail

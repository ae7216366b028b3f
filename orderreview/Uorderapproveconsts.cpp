#include "Uorderapproveconsts.h"

#include "core/context.h"
#include "core/datetimetext.h"
#include "core/sqltext.h"

namespace qel::orderreview {

orderdesk::TOrderQueryShape OrderApproveQueryShape() {
    orderdesk::TOrderQueryShape shape;
    shape.ExtraColumns << QStringLiteral("o.ISAPPROVE");
    shape.ExtraBaseCondition = QStringLiteral("(o.ORDERSTATUS = 'A' or o.ORDERSTATUS = 'B')");
    return shape;
}

namespace {
QString createdBetween(const QDateTime& begin, const QDateTime& end) {
    return QStringLiteral(" and o.CREATETIME >= %1 and o.CREATETIME <= %2")
        .arg(sqlLiteral(dateTimeText(begin)), sqlLiteral(dateTimeText(end)));
}
} // namespace

QString GetOrderInfoSQL(const TOrderApproveSearchCondition& c, const QDateTime& now) {
    QString sql = orderdesk::GetOrderBaseSQL(c.OwnerCode, OrderApproveQueryShape());
    if (!c.IgnoreProduct)
        sql += QStringLiteral(" and o.PRODUCTCODE in (") + c.ProductCodes + QLatin1Char(')');
    const bool within48Hours =
        !c.IgnoreApproveState && c.ApproveState == QLatin1String(kApproveWithin48Hours);
    if (within48Hours)
        sql += createdBetween(now.addSecs(-kReviewWindowSecs), now);
    else if (!c.IgnoreOrderTime)
        sql += createdBetween(c.BeginOrderTime, c.EndOrderTime);
    if (!c.IgnoreApproveState)
        sql += QStringLiteral(" and o.ISAPPROVE = ") +
               sqlLiteral(within48Hours ? QStringLiteral("Y") : c.ApproveState);
    if (!c.IgnoreOrderCode)
        sql += QStringLiteral(" and o.OrderCode = ") + sqlLiteral(c.OrderCode);
    // Unlike the desk's, online orders are restricted by group too.
    if (dataScopeOf(c.UserScope) != DataScope::All)
        sql += orderdesk::GetGroupScopeClause(c.OtherGroupScope, c.ScopeGroupCode);
    return sql;
}

QString GetSelectOrderCodeListString(const QStringList& orderCodes) {
    return codeList(orderCodes);
}

QString GetOrderApprovePassSQL(const QString& nodeCode, const QString& groupCode,
                               const QString& userCode, const QStringList& orderCodes) {
    // The four values go in through a single arg() call, so a "%1" inside a code is not replaced
    // again. An order already reviewed fails ISAPPROVE = 'Y' and lowers the number of changed
    // rows.
    return QStringLiteral("update QEL_ORDER_SHOW set ISAPPROVE = 'P', APPROVEGROUP = %1,"
                          " APPROVEUSER = %2 where ISAPPROVE = 'Y' and NODECODE = %3"
                          " and ORDERCODE in (%4)")
        .arg(sqlLiteral(groupCode), sqlLiteral(userCode), sqlLiteral(nodeCode),
             GetSelectOrderCodeListString(orderCodes));
}

} // namespace qel::orderreview

#pragma once

// What the order review's tests share: the orders the review may list and their
// review state, read straight from the tables.

#include "core/datetimetext.h"
#include "testsupport/printqstring.h"
#include "testsupport/testsupport.h"
#include "Uorderapproveconsts.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <set>

namespace qel::test {

using Codes = std::set<QString>;

// Orders of node 01 the review may list that meet `where`.
inline Codes reviewableOrders(QSqlDatabase& db, const QString& where) {
    const QStringList codes =
        firstColumn(db, QStringLiteral("select o.ORDERCODE from QEL_ORDER_SHOW o left join"
                                       " QEL_GROUP g on g.NODECODE = o.NODECODE and"
                                       " g.GROUPCODE = o.CREATEGROUP where o.NODECODE = '01'"
                                       " and o.SEATCOUNT > 0 and o.ORDERSTATUS in ('A', 'B')"
                                       " and ") +
                            where);
    return Codes(codes.begin(), codes.end());
}

// The condition of the 48-hour list: awaiting review, created in the last 48 hours.
inline QString within48Hours() {
    const QDateTime now = QDateTime::currentDateTime();
    return QStringLiteral("o.ISAPPROVE = 'Y' and o.CREATETIME >= '%1' and o.CREATETIME <= '%2'")
        .arg(dateTimeText(now.addSecs(-orderreview::kReviewWindowSecs)), dateTimeText(now));
}

// "state/group/user" of an order's review; "(none)" when there is no such order.
inline QString approvalOf(QSqlDatabase& db, const QString& code,
                          const QString& node = QStringLiteral("01")) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("select ISAPPROVE, APPROVEGROUP, APPROVEUSER from "
                                      "QEL_ORDER_SHOW where NODECODE = '%1' and ORDERCODE = "
                                      "'%2'")
                           .arg(node, QString(code).replace("'", "''"))));
    if (!q.next())
        return QStringLiteral("(none)");
    return QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}.join(
        QLatin1Char('/'));
}

} // namespace qel::test

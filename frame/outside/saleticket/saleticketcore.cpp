/*
 * Answers whether orders of a show may be collected or cancelled, and carries out the
 * cancellation. A context string is reduced to a node, which scopes the SQL here, and an owner
 * code, which only the cancel check uses. The public checks and the cancellation share one rule
 * function, so a button enabled by the former and the outcome of the latter follow the same
 * conditions. A cancellation must open its transaction first, then lock the order, test its
 * status, test its show, and only then write. Refusals come back as enum values, which a separate
 * function turns into text for the user.
 */
#include "saleticketcore.h"

#include "core/context.h"
#include "core/datetimetext.h"
#include "pipe/serverside.h"

#include <QDateTime>

namespace qel::saleticket {

namespace {

struct Scope {
    QString node;
    QString owner;
};

// The owner code is kept as the context gives it; showRule trims it when comparing.
Scope scopeOf(const QString& context) {
    const TQELContext ctx = TQELContext::fromString(context);
    return {ctx.NodeCode, ctx.GetOwnerCode()};
}

enum class Purpose { Handle, Cancel };

// The show's rule for `purpose`, read on `db` (inside the caller's transaction
// when it has one).
TShowRule showRule(QSqlDatabase& db, const Scope& scope, const QString& productCode,
                   Purpose purpose) {
    QSqlQuery q = execute(
        db,
        QStringLiteral("SELECT STATUS, HAPPENTIME, PRODUCTOWNERGROUP FROM "
                       "QEL_PRODUCT WHERE NODECODE = :node AND PRODUCTCODE = "
                       ":show"),
        {{QStringLiteral("node"), scope.node}, {QStringLiteral("show"), productCode.trimmed()}});
    // No row also covers a show that exists under another node.
    if (!q.next())
        return TShowRule::ShowNotFound;
    const int status = q.value(0).toInt();
    const QString happen = q.value(1).toString();
    const QString owner = q.value(2).toString().trimmed();
    // The checks run in a fixed order and the first failure is reported, so a show that is off
    // sale and also past gives ShowNotOnSale.
    if (status != 5 && status != 6)
        return TShowRule::ShowNotOnSale;
    // Dates are compared as text, which works only while HAPPENTIME and the helper's text share a
    // format that sorts by time. A null or empty HAPPENTIME sorts first and counts as passed.
    if (happen < dayStartText(QDate::currentDate()))
        return TShowRule::ShowDayPassed;
    if (purpose == Purpose::Handle)
        return TShowRule::Allowed;
    // For a show at 19:30 today, a check at 22:00 passes the day test, so collecting is allowed
    // while cancelling stops here. The exact starting moment already counts as started.
    if (happen <= dateTimeText(QDateTime::currentDateTime()))
        return TShowRule::ShowStarted;
    // The empty test keeps a show without an owner from matching a context whose owner code is
    // empty too.
    if (owner.isEmpty() || owner != scope.owner.trimmed())
        return TShowRule::NotShowOwner;
    return TShowRule::Allowed;
}

} // namespace

TCancelForeBook_Result CancelResultOfRule(TShowRule rule) {
    switch (rule) {
    case TShowRule::Allowed:
        return TCancelForeBook_Result::Success;
    case TShowRule::ShowNotFound:
        return TCancelForeBook_Result::ShowNotFound;
    case TShowRule::ShowNotOnSale:
        return TCancelForeBook_Result::ShowNotOnSale;
    case TShowRule::ShowDayPassed:
        return TCancelForeBook_Result::ShowDayPassed;
    case TShowRule::ShowStarted:
        return TCancelForeBook_Result::ShowStarted;
    case TShowRule::NotShowOwner:
        return TCancelForeBook_Result::NotShowOwner;
    }
    // Reached only by a value outside the enumerators; it still refuses, so such a value can't
    // pass for Success.
    return TCancelForeBook_Result::ShowNotFound;
}

// Success here means only that the status is no obstacle; the show's rule must still be checked.
// The match is exact and case-sensitive, so an empty or unlisted status gives OrderNotOpen.
TCancelForeBook_Result CancelResultOfStatus(const QString& status) {
    if (status == QLatin1String("A"))
        return TCancelForeBook_Result::OrderCollected;
    if (status == QLatin1String("C") || status == QLatin1String("U"))
        return TCancelForeBook_Result::OrderCancelled;
    if (status == QLatin1String("B") || status == QLatin1String("N") ||
        status == QLatin1String("R"))
        return TCancelForeBook_Result::Success;
    return TCancelForeBook_Result::OrderNotOpen;
}

namespace {

// The order's row, locked against every other writer until the transaction ends.
struct LockedOrder {
    bool found = false;
    QString status;
    QString from;
    QString productCode;
};

// Call this inside an open transaction, because the row lock lasts only as long as that
// transaction. The status is trimmed so that padding can't defeat the exact matching in
// CancelResultOfStatus.
LockedOrder lockOrder(TosORBClient& client, const Scope& scope, const QString& orderCode) {
    // SQLite's transaction holds the database's write lock from its BEGIN IMMEDIATE.
    const QString lock =
        client.dialect() == Dialect::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
    QSqlQuery q = execute(
        client.database(),
        QStringLiteral("SELECT ORDERSTATUS, ORDERFROM, PRODUCTCODE FROM "
                       "QEL_ORDER_SHOW WHERE NODECODE = :node AND ORDERCODE = "
                       ":code") +
            lock,
        {{QStringLiteral("node"), scope.node}, {QStringLiteral("code"), orderCode.trimmed()}});
    LockedOrder order;
    if (!q.next())
        return order;
    order.found = true;
    order.status = q.value(0).toString().trimmed();
    order.from = q.value(1).toString().trimmed();
    order.productCode = q.value(2).toString().trimmed();
    return order;
}

} // namespace

QString _ResultSaleTicketCoreMsg(TCancelForeBook_Result result) {
    switch (result) {
    case TCancelForeBook_Result::Success:
        return QStringLiteral("订单已取消。");
    case TCancelForeBook_Result::OrderNotFound:
        return QStringLiteral("订单不存在，或不属于本销售点，无法取消！");
    case TCancelForeBook_Result::OrderCollected:
        return QStringLiteral("订单已提票，不能取消！");
    case TCancelForeBook_Result::OrderCancelled:
        return QStringLiteral("订单已被取消，不能重复取消！");
    case TCancelForeBook_Result::OrderNotOpen:
        return QStringLiteral("订单当前的状态不允许取消！");
    case TCancelForeBook_Result::ShowNotFound:
        return QStringLiteral("订单的演出在本销售点不存在，无法取消订单！");
    case TCancelForeBook_Result::ShowNotOnSale:
        return QStringLiteral("演出未在销售中，不能取消订单！");
    case TCancelForeBook_Result::ShowDayPassed:
        return QStringLiteral("演出日期已过，不能取消订单！");
    case TCancelForeBook_Result::ShowStarted:
        return QStringLiteral("演出已开始，不能取消订单！");
    case TCancelForeBook_Result::NotShowOwner:
        return QStringLiteral("演出不属于本单位，本单位不能取消该演出的订单！");
    }
    // A value outside the enumerators still gets a message, with its number in it.
    return QStringLiteral("取消订单失败（错误代码 %1）！").arg(int(result));
}

// Only a reference is kept, so the client must outlive this object.
TSaleTicketCore::TSaleTicketCore(TosORBClient& client) : m_client(client) {}

TShowRule TSaleTicketCore::HandleRule(const QString& context, const QString& productCode) {
    return showRule(m_client.database(), scopeOf(context), productCode, Purpose::Handle);
}

// This reads without locking the order, so the answer can be outdated by the time the user acts.
// CancelForeBook therefore applies the rule again itself.
TShowRule TSaleTicketCore::CancelRule(const QString& context, const QString& productCode) {
    return showRule(m_client.database(), scopeOf(context), productCode, Purpose::Cancel);
}

bool TSaleTicketCore::CanHandleOrder(const QString& context, const QString& productCode) {
    return HandleRule(context, productCode) == TShowRule::Allowed;
}

bool TSaleTicketCore::CanCancelOrder(const QString& context, const QString& productCode) {
    return CancelRule(context, productCode) == TShowRule::Allowed;
}

TCancelForeBook_Result TSaleTicketCore::CancelForeBook(const QString& context,
                                                       const QString& orderCode) {
    const Scope scope = scopeOf(context);
    QSqlDatabase& db = m_client.database();
    // Must precede lockOrder, which relies on it to hold the lock. Each refusal below returns
    // before the first UPDATE, so nothing has been written by then.
    Transaction transaction(db);
    const LockedOrder order = lockOrder(m_client, scope, orderCode);
    if (!order.found)
        return TCancelForeBook_Result::OrderNotFound;
    if (const TCancelForeBook_Result refused = CancelResultOfStatus(order.status);
        refused != TCancelForeBook_Result::Success)
        return refused;
    // The show is taken from the locked order, not from the caller, so the rule can't be tested
    // against a different show.
    const TShowRule rule = showRule(db, scope, order.productCode, Purpose::Cancel);
    if (rule != TShowRule::Allowed)
        return CancelResultOfRule(rule);

    const QVariantMap key = {{QStringLiteral("node"), scope.node},
                             {QStringLiteral("code"), orderCode.trimmed()}};
    // A copy, so that the seat update below is still given just its two names.
    QVariantMap change = key;
    // An order whose ORDERFROM is "3" becomes "U", any other "C"; CancelResultOfStatus reports
    // both as already cancelled.
    change.insert(QStringLiteral("cancelled"),
                  order.from == QLatin1String("3") ? QStringLiteral("U") : QStringLiteral("C"));
    change.insert(QStringLiteral("was"), order.status);
    QSqlQuery update = execute(db,
                               QStringLiteral("UPDATE QEL_ORDER_SHOW SET ORDERSTATUS = :cancelled "
                                              "WHERE NODECODE = :node AND ORDERCODE = :code AND "
                                              "ORDERSTATUS = :was"),
                               change);
    // The row is locked: nobody can have changed it since it was read.
    if (update.numRowsAffected() != 1)
        throw DatabaseError(QStringLiteral("订单 %1 的状态在取消时被改变").arg(orderCode));
    // Seats of the order in any other status keep both status and order code. This belongs in the
    // same transaction as the order's update, or a failure between them would leave a cancelled
    // order still holding seats. The number of seats freed is not checked, so an order without
    // such seats is cancelled as well.
    execute(db,
            QStringLiteral("UPDATE QEL_SEAT_SHOW SET STATUS = 'F', ORDERCODE = NULL WHERE "
                           "NODECODE = :node AND ORDERCODE = :code AND STATUS IN ('B', 'G')"),
            key);
    transaction.commit();
    return TCancelForeBook_Result::Success;
}

// Built on the first call with the constructor's default client; later calls return the same
// object, so its progress events and last print error are shared by all callers.
TSaleTicketCore& _SaleTicketCoreIntf() {
    static TSaleTicketCore core;
    return core;
}

} // namespace qel::saleticket

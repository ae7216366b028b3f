/*
 * Serves the lists from which an order's source is chosen and changes that source for one
 * collected order. The list queries are independent reads, each passed through adapters::conform
 * with its own layout. SetOrder parses the change set first, then checks the right, the
 * combination of choices and the update number inside one transaction before it writes to
 * QEL_ORDER_SHOW and QEL_ORDER_CLIENT_SHOW. Both UPDATEs carry their own conditions, and an
 * affected-row count other than one becomes a refusal. The reason stays in m_refusal until the
 * next SetOrder clears it.
 */
#include "tcaupdateorder.h"

#include "adaptersupport.h"
#include "core/datetimetext.h"
#include "core/errors.h"
#include "core/texts.h"
#include "dataset/fieldvalue.h"
#include "pipe/serverside.h"

namespace qel {

namespace {

using adapters::column;
using adapters::Layout;

// Refusal texts that SetOrder passes to refuse(), for the caller to read through RefusalReason().
const QString kNoRight = QStringLiteral("您没有修改订单来源的权限");
const QString kNoOrder = QStringLiteral("订单不存在");
const QString kNotCollected = QStringLiteral("订单未提票，不能修改订单来源");
// The 48 hours named here must agree with the two days in recentCollectionWindow().
const QString kOutsideWindow = QStringLiteral("订单提票已超过48小时，不能修改订单来源");
const QString kBadChoice =
    QStringLiteral("所选的渠道、渠道商、渠道商代表或销售代表无效，请重新选择");

// Built once, on the first call, and shared afterwards. Its columns stand in the order of the
// SELECT list in GetChannel; change the two together.
const Layout& channelLayout() {
    static const Layout layout = {
        column(QStringLiteral("CHANNEL_CODE"), FieldType::String, 5),
        column(QStringLiteral("CHANNEL_NAME"), FieldType::String, 64),
    };
    return layout;
}

const Layout& channelComLayout() {
    static const Layout layout = {
        column(QStringLiteral("CHANNEL_COM_CODE"), FieldType::String, 8),
        column(QStringLiteral("CHANNEL_COM_NAME"), FieldType::String, 128),
        column(QStringLiteral("CHANNEL_CODE"), FieldType::String, 5),
        column(QStringLiteral("OWNERGROUP"), FieldType::String, 5),
    };
    return layout;
}

const Layout& channelMenLayout() {
    static const Layout layout = {
        column(QStringLiteral("ID"), FieldType::Integer),
        column(QStringLiteral("NAME"), FieldType::String, 32),
        column(QStringLiteral("CHANNEL_COM_CODE"), FieldType::String, 8),
    };
    return layout;
}

const Layout& salesMenLayout() {
    static const Layout layout = {
        column(QStringLiteral("ID"), FieldType::Integer),
        column(QStringLiteral("NAME"), FieldType::String, 20),
    };
    return layout;
}

// What the client asks for: one order and the four choices.
struct Reassignment {
    QString orderCode;
    QString channelCode;
    QString channelComCode;
    qint64 channelManId = 0;
    qint64 salesManId = 0;
    // True only when both IDs parsed. It keeps a blank or non-numeric ID, stored as 0, from being
    // looked up as if 0 had been chosen.
    bool idsAreNumbers = false;
    // The number the order will have after this change, not the one it has now.
    qint64 updateNo = 0;
};

// Structural faults (no row, several rows, a deletion, no order code) throw, while missing or
// unreadable choices are let through for SetOrder to refuse with a text for the user.
Reassignment readReassignment(const ChangeSet& delta) {
    if (delta.rows.size() != 1 || delta.rows.first().change == RowChange::Deleted)
        throw DatabaseError(QStringLiteral("修改订单来源时应当提交一个订单"));
    const QVariantList& row = delta.rows.first().current;
    const auto text = [&](const char* name) {
        return adapters::valueOf(delta.fields, row, QLatin1String(name)).toString().trimmed();
    };
    Reassignment r;
    r.orderCode = text("ORDERCODE");
    if (r.orderCode.isEmpty())
        throw DatabaseError(QStringLiteral("修改订单来源时缺少订单编号"));
    r.channelCode = text("CHANNEL_CODE");
    r.channelComCode = text("CHANNEL_COM_CODE");
    bool manOk = false, salesOk = false;
    r.channelManId = text("CHANNELMANID").toLongLong(&manOk);
    r.salesManId = text("SALESMANID").toLongLong(&salesOk);
    r.idsAreNumbers = manOk && salesOk;
    // Text that is not a number gives 0, which SetOrder refuses because it accepts only 1.
    r.updateNo = text("UpdateNo").toLongLong();
    return r;
}

// The user's row of the right overrides the group's; no row is no right.
bool mayUpdateOrderClient(QSqlDatabase& db, const TQELContext& ctx) {
    QSqlQuery q = execute(db,
                          QStringLiteral("SELECT SUBJECTTYPE, PRIVVALUE FROM QEL_PRIVILEGE"
                                         " WHERE NODECODE = :node AND MODULECODE = '3'"
                                         " AND UPPER(PRIVCODE) = 'UPDATEORDERCLIENT'"
                                         " AND ((SUBJECTTYPE = 'G' AND SUBJECTCODE = :grp)"
                                         " OR (SUBJECTTYPE = 'U' AND SUBJECTCODE = :usr))"),
                          {{QStringLiteral("node"), ctx.NodeCode},
                           {QStringLiteral("grp"), ctx.GroupCode},
                           {QStringLiteral("usr"), ctx.UserCode}});
    QString groupValue, userValue;
    // Kept apart from the value, so that a user row with an empty value still overrides the group.
    // With group true and user false the result is false; without a user row the group's value
    // decides.
    bool userRow = false;
    while (q.next()) {
        if (q.value(0).toString().trimmed().compare(QLatin1String("U"), Qt::CaseInsensitive) == 0) {
            userRow = true;
            userValue = q.value(1).toString();
        } else {
            groupValue = q.value(1).toString();
        }
    }
    return detail::isTrueText(userRow ? userValue : groupValue);
}

// The company is of the channel and of the login's owner group, the channel
// representative works for the company, the sales representative for the owner group.
bool choicesBelongTogether(QSqlDatabase& db, const TQELContext& ctx, const Reassignment& r) {
    // Incomplete choices are turned down before the query, which then binds only filled codes and
    // parsed IDs.
    if (r.channelCode.isEmpty() || r.channelComCode.isEmpty() || !r.idsAreNumbers)
        return false;
    // The joins yield a row only if all four choices fit one another. A representative of another
    // company, for example, leaves the count at 0 even though that ID exists.
    QSqlQuery q =
        execute(db,
                QStringLiteral(
                    "SELECT COUNT(*) FROM QEL_CLIENT_CHANNEL_COM nc"
                    " JOIN QEL_CLIENT_CHANNEL n ON n.CHANNEL_CODE = nc.CHANNEL_CODE"
                    " JOIN QEL_CLIENT_CHANNEL_MAN nm ON nm.CHANNEL_COM_CODE = nc.CHANNEL_COM_CODE"
                    " JOIN QEL_CLIENT_SALESMAN ns ON ns.OWNERGROUP = nc.OWNERGROUP"
                    " WHERE nc.CHANNEL_CODE = :channel AND nc.CHANNEL_COM_CODE = :company"
                    " AND nc.OWNERGROUP = :owner AND nm.ID = :man AND ns.ID = :salesman"),
                {{QStringLiteral("channel"), r.channelCode},
                 {QStringLiteral("company"), r.channelComCode},
                 {QStringLiteral("owner"), ctx.OwnerGroup},
                 {QStringLiteral("man"), r.channelManId},
                 {QStringLiteral("salesman"), r.salesManId}});
    return q.next() && q.value(0).toLongLong() > 0;
}

} // namespace

// Both ends come from the same `now`: the 10th at 14:30 gives the 8th at 14:30 up to the 10th at
// 14:30. The texts run from year to second at fixed width, so comparing them as text also compares
// them in time.
CollectionWindow recentCollectionWindow(const QDateTime& now) {
    return {dateTimeText(now.addDays(-2)), dateTimeText(now)};
}

// Keeps a reference, so the client must outlive this object.
TCAUpdateOrder::TCAUpdateOrder(TosORBClient& client) : m_client(client) {}

DataPacket TCAUpdateOrder::GetChannel(const QString& /*context: channels belong to every node*/) {
    QSqlQuery q = execute(m_client.database(),
                          QStringLiteral("SELECT CHANNEL_CODE, CHANNEL_NAME FROM QEL_CLIENT_CHANNEL"
                                         " ORDER BY CHANNEL_CODE"));
    return adapters::conform(queryPacket(q), channelLayout());
}

// The two filters are independent: both, one or neither may apply. The constant condition in the
// WHERE clause lets each be appended with AND, and the values are bound, never spliced into the
// SQL.
DataPacket TCAUpdateOrder::GetChannelCom(const QString& /*context*/, const QString& channelCode,
                                         const QString& ownerGroup) {
    QString sql = QStringLiteral("SELECT CHANNEL_COM_CODE, CHANNEL_COM_NAME, CHANNEL_CODE,"
                                 " OWNERGROUP FROM QEL_CLIENT_CHANNEL_COM WHERE 1 = 1");
    QVariantMap values;
    if (!channelCode.isEmpty()) {
        sql += QStringLiteral(" AND CHANNEL_CODE = :channel");
        values.insert(QStringLiteral("channel"), channelCode);
    }
    if (!ownerGroup.isEmpty()) {
        sql += QStringLiteral(" AND OWNERGROUP = :owner");
        values.insert(QStringLiteral("owner"), ownerGroup);
    }
    // The owner group as second sort key keeps the order fixed where a company code is listed
    // under several groups.
    QSqlQuery q = execute(m_client.database(),
                          sql + QStringLiteral(" ORDER BY CHANNEL_COM_CODE, OWNERGROUP"), values);
    return adapters::conform(queryPacket(q), channelComLayout());
}

DataPacket TCAUpdateOrder::GetChannelMen(const QString& /*context*/,
                                         const QString& channelComCode) {
    QString sql =
        QStringLiteral("SELECT ID, NAME, CHANNEL_COM_CODE FROM QEL_CLIENT_CHANNEL_MAN WHERE 1 = 1");
    QVariantMap values;
    if (!channelComCode.isEmpty()) {
        sql += QStringLiteral(" AND CHANNEL_COM_CODE = :company");
        values.insert(QStringLiteral("company"), channelComCode);
    }
    QSqlQuery q = execute(m_client.database(), sql + QStringLiteral(" ORDER BY ID"), values);
    return adapters::conform(queryPacket(q), channelMenLayout());
}

// Unlike the filters of the channel lists, the owner group is always part of the condition, so an
// empty one does not widen the list to everybody.
DataPacket TCAUpdateOrder::GetSalesMen(const QString& /*context*/, const QString& ownerGroup) {
    QSqlQuery q = execute(m_client.database(),
                          QStringLiteral("SELECT ID, NAME FROM QEL_CLIENT_SALESMAN"
                                         " WHERE OWNERGROUP = :owner ORDER BY ID"),
                          {{QStringLiteral("owner"), ownerGroup}});
    return adapters::conform(queryPacket(q), salesMenLayout());
}

// Returns false in every case, so that SetOrder can record the reason and leave in a single return
// statement.
bool TCAUpdateOrder::refuse(const QString& reason) {
    m_refusal = reason;
    return false;
}

bool TCAUpdateOrder::SetOrder(const QString& context, const ChangeSet& orderClient) {
    // Cleared before anything can throw, so a DatabaseError never leaves the reason of an earlier
    // call behind.
    m_refusal.clear();
    const Reassignment r = readReassignment(orderClient);
    const TQELContext ctx = adapters::contextOf(context);
    QSqlDatabase& db = m_client.database();
    // The node comes from the login's context, not from the change set; an order of another node
    // therefore matches nothing and is refused as not existing.
    const QVariantMap order{{QStringLiteral("node"), ctx.NodeCode},
                            {QStringLiteral("code"), r.orderCode}};

    // Every check runs inside the transaction of the change it guards; returning
    // before the commit rolls everything back.
    Transaction transaction(db);
    if (!mayUpdateOrderClient(db, ctx))
        return refuse(kNoRight);
    if (!choicesBelongTogether(db, ctx, r))
        return refuse(kBadChoice);
    // Only the first reassignment: the client sends the number the order will have.
    if (r.updateNo != 1)
        return refuse(texts::kOrderChangedBefore);

    // The order row first: it stays locked against another change until the end.
    const CollectionWindow window = recentCollectionWindow();
    // A copy, because `order` is bound again by later statements that have no window placeholders.
    QVariantMap collected = order;
    collected.insert(QStringLiteral("wfrom"), window.from);
    collected.insert(QStringLiteral("wto"), window.to);
    QSqlQuery marked = execute(db,
                               QStringLiteral("UPDATE QEL_ORDER_SHOW SET CLIENTTYPE = '2'"
                                              " WHERE NODECODE = :node AND ORDERCODE = :code"
                                              " AND ORDERSTATUS = 'A'"
                                              " AND ORDERHANDLERTIME >= :wfrom"
                                              " AND ORDERHANDLERTIME <= :wto"),
                               collected);
    // The UPDATE does not tell which condition failed, so the order is read again to pick the
    // text: no row means no such order, status A means the time lay outside the window, and
    // another status means it is not collected.
    if (marked.numRowsAffected() != 1) {
        QSqlQuery state = execute(db,
                                  QStringLiteral("SELECT ORDERSTATUS FROM QEL_ORDER_SHOW"
                                                 " WHERE NODECODE = :node AND ORDERCODE = :code"),
                                  order);
        if (!state.next())
            return refuse(kNoOrder);
        return refuse(state.value(0).toString() == QLatin1String("A") ? kOutsideWindow
                                                                      : kNotCollected);
    }

    // Extends the node and code with the four choices, already checked against each other in this
    // transaction.
    QVariantMap assignment = order;
    assignment.insert(QStringLiteral("channel"), r.channelCode);
    assignment.insert(QStringLiteral("company"), r.channelComCode);
    assignment.insert(QStringLiteral("man"), r.channelManId);
    assignment.insert(QStringLiteral("salesman"), r.salesManId);
    // A null UPDATENO counts as 0, so an order never reassigned goes to 1, the number the client
    // had to send. The condition in the WHERE clause makes a second reassignment match no row,
    // even if its sender also claims 1.
    QSqlQuery assigned =
        execute(db,
                QStringLiteral(
                    "UPDATE QEL_ORDER_CLIENT_SHOW SET CHANNEL_CODE = :channel,"
                    " CHANNEL_COM_CODE = :company, CHANNELMANID = :man, SALESMANID = :salesman,"
                    " ISCHANNELCOM = 'Y', UPDATENO = COALESCE(UPDATENO, 0) + 1"
                    " WHERE NODECODE = :node AND ORDERCODE = :code AND COALESCE(UPDATENO, 0) = 0"),
                assignment);
    // An existing client row means its number was no longer 0; without a row the order counts as
    // missing. Either refusal also undoes the CLIENTTYPE set above, since nothing has been
    // committed.
    if (assigned.numRowsAffected() != 1) {
        QSqlQuery client = execute(db,
                                   QStringLiteral("SELECT UPDATENO FROM QEL_ORDER_CLIENT_SHOW"
                                                  " WHERE NODECODE = :node AND ORDERCODE = :code"),
                                   order);
        return refuse(client.next() ? texts::kOrderChangedBefore : kNoOrder);
    }
    // Reached only when each UPDATE changed exactly one row, so both tables change together or not
    // at all.
    transaction.commit();
    return true;
}

} // namespace qel

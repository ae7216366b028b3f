// The sale-ticket core's collection: the seat list, settling the account, the
// ticket face and printing the tickets.

#include "saleticketcore.h"

#include "core/context.h"
#include "core/datetimetext.h"
#include "pipe/serverside.h"
#include "ticketface.h"
#include "ticketsign.h"
#include "ui/uiseams.h"

#include <algorithm>
#include <cmath>
#include <QDateTime>
#include <QSet>

namespace qel::saleticket {

namespace {

// Who is working, taken from a context string: the node limits the queries, and group and user are
// written into the rows as the ones who did the work.
struct Scope {
    QString node;
    QString owner;
    QString group;
    QString user;
    QString userName;
};

// Parses the context text anew on each call, so a function takes its scope once and passes it on.
Scope scopeOf(const QString& context) {
    const TQELContext ctx = TQELContext::fromString(context);
    return {ctx.NodeCode, ctx.GetOwnerCode(), ctx.GroupCode, ctx.UserCode, ctx.UserName};
}

// Rounds to two decimals with nearbyint, which in the default rounding mode takes ties to the even
// neighbour: 0.125 gives 12.5, then 12, so 0.12, while 0.375 gives 37.5, then 38, so 0.38. Amounts
// pass through here before they are compared or booked.
double cents(double value) {
    return std::nearbyint(value * 100.0) / 100.0;
}

// The seat codes that are numbers, as an in-list of them; empty when none is.
QString seatCodeList(const QStringList& codes) {
    // Each code is parsed and written again from the number, so only digits, minus signs and
    // separators reach the SQL text. The codes "12", " 7 " and "A3" give "12, 7"; a code that is
    // no number is left out silently.
    QStringList numbers;
    for (const QString& code : codes) {
        bool ok = false;
        const qint64 n = code.trimmed().toLongLong(&ok);
        if (ok)
            numbers << QString::number(n);
    }
    return numbers.join(QStringLiteral(", "));
}

// Translates the refusals of the show rule. Anything without a case becomes Success, so the caller
// must sort out Allowed first, and a new refusal in TShowRule needs its own case here.
TSaleAccount_Result accountResultOf(TShowRule rule) {
    switch (rule) {
    case TShowRule::ShowNotFound:
        return TSaleAccount_Result::ShowNotFound;
    case TShowRule::ShowNotOnSale:
        return TSaleAccount_Result::ShowNotOnSale;
    case TShowRule::ShowDayPassed:
        return TSaleAccount_Result::ShowDayPassed;
    default:
        return TSaleAccount_Result::Success;
    }
}

// A user row of the system rights overrides the group's (as the privilege objects
// read them): "G" and "K" only for users who may take them.
bool payModeAllowed(QSqlDatabase& db, const Scope& scope, const QString& mode) {
    // Other modes need no right and cost no query.
    if (mode != QLatin1String("G") && mode != QLatin1String("K"))
        return true;
    QSqlQuery q = execute(db,
                          QStringLiteral("SELECT SUBJECTTYPE, PRIVVALUE FROM QEL_PRIVILEGE WHERE "
                                         "NODECODE = :node AND MODULECODE = '3' AND PRIVCODE = "
                                         ":code AND ((SUBJECTTYPE = 'G' AND SUBJECTCODE = :grp) OR "
                                         "(SUBJECTTYPE = 'U' AND SUBJECTCODE = :usr))"),
                          {{QStringLiteral("node"), scope.node},
                           {QStringLiteral("code"), QStringLiteral("PAYMODE_") + mode},
                           {QStringLiteral("grp"), scope.group},
                           {QStringLiteral("usr"), scope.user}});
    // With several rows of one kind the last one read counts.
    QString group, user;
    while (q.next())
        (q.value(0).toString().trimmed() == QLatin1String("U") ? user : group) =
            q.value(1).toString().trimmed().toUpper();
    // Only a user row with a value overrides: group Y and user N gives N, group Y and a blank user
    // row gives Y. With neither row the value is empty and the mode is refused.
    const QString value = user.isEmpty() ? group : user;
    return value == QLatin1String("Y") || value == QLatin1String("T") ||
           value == QLatin1String("TRUE") || value == QLatin1String("1");
}

// Ledger kind of a sale: gift, full price, or discounted and packages.
QString saleSortOf(QSqlDatabase& db, const Scope& scope, const QString& productCode,
                   const QString& saleClassCode, bool gift) {
    // A gift order is 03 whatever its sale class says, so this comes before the query.
    if (gift)
        return QStringLiteral("03");
    QSqlQuery q =
        execute(db,
                QStringLiteral("SELECT ISSUITE, DISCOUNT FROM QEL_SALECLASS WHERE NODECODE "
                               "= :node AND PRODUCTCODE = :show AND SALECLASSCODE = :cls"),
                {{QStringLiteral("node"), scope.node},
                 {QStringLiteral("show"), productCode},
                 {QStringLiteral("cls"), saleClassCode}});
    // An unknown sale class is booked with the discounted sales, not as full price.
    if (!q.next())
        return QStringLiteral("02");
    const bool suite = q.value(0).toString().trimmed() == QLatin1String("Y");
    // DISCOUNT counts as a percentage of the price, and null means no discount: 90 gives 02, 100
    // or null gives 01, but a suite is 02 even at 100.
    const bool fullPrice = q.value(1).isNull() || q.value(1).toDouble() >= 100;
    return !suite && fullPrice ? QStringLiteral("01") : QStringLiteral("02");
}

// Fills code, title and paper size of the layout; returns false, with the layout untouched, when
// the node has no such face.
bool loadFace(QSqlDatabase& db, const QString& node, const QString& faceCode,
              TTicketFaceLayout& layout) {
    QSqlQuery q =
        execute(db,
                QStringLiteral("SELECT TITLE, PAPERWIDTH, PAPERHEIGHT FROM QEL_TICKET_FACE "
                               "WHERE NODECODE = :node AND FACECODE = :face"),
                {{QStringLiteral("node"), node}, {QStringLiteral("face"), faceCode}});
    if (!q.next())
        return false;
    layout.FaceCode = faceCode;
    layout.Title = q.value(0).toString();
    // A null, zero or negative size reads as not set and falls back to 80 by 150.
    layout.PaperWidth = q.value(1).toDouble() > 0 ? q.value(1).toDouble() : 80;
    layout.PaperHeight = q.value(2).toDouble() > 0 ? q.value(2).toDouble() : 150;
    return true;
}

} // namespace

// There is no default label, so a compiler that checks enum switches can point out a new result
// without a text. The line after the switch serves values outside the enum.
QString _ResultSaleTicketCoreMsg(TSaleAccount_Result result) {
    switch (result) {
    case TSaleAccount_Result::Success:
        return QStringLiteral("收款成功。");
    case TSaleAccount_Result::OrderNotFound:
        return QStringLiteral("订单不存在，或不属于本销售点，无法收款！");
    case TSaleAccount_Result::OrderCollected:
        return QStringLiteral("订单已提票收款，不能重复收款！");
    case TSaleAccount_Result::OrderCancelled:
        return QStringLiteral("订单已被取消，不能收款出票！");
    case TSaleAccount_Result::OrderNotOpen:
        return QStringLiteral("订单当前的状态不允许收款出票！");
    case TSaleAccount_Result::ShowNotFound:
        return QStringLiteral("订单的演出在本销售点不存在，无法收款出票！");
    case TSaleAccount_Result::ShowNotOnSale:
        return QStringLiteral("演出未在销售中，不能收款出票！");
    case TSaleAccount_Result::ShowDayPassed:
        return QStringLiteral("演出日期已过，不能收款出票！");
    case TSaleAccount_Result::NotTheOrdersShow:
        return QStringLiteral("收款的演出与订单的演出不符！");
    case TSaleAccount_Result::AmountChanged:
        return QStringLiteral("订单金额已被修改，请重新查询订单后再收款！");
    case TSaleAccount_Result::PayModeNotOffered:
        return QStringLiteral("该支付方式不能用于此订单，或您没有使用它的权限！");
    case TSaleAccount_Result::CreditCompanyInvalid:
        return QStringLiteral("挂账单位无效，请选择其它挂账单位！");
    case TSaleAccount_Result::MemberInvalid:
        return QStringLiteral("不是有效的储值会员，不能用会员卡付款！");
    case TSaleAccount_Result::BalanceTooLow:
        return QStringLiteral("会员卡余额不足，请选择其它的支付方式！");
    }
    return QStringLiteral("收款失败（错误代码 %1）！").arg(int(result));
}

// Gives the general text only. The detail behind PrinterFailed or NoSigningKey is in the reason of
// CanPrintTickets or in m_lastPrintError.
QString _ResultSaleTicketCoreMsg(TPrintTicket_Result result) {
    switch (result) {
    case TPrintTicket_Result::Success:
        return QStringLiteral("打印完毕!");
    case TPrintTicket_Result::PrinterFailed:
        return QStringLiteral("票据打印机无法打印，请检查打印机！");
    case TPrintTicket_Result::PartlyPrinted:
        return QStringLiteral("打印未能全部完成，部分座位的票没有打印出来！");
    case TPrintTicket_Result::OrderNotCollected:
        return QStringLiteral("订单尚未收款，不能出票！");
    case TPrintTicket_Result::SeatNotOfTheOrder:
        return QStringLiteral("要打印的座位不属于该订单！");
    case TPrintTicket_Result::NoTicketFace:
        return QStringLiteral("本销售点没有可用的票面，不能出票！");
    case TPrintTicket_Result::NoSigningKey:
        return QStringLiteral("本机没有票面签名密钥，不能出票！");
    }
    return QStringLiteral("出票失败（错误代码 %1）！").arg(int(result));
}

// Fills the list in passes: one entry per code in the caller's order, then the seat data from one
// query, then corrected prices and the printed flags. A code that is not found keeps an entry with
// just its code, so the list has as many entries as there were codes.
void TSaleTicketCore::FillSeatList(TSaleSeatInfoList& seatList, const QStringList& seatCodes,
                                   const QString& context, const QString& productCode,
                                   const QString& saleClassCode, bool isGift) {
    Q_UNUSED(saleClassCode)
    seatList.clear();
    for (const QString& code : seatCodes) {
        TSaleSeatInfo seat;
        seat.SeatCode = code.trimmed();
        seatList.append(seat);
    }
    const QString list = seatCodeList(seatCodes);
    // Without a numeric code the in-list would be empty, and there is nothing to look up.
    if (list.isEmpty())
        return;
    const Scope scope = scopeOf(context);
    QSqlDatabase& db = m_client.database();
    // All joins are left joins, so a seat without section, floor, row or order line still comes
    // back, with empty names or a price of 0.
    QSqlQuery q = execute(
        db,
        QStringLiteral(
            "SELECT s.SEATCODE, s.ORDERCODE, s.STATUS, s.PRICELEVEL, s.SEATNO, e.CNAME, f.NAME, "
            "r.NAME, d.TICKETPRICE, d.PRICE FROM QEL_SEAT_SHOW s LEFT JOIN QEL_SECTION_SHOW e ON "
            "e.NODECODE = s.NODECODE AND e.PRODUCTCODE = s.PRODUCTCODE AND e.SECTIONCODE = "
            "s.SECTIONCODE LEFT JOIN QEL_FLOOR_SHOW f ON f.NODECODE = s.NODECODE AND f.SECTIONCODE "
            "= s.SECTIONCODE AND f.FLOORNO = s.FLOORNO LEFT JOIN QEL_ROW_SHOW r ON r.NODECODE = "
            "s.NODECODE AND r.SECTIONCODE = s.SECTIONCODE AND r.FLOORNO = s.FLOORNO AND r.ROWNO = "
            "s.ROWNO LEFT JOIN QEL_ORDER_DISCOUNT_SHOW d ON d.NODECODE = s.NODECODE AND "
            "d.ORDERCODE = s.ORDERCODE AND d.PRICELEVEL = s.PRICELEVEL WHERE s.NODECODE = :node "
            "AND s.PRODUCTCODE = :show AND s.SEATCODE IN (%1)")
            .arg(list),
        {{QStringLiteral("node"), scope.node}, {QStringLiteral("show"), productCode.trimmed()}});
    // Keyed by seat code because the rows come back in no fixed order; the list itself keeps the
    // order asked for.
    QHash<QString, TSaleSeatInfo> found;
    QSet<QString> levelsWithGiftSeats;
    while (q.next()) {
        TSaleSeatInfo seat;
        seat.SeatCode = q.value(0).toString();
        seat.OrderCode = q.value(1).toString().trimmed();
        // isGift turns every seat into a gift; otherwise only status G does.
        seat.Gift = isGift || q.value(2).toString().trimmed() == QLatin1String("G");
        seat.PriceLevel = q.value(3).toString().trimmed();
        seat.SeatNo = q.value(4).toString();
        seat.SectionName = q.value(5).toString();
        seat.FloorName = q.value(6).toString();
        seat.RowName = q.value(7).toString();
        const double ticketPrice = q.value(8).toDouble();
        // TICKETPRICE is used when it is above 0, else PRICE of the order line; a null reads as 0.
        seat.Price = seat.Gift ? 0 : (ticketPrice > 0 ? ticketPrice : q.value(9).toDouble());
        // Looks at the seat's own status, not at seat.Gift, which isGift sets as well.
        if (q.value(2).toString().trimmed() == QLatin1String("G"))
            levelsWithGiftSeats.insert(seat.PriceLevel);
        found.insert(seat.SeatCode, seat);
    }
    QSet<QString> orders;
    for (TSaleSeatInfo& seat : seatList) {
        const auto it = found.constFind(seat.SeatCode);
        if (it == found.constEnd())
            continue;
        seat = *it;
        orders.insert(seat.OrderCode);
    }
    // A package that gives seats away: its gift seats cost nothing, its paid seats
    // the face price of their level.
    if (!levelsWithGiftSeats.isEmpty()) {
        // With a face price of 280, one G seat and two other seats of the same level cost 0, 280
        // and 280. Levels without a G seat keep the price of the order line, and a level missing
        // from QEL_PRICE_SHOW gives 0.
        QSqlQuery prices = execute(db,
                                   QStringLiteral("SELECT PRICELEVEL, PRICE FROM QEL_PRICE_SHOW "
                                                  "WHERE NODECODE = :node AND PRODUCTCODE = :show"),
                                   {{QStringLiteral("node"), scope.node},
                                    {QStringLiteral("show"), productCode.trimmed()}});
        QHash<QString, double> face;
        while (prices.next())
            face.insert(prices.value(0).toString().trimmed(), prices.value(1).toDouble());
        for (TSaleSeatInfo& seat : seatList)
            if (!seat.Gift && levelsWithGiftSeats.contains(seat.PriceLevel))
                seat.Price = face.value(seat.PriceLevel);
    }
    // The seats may belong to several orders, so the print records are read once per order and
    // matched to that order's seats only.
    for (const QString& order : orders) {
        QSqlQuery printed =
            execute(db,
                    QStringLiteral("SELECT SEATCODE FROM QEL_TICKET_PRINT WHERE "
                                   "NODECODE = :node AND ORDERCODE = :code"),
                    {{QStringLiteral("node"), scope.node}, {QStringLiteral("code"), order}});
        QSet<QString> codes;
        while (printed.next())
            codes.insert(printed.value(0).toString());
        for (TSaleSeatInfo& seat : seatList)
            if (seat.OrderCode == order)
                seat.Printed = codes.contains(seat.SeatCode);
    }
}

// Settles one order in a single transaction: reads the order, runs the refusals from its state to
// the payment mode, charges a member card if that pays, then marks order and seats and writes
// payment and ledger. The commit is the last step, so the early returns and the throw all leave
// without it. A refusal is a return value; a status that changed in between is thrown as a
// DatabaseError.
TSaleAccount_Result TSaleTicketCore::SaleAccount(const QString& context,
                                                 const TSaleAccountCondition& condition) {
    const Scope scope = scopeOf(context);
    QSqlDatabase& db = m_client.database();
    const QString code = condition.OrderCode.trimmed();
    const QString mode = condition.PayModeCode.trimmed();
    Transaction transaction(db);
    // The order's row, locked against every other writer until the end.
    QSqlQuery order = execute(
        db,
        QStringLiteral("SELECT ORDERSTATUS, ORDERFROM, PRODUCTCODE, SALECLASSCODE, RECEIVABLES, "
                       "FOREBOOKMONEY, MEMBERID, ISGIFT FROM QEL_ORDER_SHOW WHERE NODECODE = :node "
                       "AND ORDERCODE = :code") +
            (m_client.dialect() == Dialect::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString()),
        {{QStringLiteral("node"), scope.node}, {QStringLiteral("code"), code}});
    if (!order.next())
        return TSaleAccount_Result::OrderNotFound;
    const QString status = order.value(0).toString().trimmed();
    const QString from = order.value(1).toString().trimmed();
    const QString show = order.value(2).toString().trimmed();
    const QString saleClass = order.value(3).toString().trimmed();
    const double receivables = order.value(4).toDouble();
    // RECEIVABLES less FOREBOOKMONEY: 1296.5 with 200 already taken leaves 1096.5. This, not
    // RECEIVABLES, is charged to a card and booked as the payment.
    const double due = cents(receivables - order.value(5).toDouble());
    // Null becomes an empty string, which the checks below take as an order without a member.
    const QString memberID = order.value(6).isNull() ? QString() : order.value(6).toString();
    const bool gift = order.value(7).toString().trimmed() == QLatin1String("Y");
    // Borrows the rule for cancelling: a status that may be cancelled may also be collected.
    switch (CancelResultOfStatus(status)) {
    case TCancelForeBook_Result::Success:
        break;
    case TCancelForeBook_Result::OrderCollected:
        return TSaleAccount_Result::OrderCollected;
    case TCancelForeBook_Result::OrderCancelled:
        return TSaleAccount_Result::OrderCancelled;
    default:
        return TSaleAccount_Result::OrderNotOpen;
    }
    // An empty ProductCode in the condition skips this check.
    if (!condition.ProductCode.trimmed().isEmpty() && condition.ProductCode.trimmed() != show)
        return TSaleAccount_Result::NotTheOrdersShow;
    // Asks about the show in the order's row, so the rule also holds when the caller named none.
    if (const TShowRule rule = HandleRule(context, show); rule != TShowRule::Allowed)
        return accountResultOf(rule);
    // Compares the caller's total with the stored one, before FOREBOOKMONEY is taken off. Both are
    // rounded to cents, so a real difference is about 0.01 or more, and 0.004 only absorbs
    // floating-point noise: 1296.5 against 1296.51 is refused.
    if (std::fabs(cents(condition.Receivables) - cents(receivables)) > 0.004)
        return TSaleAccount_Result::AmountChanged;

    // ORDERFROM picks the ACTIONMODULE whose offered modes count: 3 looks under 03, any other
    // value under 02.
    const QString module = from == QLatin1String("3") ? QStringLiteral("03") : QStringLiteral("02");
    QSqlQuery offered = execute(db,
                                QStringLiteral("SELECT COUNT(*) FROM QEL_PAYMODE_DISPLAY d JOIN "
                                               "QEL_PAYMODE p ON p.PAYMODECODE = d.PAYMODECODE "
                                               "WHERE d.NODECODE = :node AND d.PAYMODECODE = :mode "
                                               "AND d.ACTIONMODULE = :module"),
                                {{QStringLiteral("node"), scope.node},
                                 {QStringLiteral("mode"), mode},
                                 {QStringLiteral("module"), module}});
    // One result for three causes: no mode given, a mode not offered in this module, or no right
    // to it. The right is looked up last, so only for an offered mode.
    if (mode.isEmpty() || !offered.next() || offered.value(0).toInt() == 0 ||
        !payModeAllowed(db, scope, mode))
        return TSaleAccount_Result::PayModeNotOffered;

    // Filled for mode G only; with any other mode the payment row gets null.
    QString company;
    if (mode == QLatin1String("G")) {
        company = condition.CreditCompanyCode.trimmed();
        QSqlQuery valid = execute(db,
                                  QStringLiteral("SELECT COUNT(*) FROM QEL_CREDIT_COMPONY WHERE "
                                                 "NodeCode = :node AND OwnerCode = :owner AND "
                                                 "ISValid = 'Y' AND COMPONY_CODE = :company"),
                                  {{QStringLiteral("node"), scope.node},
                                   {QStringLiteral("owner"), scope.owner},
                                   {QStringLiteral("company"), company}});
        if (company.isEmpty() || !valid.next() || valid.value(0).toInt() == 0)
            return TSaleAccount_Result::CreditCompanyInvalid;
    }
    QVariant member;
    // Mode M needs the member id in the condition as well, equal as text to the one in the order.
    if (mode == QLatin1String("M")) {
        // The order's own member pays, from a stored value that covers what is due.
        if (memberID.isEmpty() || memberID.toLongLong() < 0 ||
            condition.MemberID.trimmed() != memberID)
            return TSaleAccount_Result::MemberInvalid;
        const QVariantMap key = {{QStringLiteral("node"), scope.node},
                                 {QStringLiteral("member"), memberID.toLongLong()}};
        // Checked apart from the charge: an update that changes no row could not tell an invalid
        // card from a low balance.
        QSqlQuery card = execute(db,
                                 QStringLiteral("SELECT COUNT(*) FROM QEL_MEMBER WHERE NODECODE = "
                                                ":node AND MEMBERID = :member AND ISVALID = 'Y' "
                                                "AND ISSTOREDVALUE = 'Y'"),
                                 key);
        if (!card.next() || card.value(0).toInt() == 0)
            return TSaleAccount_Result::MemberInvalid;
        QVariantMap charge = key;
        charge.insert(QStringLiteral("due"), due);
        // Slack for floating-point noise in the balance: for 100 due the least is 99.996, so
        // 99.9999999 is enough and 99.99 is not.
        charge.insert(QStringLiteral("least"), due - 0.004);
        // Test and subtraction are one statement, so two payments at the same time cannot both
        // spend the same balance. The rounding keeps the stored balance at whole cents.
        QSqlQuery charged =
            execute(db,
                    QStringLiteral("UPDATE QEL_MEMBER SET BALANCE = "
                                   "ROUND(CAST(BALANCE - :due AS NUMERIC), 2) WHERE "
                                   "NODECODE = :node AND MEMBERID = :member AND "
                                   "BALANCE >= :least"),
                    charge);
        // The card was found valid just before, so no changed row means that the balance is short.
        if (charged.numRowsAffected() != 1)
            return TSaleAccount_Result::BalanceTooLow;
        member = memberID.toLongLong();
    } else if (!memberID.isEmpty()) {
        // Another mode pays, yet the payment row still names the order's member. Without a member
        // the variant stays null.
        member = memberID.toLongLong();
    }

    // Taken once, so order, seats, payment and ledger rows carry the same time.
    const QString now = dateTimeText(QDateTime::currentDateTime());
    // The condition repeats the status read at the start, so no row changes if the order has moved
    // on since then.
    QSqlQuery collected = execute(
        db,
        QStringLiteral("UPDATE QEL_ORDER_SHOW SET ORDERSTATUS = 'A', PAYMODECODE = :mode, "
                       "ORDERHANDLERGROUP = :grp, ORDERHANDLERUSER = :usr, ORDERHANDLERTIME = :now "
                       "WHERE NODECODE = :node AND ORDERCODE = :code AND ORDERSTATUS = :was"),
        {{QStringLiteral("mode"), mode},
         {QStringLiteral("grp"), scope.group},
         {QStringLiteral("usr"), scope.user},
         {QStringLiteral("now"), now},
         {QStringLiteral("node"), scope.node},
         {QStringLiteral("code"), code},
         {QStringLiteral("was"), status}});
    // A card may already have been charged at this point, so the way out must not pass the commit.
    if (collected.numRowsAffected() != 1)
        throw DatabaseError(QStringLiteral("订单 %1 的状态在收款时被改变").arg(code));
    // Only B and G seats turn into S; a seat of the order in some other status is left as it is.
    execute(db,
            QStringLiteral("UPDATE QEL_SEAT_SHOW SET STATUS = 'S', SALEGROUP = :grp, SALEUSER = "
                           ":usr, SALETIME = :now WHERE NODECODE = :node AND ORDERCODE = :code AND "
                           "STATUS IN ('B', 'G')"),
            {{QStringLiteral("grp"), scope.group},
             {QStringLiteral("usr"), scope.user},
             {QStringLiteral("now"), now},
             {QStringLiteral("node"), scope.node},
             {QStringLiteral("code"), code}});
    // AMOUNT is the rest due, without the part already counted as FOREBOOKMONEY.
    execute(db,
            QStringLiteral("INSERT INTO QEL_ORDER_PAY (NODECODE, ORDERCODE, PAYMODECODE, "
                           "COMPONY_CODE, MEMBERID, AMOUNT, PAYGROUP, PAYUSER, PAYTIME) VALUES "
                           "(:node, :code, :mode, :company, :member, :amount, :grp, :usr, :now)"),
            {{QStringLiteral("node"), scope.node},
             {QStringLiteral("code"), code},
             {QStringLiteral("mode"), mode},
             {QStringLiteral("company"), company.isEmpty() ? QVariant() : QVariant(company)},
             {QStringLiteral("member"), member},
             {QStringLiteral("amount"), due},
             {QStringLiteral("grp"), scope.group},
             {QStringLiteral("usr"), scope.user},
             {QStringLiteral("now"), now}});
    // The sales ledger the reports sum: one row a price level.
    const QString sort = saleSortOf(db, scope, show, saleClass, gift);
    QSqlQuery levels =
        execute(db,
                QStringLiteral("SELECT PRICELEVEL, SEATAMOUNT, TOTALPRICE FROM "
                               "QEL_ORDER_DISCOUNT_SHOW WHERE NODECODE = :node AND "
                               "ORDERCODE = :code AND SEATAMOUNT > 0 ORDER BY "
                               "PRICELEVEL"),
                {{QStringLiteral("node"), scope.node}, {QStringLiteral("code"), code}});
    // The rows are copied out first, so the inserts do not run while this query is still being
    // read on the same connection.
    QList<QVariantList> ledger;
    while (levels.next())
        ledger.append({levels.value(0), levels.value(1), levels.value(2)});
    // PRICE takes the level's total, not the price of one seat: 2 seats with a total of 560 are
    // booked as AMOUNT 2 and PRICE 560.
    for (const QVariantList& level : ledger)
        execute(db,
                QStringLiteral("INSERT INTO QEL_REPORT_SHOW (NODECODE, PRODUCTCODE, ORDERCODE, "
                               "SALECLASSCODE, PRICELEVEL, SALESORT, AMOUNT, PRICE, PAYMODECODE, "
                               "ISPLACERESERVE, ACCOUNTUSER, ACCOUNTGROUP, ACCOUNTTIME) VALUES "
                               "(:node, :show, :code, :cls, :level, :sort, :amount, :price, :mode, "
                               "'N', :usr, :grp, :now)"),
                {{QStringLiteral("node"), scope.node},
                 {QStringLiteral("show"), show},
                 {QStringLiteral("code"), code},
                 {QStringLiteral("cls"), saleClass},
                 {QStringLiteral("level"), level[0]},
                 {QStringLiteral("sort"), sort},
                 {QStringLiteral("amount"), level[1]},
                 {QStringLiteral("price"), level[2]},
                 {QStringLiteral("mode"), mode},
                 {QStringLiteral("usr"), scope.user},
                 {QStringLiteral("grp"), scope.group},
                 {QStringLiteral("now"), now}});
    transaction.commit();
    return TSaleAccount_Result::Success;
}

// Picks the most specific face: rank 0 is for this show and section, 1 for the show without a
// section, 2 for the node without a show. Within a rank the lowest FACECODE wins. faceCode is
// written only when the result is true.
bool TSaleTicketCore::GetTicketFace(const QString& context, const QString& productCode,
                                    const QString& sectionCode, QString& faceCode) {
    const Scope scope = scopeOf(context);
    // Show and section are bound under a separate name for each place they stand in the statement,
    // so the map holds one entry per placeholder.
    QSqlQuery q = execute(
        m_client.database(),
        QStringLiteral(
            "SELECT FACECODE, CASE WHEN PRODUCTCODE = :show AND SECTIONCODE = :section THEN 0 "
            "WHEN PRODUCTCODE = :show2 AND COALESCE(SECTIONCODE, '') = '' THEN 1 ELSE 2 END AS "
            "RANKING FROM QEL_TICKET_FACE WHERE NODECODE = :node AND ((PRODUCTCODE = :show3 AND "
            "(SECTIONCODE = :section2 OR COALESCE(SECTIONCODE, '') = '')) OR "
            "(COALESCE(PRODUCTCODE, '') = '' AND COALESCE(SECTIONCODE, '') = '')) ORDER BY "
            "RANKING, "
            "FACECODE"),
        {{QStringLiteral("node"), scope.node},
         {QStringLiteral("show"), productCode.trimmed()},
         {QStringLiteral("show2"), productCode.trimmed()},
         {QStringLiteral("show3"), productCode.trimmed()},
         {QStringLiteral("section"), sectionCode.trimmed()},
         {QStringLiteral("section2"), sectionCode.trimmed()}});
    if (!q.next())
        return false;
    faceCode = q.value(0).toString().trimmed();
    return true;
}

// Looks for what would stop a print job, in the order face, signing key, printer, without starting
// one. It reserves nothing: printRemaining loads face and key again, and the printer may still
// refuse the job there.
TPrintTicket_Result TSaleTicketCore::CanPrintTickets(const QString& context,
                                                     const QString& faceCode, QString* reason) {
    // reason may be null. A missing face clears it, a success leaves it as it was.
    const auto refuse = [&](TPrintTicket_Result result, const QString& why) {
        if (reason)
            *reason = why;
        return result;
    };
    TTicketFaceLayout layout;
    if (faceCode.isEmpty() ||
        !loadFace(m_client.database(), scopeOf(context).node, faceCode, layout))
        return refuse(TPrintTicket_Result::NoTicketFace, QString());
    try {
        // Loaded only to see whether it throws; the key itself is dropped.
        LoadTicketSecretKey();
    } catch (const Error& e) {
        return refuse(TPrintTicket_Result::NoSigningKey, e.message());
    }
    const QString printer = TQELTicketFace::TicketPrinterName();
    if (!printerNames().contains(printer))
        return refuse(TPrintTicket_Result::PrinterFailed,
                      QStringLiteral("找不到票据打印机“%1”").arg(printer));
    return TPrintTicket_Result::Success;
}

// Replaces all four handlers at once; an empty one is skipped when its turn comes. beforeAll runs
// once after the checks, beforeOne ahead of each ticket, afterOne only after a ticket that was
// printed, and afterAll only when the run ends in Success.
void TSaleTicketCore::SetProgressEvents(TBeforePrintTickets beforeAll, TTicketEvent beforeOne,
                                        TTicketEvent afterOne, TAfterPrintTickets afterAll) {
    m_beforeAll = std::move(beforeAll);
    m_beforeOne = std::move(beforeOne);
    m_afterOne = std::move(afterOne);
    m_afterAll = std::move(afterAll);
}

// Takes the order from the first seat; printRemaining then refuses the list if another seat has a
// different order. An empty list gives an empty order code and so OrderNotCollected. Show data is
// read through the order's row, which is why productCode is not used.
TPrintTicket_Result
TSaleTicketCore::PrintTickets(const QString& context, const QString& productCode,
                              const QString& sectionCode, const QString& faceCode,
                              const QString& saleClassCode, TSaleSeatInfoList& seatList,
                              TQELTicketFace& ticketFace, QString& printTime) {
    Q_UNUSED(productCode)
    Q_UNUSED(sectionCode)
    Q_UNUSED(saleClassCode)
    const QString order = seatList.isEmpty() ? QString() : seatList.first().OrderCode;
    return printRemaining(context, order, faceCode, seatList, ticketFace, printTime);
}

// As PrintTickets, but the caller names the order, so an empty list for a collected order can end
// in Success with nothing printed. The print time is not passed back.
TPrintTicket_Result
TSaleTicketCore::RePrintRemaining(const QString& context, const QString& orderCode,
                                  const QString& sectionCode, const QString& faceCode,
                                  const QString& saleClassCode, TSaleSeatInfoList& seatList,
                                  TQELTicketFace& ticketFace) {
    Q_UNUSED(sectionCode)
    Q_UNUSED(saleClassCode)
    QString printTime;
    return printRemaining(context, orderCode.trimmed(), faceCode, seatList, ticketFace, printTime);
}

// Prints the seats that have no print record yet, for both public calls. The checks come first, so
// their refusals leave nothing printed or recorded; then each seat is recorded, printed and marked
// in turn. Seats left over after a stop keep Printed false, and a later call continues with them.
// It opens no transaction around the loop: other workstations have to see a record while the job
// still runs, and a duplicate key must not undo the seats before it.
TPrintTicket_Result
TSaleTicketCore::printRemaining(const QString& context, const QString& orderCode,
                                const QString& faceCode, TSaleSeatInfoList& seatList,
                                TQELTicketFace& ticketFace, QString& printTime) {
    // Cleared first, so that a result without a text does not show the error of the run before.
    m_lastPrintError.clear();
    const Scope scope = scopeOf(context);
    QSqlDatabase& db = m_client.database();
    const QVariantMap key = {{QStringLiteral("node"), scope.node},
                             {QStringLiteral("code"), orderCode}};
    QSqlQuery order =
        execute(db,
                QStringLiteral(
                    "SELECT o.ORDERSTATUS, p.CNAME, p.HAPPENTIME, l.CNAME FROM QEL_ORDER_SHOW o "
                    "LEFT JOIN QEL_PRODUCT p ON p.NODECODE = o.NODECODE AND p.PRODUCTCODE = "
                    "o.PRODUCTCODE LEFT JOIN QEL_PLACE l ON l.NODECODE = p.NODECODE AND "
                    "l.PLACECODE = p.PLACECODE WHERE o.NODECODE = :node AND o.ORDERCODE = :code"),
                key);
    // An order of another node is not found by the query and gets the same result as one that is
    // not in status A.
    if (orderCode.isEmpty() || !order.next() ||
        order.value(0).toString().trimmed() != QLatin1String("A"))
        return TPrintTicket_Result::OrderNotCollected;
    // The whole list is checked before the first ticket, so one foreign seat stops the job with
    // nothing printed.
    for (const TSaleSeatInfo& seat : seatList)
        if (seat.OrderCode != orderCode)
            return TPrintTicket_Result::SeatNotOfTheOrder;
    TTicketFaceLayout layout;
    if (!loadFace(db, scope.node, faceCode, layout))
        return TPrintTicket_Result::NoTicketFace;
    QByteArray secretKey;
    try {
        secretKey = LoadTicketSecretKey();
    } catch (const Error& e) {
        m_lastPrintError = e.message();
        return TPrintTicket_Result::NoSigningKey;
    }

    // One record serves the whole job: the fields set here are the same on each ticket, those of
    // the seat are filled in the loop.
    TTicketFaceInfo ticket;
    ticket.NodeCode = scope.node;
    ticket.OrderCode = orderCode;
    ticket.ProductName = order.value(1).toString();
    // Cuts the seconds: 2026-12-31 19:30:00 becomes 2026-12-31 19:30.
    ticket.HappenTime = order.value(2).toString().left(16);
    ticket.PlaceName = order.value(3).toString();
    ticket.Operator = scope.userName.isEmpty() ? scope.user : scope.userName;

    // What the server says is printed now (another workstation may have printed).
    QSqlQuery printed =
        execute(db,
                QStringLiteral("SELECT SEATCODE FROM QEL_TICKET_PRINT WHERE NODECODE "
                               "= :node AND ORDERCODE = :code"),
                key);
    QSet<QString> done;
    while (printed.next())
        done.insert(printed.value(0).toString());
    // Overwrites the flags the caller's list came with, which may be out of date by now.
    for (TSaleSeatInfo& seat : seatList)
        seat.Printed = done.contains(seat.SeatCode);

    // Set even when nothing is left to print, and the same for each ticket and record of this run.
    // A refusal above leaves the caller's value alone.
    printTime = dateTimeText(QDateTime::currentDateTime());
    ticket.PrintTime = printTime;
    if (m_beforeAll)
        m_beforeAll();
    // Also true for an empty list. No print job is begun, but beforeAll and afterAll still come as
    // a pair.
    if (std::all_of(seatList.cbegin(), seatList.cend(),
                    [](const TSaleSeatInfo& seat) { return seat.Printed; })) {
        if (m_afterAll)
            m_afterAll();
        return TPrintTicket_Result::Success;
    }
    QString error;
    // No seat has been recorded yet, so a printer that refuses the job leaves nothing to undo.
    if (!ticketFace.BeginJob(layout, secretKey, QStringLiteral("票 %1").arg(orderCode), &error)) {
        m_lastPrintError = error;
        return TPrintTicket_Result::PrinterFailed;
    }
    // Ends the job when an exception leaves the loop. On the normal way out it runs after the
    // explicit EndJob below, so EndJob has to bear a second call.
    struct EndOnLeave {
        TQELTicketFace& face;
        ~EndOnLeave() { face.EndJob(); }
    } endOnLeave{ticketFace};

    bool stopped = false;
    for (TSaleSeatInfo& seat : seatList) {
        if (seat.Printed)
            continue;
        const QVariantMap claim = {{QStringLiteral("node"), scope.node},
                                   {QStringLiteral("code"), orderCode},
                                   {QStringLiteral("seat"), seat.SeatCode.toLongLong()},
                                   {QStringLiteral("face"), faceCode},
                                   {QStringLiteral("usr"), scope.user},
                                   {QStringLiteral("now"), printTime}};
        // The seat is recorded first: a ticket is never printed twice, even by two
        // workstations at once.
        try {
            // Relies on a unique key in QEL_TICKET_PRINT: of two workstations inserting the same
            // seat, one gets DuplicateKeyError and does not print.
            execute(db,
                    QStringLiteral("INSERT INTO QEL_TICKET_PRINT (NODECODE, ORDERCODE, SEATCODE, "
                                   "FACECODE, PRINTUSER, PRINTTIME) VALUES (:node, :code, :seat, "
                                   ":face, :usr, :now)"),
                    claim);
        } catch (const DuplicateKeyError&) {
            // The seat was recorded after the flags were read. It counts as printed here and gets
            // neither beforeOne nor afterOne.
            seat.Printed = true;
            continue;
        }
        // Section, floor, row and the seat number, such as 12号, joined by single blanks; both
        // progress events of the seat get this text.
        const QString text = QStringList{seat.SectionName, seat.FloorName, seat.RowName,
                                         seat.SeatNo + QStringLiteral("号")}
                                 .join(QLatin1Char(' '));
        if (m_beforeOne)
            m_beforeOne(text);
        ticket.SeatCode = seat.SeatCode;
        ticket.SectionName = seat.SectionName;
        ticket.FloorName = seat.FloorName;
        ticket.RowName = seat.RowName;
        ticket.SeatNo = seat.SeatNo;
        ticket.PriceLevel = seat.PriceLevel;
        ticket.Price = seat.Price;
        ticket.Gift = seat.Gift;
        // A ticket the printer did not print is not marked printed.
        const auto unmark = [&] {
            // Takes the record back, so that a later run can claim the seat again.
            execute(db,
                    QStringLiteral("DELETE FROM QEL_TICKET_PRINT WHERE NODECODE = :node AND "
                                   "ORDERCODE = :code AND SEATCODE = :seat"),
                    {{QStringLiteral("node"), scope.node},
                     {QStringLiteral("code"), orderCode},
                     {QStringLiteral("seat"), seat.SeatCode.toLongLong()}});
        };
        bool out = false;
        try {
            out = ticketFace.PrintTicket(ticket);
        } catch (...) {
            // The record is removed before the exception goes on to the caller; endOnLeave then
            // ends the job.
            unmark();
            throw;
        }
        // The first failure ends the loop, so the seats after it are neither recorded nor tried.
        if (!out) {
            unmark();
            stopped = true;
            break;
        }
        seat.Printed = true;
        if (m_afterOne)
            m_afterOne(text);
    }
    // Called here for its result, which the destructor drops. It comes before the test of stopped,
    // so a job that cannot be finished is PrinterFailed even when a ticket had already failed.
    if (!ticketFace.EndJob()) {
        m_lastPrintError = QStringLiteral("票据打印机未能完成打印，请核对已打印出的票");
        return TPrintTicket_Result::PrinterFailed;
    }
    // The result is PartlyPrinted even if the very first ticket failed, and afterAll is not
    // called.
    if (stopped) {
        m_lastPrintError = QStringLiteral("票据打印机在打印中停止");
        return TPrintTicket_Result::PartlyPrinted;
    }
    if (m_afterAll)
        m_afterAll();
    return TPrintTicket_Result::Success;
}

} // namespace qel::saleticket

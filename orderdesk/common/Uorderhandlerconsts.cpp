#include "Uorderhandlerconsts.h"

#include "core/context.h"
#include "core/datetimetext.h"
#include "core/sqltext.h"

#include <QRegularExpression>

namespace qel::orderdesk {

// The four arrays are parallel: one position describes one column in all of them. Position 12, for
// example, is 应收金额, Receivables, ftFlo and width 100. Insert, remove or move an entry in all four
// together and adjust kOrderTitleCount. Too many entries fail to compile, but a missing one is
// silently filled with a null pointer, or with ftStr in the kinds.
const std::array<const char*, kOrderTitleCount> OrderTitleCaptions = {
    "订单编号",     "订单来源",   "订单状态",     "顾客类别",     "渠道",
    "渠道商",       "渠道商代表", "销售代表",     "姓名",         "电话",
    "手机号码",     "销售政策",   "应收金额",     "座位数量",     "预订操作员",
    "预订时间",     "订单处理员", "订单处理时间", "证件类型",     "证件号码",
    "订单发票抬头", "配送方式",   "配送地址",     "购票信息描述", "备注"};

// Some keys differ from the result column names of the order query: CustomerMobileNo stands beside
// CUSTOMERCELLPHONE, and CustomerTelNo beside CUSTOMERTEL. A key therefore can't simply be used as
// a column name.
const std::array<const char*, kOrderTitleCount> OrderTitleKeys = {
    "OrderCode",        "OrderFrom",        "OrderStatus",         "CustomerType",
    "ClientChannel",    "ClientChannelCom", "ClientChannelComMan", "ClientSalesMan",
    "CustomerName",     "CustomerTelNo",    "CustomerMobileNo",    "SaleClassName",
    "Receivables",      "SeatCount",        "CreateUser",          "OrderTime",
    "OrderHandlerUser", "OrderHandlerTime", "CertificateType",     "CertificateNo",
    "OrderCheckHeader", "ShippingWay",      "ShippingAddress",     "Description",
    "ShippingComment"};

const std::array<TFieldType, kOrderTitleCount> OrderTitleKinds = {
    ftStr, ftStr, ftStr,  ftStr, ftStr,  ftStr, ftStr, ftStr, ftStr, ftStr, ftStr, ftStr, ftFlo,
    ftInt, ftStr, ftTime, ftStr, ftTime, ftStr, ftStr, ftStr, ftStr, ftStr, ftStr, ftStr};

const std::array<const char*, kOrderTitleCount> OrderTitleWidths = {
    "85", "85",  "85",  "80",  "80",  "100", "90",  "90",  "80", "90",  "90",  "100", "100",
    "80", "100", "140", "100", "110", "80",  "150", "180", "80", "250", "200", "200"};

TOrderTitleCatalogueEntry OrderTitleCatalogueEntry(int index) {
    // A negative index becomes a huge size_t, so at() throws std::out_of_range for it just as it
    // does for 25 and above.
    const auto i = size_t(index);
    // Captions hold Chinese text and must be decoded as UTF-8; the keys are plain ASCII, so
    // Latin-1 is enough. A width that isn't a decimal number would become 0, because toInt()
    // reports failure that way.
    return {index, QString::fromLatin1(OrderTitleKeys.at(i)),
            QString::fromUtf8(OrderTitleCaptions.at(i)), OrderTitleKinds.at(i),
            QByteArray(OrderTitleWidths.at(i)).toInt()};
}

// The comparison is case-sensitive, so "ordercode" doesn't find "OrderCode".
int OrderTitleCatalogueIndex(const QString& key) {
    for (int i = 0; i < kOrderTitleCount; ++i)
        if (key == QLatin1String(OrderTitleKeys[size_t(i)]))
            return i;
    return -1;
}

namespace {

// " and <column> = '<value>'"
QString equals(const char* column, const QString& value) {
    // Both markers are filled in one arg() call, so a value that itself contains "%1" is not
    // expanded again. The column name goes in unquoted and must be a fixed name from the code,
    // never user input.
    return QStringLiteral(" and %1 = %2").arg(QLatin1String(column), sqlLiteral(value));
}

} // namespace

// PostgreSQL takes a backslash in a pattern as an escape and SQLite does not: with
// the escape named and backslashes doubled, both read the pattern the same way.
QString ContainsPatternLiteral(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    // Joined with + because the % signs belong to the pattern. The text a\b'c becomes '%a\\b''c%'
    // escape '\'. An empty text gives '%%', which matches every comment that isn't null.
    return QStringLiteral("'%") + sqlQuote(escaped) + QStringLiteral("%' escape '\\'");
}

const QStringList& OrderBaseSelectItems() {
    // Built once on the first call and shared afterwards, so the returned reference stays valid.
    // Several tables have a CNAME column; the aliases keep them apart in the result.
    static const QStringList items = {
        QStringLiteral("o.NODECODE"),
        QStringLiteral("o.ORDERCODE"),
        QStringLiteral("o.SaleClassCode"),
        QStringLiteral("o.SectionCode"),
        QStringLiteral("o.ORDERFROM"),
        QStringLiteral("o.ProductCode"),
        QStringLiteral("o.INVOICEHEAD"),
        QStringLiteral("p.CNAME as PRODUCTNAME"),
        QStringLiteral("p.PRODUCTOWNERGROUP"),
        QStringLiteral("o.IsGift"),
        QStringLiteral("o.MEMBERID"),
        QStringLiteral("l.CNAME as PLACENAME"),
        QStringLiteral("p.HAPPENTIME as PRODUCTHAPPENTIME"),
        QStringLiteral("p.USERREGTYPE"),
        QStringLiteral("s.CNAME as SALECLASSNAME"),
        QStringLiteral("o.SEATCOUNT"),
        QStringLiteral("o.RECEIVABLES"),
        QStringLiteral("o.CREATEGROUP"),
        QStringLiteral("o.CREATEUSER"),
        QStringLiteral("o.CREATETIME as ORDERTIME"),
        QStringLiteral("o.CLIENTTYPE"),
        QStringLiteral("c.CNAME as CUSTOMERNAME"),
        QStringLiteral("c.CELLPHONE as CUSTOMERCELLPHONE"),
        QStringLiteral("c.Comment as ShippingComment"),
        QStringLiteral("c.TEL as CUSTOMERTEL"),
        QStringLiteral("c.CADDRESS as FETCHADDRESS"),
        QStringLiteral("o.FETCHWAY"),
        QStringLiteral("o.ORDERSTATUS"),
        QStringLiteral("o.ORDERHANDLERUSER"),
        QStringLiteral("o.ORDERHANDLERTIME"),
        QStringLiteral("i.IDENTTYPENAME"),
        QStringLiteral("i.CERTIFICATETYPE"),
        QStringLiteral("c.IDENTCODE"),
        QStringLiteral("o.PAYMODECODE"),
        QStringLiteral("o.ISFeeMember"),
        QStringLiteral("n.CHANNEL_NAME as ClientChannel"),
        QStringLiteral("nc.CHANNEL_COM_NAME as ClientChannelCom"),
        QStringLiteral("nm.NAME as ClientChannelComMan"),
        QStringLiteral("ns.NAME as ClientSalesMan"),
        QStringLiteral("o.FOREBOOKMONEY"),
    };
    return items;
}

// Left joins keep an order in the result even when its client, product or channel row is missing.
// The owner test sits in the join condition for the same reason: in the where clause it would drop
// orders without a matching channel company. QEL_GROUP supplies no selected column but is needed
// by GetGroupScopeClause.
QString OrderBaseFromClause(const QString& ownerCode) {
    return QStringLiteral(
               " from QEL_ORDER_SHOW o"
               " left join QEL_PRODUCT p on o.NODECODE = p.NODECODE and o.PRODUCTCODE = "
               "p.PRODUCTCODE"
               " left join QEL_PLACE l on p.NODECODE = l.NODECODE and p.PLACECODE = l.PLACECODE"
               " left join QEL_GROUP g on o.NODECODE = g.NODECODE and o.CREATEGROUP = g.GROUPCODE"
               " left join QEL_SALECLASS s on o.NODECODE = s.NODECODE and o.PRODUCTCODE = "
               "s.PRODUCTCODE"
               " and o.SALECLASSCODE = s.SALECLASSCODE"
               " left join QEL_ORDER_CLIENT_SHOW c on o.NODECODE = c.NODECODE"
               " and o.ORDERCODE = c.ORDERCODE"
               " left join QEL_MEMBER_IDENTTYPE i on c.NODECODE = i.NODECODE"
               " and c.IDENTTYPEID = i.IDENTTYPEID"
               " left join QEL_CLIENT_CHANNEL n on c.CHANNEL_CODE = n.CHANNEL_CODE"
               " left join QEL_CLIENT_CHANNEL_COM nc on nc.CHANNEL_COM_CODE = c.CHANNEL_COM_CODE"
               " and nc.OWNERGROUP = ") +
           sqlLiteral(ownerCode) +
           QStringLiteral(" left join QEL_CLIENT_CHANNEL_MAN nm on nm.ID = c.CHANNELMANID"
                          " left join QEL_CLIENT_SALESMAN ns on ns.ID = c.SALESMANID"
                          " where o.SEATCOUNT > 0");
}

QString GetOrderBaseSQL(const QString& ownerCode, const TOrderQueryShape& shape) {
    QString sql = QStringLiteral("select ") +
                  (OrderBaseSelectItems() + shape.ExtraColumns).join(QStringLiteral(", ")) +
                  OrderBaseFromClause(ownerCode);
    // The extra condition is raw SQL added without parentheses. One that contains "or" must bring
    // its own, since "and" binds tighter and the alternative would escape the conditions before
    // it.
    if (!shape.ExtraBaseCondition.isEmpty())
        sql += QStringLiteral(" and ") + shape.ExtraBaseCondition;
    return sql;
}

QString GetGroupScopeClause(qint32 otherGroupScope, const QString& scopeGroupCode) {
    // One arg() call fills both %1 markers. The parentheses keep the "or" inside the surrounding
    // "and" chain. Both tests read the joined group row, so an order whose creating group has no
    // such row is left out; the zero scope below compares the order's own column instead.
    if (otherGroupScope < 0)
        return QStringLiteral(" and (g.OWNERCODE = %1 or g.GroupCode = %1)")
            .arg(sqlLiteral(scopeGroupCode));
    if (otherGroupScope == 0)
        return equals("o.CREATEGROUP", scopeGroupCode);
    return {};
}

QString GetOrderInfoSQL(const QString& ownerCode, const QString& orderCode) {
    return GetOrderBaseSQL(ownerCode) + equals("o.OrderCode", orderCode);
}

QString GetOrderPSInfoSQL(const QString& ownerCode, const QString& orderPassword) {
    return GetOrderBaseSQL(ownerCode) + QStringLiteral(" and o.ORDERSTATUS = 'R'") +
           equals("o.ORDERPASSWORD", orderPassword);
}

namespace {

// The search's condition after o.SEATCOUNT > 0, each part led by " and".
QString searchCondition(const TOrderHandlerSearchCondition& c) {
    QString sql;
    if (!c.IgnoreCustomerType)
        sql += equals("o.CLIENTTYPE", c.CustomerType);
    if (!c.IgnoreOrderStatus)
        sql += equals("ORDERSTATUS", c.OrderStatus);
    if (!c.IgnoreProduct)
        sql += QStringLiteral(" and o.PRODUCTCODE in (") + c.ProductCodes + QLatin1Char(')');
    if (!c.IgnoreOrderFrom) {
        sql += equals("o.ORDERFROM", c.OrderFrom);
        if (c.OrderFrom == QLatin1String("2"))
            sql += QStringLiteral(" and o.SYSTEMBOOKING = 'Y'");
    }
    if (!c.IgnoreCustomerName)
        sql += equals("c.CNAME", c.CustomerName);
    if (!c.IgnoreTel)
        sql += equals("c.TEL", c.Tel);
    if (!c.IgnoreCellPhone)
        sql += equals("c.CELLPHONE", c.CellPhone);
    if (!c.IgnoreIdentity)
        sql += equals("i.CERTIFICATETYPE", c.CertificateType) + equals("c.IDENTCODE", c.IdentCode);
    if (!c.IgnoreOrderTime)
        sql += QStringLiteral(" and o.CREATETIME >= %1 and o.CREATETIME <= %2")
                   .arg(sqlLiteral(dateTimeText(c.BeginOrderTime)),
                        sqlLiteral(dateTimeText(c.EndOrderTime)));
    if (!c.IgnoreFailTime)
        sql += QStringLiteral(" and o.FAILTIME >= %1 and o.FAILTIME <= %2")
                   .arg(sqlLiteral(dayStartText(c.BeginFailDate.date())),
                        sqlLiteral(dayEndText(c.EndFailDate.date())));
    if (!c.IgnoreMemberCardNo)
        sql += equals("o.MEMBERCARDNO", c.MemberCardNo);
    if (!c.IgnoreChannelCom)
        sql += equals("c.CHANNEL_COM_CODE", c.ChannelComCode);
    if (!c.IgnoreChannel)
        sql += equals("c.CHANNEL_CODE", c.ChannelCode);
    if (!c.IgnoreComment)
        sql += QStringLiteral(" and c.comment like ") + ContainsPatternLiteral(c.Comment);
    // Online orders and users who see the whole node are never restricted by group.
    if (dataScopeOf(c.UserScope) != DataScope::All && c.OrderFrom != QLatin1String("3"))
        sql += GetGroupScopeClause(c.OtherGroupScope, c.ScopeGroupCode);
    return sql;
}

} // namespace

QString GetOrderInfoSQL(const TOrderHandlerSearchCondition& c) {
    return GetOrderBaseSQL(c.OwnerCode) + searchCondition(c);
}

QString GetOrderKeySQL(const TOrderHandlerSearchCondition& c) {
    const QString condition = searchCondition(c);
    // Only the joins the condition names: each joins one row at most, so the orders
    // are the same without the others. The identity type is joined by the client.
    static const QRegularExpression client(QStringLiteral("\\b[ci]\\.")),
        identity(QStringLiteral("\\bi\\.")), group(QStringLiteral("\\bg\\."));
    QString sql = QStringLiteral("select o.NODECODE, o.ORDERCODE from QEL_ORDER_SHOW o");
    if (condition.contains(client))
        sql += QStringLiteral(" left join QEL_ORDER_CLIENT_SHOW c on o.NODECODE = c.NODECODE"
                              " and o.ORDERCODE = c.ORDERCODE");
    if (condition.contains(identity))
        sql += QStringLiteral(" left join QEL_MEMBER_IDENTTYPE i on c.NODECODE = i.NODECODE"
                              " and c.IDENTTYPEID = i.IDENTTYPEID");
    if (condition.contains(group))
        sql += QStringLiteral(" left join QEL_GROUP g on o.NODECODE = g.NODECODE"
                              " and o.CREATEGROUP = g.GROUPCODE");
    return sql + QStringLiteral(" where o.SEATCOUNT > 0") + condition;
}

namespace {
// The arguments are finished SQL fragments, either a quoted literal or a parameter name, and are
// inserted unchanged. This lets both public variants share one text and return the same columns.
// Prices are matched by order and price level; a seat without a price row is still listed, with
// null amounts.
QString seatQuery(const QString& nodeValue, const QString& orderValue) {
    return QStringLiteral(
               "select e.cname as SectionName, f.name as FloorName, r.name as RowName,"
               " s.SeatCode, s.SeatNo, s.Status, s.PriceLevel, d.Price, d.Discount, d.TOTALPRICE,"
               " d.SeatAmount"
               " from QEL_SEAT_SHOW s"
               " left join QEL_ORDER_DISCOUNT_SHOW d on s.ordercode = d.ordercode"
               " and s.pricelevel = d.pricelevel"
               " left join QEL_SECTION_SHOW e on s.sectioncode = e.sectioncode"
               " left join QEL_FLOOR_SHOW f on s.sectioncode = f.sectioncode"
               " and s.floorno = f.floorno"
               " left join QEL_ROW_SHOW r on s.sectioncode = r.sectioncode"
               " and s.floorno = r.floorno and s.rowno = r.rowno"
               " where s.NODECODE = %1 and s.ORDERCODE = %2"
               " order by s.PriceLevel, s.RowNo, s.Y, s.X")
        .arg(nodeValue, orderValue);
}
} // namespace

QString GetOrderSeatInfoExSQL(const QString& nodeCode, const QString& orderCode) {
    return seatQuery(sqlLiteral(nodeCode), sqlLiteral(orderCode));
}

// The parameter names must stay outside quotes, or the database would compare with the text
// ":NODECODE" instead of the bound value.
QString GetOrderSeatInfoSQL() {
    return seatQuery(QStringLiteral(":NODECODE"), QStringLiteral(":ORDERCODE"));
}

// Rows with a zero or null seat amount are left out. The parameters are spelled differently from
// those of the seat query, so bind each statement with its own spelling.
QString GetOrderDiscountInfoSQL() {
    return QStringLiteral("select NodeCode, OrderCode, SeatAmount, Price, TicketPrice"
                          " from QEL_ORDER_DISCOUNT_SHOW"
                          " where NodeCode=:NodeCode and OrderCode=:OrderCode and SeatAmount > 0");
}

QString GetChannelInfoExSQL() {
    return QStringLiteral(
        "select channel_code, channel_name from QEL_CLIENT_CHANNEL order by channel_name");
}

// Each company row carries its channel_code, which links it to a row of GetChannelInfoExSQL.
QString GetChannelComInfoExSQL() {
    return QStringLiteral("select channel_com_code, channel_com_name, channel_code"
                          " from QEL_CLIENT_CHANNEL_COM order by channel_com_name");
}

} // namespace qel::orderdesk

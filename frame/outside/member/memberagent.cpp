/*
 * Records a member's purchase for an order and looks members up. The record's texts are turned
 * into column values first, then the purchase row and its ticket lines replace the earlier ones in
 * one transaction, and the statement is printed after the commit. The overload taking name-value
 * text builds the same record, with amounts and tickets read from the order's tables, and joins
 * the other one in store(). Failures in both overloads end up as a false result with the reason in
 * m_lastError, whereas the member query lets database errors through. Everything is keyed by the
 * node in _QELContext, which must be set beforehand.
 */
#include "memberagent.h"

#include "core/datetimetext.h"
#include "core/errors.h"
#include "core/programfolder.h"
#include "dataset/clientdataset.h"
#include "pipe/serverside.h"
#include "vreport.h"

#include <optional>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <tuple>

namespace qel::member {

namespace {

// Both tables are keyed here by NODECODE and ORDERCODE; the ticket table adds LINENO.
const QString kPurchaseTable = QStringLiteral("QEL_MEMBER_PURCHASE");
const QString kTicketTable = QStringLiteral("QEL_MEMBER_PURCHASE_TICKET");

// A value the record cannot take: the purchase is refused with this reason.
class Refused : public Error {
public:
    using Error::Error;
};

// An empty text becomes a null column value. The width counts QString's UTF-16 units, so a Chinese
// character in the basic plane counts as one, and a text that is too long is refused instead of
// cut: "12" for a width of 1 throws.
QVariant textOf(const QString& value, int width, const char* what) {
    if (value.size() > width)
        throw Refused(QStringLiteral("%1最多 %2 个字符").arg(QString::fromUtf8(what)).arg(width));
    return value.isEmpty() ? QVariant() : QVariant(value);
}

QVariant numberOf(const QString& value, const char* what) {
    if (value.trimmed().isEmpty())
        return {};
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok)
        throw Refused(QStringLiteral("%1不是数字：%2").arg(QString::fromUtf8(what), value));
    return number;
}

QVariant integerOf(const QString& value, const char* what) {
    if (value.trimmed().isEmpty())
        return {};
    bool ok = false;
    const qint64 number = value.trimmed().toLongLong(&ok);
    // The value is parsed as 64 bits and then held to the 32-bit range, so 2147483647 passes and
    // 2147483648 is refused. A text such as "2.0" already fails in toLongLong.
    if (!ok || number < -2147483648LL || number > 2147483647LL)
        throw Refused(QStringLiteral("%1不是整数：%2").arg(QString::fromUtf8(what), value));
    return number;
}

QVariant timeOf(const QString& value, const char* what) {
    if (value.trimmed().isEmpty())
        return {};
    // Parsing and formatting again stores the time in the form dateTimeText gives, whatever
    // accepted form came in.
    const QDateTime time = parseDateTimeText(value.trimmed());
    if (!time.isValid())
        throw Refused(QStringLiteral("%1不是时间：%2").arg(QString::fromUtf8(what), value));
    return dateTimeText(time);
}

QString flagOf(bool value) {
    return value ? QStringLiteral("Y") : QStringLiteral("N");
}

// The values of the record as the tables hold them; throws Refused.
QVariantMap purchaseValues(const TMemberInfoRecord_SKRV& r, bool isMember, bool isPrintNote) {
    // The order code is the key of the delete and the inserts in store(), so a blank one cannot be
    // let through as a null.
    if (r.OrderCode.trimmed().isEmpty())
        throw Refused(QStringLiteral("购票记录没有订单号"));
    // The map's keys are the column names themselves; store() derives both the column list and the
    // placeholders from them, so a new column needs just an entry here. One refused value throws
    // before the map exists, so no partial set of values gets out.
    return {
        {QStringLiteral("ORDERCODE"), textOf(r.OrderCode.trimmed(), 8, "订单号")},
        {QStringLiteral("MEMBERID"), integerOf(r.MemberID, "会员号")},
        {QStringLiteral("ISMEMBER"), flagOf(isMember)},
        {QStringLiteral("ISPRINTNOTE"), flagOf(isPrintNote)},
        {QStringLiteral("HANDLERTIME"), timeOf(r.OrderHandlerTime, "取票时间")},
        {QStringLiteral("TICKETTOTAL"), numberOf(r.TicketTotal, "票款合计")},
        {QStringLiteral("RECEIVABLES"), numberOf(r.Receivables, "应收金额")},
        {QStringLiteral("PAYMODENAME"), textOf(r.PayModeName, 16, "支付方式")},
        {QStringLiteral("DISCOUNT"), numberOf(r.Discount, "折扣")},
        {QStringLiteral("FETCHWAY"), textOf(r.ShippingWayCode, 1, "配送方式")},
        {QStringLiteral("ADDRESS"), textOf(r.ShippingAddress, 100, "配送地址")},
        {QStringLiteral("CUSTOMERNAME"), textOf(r.CustomerName, 20, "顾客姓名")},
        {QStringLiteral("CELLPHONE"), textOf(r.CellPhone, 24, "手机")},
        {QStringLiteral("COMMENT"), textOf(r.ShippingComment, 128, "备注")},
        {QStringLiteral("OPERATOR"), textOf(r.OrderHandlerUser, 8, "操作员")},
        {QStringLiteral("PRODUCTCODE"), textOf(r.ProductCode, 8, "演出编号")},
        {QStringLiteral("PRODUCTNAME"), textOf(r.ProductName, 128, "演出名称")},
        {QStringLiteral("PRODUCTTIME"), timeOf(r.ProductHappenTime, "演出时间")},
        {QStringLiteral("PLACENAME"), textOf(r.PlaceName, 64, "剧场")},
        {QStringLiteral("ORDERSOURCE"), textOf(r.OrderSource, 1, "订单类别")},
        {QStringLiteral("SALECLASSNAME"), textOf(r.SaleClassName, 64, "销售政策")},
        {QStringLiteral("INVOICEHEAD"), textOf(r.InvoiceHead, 64, "发票抬头")},
    };
}

// The converted values of one ticket line, used for the insert as well as for the printed line, so
// paper and table agree.
struct TicketValues {
    QVariant level, price, amount, total;
};

// Keeps the order of the list, from which store() numbers the lines. One bad line refuses the
// whole purchase.
QList<TicketValues> ticketValues(const TTicketInfoRecordList_SKRV& tickets) {
    QList<TicketValues> out;
    for (const TTicketInfoRecord_SKRV& t : tickets)
        out.append({textOf(t.PriceLevel, 1, "票价等级"), numberOf(t.Price, "票价"),
                    integerOf(t.SeatAmount, "张数"), numberOf(t.TotalPrice, "金额")});
    return out;
}

QString shippingWayName(const QString& code) {
    if (code == QLatin1String("1"))
        return QStringLiteral("现场取票");
    if (code == QLatin1String("2"))
        return QStringLiteral("送票上门");
    if (code == QLatin1String("3"))
        return QStringLiteral("配送至网点");
    // An unknown code is printed as it stands, and an empty one prints nothing.
    return code;
}

FieldDef field(const char* name, FieldType type, int size = 0) {
    FieldDef def;
    def.name = QLatin1String(name);
    def.type = type;
    def.size = size;
    return def;
}

// Prints the statement; nullopt when printed or cancelled, else why it was not.
std::optional<QString> printStatement(const TMemberInfoRecord_SKRV& r,
                                      const QList<TicketValues>& tickets, QWidget* parent) {
    // The report reaches this data set through the alias list by pointer. Declared in this order,
    // the data set and the alias list are destroyed after the report.
    ClientDataSet lines;
    lines.CreateDataSet({field("PRICELEVEL", FieldType::String, 1),
                         field("PRICE", FieldType::Float), field("SEATAMOUNT", FieldType::Integer),
                         field("TOTALPRICE", FieldType::Float)});
    for (const TicketValues& t : tickets) {
        lines.Append();
        lines.FieldByName(QStringLiteral("PRICELEVEL")).SetValue(t.level);
        lines.FieldByName(QStringLiteral("PRICE")).SetValue(t.price);
        lines.FieldByName(QStringLiteral("SEATAMOUNT")).SetValue(t.amount);
        lines.FieldByName(QStringLiteral("TOTALPRICE")).SetValue(t.total);
        lines.Post();
    }
    // Appending leaves the cursor on the last line, so it is moved back before the report reads
    // the data.
    lines.First();
    TRpAlias aliases;
    aliases.Add(QStringLiteral("CDSREPORT"), &lines);
    TVReport report;
    report.SetAliasList(&aliases);
    report.SetFileName(programFile(QLatin1String(kStatementTemplate)));
    // A missing or unreadable template ends the printing here, before any parameter is looked up
    // in it.
    if (!report.Prepare())
        return QStringLiteral("对帐单模板 %1 不存在或无法读取")
            .arg(programFile(QLatin1String(kStatementTemplate)));
    const QDateTime productTime = parseDateTimeText(r.ProductHappenTime);
    const QDateTime handled = parseDateTimeText(r.OrderHandlerTime);
    // These parameters are passed as text taken from the record, not from the converted values.
    // Times are cut to the minute, so 19:30:00 prints as 19:30, and a time that does not parse
    // prints empty. A member number of "-1" stands for no member and prints empty too.
    const QList<QPair<const char*, QString>> params = {
        {"ORDERCODE", r.OrderCode.trimmed()},
        {"HANDLERTIME",
         handled.isValid() ? handled.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString()},
        {"CUSTOMERNAME", r.CustomerName},
        {"CELLPHONE", r.CellPhone},
        {"MEMBERID", r.MemberID == QLatin1String("-1") ? QString() : r.MemberID},
        {"PRODUCTNAME", r.ProductName},
        {"PRODUCTTIME", productTime.isValid()
                            ? productTime.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                            : QString()},
        {"PLACENAME", r.PlaceName},
        {"SALECLASSNAME", r.SaleClassName},
        {"PAYMODENAME", r.PayModeName},
        {"FETCHWAY", shippingWayName(r.ShippingWayCode)},
        {"ADDRESS", r.ShippingAddress},
        {"INVOICEHEAD", r.InvoiceHead},
        {"COMMENT", r.ShippingComment},
        {"OPERATOR", r.OrderHandlerUser},
    };
    for (const auto& [name, value] : params)
        report.ParamByName(QLatin1String(name)).SetAsString(value);
    // A blank amount prints as 0 here, although numberOf stores it as null.
    report.ParamByName(QStringLiteral("TICKETTOTAL")).SetValue(r.TicketTotal.toDouble());
    report.ParamByName(QStringLiteral("RECEIVABLES")).SetValue(r.Receivables.toDouble());
    // An Error from printing becomes the reason returned. The purchase is already committed by
    // then, so nothing has to be undone.
    try {
        report.Print(parent);
    } catch (const Error& e) {
        return e.message();
    }
    return std::nullopt;
}

} // namespace

// The agent keeps a reference, so the client must outlive it.
TMemberSysAgent::TMemberSysAgent(TosORBClient& client) : m_client(client) {}

bool TMemberSysAgent::SaveMemberPurchaseInfo(const TMemberInfoRecord_SKRV& record, bool isMember,
                                             bool isPrintNote, QWidget* parent) {
    // There is no source text in this form, so PURCHASETEXT is stored as null.
    return store(record, isMember, isPrintNote, QString(), parent);
}

bool TMemberSysAgent::store(const TMemberInfoRecord_SKRV& record, bool isMember, bool isPrintNote,
                            const QString& text, QWidget* parent) {
    // Cleared at the start so that LastError does not report a failure of an earlier call.
    m_lastError.clear();
    QList<TicketValues> tickets;
    try {
        // Every value is converted before the transaction opens, so a refused one leaves an
        // earlier record of the order untouched.
        QVariantMap values = purchaseValues(record, isMember, isPrintNote);
        tickets = ticketValues(record.TicketList);
        // Taken once, so the deletes and the inserts use the same node.
        const QString node = _QELContext.NodeCode;
        values.insert(QStringLiteral("NODECODE"), node);
        // A long user code is cut to 8 characters here, where textOf would refuse the purchase.
        values.insert(QStringLiteral("CREATEUSER"), _QELContext.UserCode.left(8));
        values.insert(QStringLiteral("CREATETIME"), dateTimeText(QDateTime::currentDateTime()));
        values.insert(QStringLiteral("PURCHASETEXT"), text.isEmpty() ? QVariant() : QVariant(text));

        QSqlDatabase& db = m_client.database();
        // Deletes and inserts share this transaction, so a failure between them does not lose the
        // earlier record. It takes effect at commit().
        Transaction transaction(db);
        // The code comes from the converted values, so the delete looks for the same trimmed text
        // that the insert writes.
        const QVariantMap key = {{QStringLiteral("node"), node},
                                 {QStringLiteral("code"), values.value("ORDERCODE")}};
        // Saving an order again replaces it: its ticket lines go first, then the purchase row. For
        // a first save both deletes find nothing.
        for (const QString& table : {kTicketTable, kPurchaseTable})
            execute(db,
                    QStringLiteral("DELETE FROM %1 WHERE NODECODE = :node AND ORDERCODE = :code")
                        .arg(table),
                    key);
        QStringList columns, names;
        QVariantMap bound;
        // Columns, placeholders and bound values come from one pass over the map, which keeps them
        // matched: ORDERCODE gives the placeholder ":ordercode" and the bound name "ordercode".
        // The names are joined into the SQL, the values are bound.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            columns << it.key();
            names << QLatin1Char(':') + it.key().toLower();
            bound.insert(it.key().toLower(), it.value());
        }
        execute(db,
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(kPurchaseTable, columns.join(QStringLiteral(", ")),
                         names.join(QStringLiteral(", "))),
                bound);
        for (int i = 0; i < tickets.size(); ++i) {
            const TicketValues& t = tickets[i];
            execute(db,
                    QStringLiteral("INSERT INTO %1 (NODECODE, ORDERCODE, LINENO, PRICELEVEL, "
                                   "PRICE, SEATAMOUNT, TOTALPRICE) VALUES (:node, :code, :line, "
                                   ":level, :price, :amount, :total)")
                        .arg(kTicketTable),
                    {{QStringLiteral("node"), node},
                     {QStringLiteral("code"), values.value("ORDERCODE")},
                     {QStringLiteral("line"), i + 1},
                     {QStringLiteral("level"), t.level},
                     {QStringLiteral("price"), t.price},
                     {QStringLiteral("amount"), t.amount},
                     {QStringLiteral("total"), t.total}});
        }
        // Committed before printing, so that no print dialog is held open inside a transaction and
        // a failed print does not lose the record.
        transaction.commit();
    } catch (const Error& e) {
        // Refused derives from Error, so a value that does not fit and a database failure are both
        // reported here.
        m_lastError = e.message();
        return false;
    }
    // Neither a member nor a pay mode that calls for a statement: storing was the whole job.
    if (!isMember && !isPrintNote)
        return true;
    if (const std::optional<QString> failed = printStatement(record, tickets, parent)) {
        // The purchase stays stored although the result is false. Calling again is possible, since
        // a second save replaces the first.
        m_lastError = *failed;
        return false;
    }
    return true;
}

QString MemberPurchaseText(const QList<QPair<QString, QString>>& values) {
    QStringList lines;
    for (const auto& [name, value] : values) {
        QString flat = value;
        // The pair is replaced first so that it gives one blank; character by character "a\r\nb"
        // would become "a", two blanks and "b".
        flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        // Besides CR and LF, the Unicode line and paragraph separators and the next-line character
        // are made blanks as well.
        for (QChar& c : flat)
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0x2028) ||
                c == QChar(0x2029) || c == QChar(0x85))
                c = QLatin1Char(' ');
        // The reader splits at the first "=", so a name must not contain one; names are written
        // unchanged.
        lines << name + QLatin1Char('=') + flat;
    }
    return lines.join(QStringLiteral("\r\n"));
}

bool TMemberSysAgent::SaveMemberPurchaseInfo(const QString& orderCode, const QString& text,
                                             bool isMember, bool isPrintNote, QWidget* parent) {
    // The checks below can return before store() runs, so the old reason has to be cleared here
    // too.
    m_lastError.clear();
    // Each name once, its value up to the end of its line ("=" inside it is kept).
    QHash<QString, QString> values;
    // CR LF, LF and CR each end a line, so texts from different sources are read alike, and empty
    // lines are dropped.
    for (const QString& line :
         text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(QLatin1Char('='));
        // Skips a line without "=" as well as one that starts with it, since neither has a name.
        if (at <= 0)
            continue;
        const QString name = line.left(at).trimmed();
        // Names are trimmed but compared with case, so "MC_Address" and " MC_Address " count as
        // the same name. A repeat is refused because neither value could be preferred.
        if (values.contains(name)) {
            m_lastError = QStringLiteral("购票信息中 %1 出现了两次").arg(name);
            return false;
        }
        // Unlike the name, the value keeps its blanks.
        values.insert(name, line.mid(at + 1));
    }
    TMemberInfoRecord_SKRV record;
    try {
        const QVariantMap key = {{QStringLiteral("node"), _QELContext.NodeCode},
                                 {QStringLiteral("code"), orderCode.trimmed()}};
        // The order supplies what the text does not carry: product code, amount due, handling time
        // and invoice head. An unknown order ends the call before anything is written.
        QSqlQuery order =
            execute(m_client.database(),
                    QStringLiteral("SELECT PRODUCTCODE, RECEIVABLES, ORDERHANDLERTIME, "
                                   "INVOICEHEAD FROM QEL_ORDER_SHOW WHERE NODECODE = "
                                   ":node AND ORDERCODE = :code"),
                    key);
        if (!order.next()) {
            m_lastError = QStringLiteral("订单 %1 不存在").arg(orderCode);
            return false;
        }
        record.ProductCode = order.value(0).toString();
        // A null amount reads as 0 and so is recorded as "0", not as null.
        record.Receivables = QString::number(order.value(1).toDouble());
        record.OrderHandlerTime = order.value(2).toString();
        record.InvoiceHead = order.value(3).toString();
        // Levels without sold seats are left out, and the sort by price level fixes the line
        // numbers store() assigns.
        QSqlQuery levels =
            execute(m_client.database(),
                    QStringLiteral("SELECT PRICELEVEL, PRICE, SEATAMOUNT, TOTALPRICE, "
                                   "DISCOUNT FROM QEL_ORDER_DISCOUNT_SHOW WHERE "
                                   "NODECODE = :node AND ORDERCODE = :code AND "
                                   "SEATAMOUNT > 0 ORDER BY PRICELEVEL"),
                    key);
        double total = 0;
        while (levels.next()) {
            record.TicketList.append(
                {levels.value(0).toString(), QString::number(levels.value(1).toDouble()),
                 levels.value(2).toString(), QString::number(levels.value(3).toDouble())});
            // The total is price times seats over the levels: 3 seats at 80 and 2 at 50 give 240 +
            // 100 = 340. Without any level it is 0, and Discount stays empty, which is stored as
            // null.
            total += levels.value(1).toDouble() * levels.value(2).toInt();
            record.Discount = QString::number(levels.value(4).toDouble());
        }
        record.TicketTotal = QString::number(total);
    } catch (const Error& e) {
        m_lastError = e.message();
        return false;
    }
    record.OrderCode = orderCode.trimmed();
    // A name missing from the text yields an empty string, which the conversion in store() turns
    // into null. OrderHandlerUser and the other texts are still held to their column widths there.
    record.MemberID = values.value(QStringLiteral("MC_MemberID"));
    record.OrderHandlerUser = values.value(QStringLiteral("MC_Creater"));
    record.ProductName = values.value(QStringLiteral("MC_WareName"));
    record.ProductHappenTime = values.value(QStringLiteral("MC_WareTime"));
    record.PlaceName = values.value(QStringLiteral("MC_PlaceName"));
    record.OrderSource = values.value(QStringLiteral("MC_OrderSource"));
    record.SaleClassName = values.value(QStringLiteral("MC_SaleClassName"));
    record.PayModeName = values.value(QStringLiteral("MC_CostType"));
    record.ShippingWayCode = values.value(QStringLiteral("MC_bPost"));
    record.ShippingAddress = values.value(QStringLiteral("MC_Address"));
    record.CustomerName = values.value(QStringLiteral("MC_UserName"));
    record.CellPhone = values.value(QStringLiteral("MC_PhoneNumber"));
    record.ShippingComment = values.value(QStringLiteral("MC_PostMemo"));
    // "-1" stands for no member; cleared, it is stored as null and not as the number -1.
    if (record.MemberID == QLatin1String("-1"))
        record.MemberID.clear();
    // The text goes along as received, so PURCHASETEXT also keeps names that are not read above.
    return store(record, isMember, isPrintNote, text, parent);
}

// Builds the condition from the criteria switched on and joins them with AND, so each further
// criterion narrows the result. A database error passes to the caller and leaves m_lastError as it
// was.
TMemberUserInfoList_KRV
TMemberSysAgent::QueryMemberUserInfo(const TQueryUserInfoConditionRecord_KRV& condition,
                                     const QString& switchValue) {
    Q_UNUSED(switchValue)
    QStringList where{QStringLiteral("NODECODE = :node")};
    QVariantMap values{{QStringLiteral("node"), _QELContext.NodeCode}};
    if (condition.UseMemberID) {
        bool ok = false;
        // Member numbers compare as integers, so "0012" finds member 12. A text that is no number
        // can match nobody, and the answer is empty without a query.
        const qint64 id = condition.MemberID.trimmed().toLongLong(&ok);
        if (!ok)
            return {};
        where << QStringLiteral("MEMBERID = :member");
        values.insert(QStringLiteral("member"), id);
    }
    // Column names are constants from this list and may be put into the SQL; the values are bound.
    // The match is exact, without trimming, and a criterion switched on with an empty value still
    // counts.
    const QList<std::tuple<bool, const char*, QString>> texts = {
        {condition.UseCardNo, "CARDNO", condition.CardNo},
        {condition.UseName, "CNAME", condition.Name},
        {condition.UseCellPhone, "CELLPHONE", condition.CellPhone}};
    for (const auto& [use, column, value] : texts) {
        if (!use)
            continue;
        const QString name = QString::fromLatin1(column).toLower();
        where << QStringLiteral("%1 = :%2").arg(QLatin1String(column), name);
        values.insert(name, value);
    }
    // Just the node condition is present. Querying with it would list every member of the node, so
    // the result is empty instead.
    if (where.size() == 1)
        return {};
    QSqlQuery q = execute(m_client.database(),
                          QStringLiteral("SELECT MEMBERID, CARDNO, CNAME, CELLPHONE, BALANCE, "
                                         "ISSTOREDVALUE, ISVALID FROM QEL_MEMBER WHERE %1 ORDER BY "
                                         "MEMBERID")
                              .arg(where.join(QStringLiteral(" AND "))),
                          values);
    TMemberUserInfoList_KRV members;
    // Flags are trimmed before the comparison, so a padded "Y " still counts; any other value,
    // null included, means false.
    while (q.next())
        members.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                        q.value(3).toString(), q.value(4).toDouble(),
                        q.value(5).toString().trimmed() == QLatin1String("Y"),
                        q.value(6).toString().trimmed() == QLatin1String("Y")});
    return members;
}

TMemberSysAgent& MemberSysAgentIntf() {
    // Created on the first call and shared by its callers, so LastError must be read before
    // another call replaces it.
    static TMemberSysAgent agent;
    return agent;
}

} // namespace qel::member

/*
 * Drives TMemberSysAgent against a test database: purchases are saved through the record form and
 * the name-value form of SaveMemberPurchaseInfo and read back by SQL, and members are looked up
 * with QueryMemberUserInfo. The fixture gives each test its own program folder, database and
 * context. Rows are compared as joined text, so one comparison covers many columns. Printing goes
 * through a hook that takes the print dialog's place and has to be installed before the save that
 * prints; a test uses it to count the calls or to send the page to a PDF.
 */
#include "outside/member/memberagent.h"

#include "pdftext.h"
#include "testsupport/testsupport.h"
#include "vreport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QSqlQuery>

using namespace qel;
using namespace qel::member;
using namespace qel::test;

namespace {

// A purchase whose figures agree with one another: 1 x 880 + 2 x 280 = 1440. Tests take a fresh
// copy and change single fields, so a new value here also changes the expected rows and statement
// lines below.
TMemberInfoRecord_SKRV purchase() {
    TMemberInfoRecord_SKRV r;
    r.OrderHandlerTime = QStringLiteral("2026-12-20 14:05:00");
    r.TicketTotal = QStringLiteral("1440");
    // One decimal here, two on the statement: 1296.5 is printed as 1,296.50.
    r.Receivables = QStringLiteral("1296.5");
    r.PayModeName = QStringLiteral("会员卡");
    r.MemberID = QStringLiteral("100012");
    r.Discount = QStringLiteral("90");
    r.ShippingWayCode = QStringLiteral("2");
    r.ShippingAddress = QStringLiteral("北京市西城区西长安街2号");
    // The quote would end an SQL string literal if the name were pasted into a statement; the row
    // read back must hold it unchanged.
    r.CustomerName = QStringLiteral("Tom O'Brien");
    r.CellPhone = QStringLiteral("13800138000");
    r.ShippingComment = QStringLiteral("请下午送达");
    r.OrderHandlerUser = QStringLiteral("zhangwei");
    r.ProductCode = QStringLiteral("PD000006");
    r.ProductName = QStringLiteral("新年音乐会");
    r.ProductHappenTime = QStringLiteral("2026-12-31 19:30:00");
    r.PlaceName = QStringLiteral("音乐厅");
    r.OrderCode = QStringLiteral("10000042");
    r.OrderSource = QStringLiteral("O");
    r.SaleClassName = QStringLiteral("正价");
    r.InvoiceHead = QStringLiteral("北京华辰科技有限公司");
    // Level, price, seats and line total, all as text: level 3 has 2 seats at 280, together 560.
    r.TicketList = {{"1", "880", "1", "880"}, {"3", "280", "2", "560"}};
    return r;
}

class MemberAgentTest : public ::testing::Test {
protected:
    // Runs before every test, so a test may change _QELContext or delete the template without
    // affecting the next one.
    void SetUp() override {
        database.connectORB();
        TQELContext ctx;
        ctx.NodeCode = QStringLiteral("01");
        ctx.UserCode = QStringLiteral("demo");
        _QELContext = ctx;
        // The statement is printed from this template in the program folder; without it a save
        // that prints fails.
        QFile::copy(QStringLiteral(MEMBER_TEMPLATE_DIR "/") + kStatementTemplate,
                    home.file(kStatementTemplate));
    }
    QVariant value(const QString& sql) { return scalar(database.db(), sql); }
    int count(const QString& sql) { return value(sql).toInt(); }
    // Joins the 14 selected columns with '|', a null one as an empty piece. An empty result means
    // no row, since a row gives at least its 13 separators.
    QString purchaseRow(const QString& order) {
        QSqlQuery q(database.db());
        EXPECT_TRUE(q.exec(QStringLiteral("select MEMBERID, ISMEMBER, ISPRINTNOTE, HANDLERTIME,"
                                          " TICKETTOTAL, RECEIVABLES, PAYMODENAME, DISCOUNT,"
                                          " FETCHWAY, CUSTOMERNAME, OPERATOR, PRODUCTTIME,"
                                          " ORDERSOURCE, CREATEUSER from QEL_MEMBER_PURCHASE"
                                          " where NODECODE = '01' and ORDERCODE = '%1'")
                               .arg(order)));
        if (!q.next())
            return {};
        QStringList values;
        // The bound is the number of columns in the select above; change both together.
        for (int i = 0; i < 14; ++i)
            values << q.value(i).toString();
        return values.join('|');
    }
    QString ticketRows(const QString& order) {
        QSqlQuery q(database.db());
        EXPECT_TRUE(q.exec(QStringLiteral("select LINENO, PRICELEVEL, PRICE, SEATAMOUNT, TOTALPRICE"
                                          " from QEL_MEMBER_PURCHASE_TICKET where ORDERCODE = '%1'"
                                          " order by LINENO")
                               .arg(order)));
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1:%2 %3x%4=%5")
                        .arg(q.value(0).toInt())
                        .arg(q.value(1).toString())
                        .arg(q.value(2).toDouble())
                        .arg(q.value(3).toInt())
                        .arg(q.value(4).toDouble());
        return rows.join(';');
    }

    // Members are destroyed in reverse order, so the folder outlives the database.
    ProgramFolder home;
    TestDatabase database;
};

TEST_F(MemberAgentTest, APurchaseIsStoredOncePerOrderWithItsTicketLines) {
    int printed = 0;
    // Returning false declines the print. The save still has to succeed, so a declined dialog is
    // not an error.
    report::ScopedPrintDialogHook hook([&](QPrinter&, QWidget*) {
        ++printed;
        return false;
    });
    TMemberSysAgent agent;
    ASSERT_TRUE(agent.SaveMemberPurchaseInfo(purchase(), true, false))
        << agent.LastError().toStdString();
    // The last column is the context's user, demo, while OPERATOR is the record's
    // OrderHandlerUser, zhangwei.
    EXPECT_EQ(purchaseRow("10000042"), QStringLiteral("100012|Y|N|2026-12-20 14:05:00|1440|1296.5|"
                                                      "会员卡|90|2|Tom O'Brien|zhangwei|"
                                                      "2026-12-31 19:30:00|O|demo"));
    EXPECT_EQ(ticketRows("10000042"), "1:1 880x1=880;2:3 280x2=560");

    // Recorded again (the statement printed once more): the new record replaces it.
    TMemberInfoRecord_SKRV again = purchase();
    // One line instead of two, so a leftover of the first save would show up as a second row.
    again.TicketList = {{"2", "680", "2", "1360"}};
    // An empty id has to be stored as null, not as zero or empty text.
    again.MemberID.clear();
    ASSERT_TRUE(agent.SaveMemberPurchaseInfo(again, false, true));
    EXPECT_EQ(count("select count(*) from QEL_MEMBER_PURCHASE where ORDERCODE = '10000042'"), 1);
    EXPECT_EQ(count("select count(*) from QEL_MEMBER_PURCHASE where ORDERCODE = '10000042' and"
                    " MEMBERID is null and ISMEMBER = 'N' and ISPRINTNOTE = 'Y'"),
              1);
    EXPECT_EQ(ticketRows("10000042"), "1:2 680x2=1360");
    EXPECT_EQ(printed, 2); // a member's statement, then one for a mode that prints notes

    // Neither a member nor a mode that prints: stored, nothing printed.
    ASSERT_TRUE(agent.SaveMemberPurchaseInfo(purchase(), false, false));
    EXPECT_EQ(printed, 2);
}

// Saves a good purchase first, then tries spoiled versions of the same order; each must be refused
// with a message and leave both tables as they were.
TEST_F(MemberAgentTest, AValueThatDoesNotFitRefusesTheWholePurchase) {
    TMemberSysAgent agent;
    ASSERT_TRUE(agent.SaveMemberPurchaseInfo(purchase(), false, false));
    const QString stored = purchaseRow("10000042");
    const QString storedTickets = ticketRows("10000042");
    struct Case {
        const char* name;
        std::function<void(TMemberInfoRecord_SKRV&)> spoil;
    };
    // Each case spoils one field. The bad price sits in the second ticket line, so the refusal has
    // to cover a first line that is still good.
    const std::vector<Case> cases = {
        {"price is no number", [](auto& r) { r.TicketList[1].Price = "二百八"; }},
        {"seat amount is no whole number", [](auto& r) { r.TicketList[0].SeatAmount = "1.5"; }},
        {"receivables is no number", [](auto& r) { r.Receivables = "12,5"; }},
        {"handler time is no time", [](auto& r) { r.OrderHandlerTime = "yesterday"; }},
        {"member id is no number", [](auto& r) { r.MemberID = "M100012"; }},
        {"name too long", [](auto& r) { r.CustomerName = QString(21, QChar(0x5F20)); }},
        {"price level too long", [](auto& r) { r.TicketList[0].PriceLevel = "12"; }},
        {"no order", [](auto& r) { r.OrderCode = "  "; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemberInfoRecord_SKRV r = purchase();
        // Unlike the stored 1296.5, so a purchase row written before the refusal shows in the
        // comparison. It is set before spoil, which overwrites it in the receivables case.
        r.Receivables = "1";
        c.spoil(r);
        EXPECT_FALSE(agent.SaveMemberPurchaseInfo(r, true, true));
        EXPECT_FALSE(agent.LastError().isEmpty());
        EXPECT_EQ(purchaseRow("10000042"), stored);
        EXPECT_EQ(ticketRows("10000042"), storedTickets);
    }
}

TEST_F(MemberAgentTest, TheStatementShowsTheOrderTheTicketsAndThePayment) {
    const QString pdf = home.file("statement.pdf");
    // Accepts the print and turns it into a PDF, whose text can then be read back.
    report::ScopedPrintDialogHook hook([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    TMemberSysAgent agent;
    ASSERT_TRUE(agent.SaveMemberPurchaseInfo(purchase(), true, true))
        << agent.LastError().toStdString();
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(pdfPageCount(pdf), 1);
    // The expected text shows the conversions: seconds are cut from both times, amounts get
    // separators and two decimals, shipping code 2 becomes its name, and the total row adds 1 + 2
    // = 3 seats and 880 + 560 = 1,440.00.
    expectLinesInOrder(pdfLines(pdf),
                       {"对帐单", "订单号：10000042 取票时间：2026-12-20 14:05",
                        "顾客：Tom O'Brien 手机：13800138000", "会员号：100012", "新年音乐会",
                        "演出时间：2026-12-31 19:30 剧场：音乐厅", "销售政策：正价",
                        "票价等级 票价（元） 张数 金额（元）", "1级 880.00 1 880.00",
                        "3级 280.00 2 560.00", "合计 3 1,440.00",
                        "票面金额：1,440.00 元 实收金额：1,296.50 元", "支付方式：会员卡",
                        "配送方式：送票上门", "配送地址：北京市西城区西长安街2号",
                        "发票抬头：北京华辰科技有限公司", "备注：请下午送达", "经办人：zhangwei"});
}

TEST_F(MemberAgentTest, AStatementThatCannotBePrintedIsAFailureButThePurchaseIsKept) {
    int printed = 0;
    report::ScopedPrintDialogHook hook([&](QPrinter&, QWidget*) {
        ++printed;
        return false;
    });
    // Only the print can fail now, as the purchase itself is valid.
    QFile::remove(home.file(kStatementTemplate));
    TMemberSysAgent agent;
    EXPECT_FALSE(agent.SaveMemberPurchaseInfo(purchase(), true, false));
    EXPECT_TRUE(agent.LastError().contains(kStatementTemplate));
    // The failure has to come before the dialog is opened.
    EXPECT_EQ(printed, 0);
    EXPECT_FALSE(purchaseRow("10000042").isEmpty());
}

TEST_F(MemberAgentTest, MembersAreFoundByTheCriteriaSwitchedOn) {
    QSqlQuery q(database.db());
    // Takes an existing stored-value member from the test data, so no id or card number is fixed
    // here.
    ASSERT_TRUE(q.exec("select MEMBERID, CARDNO, BALANCE from QEL_MEMBER where ISSTOREDVALUE = 'Y'"
                       " order by MEMBERID"));
    ASSERT_TRUE(q.next());
    const QString id = q.value(0).toString();
    const QString card = q.value(1).toString();
    const double balance = q.value(2).toDouble();
    q.finish();
    TMemberSysAgent agent;
    // A criterion counts only with its Use flag; a value alone is ignored, as the case named off
    // shows.
    TQueryUserInfoConditionRecord_KRV byId;
    byId.MemberID = id;
    byId.UseMemberID = true;
    const TMemberUserInfoList_KRV found = agent.QueryMemberUserInfo(byId, "N");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].MemberID, id);
    EXPECT_EQ(found[0].CardNo, card);
    EXPECT_DOUBLE_EQ(found[0].Balance, balance);
    EXPECT_TRUE(found[0].StoredValue);
    EXPECT_TRUE(found[0].Valid);

    TQueryUserInfoConditionRecord_KRV byCard;
    byCard.CardNo = card;
    byCard.UseCardNo = true;
    // value(0) gives an empty record for an empty list, so a miss fails the comparison instead of
    // indexing out of range.
    EXPECT_EQ(agent.QueryMemberUserInfo(byCard, "Y").value(0).MemberID, id);
    // Nothing switched on finds nobody; an id that is none, nobody; another node, nobody.
    EXPECT_TRUE(agent.QueryMemberUserInfo({}, "N").isEmpty());
    TQueryUserInfoConditionRecord_KRV off = byId;
    off.UseMemberID = false;
    EXPECT_TRUE(agent.QueryMemberUserInfo(off, "N").isEmpty());
    TQueryUserInfoConditionRecord_KRV bad = byId;
    // Pasted into a condition this text would match every member; taken as an id it is not a
    // number and must match none.
    bad.MemberID = "1 or 1=1";
    EXPECT_TRUE(agent.QueryMemberUserInfo(bad, "N").isEmpty());
    // The node comes from the global context at the time of the call, so the same criteria now
    // find nobody.
    _QELContext.NodeCode = "02";
    EXPECT_TRUE(agent.QueryMemberUserInfo(byId, "N").isEmpty());
}

// Values written into the name-value text keep to their own line.
TEST_F(MemberAgentTest, ANameValuePurchaseKeepsEveryValueOnItsLine) {
    QSqlQuery q(database.db());
    // The order has to exist: its receivables and seats are compared below, and the text carries
    // neither.
    ASSERT_TRUE(q.exec("select ORDERCODE, MEMBERID, RECEIVABLES from QEL_ORDER_SHOW where"
                       " ORDERSTATUS = 'A' and MEMBERID > 0 order by ORDERCODE"));
    ASSERT_TRUE(q.next());
    const QString order = q.value(0).toString();
    const QString member = q.value(1).toString();
    const double receivables = q.value(2).toDouble();
    q.finish(); // an open read would keep this connection from seeing what is stored
    int printed = 0;
    report::ScopedPrintDialogHook hook([&](QPrinter&, QWidget*) {
        ++printed;
        return false;
    });
    // If the line break were kept, MC_MemberID=999 would stand on a line of its own and read as a
    // second member id. The = in a=b must not split the value either.
    const QString address = QStringLiteral("北京市西城区\r\nMC_MemberID=999\n2号 a=b");
    const QString text = MemberPurchaseText({{"MC_MemberID", member},
                                             {"MC_Creater", "demo"},
                                             {"MC_WareName", "新年音乐会"},
                                             {"MC_WareTime", "2026-12-31 19:30:00"},
                                             {"MC_PlaceName", "音乐厅"},
                                             {"MC_OrderSource", "O"},
                                             {"MC_SaleClassName", "正价"},
                                             {"MC_CostType", "会员卡"},
                                             {"MC_bPost", "2"},
                                             {"MC_Address", address},
                                             {"MC_UserName", "张三"},
                                             {"MC_PhoneNumber", "13800138000"},
                                             {"MC_PostMemo", "送票\r前请电话"}});
    // 13 pairs give 12 separators: no CR LF of the address is left and none follows the last pair.
    EXPECT_EQ(text.count("\r\n"), 12);
    TMemberSysAgent agent;
    ASSERT_TRUE(agent.SaveMemberPurchaseInfo(order, text, true, false))
        << agent.LastError().toStdString();
    QSqlQuery row(database.db());
    ASSERT_TRUE(
        row.exec(QStringLiteral("select MEMBERID, ADDRESS, COMMENT, RECEIVABLES, PAYMODENAME,"
                                " PURCHASETEXT from QEL_MEMBER_PURCHASE where ORDERCODE = '%1'")
                     .arg(order)));
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toString(), member);
    // A CR LF pair becomes one space, not two, and a lone LF also one; the lone CR in the memo is
    // treated the same way.
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("北京市西城区 MC_MemberID=999 2号 a=b"));
    EXPECT_EQ(row.value(2).toString(), QStringLiteral("送票 前请电话"));
    EXPECT_DOUBLE_EQ(row.value(3).toDouble(), receivables);
    EXPECT_EQ(row.value(4).toString(), QStringLiteral("会员卡"));
    EXPECT_EQ(row.value(5).toString(), text);
    // The ticket lines have to come from the order's own discount rows; rows without seats do not
    // count.
    EXPECT_EQ(count(QStringLiteral("select sum(SEATAMOUNT) from QEL_MEMBER_PURCHASE_TICKET where"
                                   " ORDERCODE = '%1'")
                        .arg(order)),
              count(QStringLiteral("select sum(SEATAMOUNT) from QEL_ORDER_DISCOUNT_SHOW where"
                                   " ORDERCODE = '%1' and SEATAMOUNT > 0")
                        .arg(order)));
    EXPECT_EQ(printed, 1);

    // A text written by hand that names the member twice is refused whole.
    EXPECT_FALSE(
        agent.SaveMemberPurchaseInfo(order, "MC_MemberID=1\r\nMC_MemberID=2", true, false));
    // The member id of the first save still being there shows that the refused text replaced
    // nothing.
    EXPECT_EQ(count(QStringLiteral("select count(*) from QEL_MEMBER_PURCHASE where ORDERCODE = '%1'"
                                   " and MEMBERID = %2")
                        .arg(order, member)),
              1);
    // A valid text is not enough: the order itself has to be found.
    EXPECT_FALSE(agent.SaveMemberPurchaseInfo("99999999", text, true, false));
}

} // namespace

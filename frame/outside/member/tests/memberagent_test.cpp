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

TMemberInfoRecord_SKRV purchase() {
    TMemberInfoRecord_SKRV r;
    r.OrderHandlerTime = QStringLiteral("2026-12-20 14:05:00");
    r.TicketTotal = QStringLiteral("1440");
    r.Receivables = QStringLiteral("1296.5");
    r.PayModeName = QStringLiteral("会员卡");
    r.MemberID = QStringLiteral("100012");
    r.Discount = QStringLiteral("90");
    r.ShippingWayCode = QStringLiteral("2");
    r.ShippingAddress = QStringLiteral("北京市西城区西长安街2号");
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
    r.TicketList = {{"1", "880", "1", "880"}, {"3", "280", "2", "560"}};
    return r;
}

class MemberAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        database.connectORB();
        TQELContext ctx;
        ctx.NodeCode = QStringLiteral("01");
        ctx.UserCode = QStringLiteral("demo");
        _QELContext = ctx;
        QFile::copy(QStringLiteral(MEMBER_TEMPLATE_DIR "/") + kStatementTemplate,
                    home.file(kStatementTemplate));
    }
    QVariant value(const QString& sql) { return scalar(database.db(), sql); }
    int count(const QString& sql) { return value(sql).toInt(); }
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

    ProgramFolder home;
    TestDatabase database;
};

TEST_F(MemberAgentTest, APurchaseIsStoredOncePerOrderWithItsTicketLines) {
    int printed = 0;
    report::ScopedPrintDialogHook hook([&](QPrinter&, QWidget*) {
        ++printed;
        return false;
    });
    TMemberSysAgent agent;
    ASSERT_TRUE(agent.SaveMemberPurchaseInfo(purchase(), true, false))
        << agent.LastError().toStdString();
    EXPECT_EQ(purchaseRow("10000042"), QStringLiteral("100012|Y|N|2026-12-20 14:05:00|1440|1296.5|"
                                                      "会员卡|90|2|Tom O'Brien|zhangwei|"
                                                      "2026-12-31 19:30:00|O|demo"));
    EXPECT_EQ(ticketRows("10000042"), "1:1 880x1=880;2:3 280x2=560");

    // Recorded again (the statement printed once more): the new record replaces it.
    TMemberInfoRecord_SKRV again = purchase();
    again.TicketList = {{"2", "680", "2", "1360"}};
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

TEST_F(MemberAgentTest, AValueThatDoesNotFitRefusesTheWholePurchase) {
    TMemberSysAgent agent;
    ASSERT_TRUE(agent.SaveMemberPurchaseInfo(purchase(), false, false));
    const QString stored = purchaseRow("10000042");
    const QString storedTickets = ticketRows("10000042");
    struct Case {
        const char* name;
        std::function<void(TMemberInfoRecord_SKRV&)> spoil;
    };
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
    QFile::remove(home.file(kStatementTemplate));
    TMemberSysAgent agent;
    EXPECT_FALSE(agent.SaveMemberPurchaseInfo(purchase(), true, false));
    EXPECT_TRUE(agent.LastError().contains(kStatementTemplate));
    EXPECT_EQ(printed, 0);
    EXPECT_FALSE(purchaseRow("10000042").isEmpty());
}

} // namespace

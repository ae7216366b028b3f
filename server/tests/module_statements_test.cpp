// The statements the modules send, built by the modules' own builders, run on both
// databases against the demo node and find demo rows where a module expects some.
// A few small statements the modules write in place are run as they stand there.

#include "clientchannelcollectreport.h"
#include "collectreport.h"
#include "core/context.h"
#include "core/datetimetext.h"
#include "oddcustomercollectreport.h"
#include "reportframe.h"
#include "salesmancollectreport.h"
#include "testsupport.h"
#include "uCDApproveReport.h"
#include "uCDBookingMoneyReport.h"
#include "uCDMonthProfitReport.h"
#include "uCDSaleFinancialCollectReport.h"
#include "uCDSell.h"
#include "uCDSellReport.h"
#include "Ucdupdateorder.h"
#include "Uorderapproveconsts.h"
#include "Uorderhandlerconsts.h"

#include <gtest/gtest.h>
#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

using qel::test::TestDatabase;

namespace {

// The day `offset` days from today, negative for the past. Demo dates are laid out relative to a
// current day, so fixed dates would drift away from the rows. Year-first text with padded fields
// also sorts in date order, which lets the statements compare it as text.
QString dayText(int offset) {
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

TEST(ModuleStatements, RunOnBothDatabasesAndFindDemoRows) {
    TestDatabase t(TestDatabase::Demo);
    QSqlDatabase& db = t.db();
    const QString from = dayText(-40) + QStringLiteral(" 00:00:00");
    const QString to = dayText(40) + QStringLiteral(" 23:59:59");
    const QString open = QString::fromLatin1(qel::kOpenBoundText);
    const qel::TQELContext login = qel::test::headOfficeLogin();
    qel::TQELContext groupLogin = login;
    groupLogin.UserScope = QStringLiteral("G");
    const QString someOrder =
        qel::test::scalar(db, "select min(ORDERCODE) from QEL_ORDER_SHOW where "
                              "ORDERSTATUS = 'B' and SEATCOUNT > 1")
            .toString();
    ASSERT_FALSE(someOrder.isEmpty());
    const QString awaiting =
        qel::test::scalar(db, "select min(ORDERCODE) from QEL_ORDER_SHOW where "
                              "ISAPPROVE = 'Y'")
            .toString();
    const int seats =
        qel::test::scalar(db, QStringLiteral("select SEATCOUNT from QEL_ORDER_SHOW where "
                                             "ORDERCODE = '%1'")
                                  .arg(someOrder))
            .toInt();

    // The order review's 48-hour list, of every group of the owner.
    qel::orderreview::TOrderApproveSearchCondition review;
    review.OwnerCode = QStringLiteral("01001");
    review.ApproveState = QLatin1String(qel::orderreview::kApproveWithin48Hours);
    review.IgnoreApproveState = false;
    review.OtherGroupScope = 1;
    // The order source's search: recently collected channel orders, and those of one
    // representative.
    qel::ordersource::TCDUpdateOrder orderSource(nullptr);
    orderSource.QELContext = login;
    qel::ordersource::TOrderSearch channelOrders;
    channelOrders.OrderFromIndex = 1;
    qel::ordersource::TOrderSearch ofRepresentative;
    ofRepresentative.ChannelManId = QStringLiteral("1");

    struct Case {
        const char* what;
        QString sql;
        int minRows;
    };
    const std::vector<Case> cases = {
        // Every seat of the order has its section, floor and row names and a price.
        {"seats of one order",
         QStringLiteral("select * from (%1) seats where SectionName is not null and FloorName "
                        "is not null and RowName is not null and Price is not null")
             .arg(qel::orderdesk::GetOrderSeatInfoExSQL(QStringLiteral("01"), someOrder)),
         seats},
        {"price breakdown",
         QStringLiteral("select NodeCode, OrderCode, SeatAmount, Price, TicketPrice from "
                        "QEL_ORDER_DISCOUNT_SHOW where NodeCode='01' and OrderCode='%1' "
                        "and SeatAmount > 0")
             .arg(someOrder),
         1},
        {"identity types",
         "select IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE from QEL_MEMBER_IDENTTYPE order by "
         "IDENTTYPEID",
         3},
        {"pay modes of the order desk",
         "select d.PAYMODECODE, d.ACTIONMODULE, p.CNAME, d.IsPrintNote from "
         "QEL_PAYMODE_DISPLAY d inner join QEL_PAYMODE p on d.PAYMODECODE = "
         "p.PAYMODECODE order by p.Display",
         21},
        {"credit companies",
         "select * from QEL_CREDIT_COMPONY where NodeCode = '01' and ISValid = 'Y' and "
         "OwnerCode = '01001' order by COMPONY_NAME",
         2},
        {"switches", "select ISVALID from QEL_SYSINFO_SHOW where CUSTOMMODULE = 'ORDER_VALID_DAY'",
         1},
        {"show search",
         QStringLiteral("select p.NODECODE, p.PRODUCTCODE, p.CNAME, p.HAPPENTIME, "
                        "p.PRODUCTOWNERGROUP, l.CName as PLACENAME from QEL_PRODUCT p inner join "
                        "QEL_PLACE l on p.NodeCode = l.NodeCode and p.PlaceCode = l.PlaceCode "
                        "where p.NODECODE = '01' and p.STATUS in ('5', '6') and p.HAPPENTIME "
                        "between '%1' and '%2' and p.PLACECODE = 'P0001' and p.CNAME like "
                        "'%话剧%'")
             .arg(from, to),
         2},
        {"sections of a show",
         "select SECTIONCODE, CNAME from QEL_SECTION_SHOW where NODECODE = '01' and "
         "PRODUCTCODE = 'PD000004' order by CNAME",
         2},
        {"update of customer data",
         QStringLiteral("update QEL_ORDER_CLIENT_SHOW set CNAME = '李四', CADDRESS = "
                        "'', TEL = '', CELLPHONE = '13800000000', IDENTTYPEID = 1, "
                        "IDENTCODE = '', COMMENT = '' where NODECODE = '01' and "
                        "ORDERCODE = '%1'")
             .arg(someOrder),
         1},
        {"package figures",
         "select s.SaleClassCode, l.PriceLevel, s.TicketNum, l.TotalPrices, l.Discount, "
         "l.GiftNum from QEL_SALECLASS s left join QEL_SALECLASSLEVEL l on s.ProductCode="
         "l.ProductCode and s.SALECLASSCODE=l.SaleClassCode where s.ProductCode = 'PD000004' "
         "and s.SaleClassCode = '02' and l.GiftNum = 1",
         5},
        {"review list of the last 48 hours", qel::orderreview::GetOrderInfoSQL(review), 1},
        {"approval",
         qel::orderreview::GetOrderApprovePassSQL(QStringLiteral("01"), QStringLiteral("01001"),
                                                  QStringLiteral("demo"), {awaiting}),
         1},
        {"recently collected orders with their source", orderSource.GetOrderSQL(channelOrders), 0},
        {"collected orders by representative", orderSource.GetOrderSQL(ofRepresentative), 0},
        {"update number",
         QStringLiteral("select UpdateNo from QEL_ORDER_CLIENT_SHOW where OrderCode = '%1'")
             .arg(someOrder),
         1},
        {"group property",
         "select * from QEL_OBJECT_PROPERTY_SHOW where OBJECTTYPE = 'G' and OBJECTCODE = '01002'",
         1},
        {"cities", "select NodeCode, CityCode, CName from QEL_PLACE_CITY where NodeCode = '01'", 3},
        {"pay modes of merchandise sale",
         "select p.PayModeCode, p.CName, p.DisPlay from QEL_PAYMODE_DISPLAY d "
         "inner join QEL_PAYMODE p on d.PayModeCode = p.PayModeCode where "
         "d.ACTIONMODULE = '01'",
         7},
        {"stock history of the login's group",
         qel::merchstock::StockHistorySql(groupLogin, from, to), 1},
        {"sold items",
         qel::merchstock::ItemSoldSql(login, QStringLiteral("00000001"), QStringLiteral("0001")),
         0},
        {"revenue report", qel::revenuereport::MonthProfitReportSql(login, 0, from, to), 5},
        {"revenue report of rentals", qel::revenuereport::MonthProfitReportSql(login, 1, from, to),
         1},
        {"approval report",
         qel::approvalreport::ApproveReportSql(
             login, {QStringLiteral("01003"), 0, {}, {}},
             QStringLiteral("'PD000001','PD000002','PD000004','PD000007'"), open, open),
         1},
        {"merchandise sales list",
         qel::merchreport::SellReportSql(login, true, {}, open, open,
                                         QStringLiteral("'demo','zhangwei'")),
         20},
        {"merchandise stock summary",
         qel::merchreport::SellReportSql(login, false, {}, open, open,
                                         QStringLiteral("'demo','zhangwei'")),
         9},
        {"financial summary",
         qel::financereport::FinanceReportSql(
             login, QStringLiteral("'PD000001','PD000002','PD000003','PD000004'"), from, to),
         3},
        {"performances of a report",
         qel::chosenPerformancesSql(QStringLiteral("01"), QStringLiteral("'PD000001','PD000004'")),
         2},
        {"staff booking report",
         qel::bookingreport::BookingReportSql(
             login, QStringLiteral("'lina','wangfang','zhangwei'"),
             QStringLiteral("'PD000004','PD000005','PD000006','PD000007',"
                            "'PD000008','PD000009'"),
             from, open),
         2},
        {"sales-rep report",
         qel::collectreport::CollectReportSql(qel::collectreport::salesManCollectReportKind(),
                                              login, {}, open, open),
         2},
        {"channel report",
         qel::collectreport::CollectReportSql(qel::collectreport::clientChannelCollectReportKind(),
                                              login, {}, open, open),
         2},
        {"walk-in report",
         qel::collectreport::CollectReportSql(qel::collectreport::oddCustomerCollectReportKind(),
                                              login, {}, open, open),
         3},
        {"users of a node",
         "select NODECODE, GROUPCODE, USERCODE, CNAME from QEL_USER where NODECODE = '01'", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(c.sql)) << qPrintable(q.lastError().text()) << "\n" << qPrintable(c.sql);
        if (!q.isSelect()) {
            EXPECT_EQ(q.numRowsAffected(), c.minRows);
            continue;
        }
        int rows = 0;
        while (q.next())
            ++rows;
        EXPECT_GE(rows, c.minRows);
    }
}

#include "clientchannelcollectreport.h"
#include "createreportbox.h"
#include "oddcustomercollectreport.h"
#include "pdftext.h"
#include "reporttest.h"
#include "salesmancollectreport.h"
#include "screentest.h"
#include "searchproductbox.h"
#include "testsupport.h"
#include "vshowreport.h"

#include "core/context.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

using namespace qel;
using namespace qel::collectreport;
using namespace qel::test;

namespace {

// Two shows of the test's own in March 2031 (the first made by 02001 for 01001, so
// both organisations are offered it) and one of another organisation; their
// orders' ledger in February. The demo node's channels, companies and sales
// representatives: 01 旅行社 with C0000001 中国国际旅行社, C0000002 青年旅行社
// (01001) and C0000005 东城旅行社 (02001); 02 企业团购 with C0000003 (01001);
// representatives 1 周杰, 2 吴敏.
void addSales(QSqlDatabase& db) {
    exec(db,
         QStringLiteral(
             "insert into QEL_PRODUCT (NODECODE, PRODUCTCODE, CNAME, HAPPENTIME, DOMAINCODE, "
             "STATUS, PRODUCTOWNERGROUP, CREATEGROUP) values "
             "('01', 'T0000001', '测试话剧', '2031-03-05 19:30:00', '01', 5, '01001', '02001'), "
             "('01', 'T0000002', '测试音乐会', '2031-03-06 19:30:00', '01', 5, '01001', '01001'), "
             "('01', 'T0000003', '别家演出', '2031-03-07 19:30:00', '01', 5, '03001', '03001')"));
    // Level 3 gets no price, for the case of a ledger row without one. Node 02's 999 is a trap: a
    // price join that ignored the node would return the level 1 rows of T0000001 twice, at 100 and
    // at 999.
    exec(db, QStringLiteral("insert into QEL_PRICE_SHOW (NODECODE, PRODUCTCODE, PRICELEVEL, PRICE) "
                            "values ('01', 'T0000001', '1', 100), ('01', 'T0000001', '2', 80), "
                            "('01', 'T0000002', '1', 200), ('02', 'T0000001', '1', 999)"));
    // Node 02 reuses performance T0000001 and class 01 under another name, so a class join without
    // the node would double the walk-in rows of that class.
    exec(db,
         QStringLiteral("insert into QEL_SALECLASS (NODECODE, PRODUCTCODE, SALECLASSCODE, CNAME) "
                        "values ('01', 'T0000001', '01', '正价'), "
                        "('01', 'T0000001', '02', '学生票'), ('01', 'T0000002', '01', '正价'), "
                        "('02', 'T0000001', '01', '别的节点的政策')"));
    struct Client {
        const char *order, *product, *channelCom, *channel, *company;
        const char* salesman; // nullptr: none
    };
    // T1000004 has no representative and must be absent from that report only. The company of
    // T1000003 belongs to 02001, so the channel report shows it to that organisation and not to
    // 01001. The last three are walk-in orders.
    const Client clients[] = {
        {"T1000001", "T0000001", "Y", "01", "C0000001", "1"},
        {"T1000002", "T0000001", "Y", "01", "C0000002", "2"},
        {"T1000003", "T0000001", "Y", "01", "C0000005", "1"},
        {"T1000004", "T0000001", "Y", "02", "C0000003", nullptr},
        {"T1000005", "T0000001", "N", nullptr, nullptr, nullptr},
        {"T1000006", "T0000002", "N", nullptr, nullptr, nullptr},
        {"T1000007", "T0000003", "N", nullptr, nullptr, nullptr},
    };
    // Gives a quoted literal or the bare word null, which is why the statement below has no quotes
    // around the markers %4 and %5.
    const auto text = [](const char* v) {
        return v ? QStringLiteral("'%1'").arg(QLatin1String(v)) : QStringLiteral("null");
    };
    for (const Client& c : clients)
        exec(db, QStringLiteral("insert into QEL_ORDER_CLIENT_SHOW (NODECODE, ORDERCODE, "
                                "PRODUCTCODE, ISCHANNELCOM, CHANNEL_CODE, CHANNEL_COM_CODE, "
                                "SALESMANID) values ('01', '%1', '%2', '%3', %4, %5, %6)")
                     .arg(QLatin1String(c.order), QLatin1String(c.product),
                          QLatin1String(c.channelCom), text(c.channel), text(c.company),
                          c.salesman ? QLatin1String(c.salesman) : QLatin1String("null")));
    struct Ledger {
        const char *node, *order, *product, *saleClass, *level;
        int amount;
        double price;
        const char *reserve, *time;
    };
    // Two rows must never count: the third is a place reservation (5 tickets, no money) and the
    // fourth belongs to node 02 (7 tickets, 700). The second is booked in the last second of
    // February 5 to test the end of a period. T1000006 has money but no tickets.
    const Ledger ledger[] = {
        {"01", "T1000001", "T0000001", "01", "1", 2, 200, "N", "2031-02-01 10:00:00"},
        {"01", "T1000001", "T0000001", "02", "2", 3, 180, "N", "2031-02-05 23:59:59"},
        {"01", "T1000001", "T0000001", "01", "1", 5, 0, "Y", "2031-02-01 10:00:00"},
        {"02", "T1000001", "T0000001", "01", "1", 7, 700, "N", "2031-02-01 10:00:00"},
        {"01", "T1000002", "T0000001", "01", "1", 1, 90, "N", "2031-02-10 09:00:00"},
        {"01", "T1000003", "T0000001", "01", "1", 4, 400, "N", "2031-02-03 09:00:00"},
        {"01", "T1000004", "T0000001", "01", "3", 2, 150, "N", "2031-02-04 09:00:00"},
        {"01", "T1000005", "T0000001", "01", "1", 2, 200, "N", "2031-02-02 09:00:00"},
        {"01", "T1000005", "T0000001", "02", "2", 1, 64, "N", "2031-02-02 09:00:00"},
        {"01", "T1000006", "T0000002", "01", "1", 0, 50, "N", "2031-02-06 09:00:00"},
        {"01", "T1000007", "T0000003", "01", "1", 9, 900, "N", "2031-02-06 09:00:00"},
    };
    // The order of the arg calls matters: each fills the lowest markers still open, so the five
    // texts take %1 to %5, the two numbers %6 and %7, and the last two texts %8 and %9.
    for (const Ledger& l : ledger)
        exec(db, QStringLiteral("insert into QEL_REPORT_SHOW (NODECODE, ORDERCODE, PRODUCTCODE, "
                                "SALECLASSCODE, PRICELEVEL, AMOUNT, PRICE, ISPLACERESERVE, "
                                "ACCOUNTTIME) values ('%1', '%2', '%3', '%4', '%5', %6, %7, "
                                "'%8', '%9')")
                     .arg(QLatin1String(l.node), QLatin1String(l.order), QLatin1String(l.product),
                          QLatin1String(l.saleClass), QLatin1String(l.level))
                     .arg(l.amount)
                     .arg(l.price)
                     .arg(QLatin1String(l.reserve), QLatin1String(l.time)));
}

// One collect report as the tests see it.
struct Report {
    const char* name;
    // Makes a new form at each call, so one test can go through several reports or open the same
    // one again.
    std::function<std::unique_ptr<TUICollectReport>()> open;
    const char* pluginPath;
    const char* caption;
    const char* title; // printed on the report
    // The cdsReport fields that rows() copies into Row::keys, in this order; expected rows must
    // list their keys the same way.
    QStringList keyFields;
};

const Report kSalesMan{
    "salesrepreport",      [] { return std::make_unique<TUISalesManCollectReport>(); },
    SALESREPREPORT_PLUGIN, "销售代表报表",
    "销售代表销售汇总表",  {"SALESMANNAME", "CHANNEL_NAME"}};
const Report kChannel{
    "channelreport",      [] { return std::make_unique<TUIClientChannelCollectReport>(); },
    CHANNELREPORT_PLUGIN, "渠道销售报表",
    "渠道销售汇总表",     {"CHANNEL_NAME", "CHANNEL_COM_NAME"}};
const Report kWalkIn{
    "walkinreport",      [] { return std::make_unique<TUIOddCustomerCollectReport>(); },
    WALKINREPORT_PLUGIN, "散客销售报表",
    "散客销售汇总表",    {"SALECLASS"}};

// A report row: its key names, price level, price (NaN: none), tickets, money, discount.
struct Row {
    QStringList keys;
    QString level;
    double price;
    int amount;
    double money, discount;
    // NaN is unequal to itself, so two missing prices need a check of their own. With only one of
    // them missing, the difference is NaN, the comparison with 1e-6 is false and the rows differ.
    bool operator==(const Row& o) const {
        const bool samePrice =
            (std::isnan(price) && std::isnan(o.price)) || std::abs(price - o.price) < 1e-6;
        return keys == o.keys && level == o.level && samePrice && amount == o.amount &&
               std::abs(money - o.money) < 1e-6 && std::abs(discount - o.discount) < 1e-6;
    }
};
// Lets GoogleTest print rows in readable form when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.keys.join('/').toStdString() << " " << r.level.toStdString() << " " << r.price
              << " " << r.amount << " " << r.money << " " << r.discount;
}

// The fixture of the tests here. `report` is null until open() sets it, and rows() reads its key
// fields, so open() has to come first.
class CollectReportTest : public ReportFormTest<TUICollectReport> {
protected:
    const Report* report = nullptr;
    PreviewWindows previews;

    void SetUp() override {
        ReportFormTest::SetUp();
        addSales(database.db());
        // A fatal failure inside a helper only leaves the helper; this macro makes it end the
        // set-up as well.
        ASSERT_NO_FATAL_FAILURE(
            installTemplates(folder, QStringLiteral(COLLECT_TEMPLATE_DIR),
                             {"SaleManCollectReport.rep", "ClientChannelCollectReport.rep",
                              "OddCustomerCollectReport.rep"}));
    }

    // Replaces the form of an earlier call, and with it the data module, so results that are
    // compared later must be copied out first.
    void open(const Report& r, const TQELContext& context = demoLogin(),
              Opening opening = Opening::ContextFirst) {
        report = &r;
        form = r.open();
        ASSERT_NO_FATAL_FAILURE(showWithLogin(*form, context, opening));
    }

    // Copies cdsReport in its current order, so comparing the lists also checks the sorting. The
    // walk leaves the data set at its end.
    QList<Row> rows() {
        QList<Row> out;
        ClientDataSet& cds = dm().cdsReport;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            QStringList keys;
            for (const QString& k : report->keyFields)
                keys.append(cds.FieldByName(k).AsString());
            // A null price becomes NaN to keep it apart from a price of zero.
            const Field price = cds.FieldByName(QStringLiteral("COSTPRICE"));
            out.append({keys, cds.FieldByName(QStringLiteral("PRICELEVEL")).AsString(),
                        price.IsNull() ? std::nan("") : price.AsFloat(),
                        int(cds.FieldByName(QStringLiteral("TOTALAMOUNT")).AsInteger()),
                        cds.FieldByName(QStringLiteral("TOTALMONEY")).AsFloat(),
                        cds.FieldByName(QStringLiteral("TOTALDISCOUNT")).AsFloat()});
        }
        return out;
    }

    QString exportPdf(const QString& name) {
        const QString path = QDir(folder.path()).filePath(name);
        // A fatal ASSERT is not possible here, because those macros need a function that returns
        // void.
        EXPECT_TRUE(dm().RpGroupCollect.ExportPdf(path));
        keepWithScreenshots(path, name);
        return path;
    }
};

// The missing price in expected rows; Row's comparison treats two of them as equal.
const double kNone = std::nan("");

} // namespace

TEST_F(CollectReportTest, EachReportSumsItsOwnOrdersPerKeyAndPriceLevel) {
    struct Case {
        const Report* report;
        QList<Row> rows;
    };
    // The discount is price times tickets less the money taken: 3 at 80 sold for 180 gives 60, and
    // 1 at 100 sold for 90 gives 10. The six tickets of 周杰 are two from T1000001 and four from
    // T1000003. The two 正价 rows come from different performances and stay apart only by their
    // price, 100 and 200.
    const std::vector<Case> cases = {
        // Without a representative an order is left out; 东城旅行社 counts here (any owner).
        {&kSalesMan,
         {{{"周杰", "旅行社"}, "1", 100, 6, 600, 0},
          {{"周杰", "旅行社"}, "2", 80, 3, 180, 60},
          {{"吴敏", "旅行社"}, "1", 100, 1, 90, 10}}},
        // Only the login organisation's companies; a level without a price gives a
        // discount of minus the money.
        {&kChannel,
         {{{"旅行社", "中国国际旅行社"}, "1", 100, 2, 200, 0},
          {{"旅行社", "中国国际旅行社"}, "2", 80, 3, 180, 60},
          {{"旅行社", "青年旅行社"}, "1", 100, 1, 90, 10},
          {{"企业团购", "华辰科技有限公司工会"}, "3", kNone, 2, 150, -150}}},
        // No tickets: no discount, whatever the money.
        {&kWalkIn,
         {{{"正价"}, "1", 100, 2, 200, 0},
          {{"正价"}, "1", 200, 0, 50, 0},
          {{"学生票"}, "2", 80, 1, 64, 16}}},
    };
    for (const Case& c : cases) {
        open(*c.report);
        checkProducts({QStringLiteral("T0000001"), QStringLiteral("T0000002")});
        // Null dates leave both ends of the period open, so no ledger row is dropped for its time.
        setPeriod(QDate(), QDate());
        generate();
        EXPECT_TRUE(messages.isEmpty())
            << c.report->name << " "
            << (messages.isEmpty() ? std::string() : messages.messages()[0].text.toStdString());
        EXPECT_EQ(rows(), c.rows) << c.report->name;
        // Counts the performances chosen, not those with sales: T0000002 has no channel orders and
        // still counts in the first two reports.
        EXPECT_EQ(dm().cdsProduct.RecordCount(), 2) << c.report->name;
    }
    EXPECT_EQ(previews.opened(), 3);
}

// A server table may hold more columns than the reports name; one named like a
// result alias must not change what a report groups by.
TEST_F(CollectReportTest, ColumnsNamedLikeTheResultsDoNotChangeTheGrouping) {
    // The results before the tables change; the second loop goes through the reports in the same
    // order, so that the index i finds the matching entry.
    QList<QList<Row>> before;
    for (const Report* r : {&kSalesMan, &kChannel, &kWalkIn}) {
        open(*r);
        checkProducts({QStringLiteral("T0000001"), QStringLiteral("T0000002")});
        setPeriod(QDate(), QDate());
        generate();
        before.append(rows());
    }
    // The new columns bear the names of three result aliases: CostPrice, SaleClass and
    // salesmanname.
    const char* added[][2] = {{"QEL_REPORT_SHOW", "COSTPRICE real"},
                              {"QEL_REPORT_SHOW", "SALECLASS varchar(64)"},
                              {"QEL_ORDER_CLIENT_SHOW", "SALESMANNAME varchar(20)"}};
    for (const auto& a : added)
        exec(database.db(), QStringLiteral("alter table %1 add column %2")
                                .arg(QLatin1String(a[0]), QLatin1String(a[1])));
    // Every row a value of its own, so that grouping by them would split the sums.
    exec(database.db(), QStringLiteral("update QEL_REPORT_SHOW set COSTPRICE = AMOUNT + PRICE, "
                                       "SALECLASS = ACCOUNTTIME"));
    // If the report grouped by this column, the six level 1 tickets of 周杰 would split into two for
    // T1000001 and four for T1000003.
    exec(database.db(),
         QStringLiteral("update QEL_ORDER_CLIENT_SHOW set SALESMANNAME = ORDERCODE"));
    int i = 0;
    for (const Report* r : {&kSalesMan, &kChannel, &kWalkIn}) {
        open(*r);
        checkProducts({QStringLiteral("T0000001"), QStringLiteral("T0000002")});
        setPeriod(QDate(), QDate());
        generate();
        EXPECT_EQ(rows(), before[i++]) << r->name;
    }
    EXPECT_TRUE(messages.isEmpty())
        << (messages.isEmpty() ? std::string() : messages.messages()[0].text.toStdString());
}

TEST_F(CollectReportTest, EachBoundOfAPeriodAppliesAndCoversWholeDays) {
    open(kSalesMan);
    checkProducts({QStringLiteral("T0000001")});
    // Each list holds the ticket counts of the report rows in order. February 1 to 4 gives 2 + 4 =
    // 6 for 周杰 at level 1; one day more brings in his 3 tickets at level 2, booked at 23:59:59.
    // The single ticket of 吴敏 is from February 10. T1000004, of February 4, is missing throughout
    // for want of a representative.
    expectPeriods({{QDate(2031, 2, 1), QDate(2031, 2, 4), {6}},
                   {QDate(2031, 2, 1), QDate(2031, 2, 5), {6, 3}}, // 23:59:59 of the last day
                   {QDate(2031, 2, 10), QDate(2031, 2, 10), {1}},
                   {QDate(2031, 2, 6), QDate(), {1}}, // start only: from that day on
                   {QDate(), QDate(2031, 2, 1), {2}}, // end only: up to that day's end
                   {QDate(), QDate(), {6, 3, 1}}},
                  [this] {
                      QList<int> amounts;
                      for (const Row& r : rows())
                          amounts.append(r.amount);
                      return amounts;
                  });
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(CollectReportTest, MissingPerformancesAWrongPeriodAndNoRowsArePromptedWithoutAReport) {
    open(kSalesMan);
    const QString hint = QStringLiteral("提示信息");
    // In order: no performance chosen, a start after the end, a performance with walk-in orders
    // only, which this report does not count, and a month before the first sale.
    expectPrompts({{{}, {}, QDate(), QDate(), "请选择演出！", hint},
                   {{},
                    {"T0000001"},
                    QDate(2031, 2, 2),
                    QDate(2031, 2, 1),
                    "起始时间不可以晚于结束时间!",
                    hint},
                   {{}, {"T0000002"}, QDate(), QDate(), "无记录,请重新选择查询条件！ ", hint},
                   {{},
                    {"T0000001"},
                    QDate(2031, 1, 1),
                    QDate(2031, 1, 31),
                    "无记录,请重新选择查询条件！ ",
                    hint}},
                  [this] { generate(); });
    // None of the four runs may get as far as a preview.
    EXPECT_EQ(previews.opened(), 0);
}

TEST_F(CollectReportTest, TheChannelReportCountsOnlyTheLoginOrganisationsCompanies) {
    // The same node seen by another organisation: the owner code decides whose companies are
    // counted.
    TQELContext agency = demoLogin();
    agency.GroupCode = QStringLiteral("02001");
    agency.OwnerGroup = QStringLiteral("02001");
    agency.OwnerCode = QStringLiteral("02001");
    report = &kChannel;
    open(kChannel, agency);
    checkProducts({QStringLiteral("T0000001")});
    setPeriod(QDate(), QDate());
    generate();
    // Only the four tickets of T1000003 remain, since 东城旅行社 is the one company of 02001 among the
    // orders added for this performance.
    EXPECT_EQ(rows(), (QList<Row>{{{"旅行社", "东城旅行社"}, "1", 100, 4, 400, 0}}));
    // Its search box offers what the organisation owns or made.
    QTreeWidget* list = form->SearchProductBox->ProductList();
    QStringList offered;
    // Column 3 of the list holds the performance code.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        offered.append(list->topLevelItem(i)->text(3));
    // T0000001 belongs to 01001 but was made by 02001, which is enough for it to be offered here.
    // The other two were neither made by 02001 nor belong to it.
    EXPECT_TRUE(offered.contains(QStringLiteral("T0000001")));
    EXPECT_FALSE(offered.contains(QStringLiteral("T0000002")));
    EXPECT_FALSE(offered.contains(QStringLiteral("T0000003")));
}

TEST_F(CollectReportTest, ThePdfsShowPeriodPerformancesRowsAndTotals) {
    struct Case {
        const Report* report;
        QStringList lines;
    };
    // The row numbers run on across the groups: 吴敏 starts at 3, not at 1. In the closing sentence
    // the face value is 6 x 100 + 3 x 80 + 1 x 100 = 940, which is the income of 870 plus the
    // discount of 70. The channel report's total discount is negative, 60 + 10 - 150 = -80,
    // because of the level without a price.
    const std::vector<Case> cases = {
        {&kSalesMan,
         {"销售代表销售汇总表", "统计期间：2031-02-01 至 2031-02-28 制表人：演示操作员",
          "演出场次：2 场　演出日期：2031-03-05 ～ 2031-03-06",
          "序号 渠道 票价等级 票价 张数 实际收入 折扣额", "销售代表：周杰",
          "1 旅行社 1 100.00 6 600.00 0.00", "2 旅行社 2 80.00 3 180.00 60.00",
          "周杰 小计 9 780.00 60.00", "销售代表：吴敏", "3 旅行社 1 100.00 1 90.00 10.00",
          "吴敏 小计 1 90.00 10.00", "合计 10 870.00 70.00",
          "共售票 10 张，票面金额 940.00 元，实际收入 870.00 元，折扣额 70.00 元。", "财务审核：",
          "第 1 页 / 共 1 页"}},
        {&kChannel,
         {"渠道销售汇总表", "序号 渠道商 票价等级 票价 张数 实际收入 折扣额", "渠道：旅行社",
          "1 中国国际旅行社 1 100.00 2 200.00 0.00", "2 中国国际旅行社 2 80.00 3 180.00 60.00",
          "中国国际旅行社 小计 5 380.00 60.00", "3 青年旅行社 1 100.00 1 90.00 10.00",
          "青年旅行社 小计 1 90.00 10.00", "旅行社 合计 6 470.00 70.00", "渠道：企业团购",
          "4 华辰科技有限公司工会 3 2 150.00 -150.00", "企业团购 合计 2 150.00 -150.00",
          "总计 8 620.00 -80.00"}},
        {&kWalkIn,
         {"散客销售汇总表", "序号 票价等级 票价 张数 实际收入 折扣额", "销售政策：正价",
          "1 1 100.00 2 200.00 0.00", "2 1 200.00 0 50.00 0.00", "正价 小计 2 250.00 0.00",
          "销售政策：学生票", "3 2 80.00 1 64.00 16.00", "学生票 小计 1 64.00 16.00",
          "合计 3 314.00 16.00"}},
    };
    for (const Case& c : cases) {
        open(*c.report);
        checkProducts({QStringLiteral("T0000001"), QStringLiteral("T0000002")});
        // All of the added ledger lies in February, so the sums equal those of an open period
        // while both dates get printed.
        setPeriod(QDate(2031, 2, 1), QDate(2031, 2, 28));
        const QString name = QLatin1String(c.report->name);
        // Set before generate(), during which the preview opens. The hook refers to the name of
        // this pass, so each pass installs its own.
        previews.onPreview = [&](QDialog& dialog) {
            dialog.resize(900, 760);
            saveScreenshot(&dialog, name + QStringLiteral("-preview"));
        };
        generate();
        ASSERT_TRUE(messages.isEmpty()) << c.report->name;
        expectLinesInOrder(pdfLines(exportPdf(name + QStringLiteral(".pdf"))), c.lines);
    }
    EXPECT_EQ(previews.opened(), 3);
}

TEST_F(CollectReportTest, AnOpenBoundIsPrintedAsOpenBesideTheBoundThatApplies) {
    open(kWalkIn);
    checkProducts({QStringLiteral("T0000001")});
    struct Case {
        QDate from, to;
        const char* period;
    };
    // T1000005 is booked on February 2, inside all three periods, so each run finds rows and
    // produces a report. The line with the performance dates does not follow the period: with one
    // performance, both of its ends are March 5.
    const Case cases[] = {
        {QDate(2031, 2, 2), QDate(), "统计期间：2031-02-02 至 不限"},
        {QDate(), QDate(2031, 2, 3), "统计期间：不限 至 2031-02-03"},
        {QDate(), QDate(), "统计期间：不限"},
    };
    // Numbers the files, so that one PDF does not overwrite another.
    int n = 0;
    for (const Case& c : cases) {
        setPeriod(c.from, c.to);
        generate();
        const QStringList lines = pdfLines(exportPdf(QStringLiteral("open%1.pdf").arg(++n)));
        expectLinesInOrder(lines, {c.period, "演出场次：1 场　演出日期：2031-03-05 ～ 2031-03-05"});
    }
}

TEST_F(CollectReportTest, AMissingTemplateIsNamedAndAServerFailureIsShown) {
    open(kSalesMan);
    checkProducts({QStringLiteral("T0000001")});
    setPeriod(QDate(), QDate());
    // Were the template not there to be removed, the rest of the test would prove nothing, so this
    // check is fatal.
    ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("SaleManCollectReport.rep"))));
    generate();
    EXPECT_EQ(dm().cdsReport.RecordCount(), 3) << "the query still ran";
    // The run ends, and the user is told which template is missing and where.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_TRUE(messages.messages()[0].text.contains(QStringLiteral("SaleManCollectReport.rep")))
        << messages.messages()[0].text.toStdString();
    // Clears the first error, so that the count after the next run covers that run alone.
    messages.clear();
    EXPECT_EQ(previews.opened(), 0);

    // The representative report joins this table, so its statement now fails on the server.
    exec(database.db(), QStringLiteral("drop table QEL_CLIENT_SALESMAN"));
    generate();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("错误"));
    // A wait cursor left over from the failed run would show up here; null means that none is set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Compares the report's sums with a direct query over the whole demo ledger, not just the rows
// added by addSales.
TEST_F(CollectReportTest, TheDemoNodesWalkInLedgerAddsUp) {
    open(kWalkIn);
    form->SearchProductBox->SelectAll(true);
    setPeriod(QDate(), QDate());
    generate();
    ASSERT_TRUE(messages.isEmpty());
    const QString codes = dm().GenerateMultiProductCodeStr();
    // Leaves out the price and sale class joins on purpose of comparison: if one of them doubled
    // or dropped ledger rows in the report, its sums would differ from these.
    const QString from =
        QStringLiteral(
            "from QEL_REPORT_SHOW r join QEL_ORDER_CLIENT_SHOW o on o.NODECODE = r.NODECODE and "
            "o.ORDERCODE = r.ORDERCODE and o.PRODUCTCODE = r.PRODUCTCODE and o.ISCHANNELCOM = 'N' "
            "where r.NODECODE = '01' and r.ISPLACERESERVE = 'N' and r.PRODUCTCODE in (%1)")
            .arg(codes);
    const double money =
        scalar(database.db(), QStringLiteral("select sum(r.PRICE) ") + from).toDouble();
    const int amount =
        scalar(database.db(), QStringLiteral("select sum(r.AMOUNT) ") + from).toInt();
    // With no sales at all, both sides would be zero and the comparison would pass without
    // checking anything.
    ASSERT_GT(amount, 0) << "the demo node sold tickets to walk-in customers";
    double shownMoney = 0;
    int shownAmount = 0;
    for (const Row& r : rows()) {
        shownMoney += r.money;
        shownAmount += r.amount;
    }
    EXPECT_NEAR(shownMoney, money, 1e-6);
    EXPECT_EQ(shownAmount, amount);
}

TEST_F(CollectReportTest, ContextValuesEnterTheStatementQuoted) {
    TQELContext context = demoLogin();
    // Put in unchanged, the first quote would end the literal and the rest would become a
    // condition that holds for any node.
    context.NodeCode = QStringLiteral("01' or '1'='1");
    context.OwnerCode = QStringLiteral("x'y");
    open(kChannel, context);
    // Only the text of the statement is checked here. The performance codes are passed as a list
    // that already has its quotes, while the end time carries a stray one.
    const QString sql =
        dm().SaleReportSql(QStringLiteral("'a'"), QStringLiteral("2031-01-01 00:00:00"),
                           QStringLiteral("2031-01-31 23:59:59'"));
    // Each inner quote is doubled and the whole value stays one literal.
    EXPECT_TRUE(sql.contains(QStringLiteral("'01'' or ''1''=''1'"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("m.OWNERGROUP = 'x''y'"))) << sql.toStdString();
    // Of the three quotes at the end, two are the doubled stray quote and the last closes the
    // literal.
    EXPECT_TRUE(sql.contains(QStringLiteral("<= '2031-01-31 23:59:59'''"))) << sql.toStdString();
}

TEST_F(CollectReportTest, TheFormsAndPluginsGiveEachReportItsOwnScreen) {
    for (const Report* r : {&kSalesMan, &kChannel, &kWalkIn}) {
        open(*r);
        saveScreenshot(form.get(), QLatin1String(r->name) + QStringLiteral("-form"));
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(r->caption));
        EXPECT_EQ(form->size(), QSize(1026, 724));
        EXPECT_TRUE(form->CreateReportBox->Initialized());
        // Asks for visibility relative to the form, so the answer does not depend on whether the
        // form itself is on the screen.
        EXPECT_TRUE(form->CreateReportBox->SortChoice()->isVisibleTo(form.get()));
        EXPECT_FALSE(form->CreateReportBox->StatisticChoice()->isVisibleTo(form.get()));
        EXPECT_EQ(form->SearchProductBox->FilterProduct(), FilterProductSQL::F_P_Default);
        EXPECT_EQ(dm().actGetReport->text(), QStringLiteral("生成报表"));
        // This field is in none of the field lists of the report kinds; the shared data module has
        // to supply it.
        EXPECT_EQ(dm().cdsReport.FieldByName(QStringLiteral("TOTALDISCOUNT")).DisplayLabel(),
                  QStringLiteral("折扣额"));

        // Gets the form a second time through the built plug-in, which covers the loading that
        // open() bypasses.
        const std::unique_ptr<QWidget> loaded = reportPluginForm(
            QLatin1String(r->pluginPath), QLatin1String(r->name), QString::fromUtf8(r->caption));
        ASSERT_TRUE(loaded);
    }
}

// Both orders of hand-over fill the performances: the login before the first show
// (the host) and after it.
TEST_F(CollectReportTest, ThePerformancesFillWhicheverComesFirstTheShowOrTheLogin) {
    for (const Report* r : {&kSalesMan, &kChannel, &kWalkIn}) {
        for (const Opening opening : {Opening::ContextFirst, Opening::ShownFirst}) {
            // A new form for each combination, so a list filled in an earlier pass cannot hide one
            // that stays empty.
            open(*r, demoLogin(), opening);
            EXPECT_GT(form->SearchProductBox->ProductList()->topLevelItemCount(), 0) << r->name;
            EXPECT_TRUE(form->CreateReportBox->Initialized()) << r->name;
        }
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(CollectReportTest, AFailedLoadOnOpeningIsShownAndTheFormStaysOpen) {
    // Dropped before the form opens, because the performance list is loaded while opening.
    exec(database.db(), QStringLiteral("drop table QEL_PLACE"));
    open(kWalkIn);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(form->isVisible());
    messages.clear();
    // The report box must still answer: with no list there is nothing to tick, so the prompt to
    // choose a performance is the expected reply.
    generate();
    EXPECT_TRUE(messages.contains(MessageKind::Prompt, QStringLiteral("请选择演出！")))
        << "the report box was built before the list failed";
}

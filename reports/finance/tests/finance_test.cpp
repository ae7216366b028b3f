#include "reporttest.h"
#include "testsupport.h"
#include "uCDSaleFinancialCollectReport.h"
#include "uUISaleFinancialCollectReport.h"

#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPluginLoader>
#include <QPushButton>
#include <QTest>

using namespace qel;
using namespace qel::financereport;
using namespace qel::test;

namespace {

const QString kTemplate = QStringLiteral("SaleFinancialCollectReport.rep");

// money is what the whole row took, not the price of one ticket: 3 tickets at 100 are entered as
// 300. The order of the arg calls matters, as each call fills the lowest markers still open: the
// four texts take %1 to %4, then amount %5, money %6, and the last call %7 and %8.
void addLedger(QSqlDatabase& db, const char* node, const char* product, const char* level,
               const char* sort, int amount, double money, const char* when,
               const char* reserve = "N") {
    exec(db, QStringLiteral("insert into QEL_REPORT_SHOW (NODECODE, PRODUCTCODE, PRICELEVEL, "
                            "SALESORT, AMOUNT, PRICE, ISPLACERESERVE, ACCOUNTTIME) values "
                            "('%1', '%2', '%3', '%4', %5, %6, '%7', '%8')")
                 .arg(QLatin1String(node), QLatin1String(product), QLatin1String(level),
                      QLatin1String(sort))
                 .arg(amount)
                 .arg(money)
                 .arg(QLatin1String(reserve), QLatin1String(when)));
}

// Gives the face value of one ticket of a price level; the report multiplies it by the tickets
// sold, as in 4 * 100 = 400 for the full-price row of level 1.
void addPrice(QSqlDatabase& db, const char* node, const char* product, const char* level,
              double price) {
    exec(db, QStringLiteral("insert into QEL_PRICE_SHOW (NODECODE, PRODUCTCODE, PRICELEVEL, PRICE) "
                            "values ('%1', '%2', '%3', %4)")
                 .arg(QLatin1String(node), QLatin1String(product), QLatin1String(level))
                 .arg(price));
}

// Two performances of March 2031 with two price levels and the sales of each kind;
// the rows the report must leave out are marked.
void addMarchSales(QSqlDatabase& db) {
    addPerformance(db, QStringLiteral("F0000001"), QStringLiteral("财务测试话剧"),
                   QStringLiteral("2031-03-05 19:30:00"));
    addPerformance(db, QStringLiteral("F0000002"), QStringLiteral("财务测试音乐会"),
                   QStringLiteral("2031-03-20 19:30:00"));
    // No test picks this performance by its code, so its one sale has to stay out of their totals.
    addPerformance(db, QStringLiteral("F0000003"), QStringLiteral("未选的演出"),
                   QStringLiteral("2031-03-08 19:30:00"));
    addPrice(db, "01", "F0000001", "1", 100);
    addPrice(db, "01", "F0000001", "2", 50);
    addPrice(db, "01", "F0000002", "1", 100);
    addPrice(db, "01", "F0000002", "2", 60);
    // The same code on another node, with another price: must not double the face value.
    addPrice(db, "02", "F0000001", "1", 999);
    addLedger(db, "01", "F0000001", "1", "01", 3, 300, "2031-03-01 10:00:00");
    // Sold below the face value of 100. Together with the row above it makes level 1, sort 01: 4
    // tickets, 385 taken, face value 400, discount 96.25.
    addLedger(db, "01", "F0000001", "1", "01", 1, 85, "2031-03-02 10:00:00");
    addLedger(db, "01", "F0000001", "1", "02", 2, 170, "2031-03-02 11:00:00");
    addLedger(db, "01", "F0000002", "2", "01", 2, 100, "2031-03-03 10:00:00");
    // A free ticket in the last second of its day: it counts as a ticket, adds no money, and tests
    // that an end date includes the whole day.
    addLedger(db, "01", "F0000002", "2", "03", 1, 0, "2031-03-10 23:59:59");
    addLedger(db, "01", "F0000001", "1", "01", 5, 500, "2031-03-04 10:00:00", "Y"); // house seats
    addLedger(db, "01", "F0000001", "1", "01", 0, 0, "2031-03-04 10:00:00");        // no tickets
    addLedger(db, "02", "F0000001", "1", "01", 4, 400, "2031-03-04 10:00:00");      // other node
    addLedger(db, "01", "F0000003", "1", "01", 1, 100, "2031-03-04 10:00:00");      // not chosen
}

// One row of cdsReport.
struct Row {
    // The fields from levelAmount to afterTax hold totals of the price level and repeat on the
    // level's rows; total is the grand total after tax and repeats on all rows.
    QString level, sort;
    double amount, money, face;
    QString discount;
    qint64 levelAmount;
    double levelMoney, afterTax, total;
};

class FinanceReportTest : public ReportFormTest<TUISaleFinancialCollectReport> {
protected:
    // The sales go in before the form opens, so that it can list their performances. A fatal
    // failure inside a helper ends just that helper, so ASSERT_NO_FATAL_FAILURE is needed to stop
    // SetUp as well.
    void SetUp() override {
        ReportFormTest::SetUp();
        addMarchSales(database.db());
        ASSERT_NO_FATAL_FAILURE(
            installTemplates(folder, QStringLiteral(FINANCE_TEMPLATE_DIR), {kTemplate}));
        openReportForm(form, QSize(1026, 724), demoLogin());
    }

    // Gives the number of previews the run showed: 1 for a finished report, 0 when a prompt or an
    // error stopped it.
    int generate() { return generateClosingPreviews(form.get()); }

    // Copies the rows in the dataset's current order and moves its cursor to the end. The
    // initialisers must follow the order of Row's fields: most are numbers, so two swapped ones
    // would still compile.
    std::vector<Row> reportRows() {
        std::vector<Row> rows;
        ClientDataSet& r = dm().cdsReport;
        const auto f = [&r](const char* n) { return r.FieldByName(QString::fromLatin1(n)); };
        for (r.First(); !r.Eof(); r.Next())
            rows.push_back(
                {f("PRICELEVEL").AsString(), f("salesort").AsString(), f("SALEAMOUNT").AsFloat(),
                 f("SALEMONEY").AsFloat(), f("TICKETMONEY").AsFloat(), f("DISCOUNT").AsString(),
                 f("SALEAMOUNT_PRICELEVEL").AsInteger(), f("SALEMONEY_PRICELEVEL").AsFloat(),
                 f("SALEMONEY_PRICELEVEL_AFTERTAX").AsFloat(), f("TOTALMONEY").AsFloat()});
        return rows;
    }
};

// Failures are labelled with level and sort, such as "1/02". The grand total is compared with a
// tolerance because it is a sum of separately taxed levels.
void expectRow(const Row& got, const Row& want) {
    const std::string at = (want.level + QLatin1Char('/') + want.sort).toStdString();
    EXPECT_EQ(got.level, want.level) << at;
    EXPECT_EQ(got.sort, want.sort) << at;
    EXPECT_DOUBLE_EQ(got.amount, want.amount) << at;
    EXPECT_DOUBLE_EQ(got.money, want.money) << at;
    EXPECT_DOUBLE_EQ(got.face, want.face) << at;
    EXPECT_EQ(got.discount, want.discount) << at;
    EXPECT_EQ(got.levelAmount, want.levelAmount) << at;
    EXPECT_DOUBLE_EQ(got.levelMoney, want.levelMoney) << at;
    EXPECT_DOUBLE_EQ(got.afterTax, want.afterTax) << at;
    EXPECT_NEAR(got.total, want.total, 1e-9) << at;
}

} // namespace

// Traces the seeded ledger through the report. Level 1 has 385 + 170 = 555 and level 2 has 100 + 0
// = 100; the taxed levels, 527.25 + 95.00, make the 622.25 found on all rows. House seats, rows
// without tickets, the other node and the performance not chosen must leave no trace in these
// figures.
TEST_F(FinanceReportTest, EachRowCarriesItsLevelTotalsAndEveryRowTheTotalAfterTax) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("销售财务总报表"));
    EXPECT_EQ(generateButton(form.get())->text(), QStringLiteral("生成报表"));
    // isVisibleTo asks whether the box would show if the form did, so the check doesn't depend on
    // the form being on screen.
    EXPECT_TRUE(form->CreateReportBox->SortChoice()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->CreateReportBox->StatisticChoice()->isVisibleTo(form.get()));
    choosePerformances(form->SearchProductBox, {"F0000001", "F0000002"});
    form->CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
    EXPECT_EQ(generate(), 1);
    EXPECT_TRUE(messages.isEmpty());
    // Tax 5 % (the demo's): level 1 takes 555.00 -> 527.25 after tax, level 2 100.00 -> 95.00.
    const std::vector<Row> want = {
        {"1", "01", 4, 385, 400, "96.25", 6, 555, 527.25, 622.25},
        {"1", "02", 2, 170, 170, "100", 6, 555, 527.25, 622.25}, // face value = money taken
        {"2", "01", 2, 100, 120, "83.33", 3, 100, 95, 622.25},
        {"2", "03", 1, 0, 0, "0", 3, 100, 95, 622.25}, // no face value: discount "0"
    };
    const std::vector<Row> got = reportRows();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        expectRow(got[i], want[i]);
    // The totals dataset has one row per price level, here levels 1 and 2.
    EXPECT_EQ(dm().cdsTotalReport.RecordCount(), 2);
    EXPECT_DOUBLE_EQ(dm().cdsReport.FieldByName(QStringLiteral("TAX_RATE")).AsFloat(), 5);
    EXPECT_EQ(dm().cdsProduct.RecordCount(), 2);
}

TEST_F(FinanceReportTest, EachPeriodBoundCountsOnItsOwn) {
    choosePerformances(form->SearchProductBox, {"F0000001", "F0000002"});
    // A default QDate leaves that side of the period open.
    struct Case {
        const char* name;
        QDate from, to;
        double tickets, money;
    };
    // The sums come from the seeded rows. From 2 March on, the tickets are 1 + 2 + 2 + 1 = 6 and
    // the money 85 + 170 + 100 + 0 = 355; up to 2 March they are 3 + 1 + 2 = 6 and 300 + 85 + 170
    // = 555. The last case finds the free ticket of 23:59:59, which an end bound at midnight would
    // lose.
    const std::vector<Case> cases = {
        {"open", {}, {}, 9, 655},
        {"start only", QDate(2031, 3, 2), {}, 6, 355},
        {"end only", {}, QDate(2031, 3, 2), 6, 555},
        {"two days", QDate(2031, 3, 2), QDate(2031, 3, 3), 5, 355},
        {"one day to its last second", QDate(2031, 3, 10), QDate(2031, 3, 10), 1, 0},
    };
    // The same form runs once per case, so a run that kept the rows of the one before would show
    // up as sums that are too high.
    for (const Case& c : cases) {
        choosePeriod(form->CreateReportBox, c.from, c.to);
        EXPECT_EQ(generate(), 1) << c.name;
        double tickets = 0, money = 0;
        for (const Row& r : reportRows()) {
            tickets += r.amount;
            money += r.money;
        }
        EXPECT_DOUBLE_EQ(tickets, c.tickets) << c.name;
        EXPECT_DOUBLE_EQ(money, c.money) << c.name;
    }
    EXPECT_TRUE(messages.isEmpty());
}

// Three ways a run ends before a preview: nothing chosen, a period that ends before it starts, and
// a valid period without sales. The seeded sales all lie in March, so April is empty.
TEST_F(FinanceReportTest, PromptsStopTheRunWithoutAReport) {
    expectPrompts(
        {
            {{}, {}, {}, {}, "请选择演出！", "提示信息", "no performance"},
            {{},
             {"F0000001"},
             QDate(2031, 3, 5),
             QDate(2031, 3, 4),
             "起始时间不可以晚于结束时间!",
             "提示信息",
             "end before start"},
            {{},
             {"F0000001"},
             QDate(2031, 4, 1),
             QDate(2031, 4, 30),
             "无记录,请重新选择查询条件！ ",
             "提示信息",
             "no sales in the period"},
        },
        [this] { EXPECT_EQ(generate(), 0); });
    // Only the start set passes the order check.
    messages.clear();
    // The end is an invalid date here; comparing it with the start as if it were set could refuse
    // a period that is simply open.
    choosePeriod(form->CreateReportBox, QDate(2031, 3, 1), QDate());
    EXPECT_EQ(generate(), 1);
    EXPECT_TRUE(messages.isEmpty());
}

// The inserted row leaves PRICELEVEL out, so it is null. Its sale must form a group of its own
// instead of being dropped or joined to a numbered level.
TEST_F(FinanceReportTest, AVenueRentalWithoutPriceLevelIsALevelOfItsOwn) {
    exec(database.db(),
         QStringLiteral("insert into QEL_REPORT_SHOW (NODECODE, PRODUCTCODE, SALESORT, AMOUNT, "
                        "PRICE, ISPLACERESERVE, ACCOUNTTIME) values ('01', 'F0000002', '04', 1, "
                        "5000, 'N', '2031-03-03 12:00:00')"));
    choosePerformances(form->SearchProductBox, {"F0000001", "F0000002"});
    form->CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
    const QString pdf = QDir(folder.path()).filePath(QStringLiteral("rental.pdf"));
    // On failure the first message the form showed is printed, which usually tells why no preview
    // came.
    ASSERT_EQ(generateAndExport([this] { click(generateButton(form.get())); }, pdf,
                                QStringLiteral("finance-rental")),
              1)
        << (messages.isEmpty() ? std::string() : messages.messages()[0].text.toStdString());
    const std::vector<Row> got = reportRows();
    ASSERT_EQ(got.size(), 5u);
    // Looked up by its sort code, so that the test doesn't depend on where a row without a level
    // is placed.
    const auto rental =
        std::find_if(got.begin(), got.end(), [](const Row& r) { return r.sort == "04"; });
    ASSERT_NE(rental, got.end());
    EXPECT_TRUE(rental->level.isEmpty());
    EXPECT_EQ(rental->levelAmount, 1);
    EXPECT_DOUBLE_EQ(rental->levelMoney, 5000);
    // 5000 less 5 % tax is 4750, and the grand total grows by the same amount, from 622.25 to
    // 5372.25.
    EXPECT_DOUBLE_EQ(rental->afterTax, 4750);
    EXPECT_EQ(rental->discount, QStringLiteral("100")) << "face value = money taken";
    for (const Row& r : got)
        EXPECT_DOUBLE_EQ(r.total, 622.25 + 4750);
    EXPECT_EQ(dm().cdsTotalReport.RecordCount(), 3);
    // In print the missing level appears as a dash on the row and as words in the subtotal line.
    const QStringList lines = pdfLines(pdf);
    EXPECT_GE(lineWith(lines, QStringLiteral("— 租场 1 5,000.00 5,000.00 100")), 0)
        << lines.join('\n').toStdString();
    EXPECT_GE(
        lineWith(lines, QStringLiteral("无票价等级小计（税率 5%） 1 5,000.00 5,000.00 4,750.00")),
        0)
        << lines.join('\n').toStdString();
}

// Zero is a valid rate and must not be taken for a missing one. F0000002 has sales in level 2
// alone, 100 + 0, so the level's money and the grand total are both 100.
TEST_F(FinanceReportTest, ATaxRateOfZeroLeavesTheLevelTotalsAsTheyAre) {
    // Changed after the form was opened and still effective, so the rate has to be read when the
    // report runs.
    exec(database.db(), QStringLiteral("update QEL_TAX_RATE set TAX_RATE = 0"));
    choosePerformances(form->SearchProductBox, {"F0000002"});
    form->CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
    EXPECT_EQ(generate(), 1);
    const std::vector<Row> got = reportRows();
    ASSERT_EQ(got.size(), 2u);
    for (const Row& r : got) {
        EXPECT_DOUBLE_EQ(r.afterTax, r.levelMoney);
        EXPECT_DOUBLE_EQ(r.total, 100);
    }
    EXPECT_EQ(dm().cdsTotalReport.RecordCount(), 1) << "one price level";
}

// Fixes the order of rounding and taxing, which decides the last cent. The after-tax values on the
// rows add up to 96.52 + 9.65 = 106.17, while the grand total is 96.51 + 9.65 = 106.16.
TEST_F(FinanceReportTest, TheGrandTotalTaxesTheUnroundedLevelMoney) {
    exec(database.db(), QStringLiteral("update QEL_TAX_RATE set TAX_RATE = 3.5"));
    addPerformance(database.db(), QStringLiteral("F0000009"), QStringLiteral("零头演出"),
                   QStringLiteral("2031-03-25 19:30:00"));
    addLedger(database.db(), "01", "F0000009", "1", "01", 1, 100, "2031-03-05 10:00:00");
    // Small enough to be rounded up twice: the row shows 0.02, and the level's 100.0151 becomes
    // 100.02.
    addLedger(database.db(), "01", "F0000009", "1", "02", 1, 0.0151, "2031-03-05 10:00:00");
    addLedger(database.db(), "01", "F0000009", "3", "02", 1, 10.004, "2031-03-05 10:00:00");
    dm().PrepareInitData(); // lists the new performance
    choosePerformances(form->SearchProductBox, {"F0000009"});
    form->CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
    EXPECT_EQ(generate(), 1);
    const std::vector<Row> got = reportRows();
    ASSERT_EQ(got.size(), 3u);
    // Level 1 takes 100.0151: stored as 100.02, whose 96.5 % (96.5193) gives 96.52 on its
    // rows, while the grand total takes 96.5 % of 100.0151 (96.5146 -> 96.51), plus level
    // 3's 96.5 % of 10.004 (9.6539 -> 9.65): one cent apart, as the ledger is kept.
    EXPECT_DOUBLE_EQ(got[0].levelMoney, 100.02);
    EXPECT_DOUBLE_EQ(got[0].afterTax, 96.52);
    EXPECT_DOUBLE_EQ(got[1].money, 0.02) << "the row's money rounded to cents";
    EXPECT_DOUBLE_EQ(got[2].afterTax, 9.65);
    for (const Row& r : got)
        EXPECT_NEAR(r.total, 96.51 + 9.65, 1e-9);
    EXPECT_DOUBLE_EQ(dm().cdsReport.FieldByName(QStringLiteral("TAX_RATE")).AsFloat(), 3.5);
}

// The performances are chosen in reverse order, yet the heading must still give their dates from
// the earliest to the latest.
TEST_F(FinanceReportTest, ThePrintedReportShowsPerformancesLevelsAndTotals) {
    choosePerformances(form->SearchProductBox, {"F0000002", "F0000001"});
    choosePeriod(form->CreateReportBox, QDate(2031, 3, 1), QDate(2031, 3, 31));
    saveScreenshot(form.get(), QStringLiteral("finance-form"));
    const QString pdf = QDir(folder.path()).filePath(QStringLiteral("finance.pdf"));
    ASSERT_EQ(generateAndExport([this] { click(generateButton(form.get())); }, pdf,
                                QStringLiteral("finance-preview")),
              1);
    const QStringList lines = pdfLines(pdf);
    // The lines must appear in this order. The closing total adds up the face values 400 + 170 +
    // 120 + 0 = 690, and 655 / 690 gives the discount of 94.93.
    expectLinesInOrder(lines, {
                                  "销售财务总报表",
                                  "演出场次：2 场 演出时间：2031-03-05 ～ 2031-03-20",
                                  "统计期间：2031-03-01 至 2031-03-31 制表人：演示操作员",
                                  "票价等级 销售大类 销售张数 票面额 实际收入 折扣(%) 税后收入",
                                  "1 正价 4 400.00 385.00 96.25",
                                  "1 优惠/套票 2 170.00 170.00 100",
                                  "1 等小计（税率 5%） 6 570.00 555.00 527.25",
                                  "2 正价 2 120.00 100.00 83.33",
                                  "2 赠票 1 0.00 0.00 0",
                                  "2 等小计（税率 5%） 3 120.00 100.00 95.00",
                                  "合计 9 690.00 655.00 94.93 622.25",
                                  "所有销售税后总额：622.25 元（实际收入 655.00 元）",
                                  "第 1 页 / 共 1 页",
                              });
    // Checks that the PDF uses this font for its Chinese text.
    EXPECT_TRUE(pdfFonts(pdf).contains(QStringLiteral("NotoSansCJKsc")));
}

TEST_F(FinanceReportTest, AMissingTemplateEndsTheRunSayingWhichItIs) {
    // The template is removed after the form has opened, so this also shows that it is looked for
    // when the report runs.
    ASSERT_TRUE(QFile::remove(folder.file(kTemplate)));
    choosePerformances(form->SearchProductBox, {"F0000001"});
    form->CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
    EXPECT_EQ(generate(), 0);
    // The run ends, and the user is told which template is missing and where.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_TRUE(
        messages.messages()[0].text.contains(QStringLiteral("SaleFinancialCollectReport.rep")))
        << messages.messages()[0].text.toStdString();
    messages.clear();
    // The data is fetched before the template is needed, so the dataset is filled although no
    // report is shown.
    EXPECT_GT(dm().cdsReport.RecordCount(), 0) << "the query still ran";
}

// A quote inside a context value must stay part of the value. Each one is doubled in the
// statement, so the whole text is compared with NODECODE as a single literal.
TEST_F(FinanceReportTest, ContextValuesEnterTheStatementQuoted) {
    TQELContext context = demoLogin();
    context.NodeCode = QStringLiteral("01' or '1'='1");
    form->SnapIn->SetContext(context.AsString());
    // The context travels as text through AsString and SetContext, and the quotes have to survive
    // that trip unchanged.
    EXPECT_EQ(dm().QELContext.NodeCode, context.NodeCode);
    EXPECT_TRUE(dm().SaleReportSql(QStringLiteral("'F0000001'"), QStringLiteral("a'b"),
                                   QString::fromLatin1(kOpenBoundText))
                    .contains(QStringLiteral("'01'' or ''1''=''1'")));
    choosePerformances(form->SearchProductBox, {"F0000001"});
    // No node has this odd code, so the run ends with the prompt for no records. Were the quotes
    // not doubled, the condition would hold for other rows and a report would appear.
    EXPECT_EQ(generate(), 0);
    EXPECT_TRUE(messages.contains(MessageKind::Prompt, QStringLiteral("无记录")));
}

// Without the tax table the statement fails during the run. One error message is expected, and no
// override cursor may be left, or the form would go on looking busy.
TEST_F(FinanceReportTest, AFailingStatementIsShownAndTheFormStaysUsable) {
    exec(database.db(), QStringLiteral("drop table QEL_TAX_RATE"));
    choosePerformances(form->SearchProductBox, {"F0000001"});
    EXPECT_EQ(generate(), 0);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("错误"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Loads the built plug-in and finds the form's parts by object name, so renaming one of these
// widgets breaks the test. It uses no fixture and seeds no sales.
TEST(FinanceReportPluginTest, GivesTheMainFormWithItsSnapIn) {
    const std::unique_ptr<QWidget> form =
        reportPluginForm(QStringLiteral(FINANCEREPORT_PLUGIN), QStringLiteral("financereport"),
                         QStringLiteral("销售财务总报表"));
    ASSERT_TRUE(form);
    for (const char* name :
         {"QELPanel4", "SearchProductBox", "Panel2", "Panel1", "CreateReportBox"})
        EXPECT_NE(form->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
}

// Checks the report against plain sums over the ledger, with all listed performances selected, so
// it doesn't rest on figures worked out by hand.
TEST_F(FinanceReportTest, TheDemoLedgerAddsUpToTheTablesTotals) {
    click(child<QPushButton>(form.get(), QStringLiteral("btnSelectAll")));
    form->CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
    // These conditions have to match the rows the report counts and the performances the form
    // lists for the demo login; if either rule changes, this text must change with it.
    const QString where = QStringLiteral(
        "from QEL_REPORT_SHOW where NODECODE = '01' and ISPLACERESERVE = 'N' and AMOUNT <> 0 "
        "and PRODUCTCODE in (select PRODUCTCODE from QEL_PRODUCT where NODECODE = '01' and "
        "DOMAINCODE = '01' and (PRODUCTOWNERGROUP = '01001' or CREATEGROUP = '01001'))");
    const double money =
        scalar(database.db(), QStringLiteral("select sum(PRICE) ") + where).toDouble();
    const qint64 tickets =
        scalar(database.db(), QStringLiteral("select sum(AMOUNT) ") + where).toLongLong();
    ASSERT_GT(tickets, 0);
    const QString pdf = QDir(folder.path()).filePath(QStringLiteral("demo.pdf"));
    ASSERT_EQ(generateAndExport([this] { click(generateButton(form.get())); }, pdf,
                                QStringLiteral("finance-demo")),
              1)
        << (messages.isEmpty() ? std::string() : messages.messages()[0].text.toStdString());
    double listedMoney = 0, listedTickets = 0, afterTax = 0;
    QString level;
    for (const Row& r : reportRows()) {
        listedMoney += r.money;
        listedTickets += r.amount;
        // Works because the rows of a level stand together; were they scattered, a level's income
        // would be added more than once.
        if (r.level != level) // each level's after-tax income once
            afterTax += r.afterTax;
        level = r.level;
    }
    EXPECT_DOUBLE_EQ(listedTickets, double(tickets));
    // The report rounds the money of each row to cents, so the allowed difference grows with the
    // number of rows.
    EXPECT_NEAR(listedMoney, money, 0.01 * reportRows().size());
    // The grand total and the sum of the levels' after-tax income differ at most by a cent a level.
    EXPECT_NEAR(reportRows().front().total, afterTax, 0.01 * dm().cdsTotalReport.RecordCount());
    // 0.95 is what the demo's tax rate of 5 % leaves; the tolerance covers the rounding of each
    // level.
    EXPECT_NEAR(reportRows().front().total, money * 0.95, 0.01 * dm().cdsTotalReport.RecordCount());
    // The closing line of the print starts with the total of the tickets, which must equal the
    // ledger's own sum.
    EXPECT_GE(lineWith(pdfLines(pdf), QStringLiteral("合计 %1").arg(tickets)), 0);
}

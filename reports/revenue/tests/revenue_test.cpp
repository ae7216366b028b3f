#include "pdftext.h"
#include "reporttest.h"
#include "screentest.h"
#include "testsupport.h"
#include "uCDMonthProfitReport.h"
#include "uUIMonthProfitReport.h"
#include "vshowreport.h"

#include "core/context.h"
#include "core/datetimetext.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"
#include "ui/uiseams.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace qel;
using namespace qel::revenuereport;
using namespace qel::test;

namespace {

// SetUp installs these anew for every test, so a test may delete one to see how the form copes.
const QStringList kTemplates = {QStringLiteral("MonthProfitReport.rep"),
                                QStringLiteral("MonthProfitReport_rent.rep"),
                                QStringLiteral("MonthProfitReport_product.rep")};

// One performance (or rental) of the test's own.
struct Show {
    const char* code;
    const char* name;
    const char* happen;
    // The cases expect shows with status 5 and 6 in the report and the one with status 9 left out.
    int status;
    const char* type; // nullptr: NULL (a performance)
    double rentFee;   // < 0: NULL
    // A match of either the owner or the creating group with the login's group is enough: T0000007
    // belongs to 02001 but was created by 01001, and it is reported.
    const char* owner;
    const char* createGroup;
    const char* domain;
};

// Each arg call fills the lowest places still open, so the calls must follow the numbers: four
// texts for %1 to %4, the status for %5, the rest for %6 to %9. The texts are not escaped and must
// contain no quote. Type and fee bring their own quotes or the word null, so those places are
// unquoted in the statement.
void addShow(QSqlDatabase& db, const Show& s) {
    const QString type =
        s.type ? QStringLiteral("'%1'").arg(QLatin1String(s.type)) : QStringLiteral("null");
    // A fee of 0 would be stored as 0, which is why NULL needs a negative marker. The conversion
    // keeps six significant digits, enough for 30000.
    const QString fee = s.rentFee < 0 ? QStringLiteral("null") : QString::number(s.rentFee);
    exec(db, QStringLiteral("insert into QEL_PRODUCT (NODECODE, PRODUCTCODE, CNAME, HAPPENTIME, "
                            "DOMAINCODE, STATUS, "
                            "PRODUCTOWNERGROUP, PRODUCTTYPE, PRODUCTRENTFEE, CREATEGROUP) values "
                            "('01', '%1', '%2', '%3', '%4', %5, '%6', %7, %8, '%9')")
                 .arg(QLatin1String(s.code), QString::fromUtf8(s.name), QLatin1String(s.happen),
                      QLatin1String(s.domain))
                 .arg(s.status)
                 .arg(QLatin1String(s.owner), type, fee, QLatin1String(s.createGroup)));
}

// The price is the money of the whole row, not of one ticket. The account time is 1 March 2031 for
// every sale, even for shows in February or April, so the tests of the period show that rows are
// chosen by performance time.
void addSale(QSqlDatabase& db, const char* code, int amount, double price,
             const char* reserve = "N") {
    exec(db,
         QStringLiteral(
             "insert into QEL_REPORT_SHOW (NODECODE, PRODUCTCODE, AMOUNT, PRICE, ISPLACERESERVE, "
             "ACCOUNTTIME) values ('01', '%1', %2, %3, '%4', '2031-03-01 10:00:00')")
             .arg(QLatin1String(code))
             .arg(amount)
             .arg(price)
             .arg(QLatin1String(reserve)));
}

// March 2031, far from the demo node's own shows.
void addMarchShows(QSqlDatabase& db) {
    // T0000001 is the plain case, and the others vary it to test one rule or another. T0000008 has
    // the same groups as T0000007 but status 9, T0000009 is in another domain, and T0000010 to
    // T0000012 lie at the edges of a month.
    const std::vector<Show> shows = {
        {"T0000001", "测试话剧甲", "2031-03-05 19:30:00", 5, "1", -1, "01001", "01001", "01"},
        {"T0000002", "测试音乐会乙", "2031-03-10 19:30:00", 6, nullptr, -1, "01001", "01001", "01"},
        {"T0000003", "测试租场丙", "2031-03-12 14:00:00", 5, "2", 30000, "01001", "01001", "01"},
        {"T0000004", "无销售演出", "2031-03-15 19:30:00", 5, "1", -1, "01001", "01001", "01"},
        {"T0000005", "无记录演出", "2031-03-16 19:30:00", 5, "1", -1, "01001", "01001", "01"},
        {"T0000006", "别家演出", "2031-03-17 19:30:00", 5, "1", -1, "02001", "02001", "01"},
        {"T0000007", "本组创建的代理演出", "2031-03-18 19:30:00", 5, "1", -1, "02001", "01001",
         "01"},
        {"T0000008", "已取消演出", "2031-03-19 19:30:00", 9, "1", -1, "02001", "01001", "01"},
        {"T0000009", "别域演出", "2031-03-20 19:30:00", 5, "1", -1, "01001", "01001", "02"},
        {"T0000010", "月末夜场", "2031-03-31 23:30:00", 5, "1", -1, "01001", "01001", "01"},
        {"T0000011", "四月首场", "2031-04-01 00:00:00", 5, "1", -1, "01001", "01001", "01"},
        {"T0000012", "二月末场", "2031-02-28 23:59:59", 5, "1", -1, "01001", "01001", "01"},
        {"T0000013", "五月演出", "2031-05-01 19:30:00", 5, "1", -1, "02001", "01001", "02"},
    };
    for (const Show& s : shows)
        addShow(db, s);
    // Two rows for one show, so the report has to add them up: 3 + 2 = 5 tickets and 300 + 150.5 =
    // 450.5.
    addSale(db, "T0000001", 3, 300);
    addSale(db, "T0000001", 2, 150.5);
    addSale(db, "T0000001", 5, 0, "Y"); // house seats: left out
    addSale(db, "T0000002", 4, 800);
    // The rental has a sale row of one ticket and no money, yet the report must leave both columns
    // empty and give only the fee.
    addSale(db, "T0000003", 1, 0);
    // A row with amount 0 must count as no sale. T0000005 gets no row here at all, and neither
    // show may appear in the report.
    addSale(db, "T0000004", 0, 0);
    addSale(db, "T0000006", 2, 200);
    addSale(db, "T0000007", 6, 720);
    addSale(db, "T0000008", 1, 100);
    addSale(db, "T0000009", 1, 100);
    addSale(db, "T0000010", 2, 360);
    addSale(db, "T0000011", 1, 100);
    addSale(db, "T0000012", 1, 100);
    addSale(db, "T0000013", 1, 100);
}

class RevenueReportTest : public ReportFormTest<TUIMonthProfitReport> {
protected:
    void SetUp() override {
        ReportFormTest::SetUp();
        // A fatal failure inside a helper only leaves that helper; the wrapper makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(
            installTemplates(folder, QStringLiteral(REVENUE_TEMPLATE_DIR), kTemplates));
        form = std::make_unique<TUIMonthProfitReport>();
        form->SnapIn->SetContext(demoLogin().AsString());
        form->resize(870, 640);
        form->show();
        // The tests click the button and take screenshots, so the window has to be on screen
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Sets the conditions as a user would and clicks the button, so the form's own handler runs.
    // The click is handled before the call returns, and results can be checked at once. Type 0 is
    // everything, 1 the rentals, 2 the performances.
    void generate(int type, const QDate& from, const QDate& to) {
        form->ComboBox1->setCurrentIndex(type);
        form->dtBegin->setDate(from);
        form->dtEnd->setDate(to);
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    }

    // Leaves the cursor past the last row, so a test that reads fields afterwards has to position
    // it with Locate first.
    QStringList reportCodes() {
        QStringList codes;
        ClientDataSet& cds = dm().cdsReport;
        for (cds.First(); !cds.Eof(); cds.Next())
            codes.append(cds.FieldByName(QStringLiteral("PRODUCTCODE")).AsString());
        return codes;
    }

    // The returned path is in the test's own folder, where the file can be read again under the
    // same name.
    QString exportPdf(const QString& name) {
        const QString path = QDir(folder.path()).filePath(name);
        exportThroughPreview(form->Preview, path);
        // Kept with the screenshots, for a person to look at the pages.
        keepWithScreenshots(path, QStringLiteral("revenue-") + name);
        return path;
    }
};

} // namespace

TEST_F(RevenueReportTest, EachReportTypeGivesItsRowsInPerformanceTimeOrder) {
    addMarchShows(database.db());
    struct Case {
        int type;
        QStringList codes;
    };
    // Types 1 and 2 split the rows of type 0 between them. T0000002 has no type and counts as a
    // performance. Missing on purpose are the shows without tickets sold, the other group's, the
    // cancelled one, the other domain's and those outside March.
    const std::vector<Case> cases = {
        {0, {"T0000001", "T0000002", "T0000003", "T0000007", "T0000010"}},
        {1, {"T0000003"}},
        {2, {"T0000001", "T0000002", "T0000007", "T0000010"}},
    };
    for (const Case& c : cases) {
        generate(c.type, QDate(2031, 3, 1), QDate(2031, 3, 31));
        EXPECT_EQ(reportCodes(), c.codes) << "type " << c.type;
        EXPECT_TRUE(messages.isEmpty()) << "type " << c.type;
        ASSERT_NE(form->Preview->Document(), nullptr);
        EXPECT_TRUE(form->Preview->ControlsEnabled());
        EXPECT_EQ(form->Preview->DataSet(), &dm().cdsReport);
    }
    // Under "所有" a rental carries only its fee; a performance its tickets and money.
    generate(0, QDate(2031, 3, 1), QDate(2031, 3, 31));
    ClientDataSet& cds = dm().cdsReport;
    ASSERT_TRUE(cds.Locate(QStringLiteral("PRODUCTCODE"), QStringLiteral("T0000003")));
    // The columns must be NULL, not 0.
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("AMOUNT")).IsNull());
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("PRICE")).IsNull());
    EXPECT_DOUBLE_EQ(cds.FieldByName(QStringLiteral("PRODUCTRENTFEE")).AsFloat(), 30000);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("PRODUCTNAME")).AsString(),
              QStringLiteral("测试租场丙"));
    ASSERT_TRUE(cds.Locate(QStringLiteral("PRODUCTCODE"), QStringLiteral("T0000001")));
    // With the five house seats counted, the sum would be 10.
    EXPECT_DOUBLE_EQ(cds.FieldByName(QStringLiteral("AMOUNT")).AsFloat(), 5)
        << "house seats are left out";
    EXPECT_DOUBLE_EQ(cds.FieldByName(QStringLiteral("PRICE")).AsFloat(), 450.5);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("HAPPENTIME")).AsDateTime(),
              QDateTime(QDate(2031, 3, 5), QTime(19, 30)));
    ASSERT_TRUE(cds.Locate(QStringLiteral("PRODUCTCODE"), QStringLiteral("T0000002")));
    EXPECT_DOUBLE_EQ(cds.FieldByName(QStringLiteral("AMOUNT")).AsFloat(), 4)
        << "an empty type is a performance";
    EXPECT_EQ(cds.FieldByName(QStringLiteral("AMOUNT")).DisplayLabel(), QStringLiteral("张数"));
}

// Begin and end are the same date, so a row is found only if the window runs from midnight to the
// last second of that day, both included.
TEST_F(RevenueReportTest, AOneDayWindowCoversTheWholeDay) {
    addMarchShows(database.db());
    struct Case {
        QDate day;
        QStringList codes;
    };
    // T0000010 and T0000011 are thirty minutes apart on either side of midnight, so a window that
    // is too long by that much would return both.
    const std::vector<Case> cases = {
        {QDate(2031, 3, 31), {"T0000010"}}, // 23:30, past the old " 23:59"-less compare too
        {QDate(2031, 4, 1), {"T0000011"}},  // 00:00:00 sharp
        {QDate(2031, 2, 28), {"T0000012"}}, // 23:59:59, the last second
        {QDate(2031, 3, 5), {"T0000001"}},
    };
    for (const Case& c : cases) {
        generate(0, c.day, c.day);
        EXPECT_EQ(reportCodes(), c.codes) << c.day.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(RevenueReportTest, AnEmptyResultPromptsAndShowsNoReport) {
    addMarchShows(database.db());
    generate(0, QDate(2032, 1, 1), QDate(2032, 1, 31));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0],
              (Message{MessageKind::Prompt, QStringLiteral("无记录，请重新查询！"),
                       QStringLiteral("操作提示")}));
    EXPECT_EQ(form->Preview->Document(), nullptr);
    EXPECT_FALSE(form->Preview->ControlsEnabled());

    // After a report, an empty query disables the preview's controls.
    generate(0, QDate(2031, 3, 1), QDate(2031, 3, 31));
    EXPECT_TRUE(form->Preview->ControlsEnabled());
    generate(1, QDate(2031, 3, 13), QDate(2031, 3, 31));
    EXPECT_EQ(messages.messages().size(), 2);
    EXPECT_FALSE(form->Preview->ControlsEnabled());
}

TEST_F(RevenueReportTest, AMissingTemplateShowsNoReportAndSaysWhichItIs) {
    addMarchShows(database.db());
    // Only the rental report uses this template, so type 0 still works further down.
    ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("MonthProfitReport_rent.rep"))));
    generate(1, QDate(2031, 3, 1), QDate(2031, 3, 31));
    EXPECT_EQ(reportCodes(), QStringList{QStringLiteral("T0000003")}) << "the query still ran";
    // The run ends, and the user is told which template is missing and where.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_TRUE(messages.messages()[0].text.contains(QStringLiteral("MonthProfitReport_rent.rep")))
        << messages.messages()[0].text.toStdString();
    // Cleared so that the count at the end covers only the second failure.
    messages.clear();
    EXPECT_EQ(form->Preview->Document(), nullptr);
    EXPECT_FALSE(form->Preview->ControlsEnabled());

    // With a report shown, the preview keeps it and its controls.
    generate(0, QDate(2031, 3, 1), QDate(2031, 3, 31));
    const auto shown = form->Preview->Document();
    ASSERT_NE(shown, nullptr);
    // The same document object must still be shown, so a run that fails may not clear the preview
    // first.
    generate(1, QDate(2031, 3, 1), QDate(2031, 3, 31));
    EXPECT_EQ(form->Preview->Document(), shown);
    EXPECT_TRUE(form->Preview->ControlsEnabled());
    EXPECT_EQ(messages.messages().size(), 1) << "the missing template, said again";
}

TEST_F(RevenueReportTest, ThePdfShowsTitlesRowsAndTotalsOfTheDemoData) {
    // The demo node's shows of the last 30 days, summed straight from the tables.
    const QDate from = QDate::currentDate().addDays(-30), to = QDate::currentDate();
    // The statement applies the report's rules independently: house seats, domain, status, sold
    // amount and either group. Agreement with the report therefore means that two separate queries
    // give the same figures.
    const QString where =
        QStringLiteral(
            "from QEL_PRODUCT p join QEL_REPORT_SHOW r on r.productcode = p.productcode and "
            "r.nodecode = p.nodecode where p.happentime >= '%1' and p.happentime <= '%2' and "
            "r.ISPLACERESERVE = 'N' and p.DOMAINCODE = '01' and p.STATUS in (5, 6) and r.amount > "
            "0 "
            "and (p.PRODUCTOWNERGROUP = '01001' or p.CREATEGROUP = '01001')")
            .arg(dayStartText(from), dayEndText(to));
    // In SQL a comparison of NULL with '2' is not true, so shows without a type would be lost
    // without the first test.
    const QString performances =
        QStringLiteral(" and (p.PRODUCTTYPE is null or p.PRODUCTTYPE <> '2')");
    // The join gives one row per sale, so the shows have to be counted as distinct codes.
    const int shows =
        scalar(database.db(), QStringLiteral("select count(distinct p.productcode) ") + where)
            .toInt();
    const qint64 tickets =
        scalar(database.db(), QStringLiteral("select sum(r.amount) ") + where + performances)
            .toLongLong();
    const double takings =
        scalar(database.db(), QStringLiteral("select sum(r.price) ") + where + performances)
            .toDouble();
    // With no shows in the window the row loop below would check nothing, so the test stops here.
    ASSERT_GT(shows, 1) << "the demo data has shows in the last 30 days";
    ASSERT_GT(tickets, 0);

    form->FormShow(); // the default window: the last 30 days
    form->ComboBox1->setCurrentIndex(2);
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(messages.isEmpty());
    saveScreenshot(form.get(), QStringLiteral("revenue-preview-demo"));
    const QStringList lines = pdfLines(exportPdf(QStringLiteral("product.pdf")));
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_GE(lineWith(lines, QStringLiteral("月营收报表")), 0) << all.toStdString();
    EXPECT_GE(lineWith(lines, QStringLiteral("（演出）")), 0) << all.toStdString();
    EXPECT_GE(lineWith(lines, QStringLiteral("统计期间：%1 至 %2")
                                  .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate))),
              0)
        << all.toStdString();
    EXPECT_GE(lineWith(lines, QStringLiteral("制表人：演示操作员")), 0) << all.toStdString();
    // One line per performance, with its tickets and money as the dataset has them.
    ClientDataSet& cds = dm().cdsReport;
    EXPECT_EQ(cds.RecordCount(), shows);
    // Each search starts after the line found before, so the PDF must list the shows in the order
    // of the data set. A miss returns a negative index, and the max then keeps the position where
    // it was.
    int at = 0;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        // The English locale writes money the way the template prints it, with a comma for
        // thousands and two decimals, as in 2,330.50.
        const QString line =
            QStringLiteral("%1 %2 %3 %4")
                .arg(cds.FieldByName(QStringLiteral("PRODUCTNAME")).AsString(),
                     cds.FieldByName(QStringLiteral("HAPPENTIME"))
                         .AsDateTime()
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                .arg(cds.FieldByName(QStringLiteral("AMOUNT")).AsInteger())
                .arg(QLocale(QLocale::English)
                         .toString(cds.FieldByName(QStringLiteral("PRICE")).AsFloat(), 'f', 2));
        const int found = lineWith(lines, line, at);
        EXPECT_GE(found, 0) << line.toStdString() << "\n" << all.toStdString();
        at = std::max(at, found + 1);
    }
    const QString total = QStringLiteral("合计（%1 场） %2 %3")
                              .arg(shows)
                              .arg(tickets)
                              .arg(QLocale(QLocale::English).toString(takings, 'f', 2));
    EXPECT_GE(lineWith(lines, total), 0) << total.toStdString() << "\n" << all.toStdString();
    // The Chinese text needs a font with those characters, so the PDF must name this one among its
    // fonts.
    const QString fonts = pdfFonts(QDir(folder.path()).filePath(QStringLiteral("product.pdf")));
    EXPECT_TRUE(fonts.contains(QStringLiteral("NotoSansCJKsc"))) << fonts.toStdString();
}

TEST_F(RevenueReportTest, ThePdfOfAllTypesSumsTicketsMoneyAndRentalFees) {
    addMarchShows(database.db());
    generate(0, QDate(2031, 3, 1), QDate(2031, 3, 31));
    saveScreenshot(form.get(), QStringLiteral("revenue-preview-all"));
    const QStringList lines = pdfLines(exportPdf(QStringLiteral("all.pdf")));
    const QString all = lines.join(QLatin1Char('\n'));
    // The tickets are 5 + 4 + 6 + 2 = 17 and the money is 450.50 + 800 + 720 + 360 = 2,330.50. The
    // rental counts as one of the five shows but adds only its fee, which gives 2,330.50 + 30,000
    // = 32,330.50 in all. Its own line goes straight from the type to the fee because tickets and
    // money are empty.
    for (const char* expected : {
             "（演出与租场）",
             "统计期间：2031-03-01 至 2031-03-31",
             "2031 年 3 月",
             "1 测试话剧甲 2031-03-05 19:30 演出 5 450.50",
             "2 测试音乐会乙 2031-03-10 19:30 演出 4 800.00",
             "3 测试租场丙 2031-03-12 14:00 租场 30,000.00",
             "4 本组创建的代理演出 2031-03-18 19:30 演出 6 720.00",
             "5 月末夜场 2031-03-31 23:30 演出 2 360.00",
             "本月小计（5 场） 17 2,330.50 30,000.00",
             "合计（5 场） 17 2,330.50 30,000.00",
             "营收总额（票款 + 租场费）：32,330.50 元",
             "第 1 页 / 共 1 页",
         }) {
        EXPECT_GE(lineWith(lines, QString::fromUtf8(expected)), 0) << expected << "\n"
                                                                   << all.toStdString();
    }
    // The rental template has no type column, so the same show gives a shorter line here.
    generate(1, QDate(2031, 3, 1), QDate(2031, 3, 31));
    const QStringList rent = pdfLines(exportPdf(QStringLiteral("rent.pdf")));
    EXPECT_GE(lineWith(rent, QStringLiteral("1 测试租场丙 2031-03-12 14:00 30,000.00")), 0)
        << rent.join('\n').toStdString();
    EXPECT_GE(lineWith(rent, QStringLiteral("租场费收入合计：30,000.00 元")), 0)
        << rent.join('\n').toStdString();
}

TEST_F(RevenueReportTest, ContextValuesEnterTheStatementQuoted) {
    addMarchShows(database.db());
    TQELContext context = demoLogin();
    // Put into the statement unquoted, this value would close the text early and add a condition
    // that is always true. Quoted, it is just the name of a domain that no show has, so the result
    // is empty.
    context.DomainCode = QStringLiteral("01' or '1'='1");
    form->SnapIn->SetContext(context.AsString());
    EXPECT_EQ(dm().QELContext.DomainCode, context.DomainCode)
        << "the context change reaches the data module";
    generate(0, QDate(2031, 3, 1), QDate(2031, 3, 31));
    EXPECT_EQ(dm().cdsReport.RecordCount(), 0);
    EXPECT_TRUE(messages.contains(MessageKind::Prompt, QStringLiteral("无记录")));
    // A quote in the begin text has to be doubled too: a'b becomes 'a''b'.
    EXPECT_TRUE(dm().SaleReportSql(QStringLiteral("a'b"), QStringLiteral("c"))
                    .contains(QStringLiteral("'a''b'")));
}

TEST_F(RevenueReportTest, TheFormStartsOnTheLastThirtyDaysAndScrollsThePreviewWithTheWheel) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("月营收报表"));
    EXPECT_EQ(form->dtBegin->date(), QDate::currentDate().addDays(-30));
    EXPECT_EQ(form->dtEnd->date(), QDate::currentDate());
    EXPECT_EQ(form->ComboBox1->count(), 3);
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("所有"));
    EXPECT_EQ(form->BitBtn1->text(), QStringLiteral("生成报表"));

    addMarchShows(database.db());
    for (int i = 0; i < 60; ++i) { // enough rows for a few pages
        // The number is padded to seven digits, so i = 5 gives W0000005, as long as the other
        // codes. The byte array has to outlive both calls, because Show keeps only a pointer to
        // its data.
        const QByteArray code = QStringLiteral("W%1").arg(i, 7, 10, QLatin1Char('0')).toLatin1();
        addShow(database.db(), {code.constData(), "加演", "2031-03-20 19:30:00", 5, "1", -1,
                                "01001", "01001", "01"});
        addSale(database.db(), code.constData(), 1, 100);
    }
    generate(0, QDate(2031, 3, 1), QDate(2031, 3, 31));
    ASSERT_NE(form->Preview->Document(), nullptr);
    ASSERT_GE(form->Preview->Document()->pageCount(), 2);
    QScrollBar* vertical = form->Preview->VertScrollBar();
    // Starting at the top makes the expected position after one notch exactly one step.
    vertical->setValue(0);
    const int step = form->Preview->GetWheelInc(Qt::NoModifier);
    QWidget* viewport = form->Preview->PageView()->viewport();
    const QPoint at(viewport->width() / 2, viewport->height() / 2);
    // Qt reports one notch of an ordinary wheel as 120, negative when turned towards the user. The
    // event goes to the viewport because that is where the mouse is when it is over the pages. A
    // position of exactly one step also shows that the view did not scroll a second time by
    // itself.
    QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    EXPECT_EQ(vertical->value(), step);
    QWheelEvent up(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    EXPECT_EQ(vertical->value(), 0);

    // With Ctrl the page moves sideways (at a zoom wider than the view).
    form->Preview->PageView()->setZoom(2.0);
    QScrollBar* horizontal = form->Preview->HorzScrollBar();
    horizontal->setValue(0);
    // Read again here because the zoom may have moved the vertical position.
    const int before = vertical->value();
    EXPECT_TRUE(form->FormMouseWheelDown(Qt::ControlModifier));
    EXPECT_EQ(horizontal->value(), form->Preview->GetWheelInc(Qt::ControlModifier));
    EXPECT_EQ(vertical->value(), before);
}

// Works without the fixture, because only the built library is checked: that it loads and gives a
// form under the expected name and caption.
TEST(RevenueReportPluginTest, GivesTheMainFormWithItsSnapIn) {
    const std::unique_ptr<QWidget> form =
        reportPluginForm(QStringLiteral(REVENUEREPORT_PLUGIN), QStringLiteral("revenuereport"),
                         QStringLiteral("月营收报表"));
    ASSERT_TRUE(form);
    // The plug-in carries its own copy of the classes: compare by name.
    auto* preview = form->findChild<QWidget*>(QStringLiteral("Preview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_STREQ(preview->metaObject()->className(), "qel::TVShowReport");
}

TEST_F(RevenueReportTest, AFailingStatementIsShownAndTheFormStaysUsable) {
    // Without the sales table the real statement fails in the database itself, so the error takes
    // the same way to the user as in normal use.
    exec(database.db(), QStringLiteral("drop table QEL_REPORT_SHOW"));
    generate(0, QDate(2031, 3, 1), QDate(2031, 3, 31));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("错误"));
    EXPECT_FALSE(messages.messages()[0].text.isEmpty());
    EXPECT_EQ(form->Preview->Document(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";
}

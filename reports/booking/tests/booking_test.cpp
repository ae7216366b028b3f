#include "createreportbox.h"
#include "pdftext.h"
#include "qelvtuser.h"
#include "reportframe.h"
#include "reporttest.h"
#include "screentest.h"
#include "searchproductbox.h"
#include "testsupport.h"
#include "uCDBookingMoneyReport.h"
#include "uUIBookingMoneyReport.h"
#include "vshowreport.h"

#include "core/context.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPluginLoader>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

using namespace qel;
using namespace qel::bookingreport;
using namespace qel::test;

namespace {

// Shows of the test's own in 2031, at two places of its own, each with sections
// "A区" and "B区"; 测试话剧 plays at both places.
void addShows(QSqlDatabase& db) {
    exec(db, QStringLiteral("insert into QEL_PLACE (NODECODE, PLACECODE, CNAME) values "
                            "('01', 'TP001', '东剧场'), ('01', 'TP002', '西剧场')"));
    struct Show {
        const char *code, *name, *place, *happen, *owner;
    };
    // 测试话剧 exists twice, as T0000001 and T0000003, to show that the place separates two
    // performances of one name. T0000004 belongs to another group, 02001, and must still be
    // offered in the list.
    const Show shows[] = {
        {"T0000001", "测试话剧", "TP001", "2031-03-05 19:30:00", "01001"},
        {"T0000002", "测试音乐会", "TP001", "2031-03-06 19:30:00", "01001"},
        {"T0000003", "测试话剧", "TP002", "2031-03-07 19:30:00", "01001"},
        {"T0000004", "别家演出", "TP002", "2031-03-08 19:30:00", "02001"},
    };
    for (const Show& s : shows) {
        // The placeholders follow the column order, where the time precedes the place, unlike the
        // fields of Show.
        exec(db,
             QStringLiteral("insert into QEL_PRODUCT (NODECODE, PRODUCTCODE, CNAME, HAPPENTIME, "
                            "PLACECODE, DOMAINCODE, STATUS, PRODUCTOWNERGROUP, CREATEGROUP) "
                            "values ('01', '%1', '%2', '%3', '%4', '01', 5, '%5', '%5')")
                 .arg(QLatin1String(s.code), QString::fromUtf8(s.name), QLatin1String(s.happen),
                      QLatin1String(s.place), QLatin1String(s.owner)));
        // Another node's show of the same code, with a section of the same code.
        exec(db, QStringLiteral("insert into QEL_SECTION_SHOW (NODECODE, PRODUCTCODE, "
                                "SECTIONCODE, CNAME) values ('02', '%1', 'TSA', '别的节点分区')")
                     .arg(QLatin1String(s.code)));
        // Codes TSA and TSB with the names A区 and B区. TSA also exists in node 02, so a join that
        // forgot the node would bring in the foreign section.
        for (const char* section : {"A", "B"})
            exec(db, QStringLiteral("insert into QEL_SECTION_SHOW (NODECODE, PRODUCTCODE, "
                                    "SECTIONCODE, CNAME) values ('01', '%1', 'TS%2', '%2区')")
                         .arg(QLatin1String(s.code), QLatin1String(section)));
    }
}

// The section is given as its letter and stored as TSA or TSB. The defaults, status B and node 01,
// make an order that the report counts; pass other values for one it has to leave out.
void addOrder(QSqlDatabase& db, const char* code, const char* product, const char* section,
              const char* user, int seats, const char* created, const char* status = "B",
              const char* node = "01") {
    // The first arg() fills %1 to %5 at once; each later call then fills the lowest number left,
    // so seats must come before user and time.
    exec(db, QStringLiteral("insert into QEL_ORDER_SHOW (NODECODE, ORDERCODE, PRODUCTCODE, "
                            "SECTIONCODE, ORDERSTATUS, SEATCOUNT, CREATEUSER, CREATETIME) values "
                            "('%1', '%2', '%3', 'TS%4', '%5', %6, '%7', '%8')")
                 .arg(QLatin1String(node), QLatin1String(code), QLatin1String(product),
                      QLatin1String(section), QLatin1String(status))
                 .arg(seats)
                 .arg(QLatin1String(user), QLatin1String(created)));
}

// 张伟 (zhangwei) and 李娜 (lina) book; demo's own orders stay out of the choice.
void addOrders(QSqlDatabase& db) {
    // This order and the next share staff, performance and section, so they have to merge into one
    // row of 2 + 3 = 5 seats.
    addOrder(db, "T1000001", "T0000001", "A", "zhangwei", 2, "2031-02-01 09:00:00");
    addOrder(db, "T1000002", "T0000001", "A", "zhangwei", 3, "2031-02-02 09:00:00");
    addOrder(db, "T1000003", "T0000001", "B", "zhangwei", 1, "2031-02-03 09:00:00");
    addOrder(db, "T1000004", "T0000002", "A", "zhangwei", 4, "2031-02-04 09:00:00");
    // The same performance name as T0000001 but at 西剧场, so its 5 seats must stay out of the rows
    // for 东剧场.
    addOrder(db, "T1000005", "T0000003", "B", "zhangwei", 5, "2031-02-05 09:00:00");
    // The first second of 10 February and, in the next order, the last second of 11 February: the
    // edges that the period test checks.
    addOrder(db, "T1000006", "T0000002", "B", "lina", 6, "2031-02-10 00:00:00");
    addOrder(db, "T1000007", "T0000001", "A", "lina", 7, "2031-02-11 23:59:59");
    // From here on the orders must not be counted for 张伟 and 李娜: status A, status C, another user
    // and another node. Their seat numbers differ, so a wrong sum tells which one slipped in; with
    // this one the 5 would become 13.
    addOrder(db, "T1000008", "T0000001", "A", "zhangwei", 8, "2031-02-01 10:00:00", "A");
    addOrder(db, "T1000009", "T0000001", "A", "zhangwei", 9, "2031-02-01 11:00:00", "C");
    addOrder(db, "T1000010", "T0000001", "A", "demo", 10, "2031-02-01 12:00:00");
    addOrder(db, "T1000011", "T0000001", "A", "zhangwei", 11, "2031-02-01 13:00:00", "B", "02");
}

// One line of the result as the tests compare it; the defaulted operator== makes whole lists
// comparable.
struct Row {
    QString user, product, place, section;
    int seats;
    bool operator==(const Row&) const = default;
};
// Lets GoogleTest print a row readably when a comparison fails. It has to stay in the namespace of
// Row to be found.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.user.toStdString() << "/" << r.product.toStdString() << "/"
              << r.place.toStdString() << "/" << r.section.toStdString() << "/" << r.seats;
}

// Opens the form on a database that already holds the shows and orders above. previews records the
// preview windows, so a test can count them without anyone closing them by hand.
class BookingReportTest : public ReportFormTest<TUIBookingMoneyReport> {
protected:
    PreviewWindows previews;

    void SetUp() override {
        ReportFormTest::SetUp();
        // The data must be in place before openForm, because the form loads its lists on opening.
        addShows(database.db());
        addOrders(database.db());
        openForm(demoLogin());
    }

    void openForm(const TQELContext& context, Opening opening = Opening::ContextFirst) {
        openReportForm(form, QSize(1077, 499), context, opening);
    }

    // Reads cdsReport from first to last in its current order, so comparing the result checks the
    // sorting as well as the values. It moves the data set's cursor.
    QList<Row> rows() {
        QList<Row> out;
        ClientDataSet& cds = dm().cdsReport;
        for (cds.First(); !cds.Eof(); cds.Next())
            out.append({cds.FieldByName(QStringLiteral("USERNAME")).AsString(),
                        cds.FieldByName(QStringLiteral("PRODUCTNAME")).AsString(),
                        cds.FieldByName(QStringLiteral("PLACENAME")).AsString(),
                        cds.FieldByName(QStringLiteral("SECTIONNAME")).AsString(),
                        int(cds.FieldByName(QStringLiteral("SEATCOUNT")).AsInteger())});
        return out;
    }

    // Writes the current report into the test's folder and keeps a copy with the screenshots. A
    // failed export is recorded but does not stop the test; the path is returned either way.
    QString exportPdf(const QString& name) {
        const QString path = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(dm().fxRptBookingMoney.ExportPdf(path));
        keepWithScreenshots(path, QStringLiteral("booking-") + name);
        return path;
    }
};

} // namespace

// Both orders of hand-over fill the lists: the login before the first show (the
// host) and after it.
TEST_F(BookingReportTest, TheListsFillWhicheverComesFirstTheShowOrTheLogin) {
    // Each pass opens the form anew, so the second one does not profit from lists the first has
    // filled.
    for (const Opening opening : {Opening::ContextFirst, Opening::ShownFirst}) {
        openForm(demoLogin(), opening);
        EXPECT_GT(form->QELVTUser->topLevelItemCount(), 0);
        EXPECT_GT(form->SearchProductBox->ProductList()->topLevelItemCount(), 0);
        EXPECT_TRUE(form->CreateReportBox->Initialized());
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(BookingReportTest, CountsUnhandledOrdersPerStaffPerformancePlaceAndSection) {
    checkUsers({QStringLiteral("zhangwei"), QStringLiteral("lina")});
    checkProducts(
        {QStringLiteral("T0000001"), QStringLiteral("T0000002"), QStringLiteral("T0000003")});
    // Two null dates leave the period open at both ends.
    setPeriod(QDate(), QDate());
    // Has to be set before generate(), since the preview opens during that call.
    previews.onPreview = [&](QDialog& dialog) {
        saveScreenshot(&dialog, QStringLiteral("booking-preview"));
    };
    generate();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(previews.opened(), 1);
    // By user name, then place before performance name: 测试话剧 at 西剧场 forms a
    // group of its own after 测试音乐会. Handled, cancelled, other staff's and other
    // nodes' orders are left out.
    const QList<Row> expected = {
        {"张伟", "测试话剧", "东剧场", "A区", 5},   {"张伟", "测试话剧", "东剧场", "B区", 1},
        {"张伟", "测试音乐会", "东剧场", "A区", 4}, {"张伟", "测试话剧", "西剧场", "B区", 5},
        {"李娜", "测试话剧", "东剧场", "A区", 7},   {"李娜", "测试音乐会", "东剧场", "B区", 6},
    };
    EXPECT_EQ(rows(), expected);
    ASSERT_NE(previews.shown(), nullptr);
    // Compares the pointers: the preview has to show the very document the data module holds,
    // which is also the one exported below.
    EXPECT_EQ(previews.shown().get(), dm().fxRptBookingMoney.Document().get());

    const QStringList lines = pdfLines(exportPdf(QStringLiteral("staff.pdf")));
    // The subtotals of 张伟 are 5 + 1 = 6, then 4, then 5, which makes 15; those of 李娜 are 7 and 6,
    // which makes 13. 测试话剧 gets two subtotals under 张伟 because 测试音乐会 stands between its rows.
    // Lines may be left out of this list, as the performance headers of 李娜 are. The closing 1 is
    // the page number.
    expectLinesInOrder(lines,
                       {"员工预订门票汇总报表",
                        "演出计划 销售类型 门票类型 门票数",
                        "张伟",
                        "测试话剧",
                        "测试话剧 成人票 A区 5",
                        "测试话剧 成人票 B区 1",
                        "小计 6",
                        "测试音乐会",
                        "测试音乐会 成人票 A区 4",
                        "小计 4",
                        "测试话剧",
                        "测试话剧 成人票 B区 5",
                        "小计 5",
                        "合计 15",
                        "李娜",
                        "测试话剧 成人票 A区 7",
                        "小计 7",
                        "测试音乐会 成人票 B区 6",
                        "小计 6",
                        "合计 13",
                        "1"},
                       LineMatch::Whole);
    EXPECT_EQ(pdfPageCount(QDir(folder.path()).filePath(QStringLiteral("staff.pdf"))), 1);
}

TEST_F(BookingReportTest, GroupedByPerformanceEachPerformanceListsItsStaff) {
    checkUsers({QStringLiteral("zhangwei"), QStringLiteral("lina")});
    checkProducts(
        {QStringLiteral("T0000001"), QStringLiteral("T0000002"), QStringLiteral("T0000003")});
    setPeriod(QDate(), QDate());
    // Index 1 is 演出, the value the layout treats as grouping by performance.
    form->cbGroupBy->setCurrentIndex(1);
    generate();
    ASSERT_EQ(previews.opened(), 1);
    EXPECT_EQ(TCDBookingMoneyReport::GetcdsReportName(1),
              QStringLiteral("BookingMoneyReport_Product"));
    // The same six rows as in the staff grouping, now by place, then performance, then staff. 李娜
    // therefore comes between two performances of 张伟.
    const QList<Row> expected = {
        {"张伟", "测试话剧", "东剧场", "A区", 5},   {"张伟", "测试话剧", "东剧场", "B区", 1},
        {"李娜", "测试话剧", "东剧场", "A区", 7},   {"张伟", "测试音乐会", "东剧场", "A区", 4},
        {"李娜", "测试音乐会", "东剧场", "B区", 6}, {"张伟", "测试话剧", "西剧场", "B区", 5},
    };
    EXPECT_EQ(rows(), expected);
    const QStringList lines = pdfLines(exportPdf(QStringLiteral("performance.pdf")));
    // The totals are now per performance: 6 + 7 = 13, 4 + 6 = 10, and 5 for the show at 西剧场.
    // Together they give 28, as 15 + 13 did when grouped by staff.
    expectLinesInOrder(lines,
                       {"演出计划 销售类型 门票类型 门票数",
                        "测试话剧",
                        "张伟",
                        "测试话剧 成人票 A区 5",
                        "测试话剧 成人票 B区 1",
                        "小计 6",
                        "李娜",
                        "测试话剧 成人票 A区 7",
                        "小计 7",
                        "合计 13",
                        "测试音乐会",
                        "张伟",
                        "小计 4",
                        "李娜",
                        "小计 6",
                        "合计 10",
                        "测试话剧",
                        "张伟",
                        "测试话剧 成人票 B区 5",
                        "小计 5",
                        "合计 5"},
                       LineMatch::Whole);

    // Back to staff first: the statement's own order again.
    form->cbGroupBy->setCurrentIndex(0);
    generate();
    EXPECT_EQ(rows().first(), (Row{"张伟", "测试话剧", "东剧场", "A区", 5}));
    // The first row is the same in both groupings, so this one tells them apart: grouped by
    // performance, the third row belongs to 李娜.
    EXPECT_EQ(rows()[2], (Row{"张伟", "测试音乐会", "东剧场", "A区", 4}));
}

// 李娜 has one order on each of two days, so the seats returned show which day was let in. A bound
// takes in its whole day: a period ending on 11 February includes 23:59:59, and one starting on 10
// February includes midnight. When both match, 7 comes before 6 because the rows are sorted by
// performance name, not by time.
TEST_F(BookingReportTest, EachPeriodBoundCountsOnItsOwn) {
    checkUsers({QStringLiteral("lina")});
    checkProducts({QStringLiteral("T0000001"), QStringLiteral("T0000002")});
    // 测试话剧 (11 Feb 23:59:59), 测试音乐会 (10 Feb 00:00): their seats
    expectPeriods({{QDate(2031, 2, 11), QDate(), {7}},
                   {QDate(), QDate(2031, 2, 10), {6}},
                   {QDate(2031, 2, 10), QDate(2031, 2, 10), {6}},
                   {QDate(2031, 2, 11), QDate(2031, 2, 11), {7}},
                   {QDate(2031, 2, 10), QDate(2031, 2, 11), {7, 6}},
                   {QDate(), QDate(), {7, 6}}},
                  [this] {
                      // Only the seats are compared, in row order; 7 and 6 identify the two
                      // orders.
                      QList<int> seats;
                      for (const Row& r : rows())
                          seats.append(r.seats);
                      return seats;
                  });
    EXPECT_TRUE(messages.isEmpty());
}

// Every page says for which booking period, who printed it and when.
TEST_F(BookingReportTest, ThePageHeaderShowsThePeriodThePrintingUserAndTheDate) {
    checkUsers({QStringLiteral("lina")});
    checkProducts({QStringLiteral("T0000001"), QStringLiteral("T0000002")});
    struct Case {
        QDate from, to;
        const char* period;
    };
    // A closed period, one without an end and one open on both sides; the last prints a single 不限
    // without 至.
    const Case cases[] = {
        {QDate(2031, 2, 10), QDate(2031, 2, 11), "预订时间：2031-02-10 至 2031-02-11"},
        {QDate(2031, 2, 10), QDate(), "预订时间：2031-02-10 至 不限"},
        {QDate(), QDate(), "预订时间：不限"},
    };
    int n = 0;
    for (const Case& c : cases) {
        setPeriod(c.from, c.to);
        generate();
        // The counter gives each case a file of its own, so none overwrites the one before.
        const QStringList lines = pdfLines(exportPdf(QStringLiteral("header%1.pdf").arg(++n)));
        const QString header = QString::fromUtf8(c.period) +
                               QStringLiteral(" 制表人：演示操作员 打印时间：") +
                               QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Compares only the beginning of the line, because the time of printing follows the date
        // and cannot be predicted.
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(header);
        });
        EXPECT_NE(found, lines.end()) << header.toStdString() << "\n"
                                      << lines.join('\n').toStdString();
    }
}

// The first three cases fail on the input, the last two on an empty result, which has another
// title. 李娜 has no order for T0000003, and the only order added for demo is for T0000001.
TEST_F(BookingReportTest, MissingChoicesAWrongPeriodAndNoRowsArePromptedWithoutAReport) {
    expectPrompts(
        {
            {{}, {"T0000001"}, QDate(), QDate(), "请先选择销售员！", "操作提示"},
            {{"lina"}, {}, QDate(), QDate(), "请先选择演出！", "操作提示"},
            {{"lina"},
             {"T0000001"},
             QDate(2031, 2, 2),
             QDate(2031, 2, 1),
             "起始时间不可以晚于结束时间!",
             "操作提示"},
            {{"lina"}, {"T0000003"}, QDate(), QDate(), "无记录,请重新选择查询条件！", "提示信息"},
            {{"demo"}, {"T0000002"}, QDate(), QDate(), "无记录,请重新选择查询条件！", "提示信息"},
        },
        [this] { generate(); });
    // Holds after all five cases together: none of them may open a preview.
    EXPECT_EQ(previews.opened(), 0);
}

// The first run succeeds and leaves one row, the 7 seats of 李娜. That makes it visible whether the
// failing second run shows old rows as new or empties the data set.
TEST_F(BookingReportTest, AFailingServerCallIsShownAndNoEarlierReportComesBack) {
    checkUsers({QStringLiteral("lina")});
    checkProducts({QStringLiteral("T0000001")});
    setPeriod(QDate(), QDate());
    generate();
    ASSERT_EQ(previews.opened(), 1);
    // The report reads section names from this table, so the next query fails on the server.
    exec(database.db(), QStringLiteral("drop table QEL_SECTION_SHOW"));
    generate();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("错误"));
    EXPECT_FALSE(messages.messages()[0].text.isEmpty());
    EXPECT_EQ(previews.opened(), 1) << "the rows of the earlier query are not shown as this one's";
    EXPECT_EQ(dm().cdsReport.RecordCount(), 1) << "the dataset keeps what it held";
    // Null means no override cursor is left over, so the failure path has restored the pointer
    // too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Checks the report against sums taken directly from the tables, with every offered user and
// performance chosen. The orders added in SetUp are in the same database and count on both sides.
TEST_F(BookingReportTest, TheDemoNodesUnhandledOrdersAddUpPerStaffMember) {
    // The tree has groups at the top level and their users as children, so both levels are walked.
    QStringList users;
    for (int g = 0; g < form->QELVTUser->topLevelItemCount(); ++g)
        for (int u = 0; u < form->QELVTUser->topLevelItem(g)->childCount(); ++u)
            users.append(form->QELVTUser->GetUserCode(form->QELVTUser->topLevelItem(g)->child(u)));
    checkUsers(users);
    form->SearchProductBox->SelectAll(true);
    setPeriod(QDate(), QDate());
    generate();
    ASSERT_TRUE(messages.isEmpty());
    // Restates the report's conditions on its own: node 01, status B and a creator marked valid.
    // The sums agree only if the tree offers the staff behind all those orders.
    const QString valid = QStringLiteral(
        "from QEL_ORDER_SHOW o join QEL_USER u on u.NODECODE = o.NODECODE and u.USERCODE = "
        "o.CREATEUSER and u.ISVALID = 'Y' where o.NODECODE = '01' and o.ORDERSTATUS = 'B'");
    const int seats =
        scalar(database.db(), QStringLiteral("select sum(o.SEATCOUNT) ") + valid).toInt();
    const int staff =
        scalar(database.db(), QStringLiteral("select count(distinct o.CREATEUSER) ") + valid)
            .toInt();
    // With a single staff member the comparison would say nothing about adding up several groups.
    ASSERT_GT(staff, 1) << "the demo node has unhandled orders of several staff members";
    int counted = 0;
    for (const Row& r : rows())
        counted += r.seats;
    EXPECT_EQ(counted, seats);
    const QStringList lines = pdfLines(exportPdf(QStringLiteral("demo.pdf")));
    int totals = 0;
    // Adds up the printed totals of the outer groups. mid(3) skips the two characters of 合计 and
    // the space, so "合计 15" gives 15; the subtotals start with 小计 and are passed over.
    for (const QString& line : lines)
        if (line.startsWith(QStringLiteral("合计 ")))
            totals += line.mid(3).toInt();
    EXPECT_EQ(totals, seats) << lines.join('\n').toStdString();
}

TEST_F(BookingReportTest, TheFormOffersEveryPerformanceAndTheStaffTheLoginMaySee) {
    saveScreenshot(form.get(), QStringLiteral("booking-form"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("员工预定门票汇总报表"));
    EXPECT_EQ(form->height(), 499);
    EXPECT_GE(form->width(), 1077);
    EXPECT_EQ(form->QELVTUser->width(), 258);
    expectEveryStaffNameShows(form->QELVTUser);
    EXPECT_EQ(form->cbGroupBy->count(), 2);
    EXPECT_EQ(form->cbGroupBy->itemText(0), QStringLiteral("用户"));
    EXPECT_EQ(form->cbGroupBy->itemText(1), QStringLiteral("演出"));
    EXPECT_EQ(form->cbGroupBy->currentIndex(), 0);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("分组："));
    EXPECT_EQ(form->focusWidget(), form->QELVTUser);
    EXPECT_EQ(form->QELVTUser->topLevelItem(0)->text(0), QStringLiteral("剧院票务中心(总中心)"));
    EXPECT_EQ(form->QELVTUser->topLevelItem(0)->child(0)->text(0),
              QStringLiteral("演示操作员 (demo)"));
    EXPECT_TRUE(form->QELVTUser->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(form->CreateReportBox->Initialized());
    EXPECT_TRUE(form->CreateReportBox->SortChoice()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->CreateReportBox->StatisticChoice()->isVisibleTo(form.get()));
    EXPECT_EQ(
        form->CreateReportBox->findChild<QPushButton*>(QStringLiteral("btnCreateReport"))->text(),
        QStringLiteral("生成报表"));
    // Every performance of the node, another organisation's too.
    const int products =
        scalar(database.db(),
               QStringLiteral("select count(*) from QEL_PRODUCT where NODECODE = '01'"))
            .toInt();
    EXPECT_EQ(form->SearchProductBox->ProductList()->topLevelItemCount(), products);
    EXPECT_FALSE(form->SearchProductBox->ProductList()
                     ->findItems(QStringLiteral("T0000004"), Qt::MatchExactly, 3)
                     .isEmpty());

    // A login of group scope sees only its own group's staff.
    TQELContext lina = demoLogin();
    lina.UserCode = QStringLiteral("lina");
    lina.GroupCode = QStringLiteral("01003");
    lina.UserScope = QStringLiteral("G");
    openForm(lina);
    ASSERT_EQ(form->QELVTUser->topLevelItemCount(), 1);
    EXPECT_EQ(form->QELVTUser->topLevelItem(0)->text(0), QStringLiteral("呼叫中心(分中心)"));
}

// Uses a node code that contains quotes. If they ended the literal early, the condition '1'='1'
// would hold and let rows through; taken as plain text, the code matches no node and the report
// finds nothing.
TEST_F(BookingReportTest, ContextValuesAndCodesEnterTheStatementQuoted) {
    TQELContext context = demoLogin();
    context.NodeCode = QStringLiteral("01' or '1'='1");
    form->SnapIn->SetContext(context.AsString());
    // The context travels as one string, so this first makes sure the quotes survive that trip.
    EXPECT_EQ(dm().QELContext.NodeCode, context.NodeCode);
    checkUsers({QStringLiteral("lina")});
    checkProducts({QStringLiteral("T0000001")});
    setPeriod(QDate(), QDate());
    generate();
    EXPECT_EQ(previews.opened(), 0);
    EXPECT_TRUE(messages.contains(MessageKind::Prompt, QStringLiteral("无记录")));
    // The begin text ends in a quote of its own, which must come out doubled inside the literal:
    // two quotes for the character and a third that closes it. kOpenBoundText stands for a missing
    // end.
    const QString sql =
        dm().ReportSql(QStringLiteral("'a'"), QStringLiteral("'b'"),
                       QStringLiteral("2031-01-01 00:00:00'"), QString::fromLatin1(kOpenBoundText));
    EXPECT_TRUE(sql.contains(QStringLiteral("'01'' or ''1''=''1'"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral(">= '2031-01-01 00:00:00'''"))) << sql.toStdString();
    EXPECT_FALSE(sql.contains(QStringLiteral("CREATETIME <="))) << "an open end adds nothing";
}

TEST(BookingReportPluginTest, GivesTheMainFormWithItsSnapIn) {
    // Goes through the built plug-in library rather than the form's constructor, so it also covers
    // the loading and the plug-in's entry point.
    const std::unique_ptr<QWidget> form =
        reportPluginForm(QStringLiteral(BOOKINGREPORT_PLUGIN), QStringLiteral("bookingreport"),
                         QStringLiteral("员工预定门票汇总报表"));
    ASSERT_TRUE(form);
    auto* tree = form->findChild<QWidget*>(QStringLiteral("QELVTUser"));
    ASSERT_NE(tree, nullptr);
    // Compares the class name as text, taken from the widget's own meta-object.
    EXPECT_STREQ(tree->metaObject()->className(), "qel::TQELVTUser");
}

TEST_F(BookingReportTest, AFailedLoadOnOpeningIsShownAndTheFormStaysOpen) {
    // SetUp has already opened a form with the table present; dropping it now makes only the
    // second opening fail.
    exec(database.db(), QStringLiteral("drop table QEL_USER"));
    openForm(demoLogin());
    // Exactly one message: the failure is reported once, and the lists that do not need the user
    // table still load.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->CreateReportBox->Initialized()) << "the rest of the form was prepared";
    EXPECT_GT(form->SearchProductBox->ProductList()->topLevelItemCount(), 0);
}

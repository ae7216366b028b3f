/*
 * Drives the show search dialog through its real widgets against a seeded test database and checks
 * what it lists, how it sorts and what it hands back. The base fixture connects the database and
 * sets the login context; the fixture here then adds one venue, one class and five shows dated
 * relative to today. The helper struct opens the dialog and finds widgets by object name. A test
 * that needs a configured venue must write it before it opens the dialog, because the opening
 * search already uses it.
 */
#include "dialogfixture.h"
#include "screenshot.h"
#include "Uuisearchproductinorderhandler.h"

#include "core/inifile.h"
#include "core/programfolder.h"
#include "ui/actionlist.h"
#include "ui/recordingmessagesink.h"
#include "ui/uiseams.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace qel;
using namespace qel::orderdesk;
using namespace dialogtest;

namespace {

// A venue of our own with these shows, so that a search there finds exactly them.
//   ZQ000001 "beta 之夜"   in 2 days 19:30       ZQ000002 "Alpha 专场"  in 5 days 10:00
//   Z'Q00003 "gamma"       in 1 day 14:00        ZQ000004 sold out (status 9): never found
//   ZQ000005 "Delta"       on day +60 19:30: after the end day's midnight
class SearchProductTest : public DemoNodeTest {
protected:
    // The base part runs first because it opens the connection that the inserts use. The venue and
    // the class go in before the shows that carry their codes. exec throws on a failed insert, so
    // a broken seed fails the test here and not later as a puzzling row count.
    void SetUp() override {
        DemoNodeTest::SetUp();
        exec(db.db(), QStringLiteral("insert into QEL_PLACE (NODECODE, PLACECODE, CNAME, ISVALID)"
                                     " values ('01', 'ZQ001', '测试剧场', 'Y')"));
        exec(db.db(), QStringLiteral("insert into QEL_PRODUCTCLASS (NODECODE, PRODUCTCLASSCODE,"
                                     " CNAME) values ('01', 'ZQ', '测试类')"));
        addShow("ZQ000001", "beta 之夜", 2, "19:30:00", 5);
        // Status 6 is searched like 5, so Alpha must appear beside beta and gamma; only the 9
        // further down is left out.
        addShow("ZQ000002", "Alpha 专场", 5, "10:00:00", 6);
        // The quote is doubled because the text goes straight into an SQL literal; the stored code
        // is Z'Q00003.
        addShow("Z''Q00003", "gamma", 1, "14:00:00", 5);
        addShow("ZQ000004", "售罄", 3, "19:30:00", 9);
        addShow("ZQ000005", "Delta", 60, "19:30:00", 5);
    }

    // The values are pasted into the statement as they are, so a caller has to double single
    // quotes itself. The day is an offset from today: on 2026-03-01, day 2 with "19:30:00" stores
    // '2026-03-03 19:30:00'. The four-argument arg call fills %1 to %4 in one pass and leaves %5
    // for the status.
    void addShow(const char* code, const char* name, int day, const char* time, int status) {
        exec(db.db(),
             QStringLiteral("insert into QEL_PRODUCT (NODECODE, PRODUCTCODE, CNAME, HAPPENTIME,"
                            " PLACECODE, PRODUCTCLASSCODE, DOMAINCODE, STATUS, PRODUCTOWNERGROUP)"
                            " values ('01', '%1', '%2', '%3 %4', 'ZQ001', 'ZQ', '01', %5, '01001')")
                 .arg(QLatin1String(code), QString::fromUtf8(name),
                      QDate::currentDate().addDays(day).toString(QStringLiteral("yyyy-MM-dd")),
                      QLatin1String(time))
                 .arg(status));
    }

    // Call this before the dialog is opened. ASSERT_TRUE returns from this helper only, so a
    // failed save marks the test as failed but its body still goes on.
    void configurePlace(const QString& code) {
        IniFile ini(clientConfigPath());
        ini.writeString(QStringLiteral("ORDERDESK"), QStringLiteral("PLACECODE"), code);
        ASSERT_TRUE(ini.save());
    }
};

struct SearchDialog {
    TUIOrderHandlerSearchProduct dialog;
    // Declared after dialog, since members are initialized in order of declaration and this search
    // needs the finished dialog.
    QTreeWidget* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("vstProducts"));

    // Calls FormShow by hand, as these tests use show() and not the modal call; the first search
    // has run when the constructor returns.
    SearchDialog() {
        dialog.FormShow();
        dialog.show();
    }
    // A wrong object name or widget class is reported by name. EXPECT_NE does not stop the test,
    // so the null pointer still goes back to the caller.
    template <class W> W* child(const char* name) {
        W* w = dialog.findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }
    // Reads the name column in the current row order, so comparing this list also checks the
    // sorting.
    QStringList names() const {
        QStringList result;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            result << tree->topLevelItem(i)->text(1);
        return result;
    }
    // Gives null when no row has exactly this name, which is how the tests show that a show is not
    // listed.
    QTreeWidgetItem* node(const QString& name) const {
        const auto found = tree->findItems(name, Qt::MatchExactly, 1);
        return found.isEmpty() ? nullptr : found.first();
    }
    // A header view takes its mouse events on the viewport. The point lies 10 pixels inside the
    // section, because a press on the border itself would start a resize instead of a sort.
    void clickHeader(int column) {
        QHeaderView* header = tree->header();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    }
    // Updates the actions first, so the answer fits the ticks as they are now and not as they were
    // at some earlier update.
    bool okEnabled() {
        dialog.Actions().updateAll();
        return child<QPushButton>("bnOK")->isEnabled();
    }
};

} // namespace

TEST_F(SearchProductTest, OpensWithTheDefaultsAndSearchesAtOnce) {
    SearchDialog d;
    EXPECT_EQ(d.dialog.windowTitle(), QStringLiteral("订单处理-演出查询"));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(d.child<QDateEdit>("dtpBeginTime")->date(), today.addDays(-15));
    EXPECT_EQ(d.child<QDateEdit>("dtpEndTime")->date(), today.addDays(60));
    QComboBox* classes = d.child<QComboBox>("cbProductClass");
    QComboBox* places = d.child<QComboBox>("cbPlace");
    EXPECT_EQ(classes->currentIndex(), 0);
    EXPECT_EQ(classes->itemText(0), QString());
    // Index 0 is the blank entry that means no restriction, so a real class or venue has to be
    // found at 1 or later.
    EXPECT_GE(classes->findText(QStringLiteral("测试类")), 1);
    EXPECT_EQ(places->currentIndex(), 0) << "no venue configured";
    EXPECT_EQ(places->itemText(0), QString());
    EXPECT_GE(places->findText(QStringLiteral("大剧院")), 1);
    EXPECT_GE(places->findText(QStringLiteral("测试剧场")), 1);

    // Every venue and class: the demo's shows on sale in the window and ours.
    const QString expected = text(
        QStringLiteral("select count(*) from QEL_PRODUCT where NODECODE = '01' and STATUS in (5, 6)"
                       " and HAPPENTIME >= '%1' and HAPPENTIME <= '%2'")
            .arg(today.addDays(-15).toString(QStringLiteral("yyyy-MM-dd 00:00:00")),
                 today.addDays(60).toString(QStringLiteral("yyyy-MM-dd 00:00:00"))));
    // The number is counted in the database because the demo's own shows are not fixed by this
    // test. Both bounds are midnights, so Delta at 19:30 on day +60 lies 19.5 hours past the upper
    // one.
    EXPECT_EQ(QString::number(d.tree->topLevelItemCount()), expected);
    ASSERT_NE(d.node(QStringLiteral("beta 之夜")), nullptr);
    EXPECT_EQ(d.node(QStringLiteral("售罄")), nullptr);
    EXPECT_EQ(d.node(QStringLiteral("Delta")), nullptr) << "later than the end day's midnight";

    QTreeWidgetItem* beta = d.node(QStringLiteral("beta 之夜"));
    EXPECT_EQ(beta->checkState(0), Qt::Unchecked);
    // The stored 19:30:00 is shown without its seconds.
    EXPECT_EQ(beta->text(2),
              today.addDays(2).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 19:30"));
    EXPECT_EQ(beta->text(3), QStringLiteral("测试剧场"));
    QTreeWidgetItem* header = d.tree->headerItem();
    EXPECT_EQ(header->text(0), QStringLiteral("选择"));
    EXPECT_EQ(header->text(1), QStringLiteral("演出名称"));
    EXPECT_EQ(header->text(2), QStringLiteral("上演时间"));
    EXPECT_EQ(header->text(3), QStringLiteral("上演剧场"));
    EXPECT_EQ(d.tree->columnWidth(1), 350);
    EXPECT_EQ(d.tree->columnWidth(2), 150);
    EXPECT_EQ(d.tree->columnWidth(3), 220);
    EXPECT_EQ(d.child<QPushButton>("bnOK")->text(), QStringLiteral("确定(&O)"));
    EXPECT_EQ(d.child<QPushButton>("bnCancel")->text(), QStringLiteral("取消(&C)"));
    // Nothing is ticked yet, and OK needs at least one ticked show.
    EXPECT_FALSE(d.okEnabled());
}

TEST_F(SearchProductTest, ConfiguredVenueAndNameNarrowTheSearch) {
    configurePlace(QStringLiteral("ZQ001"));
    SearchDialog d;
    EXPECT_EQ(d.child<QComboBox>("cbPlace")->currentText(), QStringLiteral("测试剧场"));
    // An empty name matches every show of the venue.
    QStringList names = d.names();
    // Sorted here because this test is about which shows are found, not about their order.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Alpha 专场"), QStringLiteral("beta 之夜"),
                                  QStringLiteral("gamma")}));

    // The blanks around the text are deliberate and must be trimmed. Only beta's name contains the
    // rest, at its end, so the match is on a part of the name.
    typeText(d.child<QLineEdit>("edt_productname"), QStringLiteral("  之夜 "));
    d.click("bnSearch");
    EXPECT_EQ(d.names(), QStringList{QStringLiteral("beta 之夜")});

    // The end day counts from its midnight: a show on that day needs the next one.
    d.child<QLineEdit>("edt_productname")->clear();
    // The upper bound becomes 00:00 of day 2: gamma on day 1 at 14:00 is inside, beta on day 2 at
    // 19:30 is not.
    d.child<QDateEdit>("dtpEndTime")->setDate(QDate::currentDate().addDays(2));
    d.click("bnSearch");
    EXPECT_EQ(d.names(), QStringList{QStringLiteral("gamma")});
    // Midnight of day 61 lies after Delta's 19:30 on day 60, so Delta joins the other three. The
    // sold-out show stays out.
    d.child<QDateEdit>("dtpEndTime")->setDate(QDate::currentDate().addDays(61));
    d.click("bnSearch");
    EXPECT_EQ(d.names().size(), 4);
    EXPECT_TRUE(d.names().contains(QStringLiteral("Delta")));

    // "重置": the defaults again, the results stay until the next search.
    d.child<QComboBox>("cbPlace")->setCurrentIndex(0);
    // Which class this is does not matter; it only has to differ from the default 0.
    d.child<QComboBox>("cbProductClass")->setCurrentIndex(1);
    QTest::keyClicks(d.child<QLineEdit>("edt_productname"), QStringLiteral("x"));
    d.click("bnReset");
    // Reset goes back to the configured venue, not to the blank entry chosen above.
    EXPECT_EQ(d.child<QComboBox>("cbPlace")->currentText(), QStringLiteral("测试剧场"));
    EXPECT_EQ(d.child<QComboBox>("cbProductClass")->currentIndex(), 0);
    EXPECT_EQ(d.child<QLineEdit>("edt_productname")->text(), QString());
    EXPECT_EQ(d.child<QDateEdit>("dtpEndTime")->date(), QDate::currentDate().addDays(60));
    // Delta is still listed although the end date is back at day 60, so reset did not search
    // again.
    EXPECT_EQ(d.names().size(), 4);
}

// A configured code that matches no venue falls back to the blank entry, which searches every
// venue.
TEST_F(SearchProductTest, AnUnknownConfiguredVenueChoosesAllVenues) {
    configurePlace(QStringLiteral("NOPE"));
    SearchDialog d;
    EXPECT_EQ(d.child<QComboBox>("cbPlace")->currentIndex(), 0);
}

TEST_F(SearchProductTest, TickedShowsGiveQuotedCodesAndNames) {
    configurePlace(QStringLiteral("ZQ001"));
    SearchDialog d;
    // Sorting first fixes the row order, on which the order of the returned codes and names
    // depends.
    d.clickHeader(1); // by name: Alpha, beta, gamma
    ASSERT_EQ(d.names(), QStringList({QStringLiteral("Alpha 专场"), QStringLiteral("beta 之夜"),
                                      QStringLiteral("gamma")}));
    EXPECT_FALSE(d.okEnabled());
    d.node(QStringLiteral("Alpha 专场"))->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(d.okEnabled());
    d.node(QStringLiteral("gamma"))->setCheckState(0, Qt::Checked);
    saveScreenshot(d.dialog, QStringLiteral("searchproduct"));
    TSelectedProducts selected = d.dialog.GetSelectedProducts();
    // The codes form a list for an SQL condition: each is quoted and a quote inside is doubled, so
    // Z'Q00003 becomes 'Z''Q00003'. The names end in a semicolon each, the last one too.
    EXPECT_EQ(selected.ProductCodes, QStringLiteral("'ZQ000002','Z''Q00003'"));
    EXPECT_EQ(selected.ProductNames, QStringLiteral("Alpha 专场;gamma;"));

    d.click("bnSelectNone");
    EXPECT_FALSE(d.okEnabled());
    // Without ticks the result is an empty string, not a pair of quotes.
    EXPECT_EQ(d.dialog.GetSelectedProducts().ProductCodes, QString());
    d.click("bnSelectAll");
    EXPECT_TRUE(d.okEnabled());
    selected = d.dialog.GetSelectedProducts();
    // The codes follow the rows, not their own order: Alpha's ZQ000002 stands before beta's
    // ZQ000001.
    EXPECT_EQ(selected.ProductCodes, QStringLiteral("'ZQ000002','ZQ000001','Z''Q00003'"));
    EXPECT_EQ(selected.ProductNames, QStringLiteral("Alpha 专场;beta 之夜;gamma;"));

    d.click("bnOK");
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
}

TEST_F(SearchProductTest, HeaderClicksSortAndSwitchSortingOff) {
    configurePlace(QStringLiteral("ZQ001"));
    SearchDialog d;
    const QStringList byName{QStringLiteral("Alpha 专场"), QStringLiteral("beta 之夜"),
                             QStringLiteral("gamma")};
    d.clickHeader(1);
    EXPECT_EQ(d.names(), byName) << "without regard to case";
    // A second click on the same column turns the order round.
    d.clickHeader(1);
    EXPECT_EQ(d.names(), QStringList({byName[2], byName[1], byName[0]}));
    // Performance time: gamma (day 1), beta (day 2), Alpha (day 5), by the time itself.
    d.clickHeader(2);
    EXPECT_EQ(d.names(), QStringList({byName[2], byName[1], byName[0]}));
    d.clickHeader(2);
    // Descending by time gives day 5, day 2, day 1, which for these shows is the same order as by
    // name.
    EXPECT_EQ(d.names(), byName);
    // "选择" switches sorting off and leaves the rows where they are.
    d.clickHeader(0);
    EXPECT_FALSE(d.tree->header()->isSortIndicatorShown());
    EXPECT_EQ(d.names(), byName);
    // Another column switches sorting on again. The three rows share one venue, so only the
    // indicator is checked and not the order.
    d.clickHeader(3);
    EXPECT_TRUE(d.tree->header()->isSortIndicatorShown());
    EXPECT_EQ(d.tree->header()->sortIndicatorSection(), 3);
}

TEST_F(SearchProductTest, ShowCustomModalRunsTheFirstSearch) {
    configurePlace(QStringLiteral("ZQ001"));
    TUIOrderHandlerSearchProduct dialog;
    // Starts at -1 so that a callback that never ran differs from a search that found nothing.
    int seen = -1;
    // The callback plays the user while ShowCustomModal blocks: it counts the rows and then
    // cancels.
    ScopedModalRunner runner([&](QDialog& d) {
        auto* tree = d.findChild<QTreeWidget*>(QStringLiteral("vstProducts"));
        seen = tree->topLevelItemCount();
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bnCancel")), Qt::LeftButton);
        return d.result();
    });
    EXPECT_EQ(dialog.ShowCustomModal(), QDialog::Rejected);
    // The venue's three shows were already listed, although this test never calls FormShow itself.
    EXPECT_EQ(seen, 3);
}

// "订单审核管理" driven by control name on the demo node, opened as the host opens
// it; the rows shown and the reviews stored are checked against the tables.
#include "core/datetimetext.h"
#include "core/inifile.h"
#include "core/programfolder.h"
#include "core/sqltext.h"
#include "orderresultmodel.h"
#include "reviewtest.h"
#include "testsupport/snapinscreentest.h"
#include "Uuiorderapprove.h"

#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QSqlQuery>
#include <QTimeEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <set>

using namespace qel;
using namespace qel::orderreview;
using namespace qel::test;

namespace {

const QString kLimit = QStringLiteral("一次只能批量审核不超过20个订单！");
const QString kApproved = QStringLiteral("订单审核通过！");
const QString kFailed = QStringLiteral("订单审核失败,请联系管理员！");
const QString kNoRight = QStringLiteral("您没有审核订单的权限！");
const QString kProductRequired = QStringLiteral("演出信息为空，请选择演出！");

// The values are the row numbers of cbOrderApprove and are used as its index, so their order must
// match the combo's.
enum Mode { Within48Hours, AllAwaiting, AllReviewed, Every };

// Opens the review screen as a chosen user and works it through its named controls. Helpers read
// the visible rows back as order codes, which the tests compare with queries on the tables.
class OrderApproveScreen : public SnapInScreenTest<TUIOrderApprove> {
protected:
    void TearDown() override {
        // The tester watches the tree's model, so it goes before the base class closes the screen;
        // the units are released last, once the screen is gone.
        tester.reset();
        SnapInScreenTest::TearDown();
        settle();
        orderdesk::FinalizeOrderUnits();
    }

    TQELContext login(const QString& user) { return userLogin(database.db(), user); }
    void openAs(const QString& user = QStringLiteral("demo")) {
        // The assertion at the end leaves only this helper, not the test that called it.
        open(login(user));
        // In Fatal mode the program aborts as soon as the model breaks the rules of Qt's item
        // models, so each test that opens the screen this way also checks the model's signals and
        // indexes.
        tester = std::make_unique<QAbstractItemModelTester>(
            tree()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        ASSERT_TRUE(messages.isEmpty()) << messages.messages().first().text.toStdString();
    }

    template <class T> T* control(const char* name) const {
        return child<T>(form, QString::fromLatin1(name));
    }
    QTreeView* tree() const { return control<QTreeView>("vstSearchResult"); }
    QAbstractItemModel* rows() const { return tree()->model(); }
    QComboBox* modes() const { return control<QComboBox>("cbOrderApprove"); }
    QComboBox* window() const { return control<QComboBox>("cbSeachTimeDefine"); }
    QPushButton* approveButton() const { return control<QPushButton>("btn_OrderApprove"); }
    QString caption() const { return control<QGroupBox>("JvRollOut4")->title(); }

    void chooseMode(Mode mode) {
        // Setting the index in code does not emit activated(), which Qt sends only for a choice by
        // the user, so it is emitted by hand.
        modes()->setCurrentIndex(mode);
        emit modes()->activated(mode);
    }
    void search() {
        // Brings the actions up to date first; a click on a button that is still disabled would do
        // nothing.
        form->Actions().updateAll();
        click(control<QPushButton>("BitBtn1"));
    }
    void approve() {
        // The button is enabled by its action, which must have seen the latest ticks before the
        // click.
        form->Actions().updateAll();
        click(approveButton());
    }
    // Ticks or unticks a row's check box from the keyboard, as the operator can.
    void tick(int row) {
        // Space acts on the current cell, so the check column's cell is made current first. A
        // second call on the same row unticks it.
        tree()->setCurrentIndex(rows()->index(row, 0));
        QTest::keyClick(tree(), Qt::Key_Space);
    }
    // Looks the code up in column 1, which holds the order codes; -1 when it is not listed. Row
    // numbers change with sorting and after an approval, so look them up again instead of keeping
    // them.
    int rowOf(const QString& code) const {
        for (int row = 0; row < rows()->rowCount(); ++row)
            if (rows()->index(row, 1).data().toString() == code)
                return row;
        return -1;
    }
    Codes shown() const {
        Codes codes;
        for (int row = 0; row < rows()->rowCount(); ++row)
            codes.insert(rows()->index(row, 1).data().toString());
        return codes;
    }
    // Unlike shown(), keeps the order of the rows, which the sorting test needs.
    QStringList shownInOrder() const {
        QStringList codes;
        for (int row = 0; row < rows()->rowCount(); ++row)
            codes << rows()->index(row, 1).data().toString();
        return codes;
    }

    Codes fromDatabase(const QString& where) { return reviewableOrders(database.db(), where); }
    QString approvalOf(const QString& code) { return test::approvalOf(database.db(), code); }
    int reviewedCount() {
        return count("select count(*) from QEL_ORDER_SHOW where ISAPPROVE = 'P'");
    }

    // The window controls: the combo's text, whether the combo and the pickers are
    // on, and what the pickers show.
    struct WindowState {
        QString define;
        bool defineEnabled;
        bool pickersEnabled;
        QString begin;
        QString end;
    };
    WindowState windowState() const {
        auto* beginDate = control<QDateEdit>("dtpBeginOrderDate");
        auto* beginTime = control<QTimeEdit>("dtpBeginOrderTime");
        auto* endDate = control<QDateEdit>("dtpEndOrderDate");
        auto* endTime = control<QTimeEdit>("dtpEndOrderTime");
        // True only when all four pickers are on; the check below fails on a mixture, so false
        // means that all four are off.
        const bool enabled = beginDate->isEnabled() && beginTime->isEnabled() &&
                             endDate->isEnabled() && endTime->isEnabled();
        EXPECT_TRUE(enabled || !(beginDate->isEnabled() || beginTime->isEnabled() ||
                                 endDate->isEnabled() || endTime->isEnabled()));
        return {window()->currentText(), window()->isEnabled(), enabled,
                beginDate->text() + " " + beginTime->text(),
                endDate->text() + " " + endTime->text()};
    }
    // Formats a day relative to today as the pickers show it: at(-1, "09:00:00") is yesterday at
    // nine.
    static QString at(int days, const char* time) {
        return QDate::currentDate().addDays(days).toString(Qt::ISODate) + " " + time;
    }
    // An unlimited window blanks and disables the pickers in every mode. The combo itself is off
    // in the working list and on elsewhere, hence the parameter.
    void expectUnlimited(bool comboEnabled) {
        const WindowState s = windowState();
        EXPECT_EQ(s.define, QStringLiteral("无限制"));
        EXPECT_EQ(s.defineEnabled, comboEnabled);
        EXPECT_FALSE(s.pickersEnabled);
        EXPECT_EQ(s.begin, "0000-00-00 00:00:00");
        EXPECT_EQ(s.end, "0000-00-00 00:00:00");
    }
    // A window with bounds reads "自定义" in the combo, also when it comes from the stored period and
    // was not typed in.
    void expectWindow(const QString& begin, const QString& end) {
        const WindowState s = windowState();
        EXPECT_EQ(s.define, QStringLiteral("自定义"));
        EXPECT_TRUE(s.defineEnabled);
        EXPECT_TRUE(s.pickersEnabled);
        EXPECT_EQ(s.begin, begin);
        EXPECT_EQ(s.end, end);
    }

    ProgramFolder folder;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Loads the built plug-in and asks it for the screen, instead of constructing the form directly as
// the other tests do.
TEST_F(OrderApproveScreen, TheHostOpensItWithTheContextAfterOrBeforeShowing) {
    ISnapInPlugin* plugin = loadSnapInPlugin(QStringLiteral(ORDERREVIEW_PLUGIN), "orderreview",
                                             QStringLiteral("订单审核管理"));
    ASSERT_TRUE(plugin);
    // The host may hand over the context before or after the screen is shown, and both must lead
    // to the same opening state.
    for (const bool contextFirst : {false, true}) {
        SCOPED_TRACE(contextFirst ? "context before showing" : "context after showing");
        // Created without a parent, so the pointer owns the screen and deletes it at the end of
        // each round.
        std::unique_ptr<QWidget> screen(plugin->createMainForm(nullptr));
        ASSERT_TRUE(screen);
        if (contextFirst) {
            // The context travels to the snap-in in its text form.
            screen->findChild<TQELCSnapIn*>("SnapIn")->SetContext(login("demo").AsString());
            screen->show();
            settle();
        } else {
            showWithContext(*screen, login("demo"));
        }
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(screen->windowTitle(), QStringLiteral("订单审核管理"));
        auto* combo = screen->findChild<QComboBox*>("cbOrderApprove");
        ASSERT_TRUE(combo);
        // The order of these entries is what the Mode values rely on.
        EXPECT_EQ(comboItems(combo), (QStringList{"待审核(48小时内订单)", "查看全部未审核订单",
                                                  "查看全部已审核订单", "查看全部订单"}));
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_EQ(screen->findChild<QComboBox*>("cbSeachTimeDefine")->currentText(),
                  QStringLiteral("无限制"));
        EXPECT_FALSE(screen->findChild<QDateEdit*>("dtpBeginOrderDate")->isEnabled());
        EXPECT_EQ(screen->findChild<QGroupBox*>("JvRollOut4")->title(),
                  QStringLiteral("查询结果："));
        auto* result = screen->findChild<QTreeView*>("vstSearchResult");
        EXPECT_EQ(result->model()->rowCount(), 0); // no search runs by itself
        EXPECT_EQ(result->model()->columnCount(), 15);
        // The right was read from the context handed over, however late.
        EXPECT_TRUE(screen->findChild<QPushButton*>("btn_OrderApprove")->isVisible());
    }
    settle();
}

TEST_F(OrderApproveScreen, TheWorkingListHoldsTheLast48HoursOfTheUsersScopeWithCheckBoxes) {
    struct Case {
        const char* user;
        QString scope;
    };
    // The first user sees every order, the second only those of owner 01001 and the groups under
    // it.
    const Case cases[] = {
        {"demo", "1 = 1"},
        {"zhangwei", "(g.OWNERCODE = '01001' or g.GROUPCODE = '01001')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        openAs(c.user);
        // Whatever the pickers held, the list is the last 48 hours.
        search();
        ASSERT_TRUE(messages.isEmpty());
        const Codes expected = fromDatabase(within48Hours() + " and " + c.scope);
        // More than 20 orders are expected, so that an empty or tiny list cannot pass for a
        // correct one.
        ASSERT_GT(expected.size(), 20u);
        EXPECT_EQ(shown(), expected);
        EXPECT_FALSE(tree()->isColumnHidden(0));
        EXPECT_EQ(rows()->index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(),
                  Qt::Unchecked);
        for (int row = 0; row < rows()->rowCount(); ++row)
            EXPECT_EQ(rows()->index(row, 2).data().toString(), QStringLiteral("待审核"));
        // The seats are summed from the table for the same codes, independently of the total that
        // the form keeps.
        const int seats =
            count(QStringLiteral("select sum(SEATCOUNT) from QEL_ORDER_SHOW where ORDERCODE in "
                                 "(%1)")
                      .arg(codeList(QStringList(expected.begin(), expected.end()))));
        EXPECT_EQ(form->SeatTotal(), seats);
        EXPECT_TRUE(caption().startsWith(
            QStringLiteral("查询结果：共找到%1条订单记录！-----查询的订单座位总数  %2  个！")
                .arg(expected.size())
                .arg(seats)))
            << caption().toStdString();
        // The next user needs a fresh screen. The tester is dropped first because it watches the
        // model of the form deleted here.
        tester.reset();
        delete form.data();
    }
}

TEST_F(OrderApproveScreen, TwentyOneAreRefusedTwentyAreReviewedInOneStepAndLeaveTheList) {
    openAs();
    search();
    const int listed = rows()->rowCount();
    const int reviewedBefore = reviewedCount();
    // One more than a batch may hold.
    for (int row = 0; row < 21; ++row)
        tick(row);
    ASSERT_EQ(form->CheckedOrderCodes().size(), 21);
    const QString captionAfterSearch = caption();

    approve();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, kLimit);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("操作提示"));
    // A refusal must leave the tables and the list as they were, and the ticks too: the next step
    // only removes one.
    EXPECT_EQ(reviewedCount(), reviewedBefore);
    EXPECT_EQ(rows()->rowCount(), listed);

    // Unticks the last of the 21 rows, which leaves exactly the permitted 20.
    tick(20);
    const QStringList batch = form->CheckedOrderCodes();
    ASSERT_EQ(batch.size(), 20);
    messages.clear();
    approve();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, kApproved);
    EXPECT_EQ(reviewedCount(), reviewedBefore + 20);
    // Each order must carry the reviewer's group and user in the table and be gone from the list.
    for (const QString& code : batch) {
        EXPECT_EQ(approvalOf(code), "P/01001/demo") << code.toStdString();
        EXPECT_EQ(rowOf(code), -1) << code.toStdString();
    }
    EXPECT_EQ(rows()->rowCount(), listed - 20);
    EXPECT_TRUE(form->CheckedOrderCodes().isEmpty());
    // The first 20 characters cover the number found: with a two-digit count the text up to
    // "订单记录！" takes 16. The approval removes rows but leaves this number as the search set it.
    EXPECT_TRUE(caption().startsWith(captionAfterSearch.left(20))); // still counts them
    form->Actions().updateAll();
    // The ticks left together with the approved rows, so there is nothing more to approve and the
    // tool tip gives the reason.
    EXPECT_FALSE(approveButton()->isEnabled());
    EXPECT_TRUE(form->Actions()
                    .action(QStringLiteral("actOrderApprove"))
                    ->toolTip()
                    .contains(QStringLiteral("没有勾选订单")));

    // A new search no longer lists them.
    search();
    // The database agrees with the rows that the approval took out without searching again.
    EXPECT_EQ(rows()->rowCount(), listed - 20);
}

TEST_F(OrderApproveScreen, ChecksKeepEachCodeOnceAndNothingCheckedIsPrompted) {
    openAs();
    search();
    const QString code = rows()->index(3, 1).data().toString();
    tick(3);
    EXPECT_EQ(form->CheckedOrderCodes(), QStringList{code});
    // Sets a check that is already set, as a caller other than the keyboard could; the code must
    // not be listed twice.
    form->ResultModel().setData(rows()->index(3, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(form->CheckedOrderCodes(), QStringList{code});
    form->Actions().updateAll();
    EXPECT_TRUE(approveButton()->isEnabled());
    tick(3);
    EXPECT_TRUE(form->CheckedOrderCodes().isEmpty());
    form->Actions().updateAll();
    EXPECT_FALSE(approveButton()->isEnabled());
    // Calls the operation directly, since the disabled button would not reach its prompt.
    form->actOrderApproveExecute();
    EXPECT_TRUE(messages.contains(MessageKind::Prompt, QStringLiteral("请选择订单！")));

    // The popup's "审核通过" follows the action.
    tick(3);
    form->Actions().updateAll();
    auto* n1 = control<QAction>("N1");
    EXPECT_TRUE(n1->isVisible());
    EXPECT_TRUE(n1->isEnabled());
    messages.clear();
    n1->trigger();
    EXPECT_TRUE(messages.contains(MessageKind::Prompt, kApproved));
    EXPECT_EQ(approvalOf(code), "P/01001/demo");
}

// The right is enforced in three places: the controls are hidden, a search is refused, and the
// operation refuses even when it is called past them.
TEST_F(OrderApproveScreen, AUserWithoutTheRightCanNeitherSearchNorReview) {
    openAs("lina");
    EXPECT_FALSE(form->CanApprove());
    form->Actions().updateAll();
    EXPECT_FALSE(approveButton()->isVisible());
    EXPECT_FALSE(control<QAction>("N1")->isVisible());
    // The search button still responds, but it gives the message and lists nothing.
    search();
    EXPECT_TRUE(messages.contains(MessageKind::Prompt, kNoRight));
    EXPECT_EQ(rows()->rowCount(), 0);

    const int reviewedBefore = reviewedCount();
    messages.clear();
    form->actOrderApproveExecute(); // refused by the operation itself
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, kNoRight);
    EXPECT_EQ(reviewedCount(), reviewedBefore);
}

TEST_F(OrderApproveScreen, AFailedBatchLeavesEveryOrderUnreviewedAndARetryCanSucceed) {
    openAs();
    search();
    for (int row = 0; row < 3; ++row)
        tick(row);
    const QStringList batch = form->CheckedOrderCodes();
    // The other review happens behind the screen's back: its list still shows the order as
    // awaiting and ticked.
    ASSERT_EQ(batch.size(), 3);
    // Another reviewer takes the middle one after the search.
    exec(QStringLiteral("update QEL_ORDER_SHOW set ISAPPROVE = 'P', APPROVEGROUP = '01002',"
                        " APPROVEUSER = 'zhangwei' where ORDERCODE = '%1'")
             .arg(batch[1]));
    approve();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, kFailed);
    EXPECT_EQ(approvalOf(batch[0]), "Y//");
    EXPECT_EQ(approvalOf(batch[2]), "Y//");
    // The ticks survive a failure, so the operator can change the batch and try again without
    // selecting it anew.
    EXPECT_EQ(form->CheckedOrderCodes(), batch);
    EXPECT_NE(rowOf(batch[0]), -1);

    // Unticks the order that was already reviewed; the two that remain can then be approved.
    tick(rowOf(batch[1]));
    messages.clear();
    approve();
    EXPECT_TRUE(messages.contains(MessageKind::Prompt, kApproved));
    EXPECT_EQ(approvalOf(batch[0]), "P/01001/demo");
    EXPECT_EQ(approvalOf(batch[2]), "P/01001/demo");
    // The earlier review keeps its own group and user.
    EXPECT_EQ(approvalOf(batch[1]), "P/01002/zhangwei");
}

TEST_F(OrderApproveScreen, EachModeListsItsOrdersInTheStoredWindowAndOnlyTheWorkingListChecks) {
    openAs();
    // The screen opens in the working list, where the window cannot be set.
    expectUnlimited(false);
    struct Case {
        Mode mode;
        QString where;
        QStringList names; // state names the rows may show
    };
    // No stored period: yesterday 00:00:00 to today 00:00:00.
    const QString storedWindow = QStringLiteral("o.CREATETIME >= '%1' and o.CREATETIME <= '%2'")
                                     .arg(at(-1, "00:00:00"), at(0, "00:00:00"));
    // The last case also allows an empty name, for orders whose flag is neither "Y" nor "P".
    const Case cases[] = {
        {AllAwaiting, "o.ISAPPROVE = 'Y'", {"待审核", "未审核"}},
        {AllReviewed, "o.ISAPPROVE = 'P'", {"已审核"}},
        {Every, "1 = 1", {"待审核", "未审核", "已审核", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        chooseMode(c.mode);
        expectWindow(at(-1, "00:00:00"), at(0, "00:00:00"));
        search();
        ASSERT_TRUE(messages.isEmpty());
        EXPECT_EQ(shown(), fromDatabase(c.where + " and " + storedWindow));
        // Only the working list has check boxes: elsewhere the column is hidden and the model
        // gives no check state, so nothing can be ticked and the button stays off.
        EXPECT_TRUE(tree()->isColumnHidden(0));
        EXPECT_FALSE(rows()->index(0, 0).data(Qt::CheckStateRole).isValid());
        for (int row = 0; row < rows()->rowCount(); ++row)
            EXPECT_TRUE(c.names.contains(rows()->index(row, 2).data().toString()));
        form->Actions().updateAll();
        EXPECT_FALSE(approveButton()->isEnabled());
    }
    // The rows are those of the last mode, every order in the window; an empty result would make
    // the comparisons above worthless.
    EXPECT_FALSE(shown().empty());

    // Back in the working list the pickers blank out again; the rows stay as they are.
    const Codes before = shown();
    // Changing the mode only resets the controls; the rows change with the next search.
    chooseMode(Within48Hours);
    expectUnlimited(false);
    EXPECT_EQ(shown(), before);

    // Outside the working list an unlimited window needs a show.
    chooseMode(AllReviewed);
    // Entry 1 is "无限制". As with the mode, activated() has to be sent by hand.
    window()->setCurrentIndex(1);
    emit window()->activated(1);
    expectUnlimited(true);
    search();
    EXPECT_TRUE(messages.contains(MessageKind::Error, kProductRequired));
    // The focus moves to the button that can supply the show, and the refused search leaves the
    // old rows in place.
    EXPECT_EQ(form->focusWidget(), control<QPushButton>("bnSearchProduct"));
    EXPECT_EQ(shown(), before);

    const QString showName = QStringLiteral("新年音乐会");
    // Prepared before the click, because the dialog is modal and the click returns only after the
    // dialog has closed. The object name proves that the review's dialog opened and not the
    // desk's.
    DialogOperator chooseShow([&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "TUIOrderApproveSearchProduct");
        auto* shows = child<QTreeWidget>(&dialog, "vstProducts");
        // The show is found by its name in column 1, so the position in the list does not matter.
        for (int i = 0; i < shows->topLevelItemCount(); ++i)
            if (shows->topLevelItem(i)->text(1) == showName)
                shows->topLevelItem(i)->setCheckState(0, Qt::Checked);
        click(child<QPushButton>(&dialog, "bnOK"));
    });
    click(control<QPushButton>("bnSearchProduct"));
    ASSERT_EQ(chooseShow.opened(), 1);
    EXPECT_EQ(control<QLineEdit>("etProductName")->text(), showName + ";");
    messages.clear();
    search();
    EXPECT_TRUE(messages.isEmpty());
    // With a show chosen, the unlimited window is accepted, so the expected orders carry no time
    // condition.
    const Codes ofShow = fromDatabase("o.ISAPPROVE = 'P' and o.PRODUCTCODE = 'PD000006'");
    ASSERT_FALSE(ofShow.empty());
    EXPECT_EQ(shown(), ofShow);
}

TEST_F(OrderApproveScreen, AnOrderCodeOfBlanksIsNoCodeAndQuotesFindNothing) {
    openAs();
    search();
    const Codes all = shown();
    const QString one = *all.begin();
    struct Case {
        QString typed;
        Codes expected;
    };
    // Blanks around a code are cut off, and a code of blanks alone sets no condition, so the whole
    // working list returns. The text with quotes must be last, since the caption checked after the
    // loop belongs to an empty result.
    const Case cases[] = {
        {"   ", all},
        {" " + one + " ", {one}},
        {"1' or '1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(control<QLineEdit>("Edt_OrderCode"), c.typed);
        search();
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(shown(), c.expected);
    }
    EXPECT_EQ(caption(), QStringLiteral("查询结果：未找到订单记录，请确认查询条件是否正确！"));
}

TEST_F(OrderApproveScreen, TheSettingsWindowStoresTheReviewsPeriodAndTheControlsFollowTheMode) {
    // The desk's period beside it stays as it is.
    IniFile desk(programFile(QStringLiteral("CONFIGURE.CONF")));
    // A value of the desk's, written first to the same file, so that saving the review's period
    // can be seen to leave the other section alone.
    desk.writeString("OrderTimePeriodInOrderHandler", "BeginOrderTimeKind", "NoDefine");
    ASSERT_TRUE(desk.save());
    openAs();
    // Returns an operator that fills in the settings dialog and presses OK at the next click that
    // opens it. The values are captured by copy, since the operator is used after this call has
    // returned.
    auto setPeriod = [&](int beginKind, const QTime& begin, int endKind, const QTime& end) {
        return DialogOperator([=](QDialog& dialog) {
            EXPECT_EQ(dialog.objectName(), "TUIOrderApproveSetting");
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("设置选项"));
            EXPECT_FALSE(child<QGroupBox>(&dialog, "gbPrinter")->isVisible());
            auto* sort = child<QComboBox>(&dialog, "cmbOrderTimeSort");
            // The first combo chooses between a period (0) and no limit (1). The kinds below serve
            // directly as the indexes of their combos.
            sort->setCurrentIndex(beginKind == orderdesk::otkNoDefine ? 1 : 0);
            child<QComboBox>(&dialog, "cmbBeginOrderDateKind")->setCurrentIndex(beginKind);
            child<QComboBox>(&dialog, "cmbEndOrderDateKind")->setCurrentIndex(endKind);
            child<QTimeEdit>(&dialog, "dtpBeginOrderTime")->setTime(begin);
            child<QTimeEdit>(&dialog, "dtpEndOrderTime")->setTime(end);
            saveScreenshot(&dialog, "orderreview-settings");
            click(child<QPushButton>(&dialog, "bnOK"));
        });
    };
    {
        // In the working list the controls stay blank after OK.
        DialogOperator op =
            setPeriod(orderdesk::otkToday, QTime(8, 0), orderdesk::otkToday, QTime(20, 0));
        click(control<QPushButton>("bnSetting"));
        ASSERT_EQ(op.opened(), 1);
        expectUnlimited(false);
    }
    // Read back from the file, which shows that OK stored the period although the working list's
    // controls stayed blank.
    const TOrderTimePeriodSetting stored = LoadOrderTimeSettingFromConfigFile();
    EXPECT_EQ(stored.BeginOrderTimeKind, orderdesk::otkToday);
    EXPECT_EQ(stored.EndOrderTime, QTime(20, 0));
    EXPECT_EQ(IniFile(programFile(QStringLiteral("CONFIGURE.CONF")))
                  .readString("OrderTimePeriodInOrderHandler", "BeginOrderTimeKind"),
              "NoDefine");
    for (const Mode mode : {AllAwaiting, AllReviewed, Every}) {
        chooseMode(mode);
        // The stored period becomes a window when one of these modes is chosen: "today" with 08:00
        // and 20:00 gives today's date at both ends.
        expectWindow(at(0, "08:00:00"), at(0, "20:00:00"));
        saveScreenshot(form, QStringLiteral("orderreview-mode-%1").arg(int(mode)));
    }
    {
        // Outside it, they follow the new period at once: here "无限制".
        DialogOperator op =
            setPeriod(orderdesk::otkNoDefine, QTime(), orderdesk::otkNoDefine, QTime());
        click(control<QPushButton>("bnSetting"));
        ASSERT_EQ(op.opened(), 1);
        expectUnlimited(true);
        // And the other way back to a window, without the mode changing.
        DialogOperator again =
            setPeriod(orderdesk::otkTodayBefore, QTime(9, 0), orderdesk::otkToday, QTime(9, 0));
        click(control<QPushButton>("bnSetting"));
        ASSERT_EQ(again.opened(), 1);
        expectWindow(at(-1, "09:00:00"), at(0, "09:00:00"));
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(OrderApproveScreen, SortsByTheColumnsKeyAndLoadsTheSeatsOfTheSelectedOrder) {
    openAs();
    search();
    QHeaderView* header = tree()->header();
    // Clicks the middle of a column's header, in the coordinates of the header's viewport, as the
    // operator would.
    auto clickHeader = [&](int column) {
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    // The amounts come from the order records and not from the cell text, so they are compared as
    // numbers.
    auto amounts = [&] {
        QList<double> values;
        for (const QString& code : shownInOrder())
            values << form->ResultModel().Order(rowOf(code))->Receivables;
        return values;
    };
    clickHeader(8); // 应收金额
    QList<double> ascending = amounts();
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));
    // The amounts must differ, or a list of equal values would count as sorted in both directions.
    EXPECT_LT(ascending.first(), ascending.last());
    clickHeader(8);
    QList<double> descending = amounts();
    // Read backwards, a descending list is ascending.
    EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));
    const QStringList before = shownInOrder();
    clickHeader(0); // the check column has no key
    EXPECT_EQ(shownInOrder(), before);

    // Selecting an order replaces the search summary in the caption with the details of that
    // order's show.
    tree()->selectionModel()->select(rows()->index(0, 0), QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    const QString code = rows()->index(0, 1).data().toString();
    EXPECT_TRUE(caption().startsWith(QStringLiteral("演出：")));
    // Selecting alone loads no seats; the hint says so until the action below has run.
    EXPECT_TRUE(rows()
                    ->index(5, 3)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("当前订单没有座位信息")));
    form->Actions().updateAll();
    control<QAction>("N8")->trigger();
    // The hint is read at row 5 while row 0 is selected: it describes the selected order, not the
    // one under the mouse.
    const QString hint = rows()->index(5, 3).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(hint.startsWith(QStringLiteral("订单号'%1', 座位信息如下：").arg(code)))
        << hint.toStdString();
    // Each seat in the hint contains "级" once, so counting the character counts the seats, which
    // must equal the order's rows in the seat table.
    EXPECT_EQ(hint.count(QStringLiteral("级")),
              count(QStringLiteral("select count(*) from QEL_SEAT_SHOW where NODECODE = '01' and "
                                   "ORDERCODE = '%1'")
                        .arg(code)));
}

} // namespace

#include "orderresultmodel.h"
#include "outside/member/membertypes.h"
#include "pipe/broker.h"
#include "testsupport/printqstring.h"
#include "testsupport/screentest.h"
#include "testsupport/snapinscreentest.h"
#include "testsupport/testsupport.h"
#include "ui/actionlist.h"
#include "ui/hourglasscursor.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"
#include "Uorderhandlerconsts.h"
#include "Uuiorderhandler.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPluginLoader>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <set>

// Readable values in failure messages.
using namespace qel;
using namespace qel::orderdesk;
using namespace qel::test;

namespace {

// The warnings are compared as whole strings, punctuation included, so a change of wording in the
// screen has to be repeated here.
const QString kOrderFromEmpty =
    QStringLiteral("订单来源为空，无法查询相关的订单信息，请于管理员联系！");
const QString kProductRequired = QStringLiteral("演出信息为空，请选择演出！");
const QString kNameRequired = QStringLiteral("订单详细查询检索条件必须包含顾客姓名！");
const QString kPhoneRequired = QStringLiteral("订单详细查询检索条件必须包含顾客电话或手机！");
const QString kIdRequired = QStringLiteral("订单详细查询检索条件必须包含顾客证件信息！");
const QString kNotFound = QStringLiteral("查询结果：未找到订单记录，请确认查询条件是否正确！");

using Codes = std::set<QString>;

// Joins the codes in the set's sorted order, so that two sets printed side by side in a failure
// message can be compared by eye.
std::string listed(const Codes& codes) {
    QStringList list(codes.begin(), codes.end());
    return list.join(' ').toStdString();
}

// Fixture that owns one screen at a time together with the database, the settings folder and the
// message recorder it works with. Its helpers act on the form opened last, so open() has to come
// before any of those that look up a control.
class OrderDeskScreen : public ::testing::Test {
protected:
    // Only connects the database. The screen is not opened here, because some tests must write
    // settings files or choose another login first.
    void SetUp() override { database.connectORB(); }
    // Takes things down in reverse order of use: the model tester first, because it watches a
    // model of the form, then the form, and the shared order units and certificate types last,
    // when no form uses them any more. The final reset keeps certificate types loaded in one test
    // from reaching the next.
    void TearDown() override {
        tester.reset();
        delete form.data();
        settle();
        FinalizeOrderUnits();
        member::ResetCertificateTypes_KRV();
    }

    // The login context of a demo user, as the host builds it from the user tables.
    TQELContext login(const QString& user) { return userLogin(database.db(), user); }

    // Opens the screen as the host does: create, show, hand over the context.
    void open(const QString& user = QStringLiteral("demo")) {
        // A test may call open() again for another login or changed tables. The old tester and
        // form go first; on the first call both are null and these two lines do nothing.
        tester.reset();
        delete form.data();
        // Created without a parent, so the fixture owns it: either the next open() or TearDown()
        // deletes it.
        form = new TUIOrderHandler;
        form->show();
        // The context carries the user's rights, and the screen fills its lists from it, so the
        // lists, pickers and columns are meaningful only after this line.
        form->SnapIn->SetContext(login(user).AsString());
        // Every search, sort and column change below keeps the model consistent.
        tester = std::make_unique<QAbstractItemModelTester>(
            tree()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Keyboard focus belongs to the active window, and the tests below type, press Enter and
        // ask which field has the focus.
        QApplication::setActiveWindow(form);
        settle();
        // Opening must be silent for every login used here. A failed assertion leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(messages.isEmpty()) << messages.messages().first().text.toStdString();
    }

    // Finds a control by its object name and type, which makes the object names of the form, odd
    // spellings included, part of what these tests depend on.
    template <class T> T* control(const char* name) const {
        return child<T>(form, QString::fromLatin1(name));
    }
    QLineEdit* edit(const char* name) const { return control<QLineEdit>(name); }
    QComboBox* combo(const char* name) const { return control<QComboBox>(name); }
    QTreeView* tree() const { return control<QTreeView>("vstSearchResult"); }
    QString caption() const { return control<QGroupBox>("rlSearchResult")->title(); }
    Action* action(const char* name) const { return child<Action>(form, QLatin1String(name)); }

    // Chooses an entry as the operator does with the mouse.
    static void choose(QComboBox* box, const QString& text) {
        // Looks the entry up by its text, so a test does not depend on the position of an entry.
        // With equal texts the first one is taken.
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the
        // user. Without the explicit emit, handlers connected to activated() would not run and the
        // dependent pickers and lists would stay as they were.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // A custom order window from `fromDays` to `toDays` around today.
    void orderWindow(int fromDays, int toDays) {
        // Has to come before the pickers are set: choosing this entry enables them and fills in a
        // default window, which would overwrite dates set earlier.
        choose(combo("cbSeachTimeDefine"), QStringLiteral("自定义"));
        control<QDateEdit>("dtpBeginOrderDate")->setDate(QDate::currentDate().addDays(fromDays));
        control<QTimeEdit>("dtpBeginOrderTime")->setTime(QTime(0, 0));
        control<QDateEdit>("dtpEndOrderDate")->setDate(QDate::currentDate().addDays(toDays));
        control<QTimeEdit>("dtpEndOrderTime")->setTime(QTime(23, 59, 59));
    }
    void searchDetailed() {
        // The same button serves both kinds of search, and the page on top decides which one runs,
        // so the page is switched before the click.
        control<QTabWidget>("pc_SearchKind")->setCurrentIndex(0);
        click(control<QPushButton>("BitBtn1"));
    }
    void searchExact() {
        control<QTabWidget>("pc_SearchKind")->setCurrentIndex(1);
        click(control<QPushButton>("BitBtn1"));
    }
    // The order codes the tree shows, read from its cells.
    Codes shown() const {
        Codes codes;
        const int column = shownColumn("OrderCode");
        for (int row = 0; row < tree()->model()->rowCount(); ++row)
            codes.insert(tree()->model()->index(row, column).data().toString());
        return codes;
    }
    // Goes from the catalogue key to the title and then to the header with that title, so it works
    // with any choice and order of columns. The result is the logical index, which stays the same
    // when the operator drags the column elsewhere.
    int shownColumn(const char* key) const {
        const QString title = OrderTitleCatalogueEntry(OrderTitleCatalogueIndex(key)).Title;
        for (int c = 0; c < tree()->model()->columnCount(); ++c)
            if (tree()->model()->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        // Marks the test as failed but goes on, because a function that returns a value cannot use
        // an ASSERT. The -1 then gives callers empty cell texts.
        ADD_FAILURE() << "no column " << key;
        return -1;
    }
    // The texts in row order with duplicates kept, which is what the sorting tests need.
    QStringList columnTexts(const char* key) const {
        QStringList texts;
        const int column = shownColumn(key);
        for (int row = 0; row < tree()->model()->rowCount(); ++row)
            texts << tree()->model()->index(row, column).data().toString();
        return texts;
    }
    // Order codes straight from the tables: orders with seats that meet `where`.
    Codes fromDatabase(const QString& where) {
        const QStringList codes = firstColumn(
            database.db(), QStringLiteral("select o.ORDERCODE from QEL_ORDER_SHOW o left join"
                                          " QEL_ORDER_CLIENT_SHOW c on c.NODECODE = o.NODECODE and"
                                          " c.ORDERCODE = o.ORDERCODE where o.SEATCOUNT > 0 and ") +
                               where);
        return Codes(codes.begin(), codes.end());
    }
    // Builds the condition on the creation time with both ends included. For (-1, -1) the two
    // dates are the same, and the window is that day from 00:00:00 to 23:59:59.
    QString createdBetween(int fromDays, int toDays) const {
        return QStringLiteral("o.CREATETIME >= '%1 00:00:00' and o.CREATETIME <= '%2 23:59:59'")
            .arg(QDate::currentDate().addDays(fromDays).toString(Qt::ISODate),
                 QDate::currentDate().addDays(toDays).toString(Qt::ISODate));
    }
    // Changes the test tables behind the screen's back. The screen shows such a change only after
    // a new search or a new open().
    void exec(const QString& sql) {
        QSqlQuery q(database.db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    // Replaces the selection by the whole row, as a click with the left button would, but without
    // sending a mouse event.
    void selectRow(int row) {
        tree()->selectionModel()->select(tree()->model()->index(row, 0),
                                         QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
    }
    // Clicks the middle of the section, away from its edges, where a press would start a resize.
    // The column is a logical index, so a moved column is still hit.
    void clickHeader(int column, Qt::MouseButton button = Qt::LeftButton) {
        QHeaderView* header = tree()->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        // A header is a scroll area, and its mouse events arrive at the viewport, so the click is
        // sent there and the point is in viewport coordinates.
        QTest::mouseClick(header->viewport(), button, Qt::NoModifier, at);
    }

    // The members are built from here downwards and destroyed in reverse, so the folder and the
    // database outlive the message recorder and the model tester.
    ProgramFolder folder;
    TestDatabase database;
    MessageRecorder messages;
    // Becomes null by itself when the form is deleted, which is why open() and TearDown() may
    // delete through it without resetting it.
    QPointer<TUIOrderHandler> form;
    // Tied to the model of the current form, so it is reset before that form is deleted and made
    // anew for the next one. In Fatal mode an inconsistency in the model ends the whole test
    // program, not just the test.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Goes through the plug-in interface and looks controls up by name in a plain QWidget, without the
// form's class. The fixture's own form stays null in this test.
TEST_F(OrderDeskScreen, TheHostLoadsThePlugInAndItsScreen) {
    QPluginLoader loader(QStringLiteral(ORDERDESK_PLUGIN));
    // Gives null both when the library cannot be loaded and when its object does not implement the
    // interface; the loader's error text tells the two apart.
    auto* plugin = qobject_cast<ISnapInPlugin*>(loader.instance());
    ASSERT_TRUE(plugin) << loader.errorString().toStdString();
    EXPECT_EQ(plugin->name(), "orderdesk");
    EXPECT_EQ(plugin->caption(), QString::fromUtf8("订单处理"));
    // The form is created without a parent, so the caller owns it, and the unique_ptr stands in
    // for the host.
    std::unique_ptr<QWidget> screen(plugin->createMainForm(nullptr));
    ASSERT_TRUE(screen);
    auto* snapIn = screen->findChild<TQELCSnapIn*>("SnapIn");
    ASSERT_TRUE(snapIn);
    screen->show();
    // The same hand-over as in open(), done here on the snap-in found by name.
    snapIn->SetContext(login("demo").AsString());
    settle();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(screen->windowTitle(), QString::fromUtf8("订单处理"));
    auto* result = screen->findChild<QTreeView*>("vstSearchResult");
    ASSERT_TRUE(result);
    // Without saved column settings in the test folder, the tree shows the complete catalogue of
    // titles.
    EXPECT_EQ(result->model()->columnCount(), kOrderTitleCount);
    // The form is destroyed while the fixture's database and recorder still exist, and settle()
    // runs after that, still before TearDown().
    screen.reset();
    settle();
}

// Pins down the state an operator meets on a station without saved settings: texts, list entries,
// default windows and which buttons are enabled. Tests further down rely on these defaults, for
// example on the first source and status being preselected.
TEST_F(OrderDeskScreen, OpensWithEveryControlAndTheInitialState) {
    open();
    saveScreenshot(form, "orderdesk-open");
    QStringList bar;
    for (const char* name : {"btnOrderHandler", "btnCancelOrder", "btnSetting", "BitBtn1",
                             "btnPrintShippingListSet", "btnExportExcel"})
        bar << control<QPushButton>(name)->text();
    EXPECT_EQ(bar.join('|'),
              QString::fromUtf8("订单取票|取消订单|设置|查询订单|配送单设置|导出EXCEL"));
    auto* pages = control<QTabWidget>("pc_SearchKind");
    EXPECT_EQ(pages->tabText(0), QString::fromUtf8("订单详细查询"));
    EXPECT_EQ(pages->tabText(1), QString::fromUtf8("订单精确查询"));
    EXPECT_EQ(pages->currentIndex(), 0);
    for (const char* name :
         {"etProductName", "edt_comment", "etCustomerName", "etPhoneNumber", "etCellPhoneNumber",
          "etIndentityNumber", "etMemberCardNo", "etCode", "etOrderPassWord"})
        EXPECT_TRUE(edit(name)->text().isEmpty()) << name;
    EXPECT_TRUE(edit("etProductName")->isReadOnly());
    EXPECT_EQ(edit("etOrderPassWord")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(control<QPushButton>("bnSearchProduct")->text(), QString::fromUtf8("查询演出"));
    EXPECT_EQ(control<QPushButton>("bnResetProduct")->text(), QString::fromUtf8("重置演出"));

    auto items = [](QComboBox* box) { return comboItems(box).join('|'); };
    EXPECT_EQ(items(combo("cbOrderFrom")), QString::fromUtf8("呼叫中心订单|网上订单"));
    EXPECT_EQ(items(combo("cbOrderStatus")), QString::fromUtf8("未处理|已提票|已取消|已支付"));
    EXPECT_EQ(items(combo("cbIdentityType")), QString::fromUtf8("|身份证|护照|军官证"));
    EXPECT_EQ(combo("cbCustomerType")->itemText(0), "");
    // One more than the known customer types, for the empty entry in front, which stands for no
    // condition on the type.
    EXPECT_EQ(combo("cbCustomerType")->count(), member::_GetCustomerTypeInfoArr_KRV().size() + 1);
    for (const char* name : {"cbOrderFrom", "cbOrderStatus", "cbIdentityType", "cbCustomerType"})
        EXPECT_EQ(combo(name)->currentIndex(), 0) << name;
    // The entry data "-1" marks that no channel has been chosen; the search condition turns it
    // into an ignored channel.
    EXPECT_EQ(combo("dblkcbb")->currentData().toString(), "-1");
    EXPECT_EQ(combo("dblkcbb")->currentText(), QString::fromUtf8("<请选择>"));
    EXPECT_EQ(combo("dblkcbb_ChannelCom")->currentData().toString(), "-1");

    // No CONFIGURE.CONF: yesterday 00:00:00 to today 00:00:00.
    EXPECT_EQ(combo("cbSeachTimeDefine")->currentText(), QString::fromUtf8("自定义"));
    EXPECT_EQ(control<QDateEdit>("dtpBeginOrderDate")->date(), QDate::currentDate().addDays(-1));
    EXPECT_EQ(control<QDateEdit>("dtpEndOrderDate")->date(), QDate::currentDate());
    EXPECT_EQ(control<QTimeEdit>("dtpBeginOrderTime")->text(), "00:00:00");
    EXPECT_TRUE(control<QDateEdit>("dtpBeginOrderDate")->isEnabled());
    // Expiry: "无限制", pickers blank and off (the demo node checks expiry dates).
    EXPECT_EQ(combo("cbSeachFailTime")->currentText(), QString::fromUtf8("无限制"));
    EXPECT_TRUE(combo("cbSeachFailTime")->isEnabled());
    EXPECT_EQ(control<QDateEdit>("dtpBeginFailDate")->text(), "0000-00-00");
    EXPECT_FALSE(control<QDateEdit>("dtpBeginFailDate")->isEnabled());
    // Choosing a custom window turns the blank expiry pickers into yesterday to today, the same
    // two days as the order window above.
    choose(combo("cbSeachFailTime"), QStringLiteral("自定义"));
    EXPECT_EQ(control<QDateEdit>("dtpBeginFailDate")->date(), QDate::currentDate().addDays(-1));
    EXPECT_EQ(control<QDateEdit>("dtpEndFailDate")->text(),
              QDate::currentDate().toString(Qt::ISODate));
    // The opposite direction: an unlimited window blanks the pickers and disables them, so no old
    // date stays visible that the search would not use.
    choose(combo("cbSeachTimeDefine"), QStringLiteral("无限制"));
    EXPECT_EQ(control<QDateEdit>("dtpEndOrderDate")->text(), "0000-00-00");
    EXPECT_EQ(control<QTimeEdit>("dtpEndOrderTime")->text(), "00:00:00");
    EXPECT_FALSE(control<QTimeEdit>("dtpEndOrderTime")->isEnabled());

    EXPECT_EQ(caption(), QString::fromUtf8("查询结果："));
    EXPECT_EQ(tree()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(tree()->header()->sectionsMovable());
    EXPECT_TRUE(tree()->header()->isSortIndicatorShown());
    EXPECT_EQ(tree()->header()->sectionResizeMode(0), QHeaderView::Interactive);
    // The width set for this column must already hold before the first search; the next test
    // checks that a search keeps it.
    EXPECT_EQ(tree()->columnWidth(shownColumn("ShippingAddress")), 250);

    QStringList menu;
    for (QAction* entry : control<QMenu>("pmSearchResult")->actions())
        menu << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
    EXPECT_EQ(menu.join('|'), QString::fromUtf8("订单取票|取消订单|获取座位信息|拆分订单|-|"
                                                "修改订单顾客信息|-|打印配送单|-|打印对帐单|-|"
                                                "销售信息显示设置"));
    // Brings the enabled states of the actions, and of the buttons bound to them, up to date at
    // this point, so the checks below do not depend on when the application would next refresh
    // them.
    form->Actions().updateAll();
    // Nothing listed yet: nothing to take, cancel or export.
    for (const char* name :
         {"btnOrderHandler", "btnCancelOrder", "btnExportExcel", "bnResetProduct"})
        EXPECT_FALSE(control<QPushButton>(name)->isEnabled()) << name;
    EXPECT_TRUE(control<QPushButton>("btnSetting")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("btnPrintShippingListSet")->isEnabled());
    // Both exact search fields are empty, so there is nothing to search for, and with no order
    // selected there are no seats to fetch.
    EXPECT_FALSE(action("act_SearchOrderByPrecision")->isEnabled());
    EXPECT_FALSE(action("act_GetOrderSeatInfo")->isEnabled());
}

TEST_F(OrderDeskScreen, ExactSearchByNumberOrPasswordButNeverBoth) {
    open();
    const QString code = QStringLiteral("10000012");
    typeInto(edit("etCode"), code);
    form->Actions().updateAll();
    EXPECT_TRUE(action("act_SearchOrderByPrecision")->isEnabled());
    QTest::keyClick(edit("etCode"), Qt::Key_Return);
    EXPECT_EQ(shown(), Codes{code});
    EXPECT_EQ(columnTexts("CustomerName"), QStringList{"Tom O'Brien"});
    const int seats = scalar(database.db(), "select SEATCOUNT from QEL_ORDER_SHOW where "
                                            "ORDERCODE = '10000012'")
                          .toInt();
    const double money = scalar(database.db(), "select RECEIVABLES from QEL_ORDER_SHOW where "
                                               "ORDERCODE = '10000012'")
                             .toDouble();
    EXPECT_EQ(form->SeatTotal(), seats);
    EXPECT_DOUBLE_EQ(form->MoneyTotal(), money);
    EXPECT_EQ(caption(), QString::fromUtf8("查询结果：共找到1条订单记录！-----") +
                             QString::asprintf("查询的订单座位总数  %d  个！", seats) + "," +
                             QString::asprintf("查询的订单总金额  %.2f  元！", money));
    EXPECT_EQ(columnTexts("Receivables"), QStringList{QString::asprintf("%8.2f元", money)});
    // The widths of the settings, and those the operator dragged, survive a search.
    EXPECT_EQ(tree()->columnWidth(shownColumn("ShippingAddress")), 250);
    tree()->header()->resizeSection(shownColumn("CustomerName"), 133);
    tree()->header()->moveSection(shownColumn("CustomerName"), 0);
    searchExact();
    EXPECT_EQ(tree()->columnWidth(shownColumn("CustomerName")), 133);
    EXPECT_EQ(tree()->header()->visualIndex(shownColumn("CustomerName")), 0);
    EXPECT_EQ(tree()->columnWidth(shownColumn("ShippingAddress")), 250);
    // Afterwards the number is selected for the next one.
    EXPECT_EQ(form->focusWidget(), edit("etCode"));
    EXPECT_EQ(edit("etCode")->selectedText(), code);

    // Number and password together: only the warning, the list is emptied first.
    const QString password =
        scalar(database.db(), "select ORDERPASSWORD from QEL_ORDER_SHOW where ORDERSTATUS = 'R'"
                              " and ORDERPASSWORD is not null order by ORDERCODE")
            .toString();
    ASSERT_FALSE(password.isEmpty());
    typeInto(edit("etOrderPassWord"), password);
    searchExact();
    saveScreenshot(form, "orderdesk-exact");
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0],
              (Message{MessageKind::Warning,
                       QString::fromUtf8("订单精确查询时,订单号和订单密码不能同时输入!"),
                       QString::fromUtf8("警告")}));
    EXPECT_EQ(tree()->model()->rowCount(), 0);
    // The emptied list keeps no totals of the search before.
    EXPECT_EQ(form->SeatTotal(), 0);
    EXPECT_EQ(form->MoneyTotal(), 0.0);
    EXPECT_EQ(caption(), QString::fromUtf8("查询结果："));
    EXPECT_EQ(form->focusWidget(), edit("etOrderPassWord"));
    messages.clear();

    // The password alone finds the paid orders with it.
    edit("etCode")->clear();
    QTest::keyClick(edit("etOrderPassWord"), Qt::Key_Enter);
    EXPECT_TRUE(messages.isEmpty());
    const Codes paid = fromDatabase(
        QStringLiteral("o.ORDERSTATUS = 'R' and o.ORDERPASSWORD = '%1'").arg(password));
    ASSERT_FALSE(paid.empty());
    EXPECT_EQ(shown(), paid);

    // Nothing found: the blue caption and no totals.
    edit("etOrderPassWord")->clear();
    typeInto(edit("etCode"), "99999999");
    searchExact();
    EXPECT_EQ(tree()->model()->rowCount(), 0);
    EXPECT_EQ(caption(), kNotFound);
    EXPECT_EQ(control<QGroupBox>("rlSearchResult")->palette().color(QPalette::WindowText),
              QColor(Qt::blue));
    EXPECT_NE(tree()->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_NE(tree()->header()->palette().color(QPalette::ButtonText), QColor(Qt::blue));
    saveScreenshot(form, "orderdesk-notfound");
    EXPECT_EQ(form->SeatTotal(), 0);
    EXPECT_EQ(form->MoneyTotal(), 0.0);
    // A later find turns the caption back to the normal colour.
    typeInto(edit("etCode"), code);
    searchExact();
    EXPECT_NE(control<QGroupBox>("rlSearchResult")->palette().color(QPalette::WindowText),
              QColor(Qt::blue));
}

// Runs pairs of source and status and compares the tree, the total and the count with the tables.
// The same status text can stand for different codes: "未处理" is sent as B for call centre orders
// and as N for web orders.
TEST_F(OrderDeskScreen, DetailedSearchShowsTheOrdersTheTablesHold) {
    open();
    // One search: the two texts to choose, the SQL that describes the same orders, and the status
    // code the screen should put into its search condition.
    struct Case {
        const char* from;
        const char* status;
        QString where;
        const char* sentStatus;
    };
    // Call centre orders count only when SYSTEMBOOKING is 'Y'; web orders carry no such condition.
    // Both texts end in "and", ready for the status.
    const QString call = QStringLiteral("o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y' and ");
    const QString web = QStringLiteral("o.ORDERFROM = '3' and ");
    const Case cases[] = {
        {"呼叫中心订单", "未处理", call + "o.ORDERSTATUS = 'B'", "B"},
        {"呼叫中心订单", "已提票", call + "o.ORDERSTATUS = 'A'", "A"},
        {"网上订单", "未处理", web + "o.ORDERSTATUS = 'N'", "N"},
        {"网上订单", "已取消", web + "o.ORDERSTATUS = 'U'", "U"},
        {"网上订单", "已支付", web + "o.ORDERSTATUS = 'R'", "R"},
    };
    // Wide enough to take in the demo orders these cases need, and set once, because changing
    // source or status leaves the window alone.
    orderWindow(-60, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.status);
        choose(combo("cbOrderFrom"), QString::fromUtf8(c.from));
        choose(combo("cbOrderStatus"), QString::fromUtf8(c.status));
        searchDetailed();
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(form->SearchCondition().OrderStatus, c.sentStatus);
        const Codes expected = fromDatabase(c.where + " and " + createdBetween(-60, 1));
        // Two empty sets would be equal, so a case without orders in the tables would pass without
        // testing anything.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(shown(), expected) << listed(shown()) << " / " << listed(expected);
        // This query has no client table, so the conditions of the cases may use the alias o but
        // not c.
        const double money =
            scalar(database.db(), "select sum(RECEIVABLES) from QEL_ORDER_SHOW o where "
                                  "o.SEATCOUNT > 0 and " +
                                      c.where + " and " + createdBetween(-60, 1))
                .toDouble();
        // Half a cent of tolerance, because the screen and the database add up floating point
        // amounts separately.
        EXPECT_NEAR(form->MoneyTotal(), money, 0.005);
        // Compares only the beginning, since the totals follow the count in the same caption.
        EXPECT_TRUE(caption().startsWith(
            QString::fromUtf8("查询结果：共找到%1条订单记录！").arg(expected.size())));
    }
    saveScreenshot(form, "orderdesk-found");

    // A narrower window: yesterday only.
    orderWindow(-1, -1);
    choose(combo("cbOrderFrom"), QString::fromUtf8("呼叫中心订单"));
    choose(combo("cbOrderStatus"), QString::fromUtf8("未处理"));
    searchDetailed();
    // The day window has to reach the search itself: the same source and status gave the orders of
    // sixty days in the loop above.
    EXPECT_EQ(shown(), fromDatabase(call + "o.ORDERSTATUS = 'B' and " + createdBetween(-1, -1)));

    // Enter in the phone and identity fields searches too.
    orderWindow(-60, 1);
    // Taken from an order that meets the source and status still chosen in the combos, so the
    // search by this number has something to find.
    const QString tel =
        scalar(database.db(), "select c.TEL from QEL_ORDER_CLIENT_SHOW c join QEL_ORDER_SHOW o"
                              " on o.ORDERCODE = c.ORDERCODE where c.TEL is not null and"
                              " o.ORDERFROM = '2' and o.ORDERSTATUS = 'B' and"
                              " o.SYSTEMBOOKING = 'Y' order by o.ORDERCODE")
            .toString();
    ASSERT_FALSE(tel.isEmpty());
    // The line break at the end is typed as Enter, which starts the search without a click on the
    // button.
    typeInto(edit("etPhoneNumber"), tel + "\n");
    EXPECT_EQ(shown(), fromDatabase(call + "o.ORDERSTATUS = 'B' and c.TEL = '" + tel + "' and " +
                                    createdBetween(-60, 1)));
    EXPECT_FALSE(shown().empty());
}

// Source and status are to change one step at a time with Up and Down. End, Page Down and typed
// characters, which normally move a combo box, must leave the entry alone, and Return must not
// search.
TEST_F(OrderDeskScreen, TheSourceAndStatusCombosTakeOnlyTheArrowKeys) {
    open();
    for (const char* name : {"cbOrderFrom", "cbOrderStatus"}) {
        SCOPED_TRACE(name);
        QComboBox* box = combo(name);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_PageDown);
        // These are first characters of entries in the two lists, "已提票" and "网上订单" among them, so
        // the usual jump to a typed letter would show up as a changed index.
        typeInto(box, QString::fromUtf8("已网"), true);
        EXPECT_EQ(box->currentIndex(), 0);
        QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(box->currentIndex(), 1);
        QTest::keyClick(box, Qt::Key_Up);
        EXPECT_EQ(box->currentIndex(), 0);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(caption(), QString::fromUtf8("查询结果：")); // no search ran
    }
    // Enter on a button presses that button.
    {
        // The handler does nothing, so no show is chosen. The operator object has to exist before
        // the key press that opens the dialog.
        DialogOperator cancel([](QDialog&) {});
        control<QPushButton>("bnSearchProduct")->setFocus();
        QTest::keyClick(control<QPushButton>("bnSearchProduct"), Qt::Key_Return);
        EXPECT_EQ(cancel.opened(), 1);
        // The unchanged caption shows that the key did not press the default search button as
        // well.
        EXPECT_EQ(caption(), QString::fromUtf8("查询结果："));
    }
    // Elsewhere Enter is the default button "查询订单".
    typeInto(edit("etCustomerName"), QStringLiteral("nobody\n"));
    EXPECT_EQ(caption(), kNotFound);
    EXPECT_EQ(form->SearchCondition().CustomerName, "nobody");
}

TEST_F(OrderDeskScreen, AUserWhoMayViewNoSourceIsToldOnEveryDetailedSearch) {
    open("chenjing");
    EXPECT_EQ(combo("cbOrderFrom")->count(), 0);
    typeInto(edit("etCode"), "10000012");
    searchExact(); // an exact search still runs
    EXPECT_EQ(shown().size(), 1u);
    for (int attempt = 0; attempt < 2; ++attempt) {
        messages.clear();
        searchDetailed();
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0],
                  (Message{MessageKind::Error, kOrderFromEmpty, QString::fromUtf8("错误")}));
        EXPECT_EQ(form->focusWidget(), combo("cbOrderFrom"));
        // A refused search leaves the previous result.
        EXPECT_EQ(shown().size(), 1u);
    }
    form->RefreshSearchConditon();
    EXPECT_EQ(form->SearchCondition().OrderFrom, "-1");
}

// Without dates a detailed search must be narrowed by a show. The test is refused first, then
// chooses a show, searches with it, resets it and is refused again.
TEST_F(OrderDeskScreen, AnUnlimitedWindowNeedsAShowChosenInTheShowSearch) {
    open();
    choose(combo("cbSeachTimeDefine"), QStringLiteral("无限制"));
    searchDetailed();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, kProductRequired);
    EXPECT_EQ(form->focusWidget(), control<QPushButton>("bnSearchProduct"));
    messages.clear();

    const QString showName = QString::fromUtf8("新年音乐会");
    // Set up before the click, because the handler has to act while the dialog is open.
    DialogOperator chooseShow([&](QDialog& dialog) {
        EXPECT_EQ(HourglassCursor::depth(), 0); // the operator chooses with the normal cursor
        // The show is looked for in each cell, so the test does not depend on which column holds
        // the name. The check mark goes into the first column, and OK takes over what is checked.
        auto* shows = child<QTreeWidget>(&dialog, "vstProducts");
        for (int i = 0; i < shows->topLevelItemCount(); ++i)
            for (int c = 0; c < shows->columnCount(); ++c)
                if (shows->topLevelItem(i)->text(c) == showName)
                    shows->topLevelItem(i)->setCheckState(0, Qt::Checked);
        click(child<QPushButton>(&dialog, "bnOK"));
    });
    click(control<QPushButton>("bnSearchProduct"));
    EXPECT_EQ(chooseShow.opened(), 1);
    // Each chosen name is followed by a semicolon, also when there is just one, while the code
    // below is kept in single quotes.
    EXPECT_EQ(edit("etProductName")->text(), showName + ";");
    EXPECT_EQ(form->ProductCodes(), "'PD000006'");
    form->Actions().updateAll();
    EXPECT_TRUE(control<QPushButton>("bnResetProduct")->isEnabled());

    choose(combo("cbOrderStatus"), QString::fromUtf8("已提票"));
    searchDetailed();
    EXPECT_TRUE(messages.isEmpty());
    // The SQL has no condition on the creation time: with the unlimited window the show takes its
    // place, and orders of any age have to appear.
    const Codes expected = fromDatabase(QStringLiteral(
        "o.PRODUCTCODE = 'PD000006' and o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y' and "
        "o.ORDERSTATUS = 'A'"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(shown(), expected);

    // "重置演出" forgets the show; the next search is refused again.
    click(control<QPushButton>("bnResetProduct"));
    EXPECT_TRUE(edit("etProductName")->text().isEmpty());
    EXPECT_TRUE(form->ProductCodes().isEmpty());
    searchDetailed();
    EXPECT_TRUE(messages.contains(MessageKind::Error, kProductRequired));
    // The refusal after the reset leaves the rows of the last successful search in the tree.
    EXPECT_EQ(shown(), expected);
}

// A saved default without limits would make the first search fail for want of a show, so the
// screen opens the show search by itself. Leaving that dialog without a choice must still give a
// working screen.
TEST_F(OrderDeskScreen, AnUnlimitedDefaultWindowOpensTheShowSearchAtOnce) {
    // The file has to be complete and closed before open(), because the screen reads its default
    // window while it opens.
    QFile conf(folder.file("CONFIGURE.CONF"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[OrderTimePeriodInOrderHandler]\nBeginOrderTimeKind=NoDefine\n"
               "EndOrderTimeKind=NoDefine\n");
    conf.close();
    // Must exist before open(), since the dialog appears during it. The empty handler chooses no
    // show.
    DialogOperator cancel([](QDialog&) {});
    open();
    EXPECT_EQ(cancel.opened(), 1);
    EXPECT_EQ(combo("cbSeachTimeDefine")->currentText(), QString::fromUtf8("无限制"));
    EXPECT_EQ(control<QDateEdit>("dtpBeginOrderDate")->text(), "0000-00-00");
    EXPECT_FALSE(control<QDateEdit>("dtpBeginOrderDate")->isEnabled());
    // "自定义" without a saved window: yesterday to today at the current time of day.
    choose(combo("cbSeachTimeDefine"), QStringLiteral("自定义"));
    EXPECT_EQ(control<QDateEdit>("dtpBeginOrderDate")->date(), QDate::currentDate().addDays(-1));
    // The picker was filled a moment ago from the clock, so up to five seconds between the two
    // readings are accepted.
    EXPECT_LE(std::abs(control<QTimeEdit>("dtpEndOrderTime")->time().secsTo(QTime::currentTime())),
              5);
}

// Checks the required data one at a time: after each refusal the field in focus is filled, which
// brings up the next requirement or lets the search through. The second half opens the screen
// again under a login with another requirement.
TEST_F(OrderDeskScreen, RequiredCustomerDataFollowThePrivilegesAndFocusTheFieldToFill) {
    // wangfang must give a name and a phone; liuyang an identity.
    open("wangfang");
    orderWindow(-60, 1);
    // Blanks alone do not count as a name, so this is refused in the same way as an empty field.
    typeInto(edit("etCustomerName"), "   ");
    searchDetailed();
    EXPECT_TRUE(messages.contains(MessageKind::Error, kNameRequired));
    EXPECT_EQ(form->focusWidget(), edit("etCustomerName"));
    messages.clear();

    // Picks an order this login may see, created by its own group and with a cell phone, so that
    // the successful search further down has a known hit.
    const QString order =
        scalar(database.db(), "select o.ORDERCODE from QEL_ORDER_CLIENT_SHOW c join"
                              " QEL_ORDER_SHOW o on o.ORDERCODE = c.ORDERCODE where"
                              " c.CELLPHONE is not null and o.ORDERFROM = '2' and"
                              " o.ORDERSTATUS = 'B' and o.SYSTEMBOOKING = 'Y' and"
                              " o.CREATEGROUP = '01003' order by o.ORDERCODE")
            .toString();
    ASSERT_FALSE(order.isEmpty());
    const QString name = scalar(database.db(), "select CNAME from QEL_ORDER_CLIENT_SHOW where"
                                               " ORDERCODE = '" +
                                                   order + "'")
                             .toString();
    const QString cell = scalar(database.db(), "select CELLPHONE from QEL_ORDER_CLIENT_SHOW"
                                               " where ORDERCODE = '" +
                                                   order + "'")
                             .toString();
    typeInto(edit("etCustomerName"), name);
    searchDetailed();
    EXPECT_TRUE(messages.contains(MessageKind::Error, kPhoneRequired));
    EXPECT_EQ(form->focusWidget(), edit("etPhoneNumber"));
    messages.clear();

    // The rule asks for a phone or a cell phone. The phone field, where the refusal put the focus,
    // stays empty, and the cell phone alone satisfies it.
    typeInto(edit("etCellPhoneNumber"), cell);
    searchDetailed();
    EXPECT_TRUE(messages.isEmpty());
    // Own group only (01003): the tables say which of the customer's orders that is.
    const Codes expected = fromDatabase(
        "o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y' and o.ORDERSTATUS = 'B' and c.CNAME = '" +
        name + "' and c.CELLPHONE = '" + cell + "' and o.CREATEGROUP = '01003' and " +
        createdBetween(-60, 1));
    // Makes sure that the order picked above is in the expected set, so the comparison after it is
    // not between two empty sets.
    EXPECT_EQ(expected.count(order), 1u);
    EXPECT_EQ(shown(), expected);

    open("liuyang");
    orderWindow(-60, 1);
    searchDetailed();
    EXPECT_TRUE(messages.contains(MessageKind::Error, kIdRequired));
    // Identity data consist of a type and a number. With neither given the focus goes to the type;
    // with the type chosen, the same message returns and the focus moves on to the number.
    EXPECT_EQ(form->focusWidget(), combo("cbIdentityType"));
    messages.clear();
    choose(combo("cbIdentityType"), QString::fromUtf8("身份证"));
    searchDetailed();
    EXPECT_TRUE(messages.contains(MessageKind::Error, kIdRequired));
    EXPECT_EQ(form->focusWidget(), edit("etIndentityNumber"));
    messages.clear();
    typeInto(edit("etIndentityNumber"), "110101199001011234\n");
    EXPECT_TRUE(messages.isEmpty());
    // The condition holds the code of the certificate type, "01", and not the text chosen in the
    // list.
    EXPECT_EQ(form->SearchCondition().CertificateType, "01");
    EXPECT_FALSE(form->SearchCondition().IgnoreIdentity);
}

// The first search is the yardstick: entering "-1" as card number must give exactly the same
// orders, while a real number must narrow them. The scope fields are compared with the rights of
// this login.
TEST_F(OrderDeskScreen, MemberCardMinusOneIsNoConditionAndScopesComeFromTheContext) {
    open("zhangwei"); // whole organisation
    orderWindow(-60, 1);
    choose(combo("cbOrderStatus"), QString::fromUtf8("已提票"));
    searchDetailed();
    const Codes all = shown();
    EXPECT_LT(form->SearchCondition().OtherGroupScope, 0);
    EXPECT_EQ(form->SearchCondition().ScopeGroupCode, "01001");
    EXPECT_EQ(form->SearchCondition().UserScope, "C");
    // The scope covers the group 01001 itself and the groups it owns, so both conditions on
    // QEL_GROUP are needed.
    EXPECT_EQ(all, fromDatabase("o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y' and "
                                "o.ORDERSTATUS = 'A' and o.CREATEGROUP in (select GROUPCODE from"
                                " QEL_GROUP where OWNERCODE = '01001' or GROUPCODE = '01001')"
                                " and " +
                                createdBetween(-60, 1)));
    typeInto(edit("etMemberCardNo"), "-1");
    searchDetailed();
    EXPECT_TRUE(form->SearchCondition().IgnoreMemberCardNo);
    EXPECT_EQ(shown(), all);

    const QString card =
        scalar(database.db(), "select MEMBERCARDNO from QEL_ORDER_SHOW where MEMBERCARDNO is "
                              "not null and ORDERFROM = '2' and ORDERSTATUS = 'A' and "
                              "CREATEGROUP = '01002' and SYSTEMBOOKING = 'Y' and " +
                                  QString(createdBetween(-60, 1)).replace("o.", ""))
            .toString();
    ASSERT_FALSE(card.isEmpty());
    typeInto(edit("etMemberCardNo"), card);
    searchDetailed();
    EXPECT_FALSE(form->SearchCondition().IgnoreMemberCardNo);
    // The SQL names just the card and the status, so the comparison holds as long as the demo
    // orders with this card also meet the source, window and scope set on the screen.
    EXPECT_EQ(shown(), fromDatabase("o.MEMBERCARDNO = '" + card + "' and o.ORDERSTATUS = 'A'"));
}

// Sends quotes, wildcards, a backslash and an overlong text through each field by itself. A
// statement broken by such a text would show up as a message, and a text taken as SQL or as a
// pattern as rows in the tree.
TEST_F(OrderDeskScreen, BadInputInEveryTextFieldBreaksNoStatementAndFindsNothingWrong) {
    open();
    orderWindow(-60, 1);
    const QString longText(300, QLatin1Char('x'));
    const QStringList bad = {"'", "x' or '1'='1", "%", "_", "\\", longText};
    for (const char* field : {"etCustomerName", "etPhoneNumber", "etCellPhoneNumber",
                              "etIndentityNumber", "etMemberCardNo", "edt_comment"}) {
        for (const QString& text : bad) {
            SCOPED_TRACE(std::string(field) + " " + text.left(20).toStdString());
            // A number is a condition only together with a certificate type, so without this
            // choice the text would not reach the search.
            if (QLatin1String(field) == "etIndentityNumber")
                choose(combo("cbIdentityType"), QString::fromUtf8("身份证"));
            typeInto(edit(field), text);
            searchDetailed();
            EXPECT_TRUE(messages.isEmpty())
                << (messages.isEmpty() ? "" : messages.messages()[0].text.toStdString());
            messages.clear();
            // No customer data, number or comment of the demo node holds these texts
            // (a comment pattern keeps % and _ as wildcards, as the desk always did).
            if (QLatin1String(field) != "edt_comment" || (text != "%" && text != "_")) {
                EXPECT_EQ(shown(), Codes{});
            }
            // Field and type are emptied after each text, so that a failure can be traced to one
            // field and one text.
            edit(field)->clear();
            combo("cbIdentityType")->setCurrentIndex(0);
        }
    }
    // A quote inside a real value still finds its order.
    QSqlQuery q(database.db());
    // The test asks the table for source and status, so it keeps working if the demo order changes
    // its state.
    ASSERT_TRUE(q.exec("select ORDERFROM, ORDERSTATUS, SYSTEMBOOKING, CREATETIME from"
                       " QEL_ORDER_SHOW where ORDERCODE = '10000012'"));
    ASSERT_TRUE(q.next());
    const QString status = q.value(1).toString();
    // From stored codes to the texts of the status list. Two codes can share a text: B and N are
    // both "未处理", C and U both "已取消", depending on the source.
    const QHash<QString, QString> statusNames = {{"B", "未处理"}, {"N", "未处理"}, {"A", "已提票"},
                                                 {"C", "已取消"}, {"U", "已取消"}, {"R", "已支付"}};
    choose(combo("cbOrderStatus"), statusNames.value(status));
    choose(combo("cbOrderFrom"), q.value(0).toString() == "3" ? QString::fromUtf8("网上订单")
                                                              : QString::fromUtf8("呼叫中心订单"));
    SCOPED_TRACE(("order 10000012: " + q.value(0).toString() + status + q.value(2).toString() +
                  " " + q.value(3).toString())
                     .toStdString());
    typeInto(edit("etCustomerName"), "Tom O'Brien");
    searchDetailed();
    EXPECT_TRUE(messages.isEmpty());
    // In SQL the quote within the name is doubled. The status comes from a subselect on the same
    // order, matching the entry chosen above.
    EXPECT_EQ(shown(), fromDatabase("c.CNAME = 'Tom O''Brien' and o.ORDERSTATUS in "
                                    "(select ORDERSTATUS from QEL_ORDER_SHOW where ORDERCODE ="
                                    " '10000012')"));

    // The exact search fields.
    for (const char* field : {"etCode", "etOrderPassWord"}) {
        for (const QString& text : bad) {
            SCOPED_TRACE(std::string(field) + " " + text.left(20).toStdString());
            // Both fields are emptied first, because a number and a password together are refused
            // with a warning and the text would not be searched at all.
            edit("etCode")->clear();
            edit("etOrderPassWord")->clear();
            typeInto(edit(field), text + "\n");
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(shown(), Codes{});
            messages.clear();
        }
    }
}

// Four orders get chosen names and amounts before the search. After that the tables are changed
// once more, and the unchanged cells prove that sorting works on the rows already loaded.
TEST_F(OrderDeskScreen, HeaderClicksSortByTheColumnKindWithoutAskingTheServer) {
    open();
    orderWindow(-60, 1);
    choose(combo("cbOrderStatus"), QString::fromUtf8("已提票"));
    // Names that differ only in case, and amounts that sort wrongly as text.
    const Codes found = fromDatabase("o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y' and "
                                     "o.ORDERSTATUS = 'A' and " +
                                     createdBetween(-60, 1));
    // Four codes are taken from the set below; with fewer the iterator would run past the end.
    ASSERT_GE(found.size(), 4u);
    auto it = found.begin();
    // The set is sorted, so a, b, c and d are in ascending order of code. They become bob with
    // 1000, Alice with 100, BOB with 9, and alan, whose amount is left as it is.
    const QString a = *it++, b = *it++, c = *it++, d = *it++;
    exec("update QEL_ORDER_CLIENT_SHOW set CNAME = 'bob' where ORDERCODE = '" + a + "'");
    exec("update QEL_ORDER_CLIENT_SHOW set CNAME = 'Alice' where ORDERCODE = '" + b + "'");
    exec("update QEL_ORDER_CLIENT_SHOW set CNAME = 'BOB' where ORDERCODE = '" + c + "'");
    exec("update QEL_ORDER_CLIENT_SHOW set CNAME = 'alan' where ORDERCODE = '" + d + "'");
    exec("update QEL_ORDER_SHOW set RECEIVABLES = 1000 where ORDERCODE = '" + a + "'");
    exec("update QEL_ORDER_SHOW set RECEIVABLES = 100 where ORDERCODE = '" + b + "'");
    exec("update QEL_ORDER_SHOW set RECEIVABLES = 9 where ORDERCODE = '" + c + "'");
    searchDetailed();
    // The updates touch no column the search filters by, so the same orders must come back.
    ASSERT_EQ(shown(), found);

    const int money = shownColumn("Receivables");
    clickHeader(money);
    QList<double> amounts;
    // Reads the amounts through the model as numbers in row order, and not the padded texts of the
    // cells.
    for (int row = 0; row < form->ResultModel().OrderCount(); ++row)
        amounts << form->ResultModel().Order(row)->Receivables;
    EXPECT_TRUE(std::is_sorted(amounts.begin(), amounts.end()));
    const QStringList ascending = columnTexts("OrderCode");
    EXPECT_LT(ascending.indexOf(c), ascending.indexOf(b)); // 9 before 100
    EXPECT_LT(ascending.indexOf(b), ascending.indexOf(a)); // 100 before 1000
    EXPECT_EQ(tree()->header()->sortIndicatorSection(), money);
    EXPECT_EQ(tree()->header()->sortIndicatorOrder(), Qt::AscendingOrder);

    // A second click on the same column turns the order round.
    clickHeader(money);
    amounts.clear();
    for (int row = 0; row < form->ResultModel().OrderCount(); ++row)
        amounts << form->ResultModel().Order(row)->Receivables;
    // Ascending when read from the back means descending from the front; equal amounts are
    // allowed.
    EXPECT_TRUE(std::is_sorted(amounts.rbegin(), amounts.rend()));
    EXPECT_EQ(tree()->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Another button leaves the order as it is.
    const QStringList before = columnTexts("OrderCode");
    clickHeader(shownColumn("CustomerName"), Qt::RightButton);
    EXPECT_EQ(columnTexts("OrderCode"), before);

    // Names without regard to case; the sort does not search again.
    exec("update QEL_ORDER_CLIENT_SHOW set CNAME = 'zzz' where ORDERCODE = '" + d + "'");
    clickHeader(shownColumn("CustomerName"));
    const QStringList names = columnTexts("CustomerName");
    QStringList folded;
    for (const QString& n : names)
        folded << n.toCaseFolded();
    // The sorted order is checked on folded names, where "Alice" stands between "alan" and "bob";
    // a plain comparison would put the capital letters first.
    EXPECT_TRUE(std::is_sorted(folded.begin(), folded.end()));
    const QStringList codes = columnTexts("OrderCode");
    EXPECT_EQ(names.indexOf("alan"), codes.indexOf(d));
    EXPECT_LT(codes.indexOf(d), codes.indexOf(b)); // alan, Alice, bob / BOB
    EXPECT_LT(codes.indexOf(b), codes.indexOf(a));
    // Order a stood above c before this click, 1000 against 9 in descending order. Their names are
    // equal without regard to case, so a must stay directly above c.
    EXPECT_EQ(codes.indexOf(c), codes.indexOf(a) + 1); // bob and BOB tie: list order kept
    EXPECT_EQ(names.filter("zzz").size(), 0);
}

// The hint belongs to the selected order and not to the row under the mouse. The test selects the
// third row and reads the hints of other rows, before and after the seats are fetched.
TEST_F(OrderDeskScreen, EveryRowHintsTheSeatsOfTheSelectedOrder) {
    open();
    orderWindow(-60, 1);
    choose(combo("cbOrderStatus"), QString::fromUtf8("未处理"));
    searchDetailed();
    // The test selects row 2 and reads rows 0 to 2, so three rows are the least it can work with.
    ASSERT_GE(tree()->model()->rowCount(), 3);
    EXPECT_FALSE(tree()->model()->index(0, 0).data(Qt::ToolTipRole).isValid()); // none selected

    selectRow(2);
    // Points at the order held by the screen, so the seats fetched further down can be seen
    // through the same pointer.
    TodrHOrderInfoRecord* selected = form->GetSelectedOrderInfo();
    ASSERT_TRUE(selected);
    // A selection puts the show, its place and its time in front of the totals, in place of the
    // number of orders found.
    EXPECT_EQ(caption(),
              QString::fromUtf8("演出：") + selected->ProductName + " " + selected->PlaceName +
                  " " + selected->ProductHappenTime.toString("yyyy-MM-dd HH:mm") + "-----" +
                  QString::asprintf("查询的订单座位总数  %d  个！", form->SeatTotal()) + "," +
                  QString::asprintf("查询的订单总金额  %.2f  元！", form->MoneyTotal()));
    const QString notLoaded = QString::fromUtf8(
        "当前订单没有座位信息，如果您想要查看当前订单的座位信息，但又不想通过订单取票窗口查看的话，"
        "请单击舅标右键“获取座位信息”！");
    EXPECT_EQ(tree()->model()->index(0, 3).data(Qt::ToolTipRole).toString(), notLoaded);

    // The right mouse button offers "获取座位信息" on the selected order.
    const QPoint at = tree()->visualRect(tree()->model()->index(2, 0)).center();
    // The event goes to the viewport in viewport coordinates, as the window system would deliver
    // it; the global point tells where the menu opens.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, tree()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree()->viewport(), &rightClick);
    auto* menu = control<QMenu>("pmSearchResult");
    ASSERT_TRUE(menu->isVisible());
    QAction* getSeats = nullptr;
    for (QAction* entry : menu->actions())
        if (entry->text() == QString::fromUtf8("获取座位信息"))
            getSeats = entry;
    ASSERT_TRUE(getSeats);
    ASSERT_TRUE(getSeats->isEnabled());
    // The menu is closed and the entry triggered directly, so no mouse position within the menu is
    // needed.
    menu->hide();
    getSeats->trigger();
    // The seats are there as soon as trigger() returns; there is no need to wait for them.
    ASSERT_TRUE(selected->HasSeatInfo());
    form->Actions().updateAll();
    // Seats that are already loaded are not offered for fetching again, although the order is
    // still selected.
    EXPECT_FALSE(action("act_GetOrderSeatInfo")->isEnabled());

    // The seats as the tables hold them, in seat order.
    QSqlQuery q(database.db());
    // Names of section, floor and row come from their own tables, joined from the left so that a
    // seat without one still gives a line. The sort decides the order of the lines and has to
    // match the hint exactly.
    ASSERT_TRUE(q.exec("select e.CNAME, f.NAME, r.NAME, s.SEATNO, s.PRICELEVEL from QEL_SEAT_SHOW s"
                       " left join QEL_SECTION_SHOW e on s.SECTIONCODE = e.SECTIONCODE"
                       " left join QEL_FLOOR_SHOW f on s.SECTIONCODE = f.SECTIONCODE and"
                       " s.FLOORNO = f.FLOORNO left join QEL_ROW_SHOW r on"
                       " s.SECTIONCODE = r.SECTIONCODE and s.FLOORNO = r.FLOORNO and"
                       " s.ROWNO = r.ROWNO where s.ORDERCODE = '" +
                       selected->OrderCode + "' order by s.PRICELEVEL, s.ROWNO, s.Y, s.X"));
    QStringList lines;
    while (q.next())
        lines << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toString(), q.value(4).toString()}
                         .join(' ') +
                     QString::fromUtf8("级");
    ASSERT_FALSE(lines.isEmpty());
    // The hint is compared as one text: a heading with the order number, a ruler, then one line
    // for each seat, parted by CR LF with none after the last.
    const QString expected =
        QString::fromUtf8("订单号'%1', 座位信息如下：\r\n").arg(selected->OrderCode) +
        QString::fromUtf8("－－－－－－－－－－－－－－－－－\r\n") + lines.join("\r\n");
    for (int row : {0, 1, 2})
        EXPECT_EQ(tree()->model()->index(row, 1).data(Qt::ToolTipRole).toString(), expected);
    saveScreenshot(form, "orderdesk-selected");

    // Hovering any row shows that hint.
    const QRect first = tree()->visualRect(tree()->model()->index(0, 0));
    // Sends the help event Qt uses to ask for a tool tip, in place of resting a real mouse pointer
    // on the row.
    QHelpEvent hover(QEvent::ToolTip, first.center(),
                     tree()->viewport()->mapToGlobal(first.center()));
    QApplication::sendEvent(tree()->viewport(), &hover);
    EXPECT_EQ(QToolTip::text(), expected);
    QToolTip::hideText();
}

// Writes a settings file that moves one column to the front and shows three columns in total, then
// checks the headers and the cells under them.
TEST_F(OrderDeskScreen, ColumnSettingsDecideTheColumnsAndTheirOrder) {
    QFile xml(folder.file("OptionsSet.xml"));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    QByteArray sort;
    // 姓名 first, then the catalogue order.
    sort += " Sort_1=\"8\"";
    // Numbers the remaining places: Sort_2 gets 0, Sort_9 gets 7, and Sort_10 skips 8, which is
    // already used, and gets 9. From there on a place k holds k - 1, so each catalogue index
    // occurs exactly once.
    for (int k = 2, index = 0; k <= kOrderTitleCount; ++k, ++index) {
        if (index == 8)
            ++index;
        sort += " Sort_" + QByteArray::number(k) + "=\"" + QByteArray::number(index) + "\"";
    }
    xml.write("<OptionsSet><OrderHandler_OrderTitlesShowSet><OrderTitlesSortItem" + sort +
              "/><OrderTitlesShowItem TitlesShow_1=\"CustomerName\" TitlesShow_2=\"OrderCode\""
              " TitlesShow_3=\"Receivables\"/></OrderHandler_OrderTitlesShowSet></OptionsSet>");
    // Closed before open(), so that the screen finds the complete file when it reads its columns.
    xml.close();
    open();
    ASSERT_EQ(tree()->model()->columnCount(), 3);
    QStringList titles;
    for (int c = 0; c < 3; ++c)
        titles << tree()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles.join('|'), QString::fromUtf8("姓名|订单编号|应收金额"));
    typeInto(edit("etCode"), "10000012");
    searchExact();
    // Cells follow the headers: the name is in column 0 and the number in column 1, the reverse of
    // their order in the catalogue.
    EXPECT_EQ(tree()->model()->index(0, 0).data().toString(), "Tom O'Brien");
    EXPECT_EQ(tree()->model()->index(0, 1).data().toString(), "10000012");
}

} // namespace

namespace {

// The lists depend on each other from left to right: the customer type enables the channels, and
// the chosen channel limits the companies. The choices are then followed into the search condition
// and into the result.
TEST_F(OrderDeskScreen, TheChannelListsFollowTheCustomerTypeAndTheChosenChannel) {
    open();
    EXPECT_FALSE(combo("dblkcbb")->isEnabled());
    // The first type after the empty entry (channel customers) opens the channel list.
    choose(combo("cbCustomerType"), combo("cbCustomerType")->itemText(1));
    EXPECT_TRUE(combo("dblkcbb")->isEnabled());
    EXPECT_EQ(combo("dblkcbb")->currentData().toString(), "-1");
    // The size of the full list, taken before a channel is chosen, so that the shorter list can be
    // compared with it below.
    const int allCompanies = combo("dblkcbb_ChannelCom")->count();
    choose(combo("dblkcbb"), QString::fromUtf8("旅行社"));
    QStringList companies;
    for (int i = 0; i < combo("dblkcbb_ChannelCom")->count(); ++i)
        companies << combo("dblkcbb_ChannelCom")->itemData(i).toString();
    companies.sort();
    // Built in a lambda, which returns a value and therefore uses EXPECT and not ASSERT. The "-1"
    // is added by hand, because the list keeps its entry for no choice, which has no row in the
    // table.
    const Codes ofChannel = [&] {
        Codes codes;
        QSqlQuery q(database.db());
        EXPECT_TRUE(q.exec("select CHANNEL_COM_CODE from QEL_CLIENT_CHANNEL_COM where "
                           "CHANNEL_CODE = '01'"));
        while (q.next())
            codes.insert(q.value(0).toString());
        codes.insert("-1");
        return codes;
    }();
    EXPECT_EQ(Codes(companies.begin(), companies.end()), ofChannel);
    EXPECT_LT(companies.size(), allCompanies);

    orderWindow(-60, 1);
    choose(combo("cbOrderStatus"), QString::fromUtf8("已提票"));
    searchDetailed();
    EXPECT_EQ(form->SearchCondition().CustomerType, "2");
    EXPECT_EQ(form->SearchCondition().ChannelCode, "01");
    EXPECT_FALSE(form->SearchCondition().IgnoreChannel);
    // The channel is chosen but the company is not, so only the company is left out of the
    // condition.
    EXPECT_TRUE(form->SearchCondition().IgnoreChannelCom); // "<请选择>"
    // Kept as a text, because the search by company below adds one more condition to the same one.
    const QString where = "o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y' and o.ORDERSTATUS = 'A'"
                          " and o.CLIENTTYPE = '2' and c.CHANNEL_CODE = '01' and " +
                          createdBetween(-60, 1);
    EXPECT_EQ(shown(), fromDatabase(where));

    choose(combo("dblkcbb_ChannelCom"), QString::fromUtf8("中国国际旅行社"));
    searchDetailed();
    EXPECT_EQ(form->SearchCondition().ChannelComCode, "C0000001");
    EXPECT_EQ(shown(), fromDatabase(where + " and c.CHANNEL_COM_CODE = 'C0000001'"));

    // Another customer type closes the channel list and forgets the channel.
    choose(combo("cbCustomerType"), combo("cbCustomerType")->itemText(2));
    EXPECT_FALSE(combo("dblkcbb")->isEnabled());
    EXPECT_EQ(combo("dblkcbb")->currentData().toString(), "-1");
    form->RefreshSearchConditon();
    EXPECT_TRUE(form->SearchCondition().IgnoreChannel);
}

// Both dialogs change settings the open screen already uses. The columns are rebuilt with the
// found order still in the tree, and the search window follows without opening the screen again.
TEST_F(OrderDeskScreen, TheColumnAndSettingsDialogsRebuildWhatTheyChange) {
    open();
    typeInto(edit("etCode"), "10000012");
    searchExact();
    // Keep only 订单编号 and 姓名.
    DialogOperator titles([](QDialog& dialog) {
        auto* list = child<QTreeWidget>(&dialog, "vst_Titles");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            const QString text = item->text(0);
            item->setCheckState(0, text == QString::fromUtf8("订单编号") ||
                                           text == QString::fromUtf8("姓名")
                                       ? Qt::Checked
                                       : Qt::Unchecked);
        }
        click(child<QPushButton>(&dialog, "bnOK"));
    });
    action("act_SetTitle")->execute();
    EXPECT_EQ(titles.opened(), 1);
    ASSERT_EQ(tree()->model()->columnCount(), 2);
    EXPECT_EQ(tree()->model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("姓名"));
    // The order found before the dialog is still in the tree, now under the new columns.
    EXPECT_EQ(tree()->model()->index(0, 1).data().toString(), "Tom O'Brien");
    EXPECT_EQ(tree()->columnWidth(1), 80);
    // The choice is also written to the settings folder, the same file the screen reads its
    // columns from.
    EXPECT_TRUE(QFile::exists(folder.file("OptionsSet.xml")));

    // "设置" with "无限制": the desk's window follows at once.
    DialogOperator settings([](QDialog& dialog) {
        auto* sort = child<QComboBox>(&dialog, "cmbOrderTimeSort");
        const int index = sort->findText(QString::fromUtf8("无限制"));
        sort->setCurrentIndex(index);
        // As in choose(), setting the index alone would not tell the dialog that the operator made
        // a choice.
        emit sort->activated(index);
        auto* printers = child<QComboBox>(&dialog, "cmbPrinters");
        if (printers->count() < 2)
            printers->addItem("desk printer");
        // Takes the last entry; the one added above makes sure the list has at least two.
        printers->setCurrentIndex(printers->count() - 1);
        click(child<QPushButton>(&dialog, "bnOK"));
    });
    // Has to be in place before the click below opens the dialog, which lists the printers.
    ScopedPrinterList printers({"desk printer"}, "desk printer");
    click(control<QPushButton>("btnSetting"));
    EXPECT_EQ(settings.opened(), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.messages().first().text.toStdString();
    EXPECT_EQ(combo("cbSeachTimeDefine")->currentText(), QString::fromUtf8("无限制"));
    EXPECT_FALSE(control<QDateEdit>("dtpBeginOrderDate")->isEnabled());
}

} // namespace

namespace {

// Searches with an expiry window on top of the order window, then switches the node's expiry check
// off and opens the screen again to see the controls disabled.
TEST_F(OrderDeskScreen, TheExpiryWindowSearchesTheExpiryDatesWhereTheNodeChecksThem) {
    open();
    orderWindow(-60, 1);
    // Turns the expiry pickers on first; on opening they are blank and disabled, and this choice
    // fills them with defaults that the two dates below replace.
    choose(combo("cbSeachFailTime"), QStringLiteral("自定义"));
    const QDate first = QDate::currentDate().addDays(-10);
    const QDate last = QDate::currentDate().addDays(2);
    control<QDateEdit>("dtpBeginFailDate")->setDate(first);
    control<QDateEdit>("dtpEndFailDate")->setDate(last);
    choose(combo("cbOrderStatus"), QString::fromUtf8("已提票"));
    searchDetailed();
    // The window searched is the one set, whole days (the orders expiring on the
    // last day are the node's latest and are easily lost by a window ending early).
    EXPECT_FALSE(form->SearchCondition().IgnoreFailTime);
    EXPECT_EQ(form->SearchCondition().BeginFailDate.date(), first);
    EXPECT_EQ(form->SearchCondition().EndFailDate.date(), last);
    const Codes expected = fromDatabase(
        "o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y' and o.ORDERSTATUS = 'A' and " +
        createdBetween(-60, 1) +
        QStringLiteral(" and o.FAILTIME >= '%1 00:00:00' and o.FAILTIME <= '%2 23:59:59'")
            .arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate)));
    // Orders that expire on the last day are among those to show.
    ASSERT_FALSE(
        fromDatabase(
            "o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y' and "
            "o.ORDERSTATUS = 'A' and " +
            createdBetween(-60, 1) +
            QStringLiteral(" and o.FAILTIME >= '%1 00:00:00'").arg(last.toString(Qt::ISODate)))
            .empty());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(shown(), expected);
    // The expiry window must really leave some orders out; otherwise a search that ignored it
    // would pass as well.
    EXPECT_LT(expected.size(), fromDatabase("o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y' and "
                                            "o.ORDERSTATUS = 'A' and " +
                                            createdBetween(-60, 1))
                                   .size());

    // A node that does not check expiry dates offers no expiry window.
    exec("update QEL_SYSINFO_SHOW set ISVALID = 'N' where CUSTOMMODULE = 'ORDER_VALID_DAY'");
    open();
    for (const char* name :
         {"lblFailTime", "cbSeachFailTime", "dtpBeginFailDate", "dtpEndFailDate", "lblFailTimeTo"})
        EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name;
    // With the check switched off the expiry is left out of the condition, whatever the disabled
    // controls show.
    form->RefreshSearchConditon();
    EXPECT_TRUE(form->SearchCondition().IgnoreFailTime);
}

} // namespace

// The counter screen driven as a clerk does: by control name, typing and clicking.

#include "core/context.h"
#include "dataset/clientdataset.h"
#include "snapinscreentest.h"
#include "uCDSellSaleShow.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/dblookupcombobox.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"
#include "uUIModifySellSaleShow.h"
#include "uUISellSaleShow.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

using namespace qel;
using namespace qel::merchsale;
using namespace qel::test;

namespace {

// A clerk of the box office with an empty basket.
TQELContext clerk() {
    TQELContext ctx = demoLogin(QStringLiteral("C"), QStringLiteral("01002"));
    // openLines and the sale queries below find this clerk's rows by CREATEUSER, so this value and
    // the literals in the SQL must change together.
    ctx.UserCode = QStringLiteral("zhangwei");
    return ctx;
}

// Fixture that opens the counter screen on known stock and prices and works it through controls
// found by object name. A test changes the database first if it needs to, then calls open(), then
// types and presses; what the clerk sees is read from the labels, what was stored from the tables.
class SellSaleScreen : public SnapInScreenTest<TUISellSaleShow> {
protected:
    void SetUp() override {
        SnapInScreenTest::SetUp();
        // Pins the two items the tests sell, so the expected amounts can be worked out by hand: 8
        // at 12.5 is 100, 1 at 10 is 10. This has to happen before open(), or the screen would
        // load other figures.
        exec("update QEL_SELL_SHOW set AMOUNT = 20, PRICE = 12.5 where SELLCODE = '00000002'");
        exec("update QEL_SELL_SHOW set AMOUNT = 20, PRICE = 10 where SELLCODE = '00000003'");
    }
    void TearDown() override {
        SnapInScreenTest::TearDown();
        settle();
    }
    // Reads straight from the database, past the screen's own datasets, so a check through it
    // proves what was stored and not just what is displayed.
    QVariant value(const QString& sql) { return scalar(database.db(), sql); }

    void open() { SnapInScreenTest::open(clerk()); }
    QLineEdit* edit(const char* name) const {
        return child<QLineEdit>(form, QString::fromLatin1(name));
    }
    QString label(const char* name) const {
        return child<QLabel>(form, QString::fromLatin1(name))->text();
    }
    DBLookupComboBox* combo(const char* name) const {
        return child<DBLookupComboBox>(form, QString::fromLatin1(name));
    }
    bool enabled(const char* name) const {
        updateActions();
        return action(name)->isEnabled();
    }
    void press(const char* button) {
        // A disabled button ignores a click, so the state has to catch up with what was just typed
        // before pressing.
        updateActions();
        click(child<QPushButton>(form, QString::fromLatin1(button)));
        settle();
    }
    // Picks an entry by its text, as a click in the list does.
    static void pick(DBLookupComboBox* box, const QString& text) {
        const int index = box->findText(text);
        // A fatal assertion leaves only this helper; the test that called it runs on, with the
        // failure recorded.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
        // raised by hand for whatever listens to it.
        emit box->activated(index);
    }
    // The order matters: typing a quantity recalculates the money, so an amount of one's own has
    // to come last or it would be overwritten. Left empty, the calculated money stands.
    void addLine(const QString& item, const QString& quantity, const QString& money = {}) {
        pick(combo("db_Sell"), item);
        typeInto(edit("db_Num"), quantity);
        if (!money.isEmpty())
            typeInto(edit("db_RealMoney"), money);
        press("btnAddOrder");
    }
    int openLines() {
        // Status 1 marks a line still open. A cancelled line stays in the table with 3, so
        // counting rows without this condition would not show the basket.
        return value("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW where ISPAYED = 1 and "
                     "CREATEUSER = 'zhangwei'")
            .toInt();
    }
};

// Item 00000002 of the set-up, at 12.50 apiece; the magnet below is 00000003, at 10.
const QString kTote = QString::fromUtf8("帆布手提袋"); // class 纪念品
const QString kMagnet = QString::fromUtf8("冰箱贴");

TEST_F(SellSaleScreen, TheHostLoadsThePlugInAndTheScreenStartsOnTheFirstClass) {
    ISnapInPlugin* const plugin = loadSnapInPlugin(QStringLiteral(MERCHSALE_PLUGIN), "merchsale",
                                                   QString::fromUtf8("卖品销售"));
    ASSERT_TRUE(plugin);
    std::unique_ptr<QWidget> screen(plugin->createMainForm(nullptr));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->windowTitle(), QString::fromUtf8("卖品销售"));
    // Assertions inside the helper would not stop this test by themselves; the wrapper ends it
    // here instead of going on with a form that is not ready.
    ASSERT_NO_FATAL_FAILURE(showWithContext(*screen, clerk()));
    EXPECT_EQ(screen->findChild<QComboBox*>("db_SellClass")->currentText(),
              QString::fromUtf8("纪念品"));
    // The plug-in's form has to be gone before open() builds another: the data module is reached
    // through one global pointer, which is compared with the new form's module below.
    screen.reset();
    settle();

    open();
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("卖品销售"));
    EXPECT_EQ(form->size(), QSize(1349, 616));
    EXPECT_EQ(CDSellSaleShow, form->dataModule());
    EXPECT_EQ(combo("db_SellClass")->currentText(), QString::fromUtf8("纪念品"));
    EXPECT_EQ(combo("db_Sell")->currentText(), "");
    EXPECT_EQ(combo("db_Sell")->count(), 4); // the items of that class
    EXPECT_EQ(combo("DBLCB_PayMode")->KeyValue(), "X");
    EXPECT_EQ(edit("db_discount")->text(), "100");
    EXPECT_EQ(label("lb_TotalAmount"), "");
    EXPECT_EQ(label("lbChange"), "0.00");
    EXPECT_FALSE(enabled("actAddOrder"));
    EXPECT_FALSE(enabled("actAddSellOrder"));
    EXPECT_FALSE(enabled("actDel"));
    EXPECT_FALSE(child<QPushButton>(form, "btnAddOrder")->isEnabled());
    // Buttons labelled apart from their actions.
    const std::pair<const char*, const char*> labels[] = {{"btnAddOrder", "下单"},
                                                          {"btnDel", "撤销"},
                                                          {"btnRefreshSell", "更新卖品信息"},
                                                          {"btnUpdateFinallyMoney", "确定"},
                                                          {"btnAddSellOrder", "收款"}};
    for (const auto& [button, text] : labels)
        EXPECT_EQ(child<QPushButton>(form, button)->text(), QString::fromUtf8(text)) << button;
    EXPECT_EQ(action("actDel")->text(), QString::fromUtf8("删除"));
    EXPECT_EQ(action("actRefreshSell")->text(), QString::fromUtf8("更新卖品"));

    // The columns follow the field order of the shown lines, price before quantity and time before
    // group, with the class and item names in front and the hidden codes left out.
    auto* grid = child<DBGrid>(form, "DBGrid1");
    QStringList headers;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        headers << grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(
        headers.join(','),
        QString::fromUtf8("卖品种类,卖品,单价,购买数量,购买金额,折扣(%),创建时间,创建组,创建人"));

    pick(combo("db_SellClass"), QString::fromUtf8("饮品"));
    EXPECT_EQ(combo("db_Sell")->count(), 3);
    EXPECT_EQ(combo("db_Sell")->currentText(), "");
    pick(combo("db_Sell"), QString::fromUtf8("咖啡"));
    EXPECT_EQ(label("lb_Price"), "28.00");
    saveScreenshot(form, "merchsale-start");

    delete form.data();
    // Deleting the form has to clear the global as well, or it would point at a destroyed module.
    EXPECT_EQ(CDSellSaleShow, nullptr);
}

TEST_F(SellSaleScreen, WithoutPayModeXTheFirstInDisplayOrderIsChosen) {
    exec("delete from QEL_PAYMODE_DISPLAY where PAYMODECODE = 'X'");
    // The fallback is the first row by DISPLAY, and '00' puts K in front. Both changes come before
    // open(), because the pay modes are read when the screen loads.
    exec("update QEL_PAYMODE set DISPLAY = '00' where PAYMODECODE = 'K'");
    open();
    EXPECT_EQ(combo("DBLCB_PayMode")->KeyValue(), "K");
}

TEST_F(SellSaleScreen, TheMoneyOfANewLineFollowsQuantityAndDiscount) {
    open();
    pick(combo("db_Sell"), kTote);
    EXPECT_EQ(label("lb_Amount"), "20");
    EXPECT_EQ(label("lb_Price"), "12.50");
    typeInto(edit("db_Num"), "3");
    // 3 x 12.50 = 37.50, and 80 % of that is the 30.00 below.
    EXPECT_EQ(edit("db_RealMoney")->text(), "37.50");
    typeInto(edit("db_discount"), "80");
    EXPECT_EQ(edit("db_RealMoney")->text(), "30.00");
    EXPECT_TRUE(enabled("actAddOrder"));
    // A negative discount is emptied instead of kept, and without a discount there is no amount to
    // show.
    typeInto(edit("db_discount"), "-5");
    EXPECT_EQ(edit("db_discount")->text(), "");
    EXPECT_EQ(edit("db_RealMoney")->text(), "");
    typeInto(edit("db_discount"), "100");
    typeInto(edit("db_Num"), "0");
    EXPECT_EQ(edit("db_Num")->text(), "");
    typeInto(edit("db_Num"), "2");
    EXPECT_EQ(edit("db_RealMoney")->text(), "25.00");
    typeInto(edit("db_Num"), "ab");
    EXPECT_EQ(edit("db_RealMoney")->text(), "");
    EXPECT_FALSE(enabled("actAddOrder"));
    typeInto(edit("db_RealMoney"), "abc");
    EXPECT_EQ(edit("db_RealMoney")->text(), "");
}

TEST_F(SellSaleScreen, ALineAFinalAmountAndThePayment) {
    open();
    addLine(kTote, "8"); // 100
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(openLines(), 1);
    EXPECT_EQ(label("lb_TotalAmount"), "8");
    EXPECT_EQ(label("lb_TotalMoney"), "100.00");
    EXPECT_EQ(edit("ed_FinallyPrice")->text(), "100.00");
    EXPECT_EQ(label("lb_Amount"), "12");    // what is left after the line
    EXPECT_EQ(edit("db_Num")->text(), "8"); // the inputs stay
    EXPECT_EQ(form->dataModule()->cdsSellData->FieldByName("AMOUNT").AsInteger(), 12);
    EXPECT_TRUE(enabled("actAddSellOrder"));
    EXPECT_FALSE(enabled("actUpdateFinallyMoney"));

    typeInto(edit("ed_FinallyPrice"), "95");
    EXPECT_FALSE(enabled("actAddSellOrder"));
    EXPECT_TRUE(enabled("actUpdateFinallyMoney"));
    messages.queueAnswer(kMessageNo);
    press("btnUpdateFinallyMoney");
    EXPECT_FALSE(enabled("actAddSellOrder"));
    messages.queueAnswer(kMessageYes);
    press("btnUpdateFinallyMoney");
    ASSERT_EQ(messages.messagesOf(MessageKind::Confirm).size(), 2);
    EXPECT_EQ(messages.messages().last().text,
              QString::fromUtf8("应收金额与实际金额不同，确定按照实际金额收款吗？"));
    EXPECT_EQ(messages.messages().last().title, QString::fromUtf8("请确认"));
    EXPECT_EQ(label("lb_TotalMoney"), "95.00");
    EXPECT_TRUE(enabled("actAddSellOrder"));
    EXPECT_DOUBLE_EQ(form->dataModule()->TotalMoney(), 95); // the last line took the 5

    typeInto(edit("ed_FinallyPrice"), "87.3");
    typeInto(edit("ed_RealMoney"), "100");
    EXPECT_EQ(label("lbChange"), "12.70");
    typeInto(edit("ed_RealMoney"), "50");
    EXPECT_EQ(label("lbChange"), "-37.30");
    // The change follows the final amount too, not only the received amount.
    typeInto(edit("ed_FinallyPrice"), "40");
    EXPECT_EQ(label("lbChange"), "10.00");
    typeInto(edit("ed_FinallyPrice"), "95");
    typeInto(edit("ed_RealMoney"), "100");
    EXPECT_EQ(label("lbChange"), "5.00");
    saveScreenshot(form, "merchsale-counter");

    pick(combo("DBLCB_PayMode"), QString::fromUtf8("现金"));
    messages.clear();
    const int salesBefore = value("select count(*) from QEL_SELL_SALE_SHOW").toInt();
    // Enter in the received amount takes the payment.
    QTest::keyClick(edit("ed_RealMoney"), Qt::Key_Return);
    settle();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0], (Message{MessageKind::Prompt, QString::fromUtf8("销售完毕！"),
                                               QString::fromUtf8("操作提示")}));
    EXPECT_EQ(value("select count(*) from QEL_SELL_SALE_SHOW").toInt(), salesBefore + 1);
    EXPECT_DOUBLE_EQ(value("select RECEIVABLES from QEL_SELL_SALE_SHOW where CREATEUSER = "
                           "'zhangwei' order by SELLSALECODE desc")
                         .toDouble(),
                     95);
    EXPECT_EQ(value("select PAYMODECODE from QEL_SELL_SALE_SHOW where CREATEUSER = 'zhangwei' "
                    "order by SELLSALECODE desc")
                  .toString(),
              "X");
    EXPECT_EQ(openLines(), 0);
    EXPECT_EQ(child<DBGrid>(form, "DBGrid1")->model()->rowCount(), 0);
    EXPECT_EQ(edit("ed_FinallyPrice")->text(), "");
    EXPECT_EQ(edit("db_Num")->text(), "");
    EXPECT_FALSE(enabled("actAddSellOrder"));
    EXPECT_EQ(label("lb_TotalMoney"), "95.00"); // kept until the next line
    // The next customer starts without the last one's money and change.
    EXPECT_EQ(edit("ed_RealMoney")->text(), "");
    EXPECT_EQ(label("lbChange"), "0.00");
    saveScreenshot(form, "merchsale-after-payment");
}

TEST_F(SellSaleScreen, TooManyItemsAndARefusedPayment) {
    open();
    // 21 against a stock of 20 fails the local check, before a line is made or sent, so nothing
    // reaches the table.
    addLine(kTote, "21");
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8("购买的数量超过库存量！请重新输入！"));
    EXPECT_EQ(openLines(), 0);

    addLine(kTote, "2");
    ASSERT_EQ(openLines(), 1);
    // Another workstation of the same clerk closed the basket meanwhile.
    exec("update QEL_SELL_SALE_DISCOUNT_SHOW set ISPAYED = 2 where CREATEUSER = 'zhangwei'");
    messages.clear();
    // The screen still holds the old line and keeps its button enabled, so it is the server that
    // refuses the payment.
    press("btnAddSellOrder");
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text,
              QString::fromUtf8("付款失败！有卖品已在其他收款台结算、撤销或修改，"
                                "已重新读取购物清单，请核对后再收款。"));
    EXPECT_EQ(messages.messages()[0].title, QString::fromUtf8("错误"));
    // The stale lines are gone: the basket is what the server holds.
    EXPECT_EQ(child<DBGrid>(form, "DBGrid1")->model()->rowCount(), 0);
    EXPECT_EQ(label("lb_TotalMoney"), "");
    EXPECT_FALSE(enabled("actAddSellOrder"));
}

TEST_F(SellSaleScreen, RefreshingTheItemsARefusedLineAndInputThatIsNoNumber) {
    open();
    addLine(kTote, "2"); // 25
    pick(combo("db_Sell"), kTote);
    EXPECT_EQ(label("lb_Amount"), "18");
    typeInto(edit("db_Num"), "4");
    // Another workstation sold all but three meanwhile.
    exec("update QEL_SELL_SHOW set AMOUNT = 3 where SELLCODE = '00000002'");
    press("btnRefreshSell");
    EXPECT_EQ(label("lb_Amount"), "3");
    EXPECT_EQ(edit("db_Num")->text(), "4"); // the inputs stay

    // The local figure says enough, the server does not: the basket is reloaded
    // and its totals shown again.
    exec("update QEL_SELL_SHOW set AMOUNT = 1 where SELLCODE = '00000002'");
    typeInto(edit("db_Num"), "2");
    messages.clear();
    // 2 passes the local check against 3, then the server finds 1 and refuses; the line of 25.00
    // added earlier must survive the reload.
    press("btnAddOrder");
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text,
              QString::fromUtf8("该卖品库存不够或者不存在，请先更新卖品察看最新库存！"));
    EXPECT_EQ(openLines(), 1);
    EXPECT_EQ(child<DBGrid>(form, "DBGrid1")->model()->rowCount(), 1);
    EXPECT_EQ(label("lb_TotalMoney"), "25.00");
    EXPECT_EQ(edit("ed_FinallyPrice")->text(), "25.00");
    EXPECT_TRUE(enabled("actAddSellOrder"));

    // A discount that is no whole number cannot be sold at.
    typeInto(edit("db_Num"), "1");
    typeInto(edit("db_discount"), "80.5");
    EXPECT_EQ(edit("db_RealMoney")->text(), "");
    // An amount typed by hand makes up for the blank one, so the line can be submitted and the
    // discount is the one bad input left.
    typeInto(edit("db_RealMoney"), "10");
    messages.clear();
    press("btnAddOrder");
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8("请输入有效的数值！"));
    EXPECT_EQ(messages.messages()[0].title, QString::fromUtf8("错误"));
    EXPECT_EQ(openLines(), 1);
}

TEST_F(SellSaleScreen, EditingAndCancellingLines) {
    open();
    addLine(kMagnet, "1"); // unit price 10
    addLine(kTote, "2");   // 25
    EXPECT_EQ(label("lb_TotalMoney"), "35.00");
    auto* grid = child<DBGrid>(form, "DBGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // Selecting the row also moves the dataset to it, so the ORDERCODE read next belongs to the
    // magnet line.
    grid->selectRow(0);
    const QString magnetLine =
        form->dataModule()->cdsShowSellSale->FieldByName("ORDERCODE").AsString();

    QString shown;
    // The operator has to be in place before the double-click that opens the dialog; its lambda
    // then plays the clerk inside it.
    DialogOperator editor([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("订单修改"));
        EXPECT_EQ(d.size(), QSize(313, 246));
        shown = child<QLineEdit>(&d, "edt_Amount")->text() + "/" +
                child<QLineEdit>(&d, "edt_Discount")->text() + "/" +
                child<QLineEdit>(&d, "edt_Price")->text();
        // Two at 10 give 20.00 in the price field, replacing the 10.00 captured above; the 18
        // typed next is 90 % of that, which is the discount stored.
        typeInto(child<QLineEdit>(&d, "edt_Amount"), "2");
        EXPECT_EQ(child<QLineEdit>(&d, "edt_Price")->text(), "20.00");
        typeInto(child<QLineEdit>(&d, "edt_Price"), "18");
        saveScreenshot(&d, "merchsale-edit-line");
        click(child<QPushButton>(&d, "btnOK"));
    });
    emit grid->doubleClicked(grid->model()->index(0, 0));
    settle();
    EXPECT_EQ(editor.opened(), 1);
    EXPECT_EQ(shown, "1/100/10.00");
    EXPECT_EQ(FUIModifySellSaleShow, nullptr);
    // Looks the line up by its ORDERCODE, so it is still found once it is cancelled and gone from
    // the grid.
    const auto stored = [&](const QString& column) {
        return value(QStringLiteral("select %1 from QEL_SELL_SALE_DISCOUNT_SHOW where "
                                    "ORDERCODE = '%2'")
                         .arg(column, magnetLine));
    };
    EXPECT_EQ(stored("AMOUNT").toInt(), 2);
    EXPECT_EQ(stored("DISCOUNT").toInt(), 90);
    EXPECT_DOUBLE_EQ(stored("MONEY").toDouble(), 18);
    EXPECT_EQ(label("lb_TotalAmount"), "4");
    EXPECT_EQ(label("lb_TotalMoney"), "43.00");

    grid->selectRow(0);
    press("btnDel");
    // Cancelling keeps the row and marks it 3; both magnets return to stock, 18 + 2 = 20.
    EXPECT_EQ(stored("ISPAYED").toInt(), 3);
    EXPECT_EQ(value("select AMOUNT from QEL_SELL_SHOW where SELLCODE = '00000003'").toInt(), 20);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(label("lb_TotalMoney"), "25.00");
    // No row is selected again: the press has to act on the line that is left.
    press("btnDel");
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(label("lb_TotalMoney"), "");
    EXPECT_EQ(edit("ed_FinallyPrice")->text(), "");
    EXPECT_FALSE(enabled("actDel"));
    EXPECT_EQ(openLines(), 0);
}

// A disabled button says why in its tool tip, each step of a sale takes its reason
// away, and an enabled button has none.
TEST_F(SellSaleScreen, ADisabledButtonSaysWhyUntilTheClerkDoesWhatItNeeds) {
    open();
    const auto tip = [&](const char* button) {
        updateActions();
        return child<QPushButton>(form, QString::fromLatin1(button))->toolTip();
    };
    const auto off = [](const char* why) { return "不可用: " + QString::fromUtf8(why); };
    EXPECT_EQ(tip("btnAddOrder"), off("没有选择卖品"));
    EXPECT_EQ(tip("btnDel"), off("还没有下单的卖品"));
    EXPECT_EQ(tip("btnUpdateFinallyMoney"), off("还没有应收金额"));
    EXPECT_EQ(tip("btnAddSellOrder"), off("还没有下单的卖品"));
    pick(combo("db_Sell"), kTote);
    EXPECT_EQ(tip("btnAddOrder"), off("没有输入购买数量"));
    typeInto(edit("db_Num"), "2");
    EXPECT_EQ(tip("btnAddOrder"), "");
    EXPECT_TRUE(action("actAddOrder")->whyNot().isEmpty());

    press("btnAddOrder"); // 25
    EXPECT_EQ(tip("btnDel"), "");
    EXPECT_EQ(tip("btnAddSellOrder"), "");
    EXPECT_EQ(tip("btnUpdateFinallyMoney"), off("实际金额与应收金额相同"));
    typeInto(edit("ed_FinallyPrice"), "20");
    EXPECT_EQ(tip("btnUpdateFinallyMoney"), "");
    EXPECT_EQ(tip("btnAddSellOrder"), off("实际金额与应收金额不同，请先按“确定”"));
    EXPECT_FALSE(child<QPushButton>(form, "btnAddSellOrder")->isEnabled());
    typeInto(edit("ed_FinallyPrice"), "");
    EXPECT_EQ(tip("btnAddSellOrder"), off("没有输入实际金额"));
    EXPECT_EQ(tip("btnUpdateFinallyMoney"), off("没有输入实际金额"));

    // The line's dialog: its 确定 names the missing field while off.
    QStringList dialogTips;
    DialogOperator editor([&](QDialog& d) {
        const auto okTip = [&d] {
            child<ActionList>(&d, "ActionList1")->updateAll();
            return child<QPushButton>(&d, "btnOK")->toolTip();
        };
        typeInto(child<QLineEdit>(&d, "edt_Amount"), "");
        dialogTips << okTip();
        typeInto(child<QLineEdit>(&d, "edt_Amount"), "3");
        dialogTips << okTip();
        click(child<QPushButton>(&d, "btnClose"));
    });
    auto* grid = child<DBGrid>(form, "DBGrid1");
    grid->selectRow(0);
    emit grid->doubleClicked(grid->model()->index(0, 0));
    settle();
    ASSERT_EQ(editor.opened(), 1);
    EXPECT_EQ(dialogTips, QStringList({QString::fromUtf8("确定\n") + off("没有输入购买数量"), ""}));
}

// Enter in the line's fields adds it ("下单" is a default button), and the stock
// shown for the item follows every line added, changed or cancelled.
TEST_F(SellSaleScreen, EnterAddsALineAndTheStockShownFollowsEveryLine) {
    open();
    pick(combo("db_Sell"), kTote);
    EXPECT_EQ(label("lb_Amount"), "20");
    typeInto(edit("db_Num"), "3");
    updateActions();
    QTest::keyClick(edit("db_Num"), Qt::Key_Return);
    settle();
    EXPECT_EQ(openLines(), 1);
    EXPECT_EQ(label("lb_Amount"), "17");

    auto* grid = child<DBGrid>(form, "DBGrid1");
    grid->selectRow(0);
    DialogOperator editor([&](QDialog& d) {
        typeInto(child<QLineEdit>(&d, "edt_Amount"), "5");
        click(child<QPushButton>(&d, "btnOK"));
    });
    emit grid->doubleClicked(grid->model()->index(0, 0));
    settle();
    ASSERT_EQ(editor.opened(), 1);
    // From 3 to 5 takes two more, 17 - 2 = 15, in the table and on the label.
    EXPECT_EQ(value("select AMOUNT from QEL_SELL_SHOW where SELLCODE = '00000002'").toInt(), 15);
    EXPECT_EQ(label("lb_Amount"), "15");

    grid->selectRow(0);
    press("btnDel");
    // Cancelling gives back the five the line held by then, not the three it began with.
    EXPECT_EQ(label("lb_Amount"), "20");

    typeInto(edit("db_Num"), "2");
    updateActions();
    // Enter in the amount field must add the line just as in the quantity field. The item is still
    // chosen, so a new quantity is enough.
    QTest::keyClick(edit("db_RealMoney"), Qt::Key_Return);
    settle();
    EXPECT_EQ(openLines(), 1);
    EXPECT_EQ(label("lb_Amount"), "18");
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace

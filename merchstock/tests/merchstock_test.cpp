#include "core/context.h"
#include "dataset/clientdataset.h"
#include "pdftext.h"
#include "selltables.h"
#include "snapinscreentest.h"
#include "uCDSell.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/dblookupcombobox.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"
#include "uUISell.h"
#include "uUISellProp.h"

#include <gtest/gtest.h>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimeEdit>
#include <QToolButton>

using namespace qel;
using namespace qel::merchstock;
using namespace qel::test;

namespace {

// Only the user's code and name are replaced after demoLogin. The name stays the same whatever
// code is passed, and it is the one the history report prints as its maker.
TQELContext login(const QString& scope = QStringLiteral("A"),
                  const QString& group = QStringLiteral("01001"),
                  const QString& user = QStringLiteral("demo")) {
    TQELContext ctx = demoLogin(scope, group);
    ctx.UserCode = user;
    ctx.UserName = QString::fromUtf8("演示操作员");
    return ctx;
}

class MerchStockScreen : public SnapInScreenTest<TUISell> {
protected:
    void SetUp() override {
        SnapInScreenTest::SetUp();
        // The history report takes its template from this folder; the missing template test
        // removes the copy again to provoke the error.
        ASSERT_TRUE(QFile::copy(QStringLiteral(MERCHSTOCK_TEMPLATE_DIR "/SellReport_Up.rep"),
                                folder.file("SellReport_Up.rep")));
    }

    void open(const TQELContext& ctx = login()) { SnapInScreenTest::open(ctx); }
    TCDSell& dm() const { return *form->CDSell; }
    ClientDataSet* items() const { return dm().cdsSell; }
    void press(const char* button) {
        SnapInScreenTest::press(button);
        settle();
    }
    QStringList shownCodes() const { return column(0); }
    void chooseClass(const QString& name) {
        DBLookupComboBox* combo = form->cboSellClass;
        const int i = combo->findText(name);
        ASSERT_GE(i, 0);
        // setCurrentIndex does not emit activated, so the signal is sent by hand, as a choice made
        // by the user would send it.
        combo->setCurrentIndex(i);
        emit combo->activated(i);
        settle();
    }

    // The cast is unchecked: use it only in callbacks for the item dialog. The history preview is
    // a different dialog and is handled as a plain QDialog.
    static TUISellProp& prop(QDialog& d) { return static_cast<TUISellProp&>(d); }
    static void ok(QDialog& d) {
        SnapInScreenTest::ok(d);
        settle();
    }

    QVariant stored(const char* column, const QString& code) {
        return storedItem(database.db(), column, code);
    }
    int ups(const QString& code) { return stockRecordCount(database.db(), code); }
    // The newest stock record of an item: amount, price, user, group.
    QString lastUp(const QString& code) {
        // The values come joined by bars: "5|30|demo|01001" is an addition of 5 at a price of 30,
        // made by demo of group 01001.
        return newestStockRecord(database.db(), {"AMOUNT", "PRICE", "CREATUSER", "GROUPCODE"},
                                 code);
    }
    bool prompted(const QString& text) const {
        return messages.contains(MessageKind::Prompt, text);
    }

    ProgramFolder folder;
};

TEST_F(MerchStockScreen, ThePlugInsScreenListsTheItemsOfTheChosenClass) {
    ISnapInPlugin* const plugin = loadSnapInPlugin(QStringLiteral(MERCHSTOCK_PLUGIN), "merchstock",
                                                   QString::fromUtf8("卖品管理"));
    ASSERT_TRUE(plugin);
    {
        // Without a parent the screen belongs to the unique_ptr, and the block ends its life
        // before the fixture opens its own.
        std::unique_ptr<QWidget> screen(plugin->createMainForm(nullptr));
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->findChild<TQELCSnapIn*>("SnapIn"));
        EXPECT_EQ(screen->windowTitle(), QString::fromUtf8("卖品管理"));
    }

    open();
    EXPECT_EQ(form->size(), QSize(870, 640));
    EXPECT_EQ(form->dtBeginDate->date(), QDate::currentDate().addDays(-30));
    EXPECT_EQ(form->dtEndDate->date(), QDate::currentDate());
    EXPECT_EQ(form->dtBeginTime->time(), QTime(0, 0, 0));
    EXPECT_EQ(form->dtEndTime->time(), QTime(23, 59, 59));
    EXPECT_EQ(form->cboSellClass->currentText(), QString::fromUtf8("纪念品"));
    EXPECT_EQ(shownCodes().join(','), "00000001,00000002,00000003,00000004");
    QAbstractItemModel* model = form->QELDBGrid1->model();
    QStringList headers;
    for (int c = 0; c < model->columnCount(); ++c)
        headers << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers.join(','), QString::fromUtf8("卖品编号,名称(中文),名称(英文),库存数量,"
                                                   "单价(元),累计库存,近期处理时间"));
    EXPECT_EQ(toolButton("ToolButton1")->text(), QString::fromUtf8(" 新品添加 "));
    EXPECT_EQ(toolButton("ToolButton2")->text(), QString::fromUtf8(" 增加库存 "));
    saveScreenshot(form, "merchstock_screen");

    chooseClass(QString::fromUtf8("饮品"));
    EXPECT_EQ(shownCodes().join(','), "00000005,00000006,00000007");
    // A refresh brings the selector back to the first class; the list keeps its class.
    exec("update QEL_SELL_SHOW set CNAME = 'Still water' where SELLCODE = '00000005'");
    press("ToolButton5");
    EXPECT_EQ(form->cboSellClass->currentText(), QString::fromUtf8("纪念品"));
    EXPECT_EQ(shownCodes().join(','), "00000005,00000006,00000007");
    // The name was changed directly in the table, so seeing it here shows that the refresh read
    // the rows again and did not just redraw them.
    EXPECT_EQ(model->index(0, 1).data().toString(), "Still water");

    // Quotes in a class code do not break the filter.
    form->CDSell->FilterByClass("0'1");
    EXPECT_TRUE(shownCodes().isEmpty());
    EXPECT_TRUE(messages.isEmpty());

    // The guarded pointer turns null when the form is destroyed, which tells a closed and deleted
    // screen from one that is merely hidden.
    QPointer<TUISell> closing = form;
    click(toolButton("ToolButton7"));
    settle();
    EXPECT_TRUE(closing.isNull());
}

TEST_F(MerchStockScreen, ANewItemIsStoredWithItsFirstStockAndTheStockRecord) {
    open();
    chooseClass(QString::fromUtf8("饮品"));
    // Set by the last line of the callback. It stays 0 when no dialog opens, in which case none of
    // the expectations inside would have run.
    int step = 0;
    DialogOperator dialogs([&](QDialog& d) {
        TUISellProp& p = prop(d);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("新品添加"));
        EXPECT_EQ(d.size(), QSize(455, 418));
        EXPECT_FALSE(p.Edit1->isVisible());
        EXPECT_FALSE(p.Label1->isVisible());
        EXPECT_TRUE(p.QELDBEdit1->isEnabled() && p.QELDBEdit4->isEnabled() &&
                    p.QELDBEdit5->isEnabled() && p.DBLookupComboBox1->isEnabled());
        EXPECT_EQ(p.DBLookupComboBox1->currentText(), QString::fromUtf8("饮品"));
        // The record holds price 0, the edit starts empty; and stays so while typing.
        EXPECT_EQ(p.QELDBEdit5->text(), "");
        // This code belongs to an existing item on purpose. The missing price, the two bad amounts
        // and the empty name are refused first, so the clash comes up only at the fifth OK; the
        // sixth, with a free code, stores the item.
        typeInto(p.QELDBEdit1, "00000001");
        typeInto(p.QELDBEdit2, QString::fromUtf8("酸梅汤"));
        EXPECT_EQ(p.QELDBEdit5->text(), "");
        ok(d);
        EXPECT_TRUE(prompted(QString::fromUtf8("单价不能为空")));

        // Only digits and one kind of point pass the price edit's key filter.
        typeInto(p.QELDBEdit5, "1a2.5x");
        EXPECT_EQ(p.QELDBEdit5->text(), "12.5");
        typeInto(p.QELDBEdit4, "abc");
        ok(d);
        typeInto(p.QELDBEdit4, "40000");
        ok(d);
        // One error for "abc" and one for 40000. Neither attempt may leave a row behind, which the
        // count by name confirms.
        EXPECT_EQ(messages.messagesOf(MessageKind::Error).size(), 2);
        EXPECT_EQ(count("select count(*) from QEL_SELL_SHOW where CNAME = '酸梅汤'"), 0);

        typeInto(p.QELDBEdit4, "24");
        typeInto(p.QELDBEdit2, "");
        ok(d);
        EXPECT_TRUE(prompted(QString::fromUtf8("\"名称(中文)\"不能为空!")));
        typeInto(p.QELDBEdit2, QString::fromUtf8("酸梅汤"));
        ok(d); // the code is taken
        EXPECT_TRUE(prompted(kCodeTakenPrompt));
        EXPECT_TRUE(d.isVisible());
        saveScreenshot(&d, "merchstock_new_item");
        typeInto(p.QELDBEdit1, "T0000001");
        ok(d);
        step = 1;
    });
    press("ToolButton1");
    ASSERT_EQ(step, 1);
    EXPECT_TRUE(prompted(QString::fromUtf8("新品添加成功！")));
    EXPECT_EQ(stored("CNAME", "T0000001").toString(), QString::fromUtf8("酸梅汤"));
    // The class was not picked in the dialog: 0002 is the one chosen on the screen before the
    // button was pressed, offered there as the default.
    EXPECT_EQ(stored("SELLCLASSCODE", "T0000001").toString(), "0002");
    EXPECT_EQ(stored("AMOUNT", "T0000001").toInt(), 24);
    // The first stock counts both as present stock and as accumulated stock, so both columns start
    // at 24.
    EXPECT_EQ(stored("TOTALAMOUNT", "T0000001").toInt(), 24);
    EXPECT_DOUBLE_EQ(stored("PRICE", "T0000001").toDouble(), 12.5);
    EXPECT_EQ(stored("CREATEUSER", "T0000001").toString(), "demo");
    EXPECT_EQ(stored("OWNERCODE", "T0000001").toString(), "01001");
    EXPECT_FALSE(stored("CREATETIME", "T0000001").toString().isEmpty());
    EXPECT_EQ(ups("T0000001"), 1);
    EXPECT_EQ(lastUp("T0000001"), "24|12.5|demo|01001");
    // The item whose code was tried first still has its own name, so the refused attempt did not
    // overwrite it.
    EXPECT_EQ(stored("CNAME", "00000001").toString(), QString::fromUtf8("剧院纪念T恤"));
    // Refreshed: the new item is in the list, nothing is pending.
    EXPECT_EQ(shownCodes().join(','), "00000005,00000006,00000007,T0000001");
    EXPECT_EQ(items()->ChangeCount(), 0);

    // Closing the dialog drops the unsaved item.
    DialogOperator closer([&](QDialog& d) {
        typeInto(prop(d).QELDBEdit1, "T0000002");
        typeInto(prop(d).QELDBEdit2, "x");
    });
    press("ToolButton1");
    EXPECT_EQ(count("select count(*) from QEL_SELL_SHOW where SELLCODE = 'T0000002'"), 0);
    EXPECT_EQ(items()->ChangeCount(), 0);
    EXPECT_FALSE(shownCodes().contains("T0000002"));
}

TEST_F(MerchStockScreen, AddingStockAddsToTheStockAndSendsTheAddition) {
    exec("update QEL_SELL_SHOW set AMOUNT = 10, TOTALAMOUNT = 40 where SELLCODE = '00000004'");
    open();
    selectCode("00000004");
    // The item may already have stock records, so the test checks for one more than before and not
    // for a fixed number.
    const int before = ups("00000004");
    DialogOperator dialogs([&](QDialog& d) {
        TUISellProp& p = prop(d);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("增加库存"));
        EXPECT_TRUE(p.Edit1->isVisible() && p.Label1->isVisible());
        for (QWidget* w :
             std::initializer_list<QWidget*>{p.DBLookupComboBox1, p.QELDBEdit1, p.QELDBEdit2,
                                             p.QELDBEdit3, p.QELDBEdit4, p.QELDBEdit5})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_EQ(p.DBLookupComboBox1->currentText(), QString::fromUtf8("纪念品"));
        EXPECT_EQ(p.Edit1->text(), "");
        saveScreenshot(&d, "merchstock_add_stock");
        typeInto(p.Edit1, "-5x");
        // The amount edit drops the minus sign as well as the letter, so a negative addition
        // cannot be typed: "-5x" leaves 5.
        EXPECT_EQ(p.Edit1->text(), "5");
        // A sale meanwhile: the server adds to what it holds.
        exec("update QEL_SELL_SHOW set AMOUNT = 9 where SELLCODE = '00000004'");
        ok(d);
    });
    press("ToolButton2");
    ASSERT_EQ(dialogs.opened(), 1);
    EXPECT_TRUE(prompted(QString::fromUtf8("增加库存成功！")));
    // The screen had read 10 and the sale left 9, so adding 5 must give 14. A result of 15 would
    // mean that the sum computed from the old value was written over the sale. The accumulated
    // stock is untouched by the sale and goes from 40 to 45.
    EXPECT_EQ(stored("AMOUNT", "00000004").toInt(), 14);
    EXPECT_EQ(stored("TOTALAMOUNT", "00000004").toInt(), 45);
    EXPECT_EQ(ups("00000004"), before + 1);
    EXPECT_EQ(lastUp("00000004"), "5|30|demo|01001");
    ASSERT_TRUE(items()->Locate("SELLCODE", "00000004"));
    // What the server stored, the sale meanwhile included, not the sum computed here.
    EXPECT_EQ(items()->FieldByName("AMOUNT").AsInteger(), 14);
    EXPECT_EQ(items()->FieldByName("TOTALAMOUNT").AsInteger(), 45);
    EXPECT_EQ(items()->ChangeCount(), 0);

    // An item removed on the server meanwhile: no dialog.
    exec("delete from QEL_SELL_SHOW where SELLCODE = '00000003'");
    selectCode("00000003");
    press("ToolButton2");
    // The operator is still in place and counts every dialog, so an unchanged 1 means that no
    // second dialog opened.
    EXPECT_EQ(dialogs.opened(), 1);
    EXPECT_TRUE(prompted(QString::fromUtf8("卖品不存在，请刷新")));
}

TEST_F(MerchStockScreen, AnEditChangesNamesAndClassAndSendsAZeroStockRecord) {
    open();
    selectCode("00000004");
    const int amount = stored("AMOUNT", "00000004").toInt();
    DialogOperator dialogs([&](QDialog& d) {
        TUISellProp& p = prop(d);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("编辑卖品"));
        EXPECT_FALSE(p.Edit1->isVisible());
        EXPECT_FALSE(p.QELDBEdit1->isEnabled());
        EXPECT_FALSE(p.QELDBEdit4->isEnabled());
        EXPECT_FALSE(p.QELDBEdit5->isEnabled());
        EXPECT_TRUE(p.DBLookupComboBox1->isEnabled() && p.QELDBEdit2->isEnabled());
        EXPECT_EQ(p.QELDBEdit5->text(), "30");
        // An apostrophe would end the literal if the name were pasted raw into an SQL statement.
        // It has to come back unchanged from the table, and later from the list too.
        typeInto(p.QELDBEdit2, QString::fromUtf8("明信片'套装"));
        p.DBLookupComboBox1->setCurrentIndex(
            p.DBLookupComboBox1->findText(QString::fromUtf8("节目册")));
        ok(d);
    });
    press("ToolButton3");
    EXPECT_TRUE(prompted(QString::fromUtf8("编辑卖品成功！")));
    EXPECT_EQ(stored("CNAME", "00000004").toString(), QString::fromUtf8("明信片'套装"));
    EXPECT_EQ(stored("SELLCLASSCODE", "00000004").toString(), "0003");
    EXPECT_EQ(stored("AMOUNT", "00000004").toInt(), amount);
    // An edit leaves a stock record with amount 0 and the unchanged price. The history report
    // leaves such records out.
    EXPECT_EQ(lastUp("00000004"), "0|30|demo|01001");

    // The item was removed on the server meanwhile: the error says so, and no
    // "taken code" prompt blames the code; the dialog stays open and closing it keeps
    // the list as it was.
    exec("delete from QEL_SELL_SHOW where SELLCODE = '00000003'");
    selectCode("00000003");
    // The success prompt of the first edit is dropped, because the check below wants exactly one
    // message from the failed attempt.
    messages.clear();
    DialogOperator gone([&](QDialog& d) {
        typeInto(prop(d).QELDBEdit2, QString::fromUtf8("磁贴"));
        ok(d);
        EXPECT_TRUE(d.isVisible());
    });
    press("ToolButton3");
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].title, QString::fromUtf8("错误"));
    // The left side counts all stock records of the item, the right side only real additions. They
    // are equal only if the failed edit left no zero record behind.
    EXPECT_EQ(ups("00000003"), count("select count(*) from QEL_SELL_UP_SHOW where "
                                     "SELLCODE = '00000003' and AMOUNT > 0"));
    EXPECT_EQ(items()->ChangeCount(), 0);
    EXPECT_EQ(items()->FieldByName("CNAME").AsString(), QString::fromUtf8("冰箱贴"));

    // Closing without saving leaves the item as stored.
    form->CDSell->FilterByClass("0003");
    // The first edit moved this item to class 0003, so the list had to be switched to that class
    // before the item could be selected.
    selectCode("00000004");
    DialogOperator closer(
        [&](QDialog& d) { typeInto(prop(d).QELDBEdit2, QString::fromUtf8("不要")); });
    press("ToolButton3");
    EXPECT_EQ(stored("CNAME", "00000004").toString(), QString::fromUtf8("明信片'套装"));
    EXPECT_EQ(items()->FieldByName("CNAME").AsString(), QString::fromUtf8("明信片'套装"));
}

TEST_F(MerchStockScreen, DeletingRemovesAnUnsoldItemWithItsStockHistory) {
    open();
    ASSERT_GT(ups("00000004"), 0);
    // No: nothing happens.
    messages.queueAnswer(kMessageNo);
    selectCode("00000004");
    // The queued No answers this one question. The last deletion below queues nothing and goes
    // through.
    press("ToolButton4");
    EXPECT_EQ(count("select count(*) from QEL_SELL_SHOW where SELLCODE = '00000004'"), 1);

    // A sold item stays.
    selectCode("00000001");
    press("ToolButton4");
    EXPECT_TRUE(prompted(QString::fromUtf8("卖品已销售，不能删除")));
    EXPECT_EQ(count("select count(*) from QEL_SELL_SHOW where SELLCODE = '00000001'"), 1);
    EXPECT_GT(ups("00000001"), 0);

    // So does one in a basket at a counter, its stock reserved, with its history.
    exec("insert into QEL_SELL_SALE_DISCOUNT_SHOW (NODECODE, ORDERCODE, SELLCODE, "
         "SELLCLASSCODE, AMOUNT, ISPAYED) values ('01', 'L9000001', '00000004', '0001', 1, 1)");
    // The records are counted before the attempt, because a refused deletion must not have removed
    // the history first and kept only the item.
    const int history = ups("00000004");
    messages.clear();
    selectCode("00000004");
    press("ToolButton4");
    EXPECT_TRUE(prompted(QString::fromUtf8("卖品已销售或正在销售，不能删除")));
    EXPECT_EQ(count("select count(*) from QEL_SELL_SHOW where SELLCODE = '00000004'"), 1);
    EXPECT_EQ(ups("00000004"), history);
    EXPECT_TRUE(shownCodes().contains("00000004"));
    EXPECT_EQ(items()->ChangeCount(), 0);
    // With the basket line gone nothing holds the item any more, so the deletion below can
    // succeed.
    exec("delete from QEL_SELL_SALE_DISCOUNT_SHOW where ORDERCODE = 'L9000001'");

    // The same code in another node keeps its history.
    exec("insert into QEL_SELL_UP_SHOW (NODECODE, SELLCODE, SELLCLASSCODE, AMOUNT, PRICE, "
         "OWNERCODE, GROUPCODE, CREATUSER, CREATETIME) values ('02', '00000004', '0001', 1, 1, "
         "'02001', '02001', 'x', '2026-01-01 10:00:00')");
    selectCode("00000004");
    press("ToolButton4");
    EXPECT_EQ(messages.messagesOf(MessageKind::Error).size(), 0);
    EXPECT_EQ(count("select count(*) from QEL_SELL_SHOW where SELLCODE = '00000004'"), 0);
    EXPECT_EQ(count("select count(*) from QEL_SELL_UP_SHOW where SELLCODE = '00000004' and "
                    "NODECODE = '01'"),
              0);
    // ups is not limited to a node. With none left in node 01, the single record it finds is the
    // one inserted for node 02.
    EXPECT_EQ(ups("00000004"), 1);
    EXPECT_FALSE(shownCodes().contains("00000004"));
    EXPECT_EQ(items()->ChangeCount(), 0);
}

TEST_F(MerchStockScreen, TheItemActionsFollowTheUsersScope) {
    const char* const noRight = "没有修改的权限";
    struct Case {
        const char* scope;
        const char* group;
        bool withClasses;
        bool add;
        bool others;
        const char* addWhyNot = ""; // the reasons the tool tips give while off
        const char* othersWhyNot = "";
    } cases[] = {
        {"A", "01001", true, true, true},
        {"C", "01002", true, true, true},
        {"G", "01001", true, true, true},
        {"G", "01002", true, false, false, noRight, noRight},
        {"N", "01001", true, false, false, noRight, noRight},
        {"G", "01001", false, false, false, "没有可放新品的卖品种类", "没有选中的卖品"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scope) + c.group + (c.withClasses ? "" : " no classes"));
        if (!c.withClasses)
            exec("delete from QEL_SELL_CLASS_SHOW");
        open(login(QString::fromLatin1(c.scope), QString::fromLatin1(c.group)));
        updateActions();
        EXPECT_EQ(dm().actAdd->isEnabled(), c.add);
        EXPECT_EQ(dm().actModifiy->isEnabled(), c.others);
        EXPECT_EQ(dm().actDel->isEnabled(), c.others);
        EXPECT_EQ(dm().actOldAdd->isEnabled(), c.others);
        EXPECT_EQ(dm().actAdd->whyNot(), QString::fromUtf8(c.addWhyNot));
        for (Action* a : {dm().actModifiy, dm().actDel, dm().actOldAdd})
            EXPECT_EQ(a->whyNot(), QString::fromUtf8(c.othersWhyNot))
                << a->objectName().toStdString();
        delete form.data();
    }
}

// The tool button of an action that is off says why, and says no more once the action
// is on again: a class without items leaves nothing to edit, delete or add stock to.
TEST_F(MerchStockScreen, AButtonThatIsOffSaysWhyUntilItsActionIsOn) {
    exec("insert into QEL_SELL_CLASS_SHOW (NODECODE, SELLCLASSCODE, CNAME, OWNERCODE) "
         "values ('01', '0009', '空类', '01001')");
    open();
    chooseClass(QString::fromUtf8("空类"));
    updateActions();
    const std::pair<const char*, const char*> buttons[] = {
        {"ToolButton2", "增加库存"}, {"ToolButton3", "编辑"}, {"ToolButton4", "删除"}};
    for (const auto& [button, caption] : buttons) {
        EXPECT_FALSE(toolButton(button)->isEnabled()) << button;
        EXPECT_EQ(toolButton(button)->toolTip(),
                  QString::fromUtf8(caption) + QString::fromUtf8("\n不可用: 没有选中的卖品"))
            << button;
    }
    EXPECT_EQ(toolButton("ToolButton1")->toolTip(), QString::fromUtf8("新品添加"));

    chooseClass(QString::fromUtf8("纪念品"));
    updateActions();
    for (const auto& [button, caption] : buttons) {
        EXPECT_TRUE(toolButton(button)->isEnabled()) << button;
        EXPECT_EQ(toolButton(button)->toolTip(), QString::fromUtf8(caption)) << button;
    }
}

// Adds five stock records to the base fixture, three of which belong in the report for March 2020.
// The one of 99 is dated midnight on April 1, a single second after the period ends, so it tests
// the upper limit exactly.
class MerchStockHistory : public MerchStockScreen {
protected:
    void SetUp() override {
        MerchStockScreen::SetUp();
        // Three additions in March 2020, by two people of two groups; one outside.
        const char* rows[] = {
            "'00000001', '0001', 10, 80, '01001', 'demo', '2020-03-02 10:00:00'",
            "'00000002', '0001', 3, 45.5, '01001', 'demo', '2020-03-05 16:30:00'",
            "'00000005', '0002', 24, 5, '01002', 'zhangwei', '2020-03-03 09:15:00'",
            "'00000005', '0002', 99, 5, '01002', 'zhangwei', '2020-04-01 00:00:00'",
            // The record an edit leaves: no addition, not in the history.
            "'00000002', '0001', 0, 45.5, '01001', 'demo', '2020-03-06 11:00:00'",
        };
        for (const char* r : rows)
            exec(QStringLiteral("insert into QEL_SELL_UP_SHOW (SELLCODE, SELLCLASSCODE, AMOUNT, "
                                "PRICE, GROUPCODE, CREATUSER, CREATETIME, NODECODE, OWNERCODE) "
                                "values (%1, '01', '01001')")
                     .arg(QString::fromLatin1(r)));
    }
    // Runs the history of March 2020 and returns the PDF's lines (empty: no report).
    QStringList history(const TQELContext& ctx) {
        open(ctx);
        // Only the dates are set. The times keep their opening values, 00:00:00 and 23:59:59, so
        // March 31 is covered to its last second.
        form->dtBeginDate->setDate(QDate(2020, 3, 1));
        form->dtEndDate->setDate(QDate(2020, 3, 31));
        QStringList lines;
        // Runs only if a preview opens; otherwise lines stays empty, which the callers take as no
        // report. A failed ASSERT in here leaves just the callback, again with no lines.
        DialogOperator preview([&](QDialog& d) {
            saveScreenshot(&d, "merchstock_history_preview");
            const QString pdf = folder.file("history.pdf");
            ASSERT_TRUE(dm().RpSellUpReport.ExportPdf(pdf));
            lines = pdfLines(pdf);
            if (!qEnvironmentVariable("QEL_SCREENSHOTS").isEmpty())
                QFile::copy(pdf, qEnvironmentVariable("QEL_SCREENSHOTS") +
                                     QStringLiteral("/merchstock_history.pdf"));
        });
        click(child<QPushButton>(form, "Button1"));
        settle();
        return lines;
    }
    // Looks for the text anywhere within a line, so an expected row may leave out its beginning,
    // such as the class name.
    static bool hasLine(const QStringList& lines, const QString& text) {
        for (const QString& l : lines)
            if (l.contains(text))
                return true;
        return false;
    }
};

TEST_F(MerchStockHistory, ListsTheAdditionsOfThePeriodByPersonWithTotals) {
    const QStringList lines = history(login());
    ASSERT_FALSE(lines.isEmpty());
    const QString text = lines.join('\n');
    EXPECT_TRUE(hasLine(lines, QString::fromUtf8("卖品入库记录")));
    EXPECT_TRUE(hasLine(lines, QString::fromUtf8("制表人：演示操作员")));
    EXPECT_TRUE(hasLine(lines, QString::fromUtf8("入库时间：2020-03-01 00:00:00 至 "
                                                 "2020-03-31 23:59:59")))
        << text.toStdString();
    EXPECT_TRUE(hasLine(lines, QString::fromUtf8("入库人：演示操作员（demo）")));
    EXPECT_TRUE(hasLine(lines, QString::fromUtf8("入库人：张伟（zhangwei）")));
    EXPECT_TRUE(hasLine(lines, QString::fromUtf8("纪念品 00000001 剧院纪念T恤 2020-03-02 10:00 "
                                                 "10 80.00 800.00")))
        << text.toStdString();
    EXPECT_TRUE(hasLine(lines, QString::fromUtf8("00000002 帆布手提袋 2020-03-05 16:30 3 45.50 "
                                                 "136.50")));
    // 10 at 80.00, 3 at 45.50 and 24 at 5.00 make 37 pieces and 800.00 + 136.50 + 120.00 =
    // 1,056.50.
    EXPECT_TRUE(hasLine(lines, QString::fromUtf8("总计（3 笔） 37 1,056.50")))
        << text.toStdString();
    // The spaces keep the check from matching digits inside a longer number.
    EXPECT_FALSE(text.contains(" 99 "));
    // By person first: demo's additions come before zhangwei's.
    EXPECT_LT(text.indexOf(QString::fromUtf8("剧院纪念T恤")),
              text.indexOf(QString::fromUtf8("矿泉水")));
    // The April record and the zero record are missing from the dataset itself, not just from the
    // printed page.
    EXPECT_EQ(dm().cdsReport->RecordCount(), 3);
}

TEST_F(MerchStockHistory, AUsersScopeNarrowsTheHistory) {
    // "N": only one's own additions.
    QStringList lines = history(login("N"));
    // Only demo's two additions remain: 10 + 3 = 13 pieces, and 800.00 + 136.50 = 936.50.
    EXPECT_TRUE(hasLine(lines, QString::fromUtf8("总计（2 笔） 13 936.50")))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(hasLine(lines, QString::fromUtf8("张伟")));
    delete form.data();
    // "G": those of the user's group.
    lines = history(login("G", "01002", "lina"));
    // The user lina made none of these additions. She sees the 24 pieces zhangwei added, because
    // his record carries her group, 01002.
    EXPECT_TRUE(hasLine(lines, QString::fromUtf8("总计（1 笔） 24 120.00")))
        << lines.join('\n').toStdString();
    delete form.data();
    // Nothing in the period: a prompt, no report.
    lines = history(login("N", "01001", "nobody"));
    // The period does have records, but none by this user, so the result is empty once it is
    // narrowed to one's own additions.
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(prompted(QString::fromUtf8("无记录，请重新选择日期！")));
}

TEST_F(MerchStockHistory, AMissingTemplateShowsNoReportAndSaysWhichItIs) {
    ASSERT_TRUE(QFile::remove(folder.file("SellReport_Up.rep")));
    const QStringList lines = history(login());
    EXPECT_TRUE(lines.isEmpty());
    // The records are fetched even though the template is missing, so the failure concerns the
    // report alone and not the query.
    EXPECT_EQ(dm().cdsReport->RecordCount(), 3);
    // The run ends, and the user is told which template is missing and where.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_TRUE(messages.messages()[0].text.contains(QStringLiteral("SellReport_Up.rep")))
        << messages.messages()[0].text.toStdString();
    messages.clear();
}

} // namespace

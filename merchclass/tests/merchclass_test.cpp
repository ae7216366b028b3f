#include "core/context.h"
#include "dataset/clientdataset.h"
#include "pipe/broker.h"
#include "snapinscreentest.h"
#include "uCDSellClass.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"
#include "uUISellClass.h"

#include <gtest/gtest.h>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>

using namespace qel;
using namespace qel::merchclass;
using namespace qel::test;

namespace {

class MerchClassScreen : public SnapInScreenTest<TUISellClass> {
protected:
    // Goes through the form on each call, so it is usable only while a screen is open.
    ClientDataSet* classes() const { return form->CDSellClass->cdsSellClass; }

    // Types into all four fields, so a second call on the same dialog also replaces what an
    // earlier try left in the optional ones.
    static void fill(QDialog& d, const QString& code, const QString& name,
                     const QString& ename = QString(), const QString& description = QString()) {
        typeInto(edit(d, "QELDBEdit1"), code);
        typeInto(edit(d, "QELDBEdit2"), name);
        typeInto(edit(d, "QELDBEdit3"), ename);
        typeInto(child<QPlainTextEdit>(&d, "QELDBMemo1"), description);
    }

    // Column and code go into the SQL text as they are, so pass plain literals without quotes. A
    // code with no row gives a null value, which the delete test relies on.
    QVariant stored(const QString& column, const QString& code) {
        return scalar(database.db(),
                      QStringLiteral("select %1 from QEL_SELL_CLASS_SHOW where NODECODE = '01' "
                                     "and SELLCLASSCODE = '%2'")
                          .arg(column, code));
    }
    // Counts the rows of all nodes, while stored() looks at node 01 alone.
    int storedCount() { return count("select count(*) from QEL_SELL_CLASS_SHOW"); }
};

// Reaches the screen through the plug-in library, its name and its caption. The other tests create
// the form class directly.
TEST_F(MerchClassScreen, TheHostLoadsThePlugInAndItsScreenListsTheClasses) {
    EXPECT_EQ(pluginScreenRows(QStringLiteral(MERCHCLASS_PLUGIN), "merchclass",
                               QString::fromUtf8("卖品种类管理")),
              3);
}

TEST_F(MerchClassScreen, ListsTheClassesWithTheirToolBar) {
    open();
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("卖品种类管理"));
    EXPECT_EQ(form->size(), QSize(870, 640));
    EXPECT_EQ(form->font().family(), QString::fromUtf8("宋体"));
    EXPECT_EQ(form->font().pixelSize(), 15);
    ASSERT_EQ(grid()->model()->rowCount(), 3);
    QStringList headers, firstRow;
    for (int c = 0; c < grid()->model()->columnCount(); ++c) {
        headers << grid()->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        firstRow << grid()->model()->index(0, c).data().toString();
    }
    EXPECT_EQ(headers.join('|'), QString::fromUtf8("种类编号|名称(中文)|名称(英文)|创建时间|描述"));
    EXPECT_EQ(firstRow[0], "0001");
    EXPECT_EQ(firstRow[1], QString::fromUtf8("纪念品"));
    // A time written as yyyy-MM-dd HH:mm:ss has 19 characters. Only the length is checked, not the
    // moment.
    EXPECT_EQ(firstRow[3].size(), 19) << firstRow[3].toStdString();
    EXPECT_EQ(grid()->columnWidth(0), 99);
    EXPECT_EQ(grid()->columnWidth(1), 194);
    EXPECT_EQ(grid()->columnWidth(2), 187);
    // The grid is for choosing a row; changes go through the dialog.
    EXPECT_EQ(grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid()->selectionBehavior(), QAbstractItemView::SelectRows);

    // Enabled states are brought up to date before the buttons are read.
    updateActions();
    EXPECT_EQ(toolButtonTexts({"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4",
                               "ToolButton5", "ToolButton13"}),
              QString::fromUtf8(" 新建 | 编辑 |删除| 刷新 | 帮助 | 关闭 "));
    EXPECT_TRUE(toolButton("ToolButton1")->isEnabled());
    EXPECT_FALSE(toolButton("ToolButton3")->isEnabled()); // never offered here
    saveScreenshot(form, "merchclass-screen");

    // Another workstation adds a class; " 刷新 " shows it.
    exec("insert into QEL_SELL_CLASS_SHOW (NODECODE, SELLCLASSCODE, CNAME, OWNERCODE) "
         "values ('01', '0004', 'x', '01001')");
    press("ToolButton4");
    EXPECT_EQ(classes()->RecordCount(), 4);

    click(toolButton("ToolButton13"));
    settle();
    // The pointer turns null by itself once the screen is destroyed.
    EXPECT_TRUE(form.isNull()); // closing frees the screen and its data module
}

TEST_F(MerchClassScreen, ScopeAndOwnerDecideWhoMayAddAndEdit) {
    std::vector<ScopeCase> cases = kOwnerScopeCases;
    cases.push_back({"", "01001", false});
    forEachScope(cases, [&](const ScopeCase& c) {
        updateActions();
        EXPECT_EQ(action("actAdd")->isEnabled(), c.mayChange);
        EXPECT_EQ(action("actModifiy")->isEnabled(), c.mayChange);
        EXPECT_EQ(action("actDel")->isEnabled(), c.mayChange);
        EXPECT_EQ(toolButton("ToolButton1")->isEnabled(), c.mayChange);
        EXPECT_EQ(toolButton("ToolButton2")->isEnabled(), c.mayChange);
        EXPECT_EQ(action("actAdd")->whyNot(),
                  c.mayChange ? QString() : QStringLiteral("没有修改的权限"));
        EXPECT_TRUE(action("actRetrieve")->isEnabled());
    });
    // An empty list: nothing to edit, adding follows the scope alone.
    open(demoLogin("A", "03001", "03001"));
    updateActions();
    EXPECT_EQ(classes()->RecordCount(), 0);
    EXPECT_TRUE(action("actAdd")->isEnabled());
    EXPECT_FALSE(action("actModifiy")->isEnabled());
    EXPECT_FALSE(action("actDel")->isEnabled());
    EXPECT_EQ(action("actModifiy")->whyNot(), QStringLiteral("没有选中的记录"));
}

TEST_F(MerchClassScreen, NewClassIsStoredWithItsContextAndListed) {
    open();
    // Stored times have whole seconds, so the lower bound needs slack: one second here and one
    // more at the comparison. A test started at 10:00:05.900 accepts anything from 10:00:03.900,
    // and so the stored 10:00:05.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QString caption;
    bool codeWritable = false;
    DialogOperator operatorAt([&](QDialog& d) {
        caption = d.windowTitle();
        codeWritable = !edit(d, "QELDBEdit1")->isReadOnly();
        EXPECT_EQ(child<QLabel>(&d, "QELDBLabel1")->text(), QString::fromUtf8("种类编号"));
        EXPECT_EQ(child<QLabel>(&d, "QELDBLabel4")->text(), QString::fromUtf8("描述"));
        EXPECT_EQ(d.size(), QSize(424, 368));
        EXPECT_EQ(d.minimumSize(), d.maximumSize()); // a single, fixed border
        EXPECT_FALSE(d.windowFlags() &
                     (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));
        EXPECT_TRUE(child<QPushButton>(&d, "Button1")->isDefault());
        // The description mixes a line break with double and single quotes, to prove that such
        // text reaches the table unchanged.
        fill(d, "0009", QString::fromUtf8("茶点"), "Snacks",
             QString::fromUtf8("休息厅\n\"特供\"'茶点'"));
        saveScreenshot(&d, "merchclass-dialog-new");
        ok(d);
    });
    press("ToolButton1");

    EXPECT_EQ(operatorAt.opened(), 1);
    EXPECT_EQ(caption, QString::fromUtf8("新建种类"));
    EXPECT_TRUE(codeWritable);
    // Exactly one message also proves that no error box came with the success prompt.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0],
              (Message{MessageKind::Prompt, QString::fromUtf8("新建种类成功！"),
                       QString::fromUtf8("提示信息")}));

    EXPECT_EQ(stored("CNAME", "0009").toString(), QString::fromUtf8("茶点"));
    EXPECT_EQ(stored("ENAME", "0009").toString(), "Snacks");
    EXPECT_EQ(stored("DESCRIPTION", "0009").toString(),
              QString::fromUtf8("休息厅\n\"特供\"'茶点'"));
    // Nobody typed the owner or the user; both have to be filled in by the screen.
    EXPECT_EQ(stored("OWNERCODE", "0009").toString(), "01001");
    EXPECT_EQ(stored("CREATEUSER", "0009").toString(), "demo");
    const QDateTime created =
        QDateTime::fromString(stored("CREATETIME", "0009").toString(), "yyyy-MM-dd HH:mm:ss");
    EXPECT_GE(created, before.addSecs(-1));
    EXPECT_LE(created, QDateTime::currentDateTime());
    EXPECT_EQ(classes()->RecordCount(), 4);
    // Nothing may stay pending after the save, or a later save would send the class again.
    EXPECT_EQ(classes()->ChangeCount(), 0);
    EXPECT_TRUE(classes()->Locate("SELLCLASSCODE", "0009"));
}

TEST_F(MerchClassScreen, RequiredFieldsAndCancelLeaveNoTrace) {
    open();
    QStringList prompts;
    bool stillOpen = true;
    DialogOperator operatorAt([&](QDialog& d) {
        // Code and name are both empty here, yet only the code is reported: each try stops at the
        // first missing field.
        ok(d); // nothing typed
        typeInto(edit(d, "QELDBEdit1"), "0009");
        // Blanks alone count as empty.
        typeInto(edit(d, "QELDBEdit2"), "   ");
        ok(d); // code, but a blank name
        stillOpen = d.isVisible();
        click(child<QPushButton>(&d, "Button2")); // "关闭"
    });
    press("ToolButton1");
    for (const auto& m : messages.messages()) {
        EXPECT_EQ(m.title, QString::fromUtf8("提示信息"));
        prompts << m.text;
    }
    EXPECT_EQ(prompts.join('|'),
              QString::fromUtf8("\"种类编号\"不能为空!|\"名称(中文)\"不能为空!"));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(classes()->RecordCount(), 3);
    EXPECT_EQ(classes()->ChangeCount(), 0);
    // Back in browse state, so the started row was dropped and not left half entered.
    EXPECT_EQ(classes()->State(), DataSetState::Browse);
    EXPECT_EQ(storedCount(), 3);
}

TEST_F(MerchClassScreen, EditChangesTheClassButNeverItsCode) {
    open();
    selectCode("0002");
    QString caption;
    DialogOperator operatorAt([&](QDialog& d) {
        caption = d.windowTitle();
        QLineEdit* code = edit(d, "QELDBEdit1");
        EXPECT_TRUE(code->isReadOnly());
        EXPECT_EQ(code->text(), "0002");
        // Sends real key presses, because read-only blocks the user's typing but not a setText
        // from code.
        QTest::keyClicks(code, "99");
        EXPECT_EQ(code->text(), "0002");
        // The quote inside the name must survive the update statement.
        typeInto(edit(d, "QELDBEdit2"), QString::fromUtf8("热饮'冷饮"));
        saveScreenshot(&d, "merchclass-dialog-edit");
        ok(d);
    });
    press("ToolButton2");
    EXPECT_EQ(caption, QString::fromUtf8("编辑种类"));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8("编辑种类成功！"));
    EXPECT_EQ(stored("CNAME", "0002").toString(), QString::fromUtf8("热饮'冷饮"));
    EXPECT_EQ(storedCount(), 3);
}

TEST_F(MerchClassScreen, UnchangedEditClosesWithoutServerCallAndCancelRestores) {
    open();
    selectCode("0001");
    // Without the table any server call would fail with an error box.
    moveTableAway("QEL_SELL_CLASS_SHOW");
    {
        // Lives only in this block, so it is gone before the second operator is set up for the
        // next dialog.
        DialogOperator operatorAt([&](QDialog& d) {
            typeInto(edit(d, "QELDBEdit2"), QString::fromUtf8("纪念品")); // the same name again
            ok(d);
            EXPECT_FALSE(d.isVisible());
        });
        press("ToolButton2");
    }
    // Not even a success prompt appears, since nothing was saved.
    EXPECT_TRUE(messages.isEmpty());
    bringTableBack("QEL_SELL_CLASS_SHOW");

    DialogOperator operatorAt([&](QDialog& d) {
        typeInto(edit(d, "QELDBEdit2"), "changed");
        click(child<QPushButton>(&d, "Button2"));
    });
    press("ToolButton2");
    EXPECT_TRUE(messages.isEmpty());
    // The typed "changed" must be gone from the loaded row as well as from the table.
    EXPECT_EQ(classes()->FieldByName("CNAME").AsString(), QString::fromUtf8("纪念品"));
    EXPECT_EQ(classes()->ChangeCount(), 0);
    EXPECT_EQ(stored("CNAME", "0001").toString(), QString::fromUtf8("纪念品"));
}

TEST_F(MerchClassScreen, TakenCodeIsRefusedAndTheDialogStaysForAnotherCode) {
    open();
    // Meanwhile another workstation stores class 0009.
    exec("insert into QEL_SELL_CLASS_SHOW (NODECODE, SELLCLASSCODE, CNAME, OWNERCODE) "
         "values ('01', '0009', 'first', '01001')");
    QStringList afterEachTry;
    DialogOperator operatorAt([&](QDialog& d) {
        // Both kinds of taken code: 0001 was in the list when the screen opened, while 0009 was
        // stored afterwards and is known only to the table.
        for (const char* code : {"0001", "0009"}) {
            fill(d, QString::fromLatin1(code), "second");
            ok(d);
            afterEachTry << (d.isVisible() ? "open" : "closed");
        }
        // A long name with quotes is cut to the field's width as it is typed.
        fill(d, "0010", QStringLiteral("O'Neil \"%1\"").arg(QString(300, QChar(0x5267))));
        ok(d);
        afterEachTry << (d.isVisible() ? "open" : "closed");
    });
    press("ToolButton1");
    EXPECT_EQ(afterEachTry.join(','), "open,open,closed");
    ASSERT_EQ(messages.messages().size(), 3);
    EXPECT_EQ(messages.messages()[0].text, kCodeTakenPrompt);
    EXPECT_EQ(messages.messages()[0].title, QString::fromUtf8("提示信息"));
    EXPECT_EQ(messages.messages()[1].text, kCodeTakenPrompt);
    EXPECT_EQ(messages.messages()[2].text, QString::fromUtf8("新建种类成功！"));
    // The refused tries must not have overwritten the rows that own those codes.
    EXPECT_EQ(stored("CNAME", "0009").toString(), "first");
    EXPECT_EQ(stored("CNAME", "0001").toString(), QString::fromUtf8("纪念品"));
    const QString longName = stored("CNAME", "0010").toString();
    // The typed name has 8 characters up to the opening quote, 300 ideographs and a closing quote,
    // 309 in all. The first 20 remain: those 8 and 12 ideographs.
    EXPECT_EQ(longName.size(), 20);
    EXPECT_TRUE(longName.startsWith("O'Neil \""));
    // Three at the start, one from the other workstation and 0010.
    EXPECT_EQ(storedCount(), 5);
}

TEST_F(MerchClassScreen, DatabaseGoneBetweenLoadAndSaveKeepsTheChangeForAnotherTry) {
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
    };
    const Case cases[] = {
        {"table dropped", [&] { moveTableAway("QEL_SELL_CLASS_SHOW"); },
         [&] { bringTableBack("QEL_SELL_CLASS_SHOW"); }},
        {"server unreachable", [&] { cutServer(); }, [&] { restoreServer(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        open();
        // Gives each round an unused code: 3 stored rows make 009, and the row saved in the first
        // round makes the next one 0010.
        const QString code = QStringLiteral("00%1").arg(storedCount() + 6);
        bool openAfterFailure = false;
        DialogOperator operatorAt([&](QDialog& d) {
            fill(d, code, QString::fromUtf8("重试"));
            // Broken only after the fields are filled, so the failure strikes the save and not the
            // loading.
            c.breakIt();
            ok(d);
            openAfterFailure = d.isVisible();
            // Mended while the dialog is still open, so the second OK has to work with what was
            // typed before the failure.
            c.mendIt();
            ok(d); // the same change, sent again
        });
        press("ToolButton1");
        EXPECT_TRUE(openAfterFailure);
        // One error and one success: the retry must not report the first failure again.
        ASSERT_EQ(messages.messages().size(), 2);
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
        EXPECT_EQ(messages.messages()[0].title, QString::fromUtf8("错误"));
        // The wording comes with the failure and differs between the cases, so it only has to be
        // there.
        EXPECT_FALSE(messages.messages()[0].text.isEmpty());
        EXPECT_EQ(messages.messages()[1].text, QString::fromUtf8("新建种类成功！"));
        EXPECT_EQ(stored("CNAME", code).toString(), QString::fromUtf8("重试"));
        // Frees this round's screen before the next round opens its own.
        delete form.data();
    }
}

TEST_F(MerchClassScreen, DeleteAsksFirstAndRemovesTheClass) {
    open();
    selectCode("0003");
    // Declining the question must leave the row in the table.
    declineDelete(QString::fromUtf8("您确定要删除这个种类吗？"));
    EXPECT_EQ(storedCount(), 3);

    // A delete the server cannot do is shown and undone on screen.
    deleteWithTableAway("QEL_SELL_CLASS_SHOW", [&] { EXPECT_TRUE(action("actDel")->execute()); });
    // The row is listed again and no delete is pending, so the failed attempt cannot be sent later
    // by another save.
    EXPECT_EQ(classes()->RecordCount(), 3);
    EXPECT_EQ(classes()->ChangeCount(), 0);

    // The delete acts on the current record, so 0003 is made current again after the failed
    // attempt.
    ASSERT_TRUE(classes()->Locate("SELLCLASSCODE", "0003"));
    EXPECT_TRUE(action("actDel")->execute()); // answered Yes
    EXPECT_EQ(storedCount(), 2);
    // Null here means that the row is gone, not that its name is empty.
    EXPECT_TRUE(stored("CNAME", "0003").isNull());
    EXPECT_EQ(classes()->RecordCount(), 2);
    EXPECT_FALSE(classes()->Locate("SELLCLASSCODE", "0003"));
}

} // namespace

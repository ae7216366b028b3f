#include "core/context.h"
#include "dataset/clientdataset.h"
#include "pipe/broker.h"
#include "snapinscreentest.h"
#include "uCDPay.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"
#include "uUIPay.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>

using namespace qel;
using namespace qel::paymodes;
using namespace qel::test;

namespace {

class PayModesScreen : public SnapInScreenTest<TUIPay> {
protected:
    // Both data sets belong to the open form, so they can be used between open() and the closing
    // of the screen. Their ChangeCount() tells whether anything is still waiting to be sent.
    ClientDataSet* pay() const { return form->CDPay->cdsPay; }
    ClientDataSet* offers() const { return form->CDPay->cdsPay_DisPlay; }

    // Goes through the editors instead of setting fields, so their limits on length and characters
    // take part in the test.
    static void fill(QDialog& d, const QString& code, const QString& name, const QString& ename,
                     const QString& display) {
        typeInto(edit(d, "QELDBEdit1"), code);
        typeInto(edit(d, "QELDBEdit2"), name);
        typeInto(edit(d, "QELDBEdit3"), ename);
        typeInto(edit(d, "QELDBEdit4"), display);
    }

    // Asks the database and not the screen, so it shows what was really saved. The delete test
    // relies on a null value when there is no such row.
    QVariant stored(const QString& column, const QString& code) {
        return scalar(database.db(),
                      QStringLiteral("select %1 from QEL_PAYMODE where PAYMODECODE = '%2'")
                          .arg(column, code));
    }
    int payModeCount() { return count("select count(*) from QEL_PAYMODE"); }
    // Joins each offer's module and print flag, so three modules that print no note read
    // "01N,02N,03N". No offers give an empty string, and a failed query is reported separately so
    // that it cannot pass for one.
    QString storedOffers(const QString& code, const QString& node = QStringLiteral("01")) {
        QSqlQuery q(database.db());
        EXPECT_TRUE(q.exec(QStringLiteral("select ACTIONMODULE, ISPRINTNOTE from "
                                          "QEL_PAYMODE_DISPLAY where NODECODE = '%1' and "
                                          "PAYMODECODE = '%2' order by ACTIONMODULE")
                               .arg(node, code)));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + q.value(1).toString();
        return rows.join(',');
    }
};

TEST_F(PayModesScreen, TheHostLoadsThePlugInAndItsScreenListsThePayModes) {
    EXPECT_EQ(pluginScreenRows(QStringLiteral(PAYMODES_PLUGIN), "paymodes",
                               QString::fromUtf8("支付方式管理")),
              7);
}

TEST_F(PayModesScreen, ListsThePayModesInDisplayOrder) {
    // C normally comes last. With "00" it must come first, which shows that the list follows
    // DISPLAY and not the code or the stored order.
    exec("update QEL_PAYMODE set DISPLAY = '00' where PAYMODECODE = 'C'");
    open();
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("支付方式管理"));
    EXPECT_EQ(form->size(), QSize(687, 555));
    EXPECT_EQ(column(0).join(','), "C,A,B,G,X,K,M");
    EXPECT_EQ(column(3).join(','), "00,01,02,03,04,05,06");
    EXPECT_EQ(column(1)[1], QString::fromUtf8("支付宝"));
    EXPECT_EQ(column(1)[4], QString::fromUtf8("现金"));
    QStringList headers;
    for (int c = 0; c < grid()->model()->columnCount(); ++c)
        headers << grid()->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers.join('|'), QString::fromUtf8("支付编号|名称(中文)|名称(英文)|显示顺序"));
    const QList<int> widths = {90, 300, 296, 90};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(grid()->columnWidth(c), widths[c]) << c;
    // Seven pay modes with one offer in each of three modules make 21.
    EXPECT_EQ(offers()->RecordCount(), 21);

    updateActions();
    EXPECT_EQ(toolButtonTexts({"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4",
                               "ToolButton5", "ToolButton13"}),
              QString::fromUtf8(" 新建 | 编辑 |删除| 刷新 |帮助| 关闭 "));
    saveScreenshot(form, "paymodes-screen");

    // Written straight to the database, so the list can learn of it through the refresh alone.
    // "09" puts C behind "06".
    exec("update QEL_PAYMODE set DISPLAY = '09' where PAYMODECODE = 'C'");
    press("ToolButton4"); // " 刷新 "
    EXPECT_EQ(column(0).join(','), "A,B,G,X,K,M,C");
    click(toolButton("ToolButton13"));
    settle();
    EXPECT_TRUE(form.isNull());
}

TEST_F(PayModesScreen, ScopeDecidesWhoMayChangeAndTheFixedModesStayFixed) {
    forEachScope(kOwnerScopeCases, [&](const ScopeCase& c) {
        selectCode("A");
        updateActions();
        EXPECT_EQ(action("actAdd")->isEnabled(), c.mayChange);
        EXPECT_EQ(action("actModifiy")->isEnabled(), c.mayChange);
        EXPECT_EQ(action("actDel")->isEnabled(), c.mayChange);
        EXPECT_EQ(toolButton("ToolButton3")->isEnabled(), c.mayChange);
        const QString noRight = c.mayChange ? QString() : QStringLiteral("没有修改的权限");
        EXPECT_EQ(action("actAdd")->whyNot(), noRight);
        EXPECT_EQ(action("actModifiy")->whyNot(), noRight);
        for (const char* fixed : {"G", "X", "K"}) {
            selectCode(fixed);
            updateActions();
            EXPECT_EQ(action("actAdd")->isEnabled(), c.mayChange) << fixed;
            EXPECT_FALSE(action("actModifiy")->isEnabled()) << fixed;
            EXPECT_FALSE(action("actDel")->isEnabled()) << fixed;
            EXPECT_FALSE(toolButton("ToolButton2")->isEnabled()) << fixed;
            // The tool tip says why: no right, or a mode that is fixed.
            EXPECT_TRUE(
                toolButton("ToolButton2")
                    ->toolTip()
                    .contains(c.mayChange ? QStringLiteral("当前记录是固定的，不可修改") : noRight))
                << fixed;
        }
        if (c.mayChange) {
            selectCode("X");
            saveScreenshot(form, "paymodes-screen-fixed-mode");
        }
    });
}

// Follows a new pay mode from typing to storage. The order editor keeps just the 8 of "a8-x",
// saving pads it to "08", and the missing offers are added, one per module.
TEST_F(PayModesScreen, NewPayModeIsStoredWithTwoDigitOrderAndThreeOffers) {
    open();
    QString caption, typedOrder;
    DialogOperator operatorAt([&](QDialog& d) {
        caption = d.windowTitle();
        EXPECT_FALSE(edit(d, "QELDBEdit1")->isReadOnly());
        EXPECT_EQ(child<QLabel>(&d, "QELDBLabel1")->text(), QString::fromUtf8("支付编号"));
        EXPECT_EQ(child<QLabel>(&d, "QELDBLabel4")->text(), QString::fromUtf8("显示顺序"));
        EXPECT_EQ(d.size(), QSize(419, 253));
        EXPECT_EQ(d.minimumSize(), d.maximumSize());
        fill(d, "Z", QString::fromUtf8("支付宝'扫码\""), "Alipay", "a8-x"); // letters dropped
        // Has to be read before ok(), since saving pads the single digit in the field.
        typedOrder = edit(d, "QELDBEdit4")->text();
        saveScreenshot(&d, "paymodes-dialog-new");
        ok(d);
    });
    press("ToolButton1");
    EXPECT_EQ(caption, QString::fromUtf8("新建支付方式"));
    EXPECT_EQ(typedOrder, "8");
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8("新建支付方式成功！"));
    EXPECT_EQ(messages.messages()[0].title, QString::fromUtf8("提示信息"));
    // The single and double quotes in the name must reach the database unchanged.
    EXPECT_EQ(stored("CNAME", "Z").toString(), QString::fromUtf8("支付宝'扫码\""));
    EXPECT_EQ(stored("DISPLAY", "Z").toString(), "08");
    EXPECT_EQ(storedOffers("Z"), "01N,02N,03N");
    EXPECT_EQ(column(0).last(), "Z");
    // Nothing may stay pending after a successful save, or the next save would send the same rows
    // again.
    EXPECT_EQ(pay()->ChangeCount(), 0);
    EXPECT_EQ(offers()->ChangeCount(), 0);
    // The 21 loaded offers plus three for Z.
    EXPECT_EQ(offers()->RecordCount(), 24);
}

TEST_F(PayModesScreen, EditKeepsTheCodeAndSendsNoOffers) {
    open();
    selectCode("A");
    QString caption;
    DialogOperator operatorAt([&](QDialog& d) {
        caption = d.windowTitle();
        QLineEdit* code = edit(d, "QELDBEdit1");
        EXPECT_TRUE(code->isReadOnly());
        // Real key presses show that the read-only state holds against typing, not merely that the
        // flag is set.
        QTest::keyClicks(code, "Q");
        EXPECT_EQ(code->text(), "A");
        typeInto(edit(d, "QELDBEdit2"), QString::fromUtf8("人民币现金"));
        typeInto(edit(d, "QELDBEdit4"), "9");
        saveScreenshot(&d, "paymodes-dialog-edit");
        // Without the offers table a call to store offers would fail.
        moveTableAway("QEL_PAYMODE_DISPLAY");
        ok(d);
        // The table must be back before storedOffers() reads it below.
        bringTableBack("QEL_PAYMODE_DISPLAY");
    });
    press("ToolButton2");
    EXPECT_EQ(caption, QString::fromUtf8("编辑支付方式"));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8("编辑支付方式成功！"));
    EXPECT_EQ(stored("CNAME", "A").toString(), QString::fromUtf8("人民币现金"));
    EXPECT_EQ(stored("DISPLAY", "A").toString(), "09");
    EXPECT_EQ(column(0).last(), "A"); // moved to its new place in the order
    EXPECT_EQ(storedOffers("A"), "01N,02N,03N");
    EXPECT_EQ(payModeCount(), 7);
}

// An edit normally sends no offers. Here the lookup finds none for M, so one per module is
// appended and sent along with the edit. The rows are deleted before open() so that the screen
// loads without them.
TEST_F(PayModesScreen, EditOfAPayModeWithoutOffersHereStoresItsOffers) {
    exec("delete from QEL_PAYMODE_DISPLAY where NODECODE = '01' and PAYMODECODE = 'M'");
    open();
    selectCode("M");
    DialogOperator operatorAt([&](QDialog& d) {
        typeInto(edit(d, "QELDBEdit3"), "Points");
        ok(d);
    });
    press("ToolButton2");
    EXPECT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(storedOffers("M"), "01N,02N,03N");
    EXPECT_EQ(offers()->ChangeCount(), 0);
}

// The check reports one field at a time: the empty form names the code, and once that is filled
// the same button names the Chinese name. The English name and the display order may stay empty.
TEST_F(PayModesScreen, RequiredFieldsAndCancelLeaveNoTrace) {
    open();
    QStringList prompts;
    DialogOperator operatorAt([&](QDialog& d) {
        ok(d);
        typeInto(edit(d, "QELDBEdit1"), "Z");
        ok(d);
        EXPECT_TRUE(d.isVisible());
        click(child<QPushButton>(&d, "Button2"));
    });
    press("ToolButton1");
    for (const auto& m : messages.messages())
        prompts << m.title + ":" + m.text;
    EXPECT_EQ(prompts.join('|'),
              QString::fromUtf8("提示信息:\"支付编号\"不能为空!|提示信息:\"名称(中文)\"不能为空!"));
    // Cancelling must also drop the row inserted when the dialog opened, hence still seven rows
    // and no pending change.
    EXPECT_EQ(pay()->RecordCount(), 7);
    EXPECT_EQ(pay()->ChangeCount(), 0);
    EXPECT_EQ(payModeCount(), 7);
}

TEST_F(PayModesScreen, TakenCodeIsRefusedWithNothingStoredAndTheDialogOpen) {
    open();
    QStringList afterEachTry;
    DialogOperator operatorAt([&](QDialog& d) {
        // Quotes and overlong text: the editors keep what the columns hold.
        fill(d, "A", QStringLiteral("O'Neil \"%1\"").arg(QString(100, QChar(0x5267))),
             QString(100, QLatin1Char('e')), "12345");
        // The column holds two characters, so "12345" is cut to "12" and needs no padding on
        // saving.
        EXPECT_EQ(edit(d, "QELDBEdit4")->text(), "12");
        ok(d);
        afterEachTry << (d.isVisible() ? "open" : "closed");
        // Only the code is corrected. The other editors keep their text from the refused try, and
        // Y is stored with it.
        typeInto(edit(d, "QELDBEdit1"), "Y");
        ok(d);
        afterEachTry << (d.isVisible() ? "open" : "closed");
    });
    press("ToolButton1");
    EXPECT_EQ(afterEachTry.join(','), "open,closed");
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[0].text, kCodeTakenPrompt);
    EXPECT_EQ(messages.messages()[0].title, QString::fromUtf8("提示信息"));
    EXPECT_EQ(messages.messages()[1].text, QString::fromUtf8("新建支付方式成功！"));
    // The refused try must not have overwritten the pay mode that already owns the code.
    EXPECT_EQ(stored("CNAME", "A").toString(), QString::fromUtf8("支付宝"));
    EXPECT_EQ(stored("DISPLAY", "Y").toString(), "12");
    // Sixteen characters fit: "O'Neil", the space and the opening quote take eight, which leaves
    // room for eight of the hundred wide characters. The closing quote is cut off.
    EXPECT_EQ(stored("CNAME", "Y").toString(),
              QStringLiteral("O'Neil \"%1").arg(QString(8, QChar(0x5267))));
    EXPECT_EQ(stored("ENAME", "Y").toString(), QString(16, QLatin1Char('e')));
    EXPECT_EQ(storedOffers("A"), "01N,02N,03N");
    EXPECT_EQ(storedOffers("Y"), "01N,02N,03N");
    EXPECT_EQ(payModeCount(), 8);
}

// A lost connection differs from a refusal in the kind of message, but it too leaves the dialog
// open with its input. The second ok() retypes nothing, so a stored Z shows that the change
// survived the failure.
TEST_F(PayModesScreen, DatabaseGoneBetweenLoadAndSaveKeepsTheChangeForAnotherTry) {
    open();
    bool openAfterFailure = false;
    DialogOperator operatorAt([&](QDialog& d) {
        fill(d, "Z", QString::fromUtf8("重试"), "", "7");
        // Cut after the list is loaded and the fields are typed, so the failure falls on the save
        // itself.
        cutServer();
        ok(d);
        openAfterFailure = d.isVisible();
        restoreServer();
        ok(d);
    });
    press("ToolButton1");
    EXPECT_TRUE(openAfterFailure);
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].title, QString::fromUtf8("错误"));
    EXPECT_EQ(messages.messages()[1].text, QString::fromUtf8("新建支付方式成功！"));
    EXPECT_EQ(stored("DISPLAY", "Z").toString(), "07");
    EXPECT_EQ(storedOffers("Z"), "01N,02N,03N");
}

TEST_F(PayModesScreen, APayModeIsStoredWithItsOffersOrNotAtAll) {
    open();
    bool openAfterFailure = false;
    // Starts at -1 so that an operator that never ran cannot be mistaken for a count of 0.
    int storedWithoutOffers = -1;
    DialogOperator operatorAt([&](QDialog& d) {
        fill(d, "Z", QString::fromUtf8("支付宝"), "Alipay", "8");
        // The offers cannot be stored: neither is the pay mode.
        moveTableAway("QEL_PAYMODE_DISPLAY");
        ok(d);
        openAfterFailure = d.isVisible();
        // Counted between the two tries, because the second one stores Z. The pay mode table is
        // still in place, so 0 means that its row was not kept without the offers.
        storedWithoutOffers = count("select count(*) from QEL_PAYMODE where PAYMODECODE = 'Z'");
        bringTableBack("QEL_PAYMODE_DISPLAY");
        ok(d);
    });
    press("ToolButton1");
    EXPECT_TRUE(openAfterFailure);
    EXPECT_EQ(storedWithoutOffers, 0);
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].title, QString::fromUtf8("错误"));
    EXPECT_EQ(messages.messages()[1].text, QString::fromUtf8("新建支付方式成功！"));
    EXPECT_EQ(stored("DISPLAY", "Z").toString(), "08");
    // The offers made up for the failed try are cancelled and made again for the next one. Three
    // rows, not six, show that they did not pile up.
    EXPECT_EQ(storedOffers("Z"), "01N,02N,03N");
    EXPECT_EQ(offers()->ChangeCount(), 0);
}

// An outdated save ends differently from a taken code or a lost server: the dialog is closed, the
// other desk's value stays stored and both lists are read again.
TEST_F(PayModesScreen, AnEditOfAPayModeAnotherDeskChangedIsRefusedAndTheListReloaded) {
    open();
    selectCode("A");
    // The other desk renames it after this screen loaded it.
    exec("update QEL_PAYMODE set CNAME = '另一台的名称' where PAYMODECODE = 'A'");
    bool closed = false;
    DialogOperator operatorAt([&](QDialog& d) {
        typeInto(edit(d, "QELDBEdit2"), QString::fromUtf8("这台的名称"));
        ok(d);
        closed = !d.isVisible();
    });
    press("ToolButton2");
    EXPECT_TRUE(closed);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8("记录已被其他用户修改或删除"));
    EXPECT_EQ(stored("CNAME", "A").toString(), QString::fromUtf8("另一台的名称"));
    // The screen shows what is stored now, with nothing left to send.
    ASSERT_TRUE(pay()->Locate(QStringLiteral("PAYMODECODE"), QStringLiteral("A")));
    EXPECT_EQ(pay()->FieldByName(QStringLiteral("CNAME")).AsString(),
              QString::fromUtf8("另一台的名称"));
    // Counts cannot be negative, so a sum of 0 means that neither data set has anything pending.
    EXPECT_EQ(pay()->ChangeCount() + offers()->ChangeCount(), 0);

    // A pay mode another desk deleted meanwhile: the same.
    exec("delete from QEL_PAYMODE where PAYMODECODE = 'C'");
    // C can still be selected because the list was last read before the row was deleted.
    selectCode("C");
    // Cleared so that the count below covers the second attempt alone.
    messages.clear();
    DialogOperator second([&](QDialog& d) {
        typeInto(edit(d, "QELDBEdit2"), QString::fromUtf8("不在了"));
        ok(d);
    });
    press("ToolButton2");
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8("记录已被其他用户修改或删除"));
    // The reload after the refusal takes the deleted pay mode off the list.
    EXPECT_FALSE(pay()->Locate(QStringLiteral("PAYMODECODE"), QStringLiteral("C")));
}

// Goes through three attempts on B: declined, failed on the server, and carried out. The first two
// must leave everything as it was.
TEST_F(PayModesScreen, DeleteRemovesThePayModeWithItsOffersOfThisNode) {
    // The same pay mode offered at node 02. It is not among the 21 loaded offers and must survive
    // the delete.
    exec("insert into QEL_PAYMODE_DISPLAY values ('02', 'B', '01', 'N')");
    open();
    selectCode("B");
    declineDelete(QString::fromUtf8("您确定要删除这个支付方式吗？"));
    EXPECT_EQ(payModeCount(), 7);

    // A delete the server cannot do is shown and undone on screen.
    deleteWithTableAway("QEL_PAYMODE", [&] { click(toolButton("ToolButton3")); });
    // The offers are deleted on screen before the pay mode is sent, so a failed delete has to
    // bring back both: seven pay modes and 21 offers.
    EXPECT_EQ(pay()->RecordCount(), 7);
    EXPECT_EQ(offers()->RecordCount(), 21);
    EXPECT_EQ(pay()->ChangeCount() + offers()->ChangeCount(), 0);

    // Deleting acts on the current row, so B is made current again before the next try.
    selectCode("B");
    press("ToolButton3"); // answered Yes
    EXPECT_EQ(payModeCount(), 6);
    EXPECT_TRUE(stored("CNAME", "B").isNull());
    EXPECT_EQ(storedOffers("B"), "");
    EXPECT_EQ(storedOffers("B", "02"), "01N"); // another node's offer is not this screen's
    EXPECT_EQ(storedOffers("A"), "01N,02N,03N");
    EXPECT_EQ(column(0).join(','), "A,G,X,K,M,C");
    // The three offers of B are gone from the 21.
    EXPECT_EQ(offers()->RecordCount(), 18);
}

} // namespace

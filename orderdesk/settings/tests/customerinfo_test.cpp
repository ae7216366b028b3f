/*
 * Drives the customer dialog through its widgets against a database and checks what a save leaves
 * in the client table, the order table and the caller's record. Each test starts from one order
 * that the fixture picks and fills with known values, loads it as a record and opens the dialog on
 * that record. Other desks are played by direct SQL updates made while the dialog is open. The
 * cases run from a plain save to values the combo boxes do not offer, a failed save and
 * conflicting changes. Tests that change the stored order beforehand must do so before loading the
 * record.
 */
#include "dialogfixture.h"
#include "screenshot.h"
#include "screentest.h"
#include "Uuimodifycustomerinfo.h"

#include "ui/actionlist.h"
#include "ui/recordingmessagesink.h"
#include "ui/uiseams.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace qel;
using namespace qel::orderdesk;
using namespace dialogtest;

namespace {

using Message = RecordingMessageSink::Message;

// Holds the order under test. The helpers reach its rows through orderCode, so they work once
// SetUp has chosen it.
class CustomerInfoTest : public DemoNodeTest {
protected:
    void SetUp() override {
        DemoNodeTest::SetUp();
        // The join leaves out orders without a client row, which the update below needs, and min()
        // picks the same order on each run over the same data.
        orderCode = text(QStringLiteral(
            "select min(o.ORDERCODE) from QEL_ORDER_SHOW o inner join QEL_ORDER_CLIENT_SHOW c"
            " on o.NODECODE = c.NODECODE and o.ORDERCODE = c.ORDERCODE"
            " where o.NODECODE = '01' and o.SEATCOUNT > 0 and o.ORDERSTATUS in ('A', 'B', 'R')"));
        // With no matching order the updates below would change nothing; a fatal failure here also
        // keeps the test body from running.
        ASSERT_FALSE(orderCode.isEmpty());
        // The expected texts in the tests are these values. Identity type 2 is the one the dialog
        // shows as "护照".
        exec(db.db(), QStringLiteral("update QEL_ORDER_CLIENT_SHOW set CNAME = '王五',"
                                     " TEL = '010-1234', CELLPHONE = '13900000000',"
                                     " CADDRESS = '西城区1号', COMMENT = '下午送',"
                                     " IDENTTYPEID = 2, IDENTCODE = 'E1234567'"
                                     " where NODECODE = '01' and ORDERCODE = '%1'")
                          .arg(orderCode));
        setOrder(QStringLiteral("FETCHWAY = '1', INVOICEHEAD = '个人'"));
    }

    // The assignments go into the statement as SQL, so the caller writes the quotes:
    // setOrder("FETCHWAY = '3'"). Reaches the order table alone; client columns need their own
    // update.
    void setOrder(const QString& assignments) {
        exec(db.db(), QStringLiteral("update QEL_ORDER_SHOW set %1 where NODECODE = '01' and"
                                     " ORDERCODE = '%2'")
                          .arg(assignments, orderCode));
    }

    // The order as the desk's result list holds it.
    TodrHOrderInfoRecord loadRecord() {
        const auto list = odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(orderCode);
        // An ASSERT cannot be used in a function that returns a value. With no match the failure
        // is noted and an empty record returned, so that Items(0) is not read from an empty list.
        EXPECT_EQ(list->Count(), 1);
        return list->Count() ? *list->Items(0) : TodrHOrderInfoRecord();
    }

    // Reads the table directly, not through the dialog or the record, so that a save which changed
    // nothing but memory is noticed. The column name goes in as it is.
    QString client(const char* column) {
        return text(QStringLiteral("select %1 from QEL_ORDER_CLIENT_SHOW where NODECODE = '01'"
                                   " and ORDERCODE = '%2'")
                        .arg(QLatin1String(column), orderCode));
    }
    QString order(const char* column) {
        return text(QStringLiteral("select %1 from QEL_ORDER_SHOW where NODECODE = '01'"
                                   " and ORDERCODE = '%2'")
                        .arg(QLatin1String(column), orderCode));
    }

    QString orderCode;
};

// The dialog with its controls by name.
struct CustomerDialog {
    // Works on the caller's record, which a successful save updates. Declare the record before
    // this struct, so that it outlives the dialog.
    TUIModifyCustomerInfo dialog;
    // Shown without exec(), so control stays with the test, which can look at the dialog before
    // and after each click.
    explicit CustomerDialog(TodrHOrderInfoRecord& record) : dialog(record) { dialog.show(); }
    // The object names tie the tests to the dialog: findChild gives null for a name it does not
    // find, so a control renamed there must be renamed here too.
    QLineEdit* edit(const char* name) { return dialog.findChild<QLineEdit*>(QLatin1String(name)); }
    QComboBox* combo(const char* name) { return dialog.findChild<QComboBox*>(QLatin1String(name)); }
    QPushButton* save() { return dialog.findChild<QPushButton*>(QStringLiteral("bnSave")); }
    bool saveEnabled() {
        // The button follows its action, so the actions are brought up to date first; otherwise
        // the answer could date from before the last edit.
        dialog.Actions().updateAll();
        return save()->isEnabled();
    }
    void type(const char* name, const QString& text) {
        QLineEdit* e = edit(name);
        // Typing replaces the selection; without this the new text would be added to the old.
        e->selectAll();
        typeText(e, text);
    }
    void clickSave() { QTest::mouseClick(save(), Qt::LeftButton); }
};

QStringList items(const QComboBox* combo) {
    return qel::test::comboItems(combo);
}

} // namespace

TEST_F(CustomerInfoTest, OpensWithTheOrdersDataAndNothingToSave) {
    TodrHOrderInfoRecord record = loadRecord();
    CustomerDialog d(record);
    EXPECT_EQ(d.dialog.windowTitle(), QStringLiteral("修改顾客信息"));
    EXPECT_EQ(d.edit("etCustomerName")->text(), QStringLiteral("王五"));
    EXPECT_EQ(d.edit("etCertificateNumber")->text(), QStringLiteral("E1234567"));
    EXPECT_EQ(d.edit("etPhoneNumber")->text(), QStringLiteral("010-1234"));
    EXPECT_EQ(d.edit("etCellPhoneNumber")->text(), QStringLiteral("13900000000"));
    EXPECT_EQ(d.edit("etShippingAddress")->text(), QStringLiteral("西城区1号"));
    EXPECT_EQ(d.edit("etOrderInvoiceHeader")->text(), QStringLiteral("个人"));
    EXPECT_EQ(d.edit("etShippingComment")->text(), QStringLiteral("下午送"));
    // The empty entry takes index 0, so index 1 is "身份证" and index 2 "护照"; the other tests choose
    // types by these positions.
    EXPECT_EQ(items(d.combo("cmbCertificatedType")),
              QStringList({QString(), QStringLiteral("身份证"), QStringLiteral("护照"),
                           QStringLiteral("军官证")}));
    EXPECT_EQ(d.combo("cmbCertificatedType")->currentText(), QStringLiteral("护照"));
    // No empty entry here: index 0 is stored as "1" and index 1 as "2".
    EXPECT_EQ(items(d.combo("cmbShippingWay")),
              QStringList({QStringLiteral("现场取票"), QStringLiteral("送票上门")}));
    EXPECT_EQ(d.combo("cmbShippingWay")->currentText(), QStringLiteral("现场取票"));
    // Asks the dialog for its own focus widget, which does not depend on the window being the
    // active one.
    EXPECT_EQ(d.dialog.focusWidget(), d.edit("etCustomerName"));
    EXPECT_EQ(d.save()->text(), QStringLiteral("保存"));
    EXPECT_TRUE(d.save()->isDefault());
    // Filling the controls from the record must not count as an edit.
    EXPECT_FALSE(d.saveEnabled());
    saveScreenshot(d.dialog, QStringLiteral("customerinfo"));

    // Each field counts; going back to the stored value disables "保存" again.
    d.type("etShippingComment", QStringLiteral("上午送"));
    EXPECT_TRUE(d.saveEnabled());
    d.type("etShippingComment", QStringLiteral("下午送"));
    EXPECT_FALSE(d.saveEnabled());
    d.combo("cmbShippingWay")->setCurrentIndex(1);
    EXPECT_TRUE(d.saveEnabled());
    // Back to the stored way first, so that the next check shows the identity type enabling "保存"
    // by itself.
    d.combo("cmbShippingWay")->setCurrentIndex(0);
    d.combo("cmbCertificatedType")->setCurrentIndex(1);
    EXPECT_TRUE(d.saveEnabled());
    // Going from one type to another keeps the number.
    EXPECT_EQ(d.edit("etCertificateNumber")->text(), QStringLiteral("E1234567"));
    // The empty type clears the number.
    d.combo("cmbCertificatedType")->setCurrentIndex(0);
    EXPECT_EQ(d.edit("etCertificateNumber")->text(), QString());
}

TEST_F(CustomerInfoTest, SavingReachesBothTablesAndTheRecord) {
    TodrHOrderInfoRecord record = loadRecord();
    MessageRecorder messages;
    CustomerDialog d(record);
    // The apostrophes here and in the invoice head would break a statement that took the texts in
    // unescaped.
    d.type("etCustomerName", QStringLiteral("O'Neil 赵"));
    d.type("etPhoneNumber", QStringLiteral("020-7777"));
    d.type("etOrderInvoiceHeader", QStringLiteral("星海'公司"));
    d.type("etShippingAddress", QStringLiteral("东城区2号"));
    d.combo("cmbShippingWay")->setCurrentIndex(1);
    d.combo("cmbCertificatedType")->setCurrentIndex(1);
    d.type("etCertificateNumber", QStringLiteral("110101199001011234"));
    d.clickSave();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);

    EXPECT_EQ(client("CNAME"), QStringLiteral("O'Neil 赵"));
    EXPECT_EQ(client("TEL"), QStringLiteral("020-7777"));
    // Not edited, like COMMENT below, so both must still hold what SetUp wrote.
    EXPECT_EQ(client("CELLPHONE"), QStringLiteral("13900000000"));
    EXPECT_EQ(client("CADDRESS"), QStringLiteral("东城区2号"));
    EXPECT_EQ(client("COMMENT"), QStringLiteral("下午送"));
    EXPECT_EQ(client("IDENTTYPEID"), QStringLiteral("1"));
    EXPECT_EQ(client("IDENTCODE"), QStringLiteral("110101199001011234"));
    EXPECT_EQ(order("INVOICEHEAD"), QStringLiteral("星海'公司"));
    EXPECT_EQ(order("FETCHWAY"), QStringLiteral("2"));

    // The record is updated along with the tables, so its holder has the new values without
    // another search.
    EXPECT_EQ(record.CustomerName, QStringLiteral("O'Neil 赵"));
    EXPECT_EQ(record.CustomerTel, QStringLiteral("020-7777"));
    EXPECT_EQ(record.InvoiceHead, QStringLiteral("星海'公司"));
    EXPECT_EQ(record.FetchAddress, QStringLiteral("东城区2号"));
    EXPECT_EQ(record.ShippingWay.Code, QStringLiteral("2"));
    EXPECT_EQ(record.ShippingWay.Name, QStringLiteral("送票上门"));
    // The type is held as a code, a name and a number, and the three have to change together:
    // "01", "身份证", 1.
    EXPECT_EQ(record.CertificateType.CertificateType, QStringLiteral("01"));
    EXPECT_EQ(record.CertificateType.IdentTypeName, QStringLiteral("身份证"));
    EXPECT_EQ(record.CertificateType.IdentTypeID, 1);
    EXPECT_EQ(record.IdentCode, QStringLiteral("110101199001011234"));

    // What the desk lists next time agrees with the record.
    const TodrHOrderInfoRecord reloaded = loadRecord();
    EXPECT_EQ(reloaded.CustomerName, record.CustomerName);
    EXPECT_EQ(reloaded.CertificateType.CertificateType, QStringLiteral("01"));
    EXPECT_EQ(reloaded.ShippingWay.Code, QStringLiteral("2"));
}

// Choosing the empty entry has to clear the number with the type, and the result must read back as
// no type.
TEST_F(CustomerInfoTest, NoIdentityTypeIsSavedAsNone) {
    TodrHOrderInfoRecord record = loadRecord();
    CustomerDialog d(record);
    d.combo("cmbCertificatedType")->setCurrentIndex(0);
    d.clickSave();
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(client("IDENTCODE"), QString());
    // Does not ask which number was stored, just that it matches no identity type.
    EXPECT_EQ(text(QStringLiteral("select count(*) from QEL_ORDER_CLIENT_SHOW c inner join"
                                  " QEL_MEMBER_IDENTTYPE i on c.NODECODE = i.NODECODE and"
                                  " c.IDENTTYPEID = i.IDENTTYPEID where c.ORDERCODE = '%1'")
                       .arg(orderCode)),
              QStringLiteral("0"));
    const TodrHOrderInfoRecord reloaded = loadRecord();
    EXPECT_TRUE(reloaded.CertificateType.CertificateType.isEmpty());

    // Reopened: the empty entry, nothing to save.
    CustomerDialog again(record);
    // Opened twice, once from the record the save updated and once from a fresh load: both must
    // show the empty entry and see no change.
    EXPECT_EQ(again.combo("cmbCertificatedType")->currentIndex(), 0);
    EXPECT_FALSE(again.saveEnabled());
    // The dialog takes a record it can change, and reloaded is const.
    TodrHOrderInfoRecord fresh = reloaded;
    CustomerDialog third(fresh);
    EXPECT_EQ(third.combo("cmbCertificatedType")->currentIndex(), 0);
    EXPECT_FALSE(third.saveEnabled());
}

// Delivery to an outlet ("3") is not offered for choosing, but an order that has it
// keeps it when only something else is saved.
TEST_F(CustomerInfoTest, AShippingWayTheListDoesNotOfferSurvivesASave) {
    setOrder(QStringLiteral("FETCHWAY = '3'"));
    TodrHOrderInfoRecord record = loadRecord();
    // Without this code in the record the rest would pass without testing anything.
    ASSERT_EQ(record.ShippingWay.Code, QStringLiteral("3"));
    CustomerDialog d(record);
    // The order's own way is shown although it is not among the two regular entries, and showing
    // it is no edit.
    EXPECT_EQ(d.combo("cmbShippingWay")->currentText(), QStringLiteral("配送至网点"));
    EXPECT_FALSE(d.saveEnabled());
    d.type("etPhoneNumber", QStringLiteral("010-9999"));
    EXPECT_TRUE(d.saveEnabled());
    d.clickSave();
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(client("TEL"), QStringLiteral("010-9999"));
    // The phone number was the only edit, so the way must come back as "3" and not as one of the
    // offered codes.
    EXPECT_EQ(order("FETCHWAY"), QStringLiteral("3"));
    EXPECT_EQ(record.ShippingWay.Code, QStringLiteral("3"));

    // It can still be changed to one of the offered ways.
    CustomerDialog again(record);
    // Index 0 is still "现场取票", so the additional entry does not shift the regular ones.
    again.combo("cmbShippingWay")->setCurrentIndex(0);
    again.clickSave();
    EXPECT_EQ(order("FETCHWAY"), QStringLiteral("1"));
}

// An identity type added after the desk loaded its list: offered as the order has
// it, and kept by a save of something else.
TEST_F(CustomerInfoTest, AnIdentityTypeTheListDoesNotHoldSurvivesASave) {
    // This call also gets the list cached before the new type exists. After the insert it would
    // include type 9, and the case would be lost.
    ASSERT_EQ(_GetCertificateTypes().size(), 3);
    exec(db.db(),
         QStringLiteral("insert into QEL_MEMBER_IDENTTYPE (NODECODE, IDENTTYPEID,"
                        " IDENTTYPENAME, CERTIFICATETYPE) values ('01', 9, '港澳通行证', '09')"));
    exec(db.db(), QStringLiteral("update QEL_ORDER_CLIENT_SHOW set IDENTTYPEID = 9 where"
                                 " NODECODE = '01' and ORDERCODE = '%1'")
                      .arg(orderCode));
    TodrHOrderInfoRecord record = loadRecord();
    ASSERT_EQ(record.CertificateType.CertificateType, QStringLiteral("09"));
    // The code comes with the order, but the number is looked up in the cached list, where -1
    // stands for not found.
    ASSERT_EQ(record.CertificateType.IdentTypeID, -1) << "the cached list does not know it";
    CustomerDialog d(record);
    QComboBox* types = d.combo("cmbCertificatedType");
    // The empty entry, the three cached types and the order's own: 1 + 3 + 1 = 5.
    EXPECT_EQ(types->count(), 5);
    EXPECT_EQ(types->currentText(), QStringLiteral("港澳通行证"));
    EXPECT_FALSE(d.saveEnabled());
    d.type("etShippingComment", QStringLiteral("改备注"));
    d.clickSave();
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(client("COMMENT"), QStringLiteral("改备注"));
    // The record came in with -1, yet the stored 9 has to survive.
    EXPECT_EQ(client("IDENTTYPEID"), QStringLiteral("9"));
    EXPECT_EQ(client("IDENTCODE"), QStringLiteral("E1234567"));
    // After the save the record holds the real number in place of -1.
    EXPECT_EQ(record.CertificateType.IdentTypeID, 9);
}

TEST_F(CustomerInfoTest, AFailedSaveIsReportedAndTheDialogStays) {
    TodrHOrderInfoRecord record = loadRecord();
    record.OrderCode = QStringLiteral("NOPE0001"); // no client row: nothing is updated
    MessageRecorder messages;
    CustomerDialog d(record);
    d.type("etCustomerName", QStringLiteral("某人"));
    d.clickSave();
    // Fatal, because the next check reads the first message.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0],
              (Message{MessageKind::Error, QStringLiteral("保存失败，请联系管理员！"),
                       QStringLiteral("错误")}));
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_NE(d.dialog.result(), QDialog::Accepted);
    // The record takes the typed values only when the save succeeds. The table check below looks
    // at the fixture's order, not at NOPE0001.
    EXPECT_EQ(record.CustomerName, QStringLiteral("王五"));
    EXPECT_EQ(client("CNAME"), QStringLiteral("王五"));
}

TEST_F(CustomerInfoTest, ACustomerAnotherDeskChangedIsNotOverwritten) {
    TodrHOrderInfoRecord record = loadRecord();
    MessageRecorder messages;
    CustomerDialog d(record);
    // The other desk changes the name and the invoice head after this one opened.
    exec(db.db(), QStringLiteral("update QEL_ORDER_CLIENT_SHOW set CNAME = '赵六' where"
                                 " NODECODE = '01' and ORDERCODE = '%1'")
                      .arg(orderCode));
    // One change in each table, so the dialog has to refresh from both after the conflict.
    setOrder(QStringLiteral("INVOICEHEAD = '公司'"));
    d.type("etCustomerName", QStringLiteral("王五五"));
    d.clickSave();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("记录已被其他用户修改或删除"));
    // The save is refused as a whole: the other desk's name stays, and the typed "王五五" is dropped
    // from the edit as well.
    EXPECT_EQ(client("CNAME"), QStringLiteral("赵六"));
    // The dialog shows what is stored now, and saving from there works.
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_EQ(d.edit("etCustomerName")->text(), QStringLiteral("赵六"));
    EXPECT_EQ(d.edit("etOrderInvoiceHeader")->text(), QStringLiteral("公司"));
    // Now the dialog starts from the stored values, so the same kind of save goes through.
    d.type("etShippingComment", QStringLiteral("晚上送"));
    d.clickSave();
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(client("COMMENT"), QStringLiteral("晚上送"));
    // Saving the comment must leave the name and the invoice head as the other desk set them.
    EXPECT_EQ(client("CNAME"), QStringLiteral("赵六"));
    EXPECT_EQ(order("INVOICEHEAD"), QStringLiteral("公司"));

    // A text this desk left alone is not written back over the other desk's change.
    TodrHOrderInfoRecord again = loadRecord();
    // Opened before the update below, so it still shows the phone number 010-1234.
    CustomerDialog second(again);
    exec(db.db(), QStringLiteral("update QEL_ORDER_CLIENT_SHOW set TEL = '010-9999' where"
                                 " NODECODE = '01' and ORDERCODE = '%1'")
                      .arg(orderCode));
    // The recorder still holds the first conflict; without this the count would be 2.
    messages.clear();
    // A different field from the one the other desk changed. The save is refused all the same, so
    // a conflict is not limited to the edited field.
    second.type("etCellPhoneNumber", QStringLiteral("13811111111"));
    second.clickSave();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("记录已被其他用户修改或删除"));
    EXPECT_EQ(client("TEL"), QStringLiteral("010-9999"));
    EXPECT_EQ(second.edit("etPhoneNumber")->text(), QStringLiteral("010-9999"));
}

TEST_F(CustomerInfoTest, ShowFunctionSaysWhetherItSaved) {
    TodrHOrderInfoRecord record = loadRecord();
    {
        // Stands in for the operator while the modal function runs: the callback gets the dialog,
        // fills and clicks, and hands back its result. The enclosing block ends this runner before
        // the cancelling one is set up.
        ScopedModalRunner runner([](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("etCellPhoneNumber"))
                ->setText(QStringLiteral("13700000000"));
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("bnSave")),
                              Qt::LeftButton);
            return dialog.result();
        });
        EXPECT_TRUE(ShowModifyCustomerInfoDialog(record));
    }
    EXPECT_EQ(client("CELLPHONE"), QStringLiteral("13700000000"));
    ScopedModalRunner cancel([](QDialog& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("bnCancel")),
                          Qt::LeftButton);
        return dialog.result();
    });
    // Cancelling on the same record has to give false, although the save before it succeeded.
    EXPECT_FALSE(ShowModifyCustomerInfoDialog(record));
}

// An identity type number that names no type at all (a type since removed, or one
// another system wrote): the order shows no type, yet a save of something else
// must not wipe the number.
TEST_F(CustomerInfoTest, AnIdentityTypeNumberWithoutATypeSurvivesASave) {
    exec(db.db(), QStringLiteral("update QEL_ORDER_CLIENT_SHOW set IDENTTYPEID = 7 where"
                                 " NODECODE = '01' and ORDERCODE = '%1'")
                      .arg(orderCode));
    TodrHOrderInfoRecord record = loadRecord();
    // Makes sure that 7 really names no type; if a type with that number were added to the test
    // data, the test would stop here.
    ASSERT_TRUE(record.CertificateType.CertificateType.isEmpty());
    CustomerDialog d(record);
    QComboBox* types = d.combo("cmbCertificatedType");
    // The empty entry, three types and one more for the unknown number make 5, which puts that
    // last entry at index 4.
    EXPECT_EQ(types->count(), 5);
    EXPECT_EQ(types->currentIndex(), 4);
    // The wording is left open, but it must not look like the empty entry at index 0, which means
    // something else on a save.
    EXPECT_FALSE(types->currentText().isEmpty());
    EXPECT_FALSE(d.saveEnabled());
    saveScreenshot(d.dialog, QStringLiteral("customerinfo_unknowntype"));
    d.type("etPhoneNumber", QStringLiteral("010-5555"));
    d.clickSave();
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(client("TEL"), QStringLiteral("010-5555"));
    // The phone number alone was edited, so the type number and the identity number both stay.
    EXPECT_EQ(client("IDENTTYPEID"), QStringLiteral("7"));
    EXPECT_EQ(client("IDENTCODE"), QStringLiteral("E1234567"));

    // Reopened from the saved record: still kept, nothing to save; the empty entry
    // still clears it on purpose.
    CustomerDialog again(record);
    // The record must still carry the number 7 after the save, or the dialog would open on the
    // empty entry here.
    EXPECT_EQ(again.combo("cmbCertificatedType")->currentIndex(), 4);
    EXPECT_FALSE(again.saveEnabled());
    again.combo("cmbCertificatedType")->setCurrentIndex(0);
    again.clickSave();
    EXPECT_EQ(again.dialog.result(), QDialog::Accepted);
    // Picking the empty entry is an edit: it replaces the 7 with 0 and empties the identity
    // number, whereas leaving index 4 selected keeps both.
    EXPECT_EQ(client("IDENTTYPEID"), QStringLiteral("0"));
    EXPECT_EQ(client("IDENTCODE"), QString());
}

/*
 * Operates the settings dialog as a user would, choosing entries and clicking OK, and checks the
 * controls, the recorded messages and what reached CONFIGURE.CONF. The fixture supplies a program
 * folder, a printer list and a message recorder, so the results do not depend on the machine's
 * printers. A test prepares the file and the printers before it opens the dialog, which fills its
 * controls from them. OK first checks and saves the time window and only then asks for the
 * printer, and several tests rest on this order.
 */
#include "Uuiorderhandlersettingdlg.h"

#include "core/inifile.h"
#include "screenshot.h"
#include "screentest.h"
#include "testsupport.h"
#include "ui/recordingmessagesink.h"
#include "ui/uiseams.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

using namespace qel;
using namespace qel::orderdesk;

namespace {

using Message = RecordingMessageSink::Message;

// The section that the dialog uses unless its options name another one.
const QString kSection = QStringLiteral("OrderTimePeriodInOrderHandler");

// The dialog as the operator sees it, its controls found by name.
struct SettingDialog {
    // Has to stay the first member: the pointers below are looked up in it while the struct is
    // being built.
    TUIOrderHandlerSetting dialog;
    QComboBox* sort = child<QComboBox>("cmbOrderTimeSort");
    QComboBox* beginKind = child<QComboBox>("cmbBeginOrderDateKind");
    QComboBox* beginDays = child<QComboBox>("cmbBeginOrderDate");
    QTimeEdit* beginTime = child<QTimeEdit>("dtpBeginOrderTime");
    QComboBox* endKind = child<QComboBox>("cmbEndOrderDateKind");
    QComboBox* endDays = child<QComboBox>("cmbEndOrderDate");
    QTimeEdit* endTime = child<QTimeEdit>("dtpEndOrderTime");
    QComboBox* printers = child<QComboBox>("cmbPrinters");
    QPushButton* ok = child<QPushButton>("bnOK");

    SettingDialog() { dialog.show(); }

    // Reports a missing control by its name and still returns the null pointer, as EXPECT_NE does
    // not end the test.
    template <class W> W* child(const char* name) {
        W* w = dialog.findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Chooses by the text the user sees, and setCurrentIndex makes the dialog react to the change.
    // If the text is missing, only this helper returns; the combo keeps its old entry and the test
    // goes on.
    void choose(QComboBox* combo, const QString& text) {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
    }
    void clickOK() { QTest::mouseClick(ok, Qt::LeftButton); }
    // Asks whether the control would be visible if the dialog were, so the answer depends on what
    // the dialog hides and not on the dialog being on screen. isVisibleTo wants a non-const
    // pointer, hence the cast.
    bool shown(QWidget* w) const {
        return w->isVisibleTo(const_cast<TUIOrderHandlerSetting*>(&dialog));
    }
};

// A program folder of the case's own, the printer "Office" installed and the boxes
// shown; a case may install other printers over it.
class SettingDialogTest : public ::testing::Test {
protected:
    test::ProgramFolder folder;
    ScopedPrinterList officePrinter{{QStringLiteral("Office")}, QString()};
    // Collects the messages that the dialog raises, so a test can check their number and text or
    // that there were none.
    MessageRecorder messages;
};

QStringList items(const QComboBox* combo) {
    return qel::test::comboItems(combo);
}

} // namespace

TEST_F(SettingDialogTest, OpensWithTheDefaultsAndTheSystemPrinters) {
    // Takes the place of the fixture's list until the end of this test.
    ScopedPrinterList printers({QStringLiteral("前台打印机"), QStringLiteral("Office")},
                               QStringLiteral("Office"));
    SettingDialog d;
    EXPECT_EQ(d.dialog.windowTitle(), QStringLiteral("设置选项"));
    EXPECT_EQ(items(d.sort), QStringList({QStringLiteral("自定义"), QStringLiteral("无限制")}));
    EXPECT_EQ(d.sort->currentText(), QStringLiteral("自定义"));
    const QStringList kinds{QStringLiteral("提前"), QStringLiteral("当天"),
                            QStringLiteral("无限制")};
    EXPECT_EQ(items(d.beginKind), kinds);
    EXPECT_EQ(items(d.endKind), kinds);
    // Item i stands for i + 1 days, so the items cover 1 to 30, the same range that loads from the
    // file.
    EXPECT_EQ(d.beginDays->count(), 30);
    EXPECT_EQ(d.beginDays->itemText(0), QStringLiteral("1天"));
    EXPECT_EQ(d.beginDays->itemText(29), QStringLiteral("30天"));
    // There is no file yet, so these are the defaults of loading: one day before today at 00:00
    // until today at 00:00.
    EXPECT_EQ(d.beginKind->currentText(), QStringLiteral("提前"));
    EXPECT_EQ(d.beginDays->currentText(), QStringLiteral("1天"));
    EXPECT_EQ(d.beginTime->time(), QTime(0, 0));
    EXPECT_EQ(d.endKind->currentText(), QStringLiteral("当天"));
    EXPECT_TRUE(d.beginKind->isEnabled());
    EXPECT_TRUE(d.shown(d.beginDays));
    EXPECT_TRUE(d.shown(d.beginTime));
    // The kind "当天" needs no number of days, so only the time remains visible for this end.
    EXPECT_FALSE(d.shown(d.endDays));
    EXPECT_TRUE(d.shown(d.endTime));
    EXPECT_EQ(items(d.printers),
              QStringList({QString(), QStringLiteral("前台打印机"), QStringLiteral("Office")}));
    // No printer is stored, so the blank entry is chosen and none of the installed ones is
    // proposed.
    EXPECT_EQ(d.printers->currentIndex(), 0);
    EXPECT_TRUE(d.ok->isDefault());
    saveScreenshot(d.dialog, QStringLiteral("settings_default"));

    // Visibility follows each kind combo.
    d.choose(d.endKind, QStringLiteral("提前"));
    EXPECT_TRUE(d.shown(d.endDays));
    EXPECT_TRUE(d.shown(d.endTime));
    d.choose(d.endKind, QStringLiteral("无限制"));
    EXPECT_FALSE(d.shown(d.endDays));
    EXPECT_FALSE(d.shown(d.endTime));
    d.choose(d.beginKind, QStringLiteral("当天"));
    EXPECT_FALSE(d.shown(d.beginDays));
    EXPECT_TRUE(d.shown(d.beginTime));
}

// The window is saved before the missing printer is noticed, so the 3 days are in the file
// although the dialog stays open.
TEST_F(SettingDialogTest, WithoutPrinterAsksForOneAndKeepsTheWindowAlreadySaved) {
    SettingDialog d;
    d.choose(d.beginDays, QStringLiteral("3天"));
    d.clickOK();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0],
              (Message{MessageKind::Prompt, QStringLiteral("请设置配送单打印机名称！"),
                       QStringLiteral("操作提示")}));
    EXPECT_TRUE(d.dialog.isVisible());
    // Rejected is also the result of a dialog that has not finished; the visibility check before
    // it tells the two apart.
    EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
    EXPECT_EQ(LoadOrderTimeSettingFromConfigFile().BeginOrderDates, 3);

    d.choose(d.printers, QStringLiteral("Office"));
    d.clickOK();
    // Still the one message from before, so the second click raised none.
    EXPECT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(LoadPrinterNameFromConfigFile(), QStringLiteral("Office"));
}

TEST_F(SettingDialogTest, RefusesABeginThatIsNotBeforeTheEnd) {
    SettingDialog d;
    d.choose(d.printers, QStringLiteral("Office"));
    // The end's kind is "当天" by default, so both ends now fall on today and only the times decide:
    // 18:00 to 09:00 is refused.
    d.choose(d.beginKind, QStringLiteral("当天"));
    d.beginTime->setTime(QTime(18, 0));
    d.endTime->setTime(QTime(9, 0));
    d.clickOK();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].text,
              QStringLiteral("订单创建时间段设置不正确，可能是起始时间大于或等于截止时间引起的！"));
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("CONFIGURE.CONF"))))
        << "neither the window nor the printer is written";

    // Equal moments are refused too; one second earlier is fine.
    messages.clear();
    d.beginTime->setTime(QTime(9, 0));
    d.clickOK();
    EXPECT_EQ(messages.messages().size(), 1);
    messages.clear();
    d.beginTime->setTime(QTime(8, 59, 59));
    d.clickOK();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    const TOrderTimePeriodSetting s = LoadOrderTimeSettingFromConfigFile();
    EXPECT_EQ(s.BeginOrderTimeKind, otkToday);
    // The seconds are kept on the way through the file.
    EXPECT_EQ(s.BeginOrderTime, QTime(8, 59, 59));
}

TEST_F(SettingDialogTest, NoLimitStoresNoDefineAndReopensAsNoLimit) {
    {
        // The inner block destroys the first dialog before the file is checked and a second dialog
        // opens.
        SettingDialog d;
        d.choose(d.printers, QStringLiteral("Office"));
        // This one choice sets the kinds of both ends and locks them, and with that hides all days
        // and times.
        d.choose(d.sort, QStringLiteral("无限制"));
        EXPECT_EQ(d.beginKind->currentText(), QStringLiteral("无限制"));
        EXPECT_EQ(d.endKind->currentText(), QStringLiteral("无限制"));
        EXPECT_FALSE(d.beginKind->isEnabled());
        EXPECT_FALSE(d.endKind->isEnabled());
        // The casts give the list one common element type, as the controls are of two different
        // classes.
        for (QWidget* w : {static_cast<QWidget*>(d.beginDays), static_cast<QWidget*>(d.beginTime),
                           static_cast<QWidget*>(d.endDays), static_cast<QWidget*>(d.endTime)})
            EXPECT_FALSE(d.shown(w)) << w->objectName().toStdString();
        saveScreenshot(d.dialog, QStringLiteral("settings_nolimit"));
        d.clickOK();
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    }
    IniFile ini(folder.file(QStringLiteral("CONFIGURE.CONF")));
    EXPECT_EQ(ini.readString(kSection, QStringLiteral("BeginOrderTimeKind")),
              QStringLiteral("NoDefine"));
    EXPECT_EQ(ini.readString(kSection, QStringLiteral("EndOrderTimeKind")),
              QStringLiteral("NoDefine"));
    for (const char* key : {"BeginOrderDates", "BeginOrderTime", "EndOrderDates", "EndOrderTime"}) {
        // The entries are written but empty, so an older number of days or time does not stay
        // behind in the file.
        EXPECT_TRUE(ini.valueExists(kSection, QLatin1String(key))) << key;
        EXPECT_TRUE(ini.readString(kSection, QLatin1String(key)).isEmpty()) << key;
    }

    // The new dialog has only the file to go by, so the choice and the printer must both have been
    // stored.
    SettingDialog again;
    EXPECT_EQ(again.sort->currentText(), QStringLiteral("无限制"));
    EXPECT_FALSE(again.beginKind->isEnabled());
    EXPECT_FALSE(again.shown(again.endTime));
    EXPECT_EQ(again.printers->currentText(), QStringLiteral("Office"));

    // Back to "自定义": 1 day before today to today, kinds enabled again.
    again.choose(again.sort, QStringLiteral("自定义"));
    EXPECT_EQ(again.beginKind->currentText(), QStringLiteral("提前"));
    EXPECT_EQ(again.beginDays->currentText(), QStringLiteral("1天"));
    EXPECT_EQ(again.endKind->currentText(), QStringLiteral("当天"));
    EXPECT_TRUE(again.beginKind->isEnabled());
    EXPECT_TRUE(again.endKind->isEnabled());
    EXPECT_TRUE(again.shown(again.beginDays));
    EXPECT_FALSE(again.shown(again.endDays));
}

TEST_F(SettingDialogTest, OneUnlimitedEndMakesTheWholeWindowUnlimited) {
    {
        SettingDialog d;
        d.choose(d.printers, QStringLiteral("Office"));
        d.choose(d.beginKind, QStringLiteral("当天"));
        // 23:00 is later than the end's default of 00:00 today, so OK would be refused if the two
        // times were still compared.
        d.beginTime->setTime(QTime(23, 0));
        d.choose(d.endKind, QStringLiteral("无限制"));
        EXPECT_FALSE(d.shown(d.endTime));
        // Each end shows its fields by its own kind; the begin only becomes unlimited when OK
        // stores the window.
        EXPECT_TRUE(d.shown(d.beginTime));
        d.clickOK();
        EXPECT_TRUE(messages.isEmpty()) << "no times are compared";
        EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    }
    IniFile ini(folder.file(QStringLiteral("CONFIGURE.CONF")));
    // Both kinds are stored as NoDefine, although the user chose that for the end alone. The
    // begin's 23:00 is dropped.
    for (const char* key : {"BeginOrderTimeKind", "EndOrderTimeKind"})
        EXPECT_EQ(ini.readString(kSection, QLatin1String(key)), QStringLiteral("NoDefine")) << key;
    for (const char* key : {"BeginOrderDates", "BeginOrderTime", "EndOrderDates", "EndOrderTime"})
        EXPECT_TRUE(ini.readString(kSection, QLatin1String(key)).isEmpty()) << key;

    SettingDialog again;
    EXPECT_EQ(again.sort->currentText(), QStringLiteral("无限制"));
    EXPECT_EQ(again.beginKind->currentText(), QStringLiteral("无限制"));
    EXPECT_FALSE(again.beginKind->isEnabled());
}

TEST_F(SettingDialogTest, UnchangedOKWritesNothingAndAnUninstalledPrinterIsNotChosen) {
    const QString path = folder.file(QStringLiteral("CONFIGURE.CONF"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The hour has one digit and the printer is not among those installed below. Bytes that a
        // rewrite of the window changed would show in the comparison at the end.
        file.write("[OrderTimePeriodInOrderHandler]\nBeginOrderTimeKind=TodayBefore\n"
                   "BeginOrderDates=4\nBeginOrderTime=7:30:00\nEndOrderTimeKind=Today\n"
                   "EndOrderDates=0\nEndOrderTime=00:00:00\n"
                   "[OrderShippingList]\nPrinterName=Gone\n");
    }
    // Taken before the dialog opens, so that opening it counts as a possible change too.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ScopedPrinterList printers({QStringLiteral("Office"), QStringLiteral("Back")}, QString());
    SettingDialog d;
    EXPECT_EQ(d.beginDays->currentText(), QStringLiteral("4天"));
    EXPECT_EQ(d.beginTime->time(), QTime(7, 30));
    // A stored printer that is not installed leaves the combo without a choice, unlike the blank
    // entry used when none is stored.
    EXPECT_EQ(d.printers->currentIndex(), -1);
    d.clickOK();
    // No choice counts as no printer, so OK asks for one and the dialog stays open for the next
    // click.
    EXPECT_TRUE(messages.contains(MessageKind::Prompt, QStringLiteral("打印机")));
    d.choose(d.printers, QStringLiteral("Back"));
    d.clickOK();
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Only the printer's line may differ. The rest has to match byte by byte, which shows that OK
    // skips the window when it equals the stored one.
    QByteArray expected = before;
    expected.replace("PrinterName=Gone", "PrinterName=Back");
    EXPECT_EQ(f.readAll(), expected) << "the unchanged window is not rewritten";
}

TEST_F(SettingDialogTest, ReviewFormUsesItsOwnSectionAndNoPrinter) {
    TUIOrderHandlerSetting::Options options;
    // The section and the printer part are set separately; the review needs both, its own window
    // and no printer.
    options.timeSection = QStringLiteral("OrderTimePeriodInOrderApprove");
    options.withPrinter = false;
    TUIOrderHandlerSetting dialog(options);
    dialog.show();
    EXPECT_FALSE(dialog.findChild<QGroupBox*>(QStringLiteral("gbPrinter"))->isVisible());
    // Index 6 is the item for 7 days, the number expected in the file below.
    dialog.findChild<QComboBox*>(QStringLiteral("cmbBeginOrderDate"))->setCurrentIndex(6);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("bnOK")), Qt::LeftButton);
    // Without the printer part OK does not ask for a printer, although none is stored.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(LoadOrderTimeSettingFromConfigFile(QStringLiteral("OrderTimePeriodInOrderApprove"))
                  .BeginOrderDates,
              7);
    IniFile ini(folder.file(QStringLiteral("CONFIGURE.CONF")));
    // Neither the desk's window nor a printer may appear in the file when only the review's
    // settings are saved.
    EXPECT_FALSE(ini.sectionExists(kSection));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("OrderShippingList")));
}

TEST_F(SettingDialogTest, ShowFunctionRunsItModally) {
    // The callback acts as the user while the function blocks. Index 1 is "Office", since the
    // blank entry comes first and the fixture installs only that printer.
    ScopedModalRunner runner([](QDialog& dialog) {
        dialog.findChild<QComboBox*>(QStringLiteral("cmbPrinters"))->setCurrentIndex(1);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("bnOK")), Qt::LeftButton);
        return dialog.result();
    });
    // Returns true because the dialog was accepted; the default window passes the time check as it
    // is.
    EXPECT_TRUE(ShowOrderHandlerSettingDialog());
    EXPECT_EQ(LoadPrinterNameFromConfigFile(), QStringLiteral("Office"));
}

TEST_F(SettingDialogTest, AnUnwritableFileIsReportedAndTheDialogStays) {
    // A directory with the file's name makes the save fail. Unlike removed write permission, this
    // also works when the tests run as root.
    ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("CONFIGURE.CONF"))));
    SettingDialog d;
    d.choose(d.printers, QStringLiteral("Office"));
    // Changes the window from the loaded defaults, because OK does not write an unchanged one.
    d.choose(d.beginDays, QStringLiteral("2天"));
    d.clickOK();
    // One error only, although both the window and the printer were due to be written.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_NE(d.dialog.result(), QDialog::Accepted);
}

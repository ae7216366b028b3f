/*
 * Checks the replaceable points between the programs and the desktop: modal dialogs, file dialogs,
 * printers, the wait cursor, the Chinese locale and help pages. Most replacements are scoped
 * objects, so the tests use a hook inside a block and then check that the earlier behaviour is
 * back after it. Hooks stand in for the user, filling in fields or giving file names, so these
 * calls need nobody at the screen.
 */
#include "ui/chineselocale.h"
#include "ui/helppage.h"
#include "ui/hourglasscursor.h"
#include "ui/recordingmessagesink.h"
#include "ui/uiseams.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>

using namespace qel;

TEST(Seams, ModalRunnerSeesTheDialogAndGivesItsResult) {
    QDialog dialog;
    // The dialog owns the field as its parent and deletes it; the pointer is good as long as the
    // dialog lives.
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("etName"));
    {
        ScopedModalRunner outer([](QDialog&) { return int(QDialog::Rejected); });
        {
            // Plays the user: finds the field by object name, fills it in and returns the result,
            // and the dialog's own exec() is not run.
            ScopedModalRunner runner([](QDialog& d) {
                d.findChild<QLineEdit*>(QStringLiteral("etName"))->setText(QStringLiteral("张三"));
                return int(QDialog::Accepted);
            });
            EXPECT_EQ(runModal(dialog), QDialog::Accepted);
            EXPECT_EQ(edit->text(), QStringLiteral("张三"));
        }
        EXPECT_EQ(runModal(dialog), QDialog::Rejected); // the outer runner is back
    }
}

TEST(Seams, FileDialogAndPrinterHooks) {
    QList<FileDialogRequest> requests;
    {
        // Answers by kind: a path for saving and an empty string for opening, which is also what a
        // cancelled file dialog gives. Each request is kept so that its arguments can be checked
        // after the block.
        ScopedFileDialogHook hook([&](const FileDialogRequest& r) {
            requests.append(r);
            return r.kind == FileDialogKind::Save ? QStringLiteral("/tmp/out.xlsx") : QString();
        });
        EXPECT_EQ(getSaveFileName(nullptr, QStringLiteral("导出"), QStringLiteral("/tmp"),
                                  QStringLiteral("Excel (*.xlsx)")),
                  QStringLiteral("/tmp/out.xlsx"));
        EXPECT_EQ(getOpenFileName(nullptr, QStringLiteral("打开")), QString());
    }
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].kind, FileDialogKind::Save);
    EXPECT_EQ(requests[0].caption, QStringLiteral("导出"));
    EXPECT_EQ(requests[0].dir, QStringLiteral("/tmp"));
    EXPECT_EQ(requests[0].filter, QStringLiteral("Excel (*.xlsx)"));
    EXPECT_EQ(requests[1].kind, FileDialogKind::Open);

    // Taken before the list is replaced, so that the check after the block works with whatever
    // printers the machine has.
    const QStringList system = printerNames();
    {
        ScopedPrinterList printers({QStringLiteral("票据打印机"), QStringLiteral("A4")},
                                   QStringLiteral("A4"));
        EXPECT_EQ(printerNames(),
                  (QStringList{QStringLiteral("票据打印机"), QStringLiteral("A4")}));
        EXPECT_EQ(defaultPrinterName(), QStringLiteral("A4"));
    }
    EXPECT_EQ(printerNames(), system);
}

// Without a printer of its own a workstation prints into PDF files beside the
// program; a name no printer has is refused; tests take the printer over.
TEST(Seams, NamedPrintersPrintIntoTheSystemsPrintersOrPdfFiles) {
    test::ProgramFolder home;
    // The PDF printer is appended after the system's own printers, so it must be the last name.
    EXPECT_TRUE(printerNames().endsWith(QString::fromUtf8(kPdfPrinterName)));

    QPrinter pdf;
    // The slash cannot stand in a file name and becomes an underscore: "1/2" gives "1_2", followed
    // by a space and the time stamp.
    ASSERT_TRUE(setUpNamedPrinter(pdf, QString::fromUtf8(kPdfPrinterName), "配送单 1/2"));
    const QString file = pdf.outputFileName();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(home.file("prints")).absolutePath());
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("配送单 1_2 ")) << file.toStdString();
    {
        // The painter has a block of its own because its end finishes the document; the file is
        // read only after that.
        QPainter painter(&pdf);
        painter.drawText(100, 100, QStringLiteral("配送单"));
    }
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A PDF file starts with these four characters, so this shows that a document was written and
    // not just an empty file.
    EXPECT_TRUE(written.read(4) == "%PDF");

    QPrinter none;
    EXPECT_FALSE(setUpNamedPrinter(none, QStringLiteral("没有这台打印机"), "x"));
    EXPECT_FALSE(setUpNamedPrinter(none, QString(), "x"));

    QStringList asked;
    {
        // The hook is asked before the name is looked up, so a printer the system does not have is
        // accepted here and refused again after the block.
        ScopedNamedPrinterHook hook([&](QPrinter&, const QString& name, const QString& document) {
            asked << name + '|' + document;
            return true;
        });
        EXPECT_TRUE(setUpNamedPrinter(none, QStringLiteral("票据打印机"), "票"));
    }
    EXPECT_EQ(asked, QStringList{"票据打印机|票"});
    EXPECT_FALSE(setUpNamedPrinter(none, QStringLiteral("票据打印机"), "票"));
}

TEST(Seams, HourglassGuardsNest) {
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        HourglassCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            HourglassCursor inner;
            // Two guards are alive at this point. When the inner one ends, the outer one must
            // still hold the wait cursor, as checked next.
            EXPECT_EQ(HourglassCursor::depth(), 2);
        }
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(HourglassCursor::depth(), 0);

    // An exception on the way out still restores the cursor.
    try {
        // Unwinding the stack destroys the guard before the handler runs, so the cursor is back by
        // the check below.
        HourglassCursor guard;
        throw std::runtime_error("server gone");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The programs speak Chinese whatever the workstation's locale: dates through the
// Chinese locale, Qt's own buttons through Qt's translations (./x setup installs them).
TEST(ChineseLocale, DatesAndQtsOwnTextsAreChinese) {
    // A default-constructed QLocale copies the current default. It is set again at the end so that
    // later tests do not run under the Chinese one.
    const QLocale before;
    ASSERT_TRUE(useChineseLocale()) << "qt6-translations-l10n is not installed";
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    // Months and days count from 1 here, with day 1 being Monday.
    EXPECT_EQ(QLocale().monthName(11), QStringLiteral("十一月"));
    EXPECT_EQ(QLocale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    QLocale::setDefault(before);
}

// A screen's help page is the text file of the program folder, shown as it stands;
// a missing one is named instead.
TEST(HelpPage, TheProgramFoldersTextIsShownOrTheMissingFileNamed) {
    qel::test::ProgramFolder folder;
    MessageRecorder messages;
    QString shown;
    // Reads the text while the dialog exists, because showHelpPage() gives the caller only a bool.
    // The string stays empty through the first call, where no page is found.
    ScopedModalRunner runner([&](QDialog& dialog) {
        shown = dialog.findChild<QPlainTextEdit*>(QStringLiteral("mmHelp"))->toPlainText();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("帮助 - 卖品种类管理"));
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(
        showHelpPage(nullptr, QStringLiteral("merchclass"), QStringLiteral("卖品种类管理")));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(
        messages.messages()[0].text.contains(folder.file(QStringLiteral("help/merchclass.txt"))));
    EXPECT_TRUE(shown.isEmpty());

    // Opening a file for writing does not create its folder, so the folder has to come first.
    QDir(folder.path()).mkpath(QStringLiteral("help"));
    QFile page(folder.file(QStringLiteral("help/merchclass.txt")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("卖品种类管理\n\n新建：添加一个种类。\n");
    // Writing is buffered; closing puts the text on disk before the help page reads it.
    page.close();
    EXPECT_TRUE(
        showHelpPage(nullptr, QStringLiteral("merchclass"), QStringLiteral("卖品种类管理")));
    EXPECT_EQ(shown, QStringLiteral("卖品种类管理\n\n新建：添加一个种类。\n"));
    // The one message is still that of the first call.
    EXPECT_EQ(messages.messages().size(), 1) << "no prompt for a page that is there";
}

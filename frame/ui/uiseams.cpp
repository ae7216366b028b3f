/*
 * Routes modal dialogs, file dialogs and printer access through replaceable hooks. Each function
 * first looks at its hook in the shared state below and goes to Qt only when none is set. Each
 * setter swaps in a new value and returns the old one, so a caller can put it back and
 * replacements can nest.
 */
#include "uiseams.h"

#include "core/programfolder.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace qel {

namespace {
ModalRunner g_modalRunner;
FileDialogHook g_fileDialogHook;
// No value means the system's printers; a list with no names still counts as set and stands for a
// machine without printers.
std::optional<PrinterList> g_printers;
NamedPrinterHook g_namedPrinterHook;

// A file name of the document's own: no folder separators or other characters a
// file system refuses.
QString fileNameOf(const QString& document) {
    // " a/b:c " becomes "a_b_c"; a name that is blank after trimming becomes "document", so the
    // file has a name in either case.
    QString name = document.trimmed();
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.unicode() < 0x20)
            c = QLatin1Char('_');
    return name.isEmpty() ? QStringLiteral("document") : name;
}
} // namespace

int runModal(QDialog& dialog) {
    if (g_modalRunner)
        return g_modalRunner(dialog);
    return dialog.exec();
}

ModalRunner setModalRunner(ModalRunner runner) {
    return std::exchange(g_modalRunner, std::move(runner));
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter) {
    if (g_fileDialogHook)
        return g_fileDialogHook({FileDialogKind::Save, caption, dir, filter});
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter) {
    if (g_fileDialogHook)
        return g_fileDialogHook({FileDialogKind::Open, caption, dir, filter});
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

FileDialogHook setFileDialogHook(FileDialogHook hook) {
    return std::exchange(g_fileDialogHook, std::move(hook));
}

QStringList printerNames() {
    if (g_printers)
        return g_printers->names;
    return QPrinterInfo::availablePrinterNames() << QString::fromUtf8(kPdfPrinterName);
}

QString defaultPrinterName() {
    if (g_printers)
        return g_printers->defaultName;
    return QPrinterInfo::defaultPrinterName();
}

std::optional<PrinterList> setPrinterList(std::optional<PrinterList> list) {
    return std::exchange(g_printers, std::move(list));
}

bool setUpNamedPrinter(QPrinter& printer, const QString& name, const QString& document) {
    // Comes before any check of the name, so a hook also receives empty and unknown names. The
    // list set by setPrinterList() is not consulted here.
    if (g_namedPrinterHook)
        return g_namedPrinterHook(printer, name, document);
    if (name == QString::fromUtf8(kPdfPrinterName)) {
        const QString folder = programFile(QStringLiteral("prints"));
        // mkpath() also succeeds when the folder already exists. On failure the printer is left as
        // it was.
        if (!QDir().mkpath(folder))
            return false;
        // The milliseconds keep apart files of the same document printed in quick succession.
        const QString stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(
            QDir(folder).filePath(fileNameOf(document) + QLatin1Char(' ') + stamp + ".pdf"));
        return true;
    }
    if (name.isEmpty() || QPrinterInfo::printerInfo(name).isNull())
        return false;
    // Turns a printer object that was set to write PDF back to real printing before it gets its
    // name.
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(name);
    return true;
}

NamedPrinterHook setNamedPrinterHook(NamedPrinterHook hook) {
    return std::exchange(g_namedPrinterHook, std::move(hook));
}

} // namespace qel

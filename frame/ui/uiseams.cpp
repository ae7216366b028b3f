#include "uiseams.h"

#include <QDialog>
#include <QFileDialog>
#include <QPrinterInfo>

namespace qel {

namespace {
ModalRunner g_modalRunner;
FileDialogHook g_fileDialogHook;
std::optional<PrinterList> g_printers;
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
    return QPrinterInfo::availablePrinterNames();
}

QString defaultPrinterName() {
    if (g_printers)
        return g_printers->defaultName;
    return QPrinterInfo::defaultPrinterName();
}

std::optional<PrinterList> setPrinterList(std::optional<PrinterList> list) {
    return std::exchange(g_printers, std::move(list));
}

} // namespace qel

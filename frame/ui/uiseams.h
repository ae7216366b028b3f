#pragma once

#include <functional>
#include <optional>
#include <QString>
#include <QStringList>

class QDialog;
class QPrinter;
class QWidget;

namespace qel {

// Seams between the forms and what a test cannot click through: modal dialogs,
// the file dialogs and the printer list. Each has a hook that tests replace for
// the lifetime of a scoped guard.

// --- modal dialogs -------------------------------------------------------------

// Runs the dialog modally; its result (QDialog::Accepted / Rejected).
int runModal(QDialog& dialog);

using ModalRunner = std::function<int(QDialog&)>;
ModalRunner setModalRunner(ModalRunner runner); // empty: QDialog::exec; returns the previous

class ScopedModalRunner {
public:
    explicit ScopedModalRunner(ModalRunner runner)
        : m_previous(setModalRunner(std::move(runner))) {}
    ~ScopedModalRunner() { setModalRunner(std::move(m_previous)); }
    ScopedModalRunner(const ScopedModalRunner&) = delete;
    ScopedModalRunner& operator=(const ScopedModalRunner&) = delete;

private:
    ModalRunner m_previous;
};

// --- file dialogs --------------------------------------------------------------

enum class FileDialogKind { Save, Open };

// The chosen file, empty when the user cancelled.
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                        const QString& filter = QString());
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                        const QString& filter = QString());

struct FileDialogRequest {
    FileDialogKind kind;
    QString caption;
    QString dir;
    QString filter;
};
using FileDialogHook = std::function<QString(const FileDialogRequest&)>;
FileDialogHook setFileDialogHook(FileDialogHook hook); // empty: QFileDialog

class ScopedFileDialogHook {
public:
    explicit ScopedFileDialogHook(FileDialogHook hook)
        : m_previous(setFileDialogHook(std::move(hook))) {}
    ~ScopedFileDialogHook() { setFileDialogHook(std::move(m_previous)); }
    ScopedFileDialogHook(const ScopedFileDialogHook&) = delete;
    ScopedFileDialogHook& operator=(const ScopedFileDialogHook&) = delete;

private:
    FileDialogHook m_previous;
};

// --- printers ----------------------------------------------------------------

// The printers of the system, then the PDF printer that every installation has.
QStringList printerNames();
QString defaultPrinterName();

// The printer that prints into PDF files in the "prints" folder of the program
// folder: for a workstation without a printer (and for trying things out).
inline constexpr const char* kPdfPrinterName = "PDF 文件";

struct PrinterList {
    QStringList names;
    QString defaultName;
};
// A fixed printer list instead of the system's; nullopt: the system's again.
std::optional<PrinterList> setPrinterList(std::optional<PrinterList> list);

class ScopedPrinterList {
public:
    ScopedPrinterList(QStringList names, QString defaultName)
        : m_previous(setPrinterList(PrinterList{std::move(names), std::move(defaultName)})) {}
    ~ScopedPrinterList() { setPrinterList(std::move(m_previous)); }
    ScopedPrinterList(const ScopedPrinterList&) = delete;
    ScopedPrinterList& operator=(const ScopedPrinterList&) = delete;

private:
    std::optional<PrinterList> m_previous;
};

// --- printing without a dialog ------------------------------------------------

// Sets `printer` up to print on the printer called `name`, without asking: a
// printer of the system, or the PDF printer, which writes "prints/<document>
// yyyyMMdd-hhmmss.pdf" in the program folder (the file's path is then the
// printer's output file name). False when no printer has that name.
bool setUpNamedPrinter(QPrinter& printer, const QString& name, const QString& document);

using NamedPrinterHook =
    std::function<bool(QPrinter& printer, const QString& name, const QString& document)>;
NamedPrinterHook setNamedPrinterHook(NamedPrinterHook hook); // empty: the system's printers

class ScopedNamedPrinterHook {
public:
    explicit ScopedNamedPrinterHook(NamedPrinterHook hook)
        : m_previous(setNamedPrinterHook(std::move(hook))) {}
    ~ScopedNamedPrinterHook() { setNamedPrinterHook(std::move(m_previous)); }
    ScopedNamedPrinterHook(const ScopedNamedPrinterHook&) = delete;
    ScopedNamedPrinterHook& operator=(const ScopedNamedPrinterHook&) = delete;

private:
    NamedPrinterHook m_previous;
};

} // namespace qel

/*
 * Runs a report from its template to preview, PDF or printer. Prepare loads the template, checks
 * its alias and fills in parameter defaults; Layout then joins template, dataset and parameter
 * values into a document that Execute, ExportPdf and Print share. A caller sets the alias list and
 * the template source before Prepare, and parameters before the layout. Printing goes through a
 * replaceable hook, so it can run without a dialog.
 */
#include "vreport.h"

#include "reportlayout.h"
#include "reporttemplate.h"
#include "vshowreport.h"

#include "core/errors.h"
#include "dataset/clientdataset.h"
#include "ui/uiseams.h"

#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

namespace qel {

// With duplicate aliases the first entry wins.
ClientDataSet* TRpAlias::Find(const QString& alias) const {
    for (const TRpAliasItem& item : List) {
        if (item.Alias.compare(alias, Qt::CaseInsensitive) == 0)
            return item.Dataset;
    }
    return nullptr;
}

TVReport::TVReport(QObject* parent) : QObject(parent) {}
TVReport::~TVReport() = default;

// A new name drops the prepared template, so Prepare must run again. File name and template text
// exclude each other: each setter clears the other.
void TVReport::SetFileName(const QString& fileName) {
    if (fileName != m_fileName)
        m_template.reset();
    m_fileName = fileName;
    m_templateText.clear();
}

void TVReport::SetTemplateText(const QString& xml) {
    m_template.reset();
    m_templateText = xml;
    m_fileName.clear();
}

// Returns false with neither template nor document left, so a later Execute fails too.
bool TVReport::Prepare() {
    m_template.reset();
    m_document.reset();
    try {
        auto tpl = std::make_unique<report::ReportTemplate>(
            m_templateText.isEmpty() ? report::ReportTemplate::fromFile(m_fileName)
                                     : report::ReportTemplate::fromXml(m_templateText));
        if (!m_aliases || !m_aliases->Find(tpl->alias))
            return false;
        for (auto it = tpl->parameters.cbegin(); it != tpl->parameters.cend(); ++it) {
            TRpParam& p = ParamByName(it.key());
            // A value set before Prepare wins over the template's default.
            if (!p.Value().isValid())
                p.SetValue(it.value());
        }
        m_template = std::move(tpl);
        return true;
    } catch (const Error&) {
        return false;
    }
}

TRpParam& TVReport::ParamByName(const QString& name) {
    for (const auto& p : m_params) {
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return *p;
    }
    // Held by pointer, so references handed out earlier stay valid when the list grows.
    m_params.push_back(std::unique_ptr<TRpParam>(new TRpParam(name.toUpper())));
    return *m_params.back();
}

QMap<QString, QVariant> TVReport::parameterValues() const {
    QMap<QString, QVariant> values;
    for (const auto& p : m_params)
        values.insert(p->Name().toUpper(), p->Value());
    return values;
}

// Null without a prepared template. A closed or missing dataset gives an empty table, and the
// layout still runs.
std::shared_ptr<const report::ReportDocument> TVReport::Layout() {
    if (!m_template)
        return nullptr;
    ClientDataSet* dataset = m_aliases ? m_aliases->Find(m_template->alias) : nullptr;
    report::ReportTable table;
    if (dataset && dataset->Active())
        table = report::tableOf(*dataset);
    m_document = std::make_shared<const report::ReportDocument>(
        report::layoutReport(*m_template, table, parameterValues()));
    return m_document;
}

// Lays out anew on each call and so picks up changed rows and parameters, while ExportPdf and
// Print reuse an existing document.
bool TVReport::Execute() {
    if (!Layout())
        return false;
    if (m_preview) {
        m_preview->SetDocument(m_document);
        return true;
    }
    report::ReportPreviewDialog dialog(m_document);
    dialog.setWindowTitle(
        QFileInfo(m_fileName).completeBaseName().isEmpty()
            ? QStringLiteral("报表预览")
            : QStringLiteral("报表预览 - %1").arg(QFileInfo(m_fileName).completeBaseName()));
    runModal(dialog);
    return true;
}

bool TVReport::ExportPdf(const QString& path) {
    if (!m_document && !Layout())
        return false;
    m_document->exportPdf(path, QFileInfo(m_fileName).completeBaseName());
    return true;
}

bool TVReport::Print(QWidget* parent) {
    if (!m_document && !Layout())
        return false;
    return report::printDocument(*m_document, parent);
}

namespace report {

namespace {
PrintDialogHook& printHook() {
    static PrintDialogHook hook;
    return hook;
}
} // namespace

// Returns the hook it replaces, so the caller can put it back.
PrintDialogHook setPrintDialogHook(PrintDialogHook hook) {
    PrintDialogHook previous = std::move(printHook());
    printHook() = std::move(hook);
    return previous;
}

bool runPrintDialog(QPrinter& printer, QWidget* parent) {
    if (printHook())
        return printHook()(printer, parent);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return runModal(dialog) == QDialog::Accepted;
}

bool printDocument(const ReportDocument& document, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    // Presets the range to the whole document, from page 1 to the last.
    printer.setFromTo(1, document.pageCount());
    if (!runPrintDialog(printer, parent))
        return false;
    document.print(printer);
    return true;
}

ReportTable tableOf(ClientDataSet& dataset) {
    ReportTable table;
    for (const QString& name : dataset.FieldNames())
        table.addColumn(name, dataset.Column(name));
    return table;
}

} // namespace report
} // namespace qel

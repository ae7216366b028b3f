#pragma once

#include "reportdocument.h"

#include <functional>
#include <memory>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

class QPrinter;
class QWidget;

namespace qel {

class ClientDataSet;
class TVShowReport;

namespace report {
struct ReportTemplate;
}

// One alias of an alias list: the name a template reads its rows under, and the
// dataset that gives them.
struct TRpAliasItem {
    QString Alias;
    ClientDataSet* Dataset = nullptr;
};

// The alias list of a data module ("CDSREPORT" -> cdsReport), shared by its reports.
class TRpAlias : public QObject {
    Q_OBJECT
public:
    explicit TRpAlias(QObject* parent = nullptr) : QObject(parent) {}
    QList<TRpAliasItem> List;
    void Add(const QString& alias, ClientDataSet* dataset) { List.append({alias, dataset}); }
    ClientDataSet* Find(const QString& alias) const;
};

// A report parameter, set by name before the run.
class TRpParam {
public:
    const QString& Name() const { return m_name; }
    QVariant Value() const { return m_value; }
    void SetValue(const QVariant& value) { m_value = value; }
    void SetAsString(const QString& value) { m_value = value; }
    QString AsString() const { return m_value.toString(); }

private:
    friend class TVReport;
    explicit TRpParam(QString name, QVariant value = {})
        : m_name(std::move(name)), m_value(std::move(value)) {}
    QString m_name;
    QVariant m_value;
};

// The report component: a template file, an alias list, parameters, and a run that
// lays the aliased dataset out in its current order and shows it, in the linked
// embedded preview or in a preview window of its own.
class TVReport : public QObject {
    Q_OBJECT
public:
    explicit TVReport(QObject* parent = nullptr);
    ~TVReport() override;

    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName);
    // A template given as text instead of a file (a layout kept in the program).
    void SetTemplateText(const QString& xml);

    TRpAlias* AliasList() const { return m_aliases; }
    void SetAliasList(TRpAlias* aliases) { m_aliases = aliases; }

    // The embedded preview the run shows in; none: a preview window of its own.
    TVShowReport* Preview() const { return m_preview; }
    void SetPreview(TVShowReport* preview) { m_preview = preview; }

    // Reads the template. False (no message) when it is missing or invalid, or when
    // the alias it reads is not in the alias list. Parameters keep the values set
    // so far; those the template declares start at their defaults.
    bool Prepare();
    bool Prepared() const { return m_template != nullptr; }

    // The parameter of that name (without regard to case); made when unknown.
    TRpParam& ParamByName(const QString& name);

    // Lays the report out and shows it. False when it was not prepared. Throws
    // qel::Error for a template expression that cannot be evaluated.
    bool Execute();
    // Lays the report out without showing it (export, print, tests).
    std::shared_ptr<const report::ReportDocument> Layout();
    // The document of the last run (or layout).
    std::shared_ptr<const report::ReportDocument> Document() const { return m_document; }

    // Lays out (when not done) and writes a PDF; print with the print-dialog seam.
    bool ExportPdf(const QString& path);
    bool Print(QWidget* parent = nullptr);

private:
    QMap<QString, QVariant> parameterValues() const;

    QString m_fileName;
    QString m_templateText;
    TRpAlias* m_aliases = nullptr;
    TVShowReport* m_preview = nullptr;
    std::unique_ptr<report::ReportTemplate> m_template;
    std::vector<std::unique_ptr<TRpParam>> m_params;
    std::shared_ptr<const report::ReportDocument> m_document;
};

namespace report {

// The print dialog behind a seam: the hook sets the printer up and says whether to
// print. The default hook shows QPrintDialog. Tests point the printer at a PDF file.
using PrintDialogHook = std::function<bool(QPrinter&, QWidget*)>;
PrintDialogHook setPrintDialogHook(PrintDialogHook hook); // empty: QPrintDialog
bool runPrintDialog(QPrinter& printer, QWidget* parent);

class ScopedPrintDialogHook {
public:
    explicit ScopedPrintDialogHook(PrintDialogHook hook)
        : m_previous(setPrintDialogHook(std::move(hook))) {}
    ~ScopedPrintDialogHook() { setPrintDialogHook(std::move(m_previous)); }
    ScopedPrintDialogHook(const ScopedPrintDialogHook&) = delete;
    ScopedPrintDialogHook& operator=(const ScopedPrintDialogHook&) = delete;

private:
    PrintDialogHook m_previous;
};

// Prints a document through the print-dialog seam; false when cancelled.
bool printDocument(const ReportDocument& document, QWidget* parent);

struct ReportTable;
// The visible rows of a dataset in its current order, every field.
ReportTable tableOf(ClientDataSet& dataset);

} // namespace report
} // namespace qel

#pragma once

#include "reportmodule.h"

#include "pipe/dbpipe.h"

#include <functional>
#include <memory>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

namespace qel {
class TCreateReportBox;
class TQELCSnapIn;
class TSearchProductBox;
} // namespace qel

namespace qel::collectreport {

class TUICollectReport;

// What sets one collect report apart from the others: the ledger joined with the
// orders of channel companies or of walk-in customers, summed per sales
// representative, channel company or sale class, and printed by its own template.
struct CollectReportKind {
    const char* formName;       // objectName of the form
    const char* caption;        // the form's caption
    const char* dataModuleName; // objectName of the data module
    const char* templateName;   // in the program folder
    const char* channelCompany; // ISCHANNELCOM of the counted orders: "Y" or "N"
    const char* selected;       // the select list
    // The joins after the order join; the context gives the owner code.
    std::function<QString(const TQELContext&)> furtherJoins;
    const char* groupBy;     // by the expressions, never by result aliases
    QList<FieldDef> fields;  // the persistent fields of cdsReport, TOTALDISCOUNT aside
    const char* reportOrder; // the order the template's groups need (';'-separated)
};

// The statement of a collect report of `kind` over the ledger of the login's node,
// of the performances `productCodes` (a quoted code list; empty: all) in the period.
QString CollectReportSql(const CollectReportKind& kind, const TQELContext& context,
                         const QString& productCodes, const QString& beginText,
                         const QString& endText);

// The data module every collect report shares: period and performances from the
// form, one statement over the sales ledger, the discount of each row, and the
// report run with the performance period.
class TCDCollectReport : public TCDReportModule {
    Q_OBJECT
public:
    TCDCollectReport(TUICollectReport& form, CollectReportKind kind);
    ~TCDCollectReport() override;

    TVReport RpGroupCollect;
    ClientDataSet cdsProduct; // the chosen performances, by time

    const CollectReportKind& Kind() const { return m_kind; }

    // Loads the summed ledger into cdsReport (and the chosen performances into
    // cdsProduct); the row count.
    int DoGetSaleReportData(const QString& context, const QString& productCodes,
                            const QString& beginText, const QString& endText);
    void ShowReport() override;
    void cdsReportCalcFields(ClientDataSet& dataset);

    // The statement DoGetSaleReportData sends.
    QString SaleReportSql(const QString& productCodes, const QString& beginText,
                          const QString& endText) const;

protected:
    int QueryReport(const ReportPeriod& period, const QString& userCodes,
                    const QString& productCodes) override;

private:
    const CollectReportKind m_kind;
    std::unique_ptr<TCADBPipe> m_pipe; // DataModuleCreate .. DataModuleDestroy
};

// The form every collect report shares: the performance search box above the
// report box. A report's own form hands its data module over in FormCreate.
class TUICollectReport : public QWidget {
    Q_OBJECT
public:
    ~TUICollectReport() override;

    TQELCSnapIn* SnapIn;
    QWidget* QELPanel4;
    TSearchProductBox* SearchProductBox;
    QWidget* Panel2;
    QWidget* Panel1;
    TCreateReportBox* CreateReportBox;

    TCDCollectReport& DataModule() const { return *m_dataModule; }

    void FormShow();
    void SnapInContextChange(TQELCSnapIn* sender);

protected:
    TUICollectReport(const CollectReportKind& kind, QWidget* parent);
    void FormCreate(std::unique_ptr<TCDCollectReport> dataModule);

private:
    std::unique_ptr<TCDCollectReport> m_dataModule;
};

} // namespace qel::collectreport

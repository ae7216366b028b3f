#pragma once

#include "reportframe.h"
#include "vreport.h"

#include "core/context.h"
#include "dataset/clientdataset.h"
#include "ui/actionlist.h"

#include <memory>
#include <QObject>
#include <QString>

namespace qel {

class TCADBPipe;
class TUISaleFinancialCollectReport;

// The data module of the sales financial summary: the ledger of the chosen
// performances summed by price level and sale category, then, on the client, the
// totals of each price level and the income after tax merged into the report rows.
// It reads the conditions from its form.
class TCDSaleFinancialCollectReport : public QObject {
    Q_OBJECT
public:
    explicit TCDSaleFinancialCollectReport(TUISaleFinancialCollectReport& form);
    ~TCDSaleFinancialCollectReport() override;

    TQELContext QELContext;
    ActionList QELActionList1;
    Action* actGetReport;
    ClientDataSet cdsSaleReport;  // the query: one row per price level and sale category
    ClientDataSet cdsTotalReport; // the totals of each price level
    ClientDataSet cdsReport;      // the template's "CDSREPORT"
    ClientDataSet cdsProduct;     // the chosen performances, by time
    TRpAlias RpAlias1;
    TVReport RpGroupCollect; // "SaleFinancialCollectReport.rep"

    void actGetReportExecute();
    bool CreateReport();
    // Loads the summed ledger into cdsSaleReport (and the performances into
    // cdsProduct); the row count.
    int DoGetSaleReportData(const QString& context, const QString& productCodes,
                            const QString& beginText, const QString& endText);
    bool FillcdsReportData();
    void ShowReport();
    void PrepareInitData();
    void SetContext(const QString& context);
    QString GenerateMultiProductCodeStr() const;
    void cdsSaleReportCalcFields(ClientDataSet& dataset);

    // The statement DoGetSaleReportData sends.
    QString SaleReportSql(const QString& productCodes, const QString& beginText,
                          const QString& endText) const;

private:
    void DataModuleCreate();
    void DataModuleDestroy();

    TUISaleFinancialCollectReport& m_form;
    std::unique_ptr<TCADBPipe> m_pipe;
    ClientDataSet* m_conditions = nullptr; // the report box's, while it is built
    QString m_context;
    ReportPeriod m_period;
};

} // namespace qel

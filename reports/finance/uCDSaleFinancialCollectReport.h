#pragma once

#include "reportmodule.h"

#include <memory>
#include <QString>

namespace qel {
class TCADBPipe;
} // namespace qel

namespace qel::financereport {

class TUISaleFinancialCollectReport;

// The statement of the financial summary: the ledger of the login's node by price
// level and sale kind, of the performances `productCodes` (a quoted code list; empty:
// all) in the period.
QString FinanceReportSql(const TQELContext& context, const QString& productCodes,
                         const QString& beginText, const QString& endText);

// The data module of the sales financial summary: the ledger of the chosen
// performances summed by price level and sale category, then, on the client, the
// totals of each price level and the income after tax merged into the report rows.
// It reads the conditions from its form.
class TCDSaleFinancialCollectReport : public TCDReportModule {
    Q_OBJECT
public:
    explicit TCDSaleFinancialCollectReport(TUISaleFinancialCollectReport& form);
    ~TCDSaleFinancialCollectReport() override;

    ClientDataSet cdsSaleReport;  // the query: one row per price level and sale category
    ClientDataSet cdsTotalReport; // the totals of each price level
    // cdsReport: the template's "CDSREPORT", built from the two
    ClientDataSet cdsProduct; // the chosen performances, by time
    TVReport RpGroupCollect;  // "SaleFinancialCollectReport.rep"

    // Loads the summed ledger into cdsSaleReport (and the performances into
    // cdsProduct); the row count.
    int DoGetSaleReportData(const QString& context, const QString& productCodes,
                            const QString& beginText, const QString& endText);
    bool FillcdsReportData();
    void ShowReport() override;
    void cdsSaleReportCalcFields(ClientDataSet& dataset);

    // The statement DoGetSaleReportData sends.
    QString SaleReportSql(const QString& productCodes, const QString& beginText,
                          const QString& endText) const;

protected:
    int QueryReport(const ReportPeriod& period, const QString& userCodes,
                    const QString& productCodes) override;
    bool ReportReady() override { return FillcdsReportData(); }

private:
    void DataModuleCreate();
    void DataModuleDestroy();

    std::unique_ptr<TCADBPipe> m_pipe;
};

} // namespace qel::financereport

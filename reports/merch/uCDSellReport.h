#pragma once

#include "reportmodule.h"

#include <QString>

namespace qel::merchreport {

class TUISellReport;

// The statement of the merchandise report on the login's node: the paid sale lines
// (`salesList`) or the items with their stock, of the users `userCodes` (a quoted
// code list) and of class `sellClass` (empty: every class), in the period.
QString SellReportSql(const TQELContext& context, bool salesList, const QString& sellClass,
                      const QString& beginText, const QString& endText, const QString& userCodes);

// The data module of the merchandise report: the paid sale lines of the chosen
// staff ("销售清单") or the items they created with their stock ("库存汇总"), and
// the three templates (sales list in detail or summary, stock summary). It reads
// the conditions from its form.
class TCDSellReport : public TCDReportModule {
    Q_OBJECT
public:
    explicit TCDSellReport(TUISellReport& form);
    ~TCDSellReport() override;

    ClientDataSet cdsSellClass;
    TVReport RpSellReport;   // "SellReport_sell.rep": sales list, detail
    TVReport RpSell_total;   // "SellReport_sell_Total.rep": sales list, summary
    TVReport RpSellUp_Total; // "SellReport_up_Total.rep": stock summary

    // Loads the rows of the chosen kind into cdsReport; the row count.
    int DoGetSaleReportData(const QString& beginText, const QString& endText,
                            const QString& userCodes);
    void ShowReport() override;
    void ShowSellReport();
    void ShowSell_TotalReport();
    void ShowSellUp_TotalReport();
    void GetSellSalss();
    void cdsReportCalcFields(ClientDataSet& dataset);

    // The statement DoGetSaleReportData sends for the kind chosen on the form.
    QString SaleReportSql(const QString& beginText, const QString& endText,
                          const QString& userCodes) const;

protected:
    int QueryReport(const ReportPeriod& period, const QString& userCodes,
                    const QString& productCodes) override;
    void PrepareOwnData() override { GetSellSalss(); }

private:
    void runTemplate(TVReport& report, const char* templateName);

    TUISellReport& m_form;
};

} // namespace qel::merchreport

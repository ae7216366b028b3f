#pragma once

#include "vreport.h"

#include "core/context.h"
#include "dataset/clientdataset.h"
#include "ui/actionlist.h"

#include <QObject>
#include <QString>

namespace qel::revenuereport {

class TUIMonthProfitReport;

// The statement of the monthly revenue report: the sales of the performances the
// login's owner has in the domain, played in [beginText, endText]; `kind` 0 every
// kind, 1 rentals, 2 performances.
QString MonthProfitReportSql(const TQELContext& context, int kind, const QString& beginText,
                             const QString& endText);

// The data module of the monthly revenue report: the query over the performances
// and their sales ledger, and the three templates (all kinds, rentals,
// performances). It reads the conditions from its form.
class TCDMonthProfitReport : public QObject {
    Q_OBJECT
public:
    explicit TCDMonthProfitReport(TUIMonthProfitReport& form);
    ~TCDMonthProfitReport() override;

    TQELContext QELContext;
    ActionList ActionList1;
    Action* actReport;
    ClientDataSet cdsReport;
    TRpAlias RpAlias1;
    TVReport RpSellReport;         // "MonthProfitReport.rep": every kind
    TVReport RpSellReport_rent;    // "MonthProfitReport_rent.rep": rentals
    TVReport RpSellReport_product; // "MonthProfitReport_product.rep": performances
    TVReport* RpReport = nullptr;  // the one of the last run

    void actReportExecute();
    bool CreateReport();
    void ShowReport();
    // Loads the report rows of the window [beginText, endText] into cdsReport; the row count.
    int DoGetSaleReportData(const QString& beginText, const QString& endText);

    // The statement DoGetSaleReportData sends (type from ComboBox1).
    QString SaleReportSql(const QString& beginText, const QString& endText) const;

private:
    TUIMonthProfitReport& m_form;
};

} // namespace qel::revenuereport

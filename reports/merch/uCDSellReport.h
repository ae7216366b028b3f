#pragma once

#include "reportframe.h"
#include "vreport.h"

#include "core/context.h"
#include "dataset/clientdataset.h"
#include "ui/actionlist.h"

#include <QObject>
#include <QString>

namespace qel {

class TUISellReport;

// The data module of the merchandise report: the paid sale lines of the chosen
// staff ("销售清单") or the items they created with their stock ("库存汇总"), and
// the three templates (sales list in detail or summary, stock summary). It reads
// the conditions from its form.
class TCDSellReport : public QObject {
    Q_OBJECT
public:
    explicit TCDSellReport(TUISellReport& form);
    ~TCDSellReport() override;

    TQELContext QELContext;
    ActionList QELActionList1;
    Action* actGetReport;
    ClientDataSet cdsReport;
    ClientDataSet cdsSellClass;
    TRpAlias RpAlias1;
    TVReport RpSellReport;   // "SellReport_sell.rep": sales list, detail
    TVReport RpSell_total;   // "SellReport_sell_Total.rep": sales list, summary
    TVReport RpSellUp_Total; // "SellReport_up_Total.rep": stock summary

    void actGetReportExecute();
    bool CreateReport();
    // Loads the rows of the chosen kind into cdsReport; the row count.
    int DoGetSaleReportData(const QString& beginText, const QString& endText,
                            const QString& userCodes);
    void ShowReport();
    void ShowSellReport();
    void ShowSell_TotalReport();
    void ShowSellUp_TotalReport();
    void PrepareInitData();
    void GetSellSalss();
    QString GenerateMultiUserCodeStr() const;
    void cdsReportCalcFields(ClientDataSet& dataset);

    // The statement DoGetSaleReportData sends for the kind chosen on the form.
    QString SaleReportSql(const QString& beginText, const QString& endText,
                          const QString& userCodes) const;

private:
    void runTemplate(TVReport& report, const char* templateName);

    TUISellReport& m_form;
    ClientDataSet* m_conditions = nullptr; // the report box's
    ReportPeriod m_period;
};

} // namespace qel

#pragma once

#include "reportframe.h"
#include "vreport.h"

#include "core/context.h"
#include "dataset/clientdataset.h"
#include "ui/actionlist.h"

#include <QObject>
#include <QString>

namespace qel {

class TUIApproveReport;

// The data module of the approval report: the orders of the chosen performances
// that a sales point created and that await or received approval, and the lists
// of sales points, issuers and approvers the login's data scope allows. It reads
// the conditions from its form.
class TCDApproveReport : public QObject {
    Q_OBJECT
public:
    explicit TCDApproveReport(TUIApproveReport& form);
    ~TCDApproveReport() override;

    TQELContext QELContext;
    ActionList QELActionList1;
    Action* actGetReport;
    ClientDataSet cdsReport;
    ClientDataSet cdsGroupBrief; // sales points, with their owning group
    ClientDataSet cdsUserBrief;  // issuers
    ClientDataSet cdsUser;       // approvers
    TRpAlias RpAlias1;
    TVReport RpApprover; // "ApproveReport.rep"

    void actGetReportExecute();
    bool CreateReport();
    // Loads the orders into cdsReport; the row count.
    int DoGetData(const QString& productCodes, const QString& beginText, const QString& endText);
    void ShowReport();
    void PrepareInitData();
    QString GenerateMultiProductCodeStr() const;
    void GetGroupBrief();
    void GetUserBrief();
    // The sales points the login may choose: its own group, with scope "A"/"C" also
    // every group below it.
    void OnFilterGroup();
    // Issuers and approvers of that sales point (only the login himself with scope "N").
    void OnFilterUser(const QString& groupCode);
    void cdsReportCalcFields(ClientDataSet& dataset);

    // The statement DoGetData sends.
    QString ReportSql(const QString& productCodes, const QString& beginText,
                      const QString& endText) const;

private:
    TUIApproveReport& m_form;
    ClientDataSet* m_conditions = nullptr; // the report box's
    ReportPeriod m_period;
};

} // namespace qel

#pragma once

#include "reportmodule.h"

#include <QString>

namespace qel::approvalreport {

class TUIApproveReport;

// What the approval report is asked for beyond the performances and the period.
struct ApproveReportChoice {
    QString group;            // the sales point that created the orders
    int state = 0;            // 0 every order, 1 approved, 2 awaiting approval
    QString issuer, approver; // empty: anyone
};

// The statement of the approval report: the orders of the login's node that
// `choice` names, of the performances `productCodes` (a quoted code list), created
// in the period.
QString ApproveReportSql(const TQELContext& context, const ApproveReportChoice& choice,
                         const QString& productCodes, const QString& beginText,
                         const QString& endText);

// The data module of the approval report: the orders of the chosen performances
// that a sales point created and that await or received approval, and the lists
// of sales points, issuers and approvers the login's data scope allows. It reads
// the conditions from its form.
class TCDApproveReport : public TCDReportModule {
    Q_OBJECT
public:
    explicit TCDApproveReport(TUIApproveReport& form);
    ~TCDApproveReport() override;

    ClientDataSet cdsGroupBrief; // sales points, with their owning group
    ClientDataSet cdsUserBrief;  // issuers
    ClientDataSet cdsUser;       // approvers
    TVReport RpApprover;         // "ApproveReport.rep"

    // Loads the orders into cdsReport; the row count.
    int DoGetData(const QString& productCodes, const QString& beginText, const QString& endText);
    void ShowReport() override;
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

protected:
    int QueryReport(const ReportPeriod& period, const QString& userCodes,
                    const QString& productCodes) override;
    void PrepareOwnData() override;

private:
    TUIApproveReport& m_form;
};

} // namespace qel::approvalreport

#pragma once

#include <memory>
#include <QWidget>

class QComboBox;
class QPushButton;

namespace Ui {
class TUIApproveReport;
}

namespace qel {
class DBLookupComboBox;
class TCreateReportBox;
class TQELCSnapIn;
class TSearchProductBox;
} // namespace qel

namespace qel::approvalreport {

class TCDApproveReport;

// "审批报表": the performance search box above; below it the sales point, issuer,
// approver and approval state, and the report box with the period and the
// generate button. The report opens in a preview window of its own.
class TUIApproveReport : public QWidget {
    Q_OBJECT
public:
    explicit TUIApproveReport(QWidget* parent = nullptr);
    ~TUIApproveReport() override;

    TQELCSnapIn* const SnapIn;
    TSearchProductBox* SearchProductBox;
    DBLookupComboBox* cboGroup;
    DBLookupComboBox* cboUser;
    DBLookupComboBox* cboUserApp;
    QComboBox* ComboBox1;
    QPushButton* Button1;
    TCreateReportBox* CreateReportBox;

    TCDApproveReport& DataModule() const { return *CDApproveReport; }

    void FormShow();
    void SnapInContextChange(TQELCSnapIn* sender);
    void cboGroupClick();
    void Button1Click();

private:
    void FormCreate();

    std::unique_ptr<Ui::TUIApproveReport> ui;
    std::unique_ptr<TCDApproveReport> CDApproveReport;
    QString m_lastGroupCode; // the sales point cboGroupClick handled last
};

} // namespace qel::approvalreport

#pragma once

#include <memory>
#include <QWidget>

class QComboBox;
class QLabel;

namespace qel {
class TCreateReportBox;
class TQELCSnapIn;
class TQELVTUser;
class TSearchProductBox;
} // namespace qel

namespace qel::bookingreport {

class TCDBookingMoneyReport;

// "员工预定门票汇总报表": the staff tree on the left; the performances, the grouping
// choice and the report box on the right.
class TUIBookingMoneyReport : public QWidget {
    Q_OBJECT
public:
    explicit TUIBookingMoneyReport(QWidget* parent = nullptr);
    ~TUIBookingMoneyReport() override;

    TQELCSnapIn* SnapIn;
    TQELVTUser* QELVTUser;
    QWidget* Panel4;
    TSearchProductBox* SearchProductBox;
    QWidget* Panel2;
    QWidget* Panel3;
    QLabel* Label1; // "分组："
    QComboBox* cbGroupBy;
    QWidget* Panel1;
    TCreateReportBox* CreateReportBox;

    TCDBookingMoneyReport& DataModule() const { return *CDBookingMoneyReport; }

    void FormShow();
    void SnapInContextChange(TQELCSnapIn* sender);

private:
    std::unique_ptr<TCDBookingMoneyReport> CDBookingMoneyReport;
};

} // namespace qel::bookingreport

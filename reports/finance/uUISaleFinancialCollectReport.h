#pragma once

#include <memory>
#include <QWidget>

namespace Ui {
class TUISaleFinancialCollectReport;
}

namespace qel {
class TCreateReportBox;
class TQELCSnapIn;
class TSearchProductBox;
} // namespace qel

namespace qel::financereport {

class TCDSaleFinancialCollectReport;

// "销售财务总报表": the performance search box above, the report box (period and
// the generate button) below; the report opens in a preview window of its own.
class TUISaleFinancialCollectReport : public QWidget {
    Q_OBJECT
public:
    explicit TUISaleFinancialCollectReport(QWidget* parent = nullptr);
    ~TUISaleFinancialCollectReport() override;

    TQELCSnapIn* const SnapIn;
    TSearchProductBox* SearchProductBox;
    TCreateReportBox* CreateReportBox;

    TCDSaleFinancialCollectReport& DataModule() const { return *m_dataModule; }

    void FormShow();
    void SnapInContextChange(TQELCSnapIn* sender);

private:
    void FormCreate();
    void FormDestroy();

    std::unique_ptr<Ui::TUISaleFinancialCollectReport> ui;
    std::unique_ptr<TCDSaleFinancialCollectReport> m_dataModule;
};

} // namespace qel::financereport

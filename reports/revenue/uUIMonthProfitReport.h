#pragma once

#include <memory>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace qel {
class TQELCSnapIn;
class TVShowReport;
} // namespace qel

namespace qel::revenuereport {

class TCDMonthProfitReport;

// "月营收报表": report type and period on top, the embedded preview below.
class TUIMonthProfitReport : public QWidget {
    Q_OBJECT
public:
    explicit TUIMonthProfitReport(QWidget* parent = nullptr);
    ~TUIMonthProfitReport() override;

    TQELCSnapIn* SnapIn;
    QLabel* Label1; // "报表类型："
    QComboBox* ComboBox1;
    QLabel* Label2; // "演出时间："
    QDateEdit* dtBegin;
    QLabel* Label3; // "~"
    QDateEdit* dtEnd;
    QPushButton* BitBtn1;
    TVShowReport* Preview;

    TCDMonthProfitReport& DataModule() const { return *CDMonthProfitReport; }

    void FormShow();
    void SnapInContextChange(TQELCSnapIn* sender);
    // One wheel notch over the form: the preview scrolls by its wheel step,
    // sideways with Ctrl held. Returns whether the event was handled.
    bool FormMouseWheelDown(Qt::KeyboardModifiers shift);
    bool FormMouseWheelUp(Qt::KeyboardModifiers shift);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TCDMonthProfitReport> CDMonthProfitReport;
    bool m_shown = false;
};

} // namespace qel::revenuereport

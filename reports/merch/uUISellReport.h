#pragma once

#include <memory>
#include <QWidget>

class QComboBox;
class QPushButton;
class QRadioButton;

namespace Ui {
class TUISellReport;
}

namespace qel {
class DBLookupComboBox;
class TCreateReportBox;
class TQELCSnapIn;
class TQELVTUser;
class TVShowReport;
} // namespace qel

namespace qel::merchreport {

class TCDSellReport;

// "卖品统计报表": the staff tree on the left; on the right the kind, the form
// (detail or summary), the merchandise class and the report box above the
// embedded preview.
class TUISellReport : public QWidget {
    Q_OBJECT
public:
    explicit TUISellReport(QWidget* parent = nullptr);
    ~TUISellReport() override;

    TQELCSnapIn* const SnapIn;
    TQELVTUser* QELVTUser;
    QComboBox* ComboBox1;
    QRadioButton* rbMX;
    QRadioButton* rbHZ;
    DBLookupComboBox* DBLookupComboBox1;
    QPushButton* Button1;
    TCreateReportBox* CreateReportBox;
    TVShowReport* Preview;

    TCDSellReport& DataModule() const { return *CDSellReport; }

    void FormShow();
    void SnapInContextChange(TQELCSnapIn* sender);
    void ComboBox1Change();
    void Button1Click();
    // One wheel notch over the form: the preview scrolls by its wheel step,
    // sideways with Ctrl held. Returns whether the event was handled.
    bool FormMouseWheelDown(Qt::KeyboardModifiers shift);
    bool FormMouseWheelUp(Qt::KeyboardModifiers shift);

private:
    void FormCreate();
    std::unique_ptr<Ui::TUISellReport> ui;
    std::unique_ptr<TCDSellReport> CDSellReport;
};

} // namespace qel::merchreport

#pragma once

#include <memory>
#include <QWidget>

namespace Ui {
class TUISell;
}
namespace qel {
class DBGrid;
class DBLookupComboBox;
class TQELCSnapIn;
} // namespace qel

class QDateEdit;
class QTimeEdit;

namespace qel::merchstock {

class TCDSell;

// The screen "卖品管理": tool bar, the stock-history period, the class selector
// and the item list. It creates its data module when created and frees it with
// itself; the host hands the login context over through SnapIn.
class TUISell : public QWidget {
    Q_OBJECT
public:
    explicit TUISell(QWidget* parent = nullptr);
    ~TUISell() override;

    qel::TQELCSnapIn* const SnapIn;
    TCDSell* CDSell = nullptr;

    QDateEdit* dtBeginDate;
    QTimeEdit* dtBeginTime;
    QDateEdit* dtEndDate;
    QTimeEdit* dtEndTime;
    qel::DBLookupComboBox* cboSellClass;
    qel::DBGrid* QELDBGrid1;

private:
    void FormCreate();
    void FormShow();
    void SnapInContextChange(qel::TQELCSnapIn* sender);
    void cboSellClassClick();
    void ToolButton7Click();
    void buildToolBar();

    std::unique_ptr<Ui::TUISell> ui;
};

} // namespace qel::merchstock

#pragma once

#include <memory>
#include <QDialog>

namespace Ui {
class TUISearchProductInUporderOrder;
}
namespace qel {
class Action;
class ActionList;
} // namespace qel

namespace qel::ordersource {

class TCDUpdateOrder;

// The show search of the order source: picks the show whose orders are listed. One
// per main screen, kept with its condition, its list and the last choice.
class TUISearchProductInUporderOrder : public QDialog {
    Q_OBJECT
public:
    TUISearchProductInUporderOrder(TCDUpdateOrder& dataModule, QWidget* parent = nullptr);
    ~TUISearchProductInUporderOrder() override;

    // Loads what is not loaded yet (the first time also the shows from today to 60
    // days ahead), then runs the dialog. Errors of the server calls reach the caller.
    int ShowCustomModal();
    void FormShow();

    const QString& SelectedProductCode() const { return m_selectedProductCode; }
    const QString& SelectedProductName() const { return m_selectedProductName; }
    void ClearSelectedProduct();

    ActionList* const ActionList1;
    Action* const actOk;
    Action* const actCancel;

private:
    void actOkExecute();
    void cityChosen(const QString& cityCode);

    TCDUpdateOrder& m_dataModule;
    QString m_selectedProductCode;
    QString m_selectedProductName;
    std::unique_ptr<Ui::TUISearchProductInUporderOrder> ui;
};

} // namespace qel::ordersource

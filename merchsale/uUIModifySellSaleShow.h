#pragma once

#include <memory>
#include <QDialog>
#include <QPointer>

namespace Ui {
class TUIModifySellSaleShow;
}
namespace qel {
class Action;
class ActionList;
} // namespace qel

namespace qel::merchsale {

// The dialog "订单修改": quantity, discount and money of one basket line.
class TUIModifySellSaleShow : public QDialog {
    Q_OBJECT
public:
    explicit TUIModifySellSaleShow(QWidget* parent = nullptr);
    ~TUIModifySellSaleShow() override;

    qel::ActionList* const ActionList1;
    qel::Action* const actOK;
    qel::Action* const actClose;

    // Shows the line's values without the change handlers rewriting them.
    void setLine(qint64 amount, qint64 discount, double money, double unitPrice);
    double unitPrice() const { return m_unitPrice; }

private:
    void edt_AmountChange();
    void edt_DiscountChange();
    void edt_PriceChange();

    std::unique_ptr<Ui::TUIModifySellSaleShow> ui;
    double m_unitPrice = 0;
    bool m_loading = false;
};

// The open dialog, null when none is open.
extern QPointer<TUIModifySellSaleShow> FUIModifySellSaleShow;

// Edits one line; true when the clerk confirmed. The new discount follows from
// the new money against the full price.
bool ShowEditOrderDialog(int amount, int discount, double price, double money, int& newAmount,
                         int& newDiscount, double& newMoney);

} // namespace qel::merchsale

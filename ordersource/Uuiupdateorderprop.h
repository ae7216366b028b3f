#pragma once

#include <memory>
#include <QDialog>

namespace Ui {
class TUIUpdateOrderProp;
}
namespace qel {
class Action;
class ActionList;
class DBLookupComboBox;
} // namespace qel

namespace qel::ordersource {

class TCDUpdateOrder;

// "订单修改": the chosen order gets its channel, channel company, channel
// representative and sales representative. Lives for one change.
class TUIUpdateOrderProp : public QDialog {
    Q_OBJECT
public:
    TUIUpdateOrderProp(TCDUpdateOrder& dataModule, QWidget* parent = nullptr);
    ~TUIUpdateOrderProp() override;

    DBLookupComboBox* DBCB_Channel() const;
    DBLookupComboBox* DBCB_ChannelCom() const;
    DBLookupComboBox* DBCB_ChannelMen() const;
    DBLookupComboBox* DBCB_SalesMen() const;
    ActionList* const ActionList1;
    Action* const actOK;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void DBCB_ChannelClick();
    void DBCB_ChannelComClick();
    void actOKExecute();

    TCDUpdateOrder& m_dataModule;
    std::unique_ptr<Ui::TUIUpdateOrderProp> ui;
};

} // namespace qel::ordersource

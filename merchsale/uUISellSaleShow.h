#pragma once

#include <memory>
#include <QWidget>

namespace Ui {
class TUISellSaleShow;
}
namespace qel {
class Action;
class ActionList;
class TQELCSnapIn;
} // namespace qel

namespace qel::merchsale {

class TCDSellSaleShow;

// The counter screen "卖品销售": pick an item by class, add lines to the basket,
// correct or cancel them, agree a final amount and take the payment. It creates
// the data module when created and frees it with itself.
class TUISellSaleShow : public QWidget {
    Q_OBJECT
public:
    explicit TUISellSaleShow(QWidget* parent = nullptr);
    ~TUISellSaleShow() override;

    qel::TQELCSnapIn* const SnapIn;
    qel::ActionList* const QELActionList1;
    qel::Action* const actAddOrder;
    qel::Action* const actAddSellOrder;
    qel::Action* const actDel;
    qel::Action* const actUpdateFinallyMoney;
    qel::Action* const actRefreshSell;

    TCDSellSaleShow* dataModule() const;
    // True when the final amount has been agreed.
    bool finalAmountAgreed() const { return m_agreed; }

private:
    void FormCreate();
    void FormDestroy();
    void FormShow();
    void SnapInContextChange(qel::TQELCSnapIn* sender);
    void InitialUIElement();
    void InitialBuyInfo();
    void showTotals();
    void showItemInfo();

    void db_SellClassClick();
    void db_SellClick();
    void db_NumChange();
    void db_discountChange();
    void db_RealMoneyChange();
    void ed_FinallyPriceChange();
    void ed_RealMoneyChange();
    void DBGrid1DblClick();
    void recomputeLineMoney();

    void actAddOrderExecute();
    void actAddOrderUpdate(qel::Action& action);
    void actAddSellOrderExecute();
    void actAddSellOrderUpdate(qel::Action& action);
    void actDelExecute();
    void actDelUpdate(qel::Action& action);
    void actUpdateFinallyMoneyExecute();
    void actUpdateFinallyMoneyUpdate(qel::Action& action);
    void actRefreshSellExecute();

    std::unique_ptr<Ui::TUISellSaleShow> ui;
    TCDSellSaleShow* m_dm = nullptr; // a child: freed with the screen
    bool m_agreed = false;
};

} // namespace qel::merchsale

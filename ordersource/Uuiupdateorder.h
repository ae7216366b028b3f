#pragma once

#include <memory>
#include <QWidget>

namespace Ui {
class TUIUpdateOrder;
}
namespace qel {
class Action;
class ActionList;
class TQELCSnapIn;
class TSPSystemPri;
} // namespace qel

namespace qel::ordersource {

class TCDUpdateOrder;
class TOrderTreeModel;
class TUISearchProductInUporderOrder;
struct TOrderSearch;

// "订单来源管理": recently collected orders of a show, each reassignable once to a
// channel, channel company, channel representative and sales representative. The
// show search opens as soon as the screen is shown and has its context; without a
// show chosen there the screen closes.
class TUIUpdateOrder : public QWidget {
    Q_OBJECT
public:
    explicit TUIUpdateOrder(QWidget* parent = nullptr);
    ~TUIUpdateOrder() override;

    TQELCSnapIn* const SnapIn;
    TCDUpdateOrder* CDUpdateOrder = nullptr;
    TUISearchProductInUporderOrder* UISearchProductInUporderOrder = nullptr;

    ActionList* const ActionList1;
    Action* const actSelectOrder;       // "查询订单"
    Action* const actUpdateClientOrder; // "修改订单"
    Action* const actSelectProduct;     // "查询演出"

    TOrderTreeModel* Tree() const { return m_tree; }
    const QString& ChosenOrderCode() const { return m_chosenOrderCode; }

private:
    void FormCreate();
    void FormShow();
    void SnapInContextChange(TQELCSnapIn* sender);
    void openWhenReady();

    bool actSelectProductExecute();
    void actSelectOrderExecute();
    void actUpdateClientOrderExecute();
    void Button3Click();
    void ChannelChosen(const QString& channelCode);
    void ChannelComChosen(const QString& channelComCode);
    void RestoreChannelFilters();
    void vstSearchResultChecked(int row);
    void vstSearchResultHeaderClick(int column);
    void vstSearchResultDblClick(const QModelIndex& index);
    void FillTree();
    TOrderSearch SearchInput() const;

    std::unique_ptr<TSPSystemPri> Privileges;
    TOrderTreeModel* const m_tree;
    QString m_chosenOrderCode;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_shown = false;
    bool m_opened = false;
    std::unique_ptr<Ui::TUIUpdateOrder> ui;
};

} // namespace qel::ordersource

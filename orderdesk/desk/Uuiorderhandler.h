#pragma once

#include "canorderhandlerlist.h"
#include "ordersearchscreen.h"
#include "Uorderhandlercommon.h"

#include <memory>
#include <QWidget>

namespace Ui {
class TUIOrderHandler;
}

class QMenu;

namespace qel {
class Action;
class ActionList;
class ClientDataSet;
class TQELCSnapIn;
struct TExcelCell;
class TSPOrderHandler;
} // namespace qel

namespace qel::orderdesk {

class TOrderResultModel;
class TUIOrderHandlerChangeSeat;

// "订单处理": finds orders exactly (number or password) or by detailed conditions,
// lists them with the operator's columns, and offers the order actions on the
// selected one. The controls are members under their own names (and object names).
class TUIOrderHandler : public QWidget {
    Q_OBJECT
public:
    explicit TUIOrderHandler(QWidget* parent = nullptr);
    ~TUIOrderHandler() override;

    TQELCSnapIn* SnapIn;

    // The record of the first selected row, or none.
    TodrHOrderInfoRecord* GetSelectedOrderInfo() const;
    ActionList& Actions() const { return *m_actions; }
    TOrderResultModel& ResultModel() const { return *m_model; }

    // Checks the detailed conditions against the privileges; throws
    // EodrSearchCondition for the first one missing.
    void ValidateSearchCondition();
    // Fills the detailed search condition from the controls.
    void RefreshSearchConditon();
    const TOrderHandlerSearchCondition& SearchCondition() const { return m_condition; }
    // The chosen shows: quoted codes for an in-list, and their names.
    const QString& ProductCodes() const { return m_productCodes; }

    qint32 SeatTotal() const { return m_seatTotal; }
    double MoneyTotal() const { return m_moneyTotal; }
    // The hint of every row: the seats of the selected order.
    QString SelectedOrderHint() const;

    // The order actions on the selected order (and the export of the whole
    // result). Each checks its own rule again and refuses with a message, whatever
    // called it.
    void CancelSelectedOrder();
    void PrintNote();
    void PrintShippingList();
    void ModifySelectedOrderCustomerInfo();
    void ExportExcel();
    // The take and cancel checks of the order's show, asked once per show (null
    // when the core could not be asked).
    const TCanOrderHandlerRecord* CheckOrderHandler(const TodrHOrderInfoRecord& order);
    const TCanOrderHandlerList& CanOrderHandlerList() const { return m_canOrderHandler; }
    // The shipping list of the last print.
    ClientDataSet& RpOrderShipping() const { return *cdsRpOrderShipping; }
    Action* PrintShippingListAction() const { return act_PrintShippingList; }
    // The export's cell hook: money as "0.##", the three times as text.
    static void dtst2xclAfterDetailCell(TExcelCell& cell);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateOrderActions();
    void FormShow();
    void InitialUIElement();
    void InitialOrderTime();
    void SnapInContextChange(TQELCSnapIn* sender);

    void BitBtn1Click();
    void cbSeachTimeDefineChange();
    void cbSeachFailTimeChange();
    void cbCustomerTypeChange();
    void dblkcbbClick();
    void bnSearchProductClick();

    void act_SearchOrderByPrecisionExecute();
    void act_SearchOrderByDetailExecute();
    void act_SettingExecute();
    void act_SetTitleExecute();
    void act_GetOrderSeatInfoExecute();
    void act_ChangeSeatExecute();

    void ClearSearchResult();
    void BindSearchResult(std::unique_ptr<TodrHOrderInfoList> orders);
    void RefreshPromptForSearchResult(int count);
    void SetResultCaption(const QString& caption, bool notFound = false);
    void RebuildColumns();
    void vstSearchResultHeaderClick(int column);
    void vstSearchResultChange();
    void ShowSearchResultMenu(const QPoint& pos);

    void UpdateOrderAction(Action& action, bool (*allowed)(const TCanOrderHandlerRecord&),
                           const QString& noRight);
    void act_CanHandleOrderUpdate(Action& action);
    void act_CanCancelOrderUpdate(Action& action);
    void act_OrderHandlerExecute();
    void act_PrintNoteUpdate(Action& action);
    void act_ModifiyOrderCustomerInfoUpdate(Action& action);
    void act_ExportExcelUpdate(Action& action);
    void PrepareOrderShippingListDataEx(TodrHOrderInfoRecord& order);
    // Drops the selected order from the list, its seats and money from the totals.
    void RemoveSelectedOrder();

    void SetFailPickersUnlimited(bool unlimited);
    void FillChannelComboBox(QComboBox* combo, ClientDataSet& data, const char* keyField,
                             const char* listField, const QString& selectKey);
    static QString LookupKey(const QComboBox* combo);

    std::unique_ptr<TSPOrderHandler> m_privileges;
    std::unique_ptr<TOrderTimeWindow> m_orderTime;
    TOrderTitleInfoList m_titles;
    TOrderHandlerSearchCondition m_condition;
    TOrderFromTypeInfoArr m_orderFrom;
    QString m_productCodes;
    QString m_productNames;
    qint32 m_seatTotal = 0;
    double m_moneyTotal = 0;
    QString m_connectKpxByDB;
    bool m_shown = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    ActionList* m_actions;
    TOrderResultModel* m_model;
    QMenu* pmSearchResult;
    ClientDataSet* cdsChannel;
    ClientDataSet* cdsChannelCom;
    // The selected order's QEL_ORDER_SHOW row, read again before a split.
    ClientDataSet* cdsOrderInfo = nullptr;
    TUIOrderHandlerChangeSeat* UIOrderHandlerChangeSeat = nullptr;
    Action* act_SearchOrderByPrecision;
    Action* act_SearchOrderByDetail;
    Action* act_ResetProduct;
    Action* act_GetOrderSeatInfo;
    Action* act_PrintShippingList = nullptr;
    TCanOrderHandlerList m_canOrderHandler;
    ClientDataSet* cdsRpOrderShipping;

    std::unique_ptr<Ui::TUIOrderHandler> ui;
};

} // namespace qel::orderdesk

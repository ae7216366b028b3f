#pragma once

#include "ordersearchscreen.h"
#include "Uorderapprovecommon.h"
#include "Uuiorderapprovesetting.h"

#include <memory>
#include <QStringList>
#include <QWidget>

namespace Ui {
class TUIOrderApprove;
}

class QMenu;

namespace qel {
class Action;
class ActionList;
class TQELCSnapIn;
class TSPOrderHandler;
} // namespace qel

namespace qel::orderdesk {
class TOrderResultModel;
}

namespace qel::orderreview {

// Orders checked at once at the most.
inline constexpr int kMaxApproveBatch = 20;

// "订单审核管理": lists the orders that wait for review (by default those of the
// last 48 hours) and marks the checked ones as reviewed, up to 20 at a time. The
// controls are members under their own names (and object names).
class TUIOrderApprove : public QWidget {
    Q_OBJECT
public:
    explicit TUIOrderApprove(QWidget* parent = nullptr);
    ~TUIOrderApprove() override;

    TQELCSnapIn* SnapIn;

    ActionList& Actions() const { return *m_actions; }
    orderdesk::TOrderResultModel& ResultModel() const { return *m_model; }
    const TOrderApproveSearchCondition& SearchCondition() const { return m_condition; }
    // Order codes of the checked rows, each once, in the order they were checked.
    const QStringList& CheckedOrderCodes() const { return m_checkedOrderCodes; }
    bool CanApprove() const { return m_canApprove; }
    qint32 SeatTotal() const { return m_seatTotal; }
    double MoneyTotal() const { return m_moneyTotal; }

    // Throws EodrSearchCondition when the window limits nothing, the mode is not
    // the 48-hour list and no show is chosen.
    void ValidateSearchCondition();
    // Fills the search condition from the controls.
    void RefreshSearchConditon();
    // The approval of the checked orders, as "审核通过" runs it; refuses a user
    // without the review right even when called directly.
    void actOrderApproveExecute();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateActions();
    void FormShow();
    void InitialUIElement();
    void InitialOrderTimeComboxes();
    void InitialOrderApproveCombox();
    void SnapInContextChange(TQELCSnapIn* sender);
    // The review-state code at the combo's index; empty when none is chosen.
    QString SelectedApproveState() const;
    bool InWorkingListMode() const;

    void cbOrderApproveChange();
    void bnSearchProductClick();
    void act_SearchOrderByDetailExecute();
    void act_SettingExecute();
    void act_GetOrderSeatInfoExecute();

    void ClearSearchResult();
    void BindToVSTSearchResult(std::unique_ptr<TodrHOrderInfoList> orders);
    void RefreshPromptForSearchResult(int count);
    void vstSearchResultChecked(const QString& orderCode, bool checked);
    void DeleteApprovedNodes();
    void vstSearchResultHeaderClick(int column);
    void vstSearchResultChange();
    void ShowSearchResultMenu(const QPoint& pos);
    TodrHOrderInfoRecord* GetSelectedOrderInfo() const;

    TOrderTimePeriodSetting TimePeriodSetting;
    TOrderApproveSearchCondition m_condition;
    QString SelectedProductCodes;
    bool m_canApprove = false;
    std::unique_ptr<TSPOrderHandler> m_privileges;
    std::unique_ptr<orderdesk::TOrderTimeWindow> m_orderTime;
    qint32 m_seatTotal = 0;
    double m_moneyTotal = 0;
    QStringList m_checkedOrderCodes;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    ActionList* m_actions;
    orderdesk::TOrderResultModel* m_model;
    QMenu* pmSearchResult;
    Action* act_Setting;
    Action* act_SearchOrderByDetail;
    Action* actOrderApprove;
    Action* act_GetOrderSeatInfo;
    Action* act_ResetProduct;

    std::unique_ptr<Ui::TUIOrderApprove> ui;
};

} // namespace qel::orderreview

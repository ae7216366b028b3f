/*
 * Runs the review screen from the search controls to the approval of checked rows. A search
 * validates the controls, empties the old result, fills m_condition, and binds the orders found to
 * the tree's model. Checks made in the tree gather in m_checkedOrderCodes, which the approval
 * sends as one batch before it removes the rows. The review mode in the combo steers the time
 * controls, the query and whether rows can be checked. Rights are loaded on first show, and
 * handlers that change what an action depends on finish with updateAll().
 */
#include "Uuiorderapprove.h"

#include "ui_Uuiorderapprove.h"

#include "core/texts.h"
#include "orderresultmodel.h"
#include "privileges/usysprivilegebase.h"
#include "ui/actionlist.h"
#include "ui/errorfunnel.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"
#include "ui/uiseams.h"
#include "Uuisearchproductinorderapprove.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>

namespace qel::orderreview {

using orderdesk::TOrderResultColumn;

namespace {

// The result tree's columns: a check box, then the order's values.
struct ResultColumn {
    const char* key;
    const char* title;
    orderdesk::TFieldType kind;
    int width;
};
// Column widths are applied by position, and kCheckColumn below stands for the first entry, so
// moving the check box entry means changing that constant too.
const ResultColumn kResultColumns[] = {
    {"", "", orderdesk::ftStr, 28},
    {"OrderCode", "订单编号", orderdesk::ftStr, 85},
    {orderdesk::kOrderApproveKey, "审批状态", orderdesk::ftStr, 70},
    {"ClientChannel", "渠道", orderdesk::ftStr, 80},
    {"ClientChannelCom", "渠道商", orderdesk::ftStr, 100},
    {"ClientChannelComMan", "渠道商代表", orderdesk::ftStr, 90},
    {"ClientSalesMan", "销售代表", orderdesk::ftStr, 80},
    {"SaleClassName", "销售政策", orderdesk::ftStr, 100},
    {"Receivables", "应收金额", orderdesk::ftFlo, 90},
    {"SeatCount", "座位数量", orderdesk::ftInt, 70},
    {"CreateUser", "预定操作员", orderdesk::ftStr, 130},
    {"OrderTime", "预定时间", orderdesk::ftTime, 135},
    {"OrderHandlerUser", "订单处理员", orderdesk::ftStr, 90},
    {"OrderHandlerTime", "订单处理时间", orderdesk::ftTime, 135},
    {"Description", "购票信息描述", orderdesk::ftStr, 200},
};
constexpr int kCheckColumn = 0;

const QString kHintTitle = texts::kHintTitle; // "操作提示"
const QString kNoRight = QStringLiteral("您没有审核订单的权限！");

bool isEnterKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// A popup entry under its own name that follows an action and runs it.
void addMenuItem(QMenu* menu, Action* action, const char* name) {
    QAction* item = menu->addAction(action->text());
    item->setObjectName(QLatin1String(name));
    // Copies text, enabled and visible state from the action to the entry. It is called once by
    // hand because the changed signal reports later changes only. The entry is the connection's
    // context, so the link ends when the entry is destroyed.
    auto follow = [item, action] {
        item->setText(action->text());
        item->setEnabled(action->isEnabled());
        item->setVisible(action->isVisible());
    };
    follow();
    QObject::connect(action, &QAction::changed, item, follow);
    QObject::connect(item, &QAction::triggered, action, [action] { action->execute(); });
}

} // namespace

TUIOrderApprove::TUIOrderApprove(QWidget* parent)
    : QWidget(parent), SnapIn(new TQELCSnapIn(this)),
      m_privileges(std::make_unique<TSPOrderHandler>()), m_actions(new ActionList(this)),
      m_model(new orderdesk::TOrderResultModel(this)), pmSearchResult(new QMenu(this)),
      ui(std::make_unique<Ui::TUIOrderApprove>()) {
    UseOrderApproveUnits();
    ui->setupUi(this);
    SnapIn->setObjectName(QStringLiteral("SnapIn"));
    m_actions->setObjectName(QStringLiteral("ActionList1"));
    pmSearchResult->setObjectName(QStringLiteral("pmSearchResult"));
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this, &TUIOrderApprove::SnapInContextChange);

    // The window object works directly on these five controls, so it can be created only after
    // setupUi() has made them.
    m_orderTime = std::make_unique<orderdesk::TOrderTimeWindow>(
        ui->cbSeachTimeDefine, ui->dtpBeginOrderDate, ui->dtpBeginOrderTime, ui->dtpEndOrderDate,
        ui->dtpEndOrderTime, QLatin1String(kOrderApproveTimeSection));
    m_orderTime->AddItems();
    orderdesk::TArrowKeysOnly::InstallOn(ui->cbOrderApprove);

    orderdesk::SetUpResultTree(*ui->vstSearchResult, *m_model,
                               {[this] { return GetSelectedOrderInfo(); },
                                [this](int column) { vstSearchResultHeaderClick(column); },
                                [this] { vstSearchResultChange(); },
                                [this](const QPoint& pos) { ShowSearchResultMenu(pos); }});
    std::vector<TOrderResultColumn> columns;
    for (const ResultColumn& c : kResultColumns)
        columns.push_back({QLatin1String(c.key), QString::fromUtf8(c.title), c.kind});
    m_model->SetColumns(columns);
    // Widths and the hidden check column are addressed by column number, so they come after
    // SetColumns().
    for (int i = 0; i < int(std::size(kResultColumns)); ++i)
        ui->vstSearchResult->setColumnWidth(i, kResultColumns[i].width);
    // The check boxes stay hidden until a search in the 48-hour mode binds its rows.
    ui->vstSearchResult->setColumnHidden(kCheckColumn, true);
    connect(m_model, &orderdesk::TOrderResultModel::OrderChecked, this,
            &TUIOrderApprove::vstSearchResultChecked);

    connect(ui->bnSearchProduct, &QPushButton::clicked, this,
            &TUIOrderApprove::bnSearchProductClick);
    // QComboBox::activated fires on a user's choice only. Setting the index from code does not run
    // the handler, so such code has to bring the time controls in line itself.
    connect(ui->cbOrderApprove, &QComboBox::activated, this,
            &TUIOrderApprove::cbOrderApproveChange);
    connect(ui->cbSeachTimeDefine, &QComboBox::activated, this,
            [this] { runShowingErrors([this] { m_orderTime->DefineChanged(); }); });

    // Binds buttons and reads controls, so it needs the finished form. Until the first show
    // m_canApprove is false, which keeps "审核通过" invisible.
    CreateActions();
    loadOnFirstShow(*this, [this] { FormShow(); });
}

TUIOrderApprove::~TUIOrderApprove() {
    // The registered pointer is shared by the order units, so it is cleared only while it still
    // points to this screen's object. Another screen may have registered its own since, and that
    // one must stay. Left uncleared, ours would dangle once m_privileges is destroyed.
    if (SPOrderApprove == m_privileges.get())
        SPOrderApprove = nullptr;
}

void TUIOrderApprove::CreateActions() {
    auto add = [this](const char* name, const char* caption) {
        return m_actions->add(QLatin1String(name), QString::fromUtf8(caption));
    };
    act_Setting = add("act_Setting", "设置");
    act_Setting->setOnExecute([this](Action&) { act_SettingExecute(); });

    act_SearchOrderByDetail = add("act_SearchOrderByDetail", "查询订单");
    act_SearchOrderByDetail->setOnExecute([this](Action&) { act_SearchOrderByDetailExecute(); });

    actOrderApprove = add("actOrderApprove", "审核通过");
    // actOrderApproveUpdate: only the 48-hour list is reviewed, and only with the right.
    actOrderApprove->setOnUpdate([this](Action& a) {
        a.setVisible(m_canApprove);
        // The mode comes from the combo, not from the last search. Switching away from the 48-hour
        // list disables approval but keeps the checked codes, and switching back enables it again
        // with the same checks.
        if (!InWorkingListMode())
            a.setEnabledOr(false, QStringLiteral("只有“待审核(48小时内订单)”的列表可以审核"));
        else
            a.setEnabledOr(m_canApprove && !m_checkedOrderCodes.isEmpty(),
                           m_canApprove ? QStringLiteral("没有勾选订单")
                                        : QStringLiteral("没有审核权限"));
    });
    actOrderApprove->setOnExecute([this](Action&) { actOrderApproveExecute(); });

    act_GetOrderSeatInfo = orderdesk::AddGetOrderSeatInfoAction(
        *m_actions, [this] { return GetSelectedOrderInfo(); },
        [this] { act_GetOrderSeatInfoExecute(); });

    act_ResetProduct = add("act_ResetProduct", "重置演出");
    act_ResetProduct->setOnUpdate(
        [this](Action& a) { a.setEnabled(!ui->etProductName->text().isEmpty()); });
    // Codes and names are cleared together: the codes restrict the search, while the name text is
    // what the user sees and what enables this action.
    act_ResetProduct->setOnExecute([this](Action&) {
        SelectedProductCodes.clear();
        ui->etProductName->clear();
    });

    act_Setting->bind(ui->bnSetting);
    act_SearchOrderByDetail->bind(ui->BitBtn1);
    actOrderApprove->bind(ui->btn_OrderApprove);
    act_ResetProduct->bind(ui->bnResetProduct);
    // The popup entries copy the state of their actions, so both actions must exist by now.
    addMenuItem(pmSearchResult, actOrderApprove, "N1");
    addMenuItem(pmSearchResult, act_GetOrderSeatInfo, "N8");
    m_actions->updateAll();
}

// ---- show time ------------------------------------------------------------------------

void TUIOrderApprove::SnapInContextChange(TQELCSnapIn* sender) {
    // Writes into the context the order units share, from which RefreshSearchConditon() takes the
    // user scope, owner and group.
    _odrHContext.SetAsString(sender->Context());
}

void TUIOrderApprove::FormShow() {
    // The right is withdrawn first, so an error while the privileges load leaves the screen unable
    // to approve.
    m_canApprove = false;
    runShowingErrors([this] {
        HourglassCursor hourglass;
        m_privileges->InitialGetPrivileges(_odrHContext.AsString(), QStringLiteral("2"));
        // Registered only once the privileges have been read, so the order units do not get a
        // half-filled object from here.
        SPOrderApprove = m_privileges.get();
        m_canApprove = m_privileges->CanSearchOrderApprove();
        InitialUIElement();
    });
    m_actions->updateAll();
}

void TUIOrderApprove::InitialUIElement() {
    InitialOrderTimeComboxes();
    InitialOrderApproveCombox();
    orderdesk::SetResultCaption(*ui->JvRollOut4, QStringLiteral("查询结果："), false);
    // Only a period read in another mode can limit nothing; then a show is needed.
    if (TimePeriodSetting.BeginOrderTimeKind == otkNoDefine)
        bnSearchProductClick();
    m_actions->updateAll(); // "审核通过" and N1 only with the right
}

void TUIOrderApprove::InitialOrderTimeComboxes() {
    // The 48-hour query brings its own window, so the controls show no limit and are locked.
    // IsUnlimited() then makes RefreshSearchConditon() skip the time clause.
    m_orderTime->ShowUnlimited();
    ui->cbSeachTimeDefine->setEnabled(false);
}

void TUIOrderApprove::InitialOrderApproveCombox() {
    ui->cbOrderApprove->clear();
    // SelectedApproveState() looks the code up by combo index in this same array. The entries must
    // therefore keep the array's order, with nothing inserted between them.
    for (const TOrderApproveTypeInfoRecord& state : _GetOrderApproveTyoeInfoArr())
        ui->cbOrderApprove->addItem(state.Name, state.Code);
    ui->cbOrderApprove->setCurrentIndex(0);
}

QString TUIOrderApprove::SelectedApproveState() const {
    const TOrderApproveTypeInfoArr& states = _GetOrderApproveTyoeInfoArr();
    const int index = ui->cbOrderApprove->currentIndex();
    // With nothing chosen the index is -1 and the state is empty, which leaves the state clause
    // out of the query.
    return index >= 0 && index < states.size() ? states[index].Code : QString();
}

bool TUIOrderApprove::InWorkingListMode() const {
    return SelectedApproveState() == QLatin1String(kApproveWithin48Hours);
}

void TUIOrderApprove::cbOrderApproveChange() {
    runShowingErrors([this] {
        if (InWorkingListMode()) {
            InitialOrderTimeComboxes();
            // Leaves the lambda only, so updateAll() below still runs.
            return;
        }
        ui->cbSeachTimeDefine->setEnabled(true);
        // Read again on each switch to another mode, so a period saved in the settings dialog
        // takes effect here.
        TimePeriodSetting = LoadOrderTimeSettingFromConfigFile();
        m_orderTime->ShowSetting(TimePeriodSetting);
    });
    m_actions->updateAll();
}

// ---- validation and condition -----------------------------------------------------------

void TUIOrderApprove::ValidateSearchCondition() {
    // Keeps a query without any time limit from running over all shows. State "P" with no time
    // limit and no show is refused, and choosing a show or a period lets it pass. Index 0 is
    // exempt because the 48-hour list is limited by itself. An order code alone does not count as
    // a limit.
    if (m_orderTime->IsUnlimited() && ui->cbOrderApprove->currentIndex() != 0 &&
        SelectedProductCodes.isEmpty())
        throw EodrSearchCondition(QStringLiteral("演出信息为空，请选择演出！"), EProductRequired);
}

void TUIOrderApprove::RefreshSearchConditon() {
    TOrderApproveSearchCondition& c = m_condition;
    // Starts from a fresh condition so that no value or cleared skip flag of the previous search
    // survives.
    c = TOrderApproveSearchCondition();
    c.ProductCodes = SelectedProductCodes;
    c.ApproveState = SelectedApproveState();
    c.IgnoreProduct = c.ProductCodes.isEmpty();
    // A code of blanks is no code: it would find nothing.
    c.OrderCode = ui->Edt_OrderCode->text().trimmed();
    c.IgnoreOrderCode = c.OrderCode.isEmpty();
    c.IgnoreOrderTime = m_orderTime->IsUnlimited();
    if (!c.IgnoreOrderTime) {
        c.BeginOrderTime = m_orderTime->Begin();
        c.EndOrderTime = m_orderTime->End();
    }
    c.OtherGroupScope = m_privileges->CanSeachOtherGroupOrders();
    c.UserScope = _odrHContext.UserScope;
    c.OwnerCode = _odrHContext.OwnerCode;
    // A negative scope covers the whole owner organisation, so the owner's code takes the place of
    // the group's: -1 gives OwnerCode, 0 gives GroupCode.
    c.ScopeGroupCode = c.OtherGroupScope < 0 ? c.OwnerCode : _odrHContext.GroupCode;
    // "N" and an empty state set the skip flag, so orders in any review state are listed.
    c.IgnoreApproveState = c.ApproveState.isEmpty() || c.ApproveState == QLatin1String("N");
}

// ---- search ---------------------------------------------------------------------------------

void TUIOrderApprove::act_SearchOrderByDetailExecute() {
    HourglassCursor hourglass;
    if (!m_privileges->CanSearchOrderApprove()) {
        ShowPromptMessage(kNoRight, kHintTitle);
        return;
    }
    try {
        // Checked before anything is cleared, so a refused search leaves the previous rows and
        // their checks in place.
        ValidateSearchCondition();
    } catch (const EodrSearchCondition& e) {
        ShowErrorMessage(e.message(), texts::kErrorTitle);
        if (e.ConditionType() == EProductRequired)
            ui->bnSearchProduct->setFocus();
        return;
    }
    runShowingErrors([this] {
        // Cleared before the query runs, so a failing search leaves an empty list rather than rows
        // that no longer match the controls.
        ClearSearchResult();
        RefreshSearchConditon();
        BindToVSTSearchResult(SearchOrderHandlerInfoEx(m_condition));
    });
    m_actions->updateAll();
}

// The checked codes go with the rows they were checked on: codes of rows no longer
// listed must never be approved.
void TUIOrderApprove::ClearSearchResult() {
    m_model->Clear();
    m_checkedOrderCodes.clear();
    m_seatTotal = 0;
    m_moneyTotal = 0;
    orderdesk::SetResultCaption(*ui->JvRollOut4, QStringLiteral("查询结果："), false);
}

void TUIOrderApprove::BindToVSTSearchResult(std::unique_ptr<TodrHOrderInfoList> orders) {
    // The two totals are filled along with the rows, and the captions use them later.
    orderdesk::TOrderResultModel::Records rows =
        orderdesk::CopyOrderRecords(*orders, m_seatTotal, m_moneyTotal);
    // The source list is released before the tree is filled, so the rows may not depend on it from
    // here on.
    orders.reset();
    const bool checkable = InWorkingListMode();
    m_model->SetOrders(std::move(rows));
    m_model->SetCheckable(checkable);
    ui->vstSearchResult->setColumnHidden(kCheckColumn, !checkable);
    // The sort chosen by an earlier header click carries over to the new result. At -1 no header
    // has been clicked yet and the rows keep the order they came in.
    if (m_sortColumn >= 0)
        m_model->sort(m_sortColumn, m_sortOrder);
    m_checkedOrderCodes.clear();
    RefreshPromptForSearchResult(m_model->OrderCount());
}

void TUIOrderApprove::RefreshPromptForSearchResult(int count) {
    bool notFound = false;
    const QString caption =
        orderdesk::SearchResultCaption(count, m_seatTotal, m_moneyTotal, notFound);
    orderdesk::SetResultCaption(*ui->JvRollOut4, caption, notFound);
}

// ---- checking and approval ------------------------------------------------------------------

void TUIOrderApprove::vstSearchResultChecked(const QString& orderCode, bool checked) {
    if (checked) {
        // Each code may stand here once only, because the size of this list is compared with the
        // number of rows changed. A code held twice would give a count of 2 for one changed row,
        // and the whole approval would be refused.
        if (!m_checkedOrderCodes.contains(orderCode))
            m_checkedOrderCodes.append(orderCode);
    } else {
        m_checkedOrderCodes.removeAll(orderCode);
    }
    m_actions->updateAll();
}

void TUIOrderApprove::actOrderApproveExecute() {
    HourglassCursor hourglass;
    if (!m_canApprove) {
        ShowPromptMessage(kNoRight, kHintTitle);
        return;
    }
    if (m_checkedOrderCodes.isEmpty()) {
        ShowPromptMessage(QStringLiteral("请选择订单！"), kHintTitle);
        return;
    }
    // A batch of 20 passes and one of 21 is refused before anything is sent, with the checks kept
    // so that the user can remove some.
    if (m_checkedOrderCodes.size() > kMaxApproveBatch) {
        ShowPromptMessage(QStringLiteral("一次只能批量审核不超过20个订单！"), kHintTitle);
        return;
    }
    // The number of rows the update has to change. With 3 orders checked and one of them reviewed
    // elsewhere in the meantime, only 2 rows change, so none of the 3 is approved.
    const int count = int(m_checkedOrderCodes.size());
    bool approved = false;
    // An error has already been shown when this returns, and the rows and checks stay for another
    // try. A result of false without an error is a count that did not match, which is reported
    // further down.
    if (!runShowingErrors(
            [&] { approved = odrHDataProvider().OrderApprove_Pass(m_checkedOrderCodes, count); }))
        return;
    if (approved) {
        // Reads m_checkedOrderCodes to find the rows, so the list may be cleared only afterwards.
        DeleteApprovedNodes();
        m_checkedOrderCodes.clear();
        ShowPromptMessage(QStringLiteral("订单审核通过！"), kHintTitle);
    } else {
        ShowPromptMessage(QStringLiteral("订单审核失败,请联系管理员！"), kHintTitle);
    }
    m_actions->updateAll();
}

// The summary caption keeps counting the removed rows: it tells what was found.
void TUIOrderApprove::DeleteApprovedNodes() {
    for (const QString& code : std::as_const(m_checkedOrderCodes))
        m_model->RemoveOrder(m_model->FindOrder(code));
}

// ---- sorting, selection, hints --------------------------------------------------------------

void TUIOrderApprove::vstSearchResultHeaderClick(int column) {
    // A second click on the same column turns the order round, and another column starts
    // ascending: clicking 7, 7, 8 gives 7 ascending, 7 descending, 8 ascending. Both members are
    // kept for BindToVSTSearchResult().
    if (column == m_sortColumn) {
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        m_sortColumn = column;
        m_sortOrder = Qt::AscendingOrder;
    }
    // The check column has no key: nothing moves and no glyph shows.
    ui->vstSearchResult->header()->setSortIndicator(column == kCheckColumn ? -1 : m_sortColumn,
                                                    m_sortOrder);
    m_model->sort(m_sortColumn, m_sortOrder);
}

void TUIOrderApprove::vstSearchResultChange() {
    orderdesk::SetResultCaption(
        *ui->JvRollOut4,
        orderdesk::SelectedOrderCaption(GetSelectedOrderInfo(), m_seatTotal, m_moneyTotal), false);
    // Some actions, such as the seat query, work on the selected order, so their state is renewed
    // with the selection.
    m_actions->updateAll();
}

TodrHOrderInfoRecord* TUIOrderApprove::GetSelectedOrderInfo() const {
    // Takes the first selected row, or null without a selection. Callers should use the pointer at
    // once and not store it, since a new search or an approval removes rows from the model.
    const QModelIndexList rows = ui->vstSearchResult->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->Order(rows.first());
}

void TUIOrderApprove::ShowSearchResultMenu(const QPoint& pos) {
    // The entries follow their actions, so refreshing the actions first lets the menu open with
    // the current state.
    m_actions->updateAll();
    pmSearchResult->popup(ui->vstSearchResult->viewport()->mapToGlobal(pos));
}

// ---- dialogs and seats ----------------------------------------------------------------------

void TUIOrderApprove::bnSearchProductClick() {
    TSelectedProducts selected;
    TUIOrderApproveSearchProduct dialog(this);
    // Cancelling returns here with the earlier selection untouched. Codes and names are replaced
    // together, so the text shown matches the shows searched for.
    if (!orderdesk::ChooseProducts(dialog, selected))
        return;
    SelectedProductCodes = selected.ProductCodes;
    ui->etProductName->setText(selected.ProductNames);
}

void TUIOrderApprove::act_SettingExecute() {
    // Runs only after the dialog was accepted. In the 48-hour mode this just shows the unlimited
    // window again, and in the other modes it loads the saved period.
    if (ShowOrderApproveSettingDialog(this))
        cbOrderApproveChange(); // the time controls follow the review mode shown
}

void TUIOrderApprove::act_GetOrderSeatInfoExecute() {
    TodrHOrderInfoRecord* order = GetSelectedOrderInfo();
    if (!order)
        return;
    HourglassCursor hourglass;
    runShowingErrors([order] { order->GetSeatInfo(); });
}

// ---- keyboard and hints ---------------------------------------------------------------------

void TUIOrderApprove::keyPressEvent(QKeyEvent* event) {
    // "查询订单" is the screen's default button.
    if (isEnterKey(event) && event->modifiers() == Qt::NoModifier) {
        act_SearchOrderByDetail->execute();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qel::orderreview

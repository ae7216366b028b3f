#include "Uuiorderhandler.h"
#include "ui_Uuiorderhandler.h"

#include "core/sqltext.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "orderresultmodel.h"
#include "ordersearchscreen.h"
#include "ordertitlesettings.h"
#include "outside/member/membertypes.h"
#include "pipe/dbpipe.h"
#include "privileges/usysprivilegebase.h"
#include "ui/actionlist.h"
#include "ui/errorfunnel.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"
#include "ui/uiseams.h"
#include "Uorderhandlerconsts.h"
#include "Uuiorderhandlerchangeseat.h"
#include "Uuiorderhandlersettingdlg.h"
#include "Uuiorderhandlertitlesetting.h"
#include "Uuisearchproductinorderhandler.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

namespace qel::orderdesk {

namespace {

// These two texts are both shown in the time combos and compared with currentText() to decide
// behaviour, so the combo items and the tests have to use exactly the same strings.
const QString kCustomDefine = QString::fromUtf8(kCustomDefineText);
const QString kNoLimit = QString::fromUtf8(kNoLimitText);

bool isEnterKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

TUIOrderHandler::TUIOrderHandler(QWidget* parent)
    : QWidget(parent), SnapIn(new TQELCSnapIn(this)),
      m_privileges(std::make_unique<TSPOrderHandler>()), m_actions(new ActionList(this)),
      m_model(new TOrderResultModel(this)), pmSearchResult(new QMenu(this)),
      cdsChannel(new ClientDataSet(this)), cdsChannelCom(new ClientDataSet(this)),
      cdsRpOrderShipping(new ClientDataSet(this)), ui(std::make_unique<Ui::TUIOrderHandler>()) {
    ui->setupUi(this);
    m_orderTime = std::make_unique<TOrderTimeWindow>(
        ui->cbSeachTimeDefine, ui->dtpBeginOrderDate, ui->dtpBeginOrderTime, ui->dtpEndOrderDate,
        ui->dtpEndOrderTime, QLatin1String(kOrderHandlerTimeSection));
    SnapIn->setObjectName(QStringLiteral("SnapIn"));
    m_actions->setObjectName(QStringLiteral("ActionList1"));
    pmSearchResult->setObjectName(QStringLiteral("pmSearchResult"));
    cdsChannel->setObjectName(QStringLiteral("cdsChannel"));
    cdsChannelCom->setObjectName(QStringLiteral("cdsChannelCom"));
    cdsRpOrderShipping->setObjectName(QStringLiteral("cdsRpOrderShipping"));
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this, &TUIOrderHandler::SnapInContextChange);

    ui->etOrderPassWord->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    m_orderTime->AddItems();
    ui->cbSeachFailTime->addItems({kCustomDefine, kNoLimit});
    ui->dblkcbb->setEnabled(false);

    SetUpResultTree(*ui->vstSearchResult, *m_model,
                    {[this] { return GetSelectedOrderInfo(); },
                     [this](int column) { vstSearchResultHeaderClick(column); },
                     [this] { vstSearchResultChange(); },
                     [this](const QPoint& pos) { ShowSearchResultMenu(pos); }});

    for (QWidget* w : std::initializer_list<QWidget*>{ui->etCode, ui->etOrderPassWord,
                                                      ui->etPhoneNumber, ui->etIndentityNumber})
        w->installEventFilter(this);
    TArrowKeysOnly::InstallOn(ui->cbOrderFrom);
    TArrowKeysOnly::InstallOn(ui->cbOrderStatus);

    connect(ui->BitBtn1, &QPushButton::clicked, this, &TUIOrderHandler::BitBtn1Click);
    connect(ui->bnSearchProduct, &QPushButton::clicked, this,
            &TUIOrderHandler::bnSearchProductClick);
    connect(ui->cbSeachTimeDefine, &QComboBox::activated, this,
            &TUIOrderHandler::cbSeachTimeDefineChange);
    connect(ui->cbSeachFailTime, &QComboBox::activated, this,
            &TUIOrderHandler::cbSeachFailTimeChange);
    connect(ui->cbCustomerType, &QComboBox::activated, this,
            &TUIOrderHandler::cbCustomerTypeChange);
    connect(ui->dblkcbb, &QComboBox::activated, this, &TUIOrderHandler::dblkcbbClick);

    CreateActions();
}

// The global pointer is cleared when it still refers to this screen's privilege object, which dies
// with m_privileges. If another instance has put its own object there since, that pointer is left
// alone.
TUIOrderHandler::~TUIOrderHandler() {
    if (SPOrderHandler == m_privileges.get())
        SPOrderHandler = nullptr;
}

void TUIOrderHandler::CreateActions() {
    auto add = [this](const char* name, const char* caption, QKeySequence keys = {}) {
        return m_actions->add(QLatin1String(name), QString::fromUtf8(caption), keys);
    };
    // The clerk's main actions have keys of their own (named in their tool tips).
    Action* act_OrderHandler = add("act_OrderHandler", "订单取票", QKeySequence(Qt::Key_F5));
    Action* act_CancelOrder = add("act_CancelOrder", "取消订单", QKeySequence(Qt::Key_F8));
    Action* act_ChangeSeat = add("act_ChangeSeat", "拆分订单", QKeySequence(Qt::Key_F6));
    // The update handler ties the action to the selection, and the text passed along gives the
    // reason when it is disabled. act_ChangeSeatExecute still checks for null itself.
    act_ChangeSeat->setOnUpdate([this](Action& a) {
        a.setEnabledOr(GetSelectedOrderInfo() != nullptr, QStringLiteral("没有选中订单"));
    });
    act_ChangeSeat->setOnExecute([this](Action&) { act_ChangeSeatExecute(); });
    Action* act_ModifiyOrderCustomerInfo =
        add("act_ModifiyOrderCustomerInfo", "修改订单顾客信息", QKeySequence(Qt::Key_F7));
    act_PrintShippingList =
        add("act_PrintShippingList", "打印配送单", QKeySequence(Qt::CTRL | Qt::Key_P));
    Action* act_PrintNote =
        add("act_PrintNote", "打印对帐单", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    Action* act_PrintShippingListSet = add("act_PrintShippingListSet", "配送单设置");
    Action* act_ExportExcel =
        add("act_ExportExcel", "导出EXCEL", QKeySequence(Qt::CTRL | Qt::Key_E));
    CreateOrderActions();

    Action* act_Setting = add("act_Setting", "设置");
    act_Setting->setOnExecute([this](Action&) { act_SettingExecute(); });
    Action* act_SetTitle = add("act_SetTitle", "销售信息显示设置");
    act_SetTitle->setOnExecute([this](Action&) { act_SetTitleExecute(); });

    act_SearchOrderByPrecision = add("act_SearchOrderByPrecision", "精确查询");
    // One filled box is enough to enable the action. Filling both is not prevented here; the
    // execute handler refuses that with a warning.
    act_SearchOrderByPrecision->setOnUpdate([this](Action& a) {
        a.setEnabled(!ui->etCode->text().isEmpty() || !ui->etOrderPassWord->text().isEmpty());
    });
    act_SearchOrderByPrecision->setOnExecute(
        [this](Action&) { act_SearchOrderByPrecisionExecute(); });
    act_SearchOrderByDetail = add("act_SearchOrderByDetail", "详细查询");
    act_SearchOrderByDetail->setOnExecute([this](Action&) { act_SearchOrderByDetailExecute(); });

    act_ResetProduct = add("act_ResetProduct", "重置演出");
    act_ResetProduct->setOnUpdate(
        [this](Action& a) { a.setEnabled(!ui->etProductName->text().isEmpty()); });
    // The codes drive the search, while the edit just displays the names and serves the update
    // handler above as its sign that something is chosen. The three must be cleared together, or a
    // search would still be limited to shows the clerk no longer sees.
    act_ResetProduct->setOnExecute([this](Action&) {
        m_productCodes.clear();
        m_productNames.clear();
        ui->etProductName->clear();
    });

    act_GetOrderSeatInfo = AddGetOrderSeatInfoAction(
        *m_actions, [this] { return GetSelectedOrderInfo(); },
        [this] { act_GetOrderSeatInfoExecute(); });

    act_OrderHandler->bind(ui->btnOrderHandler);
    act_CancelOrder->bind(ui->btnCancelOrder);
    act_Setting->bind(ui->btnSetting);
    act_PrintShippingListSet->bind(ui->btnPrintShippingListSet);
    act_ExportExcel->bind(ui->btnExportExcel);
    act_ResetProduct->bind(ui->bnResetProduct);

    pmSearchResult->addAction(act_OrderHandler);
    pmSearchResult->addAction(act_CancelOrder);
    pmSearchResult->addAction(act_GetOrderSeatInfo);
    pmSearchResult->addAction(act_ChangeSeat);
    pmSearchResult->addSeparator();
    pmSearchResult->addAction(act_ModifiyOrderCustomerInfo);
    pmSearchResult->addSeparator();
    pmSearchResult->addAction(act_PrintShippingList);
    pmSearchResult->addSeparator();
    pmSearchResult->addAction(act_PrintNote);
    pmSearchResult->addSeparator();
    pmSearchResult->addAction(act_SetTitle);
    // Gives buttons and menu items their first enabled state, now that their update handlers are
    // set.
    m_actions->updateAll();
}

// ---- show time ------------------------------------------------------------------------

void TUIOrderHandler::showEvent(QShowEvent* event) {
    // Qt sends a show event each time a hidden widget is shown again. The m_shown flag lets
    // FormShow be scheduled once, since a second run would wipe the clerk's input and reset the
    // combos.
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The host hands the context over right after showing the screen.
    QTimer::singleShot(0, this, &TUIOrderHandler::FormShow);
}

// Just stores the new context. Searches and the split command read _odrHContext when they run and
// so pick it up, but privileges and combo lists loaded by FormShow are not reloaded here.
void TUIOrderHandler::SnapInContextChange(TQELCSnapIn* sender) {
    _odrHContext.SetAsString(sender->Context());
}

void TUIOrderHandler::FormShow() {
    runShowingErrors([&] {
        HourglassCursor hourglass;
        m_privileges->InitialGetPrivileges(_odrHContext.AsString(), QStringLiteral("2"));
        odrHDataProvider().GetConnectKpxByDB(m_connectKpxByDB);
        SPOrderHandler = m_privileges.get();
        member::_QELContext.SetAsString(_odrHContext.AsString());
        InitialUIElement();
    });
}

void TUIOrderHandler::InitialUIElement() {
    // The combo rows are added in the order of m_orderFrom and without a blank row, so row n is
    // m_orderFrom[n]. RefreshSearchConditon relies on that when it turns the current index into a
    // code.
    _GetOrderFromTypeInfoArr(m_orderFrom);
    ui->cbOrderFrom->clear();
    for (const auto& from : m_orderFrom)
        ui->cbOrderFrom->addItem(from.Name, from.Code);
    ui->cbOrderFrom->setCurrentIndex(ui->cbOrderFrom->count() > 0 ? 0 : -1);

    ui->cbIdentityType->clear();
    // The blank first row stands for no choice. It shifts the entries by one, so row 1 is element
    // 0 of the type array; the same holds for the customer types below.
    ui->cbIdentityType->addItem(QString());
    for (const auto& type : member::_GetCertificateTypeInfoArr_KRV())
        ui->cbIdentityType->addItem(type.IdentTypeName, type.CertificateType);
    ui->cbIdentityType->setCurrentIndex(0);

    ui->cbCustomerType->clear();
    ui->cbCustomerType->addItem(QString());
    for (const auto& type : member::_GetCustomerTypeInfoArr_KRV())
        ui->cbCustomerType->addItem(type.Name, type.Code);
    ui->cbCustomerType->setCurrentIndex(0);

    ui->cbOrderStatus->clear();
    for (const auto& status : _GetOrderStatusTypeInfoArr())
        ui->cbOrderStatus->addItem(status.Name, status.Code);
    ui->cbOrderStatus->setCurrentIndex(0);

    // Has to follow the item setup in the constructor, as it applies the stored time setting and
    // enables or disables the expiry fields. The two statements after it then put the expiry
    // filter back to no limit.
    InitialOrderTime();

    ui->cbSeachFailTime->setCurrentIndex(ui->cbSeachFailTime->findText(kNoLimit));
    SetFailPickersUnlimited(true);

    // The titles are loaded and sorted before RebuildColumns, because the model and the tree
    // header both take their columns from this list.
    GetOrderTitlesShowSetByXML(m_titles);
    SortOrderTitleInfoList(m_titles);
    RebuildColumns();

    for (QLineEdit* edit : {ui->etCode, ui->etCustomerName, ui->etPhoneNumber,
                            ui->etCellPhoneNumber, ui->etProductName})
        edit->clear();
    SetResultCaption(QStringLiteral("查询结果："));

    // With an unlimited order time, ValidateSearchCondition insists on a show, so the clerk is
    // asked for one at once. This must come after the edits are cleared above, or the chosen names
    // would vanish from the box.
    if (ui->cbSeachTimeDefine->currentText() == kNoLimit)
        bnSearchProductClick();

    // Both channel lists are kept in datasets as well as combos, because dblkcbbClick later
    // filters cdsChannelCom and fills its combo again without another query. The key "-1" is
    // preselected and is treated as no restriction when searching.
    DataPacket channels;
    odrHOrderInfoDataProvider().GetChannelComMan(channels);
    cdsChannel->SetData(std::move(channels));
    FillChannelComboBox(ui->dblkcbb, *cdsChannel, "CHANNEL_CODE", "CHANNEL_NAME",
                        QStringLiteral("-1"));
    DataPacket companies;
    odrHOrderInfoDataProvider().GetChannelCom(companies);
    cdsChannelCom->SetData(std::move(companies));
    FillChannelComboBox(ui->dblkcbb_ChannelCom, *cdsChannelCom, "CHANNEL_COM_CODE",
                        "CHANNEL_COM_NAME", QStringLiteral("-1"));
    m_actions->updateAll();
}

// ---- order time and expiry windows ------------------------------------------------------

void TUIOrderHandler::SetFailPickersUnlimited(bool unlimited) {
    SetPickerUnlimited(ui->dtpBeginFailDate, unlimited);
    SetPickerUnlimited(ui->dtpEndFailDate, unlimited);
}

void TUIOrderHandler::InitialOrderTime() {
    // Runs at start-up and again after the settings dialog is accepted, so the stored setting
    // replaces whatever order time the clerk had entered.
    m_orderTime->ShowSetting(LoadOrderTimeSettingFromConfigFile(m_orderTime->Section()));
    QString validDay;
    const bool withExpiry =
        odrHOrderInfoDataProvider().IsOrderVaildDay(validDay) == QLatin1String("Y");
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->lblFailTime, ui->cbSeachFailTime, ui->dtpBeginFailDate,
                                         ui->dtpEndFailDate, ui->lblFailTimeTo})
        w->setEnabled(withExpiry);
    // The enabling loop above touches the date pickers too, so their unlimited state is set again
    // afterwards from the combo's text.
    if (withExpiry)
        SetFailPickersUnlimited(ui->cbSeachFailTime->currentText() != kCustomDefine);
}

void TUIOrderHandler::cbSeachTimeDefineChange() {
    m_orderTime->DefineChanged();
}

void TUIOrderHandler::cbSeachFailTimeChange() {
    // Any text other than the custom one makes both pickers unlimited. The custom choice starts
    // from yesterday to today, so on 10 May the pickers show 9 May and 10 May.
    if (ui->cbSeachFailTime->currentText() != kCustomDefine) {
        SetFailPickersUnlimited(true);
        return;
    }
    SetFailPickersUnlimited(false);
    const QDate today = QDate::currentDate();
    ui->dtpBeginFailDate->setDate(today.addDays(-1));
    ui->dtpEndFailDate->setDate(today);
}

// ---- customer and channel ---------------------------------------------------------------

void TUIOrderHandler::FillChannelComboBox(QComboBox* combo, ClientDataSet& data,
                                          const char* keyField, const char* listField,
                                          const QString& selectKey) {
    // Clearing and filling a combo changes its current index. The blocker keeps those steps from
    // reaching slots while the list is half built.
    const QSignalBlocker block(combo);
    combo->clear();
    // Walks the dataset with its cursor and leaves it at the end. Rows hidden by an active filter
    // are skipped, which is how dblkcbbClick narrows the company list.
    for (data.First(); !data.Eof(); data.Next())
        combo->addItem(data.FieldByName(QLatin1String(listField)).AsString(),
                       data.FieldByName(QLatin1String(keyField)).AsString());
    // If the key is not among the rows, findData returns -1 and the combo is left without a
    // selection. LookupKey then gives an empty string.
    combo->setCurrentIndex(combo->findData(selectKey));
}

QString TUIOrderHandler::LookupKey(const QComboBox* combo) {
    return combo->currentIndex() >= 0 ? combo->currentData().toString() : QString();
}

void TUIOrderHandler::cbCustomerTypeChange() {
    // The channel goes back to "-1" on every change of customer type, before the list is enabled
    // or disabled. RefreshSearchConditon reads this combo even when it is disabled, so an old
    // channel would otherwise go on limiting the search unseen.
    ui->dblkcbb->setCurrentIndex(ui->dblkcbb->findData(QStringLiteral("-1")));
    ui->dblkcbb->setEnabled(ui->cbCustomerType->currentIndex() == 1);
}

void TUIOrderHandler::dblkcbbClick() {
    const QString channel = LookupKey(ui->dblkcbb);
    if (channel.isEmpty() || channel == QLatin1String("-1"))
        return;
    // The second half of the filter keeps the "-1" row whatever the channel, so the refilled combo
    // still has its default entry. For channel 7 the list holds the companies of channel 7 plus
    // that row.
    cdsChannelCom->SetFilter(
        QStringLiteral("CHANNEL_CODE = %1 or CHANNEL_COM_CODE = '-1'").arg(sqlLiteral(channel)));
    cdsChannelCom->SetFiltered(true);
    FillChannelComboBox(ui->dblkcbb_ChannelCom, *cdsChannelCom, "CHANNEL_COM_CODE",
                        "CHANNEL_COM_NAME", QStringLiteral("-1"));
}

// ---- show search --------------------------------------------------------------------------

void TUIOrderHandler::bnSearchProductClick() {
    TSelectedProducts selected;
    TUIOrderHandlerSearchProduct dialog(this);
    // A cancelled dialog leaves the earlier choice of shows untouched.
    if (!ChooseProducts(dialog, selected))
        return;
    m_productCodes = selected.ProductCodes;
    m_productNames = selected.ProductNames;
    ui->etProductName->setText(m_productNames);
}

// ---- validation and condition ---------------------------------------------------------------

void TUIOrderHandler::ValidateSearchCondition() {
    // Checks run in this order and the first failure throws, so one message appears at a time. The
    // condition type in the exception tells act_SearchOrderByDetailExecute which input to focus.
    if (ui->cbOrderFrom->currentText().isEmpty())
        throw EodrSearchCondition(
            QStringLiteral("订单来源为空，无法查询相关的订单信息，请于管理员联系！"),
            EOrderFromRequired);
    // A search needs at least one bound: either a limited order time or chosen shows.
    if (m_orderTime->IsUnlimited() && m_productCodes.isEmpty())
        throw EodrSearchCondition(QStringLiteral("演出信息为空，请选择演出！"), EProductRequired);
    // The privilege object decides which customer details are compulsory. Names and phone numbers
    // are trimmed first, so a box holding just spaces counts as empty.
    if (m_privileges->MustHaveNameInSearch() && ui->etCustomerName->text().trimmed().isEmpty())
        throw EodrSearchCondition(QStringLiteral("订单详细查询检索条件必须包含顾客姓名！"),
                                  ECustomerNameRequired);
    if (m_privileges->MustHavePhoneOrCellPhoneInSearch() &&
        ui->etPhoneNumber->text().trimmed().isEmpty() &&
        ui->etCellPhoneNumber->text().trimmed().isEmpty())
        throw EodrSearchCondition(QStringLiteral("订单详细查询检索条件必须包含顾客电话或手机！"),
                                  EPhoneOrCellPhoneRequired);
    // Both parts are needed here, a type below the blank row and a number, although the search
    // itself accepts either one alone when this privilege rule is off.
    if (m_privileges->MustHaveIDNumberInSearch() &&
        (ui->cbIdentityType->currentIndex() <= 0 || ui->etIndentityNumber->text().isEmpty()))
        throw EodrSearchCondition(QStringLiteral("订单详细查询检索条件必须包含顾客证件信息！"),
                                  EIDRequired);
}

void TUIOrderHandler::RefreshSearchConditon() {
    TOrderHandlerSearchCondition& c = m_condition;
    // Starting from a fresh condition keeps values of the previous search from leaking in, for
    // instance old dates when the order time is now unlimited.
    c = TOrderHandlerSearchCondition();
    c.ProductCodes = m_productCodes;

    // Row 0 is the blank entry, so the array index is the row minus one: row 2 reads
    // customerTypes[1]. Row 0, no selection (-1) or a row beyond the array gives an empty code,
    // which sets the ignore flag further down. Certificate types work the same way.
    const int customerType = ui->cbCustomerType->currentIndex();
    const auto& customerTypes = member::_GetCustomerTypeInfoArr_KRV();
    c.CustomerType = customerType >= 1 && customerType <= customerTypes.size()
                         ? customerTypes[customerType - 1].Code
                         : QString();
    const int certificateType = ui->cbIdentityType->currentIndex();
    const auto& certificateTypes = member::_GetCertificateTypeInfoArr_KRV();
    c.CertificateType = certificateType >= 1 && certificateType <= certificateTypes.size()
                            ? certificateTypes[certificateType - 1].CertificateType
                            : QString();

    const auto& statuses = _GetOrderStatusTypeInfoArr();
    // This combo has no blank row, so its index is used directly. An index outside the array gives
    // an empty code and the status is ignored.
    const int status = ui->cbOrderStatus->currentIndex();
    c.OrderStatus = status >= 0 && status < statuses.size() ? statuses[status].Code : QString();
    const int from = ui->cbOrderFrom->currentIndex();
    c.OrderFrom = ui->cbOrderFrom->count() == 0            ? QStringLiteral("-1")
                  : from >= 0 && from < m_orderFrom.size() ? m_orderFrom[from].Code
                                                           : QString();
    // Online orders keep their own codes for unhandled and cancelled.
    if (c.OrderFrom == QLatin1String("3")) {
        // The status combo offers one set of codes for every source, so the two are translated
        // here: source "3" with status "B" is searched as "N", and "C" as "U". Other statuses pass
        // unchanged.
        if (c.OrderStatus == QLatin1String("B"))
            c.OrderStatus = QStringLiteral("N");
        else if (c.OrderStatus == QLatin1String("C"))
            c.OrderStatus = QStringLiteral("U");
    }

    c.CustomerName = ui->etCustomerName->text();
    c.Tel = ui->etPhoneNumber->text();
    c.CellPhone = ui->etCellPhoneNumber->text();
    c.IdentCode = ui->etIndentityNumber->text();
    c.MemberCardNo = ui->etMemberCardNo->text();
    c.Comment = ui->edt_comment->text();
    c.ChannelComCode = ui->dblkcbb_ChannelCom->currentText().isEmpty()
                           ? QString()
                           : LookupKey(ui->dblkcbb_ChannelCom).trimmed();
    c.ChannelCode = ui->dblkcbb->currentText().isEmpty() ? QString() : LookupKey(ui->dblkcbb);

    const QString none = QStringLiteral("-1");
    // The flags are worked out from the final values above, so they must come after them,
    // including the status translation. A set flag marks its field as not part of the search.
    c.IgnoreProduct = c.ProductCodes.isEmpty();
    c.IgnoreCustomerType = c.CustomerType.isEmpty();
    c.IgnoreOrderStatus = c.OrderStatus.isEmpty();
    c.IgnoreOrderFrom = c.OrderFrom.isEmpty();
    c.IgnoreCustomerName = c.CustomerName.isEmpty();
    c.IgnoreTel = c.Tel.isEmpty();
    c.IgnoreCellPhone = c.CellPhone.isEmpty();
    // Identity is ignored when both type and number are empty; either one alone takes part in the
    // search.
    c.IgnoreIdentity = c.CertificateType.isEmpty() && c.IdentCode.isEmpty();
    c.IgnoreMemberCardNo = c.MemberCardNo.isEmpty() || c.MemberCardNo == none;
    // The "-1" row of the channel lists means no restriction, so it is handled like an empty code.
    c.IgnoreChannelCom = c.ChannelComCode.isEmpty() || c.ChannelComCode == none;
    c.IgnoreChannel = c.ChannelCode.isEmpty() || c.ChannelCode == none;
    c.IgnoreComment = c.Comment.isEmpty();

    // The begin and end times are filled just for a limited window. With the flag set they keep
    // the defaults of the fresh condition.
    c.IgnoreOrderTime = m_orderTime->IsUnlimited();
    if (!c.IgnoreOrderTime) {
        c.BeginOrderTime = m_orderTime->Begin();
        c.EndOrderTime = m_orderTime->End();
    }
    c.IgnoreFailTime = ui->cbSeachFailTime->currentText() == kNoLimit;
    if (!c.IgnoreFailTime) {
        // Both bounds are plain dates carried at midnight, whereas the order time above has a time
        // of day.
        c.BeginFailDate = QDateTime(ui->dtpBeginFailDate->date(), QTime(0, 0));
        c.EndFailDate = QDateTime(ui->dtpEndFailDate->date(), QTime(0, 0));
    }

    c.OtherGroupScope = m_privileges->CanSeachOtherGroupOrders();
    c.UserScope = _odrHContext.UserScope;
    c.OwnerCode = _odrHContext.OwnerCode;
    // A negative scope from the privilege object selects the owner code as the scope group; zero
    // or more selects the user's own group code.
    c.ScopeGroupCode = c.OtherGroupScope < 0 ? _odrHContext.OwnerCode : _odrHContext.GroupCode;
}

// ---- searches ---------------------------------------------------------------------------------

void TUIOrderHandler::BitBtn1Click() {
    // Page 1 holds the precise search and every other index means the detailed one. The button,
    // the Enter key and a finished split all come through here, so they follow the page in view.
    if (ui->pc_SearchKind->currentIndex() == 1)
        act_SearchOrderByPrecision->execute();
    else
        act_SearchOrderByDetail->execute();
}

void TUIOrderHandler::act_SearchOrderByPrecisionExecute() {
    {
        HourglassCursor hourglass;
        ClearSearchResult();
        const QString code = ui->etCode->text();
        const QString password = ui->etOrderPassWord->text();
        runShowingErrors([&] {
            if (!code.isEmpty() && !password.isEmpty())
                ShowWarningMessage(QStringLiteral("订单精确查询时,订单号和订单密码不能同时输入!"),
                                   texts::kWarningTitle);
            else if (!code.isEmpty())
                BindSearchResult(odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(code));
            else
                BindSearchResult(odrHOrderInfoDataProvider().SearchOrderHandlerInfoExPS(password));
        });
    }
    for (QLineEdit* edit : {ui->etCode, ui->etOrderPassWord}) {
        if (!edit->text().isEmpty()) {
            edit->selectAll();
            edit->setFocus();
        }
    }
}

void TUIOrderHandler::act_SearchOrderByDetailExecute() {
    HourglassCursor hourglass;
    try {
        ValidateSearchCondition();
    } catch (const EodrSearchCondition& e) {
        ShowErrorMessage(e.message(), texts::kErrorTitle);
        switch (e.ConditionType()) {
        case ECustomerNameRequired:
            ui->etCustomerName->setFocus();
            break;
        case EPhoneOrCellPhoneRequired:
            (ui->etPhoneNumber->text().trimmed().isEmpty() ? ui->etPhoneNumber
                                                           : ui->etCellPhoneNumber)
                ->setFocus();
            break;
        case EIDRequired:
            if (ui->cbIdentityType->currentIndex() <= 0)
                ui->cbIdentityType->setFocus();
            else
                ui->etIndentityNumber->setFocus();
            break;
        case EProductRequired:
            ui->bnSearchProduct->setFocus();
            break;
        case EOrderFromRequired:
            ui->cbOrderFrom->setFocus();
            break;
        }
        return;
    }
    runShowingErrors([&] {
        ClearSearchResult();
        RefreshSearchConditon();
        BindSearchResult(odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(m_condition));
    });
}

// An emptied list takes its totals and caption with it: the last search's totals
// over an empty tree would be plainly wrong.
void TUIOrderHandler::ClearSearchResult() {
    m_model->Clear();
    m_seatTotal = 0;
    m_moneyTotal = 0;
    SetResultCaption(QStringLiteral("查询结果："));
}

// Takes ownership of the provider's list and copies its records into rows for the model, passing
// the total fields along. The list is freed before the model takes over, so the rows must not
// refer back to it.
void TUIOrderHandler::BindSearchResult(std::unique_ptr<TodrHOrderInfoList> orders) {
    TOrderResultModel::Records rows = CopyOrderRecords(*orders, m_seatTotal, m_moneyTotal);
    orders.reset();
    m_model->SetOrders(std::move(rows));
    // The clerk's chosen sort outlives a search, so new rows are sorted at once; -1 means the
    // provider's order stays.
    if (m_sortColumn >= 0)
        m_model->sort(m_sortColumn, m_sortOrder);
    RefreshPromptForSearchResult(m_model->OrderCount());
    m_actions->updateAll();
}

// ---- result caption
// ------------------------------------------------------------------------------

void TUIOrderHandler::SetResultCaption(const QString& caption, bool notFound) {
    orderdesk::SetResultCaption(*ui->rlSearchResult, caption, notFound);
}

void TUIOrderHandler::RefreshPromptForSearchResult(int count) {
    bool notFound = false;
    const QString caption = SearchResultCaption(count, m_seatTotal, m_moneyTotal, notFound);
    SetResultCaption(caption, notFound);
}

void TUIOrderHandler::vstSearchResultChange() {
    // With nothing selected the record passed here is null, so SelectedOrderCaption has to handle
    // that. The totals still cover the whole result.
    SetResultCaption(SelectedOrderCaption(GetSelectedOrderInfo(), m_seatTotal, m_moneyTotal));
    m_actions->updateAll();
}

TodrHOrderInfoRecord* TUIOrderHandler::GetSelectedOrderInfo() const {
    // Returns null without a selection, and the first row if several are selected. The record
    // comes from the model, so fetch it again for each command and do not keep the pointer across
    // a search, which replaces the rows.
    const QModelIndexList rows = ui->vstSearchResult->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    return m_model->Order(rows.first());
}

QString TUIOrderHandler::SelectedOrderHint() const {
    return OrderSeatHint(GetSelectedOrderInfo());
}

// ---- columns and sorting -----------------------------------------------------------------------

void TUIOrderHandler::RebuildColumns() {
    // The sort is stored as a column number, and a new title list can put another field at that
    // number. Dropping the sort avoids ordering the next result by the wrong field.
    m_sortColumn = -1;
    ui->vstSearchResult->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_model->SetTitles(m_titles);
    RefreshColumns_vstSearchResult(*ui->vstSearchResult, m_titles);
}

void TUIOrderHandler::vstSearchResultHeaderClick(int column) {
    QHeaderView* header = ui->vstSearchResult->header();
    // A click outside the sortable columns drops the sort mark. The rows stay as they are, and the
    // next search is shown in the order the provider gives.
    if (column < 0 || column > kOrderTitleCount - 1 || column >= m_model->columnCount()) {
        m_sortColumn = -1;
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    // A repeated click turns the direction round, and a new column starts ascending. Clicking
    // column 3 twice gives ascending, then descending; clicking column 5 after that gives
    // ascending again.
    if (column == m_sortColumn) {
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        m_sortColumn = column;
        m_sortOrder = Qt::AscendingOrder;
    }
    header->setSortIndicator(m_sortColumn, m_sortOrder);
    m_model->sort(m_sortColumn, m_sortOrder);
}

// ---- dialogs and seats
// ----------------------------------------------------------------------------

void TUIOrderHandler::act_SettingExecute() {
    if (ShowOrderHandlerSettingDialog(this)) {
        runShowingErrors([&] { InitialOrderTime(); });
    }
}

void TUIOrderHandler::act_SetTitleExecute() {
    // The dialog is given m_titles itself, so once it is accepted the columns are rebuilt from the
    // same list.
    if (ShowOrderTitleSettingDialog(m_titles, *ui->vstSearchResult, this))
        RebuildColumns();
}

void TUIOrderHandler::act_GetOrderSeatInfoExecute() {
    TodrHOrderInfoRecord* order = GetSelectedOrderInfo();
    if (!order)
        return;
    HourglassCursor hourglass;
    runShowingErrors([&] { order->GetSeatInfo(); });
}

// "拆分订单": only a reserved order of more than one seat opens the split screen;
// after a split the list is searched again.
void TUIOrderHandler::act_ChangeSeatExecute() {
    const TodrHOrderInfoRecord* order = GetSelectedOrderInfo();
    if (!order)
        return;
    const bool loaded = runShowingErrors([&] {
        HourglassCursor hourglass;
        // The dataset is created on first use and its contents are replaced on later calls. As a
        // child of the screen it is deleted along with it.
        if (!cdsOrderInfo) {
            cdsOrderInfo = new ClientDataSet(this);
            cdsOrderInfo->setObjectName(QStringLiteral("cdsOrderInfo"));
        }
        // The order is read again from the database, so its present state decides and not the
        // status shown in the list. The arg() call with three values fills the markers in one
        // pass, so a "%2" inside a value is not expanded again.
        cdsOrderInfo->SetData(TCADBPipe2().GetData(
            _odrHContext.AsString(),
            QStringLiteral("select * from QEL_ORDER_SHOW where NODECODE='%1' and "
                           "ORDERSTATUS='B' and ORDERCODE='%2' and PRODUCTCODE='%3'")
                .arg(sqlQuote(_odrHContext.NodeCode), sqlQuote(order->OrderCode),
                     sqlQuote(order->ProductCode))));
    });
    if (!loaded)
        return;
    // The query asks for status "B", so an order that has since been collected or cancelled yields
    // no row and stops here.
    if (cdsOrderInfo->RecordCount() != 1) {
        ShowWarningMessage(QStringLiteral("该订单为非预订状态，不可拆分！"), texts::kWarningTitle);
        return;
    }
    if (cdsOrderInfo->FieldByName(QStringLiteral("SEATCOUNT")).AsInteger() == 1) {
        ShowWarningMessage(QStringLiteral("该订单只剩一个座位，不可拆分！"), texts::kWarningTitle);
        return;
    }
    int result = QDialog::Rejected;
    {
        // The screen lives on the stack of this block. The global pointer is set before the screen
        // gets its context and order, and reset before the block destroys it.
        TUIOrderHandlerChangeSeat screen(this);
        UIOrderHandlerChangeSeat = &screen;
        screen.SnapIn->SetContext(_odrHContext.AsString());
        screen.SetOrderInfo(cdsOrderInfo->Data());
        result = runModal(screen);
        UIOrderHandlerChangeSeat = nullptr;
    }
    // Repeats the search for the page in view with the conditions now entered, after the split
    // screen is gone. A cancelled split leaves the list as it is.
    if (result == QDialog::Accepted)
        BitBtn1Click();
}

void TUIOrderHandler::ShowSearchResultMenu(const QPoint& pos) {
    // The menu shares its actions with the buttons, so their state is brought up to date with the
    // selection before it opens. The position is relative to the tree's viewport, hence the
    // mapping from there.
    m_actions->updateAll();
    pmSearchResult->popup(ui->vstSearchResult->viewport()->mapToGlobal(pos));
}

// ---- keyboard and hints
// ------------------------------------------------------------------------------

void TUIOrderHandler::keyPressEvent(QKeyEvent* event) {
    // "查询订单" is the screen's default button.
    if (isEnterKey(event) && event->modifiers() == Qt::NoModifier) {
        // Enter arrives here when the focused child has not used it up. With a modifier such as
        // Ctrl it goes on to the base class.
        BitBtn1Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TUIOrderHandler::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (isEnterKey(key)) {
        if (watched == ui->etCode || watched == ui->etOrderPassWord) {
            act_SearchOrderByPrecision->execute();
            // Returning true ends the handling of the key. If it went on, the line edit would pass
            // Enter up to keyPressEvent and a second search would start.
            return true;
        }
        if (watched == ui->etPhoneNumber || watched == ui->etIndentityNumber) {
            act_SearchOrderByDetail->execute();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qel::orderdesk

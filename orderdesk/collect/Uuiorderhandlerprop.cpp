#include "Uuiorderhandlerprop.h"
#include "ui_Uuiorderhandlerprop.h"

#include "core/datetimetext.h"
#include "core/texts.h"
#include "orderpurchase.h"
#include "outside/member/memberagent.h"
#include "outside/saleticket/ticketface.h"
#include "ui/actionlist.h"
#include "ui/errorfunnel.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/uiseams.h"
#include "Uuimodifycustomerinfo.h"
#include "Uuiorderhandlerreconcileprinterror.h"

#include <QCloseEvent>
#include <QHeaderView>

namespace qel::orderdesk {

namespace {

const QString kNetworkFault =
    QStringLiteral("网络故障，无法查询到会员卡里的金额，请与管理员联系！");

// Formats an amount with two decimals and the currency unit, so 35 becomes 35.00元.
QString money(double value) {
    return QString::asprintf("%0.2f元", value);
}

bool isMemberCard(const QString& code) {
    return code == QLatin1String("M");
}

} // namespace

TUIOrderHandlerProp::TUIOrderHandlerProp(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TUIOrderHandlerProp>()),
      m_actions(new ActionList(this)), QELTicketFace(new saleticket::TQELTicketFace(this)) {
    ui->setupUi(this);
    m_actions->setObjectName(QStringLiteral("ActionList1"));
    for (const auto& [column, width] : {std::pair{0, 200}, {1, 100}, {2, 100}, {3, 246}})
        ui->vstSeatInfo->setColumnWidth(column, width);
    ui->vstSeatInfo->header()->setStretchLastSection(false);
    ui->lblCreditCompany->hide();
    ui->DBLCB_CreditCompany->hide();
    // Stays disabled unless SetPrintShippingListAction binds an action to it.
    ui->btnPrintShippingList->setEnabled(false);
    connect(ui->cbPayMode, &QComboBox::currentIndexChanged, this,
            &TUIOrderHandlerProp::cbPayModeChange);
    // The actions bind to buttons, so this has to follow setupUi.
    CreateActions();
    resize(760, 660);
}

TUIOrderHandlerProp::~TUIOrderHandlerProp() = default;

void TUIOrderHandlerProp::CreateActions() {
    act_Print = m_actions->add(QStringLiteral("act_Print"), QStringLiteral("收款出票"));
    // m_printing keeps a second collection from starting while one is running; without an order
    // there is nothing to collect.
    act_Print->setOnUpdate([this](Action& a) { a.setEnabled(m_order && !m_printing); });
    act_Print->setOnExecute([this](Action&) { act_PrintExecute(); });
    act_Print->bind(ui->btnPrint);
    act_Close = m_actions->add(QStringLiteral("act_Close"), QStringLiteral("关闭"));
    act_Close->setOnUpdate([this](Action& a) { a.setEnabled(!m_printing); });
    act_Close->setOnExecute([this](Action&) { done(QDialog::Rejected); });
    act_Close->bind(ui->btnClose);
    act_ModifiyOrderCustomerInfo = m_actions->add(QStringLiteral("act_ModifiyOrderCustomerInfo"),
                                                  QStringLiteral("修改顾客信息"));
    act_ModifiyOrderCustomerInfo->setOnUpdate([this](Action& a) {
        // A call-centre order's customer is changed only by the operator who booked it.
        a.setEnabled(m_order && !m_printing &&
                     (m_order->OrderFrom.Code != QLatin1String("2") ||
                      m_order->CreateUser == _odrHContext.UserCode));
    });
    act_ModifiyOrderCustomerInfo->setOnExecute(
        [this](Action&) { act_ModifiyOrderCustomerInfoExecute(); });
    act_ModifiyOrderCustomerInfo->bind(ui->btnModifiyOrderCustomerInfo);
}

void TUIOrderHandlerProp::SetPrintShippingListAction(Action* action) {
    // A null action is accepted and leaves the button as the constructor set it.
    if (action)
        action->bind(ui->btnPrintShippingList);
}

// ---- show -------------------------------------------------------------------------------

void TUIOrderHandlerProp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can get several show events, and a second fill would throw away the operator's
    // payment choice. The flag is set before the fill, so a fill that fails is not repeated
    // either. The order must therefore be in place before the first show.
    if (m_initialized)
        return;
    m_initialized = true;
    runShowingErrors([this] { InitializeUIElement(); });
    m_actions->updateAll();
}

void TUIOrderHandlerProp::InitializeUIElement() {
    if (!m_order)
        return;
    const TodrHOrderInfoRecord& o = *m_order;
    setWindowTitle(QStringLiteral("订单取票") + QLatin1Char(' ') + o.ProductName +
                   QLatin1Char(' ') +
                   o.ProductHappenTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    ui->lblOrderCode->setText(QStringLiteral("订单号：") + o.OrderCode);
    // An order without a valid booking time leaves this label untouched.
    if (o.OrderTime.isValid())
        ui->lblOrderTime->setText(QStringLiteral("预订时间：") +
                                  o.OrderTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    ui->lblOrderFrom->setText(QStringLiteral("订单来源：") + o.OrderFrom.Name);
    ui->lblSaleClass->setText(QStringLiteral("销售政策：") + o.SaleClassName);
    ui->lblTotalMoney->setText(QStringLiteral("总金额：") + money(o.Receivables));
    ui->lblForeBookMoney->setText(QStringLiteral("预付金额：") + money(o.ForeBookMoney));
    // The amount still due is the total less the prepayment: 120.00 with 40.00 prepaid shows
    // 80.00.
    ui->lblReceivables->setText(QStringLiteral("应收金额：") +
                                money(o.Receivables - o.ForeBookMoney));
    ui->lblSeatCount->setText(QStringLiteral("总张数：") + QString::number(o.SeatCount) +
                              QStringLiteral("张"));
    ui->lblCustomerType->setText(QStringLiteral("顾客类别：") + o.CustomerType.Name);
    ShowCustomerInfo();

    ui->vstSeatInfo->clear();
    // The tree owns the rows created here. Their number later becomes the range of the progress
    // bar, so there must be one row for each seat.
    for (const auto& seat : m_order->GetSeatInfo())
        new QTreeWidgetItem(ui->vstSeatInfo,
                            {seat->SectionName, seat->FloorName, seat->RowName, seat->SeatNo});

    m_payModes = odrHDataProvider().GetPayModes(o.OrderFrom.Code);
    {
        // Filling the box changes its current index, which would run cbPayModeChange for passing
        // states. Signals are held back in this block and the handler is called once after it,
        // when the final choice stands.
        const QSignalBlocker block(ui->cbPayMode);
        ui->cbPayMode->clear();
        for (const TPayModeItem& mode : m_payModes)
            ui->cbPayMode->addItem(mode.Name, mode.Code);
        // An empty list selects nothing (-1); otherwise the first mode is the default.
        int chosen = m_payModes.isEmpty() ? -1 : 0;
        // A fee member pays with the card unless the operator chooses otherwise.
        if (o.ISFeeMember == QLatin1String("Y")) {
            const int card = TodrHDataProvider::GetFeeMemberPayModes(m_payModes);
            // The result is used as an index into m_payModes. 0 is already the default and a
            // negative value selects nothing useful, so only a later position changes the choice:
            // 2 selects the third mode, while 0 or -1 keeps the first.
            if (card > 0)
                chosen = card;
        }
        ui->cbPayMode->setCurrentIndex(chosen);
    }
    cbPayModeChange();
}

// Kept apart from InitializeUIElement so that these labels can be refreshed alone after the
// customer was edited. It needs an order and does not check for one.
void TUIOrderHandlerProp::ShowCustomerInfo() {
    const TodrHOrderInfoRecord& o = *m_order;
    ui->lblCustomerName->setText(QStringLiteral("姓名：") + o.CustomerName);
    ui->lblTel->setText(QStringLiteral("电话：") + o.CustomerTel);
    ui->lblCellPhone->setText(QStringLiteral("手机：") + o.CustomerCellPhone);
    ui->lblCertificateType->setText(QStringLiteral("证件类型：") + o.CertificateType.IdentTypeName);
    ui->lblCertificateNo->setText(QStringLiteral("证件号码：") + o.IdentCode);
    ui->lblShippingWay->setText(QStringLiteral("配送方式：") + o.ShippingWay.Name);
    ui->lblShippingAddress->setText(QStringLiteral("配送地址：") + o.FetchAddress);
    ui->lblInvoiceHead->setText(QStringLiteral("订单发票抬头：") + o.InvoiceHead);
    ui->lblShippingComment->setText(QStringLiteral("配送单备注：") + o.ShippingComment);
}

// Gives an empty code when no mode is selected, which matches none of the codes compared in this
// dialog.
QString TUIOrderHandlerProp::ChosenPayModeCode() const {
    return ui->cbPayMode->currentIndex() >= 0 ? ui->cbPayMode->currentData().toString() : QString();
}

void TUIOrderHandlerProp::cbPayModeChange() {
    // The company selector is hidden first and shown again only for mode G, so each switch to
    // another mode removes it.
    ui->lblCreditCompany->hide();
    ui->DBLCB_CreditCompany->hide();
    if (ChosenPayModeCode() != QLatin1String("G"))
        return;
    runShowingErrors([this] {
        odrHDataProvider().GetCreditCompanyData();
        m_creditCompanies = odrHDataProvider().GetCreditCompanyList();
    });
    ui->DBLCB_CreditCompany->clear();
    for (const TCreditCompanyItem& company : m_creditCompanies)
        ui->DBLCB_CreditCompany->addItem(company.Name, company.Code);
    // With no companies the index is -1, which CheckPayModeSet refuses, so the credit mode cannot
    // be used without a company.
    ui->DBLCB_CreditCompany->setCurrentIndex(m_creditCompanies.isEmpty() ? -1 : 0);
    ui->lblCreditCompany->show();
    ui->DBLCB_CreditCompany->show();
}

// ---- checks before anything is charged ------------------------------------------------------

bool TUIOrderHandlerProp::CheckPayModeSet() {
    const QString code = ChosenPayModeCode();
    if (code == QLatin1String("G")) {
        if (ui->DBLCB_CreditCompany->isHidden() || ui->DBLCB_CreditCompany->currentIndex() < 0) {
            ShowPromptMessage(QStringLiteral("支付方式选择挂账，请选择挂账公司！"),
                              texts::kHintTitle);
            return false;
        }
        m_creditCompanyCode = ui->DBLCB_CreditCompany->currentData().toString();
    }
    if (!isMemberCard(code))
        return true;
    return CheckMemberCard();
}

// Checks the order's member first, then asks the operator, and only after a yes queries the member
// system. True therefore means that the card is usable, the operator agreed and m_memberInfo holds
// a freshly fetched record.
bool TUIOrderHandlerProp::CheckMemberCard() {
    const QString& id = m_order->MemberID;
    bool number = false;
    const qint64 value = id.trimmed().toLongLong(&number);
    // The ID must be a whole number of 0 or more and the order must be marked as a fee member's.
    // An ID of 1024 passes, while an empty one, -1 and A12 are refused. Spaces around the number
    // are ignored in this test only; the query gets the ID as it stands.
    if (id.trimmed().isEmpty() || (number && value < 0) || !number ||
        m_order->ISFeeMember != QLatin1String("Y")) {
        ShowWarningMessage(QStringLiteral("不是有效的储值会员，请选择其它的支付方式！"),
                           texts::kWarningTitle);
        return false;
    }
    if (ShowConfirmMessage(QStringLiteral("消费将从会员卡里扣除金额，您确认要购买吗?"),
                           texts::kConfirmTitle) != kMessageYes)
        return false;
    // A balance that could not be fetched is no balance of 0: nothing is charged.
    return GetOrderMemberInfo(id);
}

bool TUIOrderHandlerProp::GetOrderMemberInfo(const QString& memberID) {
    // Cleared before the query and set only after all fields are filled, so a failed lookup cannot
    // leave an earlier member's balance marked as valid for doPrintTickets.
    m_memberFetched = false;
    member::TQueryUserInfoConditionRecord_KRV condition;
    condition.MemberID = memberID;
    condition.UseMemberID = !memberID.isEmpty();
    member::TMemberUserInfoList_KRV members;
    try {
        // The member module keeps its own login context, which is set from the order desk's before
        // the agent is used. An exception here or in the query is reported as a network fault.
        member::_QELContext.SetAsString(_odrHContext.AsString());
        members = member::MemberSysAgentIntf().QueryMemberUserInfo(condition, m_connectKpxByDB);
    } catch (const std::exception&) {
        ShowPromptMessage(kNetworkFault, texts::kHintTitle);
        return false;
    }
    if (members.isEmpty()) {
        ShowPromptMessage(QStringLiteral("会员系统中没有找到该会员，不能用会员卡付款！"),
                          texts::kHintTitle);
        return false;
    }
    // If several records come back, the first one counts.
    const member::TMemberUserInfoRecord_KRV& first = members.first();
    m_memberInfo.MemberID = first.MemberID;
    m_memberInfo.Balance = FormatFloat0Dot2(first.Balance);
    m_memberInfo.SwitchValue = m_connectKpxByDB;
    m_memberInfo.MemberName = first.Name;
    m_memberInfo.MemberCardNo = first.CardNo;
    m_memberFetched = true;
    return true;
}

// ---- collect and print --------------------------------------------------------------------

void TUIOrderHandlerProp::act_PrintExecute() {
    if (!m_order)
        return;
    HourglassCursor hourglass;
    // This check covers the chosen mode only; doPrintTickets makes the further check for orders
    // that were booked with the card.
    if (CheckPayModeSet())
        doPrintTickets();
}

void TUIOrderHandlerProp::doPrintTickets() {
    using saleticket::TPrintTicket_Result;
    using saleticket::TSaleAccount_Result;
    TodrHOrderInfoRecord& o = *m_order;
    saleticket::TSaleTicketCore& core = saleticket::_SaleTicketCoreIntf();
    const QString context = _odrHContext.AsString();
    const QString chosen = ChosenPayModeCode();
    const QString chosenName = ui->cbPayMode->currentText();
    // An order booked with the member card is settled with it, whatever is chosen:
    // the card's check applies then too.
    const QString settleMode = isMemberCard(o.PayModeCode) ? QStringLiteral("M") : chosen;
    if (isMemberCard(settleMode) && !isMemberCard(chosen) && !CheckMemberCard())
        return;

    // No money is taken for tickets that could not be printed.
    QString face;
    QString why;
    TPrintTicket_Result ready = TPrintTicket_Result::NoTicketFace;
    if (!runShowingErrors([&] {
            if (core.GetTicketFace(context, o.ProductCode, o.SectionCode, face))
                ready = core.CanPrintTickets(context, face, &why);
        }))
        return;
    if (ready != TPrintTicket_Result::Success) {
        ShowErrorMessage(saleticket::_ResultSaleTicketCoreMsg(ready) +
                             (why.isEmpty() ? QString() : QStringLiteral("（%1）").arg(why)),
                         texts::kErrorTitle);
        return;
    }

    QStringList seatCodes;
    if (!runShowingErrors([&] {
            for (const auto& seat : o.GetSeatInfo())
                seatCodes << seat->SeatCode;
            core.FillSeatList(pt_SeatInfoList, seatCodes, context, o.ProductCode, o.SaleClassCode,
                              o.IsGift == QLatin1String("Y"));
        }))
        return;

    m_printing = true;
    m_actions->updateAll();
    bool settled = false;
    bool collected = false;
    int closeWith = QDialog::Rejected;
    try {
        saleticket::TSaleAccountCondition& c = m_condition;
        c = {};
        c.OrderCode = o.OrderCode;
        c.PayModeCode = settleMode;
        c.CreditCompanyCode = m_creditCompanyCode;
        c.ProductOwnerGroup = o.ProductOwnerGroup;
        c.ProductCode = o.ProductCode;
        c.UserRegType = o.UserRegType;
        c.MemberID = o.MemberID;
        c.ISFeeMember = o.ISFeeMember;
        c.MemberBalance = o.ISFeeMember == QLatin1String("Y") && m_memberFetched
                              ? m_memberInfo.Balance
                              : QStringLiteral("0");
        c.Receivables = o.Receivables;
        const TSaleAccount_Result account = core.SaleAccount(context, c);
        if (account != TSaleAccount_Result::Success) {
            m_printing = false;
            ShowErrorMessage(saleticket::_ResultSaleTicketCoreMsg(account), texts::kErrorTitle);
            done(QDialog::Rejected);
            return;
        }
        settled = true;
        closeWith = QDialog::Accepted;
        o.OrderStatus.Code = QStringLiteral("A");

        core.SetProgressEvents([this] { BeforePrintTicketsHandler(); },
                               [this](const QString& t) { BeforePrintATicketHandler(t); },
                               [this](const QString& t) { AfterPrintATicketHandler(t); },
                               [this] { AfterPrintTicketsHandler(); });
        core.GetTicketFace(context, o.ProductCode, o.SectionCode, face);
        QString printTime;
        const TPrintTicket_Result printed =
            core.PrintTickets(context, o.ProductCode, o.SectionCode, face, o.SaleClassCode,
                              pt_SeatInfoList, *QELTicketFace, printTime);
        const QString reason = core.LastPrintError();
        const QString text = saleticket::_ResultSaleTicketCoreMsg(printed) +
                             (reason.isEmpty() ? QString() : QStringLiteral("（%1）").arg(reason));
        if (printed == TPrintTicket_Result::Success) {
            if (!printTime.isEmpty())
                o.OrderHandlerTime = parseDateTimeText(printTime);
            collected = true;
        } else if (printed == TPrintTicket_Result::PartlyPrinted) {
            // Once the rest is printed there, the order is as fully collected as by
            // one run, and its purchase is recorded the same way.
            TUIReconcilePrint reconcile(o, pt_SeatInfoList, *QELTicketFace, text, this);
            collected = runModal(reconcile) == QDialog::Accepted;
        } else {
            ShowErrorMessage(text, texts::kErrorTitle);
        }
    } catch (const std::exception& e) {
        // Whatever failed is said; money already taken closes with OK, and the
        // tickets not printed yet are offered in the reconcile dialog.
        showError(e);
        const bool unprinted = std::any_of(pt_SeatInfoList.cbegin(), pt_SeatInfoList.cend(),
                                           [](const auto& seat) { return !seat.Printed; });
        if (settled && unprinted) {
            TUIReconcilePrint reconcile(o, pt_SeatInfoList, *QELTicketFace,
                                        QStringLiteral("出票时出错：") + errorText(e), this);
            collected = runModal(reconcile) == QDialog::Accepted;
        }
    }
    core.SetProgressEvents({}, {}, {}, {});
    m_printing = false;
    m_actions->updateAll();

    if (collected) {
        bool post = false;
        runShowingErrors([&] { post = odrHDataProvider().NeedPostPurchaInfo(); });
        if (post && !SaveMemberSaleInfo(chosen, chosenName))
            ShowWarningMessage(QStringLiteral("会员购票信息保存失败！"), texts::kWarningTitle);
    }
    done(closeWith);
}

// Saves the purchase in one of two forms, chosen by m_connectKpxByDB: Y sends a text of named
// fields, and other values send a filled record. Both forms get the same member and print-note
// flags.
bool TUIOrderHandlerProp::SaveMemberSaleInfo(const QString& payModeCode,
                                             const QString& payModeName) {
    TodrHOrderInfoRecord& o = *m_order;
    // Order source 2 gives module 02 and source 3 gives 03; other sources pass an empty module to
    // NeedPrintNote.
    const QString module = o.OrderFrom.Code == QLatin1String("2")   ? QStringLiteral("02")
                           : o.OrderFrom.Code == QLatin1String("3") ? QStringLiteral("03")
                                                                    : QString();
    // Stays false when an exception ends the block early, so the caller treats an error like a
    // refused save.
    bool saved = false;
    runShowingErrors([&] {
        const bool printNote = odrHDataProvider().NeedPrintNote(o.MemberID, module, payModeCode);
        member::_QELContext.SetAsString(_odrHContext.AsString());
        member::TMemberSysAgent& agent = member::MemberSysAgentIntf();
        if (m_connectKpxByDB == QLatin1String("Y")) {
            const QString text = member::MemberPurchaseText(
                {{QStringLiteral("MC_MemberID"), o.MemberID},
                 {QStringLiteral("MC_Creater"), _odrHContext.UserCode},
                 {QStringLiteral("MC_WareName"), o.ProductName},
                 {QStringLiteral("MC_WareTime"), dateTimeText(o.ProductHappenTime)},
                 {QStringLiteral("MC_PlaceName"), o.PlaceName},
                 {QStringLiteral("MC_OrderSource"), QStringLiteral("O")},
                 {QStringLiteral("MC_SaleClassName"), o.SaleClassName},
                 {QStringLiteral("MC_CostType"), payModeName},
                 {QStringLiteral("MC_bPost"), o.ShippingWay.Code},
                 {QStringLiteral("MC_Address"), o.FetchAddress},
                 {QStringLiteral("MC_UserName"), o.CustomerName},
                 {QStringLiteral("MC_PhoneNumber"), o.CustomerCellPhone},
                 {QStringLiteral("MC_PostMemo"), o.ShippingComment}});
            saved =
                agent.SaveMemberPurchaseInfo(o.OrderCode, text, OrderHasMember(o), printNote, this);
        } else {
            // The record is built from the order, then the payment mode name and the current
            // operator are written over it.
            member::TMemberInfoRecord_SKRV record = MemberPurchaseRecord(o);
            record.PayModeName = payModeName;
            record.OrderHandlerUser = _odrHContext.UserCode;
            saved = agent.SaveMemberPurchaseInfo(record, OrderHasMember(o), printNote, this);
        }
    });
    return saved;
}

// ---- progress -------------------------------------------------------------------------------

void TUIOrderHandlerProp::BeforePrintTicketsHandler() {
    // One step for each seat row, so five seats give a range of 0 to 5. With no rows, the range 0
    // to 0 makes Qt show a busy bar instead.
    ui->pbPrint->setRange(0, ui->vstSeatInfo->topLevelItemCount());
    ui->pbPrint->setValue(0);
}

void TUIOrderHandlerProp::BeforePrintATicketHandler(const QString& ticketText) {
    ui->lblPrompt->setText(QStringLiteral("正在打印：") + ticketText);
    // repaint draws at once, whereas a normal update waits for the event loop, which may not run
    // while tickets are printing.
    ui->lblPrompt->repaint();
}

void TUIOrderHandlerProp::AfterPrintATicketHandler(const QString&) {
    // Expects one call for each ticket; the bar is full when the calls match the number of seat
    // rows.
    ui->pbPrint->setValue(ui->pbPrint->value() + 1);
}

void TUIOrderHandlerProp::AfterPrintTicketsHandler() {
    ui->lblPrompt->setText(QStringLiteral("打印完毕!"));
    ShowPromptMessage(QStringLiteral("打印完毕!"), texts::kHintTitle);
}

// ---- customer and closing -------------------------------------------------------------------

void TUIOrderHandlerProp::act_ModifiyOrderCustomerInfoExecute() {
    runShowingErrors([this] {
        // Relies on the action's enabled state for a non-null order. The labels are refreshed only
        // when the dialog reports a change.
        if (ShowModifyCustomerInfoDialog(*m_order, this))
            ShowCustomerInfo();
    });
}

void TUIOrderHandlerProp::closeEvent(QCloseEvent* event) {
    // Refuses the title bar's close button during a run, because doPrintTickets still uses this
    // dialog and its members.
    if (m_printing)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TUIOrderHandlerProp::reject() {
    // Esc arrives here and is ignored during a run. The run's own endings call done directly, so
    // this guard does not hold them back.
    if (!m_printing)
        QDialog::reject();
}

} // namespace qel::orderdesk

/*
 * Lists the seats of a settled order that still lack a printed ticket and prints them through the
 * ticket core, pass after pass, until none is left or the operator gives up. The caller's seat
 * list is shared by reference: a pass hands it to the core, and its Printed flags afterwards tell
 * what the next pass has to show. The printing flag is up for the length of a pass and holds back
 * both buttons, Esc and the close box. The core's result then decides whether the dialog closes or
 * stays for another try.
 */
#include "Uuiorderhandlerreconcileprinterror.h"
#include "ui_Uuiorderhandlerreconcileprinterror.h"

#include "core/texts.h"
#include "outside/saleticket/ticketface.h"
#include "ui/actionlist.h"
#include "ui/errorfunnel.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"

#include <QCloseEvent>
#include <QHeaderView>

namespace qel::orderdesk {

TUIReconcilePrint::TUIReconcilePrint(TodrHOrderInfoRecord& order,
                                     saleticket::TSaleSeatInfoList& seatList,
                                     saleticket::TQELTicketFace& ticketFace, const QString& message,
                                     QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TUIReconcilePrint>()),
      m_actions(new ActionList(this)), m_order(order), m_seatList(seatList),
      m_ticketFace(ticketFace) {
    ui->setupUi(this);
    m_actions->setObjectName(QStringLiteral("ActionList1"));
    ui->lblMessage->setText(message);
    for (const auto& [column, width] : {std::pair{0, 200}, {1, 100}, {2, 100}, {3, 140}})
        ui->vstSeatInfo->setColumnWidth(column, width);
    ui->vstSeatInfo->header()->setStretchLastSection(false);

    act_PrintSucceed =
        m_actions->add(QStringLiteral("act_PrintSucceed"), QStringLiteral("继续打印"));
    act_PrintSucceed->setOnUpdate([this](Action& a) { a.setEnabled(!m_printing); });
    act_PrintSucceed->setOnExecute([this](Action&) { act_PrintSucceedExecute(); });
    act_PrintSucceed->bind(ui->btnPrintSucceed);
    act_CancelPrint = m_actions->add(QStringLiteral("act_CancelPrint"), QStringLiteral("取消"));
    act_CancelPrint->setOnUpdate([this](Action& a) { a.setEnabled(!m_printing); });
    // done() goes past the reject() override and its check, so it is the disabled button that
    // keeps a cancel from ending the dialog during a print.
    act_CancelPrint->setOnExecute([this](Action&) { done(QDialog::Rejected); });
    act_CancelPrint->bind(ui->btnCancelPrint);
    RefreshUnprintedSeats();
    m_actions->updateAll();
    resize(620, 420);
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
TUIReconcilePrint::~TUIReconcilePrint() = default;

// Every seat of the core's list not printed yet, as the order lists it.
void TUIReconcilePrint::RefreshUnprintedSeats() {
    // clear() removes the rows but keeps the header, so the column widths set in the constructor
    // survive a refresh.
    ui->vstSeatInfo->clear();
    const TodrHSeatInfoList& seats = m_order.GetSeatInfo();
    for (const saleticket::TSaleSeatInfo& entry : m_seatList) {
        if (entry.Printed)
            continue;
        const int at = seats.Find(entry.SeatCode);
        if (at < 0)
            continue;
        const TodrHSeatInfoRecord* seat = seats.Items(at);
        auto* item = new QTreeWidgetItem(
            ui->vstSeatInfo, {seat->SectionName, seat->FloorName, seat->RowName, seat->SeatNo});
        item->setData(0, Qt::UserRole, seat->SeatCode);
    }
}

void TUIReconcilePrint::act_PrintSucceedExecute() {
    using saleticket::TPrintTicket_Result;
    saleticket::TSaleTicketCore& core = saleticket::_SaleTicketCoreIntf();
    m_printing = true;
    m_actions->updateAll();
    // Only a starting value: if the core throws, the method returns before the result is read.
    TPrintTicket_Result result = TPrintTicket_Result::PrinterFailed;
    const bool ran = runShowingErrors([&] {
        HourglassCursor hourglass;
        core.SetProgressEvents([this] { BeforePrintTicketsHandler(); },
                               [this](const QString& t) { BeforePrintATicketHandler(t); },
                               [this](const QString& t) { AfterPrintATicketHandler(t); },
                               [this] { AfterPrintTicketsHandler(); });
        const QString context = _odrHContext.AsString();
        QString face;
        core.GetTicketFace(context, m_order.ProductCode, m_order.SectionCode, face);
        result = core.RePrintRemaining(context, m_order.OrderCode, m_order.SectionCode, face,
                                       m_order.SaleClassCode, m_seatList, m_ticketFace);
    });
    // The callbacks capture this dialog, so they are taken out after a pass, also after one that
    // threw. Left in place, a later print could call into a dialog that is gone.
    saleticket::_SaleTicketCoreIntf().SetProgressEvents({}, {}, {}, {});
    m_printing = false;
    m_actions->updateAll();
    if (!ran)
        return;
    const QString reason = core.LastPrintError();
    const QString text = saleticket::_ResultSaleTicketCoreMsg(result) +
                         (reason.isEmpty() ? QString() : QStringLiteral("（%1）").arg(reason));
    switch (result) {
    case TPrintTicket_Result::Success:
        done(QDialog::Accepted);
        return;
    case TPrintTicket_Result::PartlyPrinted:
        ShowErrorMessage(text, texts::kErrorTitle);
        ui->lblMessage->setText(text);
        RefreshUnprintedSeats();
        return;
    default:
        ShowErrorMessage(text, texts::kErrorTitle);
        done(QDialog::Rejected);
        return;
    }
}

void TUIReconcilePrint::BeforePrintTicketsHandler() {
    // The rows still date from before this pass, so the range is the number of tickets it has to
    // print: five seats with two printed give 0 to 3.
    ui->pbPrint->setRange(0, ui->vstSeatInfo->topLevelItemCount());
    ui->pbPrint->setValue(0);
}

void TUIReconcilePrint::BeforePrintATicketHandler(const QString& ticketText) {
    ui->lblPrompt->setText(QStringLiteral("正在打印：") + ticketText);
    // repaint() draws at once, without waiting for the event loop that the running print holds up.
    ui->lblPrompt->repaint();
}

void TUIReconcilePrint::AfterPrintATicketHandler(const QString&) {
    ui->pbPrint->setValue(ui->pbPrint->value() + 1);
}

void TUIReconcilePrint::AfterPrintTicketsHandler() {
    ui->lblPrompt->setText(QStringLiteral("打印完毕!"));
    // The core calls this from inside the print, so the printing flag is still up while the box is
    // open, and closeEvent() and reject() still refuse.
    ShowPromptMessage(QStringLiteral("打印完毕!"), texts::kHintTitle);
}

void TUIReconcilePrint::closeEvent(QCloseEvent* event) {
    if (m_printing)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TUIReconcilePrint::reject() {
    if (!m_printing)
        QDialog::reject();
}

} // namespace qel::orderdesk

/*
 * Shows the split dialog and ties its widgets to the data module that does the work. Three events
 * feed it in no fixed order: the context from the snap-in, the order row from the caller and the
 * first show. Each ends in TryInitialise, which loads once when the last of them is in. After that
 * the map's selection drives the actions' state, and a stored split closes the dialog with OK.
 */
#include "Uuiorderhandlerchangeseat.h"
#include "ui_Uuiorderhandlerchangeseat.h"

#include "dataset/clientdataset.h"
#include "Ucdorderhandlerchangeseat.h"
#include "ui/actionlist.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"

#include <QScreen>

namespace qel::orderdesk {

TUIOrderHandlerChangeSeat::TUIOrderHandlerChangeSeat(QWidget* parent)
    : QDialog(parent), SnapIn(new TQELCSnapIn(this)),
      CDOrderHandlerChangeSeat(new TCDOrderHandlerChangeSeat(this)),
      ui(std::make_unique<Ui::TUIOrderHandlerChangeSeat>()) {
    ui->setupUi(this);
    SnapIn->setObjectName(QStringLiteral("SnapIn"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    CDOrderHandlerChangeSeat->SetSeatMap(ui->SeatMap);
    CDOrderHandlerChangeSeat->actRefreshSeat->bind(ui->btnRefreshSeat);
    CDOrderHandlerChangeSeat->actClearSelected->bind(ui->btnClearSelected);
    CDOrderHandlerChangeSeat->actExecute->bind(ui->btnExecute);
    // The data module owns the action but cannot close a window, so the dialog supplies the
    // handler and reads the result of Execute itself.
    CDOrderHandlerChangeSeat->actExecute->setOnExecute([this](Action&) { actExecuteExecute(); });
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this,
            &TUIOrderHandlerChangeSeat::SnapInContextChange);
    // Whether "执行！" is enabled depends on the seats chosen, so every change of the selection
    // re-evaluates the actions.
    connect(ui->SeatMap, &TQELSeatMapCompositeShow::SelectionChanged, this,
            [this] { CDOrderHandlerChangeSeat->QELActionList1->updateAll(); });
    loadOnFirstShow(*this, [this] { FormShow(); });
    CDOrderHandlerChangeSeat->QELActionList1->updateAll();
}

TUIOrderHandlerChangeSeat::~TUIOrderHandlerChangeSeat() = default;

void TUIOrderHandlerChangeSeat::SetOrderInfo(const DataPacket& orderRow) {
    CDOrderHandlerChangeSeat->SetOrderInfo(orderRow);
    m_hasOrder = true;
    ShowOrderInfo();
    TryInitialise();
}

void TUIOrderHandlerChangeSeat::SnapInContextChange(TQELCSnapIn* sender) {
    CDOrderHandlerChangeSeat->SetContext(sender->Context());
    TryInitialise();
}

void TUIOrderHandlerChangeSeat::FormShow() {
    m_shown = true;
    TryInitialise();
}

// The data loads once the screen is on show and has both its context and its order,
// whichever of the three comes last.
void TUIOrderHandlerChangeSeat::TryInitialise() {
    if (m_initialised || !m_shown || !m_hasOrder || CDOrderHandlerChangeSeat->Context().isEmpty())
        return;
    // Set before the load, so neither a later context change nor a load that failed starts
    // Initialise a second time.
    m_initialised = true;
    runShowingErrors([this] { CDOrderHandlerChangeSeat->Initialise(); });
    ui->lblProductName->setText(CDOrderHandlerChangeSeat->ProductCaption());
    CDOrderHandlerChangeSeat->QELActionList1->updateAll();
}

void TUIOrderHandlerChangeSeat::ShowOrderInfo() {
    ClientDataSet& order = *CDOrderHandlerChangeSeat->cdsOrderInfo;
    if (!order.Active() || order.IsEmpty())
        return;
    ui->lblOrderInfo->setText(
        QStringLiteral(
            "订单号：%1　　座位数：%2　　应收金额：%3元　　可拆分的座位：本订单已预订的座位")
            .arg(order.FieldByName(QStringLiteral("ORDERCODE")).AsString(),
                 order.FieldByName(QStringLiteral("SEATCOUNT")).AsString(),
                 order.FieldByName(QStringLiteral("RECEIVABLES")).AsString()));
}

void TUIOrderHandlerChangeSeat::setVisible(bool visible) {
    // Placed only on the first show, and before the base class shows the window; hiding and
    // showing it again keeps the size it has by then.
    if (visible && !m_placed) {
        m_placed = true;
        Maximise();
    }
    QDialog::setVisible(visible);
}

void TUIOrderHandlerChangeSeat::Maximise() {
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = host ? host->screen() : this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (host && host->isVisible()) {
        // Over the host: its whole window as far as the screen shows it, no more.
        const QRect area =
            available.isValid() ? host->geometry().intersected(available) : host->geometry();
        // A host wholly off the screen gives an empty intersection, which is not a valid
        // rectangle; the host's own geometry then serves.
        setGeometry(area.isValid() ? area : host->geometry());
        return;
    }
    if (available.isValid())
        setGeometry(available);
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TUIOrderHandlerChangeSeat::actExecuteExecute() {
    // Starts as false, so an Execute that ends in an exception leaves the dialog open with the
    // operator's work still on view.
    bool stored = false;
    runShowingErrors([this, &stored] { stored = CDOrderHandlerChangeSeat->Execute(); });
    if (stored)
        accept();
}

} // namespace qel::orderdesk

#pragma once

#include "outside/saleticket/saleticketcore.h"
#include "Uorderhandlercommon.h"

#include <memory>
#include <QDialog>

namespace Ui {
class TUIReconcilePrint;
}

namespace qel {
class Action;
class ActionList;
namespace saleticket {
class TQELTicketFace;
}
} // namespace qel

namespace qel::orderdesk {

// "纠错-打印出票": the seats of a settled order whose tickets did not come out, and
// "继续打印" for them. Closes with OK once every ticket is printed; "取消" (not while
// printing) leaves the rest.
class TUIReconcilePrint : public QDialog {
    Q_OBJECT
public:
    TUIReconcilePrint(TodrHOrderInfoRecord& order, saleticket::TSaleSeatInfoList& seatList,
                      saleticket::TQELTicketFace& ticketFace, const QString& message,
                      QWidget* parent = nullptr);
    ~TUIReconcilePrint() override;

    bool Printing() const { return m_printing; }
    // Esc and "关闭" do nothing while printing.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RefreshUnprintedSeats();
    void act_PrintSucceedExecute();
    void BeforePrintTicketsHandler();
    void BeforePrintATicketHandler(const QString& ticketText);
    void AfterPrintATicketHandler(const QString& ticketText);
    void AfterPrintTicketsHandler();

    std::unique_ptr<Ui::TUIReconcilePrint> ui;
    ActionList* m_actions;
    Action* act_PrintSucceed;
    Action* act_CancelPrint;
    TodrHOrderInfoRecord& m_order;
    saleticket::TSaleSeatInfoList& m_seatList;
    saleticket::TQELTicketFace& m_ticketFace;
    bool m_printing = false;
};

} // namespace qel::orderdesk

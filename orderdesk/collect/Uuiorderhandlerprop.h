#pragma once

#include "outside/saleticket/saleticketcore.h"
#include "Uorderhandlercommon.h"

#include <memory>
#include <QDialog>

namespace Ui {
class TUIOrderHandlerProp;
}

namespace qel {
class Action;
class ActionList;
namespace saleticket {
class TQELTicketFace;
}
} // namespace qel

namespace qel::orderdesk {

// "订单取票": the operator checks the order, chooses how it is paid, collects the
// money and prints the tickets ("收款出票", the default button). Closes with OK
// once the order is settled (the desk then drops it), with Cancel otherwise. While
// it prints, neither it nor its reconcile dialog can be closed.
class TUIOrderHandlerProp : public QDialog {
    Q_OBJECT
public:
    explicit TUIOrderHandlerProp(QWidget* parent = nullptr);
    ~TUIOrderHandlerProp() override;

    // The order to collect (the desk's record: the dialog writes its handler time
    // and, through the customer dialog, its customer), before the dialog is shown.
    void SetOrderInfo(TodrHOrderInfoRecord* order) { m_order = order; }
    // The member-record switch (CONNECTKPXBYDB) the desk read at show time.
    void SetConnectKpxByDB(const QString& value) { m_connectKpxByDB = value; }
    // The desk's "打印配送单", which the dialog's button of that name runs.
    void SetPrintShippingListAction(Action* action);

    bool Printing() const { return m_printing; }
    // Esc and "关闭" do nothing while printing.
    void reject() override;
    saleticket::TQELTicketFace& TicketFace() const { return *QELTicketFace; }
    const TOrderMemberInfoItem& MemberInfo() const { return m_memberInfo; }

    // The show-time set-up from the order record.
    void InitializeUIElement();
    bool CheckPayModeSet();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void cbPayModeChange();
    void act_PrintExecute();
    void doPrintTickets();
    void act_ModifiyOrderCustomerInfoExecute();
    // The member card may pay (the operator agrees and its balance is known).
    bool CheckMemberCard();
    bool GetOrderMemberInfo(const QString& memberID);
    bool SaveMemberSaleInfo(const QString& payModeCode, const QString& payModeName);
    void ShowCustomerInfo();
    QString ChosenPayModeCode() const;

    void BeforePrintTicketsHandler();
    void BeforePrintATicketHandler(const QString& ticketText);
    void AfterPrintATicketHandler(const QString& ticketText);
    void AfterPrintTicketsHandler();

    std::unique_ptr<Ui::TUIOrderHandlerProp> ui;
    ActionList* m_actions;
    Action* act_Print;
    Action* act_Close;
    Action* act_ModifiyOrderCustomerInfo;
    saleticket::TQELTicketFace* QELTicketFace;

    TodrHOrderInfoRecord* m_order = nullptr;
    QString m_connectKpxByDB;
    bool m_printing = false;
    bool m_initialized = false;
    QString m_creditCompanyCode;
    QList<TPayModeItem> m_payModes;
    QList<TCreditCompanyItem> m_creditCompanies;
    TOrderMemberInfoItem m_memberInfo;
    bool m_memberFetched = false;
    saleticket::TSaleSeatInfoList pt_SeatInfoList;
    saleticket::TSaleAccountCondition m_condition;
};

} // namespace qel::orderdesk

#pragma once

// The sale-ticket core as the order desk uses it: may orders of a show be handled
// or cancelled here, cancel a booking, and (for collecting tickets) settle an order
// and print its tickets. Every operation takes the caller's context string first
// and does its work in one transaction on the broker's connection.
//
// The rules the checks and the operations apply, on the show's row in QEL_PRODUCT
// of the context's node:
//   - handle (collect tickets): the show is listed for sale (STATUS 5 or 6) and
//     its day has not passed: tickets are collected up to the end of the day the
//     show plays, latecomers included;
//   - cancel (give the seats back): as for handling, and the show has not begun
//     yet, and it belongs to the context's organisation (PRODUCTOWNERGROUP equals
//     the owner code): only the owner of the seats gives them back to the sale.
// An order itself is handled or cancelled only while it is open: "B", "N" (online
// unhandled) or "R" (paid).
//
// Collecting tickets: the order is settled (paid, marked collected, its seats sold,
// the payment and the sales ledger written, a member card charged) in one
// transaction; then its tickets are printed one by one, each seat recorded as
// printed before its ticket goes to the printer, so that a print that stops
// part-way can be completed and no ticket is printed twice.

#include "pipe/broker.h"

#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

namespace qel::saleticket {

// Why a show's orders may not be handled or cancelled here; Allowed when they may.
enum class TShowRule {
    Allowed,
    ShowNotFound, // no such show in the context's node
    ShowNotOnSale,
    ShowDayPassed,
    ShowStarted,  // cancel only
    NotShowOwner, // cancel only
};

// The result of cancelling a booking; Success (0) when the order is cancelled.
enum class TCancelForeBook_Result : int {
    Success = 0,
    OrderNotFound = 1,
    OrderCollected = 2,
    OrderCancelled = 3,
    OrderNotOpen = 4,
    ShowNotFound = 5,
    ShowNotOnSale = 6,
    ShowDayPassed = 7,
    ShowStarted = 8,
    NotShowOwner = 9,
};

// A clear Chinese text for every result.
QString _ResultSaleTicketCoreMsg(TCancelForeBook_Result result);

// What cancelling would answer for an order in `status` (Success when it is open),
// and for a show whose cancel rule is `rule`: so a caller that knows either can
// refuse with the core's own words.
TCancelForeBook_Result CancelResultOfStatus(const QString& status);
TCancelForeBook_Result CancelResultOfRule(TShowRule rule);

// One seat of the core's seat list.
struct TSaleSeatInfo {
    QString SeatCode;
    bool Printed = false;
    QString OrderCode; // empty: no such seat in the node
    QString SectionName;
    QString FloorName;
    QString RowName;
    QString SeatNo;
    QString PriceLevel;
    double Price = 0; // what the ticket cost the buyer
    bool Gift = false;
};
using TSaleSeatInfoList = QList<TSaleSeatInfo>;

// What a settlement is asked to do, all text but the amount.
struct TSaleAccountCondition {
    QString OrderCode;
    QString PayModeCode;
    QString CreditCompanyCode;
    QString ProductOwnerGroup;
    QString ProductCode;
    QString UserRegType;
    QString MemberID;
    QString ISFeeMember;
    QString MemberBalance;
    double Receivables = 0;
};

// The result of settling an order; Success (0) when it is paid and collected.
enum class TSaleAccount_Result : int {
    Success = 0,
    OrderNotFound = 1,
    OrderCollected = 2,
    OrderCancelled = 3,
    OrderNotOpen = 4,
    ShowNotFound = 5,
    ShowNotOnSale = 6,
    ShowDayPassed = 7,
    NotTheOrdersShow = 8,
    AmountChanged = 9,
    PayModeNotOffered = 10,
    CreditCompanyInvalid = 11,
    MemberInvalid = 12,
    BalanceTooLow = 13,
};

// The result of printing an order's tickets: 0 all printed, 2 printed in part (the
// rest can be printed again), anything else nothing more could be printed.
enum class TPrintTicket_Result : int {
    Success = 0,
    PrinterFailed = 1,
    PartlyPrinted = 2,
    OrderNotCollected = 3,
    SeatNotOfTheOrder = 4,
    NoTicketFace = 5,
    NoSigningKey = 6,
};

QString _ResultSaleTicketCoreMsg(TSaleAccount_Result result);
QString _ResultSaleTicketCoreMsg(TPrintTicket_Result result);

class TQELTicketFace;

class TSaleTicketCore {
public:
    explicit TSaleTicketCore(TosORBClient& client = ORB());

    // May orders of this show be handled (tickets collected) / cancelled here?
    bool CanHandleOrder(const QString& context, const QString& productCode);
    bool CanCancelOrder(const QString& context, const QString& productCode);
    // The rule behind each answer.
    TShowRule HandleRule(const QString& context, const QString& productCode);
    TShowRule CancelRule(const QString& context, const QString& productCode);

    // Cancels the order: in one transaction, with the order's row locked, its
    // status and its show's cancel rule are checked, the order becomes cancelled
    // ("C"; an online order "U", the code its source searches for) and its reserved
    // seats are free again; nothing else changes. A second workstation cancelling
    // the same order at the same time waits for the first and then gets
    // OrderCancelled. Throws DatabaseError when the database fails (nothing changed).
    TCancelForeBook_Result CancelForeBook(const QString& context, const QString& orderCode);

    // The core's seat list of `seatCodes`, in their order: where each seat is, what
    // its ticket cost, whether it is printed. A gift order's seats (and the gift
    // seats of a package) are gifts.
    void FillSeatList(TSaleSeatInfoList& seatList, const QStringList& seatCodes,
                      const QString& context, const QString& productCode,
                      const QString& saleClassCode, bool isGift);

    // Settles the order in one transaction, its row locked and its status, show,
    // amount, pay mode, credit company and member card checked inside it: the
    // payment is recorded, a member card's balance lowered (refused below the
    // amount due), the order collected, its seats sold, its sales in the ledger. A
    // second settlement of the same order gets OrderCollected. Throws DatabaseError
    // when the database fails (nothing changed).
    TSaleAccount_Result SaleAccount(const QString& context, const TSaleAccountCondition& condition);

    // The face the tickets of a show's section print on: the section's own, else the
    // show's, else the node's. False when the node has none.
    bool GetTicketFace(const QString& context, const QString& productCode,
                       const QString& sectionCode, QString& faceCode);

    // Whether tickets of that face could be printed now (the face, the node's
    // signing key, the ticket printer): asked before any money is taken.
    TPrintTicket_Result CanPrintTickets(const QString& context, const QString& faceCode,
                                        QString* reason = nullptr);

    // Prints the tickets of the list's seats not printed yet (all of one collected
    // order), driving the progress events; `printTime` gets the print's time.
    TPrintTicket_Result PrintTickets(const QString& context, const QString& productCode,
                                     const QString& sectionCode, const QString& faceCode,
                                     const QString& saleClassCode, TSaleSeatInfoList& seatList,
                                     TQELTicketFace& ticketFace, QString& printTime);
    // The same for the seats of `orderCode` in the list that are still unprinted,
    // as the server records them now.
    TPrintTicket_Result RePrintRemaining(const QString& context, const QString& orderCode,
                                         const QString& sectionCode, const QString& faceCode,
                                         const QString& saleClassCode, TSaleSeatInfoList& seatList,
                                         TQELTicketFace& ticketFace);

    using TBeforePrintTickets = std::function<void()>;
    using TTicketEvent = std::function<void(const QString& ticketText)>;
    using TAfterPrintTickets = std::function<void()>;
    void SetProgressEvents(TBeforePrintTickets beforeAll, TTicketEvent beforeOne,
                           TTicketEvent afterOne, TAfterPrintTickets afterAll);

    // Why the last print stopped, for the message under the result's own text.
    const QString& LastPrintError() const { return m_lastPrintError; }

private:
    TPrintTicket_Result printRemaining(const QString& context, const QString& orderCode,
                                       const QString& faceCode, TSaleSeatInfoList& seatList,
                                       TQELTicketFace& ticketFace, QString& printTime);

    TosORBClient& m_client;
    TBeforePrintTickets m_beforeAll;
    TTicketEvent m_beforeOne;
    TTicketEvent m_afterOne;
    TAfterPrintTickets m_afterAll;
    QString m_lastPrintError;
};

// The core of the process, on ORB().
TSaleTicketCore& _SaleTicketCoreIntf();

} // namespace qel::saleticket

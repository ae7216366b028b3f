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

#include "pipe/broker.h"

#include <QString>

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

private:
    TosORBClient& m_client;
};

// The core of the process, on ORB().
TSaleTicketCore& _SaleTicketCoreIntf();

} // namespace qel::saleticket

#pragma once

// The member system's agent as the order desk uses it: purchases recorded for an
// order (and the customer's statement "对帐单" printed from them), and the query of
// members with their stored-value balance. It works in the node of the member
// system's own context (_QELContext), which callers set before each call, on the
// broker's connection.

#include "membertypes.h"
#include "pipe/broker.h"

#include <QList>
#include <QString>

class QWidget;

namespace qel::member {

// One price level of a purchase, all values as text.
struct TTicketInfoRecord_SKRV {
    QString PriceLevel;
    QString Price;
    QString SeatAmount;
    QString TotalPrice;
};
using TTicketInfoRecordList_SKRV = QList<TTicketInfoRecord_SKRV>;

// One purchase, all values as text (numbers as the desk prints them, times as
// "YYYY-MM-DD hh:nn:ss").
struct TMemberInfoRecord_SKRV {
    QString OrderHandlerTime;
    QString TicketTotal;
    QString Receivables;
    QString PayModeName;
    QString MemberID;
    QString Discount;
    QString ShippingWayCode;
    QString ShippingAddress;
    QString CustomerName;
    QString CellPhone;
    QString ShippingComment;
    QString OrderHandlerUser;
    QString ProductCode;
    QString ProductName;
    QString ProductHappenTime;
    QString PlaceName;
    QString OrderCode;
    QString OrderSource; // "O": a ticket order
    QString SaleClassName;
    QString InvoiceHead;
    TTicketInfoRecordList_SKRV TicketList;
};

// A query of members: each criterion counts only when switched on.
struct TQueryUserInfoConditionRecord_KRV {
    QString MemberID;
    bool UseMemberID = false;
    QString CardNo;
    bool UseCardNo = false;
    QString Name;
    bool UseName = false;
    QString CellPhone;
    bool UseCellPhone = false;
};

// One member as the member system keeps it.
struct TMemberUserInfoRecord_KRV {
    QString MemberID;
    QString CardNo;
    QString Name;
    QString CellPhone;
    double Balance = 0;       // the stored value left on the card
    bool StoredValue = false; // may pay with the card
    bool Valid = false;
};
using TMemberUserInfoList_KRV = QList<TMemberUserInfoRecord_KRV>;

// The name-value text of a purchase: one "NAME=value" line each, a value's line
// breaks made blanks so that it cannot start a line of its own.
QString MemberPurchaseText(const QList<QPair<QString, QString>>& values);

// The template the statement is printed from, in the program folder.
inline constexpr const char* kStatementTemplate = "MemberStatement.rep";

class TMemberSysAgent {
public:
    explicit TMemberSysAgent(TosORBClient& client = ORB());

    // Records the purchase of an order (a second record of the same order replaces
    // the first: the statement printed again) and prints the customer's statement
    // when the buyer is a member (`isMember`) or the order was paid in a mode that
    // prints one (`isPrintNote`); the statement goes through the print-dialog seam
    // of the report engine. False, with nothing stored, when a value does not fit
    // the record (a number that is none, a text too long) or the database fails;
    // false, with the record stored, when the statement cannot be printed (its
    // template missing or broken). An operator who cancels the print dialog has
    // printed nothing and failed nothing: true.
    bool SaveMemberPurchaseInfo(const TMemberInfoRecord_SKRV& record, bool isMember,
                                bool isPrintNote, QWidget* parent = nullptr);

    // The same from the name-value text of an order's purchase (MC_MemberID,
    // MC_Creater, MC_WareName, MC_WareTime, MC_PlaceName, MC_OrderSource,
    // MC_SaleClassName, MC_CostType, MC_bPost, MC_Address, MC_UserName,
    // MC_PhoneNumber, MC_PostMemo); the amounts and the tickets come from the order.
    // False also for a text that names a value twice or an order of no such code.
    bool SaveMemberPurchaseInfo(const QString& orderCode, const QString& text, bool isMember,
                                bool isPrintNote, QWidget* parent = nullptr);

    // The members the condition finds (none when no criterion is on), in member
    // order. `switchValue` says how the member system is reached (CONNECTKPXBYDB);
    // this one is always its tables. Throws DatabaseError when they cannot be read.
    TMemberUserInfoList_KRV QueryMemberUserInfo(const TQueryUserInfoConditionRecord_KRV& condition,
                                                const QString& switchValue);

    // Why the last call returned false, for a test or a support call.
    const QString& LastError() const { return m_lastError; }

private:
    bool store(const TMemberInfoRecord_SKRV& record, bool isMember, bool isPrintNote,
               const QString& text, QWidget* parent);

    TosORBClient& m_client;
    QString m_lastError;
};

// The agent of the process, on ORB().
TMemberSysAgent& MemberSysAgentIntf();

} // namespace qel::member

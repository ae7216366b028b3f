#pragma once

// The order review's build of the order units: the desk's context, records,
// lists and providers, with the review's differences put in place by
// UseOrderApproveUnits() (a data pipe of its own for the order searches, the
// review state on every record, a data provider that approves). Everything runs
// on the user-interface thread.

#include "Uorderapproveconsts.h"
#include "Uorderapprovetypes.h"
#include "Uorderhandlercommon.h"

#include <memory>
#include <QDateTime>
#include <QStringList>

namespace qel {
class TosORBClient;
class TSPOrderHandler;
} // namespace qel

namespace qel::orderreview {

using orderdesk::_odrHContext;
using orderdesk::EodrSearchCondition;
using orderdesk::EProductRequired;
using orderdesk::Free_odrHOrderInfo;
using orderdesk::TodrHOrderInfoDataProvider;
using orderdesk::TodrHOrderInfoList;
using orderdesk::TodrHOrderInfoRecord;
using orderdesk::TodrHSeatInfoList;

// The privilege object the review screen registers for the order-source table
// (the desk's unit variable under the review's name).
inline const TSPOrderHandler*& SPOrderApprove = orderdesk::SPOrderHandler;

// The four review states the screen offers, in the order of its combo.
const TOrderApproveTypeInfoArr& _GetOrderApproveTyoeInfoArr();
// "待审核" for "Y_48", "未审核" for "Y", "已审核" for "P", empty for anything else.
QString GetOrderApproveDisplayName(const QString& state);
// The state a row is shown in: "Y_48" for an order awaiting review ("Y") created
// no earlier than 48 hours before `now`, else the flag as read.
QString OrderApproveStateOf(const QString& isApprove, const QDateTime& orderTime,
                            const QDateTime& now = QDateTime::currentDateTime());

// The review's data provider: the desk's, and the approval.
class TodrHDataProvider : public orderdesk::TodrHDataProvider {
public:
    // Approvals go through `client` (the process-wide broker client when null) with
    // the text of `context`.
    explicit TodrHDataProvider(TosORBClient* client = nullptr,
                               const TQELContext* context = &_odrHContext);

    // Marks the orders of `OrderCodeList` of the context's node that still await
    // review as reviewed by the context's user and group, in one transaction that
    // is kept only when exactly `Count` rows changed; otherwise nothing changes and
    // the result is false. Throws DatabaseError when the statement fails.
    bool OrderApprove_Pass(const QStringList& OrderCodeList, int Count);

private:
    TosORBClient* m_client;
    const TQELContext* m_context;
};

// Puts the review's differences into the order units; every entry point of the
// review calls it before it uses them (the first call does the work).
void UseOrderApproveUnits();

// The review's providers, created on first use.
TodrHDataProvider& odrHDataProvider();
TodrHOrderInfoDataProvider& odrHOrderInfoDataProvider();

// The review's only search: its query with the price breakdown, as records.
std::unique_ptr<TodrHOrderInfoList>
SearchOrderHandlerInfoEx(const TOrderApproveSearchCondition& condition);

} // namespace qel::orderreview

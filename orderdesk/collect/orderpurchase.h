#pragma once

// What the desk and the ticket collection both hand the member system about an
// order: its purchase record, the statement's contents.

#include "outside/member/memberagent.h"
#include "Uorderhandlercommon.h"

namespace qel::orderdesk {

// FormatFloat("0.##"): at most two decimals, none that are zero.
QString FormatFloat0Dot2(double value);

// The member identifier names a member: neither empty nor "-1".
bool OrderHasMember(const TodrHOrderInfoRecord& order);

// The order's purchase record (its seats loaded first): the ticket list has one
// entry per price level with a seat of a seat amount above 0, the first such seat
// of each level counting; the ticket total is their seat amount times price; the
// discount that of the last entry; the pay mode's name as the order's source
// offers it; the order's handler as operator.
member::TMemberInfoRecord_SKRV MemberPurchaseRecord(TodrHOrderInfoRecord& order);

} // namespace qel::orderdesk

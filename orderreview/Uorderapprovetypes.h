#pragma once

// The order review's records: its search condition and the review states. The
// rest of the order types are the order desk's.

#include "Uorderhandlertypes.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace qel::orderreview {

using orderdesk::TPlaceItem;
using orderdesk::TProductClassItem;
using orderdesk::TProductItem;

// The review's search. A set skip flag leaves its clause out; a fresh condition
// skips every clause, so only the group scope restricts it.
struct TOrderApproveSearchCondition {
    QString ProductCodes; // quoted and comma-separated, ready for an in-list
    QString OrderCode;    // trimmed
    QString UserScope;
    QString OwnerCode;
    QString ScopeGroupCode;
    QString ApproveState; // "D", "Y", "P", "N" or empty
    QDateTime BeginOrderTime;
    QDateTime EndOrderTime;
    bool IgnoreProduct = true;
    bool IgnoreOrderCode = true;
    bool IgnoreOrderTime = true;
    bool IgnoreApproveState = true;
    // Negative: the whole owner organisation, 0: own group only, positive: every group.
    qint32 OtherGroupScope = 0;
};

struct TOrderApproveTypeInfoRecord {
    QString Code;
    QString Name;
};
using TOrderApproveTypeInfoArr = QList<TOrderApproveTypeInfoRecord>;

} // namespace qel::orderreview

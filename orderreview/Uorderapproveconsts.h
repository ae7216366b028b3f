#pragma once

// The text of the order review's SQL: its order query (the desk's base query with
// the review flag and only orders not cancelled or paid-and-waiting) and the
// approval statement. Pure functions; every value inside a quoted literal has its
// single quotes doubled. The seat and price-breakdown queries are the desk's.

#include "Uorderapprovetypes.h"
#include "Uorderhandlerconsts.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qel::orderreview {

using orderdesk::GetOrderDiscountInfoSQL;
using orderdesk::GetOrderSeatInfoExSQL;
using orderdesk::GetOrderSeatInfoSQL;

// The review's 48-hour working list: orders awaiting review created in the last
// 48 hours before `now`.
inline constexpr const char* kApproveWithin48Hours = "D";
inline constexpr qint64 kReviewWindowSecs = 48 * 3600;

// What the review changes in the desk's order query: o.ISAPPROVE as the last
// column, and only orders collected (A) or not yet handled (B).
orderdesk::TOrderQueryShape OrderApproveQueryShape();

// The review query. Mode "D" covers creation times from 48 hours before `now` to
// `now`, whatever window the condition holds, and asks for state "Y".
QString GetOrderInfoSQL(const TOrderApproveSearchCondition& condition,
                        const QDateTime& now = QDateTime::currentDateTime());

// 'A','B' for the approval statement's in-list.
QString GetSelectOrderCodeListString(const QStringList& orderCodes);

// Marks the orders of `orderCodes` in node `nodeCode` that still await review as
// reviewed by `userCode` of `groupCode`.
QString GetOrderApprovePassSQL(const QString& nodeCode, const QString& groupCode,
                               const QString& userCode, const QStringList& orderCodes);

} // namespace qel::orderreview

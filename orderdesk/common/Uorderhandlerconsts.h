#pragma once

// The text of every SQL statement of the order search, and the column catalogue
// of the order result list. Each builder is a pure function of its arguments;
// every value inside a quoted literal has its single quotes doubled.

#include "Uorderhandlertypes.h"

#include <array>
#include <QString>
#include <QStringList>

namespace qel::orderdesk {

// ---- column catalogue (index 0 to 24) -------------------------------------
inline constexpr int kOrderTitleCount = 25;
extern const std::array<const char*, kOrderTitleCount> OrderTitleCaptions; // UTF-8
extern const std::array<const char*, kOrderTitleCount> OrderTitleKeys;
extern const std::array<TFieldType, kOrderTitleCount> OrderTitleKinds;
extern const std::array<const char*, kOrderTitleCount> OrderTitleWidths; // pixels, decimal text

// One catalogue entry read from the four arrays; index must be 0..24.
struct TOrderTitleCatalogueEntry {
    int Index;
    QString Key;
    QString Title;
    TFieldType Kind;
    int Width;
};
TOrderTitleCatalogueEntry OrderTitleCatalogueEntry(int index);
// Catalogue index of a key, -1 when the catalogue has no such key.
int OrderTitleCatalogueIndex(const QString& key);

// A quoted like pattern '%text%' that behaves alike on both databases: % and _
// in the text stay wildcards, a backslash matches itself.
QString ContainsPatternLiteral(const QString& text);

// ---- the order query --------------------------------------------------------
// What a build of the order units may change in the shared order query: the
// order review selects o.ISAPPROVE as well and lists only orders in state A or B.
struct TOrderQueryShape {
    QStringList ExtraColumns;   // appended to the select list, in order
    QString ExtraBaseCondition; // and-ed after o.SEATCOUNT > 0; empty: none
};

// The select list of the shared base, items 1 to 40 in their order.
const QStringList& OrderBaseSelectItems();
// What follows the select list: the order table, its joins and the condition
// o.SEATCOUNT > 0. Channel companies are those of `ownerCode`.
QString OrderBaseFromClause(const QString& ownerCode);
// The shared base: joins, select list and the condition o.SEATCOUNT > 0. Channel
// companies are those of `ownerCode`.
QString GetOrderBaseSQL(const QString& ownerCode, const TOrderQueryShape& shape = {});
// The group restriction: negative scope the owner organisation or the group
// itself, zero the creating group, positive nothing (empty text).
QString GetGroupScopeClause(qint32 otherGroupScope, const QString& scopeGroupCode);

QString GetOrderInfoSQL(const QString& ownerCode, const QString& orderCode);
// Paid orders (status R) with that password.
QString GetOrderPSInfoSQL(const QString& ownerCode, const QString& orderPassword);
QString GetOrderInfoSQL(const TOrderHandlerSearchCondition& condition);
// The keys (NODECODE, ORDERCODE) of the orders GetOrderInfoSQL finds, each once,
// with only the joins its condition needs.
QString GetOrderKeySQL(const TOrderHandlerSearchCondition& condition);

// ---- details ------------------------------------------------------------------
QString GetOrderSeatInfoExSQL(const QString& nodeCode, const QString& orderCode);
// The same seat query with the parameters :NODECODE and :ORDERCODE.
QString GetOrderSeatInfoSQL();
// Price breakdown of an order, parameters :NodeCode and :OrderCode.
QString GetOrderDiscountInfoSQL();
QString GetChannelInfoExSQL();
QString GetChannelComInfoExSQL();

} // namespace qel::orderdesk

/*
 * Builds the desk's show search dialog, then selects the review's units and sets the review's
 * object name.
 */
#include "Uuisearchproductinorderapprove.h"

#include "Uorderapprovecommon.h"

namespace qel::orderreview {

TUIOrderApproveSearchProduct::TUIOrderApproveSearchProduct(QWidget* parent)
    : TUIOrderHandlerSearchProduct(parent) {
    UseOrderApproveUnits();
    setObjectName(QStringLiteral("TUIOrderApproveSearchProduct"));
}

} // namespace qel::orderreview

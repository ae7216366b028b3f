/*
 * Gives the host a new review screen under the given parent.
 */
#include "orderreviewplugin.h"

#include "Uuiorderapprove.h"

namespace qel::orderreview {

QWidget* OrderReviewPlugin::createMainForm(QWidget* parent) {
    return new TUIOrderApprove(parent);
}

} // namespace qel::orderreview

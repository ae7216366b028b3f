#include "orderreviewplugin.h"

#include "Uuiorderapprove.h"

QString OrderReviewPlugin::name() const {
    return QStringLiteral("orderreview");
}

QString OrderReviewPlugin::caption() const {
    return QStringLiteral("订单审核管理");
}

QWidget* OrderReviewPlugin::createMainForm(QWidget* parent) {
    return new qel::orderreview::TUIOrderApprove(parent);
}

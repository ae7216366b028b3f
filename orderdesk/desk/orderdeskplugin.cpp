#include "orderdeskplugin.h"

#include "Uuiorderhandler.h"

QString OrderDeskPlugin::name() const {
    return QStringLiteral("orderdesk");
}

QString OrderDeskPlugin::caption() const {
    return QStringLiteral("订单处理");
}

QWidget* OrderDeskPlugin::createMainForm(QWidget* parent) {
    return new qel::orderdesk::TUIOrderHandler(parent);
}

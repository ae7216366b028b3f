#include "ordersourceplugin.h"

#include "Uuiupdateorder.h"

QString OrderSourcePlugin::name() const {
    return QStringLiteral("ordersource");
}

QString OrderSourcePlugin::caption() const {
    return QStringLiteral("订单来源管理");
}

QWidget* OrderSourcePlugin::createMainForm(QWidget* parent) {
    return new qel::ordersource::TUIUpdateOrder(parent);
}

#include "paymodesplugin.h"

#include "uUIPay.h"

QString PayModesPlugin::name() const {
    return QStringLiteral("paymodes");
}

QString PayModesPlugin::caption() const {
    return QStringLiteral("支付方式管理");
}

QWidget* PayModesPlugin::createMainForm(QWidget* parent) {
    return new TUIPay(parent);
}

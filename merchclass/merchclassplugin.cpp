#include "merchclassplugin.h"

#include "uUISellClass.h"

QString MerchClassPlugin::name() const {
    return QStringLiteral("merchclass");
}

QString MerchClassPlugin::caption() const {
    return QStringLiteral("卖品种类管理");
}

QWidget* MerchClassPlugin::createMainForm(QWidget* parent) {
    return new TUISellClass(parent);
}

#include "merchstockplugin.h"

#include "uUISell.h"

QString MerchStockPlugin::name() const {
    return QStringLiteral("merchstock");
}

QString MerchStockPlugin::caption() const {
    return QStringLiteral("卖品管理");
}

QWidget* MerchStockPlugin::createMainForm(QWidget* parent) {
    return new TUISell(parent);
}

#include "merchsaleplugin.h"

#include "uUISellSaleShow.h"

QString MerchSalePlugin::name() const {
    return QStringLiteral("merchsale");
}

QString MerchSalePlugin::caption() const {
    return QStringLiteral("卖品销售");
}

QWidget* MerchSalePlugin::createMainForm(QWidget* parent) {
    return new TUISellSaleShow(parent);
}

#include "merchsaleplugin.h"

#include "uUISellSaleShow.h"

QWidget* MerchSalePlugin::createMainForm(QWidget* parent) {
    return new TUISellSaleShow(parent);
}

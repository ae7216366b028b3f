#include "merchstockplugin.h"

#include "uUISell.h"

QWidget* MerchStockPlugin::createMainForm(QWidget* parent) {
    return new TUISell(parent);
}

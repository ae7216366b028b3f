#include "merchclassplugin.h"

#include "uUISellClass.h"

QWidget* MerchClassPlugin::createMainForm(QWidget* parent) {
    return new TUISellClass(parent);
}

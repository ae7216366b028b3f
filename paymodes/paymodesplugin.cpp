#include "paymodesplugin.h"

#include "uUIPay.h"

QWidget* PayModesPlugin::createMainForm(QWidget* parent) {
    return new TUIPay(parent);
}

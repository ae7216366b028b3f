#include "orderdeskplugin.h"

#include "Uuiorderhandler.h"

QWidget* OrderDeskPlugin::createMainForm(QWidget* parent) {
    return new qel::orderdesk::TUIOrderHandler(parent);
}

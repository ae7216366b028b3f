/*
 * Gives the host a new order source screen under its parent.
 */
#include "ordersourceplugin.h"

#include "Uuiupdateorder.h"

namespace qel::ordersource {

QWidget* OrderSourcePlugin::createMainForm(QWidget* parent) {
    return new TUIUpdateOrder(parent);
}

} // namespace qel::ordersource

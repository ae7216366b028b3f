/*
 * Gives the host a new order desk screen under its parent.
 */
#include "orderdeskplugin.h"

#include "Uuiorderhandler.h"

namespace qel::orderdesk {

QWidget* OrderDeskPlugin::createMainForm(QWidget* parent) {
    return new TUIOrderHandler(parent);
}

} // namespace qel::orderdesk

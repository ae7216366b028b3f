/*
 * Hands the host a new TUISell screen, owned by its parent.
 */
#include "merchstockplugin.h"

#include "uUISell.h"

namespace qel::merchstock {

QWidget* MerchStockPlugin::createMainForm(QWidget* parent) {
    return new TUISell(parent);
}

} // namespace qel::merchstock

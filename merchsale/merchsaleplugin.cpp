/*
 * Gives the host a new sale screen on each call.
 */
#include "merchsaleplugin.h"

#include "uUISellSaleShow.h"

namespace qel::merchsale {

QWidget* MerchSalePlugin::createMainForm(QWidget* parent) {
    return new TUISellSaleShow(parent);
}

} // namespace qel::merchsale

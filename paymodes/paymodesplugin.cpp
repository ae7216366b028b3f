/*
 * Builds a new pay mode screen whenever the host asks.
 */
#include "paymodesplugin.h"

#include "uUIPay.h"

namespace qel::paymodes {

QWidget* PayModesPlugin::createMainForm(QWidget* parent) {
    return new TUIPay(parent);
}

} // namespace qel::paymodes

/*
 * Creates a new TUISellClass screen under the given parent.
 */
#include "merchclassplugin.h"

#include "uUISellClass.h"

namespace qel::merchclass {

QWidget* MerchClassPlugin::createMainForm(QWidget* parent) {
    return new TUISellClass(parent);
}

} // namespace qel::merchclass

#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel::merchsale {

// The plug-in entry of "卖品销售": the host lists it and creates its screen.
class MerchSalePlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "merchsale.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel::merchsale

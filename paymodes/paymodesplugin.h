#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel::paymodes {

// The plug-in entry of "支付方式管理": the host lists it and creates its screen.
class PayModesPlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "paymodes.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel::paymodes

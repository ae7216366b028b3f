#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel::orderdesk {

// The plug-in entry of "订单处理": the host lists it and creates its screen.
class OrderDeskPlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "orderdesk.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel::orderdesk

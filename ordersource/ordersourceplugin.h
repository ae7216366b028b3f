#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel::ordersource {

// The plug-in entry of "订单来源管理": the host lists it and creates its screen.
class OrderSourcePlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "ordersource.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel::ordersource

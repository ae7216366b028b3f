#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel::merchstock {

// The plug-in entry of "卖品管理": the host lists it and creates its screen.
class MerchStockPlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "merchstock.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel::merchstock

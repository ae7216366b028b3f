#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel::merchclass {

// The plug-in entry of "卖品种类管理": the host lists it and creates its screen.
class MerchClassPlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "merchclass.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel::merchclass

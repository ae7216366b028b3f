#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel::revenuereport {

// The plug-in entry of "月营收报表".
class RevenueReportPlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "revenuereport.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel::revenuereport

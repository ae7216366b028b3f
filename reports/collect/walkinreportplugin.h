#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel::collectreport {

// The plug-in entry of "散客销售报表".
class WalkInReportPlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "walkinreport.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel::collectreport

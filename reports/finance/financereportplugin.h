#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel::financereport {

// The plug-in entry of "销售财务总报表".
class FinanceReportPlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "financereport.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel::financereport

#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel::merchreport {

// The plug-in entry of "卖品统计报表".
class MerchReportPlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "merchreport.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel::merchreport

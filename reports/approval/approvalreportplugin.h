#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel::approvalreport {

// The plug-in entry of "审批报表".
class ApprovalReportPlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "approvalreport.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel::approvalreport

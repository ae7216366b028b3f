#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel::bookingreport {

// The plug-in entry of "员工预定门票汇总报表".
class BookingReportPlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "bookingreport.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel::bookingreport

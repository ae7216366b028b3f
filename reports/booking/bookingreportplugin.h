#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel {

// The plug-in entry of "员工预定门票汇总报表".
class BookingReportPlugin : public QObject, public ISnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "bookingreport.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QString name() const override { return QStringLiteral("bookingreport"); }
    QString caption() const override { return QStringLiteral("员工预定门票汇总报表"); }
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel

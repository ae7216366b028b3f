#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel {

// The plug-in entry of "散客销售报表".
class WalkInReportPlugin : public QObject, public ISnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "walkinreport.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QString name() const override { return QStringLiteral("walkinreport"); }
    QString caption() const override { return QStringLiteral("散客销售报表"); }
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel

#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel {

// The plug-in entry of "销售代表报表".
class SalesRepReportPlugin : public QObject, public ISnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "salesrepreport.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QString name() const override { return QStringLiteral("salesrepreport"); }
    QString caption() const override { return QStringLiteral("销售代表报表"); }
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel

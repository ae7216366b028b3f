/*
 * Makes the monthly revenue report loadable as a Qt plug-in, with a fixed name and caption to
 * identify it and a factory method for its form.
 */
#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel {

// The plug-in entry of "月营收报表".
class RevenueReportPlugin : public QObject, public ISnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "revenuereport.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QString name() const override { return QStringLiteral("revenuereport"); }
    QString caption() const override { return QStringLiteral("月营收报表"); }
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel

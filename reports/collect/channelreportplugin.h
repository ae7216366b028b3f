/*
 * Lets Qt's plug-in mechanism offer the channel sales report under a name and a caption, and open
 * its main form on request.
 */
#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel {

// The plug-in entry of "渠道销售报表".
class ChannelReportPlugin : public QObject, public ISnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "channelreport.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QString name() const override { return QStringLiteral("channelreport"); }
    QString caption() const override { return QStringLiteral("渠道销售报表"); }
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel

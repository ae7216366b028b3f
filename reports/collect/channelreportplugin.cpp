#include "channelreportplugin.h"

#include "clientchannelcollectreport.h"

namespace qel::collectreport {

QWidget* ChannelReportPlugin::createMainForm(QWidget* parent) {
    return new TUIClientChannelCollectReport(parent);
}

} // namespace qel::collectreport

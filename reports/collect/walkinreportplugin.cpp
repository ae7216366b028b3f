#include "walkinreportplugin.h"

#include "oddcustomercollectreport.h"

namespace qel::collectreport {

QWidget* WalkInReportPlugin::createMainForm(QWidget* parent) {
    return new TUIOddCustomerCollectReport(parent);
}

} // namespace qel::collectreport

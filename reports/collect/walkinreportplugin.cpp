/*
 * Each call builds a new report widget under the caller's parent.
 */
#include "walkinreportplugin.h"

#include "oddcustomercollectreport.h"

namespace qel {

QWidget* WalkInReportPlugin::createMainForm(QWidget* parent) {
    return new TUIOddCustomerCollectReport(parent);
}

} // namespace qel

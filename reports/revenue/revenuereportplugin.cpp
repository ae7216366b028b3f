/*
 * Creates the monthly revenue form under the parent passed in.
 */
#include "revenuereportplugin.h"

#include "uUIMonthProfitReport.h"

namespace qel {

QWidget* RevenueReportPlugin::createMainForm(QWidget* parent) {
    return new TUIMonthProfitReport(parent);
}

} // namespace qel

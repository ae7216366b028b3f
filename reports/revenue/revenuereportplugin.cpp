#include "revenuereportplugin.h"

#include "uUIMonthProfitReport.h"

namespace qel::revenuereport {

QWidget* RevenueReportPlugin::createMainForm(QWidget* parent) {
    return new TUIMonthProfitReport(parent);
}

} // namespace qel::revenuereport

#include "financereportplugin.h"

#include "uUISaleFinancialCollectReport.h"

namespace qel::financereport {

QWidget* FinanceReportPlugin::createMainForm(QWidget* parent) {
    return new TUISaleFinancialCollectReport(parent);
}

} // namespace qel::financereport

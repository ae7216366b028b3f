/*
 * Creates the sales finance report form as the plug-in's main widget.
 */
#include "financereportplugin.h"

#include "uUISaleFinancialCollectReport.h"

namespace qel {

QWidget* FinanceReportPlugin::createMainForm(QWidget* parent) {
    return new TUISaleFinancialCollectReport(parent);
}

} // namespace qel

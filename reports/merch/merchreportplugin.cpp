#include "merchreportplugin.h"

#include "uUISellReport.h"

namespace qel::merchreport {

QWidget* MerchReportPlugin::createMainForm(QWidget* parent) {
    return new TUISellReport(parent);
}

} // namespace qel::merchreport

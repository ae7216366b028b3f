/*
 * Hands the host a new merchandise report form per call.
 */
#include "merchreportplugin.h"

#include "uUISellReport.h"

namespace qel {

QWidget* MerchReportPlugin::createMainForm(QWidget* parent) {
    return new TUISellReport(parent);
}

} // namespace qel

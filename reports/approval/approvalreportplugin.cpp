/*
 * Gives the host a new approval report form under its parent.
 */
#include "approvalreportplugin.h"

#include "uUIApproveReport.h"

namespace qel {

QWidget* ApprovalReportPlugin::createMainForm(QWidget* parent) {
    return new TUIApproveReport(parent);
}

} // namespace qel

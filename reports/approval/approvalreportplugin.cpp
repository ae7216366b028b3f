#include "approvalreportplugin.h"

#include "uUIApproveReport.h"

namespace qel::approvalreport {

QWidget* ApprovalReportPlugin::createMainForm(QWidget* parent) {
    return new TUIApproveReport(parent);
}

} // namespace qel::approvalreport

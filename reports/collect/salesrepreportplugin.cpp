#include "salesrepreportplugin.h"

#include "salesmancollectreport.h"

namespace qel::collectreport {

QWidget* SalesRepReportPlugin::createMainForm(QWidget* parent) {
    return new TUISalesManCollectReport(parent);
}

} // namespace qel::collectreport

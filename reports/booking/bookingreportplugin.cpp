#include "bookingreportplugin.h"

#include "uUIBookingMoneyReport.h"

namespace qel::bookingreport {

QWidget* BookingReportPlugin::createMainForm(QWidget* parent) {
    return new TUIBookingMoneyReport(parent);
}

} // namespace qel::bookingreport

/*
 * Gives the plug-in host a new booking report form.
 */
#include "bookingreportplugin.h"

#include "uUIBookingMoneyReport.h"

namespace qel {

QWidget* BookingReportPlugin::createMainForm(QWidget* parent) {
    return new TUIBookingMoneyReport(parent);
}

} // namespace qel

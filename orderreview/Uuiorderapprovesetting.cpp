/*
 * Ties the desk's order-time settings and their dialog to the review's configuration section.
 * Loading, saving and the dialog must name the same section, or the screen would not see what was
 * saved.
 */
#include "Uuiorderapprovesetting.h"

#include "ui/uiseams.h"

namespace qel::orderreview {

TOrderTimePeriodSetting LoadOrderTimeSettingFromConfigFile() {
    return orderdesk::LoadOrderTimeSettingFromConfigFile(QLatin1String(kOrderApproveTimeSection));
}

void SaveOrderTimeSettingToConfigFile(const TOrderTimePeriodSetting& setting) {
    orderdesk::SaveOrderTimeSettingToConfigFile(setting, QLatin1String(kOrderApproveTimeSection));
}

TUIOrderApproveSetting::TUIOrderApproveSetting(QWidget* parent)
    : TUIOrderHandlerSetting(Options{QLatin1String(kOrderApproveTimeSection), false}, parent) {
    setObjectName(QStringLiteral("TUIOrderApproveSetting"));
}

bool ShowOrderApproveSettingDialog(QWidget* parent) {
    TUIOrderApproveSetting dialog(parent);
    // False after a cancel, and the screen then leaves its time controls alone.
    return runModal(dialog) == QDialog::Accepted;
}

} // namespace qel::orderreview

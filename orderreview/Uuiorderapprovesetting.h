#pragma once

// The order review's default order-creation period, kept in "CONFIGURE.CONF" beside
// the desk's but in a section of its own, and its settings dialog "设置选项" (the
// desk's without the printer).

#include "Uuiorderhandlersetting.h"
#include "Uuiorderhandlersettingdlg.h"

namespace qel::orderreview {

using orderdesk::CompareOrderTimeSetting;
using orderdesk::ExtractOrderTimeSetting;
using orderdesk::otkNoDefine;
using orderdesk::otkToday;
using orderdesk::otkTodayBefore;
using orderdesk::TOrderTimeKind;
using orderdesk::TOrderTimePeriodSetting;

// The desk's settings record; the review never fills or uses its printer name.
using TOrderApproveSetting = orderdesk::TOrderHandlerSetting;

inline constexpr const char* kOrderApproveTimeSection = "OrderTimePeriodInOrderApprove";

// The review's period; the defaults of the desk's when the file or a key is missing.
TOrderTimePeriodSetting LoadOrderTimeSettingFromConfigFile();
// Throws ConfigError when the file cannot be written.
void SaveOrderTimeSettingToConfigFile(const TOrderTimePeriodSetting& setting);

class TUIOrderApproveSetting : public orderdesk::TUIOrderHandlerSetting {
    Q_OBJECT
public:
    explicit TUIOrderApproveSetting(QWidget* parent = nullptr);
};

// Opens the dialog modally; true when it closed with OK.
bool ShowOrderApproveSettingDialog(QWidget* parent = nullptr);

} // namespace qel::orderreview

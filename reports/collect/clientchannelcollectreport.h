#pragma once

#include "collectreport.h"

namespace qel::collectreport {

class TUIClientChannelCollectReport;

// "渠道销售报表": channel orders per channel and channel company of the login's organisation, by
// price level.
const CollectReportKind& clientChannelCollectReportKind();

class TCDClientChannelCollectReport : public TCDCollectReport {
    Q_OBJECT
public:
    explicit TCDClientChannelCollectReport(TUIClientChannelCollectReport& form);
};

class TUIClientChannelCollectReport : public TUICollectReport {
    Q_OBJECT
public:
    explicit TUIClientChannelCollectReport(QWidget* parent = nullptr);
};

} // namespace qel::collectreport

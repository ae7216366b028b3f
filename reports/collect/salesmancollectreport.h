#pragma once

#include "collectreport.h"

namespace qel::collectreport {

class TUISalesManCollectReport;

// "销售代表报表": channel orders per sales representative and channel, by price level.
const CollectReportKind& salesManCollectReportKind();

class TCDSalesManCollectReport : public TCDCollectReport {
    Q_OBJECT
public:
    explicit TCDSalesManCollectReport(TUISalesManCollectReport& form);
};

class TUISalesManCollectReport : public TUICollectReport {
    Q_OBJECT
public:
    explicit TUISalesManCollectReport(QWidget* parent = nullptr);
};

} // namespace qel::collectreport

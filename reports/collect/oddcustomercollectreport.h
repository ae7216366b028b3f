#pragma once

#include "collectreport.h"

namespace qel::collectreport {

class TUIOddCustomerCollectReport;

// "散客销售报表": orders that came through no channel, per sale class, by price level.
const CollectReportKind& oddCustomerCollectReportKind();

class TCDOddCustomerCollectReport : public TCDCollectReport {
    Q_OBJECT
public:
    explicit TCDOddCustomerCollectReport(TUIOddCustomerCollectReport& form);
};

class TUIOddCustomerCollectReport : public TUICollectReport {
    Q_OBJECT
public:
    explicit TUIOddCustomerCollectReport(QWidget* parent = nullptr);
};

} // namespace qel::collectreport

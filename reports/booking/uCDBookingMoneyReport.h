#pragma once

#include "reportmodule.h"

#include "pipe/dbpipe.h"

#include <QString>

namespace qel::bookingreport {

class TUIBookingMoneyReport;

// The statement of the staff booking report: the seats the users `userCodes` booked
// for the performances `productCodes` (quoted code lists) in the period, on the
// login's node.
QString BookingReportSql(const TQELContext& context, const QString& userCodes,
                         const QString& productCodes, const QString& beginText,
                         const QString& endText);

// The data module of the staff booking report: the tickets of unhandled orders that
// the chosen staff created for the chosen performances, per staff member,
// performance, place, time and section. The layouts are kept in the program.
class TCDBookingMoneyReport : public TCDReportModule {
    Q_OBJECT
public:
    explicit TCDBookingMoneyReport(TUIBookingMoneyReport& form);
    ~TCDBookingMoneyReport() override;

    TRpAlias& frxDBDataset1 = RpAlias1; // "frxDBDataset1" -> cdsReport
    TVReport fxRptBookingMoney;

    void ShowReport() override;
    // Loads the rows into cdsReport; their count, or -1 when the server call failed
    // (the error was shown and cdsReport keeps what it held).
    int DoGetReportData(const QString& context, const QString& userCodes,
                        const QString& productCodes, const QString& beginText,
                        const QString& endText, int groupBy);

    // The statement DoGetReportData sends.
    QString ReportSql(const QString& userCodes, const QString& productCodes,
                      const QString& beginText, const QString& endText) const;
    // The layout by the grouping choice: 0 staff member, then performance; 1
    // performance, then staff member; and its name.
    static QString LayoutText(int groupBy);
    static QString GetcdsReportName(int groupBy);

protected:
    int QueryReport(const ReportPeriod& period, const QString& userCodes,
                    const QString& productCodes) override;

private:
    TUIBookingMoneyReport& m_form;
    TCADBPipe2 m_pipe;
};

} // namespace qel::bookingreport

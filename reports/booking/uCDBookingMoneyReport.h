#pragma once

#include "vreport.h"

#include "core/context.h"
#include "dataset/clientdataset.h"
#include "pipe/dbpipe.h"
#include "ui/actionlist.h"

#include <QObject>
#include <QString>

namespace qel {

class TUIBookingMoneyReport;

// The data module of the staff booking report: the tickets of unhandled orders that
// the chosen staff created for the chosen performances, per staff member,
// performance, place, time and section. The layouts are kept in the program.
class TCDBookingMoneyReport : public QObject {
    Q_OBJECT
public:
    explicit TCDBookingMoneyReport(TUIBookingMoneyReport& form);
    ~TCDBookingMoneyReport() override;

    TQELContext QELContext;
    ActionList QELActionList1;
    Action* actGetReport;
    ClientDataSet cdsReport;
    TRpAlias frxDBDataset1; // "frxDBDataset1" -> cdsReport
    TVReport fxRptBookingMoney;

    void SetContext(const QString& context);
    void PrepareInitData();
    void actGetReportExecute();
    bool CreateReport();
    void ShowReport();
    // Loads the rows into cdsReport; their count, or -1 when the server call failed
    // (the error was shown and cdsReport keeps what it held).
    int DoGetReportData(const QString& context, const QString& userCodes,
                        const QString& productCodes, const QString& beginText,
                        const QString& endText, int groupBy);
    QString GenerateMultiUserCodeStr() const;
    QString GenerateMultiProductCodeStr() const;

    // The statement DoGetReportData sends.
    QString ReportSql(const QString& userCodes, const QString& productCodes,
                      const QString& beginText, const QString& endText) const;
    // The layout by the grouping choice: 0 staff member, then performance; 1
    // performance, then staff member; and its name.
    static QString LayoutText(int groupBy);
    static QString GetcdsReportName(int groupBy);

private:
    TUIBookingMoneyReport& m_form;
    TCADBPipe2 m_pipe;
    ClientDataSet* m_conditions = nullptr; // owned by the report box
    QString m_context;
};

} // namespace qel

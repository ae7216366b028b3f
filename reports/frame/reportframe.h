#pragma once

#include "dataset/datapacket.h"

#include <functional>
#include <optional>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qel {

class ClientDataSet;
class TRpAlias;
class TTPDBPipe;
class TVReport;
class TVShowReport;

// What every report snap-in shares: the generate-report sequence, the code lists,
// the periods, the report parameters and the report run.

// The generate-report sequence: under the hourglass, CreateReport, then ShowReport
// when it returned true; otherwise the embedded preview (if any) is disabled. A
// qel::Error on the way (a failed statement) is shown as an error box "错误" once
// the cursor is back; the preview keeps its state.
void runGenerateReport(const std::function<bool()>& createReport,
                       const std::function<void()>& showReport, TVShowReport* preview = nullptr);

// An SQL in-list body: each code quoted (quotes doubled) and joined by commas.
// The product list skips a code equal to the one added just before it and the
// empty codes at its head; the user list takes the codes as they come. Empty when
// nothing is chosen.
QString productCodeListText(const QStringList& codes);
QString userCodeListText(const QStringList& codes);

// A report period as the statements compare it: "YYYY-MM-DD 00:00:00" to
// "YYYY-MM-DD 23:59:59". An open bound is the text of the zero date.
inline constexpr const char* kOpenBoundText = "1899-12-30 00:00:00";
struct ReportPeriod {
    QString beginText = QString::fromLatin1(kOpenBoundText);
    QString endText = QString::fromLatin1(kOpenBoundText);
    QString beginParam; // "YYYY-MM-DD", empty when open
    QString endParam;
};
ReportPeriod periodOfDays(const QDate& from, const QDate& to);
// Whether a bound's text is the open one.
bool isOpenBound(const QString& boundText);
// A statement's condition on `column` for a period, each bound on its own:
// " and column >= 'begin'" and " and column <= 'end'", an open bound left out, the
// values quoted.
QString periodCondition(const QString& column, const QString& beginText, const QString& endText);

// The condition dataset of the report box: one row with "FromTime" and "ToTime"
// (NULL when not set).
void createConditionDataSet(ClientDataSet& conditions);
// The period of a condition dataset; nullopt when both bounds are set and the end
// lies before the start (the caller shows its prompt).
std::optional<ReportPeriod> periodOfConditions(ClientDataSet& conditions);
// The period a report runs for: that of the report box's conditions, open when the
// form has none. When the end lies before the start, `prompt` is shown under `title`
// and the result is nullopt: the run stops there.
std::optional<ReportPeriod> reportPeriodOrPrompt(ClientDataSet* conditions, const QString& prompt,
                                                 const QString& title);

// "YYYY-MM-DD ～ YYYY-MM-DD" from the first and last performance time; empty when
// there is none.
QString performancePeriodText(const QVariant& firstHappenTime, const QVariant& lastHappenTime);

// The chosen performances of a report by performance time (PRODUCTCODE, HAPPENTIME),
// for their count and period on the page: those of `productCodes` (an in-list body) in
// the node `nodeCode`; an empty dataset of that shape when none is chosen.
QList<FieldDef> chosenPerformanceFields();
QString chosenPerformancesSql(const QString& nodeCode, const QString& productCodes);
void fetchChosenPerformances(TTPDBPipe& pipe, const QString& context, const QString& nodeCode,
                             const QString& productCodes, ClientDataSet& performances);
// performancePeriodText of such a dataset's first and last row; empty when it is empty.
QString performancePeriodOf(ClientDataSet& performances);

// The parameters the templates read.
struct ReportParameters {
    QString userPrintName;             // "USERPRINTNAME"
    QString beginSaleTime;             // "BEGINSALETIME"
    QString endSaleTime;               // "ENDSALETIME"
    std::optional<int> productNo;      // "PRODUCTNO", as decimal text
    std::optional<QString> happenTime; // "HAPPENTIME"
};
void setReportParameters(TVReport& report, const ReportParameters& parameters);

// Where a report's template lives: the program folder.
QString reportTemplatePath(const QString& templateName);

// The report run: alias list and preview link (when embedded), the file name from
// the program folder (when `templateName` is given), preparation (false: stop, no
// message, the preview keeps its state), parameters, the preview's dataset, the
// run, and the preview's controls enabled. Returns whether the report ran.
struct ReportRun {
    TRpAlias* aliases = nullptr;
    TVShowReport* preview = nullptr;
    QString templateName; // empty: keep the report's file name
    ClientDataSet* dataset = nullptr;
    ReportParameters parameters;
};
bool runReport(TVReport& report, const ReportRun& run);

// A fetched packet in the shape of a report dataset's persistent fields: the
// columns in `fields` order, found by name without regard to case, their values
// converted to the field's type (NULL stays NULL; a column the packet lacks is NULL).
DataPacket conformPacket(const DataPacket& packet, const QList<FieldDef>& fields);

// A field definition in one line, for the persistent fields of the report datasets.
FieldDef reportField(const char* name, FieldType type, int size = 0, const char* label = "",
                     bool visible = true, bool required = false);

} // namespace qel

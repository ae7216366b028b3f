/*
 * Holds the steps a report goes through from the button to the page. runGenerateReport frames the
 * whole attempt and catches its errors; inside it, the period is read from the condition dataset,
 * codes and bounds become SQL text, and fetched packets are reshaped by conformPacket. runReport
 * then prepares and executes the report with its parameters and preview. Failures travel in two
 * ways: a false or nullopt result stops the run quietly or after a message, while a qel::Error
 * goes up to runGenerateReport.
 */
#include "reportframe.h"

#include "vreport.h"
#include "vshowreport.h"

#include "core/datetimetext.h"
#include "core/errors.h"
#include "core/programfolder.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "pipe/dbpipe.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"

#include <cmath>
#include <QFileInfo>

namespace qel {

// The hourglass lives inside the try block, so unwinding destroys it before the catch shows the
// box. Exceptions of other types pass through.
void runGenerateReport(const std::function<bool()>& createReport,
                       const std::function<void()>& showReport, TVShowReport* preview) {
    try {
        const HourglassCursor hourglass;
        if (createReport())
            showReport();
        else if (preview)
            preview->DisableControl();
    } catch (const Error& e) {
        // The handler is the top of the call: a failure left to the event loop would
        // end the program, so it is shown here, with the cursor already back.
        ShowErrorMessage(e.message(), texts::kErrorTitle);
    }
}

// Compares each code with the last one kept, so just neighbouring repeats collapse: "", A, A, B, A
// becomes 'A','B','A'. Repeats further apart stay, which does no harm in an in-list.
QString productCodeListText(const QStringList& codes) {
    QStringList chosen;
    for (const QString& code : codes) {
        if (chosen.isEmpty() ? code.isEmpty() : code == chosen.constLast())
            continue;
        chosen.append(code);
    }
    return codeList(chosen);
}

QString userCodeListText(const QStringList& codes) {
    return codeList(codes);
}

// An invalid date leaves that side at the struct's defaults, the open text and an empty parameter.
// From 2024-03-05 with no end gives beginText "2024-03-05 00:00:00" and beginParam "2024-03-05".
ReportPeriod periodOfDays(const QDate& from, const QDate& to) {
    ReportPeriod period;
    if (from.isValid()) {
        period.beginText = dayStartText(from);
        period.beginParam = from.toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (to.isValid()) {
        period.endText = dayEndText(to);
        period.endParam = to.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return period;
}

bool isOpenBound(const QString& boundText) {
    return boundText == QLatin1String(kOpenBoundText);
}

// Each piece starts with " and ", so the statement must already have a where condition before it.
// With both bounds open the result is empty and can be appended all the same. The column name goes
// in unquoted and must come from code, not from input.
QString periodCondition(const QString& column, const QString& beginText, const QString& endText) {
    QString condition;
    if (!isOpenBound(beginText))
        condition += QStringLiteral(" and %1 >= '%2'").arg(column, sqlQuote(beginText));
    if (!isOpenBound(endText))
        condition += QStringLiteral(" and %1 <= '%2'").arg(column, sqlQuote(endText));
    return condition;
}

// The row is posted without values, so both bounds start as NULL, which dateOf reads as open.
void createConditionDataSet(ClientDataSet& conditions) {
    conditions.CreateDataSet({reportField("FromTime", FieldType::DateTime, 0, "起始时间"),
                              reportField("ToTime", FieldType::DateTime, 0, "截止时间")});
    conditions.Append();
    conditions.Post();
    conditions.MergeChangeLog();
}

namespace {
// Drops the time of day; an invalid QDate stands for an open bound.
QDate dateOf(ClientDataSet& conditions, const char* name) {
    const Field field = conditions.FieldByName(QString::fromLatin1(name));
    return field.IsNull() ? QDate() : field.AsDateTime().date();
}
} // namespace

// Moves the dataset to its first row. A dataset without rows counts as open on both sides. Equal
// days are valid and cover that one day, from 00:00:00 to 23:59:59.
std::optional<ReportPeriod> periodOfConditions(ClientDataSet& conditions) {
    conditions.First();
    const QDate from = conditions.IsEmpty() ? QDate() : dateOf(conditions, "FromTime");
    const QDate to = conditions.IsEmpty() ? QDate() : dateOf(conditions, "ToTime");
    if (from.isValid() && to.isValid() && to < from)
        return std::nullopt;
    return periodOfDays(from, to);
}

// A null dataset gives a period open on both sides, not nullopt, so a form without a report box
// can still run. The caller needs no message of its own on nullopt.
std::optional<ReportPeriod> reportPeriodOrPrompt(ClientDataSet* conditions, const QString& prompt,
                                                 const QString& title) {
    if (!conditions)
        return ReportPeriod{};
    std::optional<ReportPeriod> period = periodOfConditions(*conditions);
    if (!period)
        ShowPromptMessage(prompt, title);
    return period;
}

// Accepts date-times or their text; what cannot be parsed counts as missing. With one side missing
// the separator stays, as in "2024-03-05 ～ ".
QString performancePeriodText(const QVariant& firstHappenTime, const QVariant& lastHappenTime) {
    const auto day = [](const QVariant& v) {
        const QDateTime t =
            v.typeId() == QMetaType::QDateTime ? v.toDateTime() : parseDateTimeText(v.toString());
        return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    };
    const QString first = day(firstHappenTime), last = day(lastHappenTime);
    if (first.isEmpty() && last.isEmpty())
        return QString();
    return first + QStringLiteral(" ～ ") + last;
}

QList<FieldDef> chosenPerformanceFields() {
    return {reportField("PRODUCTCODE", FieldType::String, 8, "", false),
            reportField("HAPPENTIME", FieldType::DateTime, 0, "演出时间")};
}

// The product codes go in as they are, since they are already a quoted list, while the node code
// is quoted here. The ordering matters: performancePeriodOf takes the first and last rows as the
// earliest and latest times.
QString chosenPerformancesSql(const QString& nodeCode, const QString& productCodes) {
    return QStringLiteral("select ProductCode, HappenTime from QEL_Product where NODECODE = '%1' "
                          "and productcode in (%2) order by HappenTime")
        .arg(sqlQuote(nodeCode), productCodes);
}

void fetchChosenPerformances(TTPDBPipe& pipe, const QString& context, const QString& nodeCode,
                             const QString& productCodes, ClientDataSet& performances) {
    // An empty list would make "in ()", which is not valid SQL. The dataset still gets its fields,
    // so later lookups by name work.
    if (productCodes.isEmpty()) {
        performances.CreateDataSet(chosenPerformanceFields());
        return;
    }
    performances.SetData(
        conformPacket(pipe.GetData(context, chosenPerformancesSql(nodeCode, productCodes)),
                      chosenPerformanceFields()));
}

QString performancePeriodOf(ClientDataSet& performances) {
    if (performances.IsEmpty())
        return QString();
    performances.First();
    // The value is copied out before Last() moves the cursor, which stays on the last row
    // afterwards.
    const QVariant first = performances.FieldByName(QStringLiteral("HAPPENTIME")).Value();
    performances.Last();
    return performancePeriodText(first,
                                 performances.FieldByName(QStringLiteral("HAPPENTIME")).Value());
}

void setReportParameters(TVReport& report, const ReportParameters& p) {
    report.ParamByName(QStringLiteral("USERPRINTNAME")).SetValue(p.userPrintName);
    report.ParamByName(QStringLiteral("BEGINSALETIME")).SetAsString(p.beginSaleTime);
    report.ParamByName(QStringLiteral("ENDSALETIME")).SetAsString(p.endSaleTime);
    // The two optional parameters are not looked up unless the report supplies them, so templates
    // without them can share this function.
    if (p.productNo)
        report.ParamByName(QStringLiteral("PRODUCTNO")).SetAsString(QString::number(*p.productNo));
    if (p.happenTime)
        report.ParamByName(QStringLiteral("HAPPENTIME")).SetAsString(*p.happenTime);
}

QString reportTemplatePath(const QString& templateName) {
    return programFile(templateName);
}

bool runReport(TVReport& report, const ReportRun& run) {
    // With a preview the alias list is set even when null, replacing an earlier one; without a
    // preview a null list leaves the report's own in place.
    if (run.preview) {
        report.SetAliasList(run.aliases);
        report.SetPreview(run.preview);
    } else if (run.aliases) {
        report.SetAliasList(run.aliases);
    }
    if (!run.templateName.isEmpty()) {
        const QString path = reportTemplatePath(run.templateName);
        report.SetFileName(path);
        // Checked here so that the user sees the template name and the folder searched, before
        // Prepare is tried.
        if (!QFileInfo::exists(path)) {
            ShowErrorMessage(QStringLiteral("找不到报表模板 %1 (查找位置: %2)")
                                 .arg(run.templateName, QFileInfo(path).absolutePath()),
                             texts::kErrorTitle);
            return false;
        }
    }
    if (!report.Prepare())
        return false;
    // The parameters are set between Prepare and Execute; keep this order when adding steps.
    setReportParameters(report, run.parameters);
    if (run.preview)
        run.preview->SetDataSet(run.dataset);
    if (!report.Execute())
        return false;
    // Reached after a successful Execute, so a failed run does not enable the preview's controls.
    if (run.preview)
        run.preview->EnableControl();
    return true;
}

namespace {
QVariant converted(const QVariant& value, FieldType type) {
    if (value.isNull() || !value.isValid())
        return QVariant();
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return value.toString();
    // Tries a whole number first, then decimal text, rounding halves away from zero: "12.50" fails
    // toLongLong, reads as 12.5 and becomes 13. Text that is no number becomes NULL, not 0.
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        if (ok)
            return v;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok ? QVariant(qlonglong(std::llround(d))) : QVariant();
    }
    case FieldType::Float: {
        bool ok = false;
        // Text is trimmed before parsing, so padded numbers from the database still convert.
        const double d = value.typeId() == QMetaType::QString
                             ? value.toString().trimmed().toDouble(&ok)
                             : value.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    case FieldType::DateTime: {
        const QDateTime t = value.typeId() == QMetaType::QDateTime
                                ? value.toDateTime()
                                : parseDateTimeText(value.toString());
        return t.isValid() ? QVariant(t) : QVariant();
    }
    default:
        return value;
    }
}
} // namespace

DataPacket conformPacket(const DataPacket& packet, const QList<FieldDef>& fields) {
    DataPacket out;
    out.fields = fields;
    // Column positions are looked up once here rather than for every row. Columns not named in
    // `fields` are dropped.
    QList<int> source;
    for (const FieldDef& f : fields)
        source.append(packet.fieldIndex(f.name));
    out.rows.reserve(packet.rows.size());
    for (const QVariantList& row : packet.rows) {
        QVariantList values;
        values.reserve(fields.size());
        // A row shorter than its header is padded with NULL, so every output row has exactly one
        // value per field.
        for (int i = 0; i < fields.size(); ++i)
            values.append(source[i] >= 0 && source[i] < row.size()
                              ? converted(row[source[i]], fields[i].type)
                              : QVariant());
        out.rows.append(std::move(values));
    }
    return out;
}

// The label is read as UTF-8 because it may hold Chinese text; names must stay within Latin-1.
FieldDef reportField(const char* name, FieldType type, int size, const char* label, bool visible,
                     bool required) {
    FieldDef def;
    def.name = QString::fromLatin1(name);
    def.type = type;
    def.size = size;
    def.displayLabel = QString::fromUtf8(label);
    def.visible = visible;
    def.required = required;
    return def;
}

} // namespace qel

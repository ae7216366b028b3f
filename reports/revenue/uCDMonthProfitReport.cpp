#include "uCDMonthProfitReport.h"

#include "uUIMonthProfitReport.h"

#include "reportframe.h"
#include "vshowreport.h"

#include "core/sqltext.h"
#include "core/texts.h"
#include "pipe/dbpipe.h"
#include "ui/qeldialog.h"

#include <QComboBox>
#include <QDateEdit>

namespace qel::revenuereport {

namespace {

const char* const kTemplateAll = "MonthProfitReport.rep";
const char* const kTemplateRent = "MonthProfitReport_rent.rep";
const char* const kTemplateProduct = "MonthProfitReport_product.rep";

// The one layout for both the empty dataset made in the constructor and the packets conformed
// later, so the two cannot drift apart. The names match the column names and aliases of the
// statement; a column renamed in one place has to be renamed in the other.
QList<FieldDef> reportFields() {
    return {
        reportField("PRODUCTCODE", FieldType::String, 8, "", false, true),
        reportField("PRODUCTNAME", FieldType::String, 128, "演出名称"),
        reportField("HAPPENTIME", FieldType::DateTime, 0, "演出时间"),
        reportField("AMOUNT", FieldType::Float, 0, "张数"),
        reportField("PRICE", FieldType::Float, 0, "金额"),
        reportField("PRODUCTTYPE", FieldType::String, 1, "", false),
        reportField("PRODUCTRENTFEE", FieldType::Float, 0, "租场费"),
    };
}

} // namespace

TCDMonthProfitReport::TCDMonthProfitReport(TUIMonthProfitReport& form) : m_form(form) {
    setObjectName(QStringLiteral("CDMonthProfitReport"));
    ActionList1.setObjectName(QStringLiteral("ActionList1"));
    actReport = ActionList1.add(QStringLiteral("actReport"), QStringLiteral("生成报表"));
    actReport->setOnExecute([this](Action&) { actReportExecute(); });

    cdsReport.setObjectName(QStringLiteral("cdsReport"));
    cdsReport.CreateDataSet(reportFields());
    // The statement has no order by, so the order of the rows by performance time comes from this
    // index. It is added after CreateDataSet because it refers to one of the fields made there.
    cdsReport.AddIndex(QStringLiteral("MyIndex"), QStringLiteral("HAPPENTIME"));
    cdsReport.SetIndexName(QStringLiteral("MyIndex"));

    RpAlias1.setObjectName(QStringLiteral("RpAlias1"));
    RpAlias1.Add(QStringLiteral("CDSREPORT"), &cdsReport);
    RpSellReport.setObjectName(QStringLiteral("RpSellReport"));
    RpSellReport_rent.setObjectName(QStringLiteral("RpSellReport_rent"));
    RpSellReport_product.setObjectName(QStringLiteral("RpSellReport_product"));
    // One alias list serves all three reports, so whichever is run reads the rows last loaded into
    // cdsReport.
    for (TVReport* report : {&RpSellReport, &RpSellReport_rent, &RpSellReport_product})
        report->SetAliasList(&RpAlias1);
}

TCDMonthProfitReport::~TCDMonthProfitReport() = default;

void TCDMonthProfitReport::actReportExecute() {
    runGenerateReport([this] { return CreateReport(); }, [this] { ShowReport(); }, m_form.Preview);
}

bool TCDMonthProfitReport::CreateReport() {
    // The window is the whole of both days, as date-time text in the one format the
    // columns hold, whatever the workstation's date format.
    const ReportPeriod period = periodOfDays(m_form.dtBegin->date(), m_form.dtEnd->date());
    // An empty result has already replaced the rows of the previous run by the time the prompt
    // appears; the old report data is not kept.
    if (DoGetSaleReportData(period.beginText, period.endText) <= 0) {
        ShowPromptMessage(QStringLiteral("无记录，请重新查询！"), texts::kHintTitle);
        return false;
    }
    return true;
}

// Gives one row per performance with its ledger rows summed. Rentals keep their row but have null
// Amount and Price: a type '2' performance with three sale rows comes back as one row holding just
// its rent fee, while a type '1' or untyped one carries the totals of the three.
QString MonthProfitReportSql(const TQELContext& context, int kind, const QString& beginText,
                             const QString& endText) {
    // Type null counts as '1'. The brackets matter, as the text is pasted into larger conditions.
    // It tests a grouped column, which is why it may stand outside the sum.
    const QString performance = QStringLiteral("(p.PRODUCTTYPE = '1' or p.PRODUCTTYPE is null)");
    // All five values go into a single arg call, which replaces the markers in one pass; with
    // chained calls, a value containing something like %4 would itself be substituted. The quotes
    // around the values are part of this text, and sqlQuote prepares what goes between them.
    QString sql =
        QStringLiteral("select case when %1 then sum(r.amount) else null end as Amount, "
                       "p.cname as productname, p.happentime, p.productcode, "
                       "case when %1 then sum(r.price) else null end as Price, "
                       "p.PRODUCTTYPE, p.PRODUCTRENTFEE "
                       "from QEL_PRODUCT p left join QEL_REPORT_SHOW r "
                       "on r.productcode = p.productcode and r.nodecode = p.nodecode "
                       "where p.happentime >= '%2' and p.happentime <= '%3' "
                       "and r.ISPLACERESERVE = 'N' and p.DOMAINCODE = '%4' "
                       "and p.STATUS between 5 and 6 and r.amount > 0 "
                       // Bracketed, so that the owner test cannot widen the conditions around it.
                       "and (p.PRODUCTOWNERGROUP = '%5' or p.CreateGroup = '%5')")
            .arg(performance, sqlQuote(beginText), sqlQuote(endText), sqlQuote(context.DomainCode),
                 sqlQuote(context.owner().GetOwnerCode()));
    // Any other kind, including the -1 of a combo box with no selection, adds no condition and so
    // reports every type.
    switch (kind) {
    case 1:
        sql += QStringLiteral(" and p.PRODUCTTYPE = '2'");
        break;
    case 2:
        sql += QStringLiteral(" and (p.producttype is null or p.producttype = '1')");
        break;
    default:
        break;
    }
    // Has to follow the optional type condition, since group by comes after where. Each selected
    // column that is not summed must be listed here; a new one added above needs adding here too.
    sql += QStringLiteral(
        " group by p.cname, p.happentime, p.productcode, p.PRODUCTTYPE, p.PRODUCTRENTFEE");
    return sql;
}

QString TCDMonthProfitReport::SaleReportSql(const QString& beginText,
                                            const QString& endText) const {
    return MonthProfitReportSql(QELContext, m_form.ComboBox1->currentIndex(), beginText, endText);
}

int TCDMonthProfitReport::DoGetSaleReportData(const QString& beginText, const QString& endText) {
    TCADBPipe pipe;
    const DataPacket packet =
        pipe.GetData(QELContext.AsString(), SaleReportSql(beginText, endText));
    // The packet is brought to the layout of reportFields before it replaces the old rows, and the
    // index is then selected again so that the new rows are read in time order.
    cdsReport.SetData(conformPacket(packet, reportFields()));
    cdsReport.SetIndexName(QStringLiteral("MyIndex"));
    return cdsReport.RecordCount();
}

// Reads the type and dates from the form again instead of keeping those of CreateReport, so the
// form must not change between the two, or the template and printed period would no longer fit the
// loaded rows.
void TCDMonthProfitReport::ShowReport() {
    switch (m_form.ComboBox1->currentIndex()) {
    case 1:
        RpReport = &RpSellReport_rent;
        break;
    case 2:
        RpReport = &RpSellReport_product;
        break;
    default:
        RpReport = &RpSellReport;
        break;
    }
    // Derived from the report chosen above, so RpReport must be set first: index 1 selects
    // RpSellReport_rent and with it MonthProfitReport_rent.rep. A further type needs a case in the
    // switch and a branch here.
    const char* name = RpReport == &RpSellReport_rent      ? kTemplateRent
                       : RpReport == &RpSellReport_product ? kTemplateProduct
                                                           : kTemplateAll;
    const ReportPeriod period = periodOfDays(m_form.dtBegin->date(), m_form.dtEnd->date());
    ReportRun run;
    run.aliases = &RpAlias1;
    run.preview = m_form.Preview;
    // Looked up in the program folder like every other template, not the working folder.
    run.templateName = QString::fromLatin1(name);
    run.dataset = &cdsReport;
    run.parameters.userPrintName = QELContext.UserName;
    run.parameters.beginSaleTime = period.beginParam;
    run.parameters.endSaleTime = period.endParam;
    runReport(*RpReport, run);
}

} // namespace qel::revenuereport

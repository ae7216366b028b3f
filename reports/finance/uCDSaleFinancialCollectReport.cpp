#include "uCDSaleFinancialCollectReport.h"

#include "uUISaleFinancialCollectReport.h"

#include "createreportbox.h"
#include "searchproductbox.h"

#include "core/rounding.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "pipe/dbpipe.h"
#include "ui/qeldialog.h"

namespace qel::financereport {

namespace {

const char* const kTemplate = "SaleFinancialCollectReport.rep";

const ReportModuleKind kKind{
    "CDSaleFinancialCollectReport",
    "CDSREPORT",
    {texts::kStartAfterEnd, texts::kPromptTitle},
    {},
    {texts::kChooseShow, texts::kPromptTitle},
    {texts::kNoRecordsBlank, texts::kPromptTitle},
};

// PRICELEVEL is not required: the ledger's venue-rental rows carry no price level,
// and they are money taken like any other.
QList<FieldDef> saleReportFields() {
    // DoGetSaleReportData conforms the packet to this list, so it holds just the columns the
    // statement selects; DISCOUNT is added separately as a calculated field. Other code spells
    // these names differently, such as PriceLevel or TICKETMONEY, and so relies on FieldByName
    // ignoring case.
    return {
        reportField("PRICELEVEL", FieldType::String, 1, "票价等级"),
        reportField("SALEMONEY", FieldType::Float, 0, "实际收入"),
        reportField("TicketMoney", FieldType::Float, 0, "票面(总额)"),
        reportField("TAX_RATE", FieldType::Float, 0, "税率(%)"),
        reportField("SALEAMOUNT", FieldType::Float, 0, "销售张数"),
        reportField("salesort", FieldType::String, 2, "销售大类"),
    };
}

QList<FieldDef> totalReportFields() {
    return {
        reportField("PRICELEVEL", FieldType::String, 1, "票价等级"),
        reportField("SALEAMOUNT_PRICELEVEL", FieldType::Integer, 0, "销售总张数"),
        reportField("SALEMONEY_PRICELEVEL", FieldType::Float, 0, "收入总额"),
    };
}

QList<FieldDef> reportFields() {
    // One flat row per price level and sale category. The level totals and the grand total are
    // repeated in each row they apply to, so adding those columns up over the rows would count
    // them several times.
    return {
        reportField("PRICELEVEL", FieldType::String, 1, "票价等级"),
        reportField("SALEAMOUNT", FieldType::Float, 0, "销售张数"),
        reportField("SALEMONEY", FieldType::Float, 0, "实际收入"),
        reportField("TICKETMONEY", FieldType::Float, 0, "票面额(总额)"),
        reportField("SALEAMOUNT_PRICELEVEL", FieldType::Integer, 0, "该票价等级总销售总张数"),
        reportField("SALEMONEY_PRICELEVEL", FieldType::Float, 0, "该票价等级总收入总额"),
        reportField("TAX_RATE", FieldType::Float, 0, "税率(%)"),
        reportField("SALEMONEY_PRICELEVEL_AFTERTAX", FieldType::Float, 0, "该票价等级总税后收入"),
        reportField("TOTALMONEY", FieldType::Float, 0, "所有销售总额"),
        reportField("salesort", FieldType::String, 2),
        reportField("DISCOUNT", FieldType::String, 10, "折扣额(%)"),
    };
}

// The total row of a price level (compared as text, so that the rows without a level
// find theirs).
void locateLevel(ClientDataSet& totals, const QString& level) {
    // A level that is not found leaves the cursor at the end instead of on a row.
    // FillcdsReportData avoids this by writing a total for each level before it looks any up.
    for (totals.First(); !totals.Eof(); totals.Next()) {
        if (totals.FieldByName(QStringLiteral("PRICELEVEL")).AsString() == level)
            return;
    }
}

// taxRate is a percentage, not a fraction: 1000 at a rate of 6 gives (100 - 6) * 1000 / 100 = 940.
// Rounding is left to the callers.
double afterTax(double money, double taxRate) {
    return (100 - taxRate) * money / 100;
}

} // namespace

// The base receives the two box pointers here, so the form must have set them before it builds
// this module.
TCDSaleFinancialCollectReport::TCDSaleFinancialCollectReport(TUISaleFinancialCollectReport& form)
    : TCDReportModule(kKind, {form.CreateReportBox, form.SearchProductBox}) {
    cdsSaleReport.setObjectName(QStringLiteral("cdsSaleReport"));
    cdsSaleReport.CreateDataSet(saleReportFields());
    cdsSaleReport.AddCalculatedField(reportField("DISCOUNT", FieldType::String, 10, "折扣(%)"));
    cdsSaleReport.SetOnCalcFields([this](ClientDataSet& ds) { cdsSaleReportCalcFields(ds); });
    cdsTotalReport.setObjectName(QStringLiteral("cdsTotalReport"));
    cdsTotalReport.CreateDataSet(totalReportFields());
    cdsReport.CreateDataSet(reportFields());
    cdsProduct.setObjectName(QStringLiteral("cdsProduct"));
    cdsProduct.CreateDataSet(chosenPerformanceFields());

    RpGroupCollect.setObjectName(QStringLiteral("RpGroupCollect"));
    RpGroupCollect.SetAliasList(&RpAlias1);
    DataModuleCreate();
}

// The header only forward-declares TCADBPipe, so the unique_ptr has to be destroyed here, where
// the type is complete.
TCDSaleFinancialCollectReport::~TCDSaleFinancialCollectReport() {
    DataModuleDestroy();
}

// DoGetSaleReportData needs the pipe, so it may run only between this call and DataModuleDestroy.
void TCDSaleFinancialCollectReport::DataModuleCreate() {
    m_pipe = std::make_unique<TCADBPipe>();
}

void TCDSaleFinancialCollectReport::DataModuleDestroy() {
    m_pipe.reset();
}

// The user codes do not narrow this report; only the period and the performances do.
int TCDSaleFinancialCollectReport::QueryReport(const ReportPeriod& period,
                                               const QString& /*userCodes*/,
                                               const QString& productCodes) {
    return DoGetSaleReportData(contextString(), productCodes, period.beginText, period.endText);
}

// For sale category 01 TicketMoney is the listed price times the amount, for the others the money
// taken itself. Three tickets listed at 100 and sold for 270 in all give SaleMoney 270 and
// TicketMoney 300. The left join keeps ledger rows without a matching price. The tax rate subquery
// must yield a single value, which is repeated in every row.
QString FinanceReportSql(const TQELContext& context, const QString& productCodes,
                         const QString& beginText, const QString& endText) {
    // The price join carries the node too: product codes are unique only within a node.
    QString sql =
        QStringLiteral(
            "select r.pricelevel, r.salesort, sum(r.amount) as SaleAmount, "
            "sum(r.price) as SaleMoney, "
            "case when r.salesort = '01' then sum(p.price * r.amount) else sum(r.price) end "
            "as TicketMoney, (select tax_rate from QEL_TAX_RATE) as tax_rate "
            "from QEL_REPORT_SHOW r left join QEL_PRICE_SHOW p on r.productcode = p.productcode "
            "and r.pricelevel = p.pricelevel and p.nodecode = r.nodecode "
            "where r.NODECODE = '%1' and r.ISPLACERESERVE = 'N' and r.amount <> 0")
            .arg(sqlQuote(context.NodeCode));
    // Each bound on its own: a period with only a start still starts there.
    sql += periodCondition(QStringLiteral("r.AccountTime"), beginText, endText);
    // Without codes the condition is left out, since an empty "in ()" is not valid SQL. A given
    // list goes in as it stands.
    if (!productCodes.isEmpty())
        sql += QStringLiteral(" and r.productcode in (%1)").arg(productCodes);
    // Ordered, so that the rows of one price level come together for the totals pass.
    return sql + QStringLiteral(" group by r.pricelevel, r.salesort order by r.pricelevel, "
                                "r.salesort");
}

QString TCDSaleFinancialCollectReport::SaleReportSql(const QString& productCodes,
                                                     const QString& beginText,
                                                     const QString& endText) const {
    return FinanceReportSql(QELContext, productCodes, beginText, endText);
}

int TCDSaleFinancialCollectReport::DoGetSaleReportData(const QString& context,
                                                       const QString& productCodes,
                                                       const QString& beginText,
                                                       const QString& endText) {
    // The login travels two ways: context goes with the request, while the node in the statement
    // comes from QELContext, so both must describe the same login.
    const DataPacket packet =
        m_pipe->GetData(context, SaleReportSql(productCodes, beginText, endText));
    cdsSaleReport.SetData(conformPacket(packet, saleReportFields()));
    fetchChosenPerformances(*m_pipe, context, QELContext.NodeCode, productCodes, cdsProduct);
    return cdsSaleReport.RecordCount();
}

// Runs as the OnCalcFields handler of cdsSaleReport. The result is the percentage of the face
// value actually taken: 175 of 200 gives 175 / 200 * 100, stored as "87.5". Outside category 01
// the statement makes both amounts equal, so a non-zero row gives 100.
void TCDSaleFinancialCollectReport::cdsSaleReportCalcFields(ClientDataSet& dataset) {
    const double ticketMoney = dataset.FieldByName(QStringLiteral("TicketMoney")).AsFloat();
    Field discount = dataset.FieldByName(QStringLiteral("DISCOUNT"));
    // A zero face value allows no ratio, so the division is skipped and the text is 0.
    if (ticketMoney == 0) {
        discount.SetAsString(QStringLiteral("0"));
        return;
    }
    const double money = dataset.FieldByName(QStringLiteral("SALEMONEY")).AsFloat();
    // Format 'g' drops trailing zeros, so a plain 90 does not become 90.00.
    discount.SetAsString(QString::number(round2(money / ticketMoney * 100), 'g', 15));
}

bool TCDSaleFinancialCollectReport::FillcdsReportData() {
    // Both passes only append, so the datasets are created anew for each report; otherwise the
    // rows of the previous run would stay in.
    cdsTotalReport.CreateDataSet(totalReportFields());
    cdsReport.CreateDataSet(reportFields());

    // Totals pass: consecutive rows of one price level form its group.
    cdsSaleReport.First();
    const auto level = [this] { return cdsSaleReport.FieldByName(QStringLiteral("PriceLevel")); };
    QVariant groupLevel = level().Value(); // NULL for rows without a price level
    // As text, a NULL level equals an empty one, so the two share a group, while groupLevel keeps
    // the original value for the total row.
    const auto sameLevel = [&] { return level().AsString() == groupLevel.toString(); };
    // Read once from the first row, since the statement selects the same rate into every row.
    const double taxRate = cdsSaleReport.FieldByName(QStringLiteral("tax_rate")).AsFloat();
    qint64 amount = 0;
    double money = 0;
    double totalAfterTax = 0;
    // Writes the total row of the group gathered so far. Its income after tax is rounded before it
    // is added, so the grand total is a sum of rounded level amounts.
    const auto closeGroup = [&] {
        cdsTotalReport.Append();
        cdsTotalReport.FieldByName(QStringLiteral("PRICELEVEL")).SetValue(groupLevel);
        cdsTotalReport.FieldByName(QStringLiteral("SALEAMOUNT_PRICELEVEL")).SetAsInteger(amount);
        cdsTotalReport.FieldByName(QStringLiteral("SALEMONEY_PRICELEVEL"))
            .SetAsFloat(round2(money));
        cdsTotalReport.Post();
        totalAfterTax += round2(afterTax(money, taxRate));
    };
    for (; !cdsSaleReport.Eof(); cdsSaleReport.Next()) {
        const qint64 rowAmount =
            cdsSaleReport.FieldByName(QStringLiteral("SaleAmount")).AsInteger();
        const double rowMoney = cdsSaleReport.FieldByName(QStringLiteral("SaleMoney")).AsFloat();
        if (sameLevel()) {
            amount += rowAmount;
            money += rowMoney;
            continue;
        }
        // The level has changed, so the finished group must be written before the current row
        // overwrites groupLevel and the sums. With levels A, A, B and amounts 2, 3, 4, meeting B
        // writes A with 5 and starts B at 4.
        closeGroup();
        groupLevel = level().Value();
        amount = rowAmount;
        money = rowMoney;
    }
    cdsSaleReport.First();
    // No change of level follows the last group, so the loop never closes it; in the example above
    // this writes B with 4.
    closeGroup();

    // Merge pass: every row with its level's totals and the grand total after tax.
    for (cdsSaleReport.First(); !cdsSaleReport.Eof(); cdsSaleReport.Next()) {
        const auto from = [this](const char* name) {
            return cdsSaleReport.FieldByName(QString::fromLatin1(name));
        };
        // This cannot be done in the first pass: a row's level total is known only when its group
        // ends, and the grand total only after the last group.
        locateLevel(cdsTotalReport, level().AsString());
        const double levelMoney =
            cdsTotalReport.FieldByName(QStringLiteral("SALEMONEY_PRICELEVEL")).AsFloat();
        cdsReport.Append();
        const auto to = [this](const char* name) {
            return cdsReport.FieldByName(QString::fromLatin1(name));
        };
        to("PRICELEVEL").SetValue(from("PRICELEVEL").Value());
        to("salesort").SetAsString(from("salesort").AsString());
        to("SALEMONEY").SetAsFloat(round2(from("SALEMONEY").AsFloat()));
        to("TICKETMONEY").SetAsFloat(round2(from("TICKETMONEY").AsFloat()));
        to("TAX_RATE").SetAsFloat(round2(from("TAX_RATE").AsFloat()));
        to("SALEAMOUNT").SetAsString(from("SALEAMOUNT").AsString());
        to("DISCOUNT").SetAsString(from("DISCOUNT").AsString());
        to("SALEAMOUNT_PRICELEVEL")
            .SetAsInteger(
                cdsTotalReport.FieldByName(QStringLiteral("SALEAMOUNT_PRICELEVEL")).AsInteger());
        to("SALEMONEY_PRICELEVEL").SetAsFloat(round2(levelMoney));
        to("SALEMONEY_PRICELEVEL_AFTERTAX").SetAsFloat(round2(afterTax(levelMoney, taxRate)));
        to("TOTALMONEY").SetAsFloat(totalAfterTax);
        cdsReport.Post();
    }
    cdsTotalReport.MergeChangeLog();
    cdsReport.MergeChangeLog();
    cdsSaleReport.First();
    cdsReport.First();
    return true;
}

// Needs cdsProduct as DoGetSaleReportData left it: its row count and period describe the
// performances the report covers.
void TCDSaleFinancialCollectReport::ShowReport() {
    ReportRun run = reportRun(kTemplate);
    run.parameters.productNo = cdsProduct.RecordCount();
    run.parameters.happenTime = performancePeriodOf(cdsProduct);
    runReport(RpGroupCollect, run);
}

} // namespace qel::financereport

#include "collectreport.h"

#include "createreportbox.h"
#include "searchproductbox.h"

#include "core/errors.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qel::collectreport {

namespace {

// The second message is left empty because these reports pass no staff tree to the base class,
// only the report box and the search box.
ReportModuleKind moduleKind(const CollectReportKind& kind) {
    return {
        kind.dataModuleName,
        "CDSREPORT",
        {texts::kStartAfterEnd, texts::kPromptTitle},
        {},
        {texts::kChooseShow, texts::kPromptTitle},
        {texts::kNoRecordsBlank, texts::kPromptTitle},
    };
}

} // namespace

// --- data module -------------------------------------------------------------------

TCDCollectReport::TCDCollectReport(TUICollectReport& form, CollectReportKind kind)
    : TCDReportModule(moduleKind(kind), {form.CreateReportBox, form.SearchProductBox}),
      m_kind(std::move(kind)) {
    cdsReport.CreateDataSet(m_kind.fields);
    // Kept out of m_kind.fields, since that list describes what the server returns and is also
    // used to shape the packets.
    cdsReport.AddCalculatedField(reportField("TOTALDISCOUNT", FieldType::Float, 0, "折扣额"));
    cdsReport.SetOnCalcFields([this](ClientDataSet& dataset) { cdsReportCalcFields(dataset); });
    // The statement has no order by, so the order of the printed rows rests on this index. For the
    // channel report that is channel, company, price level, then price.
    cdsReport.AddIndex(QStringLiteral("ReportOrder"), QLatin1String(m_kind.reportOrder));
    cdsReport.SetIndexName(QStringLiteral("ReportOrder"));
    cdsProduct.setObjectName(QStringLiteral("cdsProduct"));
    cdsProduct.CreateDataSet(chosenPerformanceFields());

    RpGroupCollect.setObjectName(QStringLiteral("RpGroupCollect"));
    RpGroupCollect.SetAliasList(&RpAlias1);

    // DataModuleCreate: one pipe for the module's lifetime.
    m_pipe = std::make_unique<TCADBPipe>();
}

// DataModuleDestroy: the pipe goes with the module.
TCDCollectReport::~TCDCollectReport() = default;

// Errors are not caught on this path: an exception from the pipe passes through to the caller, and
// no -1 is returned.
int TCDCollectReport::QueryReport(const ReportPeriod& period, const QString& /*userCodes*/,
                                  const QString& productCodes) {
    return DoGetSaleReportData(contextString(), productCodes, period.beginText, period.endText);
}

QString CollectReportSql(const CollectReportKind& kind, const TQELContext& context,
                         const QString& productCodes, const QString& beginText,
                         const QString& endText) {
    // The inner join to the orders keeps only sales whose ISCHANNELCOM equals the kind's value,
    // 'Y' for the channel report. The left join to the prices keeps a sale even when no price is
    // found for its level. All four values are filled in by one arg call, so a percent sign within
    // the joins or the node code is not replaced again.
    QString sql =
        QStringLiteral(
            "select %1 from QEL_REPORT_SHOW r "
            "inner join QEL_Product p on r.NODECODE = p.NODECODE and r.ProductCode = p.ProductCode "
            "left join QEL_PRICE_SHOW s on s.nodecode = r.nodecode "
            "and s.ProductCode = r.productcode and s.PRICELEVEL = r.PRICELEVEL "
            "inner join QEL_ORDER_CLIENT_SHOW o on r.Nodecode = o.nodecode "
            "and r.productcode = o.productcode and r.ordercode = o.ordercode "
            "and o.ISCHANNELCOM = '%2' %3 "
            "where r.NODECODE = '%4' and r.ISPLACERESERVE = 'N'")
            .arg(QLatin1String(kind.selected), QLatin1String(kind.channelCompany),
                 kind.furtherJoins(context), sqlQuote(context.NodeCode));
    // Each bound on its own: a period with only a start still starts there.
    sql += periodCondition(QStringLiteral("r.AccountTime"), beginText, endText);
    // An empty list drops the condition, so the statement covers all performances of the node
    // instead of ending up with "in ()".
    if (!productCodes.isEmpty())
        sql += QStringLiteral(" and r.productcode in (%1)").arg(productCodes);
    // Every selected column that is not a sum must appear in kind.groupBy, or the server may
    // reject the statement.
    return sql + QStringLiteral(" group by ") + QLatin1String(kind.groupBy);
}

QString TCDCollectReport::SaleReportSql(const QString& productCodes, const QString& beginText,
                                        const QString& endText) const {
    return CollectReportSql(m_kind, QELContext, productCodes, beginText, endText);
}

int TCDCollectReport::DoGetSaleReportData(const QString& context, const QString& productCodes,
                                          const QString& beginText, const QString& endText) {
    const DataPacket packet =
        m_pipe->GetData(context, SaleReportSql(productCodes, beginText, endText));
    // Done before cdsReport is touched: if this second request throws, the rows of the previous
    // query are still there.
    fetchChosenPerformances(*m_pipe, context, QELContext.NodeCode, productCodes, cdsProduct);
    cdsReport.SetData(conformPacket(packet, m_kind.fields));
    cdsReport.SetIndexName(QStringLiteral("ReportOrder"));
    return cdsReport.RecordCount();
}

// Runs once per row (never for an empty dataset): face value minus money taken.
void TCDCollectReport::cdsReportCalcFields(ClientDataSet& dataset) {
    // For 3 tickets at 100 with 270 taken, the discount is 3 * 100 - 270 = 30. It turns negative
    // when more was taken than the face value: 2 tickets at 100 with 210 taken give -10.
    const qint64 amount = dataset.FieldByName(QStringLiteral("TOTALAMOUNT")).AsInteger();
    Field discount = dataset.FieldByName(QStringLiteral("TOTALDISCOUNT"));
    // A count of zero or less gives a discount of 0, even when money was booked: 0 tickets with 50
    // taken yield 0, not -50.
    if (amount > 0)
        discount.SetAsFloat(dataset.FieldByName(QStringLiteral("COSTPRICE")).AsFloat() *
                                double(amount) -
                            dataset.FieldByName(QStringLiteral("TOTALMONEY")).AsFloat());
    else
        discount.SetAsFloat(0);
}

void TCDCollectReport::ShowReport() {
    ReportRun run = reportRun(m_kind.templateName);
    // The number of performances and their time span come from cdsProduct as the last query left
    // it, not from the current choice in the search box.
    run.parameters.productNo = cdsProduct.RecordCount();
    run.parameters.happenTime = performancePeriodOf(cdsProduct);
    runReport(RpGroupCollect, run);
}

// --- form --------------------------------------------------------------------------

TUICollectReport::TUICollectReport(const CollectReportKind& kind, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QLatin1String(kind.formName));
    setWindowTitle(QString::fromUtf8(kind.caption));
    resize(1026, 724);

    SnapIn = new TQELCSnapIn(this);

    const PerformancePanel performances = buildPerformancePanel(*this, QStringLiteral("QELPanel4"));
    QELPanel4 = performances.panel;
    SearchProductBox = performances.searchBox;
    Panel2 = performances.bottom;
    Panel1 = performances.boxPanel;
    CreateReportBox = performances.reportBox;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(QELPanel4);

    // This handler and FormShow both use m_dataModule, which is still null here. A derived
    // constructor must therefore call FormCreate before either of them can run.
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this, &TUICollectReport::SnapInContextChange);
    // The lists load once the form is shown and has the login, in either order.
    loadOnFirstShow(*this, [this] { FormShow(); });
}

void TUICollectReport::FormCreate(std::unique_ptr<TCDCollectReport> dataModule) {
    // The form takes ownership. The module is stored first because both boxes below are set up
    // with its QELContext.
    m_dataModule = std::move(dataModule);
    setUpSearchProductBox(*SearchProductBox, m_dataModule->QELContext,
                          FilterProductSQL::F_P_Default);
    setUpCreateReportBox(*CreateReportBox, m_dataModule->QELContext, true);
}

// FormDestroy: the report box lets go of its controls, the data module goes with the form.
TUICollectReport::~TUICollectReport() {
    // The destructor body runs before m_dataModule is destroyed and before QWidget deletes its
    // children, so the box and the module still exist at this point.
    CreateReportBox->FreeCreateReportComponentUI();
}

void TUICollectReport::SnapInContextChange(TQELCSnapIn* sender) {
    // Without a sender the context comes from the form's own SnapIn, so the method can also be
    // called directly with null.
    m_dataModule->SetContext(sender ? sender->Context() : SnapIn->Context());
}

void TUICollectReport::FormShow() {
    // A failed load is shown; the form stays open with what it could fill.
    runShowingErrors([this] { m_dataModule->PrepareInitData(); });
}

} // namespace qel::collectreport

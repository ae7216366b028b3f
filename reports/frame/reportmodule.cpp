/*
 * Drives a report form's data side and builds the panels around it. The constructor ties the
 * generate action to actGetReportExecute and the alias to cdsReport; PrepareInitData then connects
 * the action to the report box and receives the condition dataset. A click runs CreateReport,
 * which checks period and selections, queries, and on success leads to ShowReport. The setup
 * functions must run before PrepareInitData, as it does nothing while the report box has no
 * context.
 */
#include "reportmodule.h"

#include "createreportbox.h"
#include "qelvtuser.h"
#include "searchproductbox.h"

#include "ui/qeldialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qel {

namespace {

// True means that the prompt was shown and the run must stop.
bool promptIfEmpty(const QString& codes, const ReportPrompt& prompt) {
    if (!codes.isEmpty())
        return false;
    ShowPromptMessage(prompt.text, prompt.title);
    return true;
}

} // namespace

TCDReportModule::TCDReportModule(const ReportModuleKind& kind, const ReportControls& controls)
    : m_kind(kind), m_controls(controls) {
    setObjectName(QLatin1String(kind.dataModuleName));
    QELActionList1.setObjectName(QStringLiteral("QELActionList1"));
    actGetReport = QELActionList1.add(QStringLiteral("actGetReport"), QStringLiteral("生成报表"));
    actGetReport->setOnExecute([this](Action&) { actGetReportExecute(); });
    cdsReport.setObjectName(QStringLiteral("cdsReport"));
    RpAlias1.setObjectName(QStringLiteral("RpAlias1"));
    // The alias holds the address of cdsReport, and the action captured `this`, so the module must
    // stay where it was built.
    RpAlias1.Add(QLatin1String(kind.aliasName), &cdsReport);
}

TCDReportModule::~TCDReportModule() = default;

// Keeps the raw text beside the parsed form; set both together so that they describe the same
// login.
void TCDReportModule::SetContext(const QString& context) {
    m_context = context;
    QELContext.SetAsString(context);
}

void TCDReportModule::PrepareInitData() {
    TCreateReportBox* const box = m_controls.reportBox;
    if (!box->GetQELContext())
        return;
    // m_conditions is filled by reference but belongs to the box: it must not be deleted here or
    // used after FreeCreateReportComponentUI.
    box->InitCreateReportComponentUI(actGetReport, nullptr, m_conditions);
    if (m_controls.products)
        m_controls.products->ShowSearchData();
    // Called last, when the report box and the product list have been set up.
    PrepareOwnData();
}

void TCDReportModule::actGetReportExecute() {
    runGenerateReport([this] { return CreateReport(); }, [this] { ShowReport(); },
                      m_controls.preview);
}

// Empty both when the form has no product box and when nothing is chosen.
QString TCDReportModule::GenerateMultiProductCodeStr() const {
    return m_controls.products ? productCodeListText(m_controls.products->SelectedProductCodes())
                               : QString();
}

QString TCDReportModule::GenerateMultiUserCodeStr() const {
    return m_controls.users ? userCodeListText(m_controls.users->SelectedUserCodes()) : QString();
}

// Checks run from cheap to costly: period, users, products, then the query. Each false return
// makes runGenerateReport disable the preview.
bool TCDReportModule::CreateReport() {
    const std::optional<ReportPeriod> chosen =
        reportPeriodOrPrompt(m_conditions, m_kind.periodOrder.text, m_kind.periodOrder.title);
    if (!chosen)
        return false;
    // Kept in the module because reportParameters reads it later; a rejected period leaves the
    // previous one.
    m_period = *chosen;
    QString users, products;
    // A selection is read only if its prompt has a text. Otherwise it is not required, and
    // QueryReport gets an empty string for it.
    if (!m_kind.noUsers.text.isEmpty() &&
        promptIfEmpty(users = GenerateMultiUserCodeStr(), m_kind.noUsers))
        return false;
    if (!m_kind.noProducts.text.isEmpty() &&
        promptIfEmpty(products = GenerateMultiProductCodeStr(), m_kind.noProducts))
        return false;
    const int rows = QueryReport(m_period, users, products);
    if (rows < 0)
        return false; // the failure was shown; rows of an earlier query are not reported again
    if (rows == 0) {
        ShowPromptMessage(m_kind.noRows.text, m_kind.noRows.title);
        return false;
    }
    return ReportReady();
}

// Passes the date-only texts, which are empty for an open bound, so the zero date does not reach
// the page. The product number and performance time stay unset.
ReportParameters TCDReportModule::reportParameters() const {
    ReportParameters parameters;
    parameters.userPrintName = QELContext.UserName;
    parameters.beginSaleTime = m_period.beginParam;
    parameters.endSaleTime = m_period.endParam;
    return parameters;
}

// The run points at members of this module and must not outlive it. An empty template name keeps
// the report's current file.
ReportRun TCDReportModule::reportRun(const char* templateName) {
    ReportRun run;
    run.aliases = &RpAlias1;
    run.preview = m_controls.preview;
    run.templateName = QString::fromLatin1(templateName);
    run.dataset = &cdsReport;
    run.parameters = reportParameters();
    return run;
}

// Sets options without loading; PrepareInitData fills the list later through ShowSearchData.
void setUpSearchProductBox(TSearchProductBox& box, const TQELContext& context,
                           FilterProductSQL filter) {
    box.SetQELContext(&context);
    box.SetFilterProductSQL(filter);
    box.SetShowSelectCheck(true);
    box.SetShowSelectAllButton(true);
    box.SetShowNotSelectAllButton(true);
    box.SetCanSelectPlace(true);
}

// The box keeps the address of the context, so the context must outlive it.
void setUpCreateReportBox(TCreateReportBox& box, const TQELContext& context,
                          bool sortOptionVisible) {
    box.SetQELContext(&context);
    box.SetStatisticOptionVisible(false);
    box.SetSortOptionVisible(sortOptionVisible);
}

// Parent widgets own what is built here; the returned struct just points at it. The panel is not
// added to a layout of the form, so placing it is up to the caller.
PerformancePanel buildPerformancePanel(QWidget& form, const QString& panelName,
                                       const std::function<QWidget*(QWidget& bottom)>& beforeBox) {
    PerformancePanel p;
    p.panel = new QWidget(&form);
    p.panel->setObjectName(panelName);
    p.searchBox = new TSearchProductBox(p.panel);

    p.bottom = new QWidget(p.panel);
    p.bottom->setObjectName(QStringLiteral("Panel2"));
    // The callback may be absent or return nullptr; then the box panel fills the row alone.
    QWidget* const before = beforeBox ? beforeBox(*p.bottom) : nullptr;
    p.boxPanel = new QWidget(p.bottom);
    p.boxPanel->setObjectName(QStringLiteral("Panel1"));
    p.reportBox = new TCreateReportBox(p.boxPanel);
    auto* boxRow = new QHBoxLayout(p.boxPanel);
    boxRow->setContentsMargins(0, 0, 0, 0);
    boxRow->addWidget(p.reportBox);

    auto* row = new QHBoxLayout(p.bottom);
    row->setContentsMargins(0, 0, 0, 0);
    if (before)
        row->addWidget(before);
    // Stretch 1 against 0 gives the spare width to the box panel, while the widget before it keeps
    // its own size.
    row->addWidget(p.boxPanel, 1);

    auto* column = new QVBoxLayout(p.panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(p.searchBox, 1);
    column->addWidget(p.bottom);
    return p;
}

// Call this before ShowUsers, which reads these options while it builds the nodes; later changes
// show at the next fill.
void setUpStaffTree(TQELVTUser& tree) {
    tree.HeadCentreSuffix = QStringLiteral("(总中心)");
    tree.BranchCentreSuffix = QStringLiteral("(分中心)");
    tree.ShowUserCode = true;
    tree.ExpandGroups = true;
    tree.HideEmptyGroups = true;
}

} // namespace qel

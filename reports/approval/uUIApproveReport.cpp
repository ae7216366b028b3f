#include "uUIApproveReport.h"

#include "uCDApproveReport.h"
#include "ui_uUIApproveReport.h"

#include "createreportbox.h"
#include "dblookupcombobox.h"
#include "searchproductbox.h"

#include "core/errors.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"

#include <QTimer>

namespace qel {

TUIApproveReport::TUIApproveReport(QWidget* parent)
    : QWidget(parent), SnapIn(new TQELCSnapIn(this)), ui(std::make_unique<Ui::TUIApproveReport>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("UIApproveReport"));
    SearchProductBox = ui->SearchProductBox;
    cboGroup = ui->cboGroup;
    cboUser = ui->cboUser;
    cboUserApp = ui->cboUserApp;
    ComboBox1 = ui->ComboBox1;
    Button1 = ui->Button1;
    CreateReportBox = ui->CreateReportBox;
    ComboBox1->setCurrentIndex(0);
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this, &TUIApproveReport::SnapInContextChange);
    FormCreate();
}

// FormDestroy: the data module goes with the form.
TUIApproveReport::~TUIApproveReport() = default;

void TUIApproveReport::FormCreate() {
    CDApproveReport = std::make_unique<TCDApproveReport>(*this);
    TCDApproveReport& dm = *CDApproveReport;
    SearchProductBox->SetQELContext(&dm.QELContext);
    SearchProductBox->SetFilterProductSQL(FilterProductSQL::F_P_Default);
    SearchProductBox->SetShowSelectCheck(true);
    SearchProductBox->SetShowSelectAllButton(true);
    SearchProductBox->SetShowNotSelectAllButton(true);
    SearchProductBox->SetCanSelectPlace(true);
    CreateReportBox->SetQELContext(&dm.QELContext);
    CreateReportBox->SetStatisticOptionVisible(false);
    CreateReportBox->SetSortOptionVisible(false);
    cboGroup->SetListSource(&dm.cdsGroupBrief, QStringLiteral("GROUPCODE"),
                            QStringLiteral("GROUPCODE;CNAME"), 1);
    cboUser->SetListSource(&dm.cdsUserBrief, QStringLiteral("USERCODE"), QStringLiteral("CNAME"));
    cboUserApp->SetListSource(&dm.cdsUser, QStringLiteral("USERCODE"), QStringLiteral("CNAME"));
    connect(cboGroup, &TQELDBLookupComboBox::OnClick, this, &TUIApproveReport::cboGroupClick);
    connect(Button1, &QPushButton::clicked, this, &TUIApproveReport::Button1Click);
}

void TUIApproveReport::SnapInContextChange(TQELCSnapIn*) {
    CDApproveReport->QELContext.SetAsString(SnapIn->Context());
}

void TUIApproveReport::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Queued: the host hands the context over right after showing the form.
    QTimer::singleShot(0, this, &TUIApproveReport::FormShow);
}

void TUIApproveReport::FormShow() {
    TCDApproveReport& dm = *CDApproveReport;
    try {
        dm.PrepareInitData();
    } catch (const Error& e) {
        ShowErrorMessage(e.message(), QStringLiteral("错误"));
    }
    if (dm.cdsGroupBrief.IsEmpty()) {
        cboGroup->ClearChoice();
    } else {
        dm.cdsGroupBrief.First();
        cboGroup->SetKeyValue(dm.cdsGroupBrief.FieldByName(QStringLiteral("GROUPCODE")).Value());
    }
    cboGroupClick();
    m_lastGroupCode.clear();
    cboGroup->setFocus();
}

void TUIApproveReport::cboGroupClick() {
    const QString group = cboGroup->KeyValue().toString();
    CDApproveReport->OnFilterUser(group);
    if (group == m_lastGroupCode)
        return;
    m_lastGroupCode = group;
    cboUser->ClearChoice();
    cboUserApp->ClearChoice();
}

void TUIApproveReport::Button1Click() {
    cboUser->ClearChoice();
    cboUserApp->ClearChoice();
    ComboBox1->setCurrentIndex(0);
}

} // namespace qel

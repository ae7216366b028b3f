#include "uUIApproveReport.h"

#include "uCDApproveReport.h"
#include "ui_uUIApproveReport.h"

#include "createreportbox.h"
#include "searchproductbox.h"

#include "core/errors.h"
#include "core/texts.h"
#include "ui/dblookupcombobox.h"
#include "ui/errorfunnel.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"

namespace qel::approvalreport {

TUIApproveReport::TUIApproveReport(QWidget* parent)
    : QWidget(parent), SnapIn(new TQELCSnapIn(this)), ui(std::make_unique<Ui::TUIApproveReport>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("UIApproveReport"));
    // These pointers have to be set before FormCreate, because the module's constructor already
    // reads SearchProductBox and CreateReportBox.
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
    // The lists load once the form is shown and has the login, in either order.
    loadOnFirstShow(*this, [this] { FormShow(); });
}

// FormDestroy: the data module goes with the form.
TUIApproveReport::~TUIApproveReport() = default;

void TUIApproveReport::FormCreate() {
    CDApproveReport = std::make_unique<TCDApproveReport>(*this);
    TCDApproveReport& dm = *CDApproveReport;
    setUpSearchProductBox(*SearchProductBox, dm.QELContext, FilterProductSQL::F_P_Default);
    setUpCreateReportBox(*CreateReportBox, dm.QELContext, false);
    // The sales points show their names (list fields "GROUPCODE;CNAME", the second shown).
    cboGroup->setListSource(&dm.cdsGroupBrief, QStringLiteral("GROUPCODE"),
                            QStringLiteral("CNAME"));
    // The user code is the key that goes into the statement; the name is only what the box shows.
    cboUser->setListSource(&dm.cdsUserBrief, QStringLiteral("USERCODE"), QStringLiteral("CNAME"));
    cboUserApp->setListSource(&dm.cdsUser, QStringLiteral("USERCODE"), QStringLiteral("CNAME"));
    connect(cboGroup, &DBLookupComboBox::Click, this, &TUIApproveReport::cboGroupClick);
    connect(Button1, &QPushButton::clicked, this, &TUIApproveReport::Button1Click);
}

// Needs the data module, so it may run only after FormCreate.
void TUIApproveReport::SnapInContextChange(TQELCSnapIn*) {
    CDApproveReport->QELContext.SetAsString(SnapIn->Context());
}

void TUIApproveReport::FormShow() {
    TCDApproveReport& dm = *CDApproveReport;
    runShowingErrors([&] { dm.PrepareInitData(); });
    if (dm.cdsGroupBrief.IsEmpty()) {
        cboGroup->setCurrentIndex(-1);
    } else {
        dm.cdsGroupBrief.First();
        cboGroup->SetKeyValue(dm.cdsGroupBrief.FieldByName(QStringLiteral("GROUPCODE")).AsString());
    }
    cboGroupClick();
    m_lastGroupCode.clear();
    cboGroup->setFocus();
}

void TUIApproveReport::cboGroupClick() {
    const QString group = cboGroup->KeyValue();
    // The filter is set again on every click, while issuer and approver are cleared only when the
    // sales point differs: going from 01001 to 01003 clears them, choosing 01001 again keeps them.
    CDApproveReport->OnFilterUser(group);
    if (group == m_lastGroupCode)
        return;
    m_lastGroupCode = group;
    cboUser->setCurrentIndex(-1);
    cboUserApp->setCurrentIndex(-1);
}

// Returns to no issuer, no approver and state 0, every order; the sales point stays as chosen.
void TUIApproveReport::Button1Click() {
    cboUser->setCurrentIndex(-1);
    cboUserApp->setCurrentIndex(-1);
    ComboBox1->setCurrentIndex(0);
}

} // namespace qel::approvalreport

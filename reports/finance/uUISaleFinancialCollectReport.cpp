#include "uUISaleFinancialCollectReport.h"

#include "uCDSaleFinancialCollectReport.h"
#include "ui_uUISaleFinancialCollectReport.h"

#include "createreportbox.h"
#include "searchproductbox.h"

#include "core/errors.h"
#include "core/texts.h"
#include "ui/errorfunnel.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"

namespace qel::financereport {

TUISaleFinancialCollectReport::TUISaleFinancialCollectReport(QWidget* parent)
    : QWidget(parent), SnapIn(new TQELCSnapIn(this)),
      ui(std::make_unique<Ui::TUISaleFinancialCollectReport>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("UISaleFinancialCollectReport"));
    SearchProductBox = ui->SearchProductBox;
    CreateReportBox = ui->CreateReportBox;
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this,
            &TUISaleFinancialCollectReport::SnapInContextChange);
    FormCreate();
    // The lists load once the form is shown and has the login, in either order.
    loadOnFirstShow(*this, [this] { FormShow(); });
}

TUISaleFinancialCollectReport::~TUISaleFinancialCollectReport() {
    FormDestroy();
}

void TUISaleFinancialCollectReport::FormCreate() {
    m_dataModule = std::make_unique<TCDSaleFinancialCollectReport>(*this);
    TCDSaleFinancialCollectReport& dm = *m_dataModule;
    setUpSearchProductBox(*SearchProductBox, dm.QELContext, FilterProductSQL::F_P_Default);
    setUpCreateReportBox(*CreateReportBox, dm.QELContext, true);
}

void TUISaleFinancialCollectReport::FormDestroy() {
    // The box's controls go while the module still exists. The destructor's body makes this call,
    // so the box itself, a child widget, is still alive.
    CreateReportBox->FreeCreateReportComponentUI();
    m_dataModule.reset();
}

void TUISaleFinancialCollectReport::SnapInContextChange(TQELCSnapIn* sender) {
    m_dataModule->SetContext(sender->Context());
}

void TUISaleFinancialCollectReport::FormShow() {
    runShowingErrors([&] { m_dataModule->PrepareInitData(); });
}

} // namespace qel::financereport

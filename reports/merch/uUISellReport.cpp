#include "uUISellReport.h"

#include "uCDSellReport.h"
#include "ui_uUISellReport.h"

#include "createreportbox.h"
#include "previewwheel.h"
#include "qelvtuser.h"
#include "reportmodule.h"
#include "vshowreport.h"

#include "core/errors.h"
#include "core/texts.h"
#include "ui/dblookupcombobox.h"
#include "ui/errorfunnel.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"

#include <QComboBox>
#include <QRadioButton>

namespace qel::merchreport {

TUISellReport::TUISellReport(QWidget* parent)
    : QWidget(parent), SnapIn(new TQELCSnapIn(this)), ui(std::make_unique<Ui::TUISellReport>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("UISellReport"));
    QELVTUser = ui->QELVTUser;
    ComboBox1 = ui->ComboBox1;
    rbMX = ui->rbMX;
    rbHZ = ui->rbHZ;
    DBLookupComboBox1 = ui->DBLookupComboBox1;
    Button1 = ui->Button1;
    CreateReportBox = ui->CreateReportBox;
    Preview = ui->Preview;
    // Set before the signal is connected, so ComboBox1Change does not run while the data module
    // and report box are not yet set up.
    ComboBox1->setCurrentIndex(0);
    // The wheel over the pages goes through the form's handlers too, so Ctrl scrolls sideways.
    new PreviewWheelRouter(
        *this, *Preview, [this](Qt::KeyboardModifiers shift) { return FormMouseWheelDown(shift); },
        [this](Qt::KeyboardModifiers shift) { return FormMouseWheelUp(shift); });
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this, &TUISellReport::SnapInContextChange);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TUISellReport::ComboBox1Change);
    connect(Button1, &QPushButton::clicked, this, &TUISellReport::Button1Click);
    FormCreate();
    // The lists load once the form is shown and has the login, in either order.
    loadOnFirstShow(*this, [this] { FormShow(); });
}

// FormDestroy: the data module goes with the form.
TUISellReport::~TUISellReport() = default;

// The controls keep pointers to members of the data module, so replacing the module would mean
// making all these calls again.
void TUISellReport::FormCreate() {
    CDSellReport = std::make_unique<TCDSellReport>(*this);
    TCDSellReport& dm = *CDSellReport;
    QELVTUser->SetQELContext(&dm.QELContext);
    setUpCreateReportBox(*CreateReportBox, dm.QELContext, false);
    DBLookupComboBox1->setListSource(&dm.cdsSellClass, QStringLiteral("SELLCLASSCODE"),
                                     QStringLiteral("CNAME"));
    Preview->SetDataSet(&dm.cdsReport);
}

// The context is overwritten in place, which keeps the pointer held by the staff tree valid.
void TUISellReport::SnapInContextChange(TQELCSnapIn*) {
    CDSellReport->QELContext.SetAsString(SnapIn->Context());
}

void TUISellReport::FormShow() {
    setUpStaffTree(*QELVTUser);
    runShowingErrors([&] {
        QELVTUser->ShowUsers();
        CDSellReport->PrepareInitData();
    });
}

// The stock summary has no detail form and no period, so both choices are fixed and locked. Going
// back to the sales list selects detail and a custom period, not the user's earlier choices.
void TUISellReport::ComboBox1Change() {
    const bool stock = ComboBox1->currentIndex() == 1;
    QComboBox* period = CreateReportBox->PeriodChoice();
    if (stock) {
        rbMX->setEnabled(false);
        rbHZ->setChecked(true);
    } else {
        rbMX->setEnabled(true);
        rbMX->setChecked(true);
    }
    // The report box may offer no period choice, hence the test.
    if (period) {
        period->setCurrentIndex(stock ? TCreateReportBox::Unbounded : TCreateReportBox::Custom);
        period->setEnabled(!stock);
    }
}

// Index -1 leaves no class selected; the statement gets a class condition only for a non-empty
// key.
void TUISellReport::Button1Click() {
    DBLookupComboBox1->setCurrentIndex(-1);
}

bool TUISellReport::FormMouseWheelDown(Qt::KeyboardModifiers shift) {
    scrollPreviewByNotch(*Preview, shift, +1);
    return true;
}

bool TUISellReport::FormMouseWheelUp(Qt::KeyboardModifiers shift) {
    scrollPreviewByNotch(*Preview, shift, -1);
    return true;
}

} // namespace qel::merchreport

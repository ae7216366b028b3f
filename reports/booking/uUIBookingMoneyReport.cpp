#include "uUIBookingMoneyReport.h"

#include "uCDBookingMoneyReport.h"

#include "createreportbox.h"
#include "qelvtuser.h"
#include "reportmodule.h"
#include "searchproductbox.h"

#include "core/errors.h"
#include "core/texts.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace qel::bookingreport {

TUIBookingMoneyReport::TUIBookingMoneyReport(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UIBookingMoneyReport"));
    setWindowTitle(QStringLiteral("员工预定门票汇总报表"));
    resize(1077, 499);
    if (!parent) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }

    SnapIn = new TQELCSnapIn(this);

    QELVTUser = new TQELVTUser(this);
    QELVTUser->setFixedWidth(258);

    const PerformancePanel performances =
        buildPerformancePanel(*this, QStringLiteral("Panel4"), [this](QWidget& bottom) {
            Panel3 = new QWidget(&bottom);
            Panel3->setObjectName(QStringLiteral("Panel3"));
            Label1 = new QLabel(QStringLiteral("分组："), Panel3);
            Label1->setObjectName(QStringLiteral("Label1"));
            cbGroupBy = new QComboBox(Panel3);
            cbGroupBy->setObjectName(QStringLiteral("cbGroupBy"));
            cbGroupBy->addItems({QStringLiteral("用户"), QStringLiteral("演出")});
            cbGroupBy->setCurrentIndex(0);
            auto* groupRow = new QHBoxLayout(Panel3);
            groupRow->setContentsMargins(8, 0, 4, 0);
            groupRow->addWidget(Label1);
            groupRow->addWidget(cbGroupBy);
            return Panel3;
        });
    Panel4 = performances.panel;
    SearchProductBox = performances.searchBox;
    Panel2 = performances.bottom;
    Panel1 = performances.boxPanel;
    CreateReportBox = performances.reportBox;

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(QELVTUser);
    layout->addWidget(Panel4, 1);

    // FormCreate: the data module lives as long as the form; the condition
    // components work on its context.
    CDBookingMoneyReport = std::make_unique<TCDBookingMoneyReport>(*this);
    const TQELContext& context = CDBookingMoneyReport->QELContext;
    QELVTUser->SetQELContext(&context);
    setUpSearchProductBox(*SearchProductBox, context, FilterProductSQL::F_P_Null);
    setUpCreateReportBox(*CreateReportBox, context, true);
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this,
            &TUIBookingMoneyReport::SnapInContextChange);
    // The lists load once the form is shown and has the login, in either order.
    loadOnFirstShow(*this, [this] { FormShow(); });
}

// FormDestroy: the report box lets go of its controls, the data module goes with the form.
TUIBookingMoneyReport::~TUIBookingMoneyReport() {
    CreateReportBox->FreeCreateReportComponentUI();
}

void TUIBookingMoneyReport::SnapInContextChange(TQELCSnapIn* sender) {
    CDBookingMoneyReport->SetContext(sender ? sender->Context() : SnapIn->Context());
}

void TUIBookingMoneyReport::FormShow() {
    setUpStaffTree(*QELVTUser);
    // A failed load is shown; the form stays open with what it could fill.
    runShowingErrors([this] { QELVTUser->ShowUsers(); });
    runShowingErrors([this] { CDBookingMoneyReport->PrepareInitData(); });
    QELVTUser->setFocus();
}

} // namespace qel::bookingreport

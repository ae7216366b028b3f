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

namespace qel {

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

    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    SearchProductBox = new TSearchProductBox(Panel4);

    Panel2 = new QWidget(Panel4);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel3 = new QWidget(Panel2);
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

    Panel1 = new QWidget(Panel2);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    CreateReportBox = new TCreateReportBox(Panel1);
    auto* boxRow = new QHBoxLayout(Panel1);
    boxRow->setContentsMargins(0, 0, 0, 0);
    boxRow->addWidget(CreateReportBox);

    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(Panel3);
    bottom->addWidget(Panel1, 1);

    auto* right = new QVBoxLayout(Panel4);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(SearchProductBox, 1);
    right->addWidget(Panel2);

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
    try {
        QELVTUser->ShowUsers();
    } catch (const Error& e) {
        ShowErrorMessage(e.message(), texts::kErrorTitle);
    }
    try {
        CDBookingMoneyReport->PrepareInitData();
    } catch (const Error& e) {
        ShowErrorMessage(e.message(), texts::kErrorTitle);
    }
    QELVTUser->setFocus();
}

} // namespace qel

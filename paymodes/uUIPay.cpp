#include "uUIPay.h"

#include "dataset/clientdataset.h"
#include "uCDPay.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui_uUIPay.h"

#include <QTimer>
#include <QToolButton>

using namespace qel;

TUIPay::TUIPay(QWidget* parent)
    : QWidget(parent), SnapIn(new TQELCSnapIn(this)), ui(std::make_unique<Ui::TUIPay>()) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose); // closing the screen frees it
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this, &TUIPay::SnapInContextChange);
    // Created after the controls, so that it outlives them when the form is freed.
    FormCreate();
}

TUIPay::~TUIPay() = default;

void TUIPay::FormCreate() {
    CDPay = new TCDPay(this);
    buildToolBar();
    ui->QELDBGrid1->setDataSet(CDPay->cdsPay, QStringLiteral("PAYMODECODE;CNAME;ENAME;DISPLAY"));
    ui->QELDBGrid1->setColumnWidths({90, 300, 296, 90});
}

void TUIPay::buildToolBar() {
    QToolBar* const bar = ui->ToolBar1;
    const auto add = [bar](QAction* action, const char* buttonName) {
        action->setIconText(action->text()); // the caption as it stands, blanks included
        bar->addAction(action);
        bar->widgetForAction(action)->setObjectName(QString::fromLatin1(buttonName));
    };
    add(CDPay->actAdd, "ToolButton1");
    add(CDPay->actModifiy, "ToolButton2");
    add(CDPay->actDel, "ToolButton3");
    bar->addSeparator();
    add(CDPay->actRetrieve, "ToolButton4");
    bar->addSeparator();
    auto* helpButton = new QToolButton(bar);
    helpButton->setObjectName(QStringLiteral("ToolButton5"));
    helpButton->setText(QStringLiteral("帮助"));
    connect(helpButton, &QToolButton::clicked, this, [] {
        ShowPromptMessage(QStringLiteral("新建、编辑、删除支付方式；"
                                         "编号为 G、X、K 的支付方式是固定的，不能编辑或删除。"),
                          QStringLiteral("提示信息"));
    });
    bar->addWidget(helpButton);
    auto* closeButton = new QToolButton(bar);
    closeButton->setObjectName(QStringLiteral("ToolButton13"));
    closeButton->setText(CDPay->actClose->text());
    connect(closeButton, &QToolButton::clicked, this, &TUIPay::ToolButton13Click);
    bar->addWidget(closeButton);
}

void TUIPay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Queued: the host hands the context over right after showing the form.
    QTimer::singleShot(0, this, &TUIPay::FormShow);
}

void TUIPay::FormShow() {
    CDPay->actGetPay->execute();
    CDPay->actGetPayDisplay->execute();
}

void TUIPay::SnapInContextChange(TQELCSnapIn* sender) {
    CDPay->QELContext.SetAsString(sender->Context());
}

void TUIPay::ToolButton13Click() {
    close();
}

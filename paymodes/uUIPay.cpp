#include "uUIPay.h"

#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "uCDPay.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/helppage.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"
#include "ui_uUIPay.h"

#include <QToolButton>

namespace qel::paymodes {

TUIPay::TUIPay(QWidget* parent)
    : QWidget(parent), SnapIn(new TQELCSnapIn(this)), ui(std::make_unique<Ui::TUIPay>()) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose); // closing the screen frees it
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this, &TUIPay::SnapInContextChange);
    // Created after the controls, so that it outlives them when the form is freed.
    FormCreate();
    loadOnFirstShow(*this, [this] { FormShow(); });
}

TUIPay::~TUIPay() = default;

void TUIPay::FormCreate() {
    CDPay = new TCDPay(this);
    buildToolBar();
    ui->QELDBGrid1->setDataSet(CDPay->cdsPay, QStringLiteral("PAYMODECODE;CNAME;ENAME;DISPLAY"));
    ui->QELDBGrid1->setColumnWidths({90, 300, 296, 90});
}

void TUIPay::buildToolBar() {
    QToolBar& bar = *ui->ToolBar1;
    addActionButton(bar, CDPay->actAdd, "ToolButton1");
    addActionButton(bar, CDPay->actModifiy, "ToolButton2");
    addActionButton(bar, CDPay->actDel, "ToolButton3");
    bar.addSeparator();
    addActionButton(bar, CDPay->actRetrieve, "ToolButton4");
    bar.addSeparator();
    connect(addPlainButton(bar, "ToolButton5", QStringLiteral("帮助")), &QToolButton::clicked, this,
            [this] { showHelpPage(this, QStringLiteral("paymodes"), windowTitle()); });
    connect(addPlainButton(bar, "ToolButton13", CDPay->actClose->text()), &QToolButton::clicked,
            this, &TUIPay::ToolButton13Click);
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

} // namespace qel::paymodes

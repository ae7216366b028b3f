#include "uUISellClass.h"

#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "uCDSellClass.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/helppage.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"
#include "ui_uUISellClass.h"

#include <QToolButton>

namespace qel::merchclass {

TUISellClass::TUISellClass(QWidget* parent)
    : QWidget(parent), SnapIn(new TQELCSnapIn(this)), ui(std::make_unique<Ui::TUISellClass>()) {
    ui->setupUi(this);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(15);
    setFont(font);
    setAttribute(Qt::WA_DeleteOnClose); // closing the screen frees it
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this, &TUISellClass::SnapInContextChange);
    // Created after the controls, so that it outlives them when the form is freed.
    FormCreate();
    loadOnFirstShow(*this, [this] { FormShow(); });
}

TUISellClass::~TUISellClass() = default;

void TUISellClass::FormCreate() {
    CDSellClass = new TCDSellClass(this);
    buildToolBar();
    ui->QELDBGrid1->setDataSet(CDSellClass->cdsSellClass,
                               QStringLiteral("SELLCLASSCODE;CNAME;ENAME;CREATETIME;DESCRIPTION"));
    ui->QELDBGrid1->setColumnWidths({99, 194, 187, 170});
}

void TUISellClass::buildToolBar() {
    QToolBar& bar = *ui->ToolBar1;
    addActionButton(bar, CDSellClass->actAdd, "ToolButton1");
    addActionButton(bar, CDSellClass->actModifiy, "ToolButton2");
    bar.addSeparator();
    // Deleting a class is not offered on this screen.
    addPlainButton(bar, "ToolButton3", QStringLiteral("删除"))->setEnabled(false);
    bar.addSeparator();
    addActionButton(bar, CDSellClass->actRetrieve, "ToolButton4");
    bar.addSeparator();
    addActionButton(bar, CDSellClass->actHelp, "ToolButton5");
    connect(addPlainButton(bar, "ToolButton13", CDSellClass->actClose->text()),
            &QToolButton::clicked, this, &TUISellClass::ToolButton13Click);

    CDSellClass->actHelp->setOnExecute(
        [this](Action&) { showHelpPage(this, QStringLiteral("merchclass"), windowTitle()); });
}

void TUISellClass::FormShow() {
    CDSellClass->actGetSellClass->execute();
}

void TUISellClass::SnapInContextChange(TQELCSnapIn* sender) {
    CDSellClass->QELContext.SetAsString(sender->Context());
}

void TUISellClass::ToolButton13Click() {
    close();
}

} // namespace qel::merchclass

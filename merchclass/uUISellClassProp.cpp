#include "uUISellClassProp.h"

#include "dataset/clientdataset.h"
#include "uCDSellClass.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/snapinsupport.h"
#include "ui_uUISellClassProp.h"

namespace qel::merchclass {

TUISellClassProp::TUISellClassProp(TCDSellClass& dataModule, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_dataModule(dataModule), ui(std::make_unique<Ui::TUISellClassProp>()) {
    ui->setupUi(this);
    setFixedSize(424, 368);

    ClientDataSet* const classes = dataModule.cdsSellClass;
    const struct {
        QLabel* label;
        const char* field;
    } labels[] = {{ui->QELDBLabel1, "SELLCLASSCODE"},
                  {ui->QELDBLabel2, "CNAME"},
                  {ui->QELDBLabel3, "ENAME"},
                  {ui->QELDBLabel4, "DESCRIPTION"}};
    for (const auto& l : labels)
        bindFieldLabel(l.label, classes, QString::fromLatin1(l.field));
    ui->QELDBEdit1->setDataSource(classes, QStringLiteral("SELLCLASSCODE"));
    ui->QELDBEdit2->setDataSource(classes, QStringLiteral("CNAME"));
    ui->QELDBEdit3->setDataSource(classes, QStringLiteral("ENAME"));
    ui->QELDBMemo1->setDataSource(classes, QStringLiteral("DESCRIPTION"));

    dataModule.actSave->bind(ui->Button1);
    connect(ui->Button2, &QPushButton::clicked, this, &TUISellClassProp::Button2Click);
}

TUISellClassProp::~TUISellClassProp() = default;

void TUISellClassProp::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TUISellClassProp::FormShow() {
    setWindowTitle(propertyDialogTitle(m_dataModule.cdsSellClass->State(), QStringLiteral("种类")));
    centreOnScreen(*this);
}

void TUISellClassProp::Button2Click() {
    reject();
}

} // namespace qel::merchclass

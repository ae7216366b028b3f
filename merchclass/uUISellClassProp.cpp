/*
 * Binds the labels and input controls of the class dialog to fields of the data module's list, so
 * that typing changes the list's current row directly and no values are copied between dialog and
 * module.
 */
#include "uUISellClassProp.h"

#include "dataset/clientdataset.h"
#include "uCDSellClass.h"
#include "ui/dbcontrols.h"
#include "ui_uUISellClassProp.h"

namespace qel::merchclass {

TUISellClassProp::TUISellClassProp(TCDSellClass& dataModule, QWidget* parent)
    : CodeTableDialog(parent), ui(std::make_unique<Ui::TUISellClassProp>()) {
    // Creates the widgets, so it has to run before anything below uses a ui pointer.
    ui->setupUi(this);
    ClientDataSet* const classes = dataModule.cdsSellClass;
    setUpDialog(dataModule, *classes, QStringLiteral("种类"), QSize(424, 368), ui->Button1,
                ui->Button2);

    // CREATETIME, CREATEUSER and the other stamped fields are left out because the clerk does not
    // enter them.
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
}

TUISellClassProp::~TUISellClassProp() = default;

} // namespace qel::merchclass

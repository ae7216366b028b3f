#include "uUISellClass.h"

#include "dataset/clientdataset.h"
#include "uCDSellClass.h"
#include "ui/actionlist.h"
#include "ui_uUISellClass.h"

namespace qel::merchclass {

TUISellClass::TUISellClass(QWidget* parent)
    : CodeTableScreen(parent), ui(std::make_unique<Ui::TUISellClass>()) {
    ui->setupUi(this);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(15);
    setFont(font);
    // Created after the controls, so that it outlives them when the form is freed.
    CDSellClass = new TCDSellClass(this);
    // Deleting a class is not offered on this screen.
    setUpScreen(*CDSellClass,
                {.bar = ui->ToolBar1,
                 .grid = ui->QELDBGrid1,
                 .list = CDSellClass->cdsSellClass,
                 .columns = QStringLiteral("SELLCLASSCODE;CNAME;ENAME;CREATETIME;DESCRIPTION"),
                 .widths = {99, 194, 187, 170},
                 .helpPage = QStringLiteral("merchclass"),
                 .offersDelete = false,
                 .helpIsAction = true},
                [this] { CDSellClass->actGetSellClass->execute(); });
}

TUISellClass::~TUISellClass() = default;

} // namespace qel::merchclass

/*
 * Builds the pay-mode screen from the generated controls, a data module owned by the form, and the
 * shared screen setup that joins the two.
 */
#include "uUIPay.h"

#include "dataset/clientdataset.h"
#include "uCDPay.h"
#include "ui/actionlist.h"
#include "ui_uUIPay.h"

namespace qel::paymodes {

TUIPay::TUIPay(QWidget* parent) : CodeTableScreen(parent), ui(std::make_unique<Ui::TUIPay>()) {
    ui->setupUi(this);
    // Created after the controls, so that it outlives them when the form is freed.
    CDPay = new TCDPay(this);
    setUpScreen(*CDPay,
                {.bar = ui->ToolBar1,
                 .grid = ui->QELDBGrid1,
                 .list = CDPay->cdsPay,
                 .columns = QStringLiteral("PAYMODECODE;CNAME;ENAME;DISPLAY"),
                 .widths = {90, 300, 296, 90},
                 .helpPage = QStringLiteral("paymodes")},
                [this] {
                    CDPay->actGetPay->execute();
                    CDPay->actGetPayDisplay->execute();
                });
}

// Defaulted here, where Ui::TUIPay is complete: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
TUIPay::~TUIPay() = default;

} // namespace qel::paymodes

/*
 * Edits the current pay mode in a dialog whose four label and edit pairs are bound to fields of
 * the data module's cdsPay. The DISPLAY edit is guarded twice: an event filter swallows printable
 * keys other than digits before the edit sees them, and a validator covers text that arrives
 * another way.
 */
#include "uUIPayProp.h"

#include "dataset/clientdataset.h"
#include "uCDPay.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/snapinsupport.h"
#include "ui_uUIPayProp.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace qel::paymodes {

TUIPayProp::TUIPayProp(TCDPay& dataModule, QWidget* parent)
    : CodeTableDialog(parent), ui(std::make_unique<Ui::TUIPayProp>()) {
    ui->setupUi(this);
    ClientDataSet* const pay = dataModule.cdsPay;
    setUpDialog(dataModule, *pay, QStringLiteral("支付方式"), QSize(419, 253), ui->Button1,
                ui->Button2);

    const struct {
        QLabel* label;
        DBEdit* edit;
        const char* field;
    } controls[] = {{ui->QELDBLabel1, ui->QELDBEdit1, "PAYMODECODE"},
                    {ui->QELDBLabel2, ui->QELDBEdit2, "CNAME"},
                    {ui->QELDBLabel3, ui->QELDBEdit3, "ENAME"},
                    {ui->QELDBLabel4, ui->QELDBEdit4, "DISPLAY"}};
    for (const auto& c : controls) {
        bindFieldLabel(c.label, pay, QString::fromLatin1(c.field));
        c.edit->setDataSource(pay, QString::fromLatin1(c.field));
    }
    // Digits only, also when pasted.
    ui->QELDBEdit4->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    ui->QELDBEdit4->installEventFilter(this);
}

TUIPayProp::~TUIPayProp() = default;

void TUIPayProp::focusSaveButton() {
    ui->Button1->setFocus();
}

// Returning true ends the event here, so a refused key never reaches the edit; whatever else
// arrives takes the base class's path.
bool TUIPayProp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->QELDBEdit4 && event->type() == QEvent::KeyPress)
        return QELDBEdit4KeyPress(static_cast<const QKeyEvent&>(*event));
    return QDialog::eventFilter(watched, event);
}

bool TUIPayProp::QELDBEdit4KeyPress(const QKeyEvent& key) const {
    // Keys that type nothing (arrows, Tab, Delete) and shortcuts are not characters.
    const QString text = key.text();
    // Backspace and Enter can carry a control character as text, which is not printable, so they
    // pass. Ctrl+V passes too and leaves the pasted text to the validator.
    if (text.isEmpty() || !text.at(0).isPrint() ||
        key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // One other character refuses the whole key event: "12" passes, "1a" is swallowed.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return true;
    }
    return false;
}

} // namespace qel::paymodes

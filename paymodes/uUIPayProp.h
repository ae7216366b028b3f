#pragma once

#include "ui/codetablescreen.h"

#include <memory>

class QKeyEvent;

namespace Ui {
class TUIPayProp;
}

namespace qel::paymodes {

class TCDPay;

// The edit dialog of one pay mode: data-aware controls on the current pay mode;
// "确定" runs the data module's save.
class TUIPayProp : public CodeTableDialog {
    Q_OBJECT
public:
    TUIPayProp(TCDPay& dataModule, QWidget* parent = nullptr);
    ~TUIPayProp() override;

    void focusSaveButton();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True for a key the display order does not take (anything but digits,
    // backspace and Enter).
    bool QELDBEdit4KeyPress(const QKeyEvent& key) const;

    std::unique_ptr<Ui::TUIPayProp> ui;
};

} // namespace qel::paymodes

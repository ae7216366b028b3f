#pragma once

#include <memory>
#include <QDialog>

class QKeyEvent;

namespace Ui {
class TUIPayProp;
}

namespace qel::paymodes {

class TCDPay;

// The edit dialog of one pay mode: data-aware controls on the current pay mode;
// "确定" runs the data module's save.
class TUIPayProp : public QDialog {
    Q_OBJECT
public:
    TUIPayProp(TCDPay& dataModule, QWidget* parent = nullptr);
    ~TUIPayProp() override;

    void focusSaveButton();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void Button2Click();
    // True for a key the display order does not take (anything but digits,
    // backspace and Enter).
    bool QELDBEdit4KeyPress(const QKeyEvent& key) const;

    TCDPay& m_dataModule;
    std::unique_ptr<Ui::TUIPayProp> ui;
};

} // namespace qel::paymodes

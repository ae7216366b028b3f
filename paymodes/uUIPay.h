#pragma once

#include "ui/codetablescreen.h"

#include <memory>

namespace Ui {
class TUIPay;
}

namespace qel::paymodes {

class TCDPay;

// The screen "支付方式管理": tool bar and the pay modes in display order. It
// creates its data module when created and frees it with itself; the host hands
// the login context over through SnapIn.
class TUIPay : public CodeTableScreen {
    Q_OBJECT
public:
    explicit TUIPay(QWidget* parent = nullptr);
    ~TUIPay() override;

    TCDPay* CDPay = nullptr;

private:
    std::unique_ptr<Ui::TUIPay> ui;
};

} // namespace qel::paymodes

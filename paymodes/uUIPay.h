#pragma once

#include <memory>
#include <QWidget>

namespace Ui {
class TUIPay;
}
namespace qel {
class TQELCSnapIn;
}

namespace qel::paymodes {

class TCDPay;

// The screen "支付方式管理": tool bar and the pay modes in display order. It
// creates its data module when created and frees it with itself; the host hands
// the login context over through SnapIn.
class TUIPay : public QWidget {
    Q_OBJECT
public:
    explicit TUIPay(QWidget* parent = nullptr);
    ~TUIPay() override;

    qel::TQELCSnapIn* const SnapIn;
    TCDPay* CDPay = nullptr;

private:
    void FormCreate();
    void FormShow();
    void SnapInContextChange(qel::TQELCSnapIn* sender);
    void ToolButton13Click();
    void buildToolBar();

    std::unique_ptr<Ui::TUIPay> ui;
};

} // namespace qel::paymodes

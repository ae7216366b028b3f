#pragma once

#include <memory>
#include <QDialog>

namespace Ui {
class TUIOrderHandlerChangeSeat;
}

namespace qel {
class TQELCSnapIn;
struct DataPacket;
} // namespace qel

namespace qel::orderdesk {

class TCDOrderHandlerChangeSeat;

// "订单处理－拆分订单": the order's section on a seat map, on which the operator
// chooses the seats that move into a new order. Opened modally from the order desk
// with the desk's context and the order's row; as large as the window it is
// opened over allows (the host's workspace), else maximised on the screen. Closes
// with OK once a split was stored.
class TUIOrderHandlerChangeSeat : public QDialog {
    Q_OBJECT
public:
    explicit TUIOrderHandlerChangeSeat(QWidget* parent = nullptr);
    ~TUIOrderHandlerChangeSeat() override;

    TQELCSnapIn* SnapIn;
    TCDOrderHandlerChangeSeat* CDOrderHandlerChangeSeat;

    // The order to split (its QEL_ORDER_SHOW row); before or after the context.
    void SetOrderInfo(const DataPacket& orderRow);

    void setVisible(bool visible) override;

private:
    void SnapInContextChange(TQELCSnapIn* sender);
    void FormShow();
    void TryInitialise();
    void Maximise();
    void ShowOrderInfo();
    void actExecuteExecute();

    std::unique_ptr<Ui::TUIOrderHandlerChangeSeat> ui;
    bool m_shown = false;
    bool m_hasOrder = false;
    bool m_initialised = false;
    bool m_placed = false;
};

} // namespace qel::orderdesk

#pragma once

#include "ui/codetablescreen.h"

#include <memory>

namespace Ui {
class TUISellClass;
}

namespace qel::merchclass {

class TCDSellClass;

// The screen "卖品种类管理": tool bar and the class list. It creates its data
// module when created and frees it with itself; the host hands the login
// context over through SnapIn.
class TUISellClass : public CodeTableScreen {
    Q_OBJECT
public:
    explicit TUISellClass(QWidget* parent = nullptr);
    ~TUISellClass() override;

    TCDSellClass* CDSellClass = nullptr;

private:
    std::unique_ptr<Ui::TUISellClass> ui;
};

} // namespace qel::merchclass

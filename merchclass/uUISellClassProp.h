#pragma once

#include "ui/codetablescreen.h"

#include <memory>

namespace Ui {
class TUISellClassProp;
}

namespace qel::merchclass {

class TCDSellClass;

// The edit dialog of one merchandise class: data-aware controls on the class
// list's current record; "确定" runs the data module's save.
class TUISellClassProp : public CodeTableDialog {
    Q_OBJECT
public:
    TUISellClassProp(TCDSellClass& dataModule, QWidget* parent = nullptr);
    ~TUISellClassProp() override;

private:
    std::unique_ptr<Ui::TUISellClassProp> ui;
};

} // namespace qel::merchclass

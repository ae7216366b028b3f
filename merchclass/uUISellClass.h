#pragma once

#include <memory>
#include <QWidget>

namespace Ui {
class TUISellClass;
}
namespace qel {
class TQELCSnapIn;
}

namespace qel::merchclass {

class TCDSellClass;

// The screen "卖品种类管理": tool bar and the class list. It creates its data
// module when created and frees it with itself; the host hands the login
// context over through SnapIn.
class TUISellClass : public QWidget {
    Q_OBJECT
public:
    explicit TUISellClass(QWidget* parent = nullptr);
    ~TUISellClass() override;

    qel::TQELCSnapIn* const SnapIn;
    TCDSellClass* CDSellClass = nullptr;

private:
    void FormCreate();
    void FormShow();
    void SnapInContextChange(qel::TQELCSnapIn* sender);
    void ToolButton13Click();
    void buildToolBar();

    std::unique_ptr<Ui::TUISellClass> ui;
};

} // namespace qel::merchclass

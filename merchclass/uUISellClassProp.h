#pragma once

#include <memory>
#include <QDialog>

namespace Ui {
class TUISellClassProp;
}

namespace qel::merchclass {

class TCDSellClass;

// The edit dialog of one merchandise class: data-aware controls on the class
// list's current record; "确定" runs the data module's save.
class TUISellClassProp : public QDialog {
    Q_OBJECT
public:
    TUISellClassProp(TCDSellClass& dataModule, QWidget* parent = nullptr);
    ~TUISellClassProp() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Button2Click();

    TCDSellClass& m_dataModule;
    std::unique_ptr<Ui::TUISellClassProp> ui;
};

} // namespace qel::merchclass

#pragma once

#include <memory>
#include <QDialog>

namespace Ui {
class TUISellProp;
}

class QLabel;
class QLineEdit;
namespace qel {
class DBEdit;
class DBLookupComboBox;
} // namespace qel

namespace qel::merchstock {

class TCDSell;

// The dialog of one merchandise item (new item, edit, add stock): data-aware
// editors on the item list's current record, the class list, the quantity to add
// and the price. "确定" runs the data module's save; the data module sets the
// caption and which controls may be used.
class TUISellProp : public QDialog {
    Q_OBJECT
public:
    explicit TUISellProp(TCDSell& dataModule, QWidget* parent = nullptr);
    ~TUISellProp() override;

    qel::DBLookupComboBox* DBLookupComboBox1;
    qel::DBEdit* QELDBEdit1; // SELLCODE
    qel::DBEdit* QELDBEdit2; // CNAME
    qel::DBEdit* QELDBEdit3; // ENAME
    qel::DBEdit* QELDBEdit4; // AMOUNT
    qel::DBEdit* QELDBEdit5; // PRICE
    qel::DBEdit* QELDBEdit6; // TOTALAMOUNT
    QLineEdit* Edit1;        // the quantity to add
    QLabel* Label1;          // "添加数量"

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Button2Click();

    std::unique_ptr<Ui::TUISellProp> ui;
};

} // namespace qel::merchstock

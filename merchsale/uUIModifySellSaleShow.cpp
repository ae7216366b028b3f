#include "uUIModifySellSaleShow.h"

#include "core/rounding.h"
#include "numbertext.h"
#include "ui/actionlist.h"
#include "ui/uiseams.h"
#include "ui_uUIModifySellSaleShow.h"

namespace qel::merchsale {
using qel::merchsale::moneyText;
using qel::merchsale::toFloat;
using qel::merchsale::toInteger;

QPointer<TUIModifySellSaleShow> FUIModifySellSaleShow;

TUIModifySellSaleShow::TUIModifySellSaleShow(QWidget* parent)
    : QDialog(parent), ActionList1(new ActionList(this)),
      actOK(ActionList1->add(QStringLiteral("actOK"), QStringLiteral("确定"))),
      actClose(ActionList1->add(QStringLiteral("actClose"), QStringLiteral("关闭"))),
      ui(std::make_unique<Ui::TUIModifySellSaleShow>()) {
    ui->setupUi(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(15);
    setFont(font);
    setFixedSize(313, 246);
    actOK->bind(ui->btnOK);
    actClose->bind(ui->btnClose);
    ui->btnOK->setDefault(true);
    actOK->setOnExecute([this](Action&) { accept(); });
    actOK->setOnUpdate([this](Action& a) {
        QString whyNot; // in the tool tip while off
        if (ui->edt_Amount->text().isEmpty())
            whyNot = QStringLiteral("没有输入购买数量");
        else if (ui->edt_Discount->text().isEmpty())
            whyNot = QStringLiteral("没有输入购买折扣");
        else if (ui->edt_Price->text().isEmpty())
            whyNot = QStringLiteral("没有输入购买金额");
        a.setEnabledOr(whyNot.isEmpty(), whyNot);
    });
    actClose->setOnExecute([this](Action&) { reject(); });
    connect(ui->edt_Amount, &QLineEdit::textChanged, this,
            &TUIModifySellSaleShow::edt_AmountChange);
    connect(ui->edt_Discount, &QLineEdit::textChanged, this,
            &TUIModifySellSaleShow::edt_DiscountChange);
    connect(ui->edt_Price, &QLineEdit::textChanged, this, &TUIModifySellSaleShow::edt_PriceChange);
}

TUIModifySellSaleShow::~TUIModifySellSaleShow() = default;

void TUIModifySellSaleShow::setLine(qint64 amount, qint64 discount, double money,
                                    double unitPrice) {
    // Without the flag each setText would run its handler while m_unitPrice still holds its
    // earlier value, 0 in a new dialog.
    m_loading = true;
    ui->edt_Amount->setText(QString::number(amount));
    ui->edt_Discount->setText(QString::number(discount));
    ui->edt_Price->setText(moneyText(round2(money)));
    m_loading = false;
    m_unitPrice = unitPrice;
    ActionList1->updateAll();
}

void TUIModifySellSaleShow::edt_AmountChange() {
    if (m_loading)
        return;
    const auto amount = toInteger(ui->edt_Amount->text());
    if (!amount) {
        ui->edt_Price->clear();
        return;
    }
    if (*amount <= 0) {
        ui->edt_Amount->clear();
        return;
    }
    const double full = double(*amount) * m_unitPrice;
    if (ui->edt_Discount->text().isEmpty()) {
        ui->edt_Price->setText(moneyText(round2(full)));
        return;
    }
    const auto discount = toInteger(ui->edt_Discount->text());
    if (!discount) {
        ui->edt_Price->clear();
        return;
    }
    // The discount is the percentage still to pay: 2 x 12.50 at 80 gives 80 x 25 / 100 = 20.00.
    ui->edt_Price->setText(moneyText(round2(double(*discount) * full / 100)));
}

void TUIModifySellSaleShow::edt_DiscountChange() {
    if (m_loading)
        return;
    const auto discount = toInteger(ui->edt_Discount->text());
    const auto amount = toInteger(ui->edt_Amount->text());
    if (!discount || !amount) {
        ui->edt_Price->clear();
        return;
    }
    // A negative discount is not stopped here, but the money it gives is below zero, so
    // edt_PriceChange clears it and OK goes grey.
    ui->edt_Price->setText(
        moneyText(round2(double(*discount) * (double(*amount) * m_unitPrice) / 100)));
}

void TUIModifySellSaleShow::edt_PriceChange() {
    if (m_loading)
        return;
    const auto money = toFloat(ui->edt_Price->text());
    if (!money || *money < 0)
        ui->edt_Price->clear();
}

bool ShowEditOrderDialog(int amount, int discount, double price, double money, int& newAmount,
                         int& newDiscount, double& newMoney) {
    const auto dialog = std::make_unique<TUIModifySellSaleShow>();
    FUIModifySellSaleShow = dialog.get();
    dialog->setLine(amount, discount, money, price);
    bool confirmed = false;
    if (runModal(*dialog) == QDialog::Accepted) {
        const auto typedAmount = toInteger(dialog->findChild<QLineEdit*>("edt_Amount")->text());
        const auto typedMoney = toFloat(dialog->findChild<QLineEdit*>("edt_Price")->text());
        // The outputs are written once both texts parse; otherwise the caller gets false, as after
        // a cancel, and its variables stay untouched.
        if (typedAmount && typedMoney) {
            newAmount = int(*typedAmount);
            newMoney = *typedMoney;
            const double unitPrice = dialog->unitPrice();
            // The whole percent nearest to the typed money: 20.00 for 3 x 10.00 is 66.67, so 67,
            // while newMoney stays 20.00. A unit price that rounds to 0.00 or a quantity of 0
            // cannot serve as divisor and yields 100.
            newDiscount = round2(unitPrice) != 0 && *typedAmount != 0
                              ? int(round0(*typedMoney * 100 / (double(*typedAmount) * unitPrice)))
                              : 100;
            confirmed = true;
        }
    }
    FUIModifySellSaleShow = nullptr;
    return confirmed;
}

} // namespace qel::merchsale

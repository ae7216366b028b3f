#include "uUISellSaleShow.h"

#include "core/rounding.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "numbertext.h"
#include "uCDSellSaleShow.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/dblookupcombobox.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"
#include "ui_uUISellSaleShow.h"
#include "uUIModifySellSaleShow.h"

#include <QLocale>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace qel::merchsale {
using qel::merchsale::moneyText;
using qel::merchsale::toFloat;
using qel::merchsale::toInteger;

namespace {

const QString kInvalidFinal = QStringLiteral("输入的实际金额无效，请重新输入！");
// Why an action is off (its tool tip).
const QString kNoLines = QStringLiteral("还没有下单的卖品");
const QString kNoFinal = QStringLiteral("没有输入实际金额");

// Prices and money of the lines in currency format.
class CurrencyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Changes what the cell displays, not the value in the dataset: 1234.5 appears as ￥1234.50,
    // without a thousands separator. A value that does not parse as a number keeps the default
    // text.
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        const std::optional<double> number = toFloat(value.toString());
        if (!number)
            return QStyledItemDelegate::displayText(value, locale);
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return QStringLiteral("￥") + plain.toString(*number, 'f', 2);
    }
};

// A button that triggers the action and follows its state but keeps its own
// text: several buttons of this screen are labelled apart from their action. Its
// tool tip says why while the action is off.
void bindButton(Action* action, QPushButton* button) {
    QObject::connect(button, &QPushButton::clicked, action, [action] { action->execute(); });
    const auto follow = [action, button] {
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
        button->setToolTip(action->unavailableText());
    };
    QObject::connect(action, &QAction::changed, button, follow);
    follow();
}

} // namespace

TUISellSaleShow::TUISellSaleShow(QWidget* parent)
    : QWidget(parent), SnapIn(new TQELCSnapIn(this)), QELActionList1(new ActionList(this)),
      actAddOrder(QELActionList1->add(QStringLiteral("actAddOrder"), QStringLiteral("下单"))),
      actAddSellOrder(
          QELActionList1->add(QStringLiteral("actAddSellOrder"), QStringLiteral("收款"))),
      actDel(QELActionList1->add(QStringLiteral("actDel"), QStringLiteral("删除"))),
      actUpdateFinallyMoney(
          QELActionList1->add(QStringLiteral("actUpdateFinallyMoney"), QStringLiteral("确定"))),
      actRefreshSell(
          QELActionList1->add(QStringLiteral("actRefreshSell"), QStringLiteral("更新卖品"))),
      ui(std::make_unique<Ui::TUISellSaleShow>()) {
    ui->setupUi(this);
    QELActionList1->setObjectName(QStringLiteral("QELActionList1"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(15);
    setFont(font);
    // Its own size when it opens alone; in the workspace's tab it takes the tab's,
    // down to what a 1366 x 768 counter monitor leaves it.
    resize(1349, 616);
    // Closing the window deletes it, and the data module, its child, goes too. Pointers to the
    // screen or its datasets must not be kept past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this, &TUISellSaleShow::SnapInContextChange);
    // Needs the widgets made by setupUi, since it attaches datasets, actions and handlers to them.
    // Loading the data waits for the first show, where an error can be put in a box.
    FormCreate();
    loadOnFirstShow(*this, [this] { runShowingErrors([this] { FormShow(); }); });
}

TUISellSaleShow::~TUISellSaleShow() {
    // Runs in the destructor body, while m_dm still exists: Qt deletes child objects later, in the
    // base class destructor.
    FormDestroy();
}

TCDSellSaleShow* TUISellSaleShow::dataModule() const {
    return m_dm;
}

void TUISellSaleShow::FormCreate() {
    // Each screen has a module of its own; the unit variable names the newest.
    m_dm = new TCDSellSaleShow(this);
    CDSellSaleShow = m_dm;
    TCDSellSaleShow* const dm = m_dm;

    ui->db_SellClass->setListSource(dm->cdsSellClass, QStringLiteral("SELLCLASSCODE"),
                                    QStringLiteral("CNAME"));
    ui->db_Sell->setListSource(dm->cdsSellData, QStringLiteral("SELLCODE"),
                               QStringLiteral("CNAME"));
    ui->DBLCB_PayMode->setListSource(dm->cdsPayMode, QStringLiteral("PayModeCode"),
                                     QStringLiteral("CName"));
    ui->DBGrid1->setDataSet(dm->cdsShowSellSale,
                            QStringLiteral("SELLCLASSNAME;SELLNAME;PRICE;AMOUNT;MONEY;DISCOUNT;"
                                           "CREATETIME;CREATEGROUP;CREATEUSER"));
    ui->DBGrid1->setColumnWidths({90, 140, 80, 75, 90, 65, 175, 70, 80});
    // Columns 2 and 4 are PRICE and MONEY, counted from 0 in the field list above. Reordering that
    // list means changing these indexes and the widths, which go by position as well.
    auto* currency = new CurrencyDelegate(ui->DBGrid1);
    ui->DBGrid1->setItemDelegateForColumn(2, currency);
    ui->DBGrid1->setItemDelegateForColumn(4, currency);

    bindButton(actAddOrder, ui->btnAddOrder);
    bindButton(actAddSellOrder, ui->btnAddSellOrder);
    bindButton(actDel, ui->btnDel);
    bindButton(actUpdateFinallyMoney, ui->btnUpdateFinallyMoney);
    bindButton(actRefreshSell, ui->btnRefreshSell);
    ui->btnAddOrder->setDefault(true);
    ui->btnAddSellOrder->setDefault(true);

    // Handlers that reach the data module run inside runShowingErrors, so that an exception ends
    // in an error box instead of leaving a Qt slot. The update handlers only read state and are
    // called directly.
    actAddOrder->setOnExecute(
        [this](Action&) { runShowingErrors([this] { actAddOrderExecute(); }); });
    actAddOrder->setOnUpdate([this](Action& a) { actAddOrderUpdate(a); });
    actAddSellOrder->setOnExecute(
        [this](Action&) { runShowingErrors([this] { actAddSellOrderExecute(); }); });
    actAddSellOrder->setOnUpdate([this](Action& a) { actAddSellOrderUpdate(a); });
    actDel->setOnExecute([this](Action&) { runShowingErrors([this] { actDelExecute(); }); });
    actDel->setOnUpdate([this](Action& a) { actDelUpdate(a); });
    actUpdateFinallyMoney->setOnExecute(
        [this](Action&) { runShowingErrors([this] { actUpdateFinallyMoneyExecute(); }); });
    actUpdateFinallyMoney->setOnUpdate([this](Action& a) { actUpdateFinallyMoneyUpdate(a); });
    actRefreshSell->setOnExecute(
        [this](Action&) { runShowingErrors([this] { actRefreshSellExecute(); }); });

    connect(ui->db_SellClass, &DBLookupComboBox::Click, this,
            [this] { runShowingErrors([this] { db_SellClassClick(); }); });
    connect(ui->db_Sell, &DBLookupComboBox::Click, this,
            [this] { runShowingErrors([this] { db_SellClick(); }); });
    // textChanged, unlike textEdited, also reports texts set by code. The handlers below depend on
    // this: filling in the final amount, for example, refreshes both m_agreed and the change.
    connect(ui->db_Num, &QLineEdit::textChanged, this, &TUISellSaleShow::db_NumChange);
    connect(ui->db_discount, &QLineEdit::textChanged, this, &TUISellSaleShow::db_discountChange);
    connect(ui->db_RealMoney, &QLineEdit::textChanged, this, &TUISellSaleShow::db_RealMoneyChange);
    connect(ui->ed_FinallyPrice, &QLineEdit::textChanged, this,
            &TUISellSaleShow::ed_FinallyPriceChange);
    connect(ui->ed_RealMoney, &QLineEdit::textChanged, this, &TUISellSaleShow::ed_RealMoneyChange);
    connect(ui->DBGrid1, &QAbstractItemView::doubleClicked, this,
            [this] { runShowingErrors([this] { DBGrid1DblClick(); }); });
    // Enter in a field of the new line adds it ("下单"), in the received amount it
    // takes the payment ("收款"): the two default buttons of the counter.
    for (QLineEdit* lineField : {ui->db_Num, ui->db_discount, ui->db_RealMoney})
        connect(lineField, &QLineEdit::returnPressed, actAddOrder,
                [this] { actAddOrder->execute(); });
    connect(ui->ed_RealMoney, &QLineEdit::returnPressed, actAddSellOrder,
            [this] { actAddSellOrder->execute(); });
    ui->lbChange->setText(moneyText(0));
    QELActionList1->updateAll();
}

void TUISellSaleShow::FormDestroy() {
    // With two screens open the variable names the newer module. Closing the older screen must
    // leave it alone, hence the comparison before it is reset.
    if (CDSellSaleShow == m_dm)
        CDSellSaleShow = nullptr; // the module itself goes with the screen
}

void TUISellSaleShow::FormShow() {
    InitialUIElement();
}

void TUISellSaleShow::SnapInContextChange(TQELCSnapIn* sender) {
    m_dm->QELContext.SetAsString(sender->Context());
}

// --- start and item choice ------------------------------------------------------------

void TUISellSaleShow::InitialUIElement() {
    TCDSellSaleShow* const dm = m_dm;
    // Comes first because the keys chosen below are read from the rows it loads.
    dm->GetInitDatas();
    ui->db_discount->setText(QStringLiteral("100"));

    ClientDataSet* const payModes = dm->cdsPayMode;
    if (payModes->Active() && !payModes->IsEmpty()) {
        // The result of the search is not tested: the key is taken from whichever row is current
        // afterwards, so the box gets the code of a row in the list.
        payModes->Locate(QStringLiteral("PayModeCode"), QStringLiteral("X"));
        ui->DBLCB_PayMode->SetKeyValue(
            payModes->FieldByName(QStringLiteral("PayModeCode")).AsString());
    }

    ClientDataSet* const classes = dm->cdsSellClass;
    classes->First();
    const QString firstClass =
        classes->IsEmpty() ? QString()
                           : classes->FieldByName(QStringLiteral("SELLCLASSCODE")).AsString();
    ui->db_SellClass->SetKeyValue(firstClass);
    dm->FilterSellData(firstClass);
    // No item is preselected; actAddOrderUpdate keeps 下单 disabled while the item box shows no
    // text.
    ui->db_Sell->SetKeyValue(QString());
    showTotals();
}

// Step 5 of the start, also after every change of the lines.
void TUISellSaleShow::showTotals() {
    TCDSellSaleShow* const dm = m_dm;
    if (dm->cdsShowSellSale->IsEmpty()) {
        ui->lb_TotalAmount->clear();
        ui->lb_TotalMoney->clear();
        ui->ed_FinallyPrice->clear();
        return;
    }
    ui->lb_TotalAmount->setText(QString::number(dm->TotalAmount()));
    const QString money = moneyText(round2(dm->TotalMoney()));
    // The label has to be set before the field. Setting the field runs ed_FinallyPriceChange,
    // which compares it with the label; the other way round, a new total would be compared with
    // the old one and m_agreed would come out false.
    ui->lb_TotalMoney->setText(money);
    ui->ed_FinallyPrice->setText(money);
}

void TUISellSaleShow::db_SellClassClick() {
    // The filter must change before the item key is cleared and the labels are refreshed, because
    // showItemInfo reads from the filtered rows.
    m_dm->FilterSellData(ui->db_SellClass->KeyValue());
    ui->db_Sell->SetKeyValue(QString());
    InitialBuyInfo();
}

void TUISellSaleShow::db_SellClick() {
    InitialBuyInfo();
}

void TUISellSaleShow::showItemInfo() {
    ClientDataSet* const items = m_dm->cdsSellData;
    // Moves the cursor of cdsSellData to the chosen item. More than the labels depends on it:
    // recomputeLineMoney and actAddOrderExecute take PRICE from the current row, so a changed
    // choice has to pass through here before money is worked out.
    items->Locate(QStringLiteral("SELLCLASSCODE;SELLCODE"),
                  {ui->db_SellClass->KeyValue(), ui->db_Sell->KeyValue()});
    if (items->IsEmpty()) {
        ui->lb_Amount->clear();
        ui->lb_Price->clear();
        return;
    }
    ui->lb_Amount->setText(items->FieldByName(QStringLiteral("AMOUNT")).AsString());
    ui->lb_Price->setText(moneyText(items->FieldByName(QStringLiteral("PRICE")).AsFloat()));
}

void TUISellSaleShow::InitialBuyInfo() {
    showItemInfo();
    // Clearing the quantity first means that resetting the discount, which runs db_discountChange,
    // finds no quantity to compute money from.
    ui->db_Num->clear();
    ui->db_discount->setText(QStringLiteral("100"));
    ui->db_RealMoney->clear();
}

void TUISellSaleShow::actRefreshSellExecute() {
    m_dm->GetRefreshDatas();
    // Finds the chosen item again in the refreshed rows and shows its stock and price. The typed
    // quantity, discount and money are left as they are.
    showItemInfo();
}

// --- money of a new line ---------------------------------------------------------------

void TUISellSaleShow::recomputeLineMoney() {
    ClientDataSet* const items = m_dm->cdsSellData;
    const auto quantity = toInteger(ui->db_Num->text());
    const auto discount = toInteger(ui->db_discount->text());
    // Money needs both numbers and a current item. If one is missing the field is emptied, which
    // also disables 下单, so an amount from earlier input cannot be added.
    if (!quantity || !discount || !items->Active() || items->IsEmpty()) {
        ui->db_RealMoney->clear();
        return;
    }
    const double price = items->FieldByName(QStringLiteral("PRICE")).AsFloat();
    // The discount is the percentage to pay: 3 pieces at 12.50 with 80 give 80 x 37.50 / 100 =
    // 30.00. Money typed by hand afterwards stands until quantity, discount or item changes.
    ui->db_RealMoney->setText(
        moneyText(round2(double(*discount) * (double(*quantity) * price) / 100)));
}

void TUISellSaleShow::db_NumChange() {
    const auto quantity = toInteger(ui->db_Num->text());
    if (!quantity) {
        ui->db_RealMoney->clear();
        return;
    }
    if (*quantity <= 0) {
        // Clearing fires this handler again with an empty text, and that nested call deals with
        // the money; hence the plain return.
        ui->db_Num->clear();
        return;
    }
    recomputeLineMoney();
}

void TUISellSaleShow::db_discountChange() {
    // Parsed as a float just to sort out text that is no number and values below zero. The
    // computation itself, in recomputeLineMoney, takes a whole percentage.
    const auto discount = toFloat(ui->db_discount->text());
    if (!discount) {
        ui->db_RealMoney->clear();
        return;
    }
    if (*discount < 0) {
        ui->db_discount->clear();
        return;
    }
    recomputeLineMoney();
}

void TUISellSaleShow::db_RealMoneyChange() {
    // Clearing calls this handler once more. It stops there, since clearing an empty QLineEdit
    // changes nothing and sends no signal.
    const auto money = toFloat(ui->db_RealMoney->text());
    if (!money || *money < 0)
        ui->db_RealMoney->clear();
}

// --- lines -----------------------------------------------------------------------------

void TUISellSaleShow::actAddOrderUpdate(Action& action) {
    QString whyNot;
    if (ui->db_Sell->currentText().isEmpty())
        whyNot = QStringLiteral("没有选择卖品");
    else if (ui->db_Num->text().isEmpty())
        whyNot = QStringLiteral("没有输入购买数量");
    else if (ui->db_discount->text().isEmpty())
        whyNot = QStringLiteral("没有输入自由折扣");
    else if (ui->db_RealMoney->text().isEmpty())
        whyNot = QStringLiteral("没有输入实收金额");
    action.setEnabledOr(whyNot.isEmpty(), whyNot);
}

void TUISellSaleShow::actAddOrderExecute() {
    TCDSellSaleShow* const dm = m_dm;
    const auto money = toFloat(ui->db_RealMoney->text());
    const auto quantity = toInteger(ui->db_Num->text());
    const auto discount = toInteger(ui->db_discount->text());
    // The action's update handler tests for empty texts alone, so the numbers are checked here
    // before they are dereferenced.
    if (!money || !quantity || !discount || dm->cdsSellData->IsEmpty()) {
        ShowErrorMessage(QStringLiteral("请输入有效的数值！"), texts::kErrorTitle);
        return;
    }
    const double price = dm->cdsSellData->FieldByName(QStringLiteral("PRICE")).AsFloat();
    QString amountText, totalText;
    if (!dm->AddSellSaleDiscount(ui->db_SellClass->KeyValue(), ui->db_Sell->KeyValue(),
                                 QStringLiteral("2"), price, round2(*money), int(*quantity),
                                 int(*discount), amountText, totalText))
        return;
    showItemInfo(); // what is left of the item
    if (amountText.isEmpty() && totalText.isEmpty()) {
        // The server refused the line and the basket was reloaded: show its totals.
        showTotals();
        return;
    }
    // Same order as in showTotals: the money label before the final amount, whose handler compares
    // the two and sets m_agreed.
    ui->lb_TotalAmount->setText(amountText);
    ui->lb_TotalMoney->setText(totalText);
    ui->ed_FinallyPrice->setText(totalText);
}

void TUISellSaleShow::actDelUpdate(Action& action) {
    ClientDataSet* const lines = m_dm->cdsShowSellSale;
    action.setEnabledOr(lines->Active() && lines->RecordCount() > 0, kNoLines);
}

void TUISellSaleShow::actDelExecute() {
    TCDSellSaleShow* const dm = m_dm;
    ClientDataSet* const lines = dm->cdsShowSellSale;
    // Read before the server call, because the code is needed afterwards to find the row again.
    const QString orderCode = lines->FieldByName(QStringLiteral("ORDERCODE")).AsString();
    // The server goes first; the shown row is removed once that succeeded. Locate looks the row up
    // by its code instead of trusting the cursor, and if the row is already gone nothing else is
    // deleted in its place.
    if (dm->DeleteSellSaleDiscountData(orderCode) &&
        lines->Locate(QStringLiteral("ORDERCODE"), orderCode)) {
        lines->Delete();
        // Folds the deletion into the data, so that it does not remain in the change log as an
        // edit still to be applied.
        lines->MergeChangeLog();
    }
    showTotals();
    showItemInfo();
}

void TUISellSaleShow::DBGrid1DblClick() {
    TCDSellSaleShow* const dm = m_dm;
    ClientDataSet* const lines = dm->cdsShowSellSale;
    if (!lines->Active() || lines->IsEmpty() ||
        lines->FieldByName(QStringLiteral("ORDERCODE")).AsString().isEmpty())
        return;
    // Filled by the dialog on confirmation and then sent on without an order code. Which line gets
    // changed is thus up to the module's own state, so the cursor must not be moved in between.
    int newAmount = 0, newDiscount = 0;
    double newMoney = 0;
    if (!ShowEditOrderDialog(int(lines->FieldByName(QStringLiteral("AMOUNT")).AsInteger()),
                             int(lines->FieldByName(QStringLiteral("DISCOUNT")).AsInteger()),
                             lines->FieldByName(QStringLiteral("PRICE")).AsFloat(),
                             lines->FieldByName(QStringLiteral("MONEY")).AsFloat(), newAmount,
                             newDiscount, newMoney))
        return;
    // Refused or not, the lines and the item's stock show what is stored now.
    dm->ModifySellSaleData_Server(newAmount, newDiscount, newMoney);
    showTotals();
    showItemInfo();
}

// --- final amount and payment ------------------------------------------------------------

void TUISellSaleShow::ed_FinallyPriceChange() {
    const auto final = toFloat(ui->ed_FinallyPrice->text());
    if (!final || *final < 0) {
        ui->ed_FinallyPrice->clear();
        // Without a valid final amount there is nothing to agree on, so payment is blocked until a
        // new one is entered.
        m_agreed = false;
        ed_RealMoneyChange();
        return;
    }
    const auto total = toFloat(ui->lb_TotalMoney->text());
    // Compares parsed numbers, not texts, so 50 matches 50.00. With a total of 50.00, typing 45
    // makes this false: 收款 is disabled and 确定 enabled until the clerk confirms the difference or
    // types 50 again.
    m_agreed = total && *total == *final;
    ed_RealMoneyChange(); // the change follows the amount to receive
}

void TUISellSaleShow::actUpdateFinallyMoneyUpdate(Action& action) {
    const auto total = toFloat(ui->lb_TotalMoney->text());
    const auto final = toFloat(ui->ed_FinallyPrice->text());
    QString whyNot;
    if (!total)
        whyNot = QStringLiteral("还没有应收金额");
    else if (!final)
        whyNot = kNoFinal;
    else if (*total == *final)
        whyNot = QStringLiteral("实际金额与应收金额相同");
    action.setEnabledOr(whyNot.isEmpty(), whyNot);
}

void TUISellSaleShow::actUpdateFinallyMoneyExecute() {
    if (ShowConfirmMessage(QStringLiteral("应收金额与实际金额不同，确定按照实际金额收款吗？"),
                           texts::kConfirmTitle) != kMessageYes)
        return;
    // Parsed after the question was answered, so the value used is the one in the field at that
    // moment.
    const auto final = toFloat(ui->ed_FinallyPrice->text());
    if (!final) {
        ShowErrorMessage(kInvalidFinal, texts::kErrorTitle);
        return;
    }
    if (!m_dm->ModifySellDiscount_Discount(*final))
        return; // the box said why; nothing changed
    // The lines now add up to the final amount, so the label follows. The field itself does not
    // change and its handler does not run, which is why m_agreed is set by hand on the next line.
    ui->lb_TotalMoney->setText(moneyText(*final));
    m_agreed = true;
}

void TUISellSaleShow::ed_RealMoneyChange() {
    // An empty field leaves the change label as it is; code that wants 0 there has to write it
    // itself, as the end of a payment does.
    if (ui->ed_RealMoney->text().isEmpty())
        return;
    const double final = toFloat(ui->ed_FinallyPrice->text()).value_or(0);
    // Missing or negative input counts as 0. Received 100 for 87.50 shows 12.50; received 50 shows
    // -37.50, the sum still owed.
    const double received = std::max(0.0, toFloat(ui->ed_RealMoney->text()).value_or(0));
    ui->lbChange->setText(moneyText(round2(received - final)));
}

void TUISellSaleShow::actAddSellOrderUpdate(Action& action) {
    ClientDataSet* const lines = m_dm->cdsSellSale;
    const bool hasLines = lines->Active() && lines->RecordCount() > 0;
    // Without lines, nothing to pay; else the final amount is missing or not agreed yet.
    const QString whyNot = !hasLines ? kNoLines
                           : ui->ed_FinallyPrice->text().isEmpty()
                               ? kNoFinal
                               : QStringLiteral("实际金额与应收金额不同，请先按“确定”");
    action.setEnabledOr(m_agreed && hasLines, whyNot);
}

void TUISellSaleShow::actAddSellOrderExecute() {
    // No path below enables the action again; that is left to actAddSellOrderUpdate, which decides
    // from m_agreed and the lines.
    actAddSellOrder->setEnabled(false); // no second press while this one runs
    const auto final = toFloat(ui->ed_FinallyPrice->text());
    if (!final) {
        ShowErrorMessage(kInvalidFinal, texts::kErrorTitle);
        return;
    }
    TCDSellSaleShow* const dm = m_dm;
    // Stays false when the call throws. In that case answered is false too and the refusal text is
    // skipped: the error has had its box, and there is no answer from the server to explain.
    bool paid = false;
    const bool answered =
        runShowingErrors([&] { paid = dm->AddSellSale(*final, ui->DBLCB_PayMode->KeyValue()); });
    if (!paid) {
        if (answered)
            ShowErrorMessage(dm->PaymentRefusal(ui->DBLCB_PayMode->currentText()),
                             texts::kErrorTitle);
        // The basket as the server holds it now, so that the clerk does not pay
        // stale lines again.
        runShowingErrors([&] { dm->GetSellSale_NoPay(); });
        // Reached even if the reload failed, since its errors are caught above; the totals then
        // reflect the lines the module holds.
        showTotals();
        showItemInfo();
        return;
    }
    // All three are emptied before the message box opens, so the paid lines are no longer there
    // while it waits for the clerk.
    emptyDataSet(*dm->cdsSellOrder);
    emptyDataSet(*dm->cdsSellSale);
    emptyDataSet(*dm->cdsShowSellSale);
    ShowPromptMessage(QStringLiteral("销售完毕！"), texts::kHintTitle);
    InitialBuyInfo();
    // Runs ed_FinallyPriceChange, which resets m_agreed, so the next basket needs an agreed amount
    // of its own.
    ui->ed_FinallyPrice->clear();
    // The next customer starts without the last one's money and change.
    ui->ed_RealMoney->clear();
    // Has to come last. Clearing the final amount recomputed the change against 0, so a received
    // 100 showed as 100.00, and clearing the received amount does not touch the label.
    ui->lbChange->setText(moneyText(0));
}

} // namespace qel::merchsale

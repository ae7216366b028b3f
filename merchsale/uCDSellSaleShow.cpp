/*
 * Keeps a clerk's open basket in step with the server and turns it into one sale at payment. The
 * lines are held twice: cdsSellSale carries the change log that is sent, cdsShowSellSale is what
 * is shown and totalled, and ORDERCODE ties the two together. A line change is posted to
 * cdsSellSale first and sent as its delta; the local stock figure moves once the server accepts,
 * while a refusal drops both change logs and reads the basket again. Items must be loaded before
 * lines, because the shown lines look their names up there.
 */
#include "uCDSellSaleShow.h"

#include "adapters/changelog.h"
#include "adapters/tcasellsaleshow.h"
#include "core/rounding.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "numbertext.h"
#include "pipe/dbpipe.h"
#include "ui/errorfunnel.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/snapinsupport.h"

#include <cmath>
#include <limits>
#include <QDateTime>

namespace qel::merchsale {
using qel::merchsale::moneyText;

// Starts null. Neither the constructor nor the destructor below touches it, so whoever creates the
// module has to set and clear it.
TCDSellSaleShow* CDSellSaleShow = nullptr;

namespace {

// Stands in for the order code until the server has given one. UpdateSelldDiscountData finds the
// new line again by it, and the sale row at payment carries it too.
const QString kTempCode = QStringLiteral("TempCode");
// An item is found by class and code together; the values passed to Lookup and Locate must keep
// this order.
const QString kItemKey = QStringLiteral("SELLCLASSCODE;SELLCODE");

FieldDef field(const char* name, FieldType type, int size = 0, const char* label = "",
               bool visible = true) {
    FieldDef def = dataField(name, type, size, label);
    def.visible = visible;
    return def;
}

QList<FieldDef> classFields() {
    return {field("SELLCLASSCODE", FieldType::String, 8), field("CNAME", FieldType::String, 20)};
}

// Shared by cdsSellData and cdsSellBreif, so one packet of items fills both.
QList<FieldDef> itemFields() {
    return {field("SELLCLASSCODE", FieldType::String, 8), field("SELLCODE", FieldType::String, 8),
            field("CNAME", FieldType::String, 20), field("PRICE", FieldType::Float),
            field("AMOUNT", FieldType::Integer)};
}

// The data fields of a line; the shown lines put PRICE before AMOUNT and
// CREATETIME before CREATEGROUP and show the price.
QList<FieldDef> lineFields(bool shown) {
    // Both variants hold the same set of fields, since GetSellSale_NoPay fills the two line
    // datasets from one packet; a field added here has to go into both.
    const FieldDef amount = field("AMOUNT", FieldType::Integer, 0, "购买数量");
    const FieldDef money = field("MONEY", FieldType::Float, 0, "购买金额");
    const FieldDef price = field("PRICE", FieldType::Float, 0, "单价", shown);
    const FieldDef group = field("CREATEGROUP", FieldType::String, 5, "创建组");
    const FieldDef time = field("CREATETIME", FieldType::DateTime, 0, "创建时间");
    QList<FieldDef> fields = {
        field("NODECODE", FieldType::String, 2, "", false),
        field("SELLSALECODE", FieldType::String, 8, "", false),
        field("ORDERCODE", FieldType::String, 8, "", false),
        field("SELLCLASSCODE", FieldType::String, 8, "", false),
        field("SELLCODE", FieldType::String, 8, "", false),
    };
    if (shown)
        fields << price << amount << money;
    else
        fields << amount << money << price;
    fields << field("DISCOUNT", FieldType::Integer, 0, "折扣(%)")
           << field("PKID", FieldType::Integer, 0, "", false)
           << field("ISPAYED", FieldType::Integer, 0, "", false);
    if (shown)
        fields << time << group;
    else
        fields << group;
    fields << field("CREATEUSER", FieldType::String, 8, "创建人");
    if (!shown)
        fields << time;
    return fields;
}

QList<FieldDef> orderFields() {
    return {field("NODECODE", FieldType::String, 2),    field("SELLSALECODE", FieldType::String, 8),
            field("AMOUNT", FieldType::Integer),        field("RECEIVABLES", FieldType::Float),
            field("PAYMODECODE", FieldType::String, 1), field("CREATETIME", FieldType::DateTime)};
}

// Defines the fields, then closes: a list is open once the server filled it.
void defineFields(ClientDataSet* dataSet, const char* name, const QList<FieldDef>& fields) {
    dataSet->setObjectName(QString::fromLatin1(name));
    dataSet->CreateDataSet(fields);
    // The name calculation and ModifySellAmount ask Active() whether the items have arrived, so a
    // dataset that is only defined must not stay open.
    dataSet->Close();
}

// The stored percentage follows from the money against the full price.
qint64 discountOf(double money, qint64 quantity, double price) {
    const double full = double(quantity) * price;
    // An item that costs nothing has no percentage, and dividing by its full price would fail; it
    // counts as sold at 100.
    if (round2(full) <= 0)
        return 100;
    // 18 for two at 10 is 1800 / 20 = 90. The result is a whole number, so 5 for three at 12.50
    // becomes 13 and not 13.33: the money is the exact figure, the discount follows it.
    const double discount = round0(money * 100 / full);
    // Converting a double outside the integer range, or one that is not a number, is undefined in
    // C++. Such a value becomes the largest integer instead, which lineFitsColumns then refuses.
    return std::isfinite(discount) && std::abs(discount) < 1e15
               ? qint64(discount)
               : std::numeric_limits<qint64>::max();
}

// A line's quantity and discount are small integers on the server.
constexpr qint64 kMaxLineValue = 32767;

// Whether the quantity and the discount the money gives fit their columns; else the
// error box says which does not.
bool lineFitsColumns(qint64 quantity, qint64 discount) {
    // Checked before the discount, so a line with both wrong gets one message, about the quantity.
    if (quantity < 1 || quantity > kMaxLineValue) {
        ShowErrorMessage(
            QStringLiteral("购买数量超出范围（1～%1），请重新输入！").arg(kMaxLineValue),
            texts::kErrorTitle);
        return false;
    }
    // 0 is allowed, a line given away, and so is more than 100, a line sold above its price. One
    // piece at 0.01 sold for 400 would give 4000000 and is refused.
    if (discount < 0 || discount > kMaxLineValue) {
        ShowErrorMessage(QStringLiteral("购买金额与单价不符：折扣超出范围（0～%1%），请重新输入！")
                             .arg(kMaxLineValue),
                         texts::kErrorTitle);
        return false;
    }
    return true;
}

} // namespace

// The datasets are created with this module as their parent and go with it, which is why the
// destructor has nothing to do.
TCDSellSaleShow::TCDSellSaleShow(QObject* owner)
    : QObject(owner), cdsSellClass(new ClientDataSet(this)), cdsSellData(new ClientDataSet(this)),
      cdsSellBreif(new ClientDataSet(this)), cdsPayMode(new ClientDataSet(this)),
      cdsSellSale(new ClientDataSet(this)), cdsShowSellSale(new ClientDataSet(this)),
      cdsSellOrder(new ClientDataSet(this)) {
    setObjectName(QStringLiteral("CDSellSaleShow"));
    defineFields(cdsSellClass, "cdsSellClass", classFields());
    defineFields(cdsSellData, "cdsSellData", itemFields());
    defineFields(cdsSellBreif, "cdsSellBreif", itemFields());
    // Gets a name but no fields here; its columns come with the query result in GetPayModeData.
    cdsPayMode->setObjectName(QStringLiteral("cdsPayMode"));
    defineFields(cdsSellSale, "cdsSellSale", lineFields(false));
    defineFields(cdsShowSellSale, "cdsShowSellSale", lineFields(true));
    defineFields(cdsSellOrder, "cdsSellOrder", orderFields());

    for (ClientDataSet* lines : {cdsSellSale, cdsShowSellSale}) {
        lines->AddLookupField(field("SELLCLASSNAME", FieldType::String, 20, "卖品种类"),
                              cdsSellClass, QStringLiteral("SELLCLASSCODE"),
                              QStringLiteral("SELLCLASSCODE"), QStringLiteral("CNAME"));
        // InsertSellSaleData leaves SELLSALECODE empty, so newly added lines tie on this index.
        lines->AddIndex(QStringLiteral("MyIndex"), QStringLiteral("SELLSALECODE"));
        lines->SetIndexName(QStringLiteral("MyIndex"));
    }
    cdsShowSellSale->AddCalculatedField(field("SELLNAME", FieldType::String, 20, "卖品"));
    // The callback captures this, which is sound because the dataset belongs to the module and
    // does not outlive it.
    cdsShowSellSale->SetOnCalcFields([this](ClientDataSet& ds) { cdsShowSellSaleCalcFields(ds); });
}

TCDSellSaleShow::~TCDSellSaleShow() = default;

// Counts the shown lines, not those of cdsSellSale, so a new line has to be in cdsShowSellSale
// before the total is asked for. An empty basket gives 0.
qint64 TCDSellSaleShow::TotalAmount() const {
    qint64 total = 0;
    for (const QVariant& v : cdsShowSellSale->Column(QStringLiteral("AMOUNT")))
        total += v.toLongLong();
    return total;
}

// The plain sum of doubles, not rounded; the callers in this class round the result, or the
// difference made with it, to cents.
double TCDSellSaleShow::TotalMoney() const {
    double total = 0;
    for (const QVariant& v : cdsShowSellSale->Column(QStringLiteral("MONEY")))
        total += v.toDouble();
    return total;
}

// --- dataset events -------------------------------------------------------------

void TCDSellSaleShow::cdsSellSaleAfterInsert(ClientDataSet& ds) {
    // Defaults for a new row in either line dataset. InsertSellSaleData calls this right after
    // Append and then puts its own ORDERCODE and ISPAYED over these.
    ds.FieldByName(QStringLiteral("NODECODE")).SetAsString(QELContext.NodeCode);
    ds.FieldByName(QStringLiteral("ORDERCODE")).SetAsString(kTempCode);
    ds.FieldByName(QStringLiteral("SELLSALECODE")).SetAsString(QString());
    // 1 is an open line, the status GetSellSale_NoPay asks the server for;
    // DeleteSellSaleDiscountData changes it to 3.
    ds.FieldByName(QStringLiteral("ISPAYED")).SetAsInteger(1);
    ds.FieldByName(QStringLiteral("CREATEGROUP")).SetAsString(QELContext.GroupCode);
    ds.FieldByName(QStringLiteral("CREATEUSER")).SetAsString(QELContext.UserCode);
    ds.FieldByName(QStringLiteral("CREATETIME")).SetAsDateTime(QDateTime::currentDateTime());
}

// Not attached to the dataset as an event here: DoAddSellSale has to call it itself before Post,
// or the sale row lacks its node, code and time.
void TCDSellSaleShow::cdsSellOrderBeforePost() {
    cdsSellOrder->FieldByName(QStringLiteral("NODECODE")).SetAsString(QELContext.NodeCode);
    cdsSellOrder->FieldByName(QStringLiteral("SELLSALECODE")).SetAsString(kTempCode);
    cdsSellOrder->FieldByName(QStringLiteral("CREATETIME"))
        .SetAsDateTime(QDateTime::currentDateTime());
}

void TCDSellSaleShow::cdsShowSellSaleCalcFields(ClientDataSet& ds) {
    // Looks in cdsSellBreif because cdsSellData is filtered to one class and would give no name
    // for lines of the others. Before the items are loaded, or for an unknown item, the name is
    // empty.
    const QVariant name =
        cdsSellBreif->Active()
            ? cdsSellBreif->Lookup(kItemKey,
                                   {ds.FieldByName(QStringLiteral("SELLCLASSCODE")).Value(),
                                    ds.FieldByName(QStringLiteral("SELLCODE")).Value()},
                                   QStringLiteral("CNAME"))
            : QVariant();
    ds.FieldByName(QStringLiteral("SELLNAME")).SetAsString(name.toString());
}

// --- loading ----------------------------------------------------------------------

void TCDSellSaleShow::GetInitDatas() {
    // The basket comes last, when the classes and items its lines take their names from are in
    // place.
    GetSellClassData();
    GetSellData();
    GetPayModeData();
    GetSellSale_NoPay();
}

// Leaves the pay modes and the basket alone. The running stock figures are replaced by what the
// server holds now.
void TCDSellSaleShow::GetRefreshDatas() {
    GetSellClassData();
    GetSellData();
}

void TCDSellSaleShow::GetSellClassData() {
    HourglassCursor wait;
    cdsSellClass->SetData(TCASellSaleShow().GetSellClassData(QELContext.AsString()));
}

void TCDSellSaleShow::GetSellData() {
    HourglassCursor wait;
    const DataPacket items = TCASellSaleShow().GetAllSellData(QELContext.AsString());
    cdsSellBreif->SetData(items); // first: the shown lines take their names from it
    cdsSellData->SetData(items);  // keeps its filter
}

// The rows arrive sorted by DisPlay, and the screen falls back to the first one when pay mode X is
// not offered, so the sort order is part of the behaviour.
void TCDSellSaleShow::GetPayModeData() {
    HourglassCursor wait;
    // The offers are the node's; the same pay mode of another node is not ours.
    const QString sql =
        QStringLiteral("select p.PayModeCode, p.CName, p.DisPlay from QEL_PAYMODE_DISPLAY d "
                       "inner join QEL_PAYMODE p on d.PayModeCode = p.PayModeCode "
                       "where d.ACTIONMODULE = '01' and d.NODECODE = %1 order by p.DisPlay")
            .arg(sqlLiteral(QELContext.NodeCode));
    cdsPayMode->SetData(TCADBPipe().GetData(QELContext.AsString(), sql));
}

void TCDSellSaleShow::GetSellSale_NoPay() {
    HourglassCursor wait;
    // One fetch for both datasets, so they start with the same lines and the same ORDERCODE
    // values. "1" selects the open lines.
    const DataPacket lines =
        TCASellSaleShow().GetSellSaleDiscountData(QELContext.AsString(), QStringLiteral("1"));
    cdsSellSale->SetData(lines);
    cdsShowSellSale->SetData(lines);
}

void TCDSellSaleShow::FilterSellData(const QString& classCode) {
    cdsSellData->SetFiltered(true);
    // The code goes inside a quoted literal, so it is escaped first. The filter only hides rows;
    // ModifySellAmount lifts it for a moment to reach the others.
    cdsSellData->SetFilter(QStringLiteral(" SellClassCode = '%1'").arg(sqlQuote(classCode)));
}

// --- lines ------------------------------------------------------------------------

bool TCDSellSaleShow::CanAddOrder(qint64 quantity, qint64 available) {
    // Equal is enough, so the last piece can be sold: 20 of 20 passes, 21 does not. This is a
    // quick check on the local figure; the server still decides when the line is sent.
    if (available >= quantity)
        return true;
    ShowErrorMessage(QStringLiteral("购买的数量超过库存量！请重新输入！"), texts::kErrorTitle);
    return false;
}

// False means the line was refused here or an error was shown. When the server turns the line
// down, DoAddSellSaleDiscount gives the message and reloads, and the result is still true with the
// two total texts left as they were.
bool TCDSellSaleShow::AddSellSaleDiscount(const QString& classCode, const QString& sellCode,
                                          const QString& mode, double price, double realMoney,
                                          int quantity, int /*discount: follows from the money*/,
                                          QString& totalAmountText, QString& totalMoneyText) {
    try {
        // The money is rounded before the check, so the discount tested comes from the same amount
        // that is stored afterwards.
        if (!lineFitsColumns(quantity, discountOf(round2(realMoney), quantity, price)))
            return false;
        // Takes the stock from the current record and does not search for sellCode, so the caller
        // must have cdsSellData standing on the item being sold.
        if (!CanAddOrder(quantity, cdsSellData->FieldByName(QStringLiteral("AMOUNT")).AsInteger()))
            return false;
        DoAddSellSaleDiscount(classCode, sellCode, mode, price, round2(realMoney), quantity,
                              totalAmountText, totalMoneyText);
        return true;
    } catch (const std::exception& e) {
        // A half-added line must not travel with the next one; the clerk learns why
        // the line is not there.
        cdsSellSale->Cancel();
        // Cancel ends a row still being edited, CancelUpdates takes back rows posted but not
        // merged. The exception may have come at either stage, so both are needed.
        cdsSellSale->CancelUpdates();
        cdsShowSellSale->Cancel();
        cdsShowSellSale->CancelUpdates();
        showError(e);
        return false;
    }
}

// Puts the line into cdsSellSale under the temporary code, sends it, and adds it to the shown
// lines only when the server has returned a real order code. Exceptions pass through to
// AddSellSaleDiscount, which cleans up.
void TCDSellSaleShow::DoAddSellSaleDiscount(const QString& classCode, const QString& sellCode,
                                            const QString& mode, double price, double realMoney,
                                            int quantity, QString& totalAmountText,
                                            QString& totalMoneyText) {
    const qint64 discount = round2(price) > 0 ? discountOf(realMoney, quantity, price) : 100;
    const QString discountText = QString::number(discount);
    InsertSellSaleData(*cdsSellSale, classCode, kTempCode, sellCode, price, realMoney, quantity,
                       discountText, QStringLiteral("1"));
    // Still the temporary code; it is the key by which the row is found again to receive the real
    // one.
    const QString orderCode = cdsSellSale->FieldByName(QStringLiteral("ORDERCODE")).AsString();
    QString newOrderCode;
    const int result = UpdateSelldDiscountData(mode, orderCode, classCode, sellCode, newOrderCode);
    if (result == -1) {
        ShowErrorMessage(QStringLiteral("该卖品库存不够或者不存在，请先更新卖品察看最新库存！"),
                         texts::kErrorTitle);
        cancelAndReload();
    } else if (result == 1) {
        ShowErrorMessage(QStringLiteral("与服务器断开连接！"), texts::kErrorTitle);
        cancelAndReload();
    } else if (result == 0) {
        const QString isPayed = cdsSellSale->FieldByName(QStringLiteral("ISPAYED")).AsString();
        InsertSellSaleData(*cdsShowSellSale, classCode, newOrderCode, sellCode, price, realMoney,
                           quantity, discountText, isPayed);
        // The shown lines are never sent. Without the merge this row would count as a pending
        // change, and the next CancelUpdates would take it off the display.
        cdsShowSellSale->MergeChangeLog();
        // The totals are summed from the shown lines, so they can be formed only now that the new
        // one is among them.
        totalAmountText = QString::number(TotalAmount());
        totalMoneyText = moneyText(round2(TotalMoney()));
    }
}

void TCDSellSaleShow::InsertSellSaleData(ClientDataSet& dataSet, const QString& classCode,
                                         const QString& orderCode, const QString& sellCode,
                                         double price, double money, int amount,
                                         const QString& discountText, const QString& isPayedText) {
    dataSet.Append();
    // Must come before the values below: called later, it would put the temporary code back over
    // the server's order code.
    cdsSellSaleAfterInsert(dataSet);
    dataSet.FieldByName(QStringLiteral("SELLCLASSCODE")).SetAsString(classCode);
    dataSet.FieldByName(QStringLiteral("ORDERCODE")).SetAsString(orderCode);
    dataSet.FieldByName(QStringLiteral("SELLCODE")).SetAsString(sellCode);
    dataSet.FieldByName(QStringLiteral("PRICE")).SetAsFloat(price);
    dataSet.FieldByName(QStringLiteral("MONEY")).SetAsFloat(money);
    dataSet.FieldByName(QStringLiteral("AMOUNT")).SetAsInteger(amount);
    // toInt gives 0 for text that is no number, here and for the status below.
    dataSet.FieldByName(QStringLiteral("DISCOUNT")).SetAsInteger(discountText.toInt());
    dataSet.FieldByName(QStringLiteral("ISPAYED")).SetAsInteger(isPayedText.toInt());
    dataSet.Post();
}

// Mode "2" sends a new line, any other mode a cancelled one. Returns 0 when the server accepted
// and -1 when it refused a new line; newOrderCode is filled only for an accepted new line.
int TCDSellSaleShow::UpdateSelldDiscountData(const QString& mode, const QString& orderCode,
                                             const QString& classCode, const QString& sellCode,
                                             QString& newOrderCode) {
    // Stays 1 if the server answers a new line with an empty code, which DoAddSellSaleDiscount
    // reports as a lost connection.
    int result = 1;
    newOrderCode.clear();
    HourglassCursor wait;
    if (mode == QLatin1String("2")) {
        const QString code = TCASellSaleShow().InsertSellSaleDiscountData(QELContext.AsString(),
                                                                          cdsSellSale->Delta());
        if (code == QLatin1String("-1")) {
            result = -1;
        } else if (!code.isEmpty()) {
            newOrderCode = code;
            // Later changes and cancellations find the line by the server's code, so it replaces
            // the temporary one at once.
            if (cdsSellSale->Locate(QStringLiteral("ORDERCODE"), orderCode)) {
                cdsSellSale->Edit();
                cdsSellSale->FieldByName(QStringLiteral("ORDERCODE")).SetAsString(code);
                cdsSellSale->Post();
            }
            ModifySellAmount(classCode, sellCode,
                             cdsSellSale->FieldByName(QStringLiteral("AMOUNT")).AsInteger(), 1);
            result = 0;
            // Merged after sending, since a merge empties the delta, and after the new code is
            // written, so that this local edit does not travel with the next line.
            mergeLines();
        }
    } else {
        result = TCASellSaleShow().DeleteSellSaleDiscountData(QELContext.AsString(),
                                                              cdsSellSale->Delta());
        // The pieces go back to the local stock only if the server really cancelled the line.
        if (result == 0)
            ModifySellAmount(classCode, sellCode,
                             cdsSellSale->FieldByName(QStringLiteral("AMOUNT")).AsInteger(), 2);
        mergeLines();
    }
    return result;
}

// Moves the local stock figure of one item: kind 1 takes the amount off, kind 2 puts it back. A
// negative amount with kind 1 therefore raises the stock. cdsSellBreif keeps its loaded figure, as
// only names are read from it here.
void TCDSellSaleShow::ModifySellAmount(const QString& classCode, const QString& sellCode,
                                       qint64 amount, int kind) {
    if (!cdsSellData->Active())
        return;
    // Locate moves the cursor, and AddSellSaleDiscount reads the stock from the current record;
    // without returning to this position it would check another item.
    const ClientDataSet::Bookmark position = cdsSellData->GetBookmark();
    // The item may be of a class not shown now: its figure must follow all the same.
    const bool filtered = cdsSellData->Filtered();
    cdsSellData->SetFiltered(false);
    if (cdsSellData->Locate(kItemKey, {classCode, sellCode})) {
        Field stock = cdsSellData->FieldByName(QStringLiteral("AMOUNT"));
        cdsSellData->Edit();
        if (kind == 1)
            stock.SetAsInteger(stock.AsInteger() - amount);
        else if (kind == 2)
            stock.SetAsInteger(stock.AsInteger() + amount);
        cdsSellData->Post();
        cdsSellData->MergeChangeLog(); // a running figure, never sent
    }
    // The filter goes back on before the bookmark, so the final position is set in the list as it
    // is shown.
    cdsSellData->SetFiltered(filtered);
    cdsSellData->GotoBookmark(position);
}

// Cancels a line by marking it 3 and sending that change; the row is not deleted. An unknown order
// code returns false without a message. Nothing here takes the line out of cdsShowSellSale, so
// after true that is left to the caller.
bool TCDSellSaleShow::DeleteSellSaleDiscountData(const QString& orderCode) {
    if (!cdsSellSale->Locate(QStringLiteral("ORDERCODE"), orderCode))
        return false;
    cdsSellSale->Edit();
    cdsSellSale->FieldByName(QStringLiteral("ISPAYED")).SetAsInteger(3);
    cdsSellSale->Post();
    int result = 1;
    try {
        QString unused;
        // The order code stays empty because only the branch for new lines searches by it; the
        // current row is already the right one.
        result = UpdateSelldDiscountData(
            QStringLiteral("1"), QString(),
            cdsSellSale->FieldByName(QStringLiteral("SELLCLASSCODE")).AsString(),
            cdsSellSale->FieldByName(QStringLiteral("SELLCODE")).AsString(), unused);
    } catch (const std::exception& e) {
        showError(e);
        cancelAndReload();
        return false;
    }
    if (result == 0)
        return true;
    ShowErrorMessage(QStringLiteral("撤单失败，请与管理员联系！"), texts::kErrorTitle);
    cancelAndReload();
    return false;
}

// Writes to the current record, so the caller has to position the dataset first.
void TCDSellSaleShow::ModifySellSaleData(ClientDataSet& dataSet, int amount, int discount,
                                         double money) {
    dataSet.Edit();
    dataSet.FieldByName(QStringLiteral("AMOUNT")).SetAsInteger(amount);
    dataSet.FieldByName(QStringLiteral("DISCOUNT")).SetAsInteger(discount);
    dataSet.FieldByName(QStringLiteral("MONEY")).SetAsFloat(money);
    dataSet.Post();
}

// Changes the line currently selected in cdsShowSellSale. The server is asked first, and the shown
// line follows only when it accepts.
bool TCDSellSaleShow::ModifySellSaleData_Server(int amount, int discount, double money) {
    if (cdsShowSellSale->IsEmpty())
        return false;
    money = round2(money);
    if (!lineFitsColumns(amount, discount))
        return false;
    const QString orderCode = cdsShowSellSale->FieldByName(QStringLiteral("ORDERCODE")).AsString();
    if (!cdsSellSale->Locate(QStringLiteral("ORDERCODE"), orderCode))
        return false;
    // Read before the edit overwrites it; the difference is needed for the stock afterwards.
    const qint64 before = cdsSellSale->FieldByName(QStringLiteral("AMOUNT")).AsInteger();
    ModifySellSaleData(*cdsSellSale, amount, discount, money);
    // Confirming unchanged values ends here: no server call, no message, and the result is false.
    if (!hasChangesToSend(*cdsSellSale)) {
        cdsSellSale->CancelUpdates();
        return false;
    }
    int result = 1;
    try {
        HourglassCursor wait;
        result = TCASellSaleShow().ModifySellSaleDiscountData(
            QELContext.AsString(),
            int(cdsSellSale->FieldByName(QStringLiteral("AMOUNT")).AsInteger()),
            cdsSellSale->Delta());
    } catch (const std::exception& e) {
        showError(e);
        cancelAndReload();
        return false;
    }
    // Only the difference leaves the stock: from 3 to 5 pieces takes 2, from 5 to 3 gives -2 and
    // so puts two back.
    if (result == 0) {
        // The item list shows what is left after the changed line too.
        ModifySellAmount(cdsSellSale->FieldByName(QStringLiteral("SELLCLASSCODE")).AsString(),
                         cdsSellSale->FieldByName(QStringLiteral("SELLCODE")).AsString(),
                         amount - before, 1);
        ModifySellSaleData(*cdsShowSellSale, amount, discount, money);
        mergeLines();
        return true;
    }
    if (result == -1)
        ShowErrorMessage(QStringLiteral("该卖品库存不够，请先更新卖品察看最新库存！"),
                         texts::kErrorTitle);
    else if (result == 1)
        ShowErrorMessage(QStringLiteral("该卖品不存在，请先更新卖品察看最新卖品！"),
                         texts::kErrorTitle);
    // The edit is already posted in cdsSellSale, so a refusal has to undo it and read the stored
    // lines again.
    cancelAndReload();
    return false;
}

// Makes the lines add up to the agreed amount. With lines of 18 and 25 and a final amount of 40,
// the last becomes 25 - (43 - 40) = 22, and two at 12.50 then give a discount of 88. A final
// amount above the total raises the last line in the same way. No server call is made.
bool TCDSellSaleShow::ModifySellDiscount_Discount(double finalMoney) {
    if (cdsShowSellSale->IsEmpty())
        return false;
    // The whole difference goes onto the last line.
    cdsShowSellSale->Last();
    const double money = cdsShowSellSale->FieldByName(QStringLiteral("MONEY")).AsFloat();
    double newMoney = round2(money - (TotalMoney() - finalMoney));
    // Lines of 10 and 25 with a final amount of 5 would leave the last at -5. The others are not
    // touched to make up for it.
    if (newMoney < 0) {
        ShowErrorMessage(QStringLiteral("实际金额过低：最后一笔的购买金额将小于0，请重新输入！"),
                         texts::kErrorTitle);
        return false;
    }
    if (newMoney == 0)
        newMoney = 0; // no "-0"
    const qint64 amount = cdsShowSellSale->FieldByName(QStringLiteral("AMOUNT")).AsInteger();
    const double price = cdsShowSellSale->FieldByName(QStringLiteral("PRICE")).AsFloat();
    const qint64 discount = discountOf(newMoney, amount, price);
    if (!lineFitsColumns(amount, discount))
        return false;
    cdsShowSellSale->Edit();
    cdsShowSellSale->FieldByName(QStringLiteral("MONEY")).SetAsFloat(newMoney);
    cdsShowSellSale->FieldByName(QStringLiteral("DISCOUNT")).SetAsInteger(discount);
    cdsShowSellSale->Post();
    const QString orderCode = cdsShowSellSale->FieldByName(QStringLiteral("ORDERCODE")).AsString();
    if (cdsSellSale->Locate(QStringLiteral("ORDERCODE"), orderCode)) {
        cdsSellSale->Edit();
        cdsSellSale->FieldByName(QStringLiteral("MONEY")).SetAsFloat(newMoney);
        cdsSellSale->FieldByName(QStringLiteral("DISCOUNT")).SetAsInteger(discount);
        cdsSellSale->Post();
    }
    // Merged so that the next line's delta does not carry this change. The new amount stays in
    // these two datasets until UpdateSellOrderAndDiscountData sends the full rows.
    mergeLines();
    return true;
}

// --- payment ----------------------------------------------------------------------

bool TCDSellSaleShow::AddSellSale(double /*finalMoney: agreed on the screen*/,
                                  const QString& payModeCode) {
    // The sum charged is taken from the lines, so an agreed amount must already have been spread
    // by ModifySellDiscount_Discount.
    DoAddSellSale(TotalAmount(), round2(TotalMoney()), payModeCode);
    // Kept so that PaymentRefusal can explain the failure afterwards. The basket is neither
    // emptied nor reloaded here.
    m_lastPayment = UpdateSellOrderAndDiscountData();
    return m_lastPayment == 0;
}

// Meant for use after AddSellSale returned false. The texts for 1 and 2 say the list has been read
// again, which nothing in AddSellSale does, so the caller has to reload it.
QString TCDSellSaleShow::PaymentRefusal(const QString& payModeName) const {
    switch (m_lastPayment) {
    case 1:
        return QStringLiteral("付款失败！有卖品已在其他收款台结算、撤销或修改，"
                              "已重新读取购物清单，请核对后再收款。");
    case 2:
        return QStringLiteral("付款失败！应收金额与购物清单不符，"
                              "已重新读取购物清单，请核对后再收款。");
    case 3:
        return QStringLiteral("付款失败！支付方式“%1”不能用于卖品销售，请选择其他支付方式。")
            .arg(payModeName);
    default:
        return QStringLiteral("付款失败！请与管理员联系！");
    }
}

void TCDSellSaleShow::DoAddSellSale(qint64 amount, double receivables, const QString& payModeCode) {
    // One sale row per payment: a row left by a refused payment is not sent again.
    cdsSellOrder->CreateDataSet(orderFields());
    cdsSellOrder->Append();
    cdsSellOrder->FieldByName(QStringLiteral("AMOUNT")).SetAsInteger(amount);
    cdsSellOrder->FieldByName(QStringLiteral("RECEIVABLES")).SetAsFloat(receivables);
    cdsSellOrder->FieldByName(QStringLiteral("PAYMODECODE")).SetAsString(payModeCode);
    // Fills in the node, the temporary code and the time while the row can still be edited.
    cdsSellOrderBeforePost();
    cdsSellOrder->Post();
}

int TCDSellSaleShow::UpdateSellOrderAndDiscountData() {
    HourglassCursor wait;
    // Sends Data() and not Delta(): accepted lines have been merged, so their delta would be
    // empty.
    return TCASellSaleShow().SetSellSaleAndDiscountData(QELContext.AsString(), cdsSellOrder->Data(),
                                                        cdsSellSale->Data());
}

// --- helpers ----------------------------------------------------------------------

void TCDSellSaleShow::cancelAndReload() {
    // Pending edits and posted changes are dropped in both datasets before the server's open lines
    // replace them, so nothing refused can be sent again.
    cdsSellSale->Cancel();
    cdsSellSale->CancelUpdates();
    cdsShowSellSale->Cancel();
    cdsShowSellSale->CancelUpdates();
    GetSellSale_NoPay();
}

// Declares the present rows as the accepted state. Call it only after the delta has been sent, or
// for changes that are not to be sent as a delta.
void TCDSellSaleShow::mergeLines() {
    cdsSellSale->MergeChangeLog();
    cdsShowSellSale->MergeChangeLog();
}

} // namespace qel::merchsale

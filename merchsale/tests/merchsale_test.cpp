// The counter's data module against a real database: what it loads, what every
// basket operation leaves on the server and in the local lists.

#include "core/context.h"
#include "dataset/clientdataset.h"
#include "snapinscreentest.h"
#include "uCDSellSaleShow.h"
#include "ui/recordingmessagesink.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <QSqlQuery>

using namespace qel;
using namespace qel::merchsale;
using namespace qel::test;

namespace {

const QString kStockShort = QStringLiteral("该卖品库存不够或者不存在，请先更新卖品察看最新库存！");

// Builds the demo login and replaces its user code, because the basket belongs to a user:
// openLines counts the lines whose CREATEUSER is 'demo'.
TQELContext clerk(const QString& user = QStringLiteral("demo"),
                  const QString& group = QStringLiteral("01001")) {
    TQELContext ctx = demoLogin(QStringLiteral("A"), group);
    ctx.UserCode = user;
    return ctx;
}

class SellSaleModule : public SnapInDatabaseTest {
protected:
    // Gives item 00000009 a known stock of 5 and price of 10, on which the numbers in the tests
    // rest. The update has to come before GetInitDatas, or the module's local list would hold the
    // old values.
    void SetUp() override {
        SnapInDatabaseTest::SetUp();
        exec("update QEL_SELL_SHOW set AMOUNT = 5, PRICE = 10 where SELLCODE = '00000009'");
        dm.QELContext = clerk();
        dm.GetInitDatas();
    }
    QVariant value(const QString& sql) { return scalar(database.db(), sql); }
    // Reads the stock from the server table. Its counterpart localStock reads the module's own
    // list, and the tests compare both to see that they move together.
    int stockOf(const QString& sellCode) {
        return value(QStringLiteral("select AMOUNT from QEL_SELL_SHOW where SELLCODE = '%1'")
                         .arg(sellCode))
            .toInt();
    }
    // ISPAYED is 1 for an open line, 2 for a paid one and 3 for a cancelled one, as the tests
    // below show. Closed lines stay in the table, so the count has to filter on it.
    int openLines() {
        return value("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW where ISPAYED = 1 and "
                     "CREATEUSER = 'demo'")
            .toInt();
    }
    qint64 localStock(const QString& sellCode) {
        return dm.cdsSellData->Lookup("SELLCODE", {sellCode}, "AMOUNT").toLongLong();
    }
    // Picks the item as the screen does: its class shown, the item current.
    void choose(const QString& classCode, const QString& sellCode) {
        // Filtering comes first, since the item has to be located among the rows of its class. The
        // helper returns void because ASSERT_TRUE can be used only in such a function.
        dm.FilterSellData(classCode);
        ASSERT_TRUE(dm.cdsSellData->Locate("SELLCLASSCODE;SELLCODE", {classCode, sellCode}));
    }
    // Adds a line through the module after choosing the item. The discount passed is always 100,
    // so a different stored discount must come from the money.
    bool add(const QString& classCode, const QString& sellCode, double price, double money,
             int quantity) {
        choose(classCode, sellCode);
        // Emptied before each call, so that text found afterwards was written by this call and
        // empty text means that no totals were given out.
        amountText.clear();
        moneyText.clear();
        return dm.AddSellSaleDiscount(classCode, sellCode, "2", price, money, quantity, 100,
                                      amountText, moneyText);
    }
    // A new line is appended, so the last row of the shown basket is the one just added. The
    // basket must not be empty.
    QString lastLineCode() { return dm.cdsShowSellSale->Column("ORDERCODE").last().toString(); }
    // Reads one column of a line from the server, bypassing the local lists, which may already
    // differ from it.
    QVariant stored(const QString& code, const QString& column) {
        return value(QStringLiteral("select %1 from QEL_SELL_SALE_DISCOUNT_SHOW where "
                                    "ORDERCODE = '%2'")
                         .arg(column, code));
    }

    TCDSellSaleShow dm;
    QString amountText, moneyText;
};

TEST_F(SellSaleModule, LoadsTheListsAndTheClerksOpenBasketWithNamesAndTotals) {
    EXPECT_EQ(dm.cdsSellClass->RecordCount(), 3);
    EXPECT_EQ(dm.cdsSellBreif->RecordCount(), 9);
    dm.FilterSellData("0002");
    EXPECT_EQ(dm.cdsSellData->RecordCount(), 3);
    dm.GetSellData(); // the filter survives a reload
    EXPECT_EQ(dm.cdsSellData->RecordCount(), 3);
    // The brief list keeps its nine items while the class filter narrows cdsSellData to three.
    EXPECT_EQ(dm.cdsSellBreif->RecordCount(), 9);

    QStringList modes;
    for (const QVariant& v : dm.cdsPayMode->Column("PayModeCode"))
        modes << v.toString();
    EXPECT_EQ(modes.join(','), "A,B,G,X,K,M,C");
    // Offers of another node are not this node's.
    exec("insert into QEL_PAYMODE_DISPLAY values ('02', 'A', '01', 'N')");
    dm.GetPayModeData();
    EXPECT_EQ(dm.cdsPayMode->RecordCount(), 7);

    // Both lists hold the same two lines: cdsShowSellSale is checked for names and totals,
    // cdsSellSale for pending changes.
    ASSERT_EQ(dm.cdsShowSellSale->RecordCount(), 2);
    ASSERT_EQ(dm.cdsSellSale->RecordCount(), 2);
    dm.cdsShowSellSale->First();
    EXPECT_EQ(dm.cdsShowSellSale->FieldByName("SELLNAME").AsString(), QString::fromUtf8("咖啡"));
    EXPECT_EQ(dm.cdsShowSellSale->FieldByName("SELLCLASSNAME").AsString(),
              QString::fromUtf8("饮品"));
    EXPECT_EQ(dm.TotalAmount(), 3);
    // The two prepared lines come to 96.5, a sum that later tests build on.
    EXPECT_DOUBLE_EQ(dm.TotalMoney(), 56 + 40.5);
}

TEST_F(SellSaleModule, ANewLineIsStoredWithTheDiscountItsMoneyGives) {
    // Three pieces at 10 cost 30 in full, and 25.5 is agreed instead.
    ASSERT_TRUE(add("0003", "00000009", 10, 25.5, 3));
    const QString code = lastLineCode();
    EXPECT_TRUE(code.startsWith('L'));
    EXPECT_EQ(stored(code, "DISCOUNT").toInt(), 85); // round0(25.5 * 100 / 30)
    EXPECT_DOUBLE_EQ(stored(code, "MONEY").toDouble(), 25.5);
    EXPECT_EQ(stored(code, "AMOUNT").toInt(), 3);
    EXPECT_EQ(stored(code, "ISPAYED").toInt(), 1);
    // Three of the five pieces are gone, on the server and in the local list.
    EXPECT_EQ(stockOf("00000009"), 2);
    EXPECT_EQ(localStock("00000009"), 2);
    // Totals cover the whole basket: 3 + 3 pieces, and 96.5 + 25.5 as money text with two
    // decimals.
    EXPECT_EQ(amountText, "6");
    EXPECT_EQ(moneyText, "122.00");
    EXPECT_EQ(dm.cdsShowSellSale->RecordCount(), 3);
    // No pending change may remain, or the line would be sent again with the next one.
    EXPECT_EQ(dm.cdsSellSale->ChangeCount(), 0);
    EXPECT_EQ(dm.cdsSellSale->Column("ORDERCODE").last().toString(), code);

    // A free item is stored at 100 % whatever the money.
    exec("update QEL_SELL_SHOW set PRICE = 0.004 where SELLCODE = '00000008'");
    dm.GetSellData();
    // By the usual formula 3 against 0.004 would give 75000 %, so the stored 100 shows that such a
    // price takes a separate path.
    ASSERT_TRUE(add("0003", "00000008", 0.004, 3, 1));
    EXPECT_EQ(stored(lastLineCode(), "DISCOUNT").toInt(), 100);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SellSaleModule, TheLocalStockCheckAndTheServersRefusal) {
    // Six pieces against a stock of five fail in the local check, so the basket stays at its two
    // lines.
    EXPECT_FALSE(add("0003", "00000009", 10, 60, 6));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8("购买的数量超过库存量！请重新输入！"));
    EXPECT_EQ(messages.messages()[0].title, QString::fromUtf8("错误"));
    EXPECT_EQ(openLines(), 2);
    EXPECT_EQ(dm.cdsSellSale->RecordCount(), 2);

    ASSERT_TRUE(add("0003", "00000009", 10, 50, 5)); // exactly what is left
    EXPECT_EQ(stockOf("00000009"), 0);
    EXPECT_EQ(localStock("00000009"), 0);

    // Another workstation sold the last T-shirts after this list was loaded.
    exec("update QEL_SELL_SHOW set AMOUNT = 1 where SELLCODE = '00000001'");
    messages.clear();
    // The result is true although the server refuses the line, because the local list still showed
    // enough stock. The refusal is seen in the message, the empty totals text and the unchanged
    // line count.
    EXPECT_TRUE(add("0001", "00000001", 80, 160, 2));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, kStockShort);
    EXPECT_TRUE(amountText.isEmpty());
    // Two prepared lines plus the one that took the last five pieces. The refused line is not
    // among them.
    EXPECT_EQ(openLines(), 3);
    EXPECT_EQ(dm.cdsSellSale->RecordCount(), 3); // reloaded from the server
    EXPECT_EQ(dm.cdsShowSellSale->RecordCount(), 3);
    EXPECT_EQ(dm.cdsSellSale->ChangeCount(), 0);
    EXPECT_EQ(stockOf("00000001"), 1);
}

TEST_F(SellSaleModule, CancellingALineGivesTheStockBackHereAndOnTheServer) {
    ASSERT_TRUE(add("0003", "00000009", 10, 40, 4));
    const QString code = lastLineCode();
    ASSERT_EQ(localStock("00000009"), 1);
    ASSERT_TRUE(dm.DeleteSellSaleDiscountData(code));
    // Cancelling marks the line with 3 and keeps its row in the table.
    EXPECT_EQ(stored(code, "ISPAYED").toInt(), 3);
    EXPECT_EQ(stockOf("00000009"), 5);
    EXPECT_EQ(localStock("00000009"), 5);
    EXPECT_EQ(dm.cdsSellSale->ChangeCount(), 0);
    // An unknown order code gives false.
    EXPECT_FALSE(dm.DeleteSellSaleDiscountData("NOSUCH"));

    // Also when the clerk has moved on to another class meanwhile.
    ASSERT_TRUE(add("0003", "00000009", 10, 20, 2));
    const QString other = lastLineCode();
    // The item's row is now filtered out of the shown list, yet its local stock must still be
    // corrected. The filter is set back to 0003 before that stock is read.
    dm.FilterSellData("0001");
    ASSERT_TRUE(dm.DeleteSellSaleDiscountData(other));
    EXPECT_EQ(dm.cdsSellData->RecordCount(), 4); // still the class shown
    dm.FilterSellData("0003");
    EXPECT_EQ(localStock("00000009"), 5);

    // A line another workstation closed meanwhile cannot be cancelled here.
    ASSERT_TRUE(add("0003", "00000009", 10, 10, 1));
    const QString second = lastLineCode();
    // Closes the line directly on the server, so the module still believes it is open.
    exec(QStringLiteral("update QEL_SELL_SALE_DISCOUNT_SHOW set ISPAYED = 2 where ORDERCODE = '%1'")
             .arg(second));
    messages.clear();
    EXPECT_FALSE(dm.DeleteSellSaleDiscountData(second));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8("撤单失败，请与管理员联系！"));
    EXPECT_EQ(stored(second, "ISPAYED").toInt(), 2);
    // The list is read again after the refusal: the two prepared lines are left, as the third is
    // closed.
    EXPECT_EQ(dm.cdsSellSale->RecordCount(), 2); // the server's open lines
    // Five less the one piece of the closed line, whose stock is not given back.
    EXPECT_EQ(stockOf("00000009"), 4);
}

TEST_F(SellSaleModule, ChangingALineOnTheServer) {
    ASSERT_TRUE(add("0003", "00000009", 10, 10, 1));
    const QString code = lastLineCode();
    // The change applies to the current row of the shown basket, so the new line is made current
    // first.
    dm.cdsShowSellSale->Last();
    // Arguments are quantity, discount and money: 2 pieces at 10 with 90 % make 18. One more piece
    // is taken, so the stock falls from 4 to 3.
    ASSERT_TRUE(dm.ModifySellSaleData_Server(2, 90, 18));
    EXPECT_EQ(stored(code, "AMOUNT").toInt(), 2);
    EXPECT_EQ(stored(code, "DISCOUNT").toInt(), 90);
    EXPECT_DOUBLE_EQ(stored(code, "MONEY").toDouble(), 18);
    EXPECT_EQ(stockOf("00000009"), 3);
    EXPECT_EQ(dm.cdsShowSellSale->FieldByName("AMOUNT").AsInteger(), 2);
    EXPECT_DOUBLE_EQ(dm.TotalMoney(), 96.5 + 18);

    struct Case {
        const char* setup;
        int amount;
        const char* message;
    };
    // In the first case the line holds 2 pieces and asks for 4 while none are left. In the second
    // the item itself is gone, so even a reduction to 1 is refused. The order matters, since the
    // deletion cannot be followed by a stock update.
    const Case cases[] = {
        {"update QEL_SELL_SHOW set AMOUNT = 0 where SELLCODE = '00000009'", 4,
         "该卖品库存不够，请先更新卖品察看最新库存！"},
        {"delete from QEL_SELL_SHOW where SELLCODE = '00000009'", 1,
         "该卖品不存在，请先更新卖品察看最新卖品！"},
    };
    for (const Case& c : cases) {
        exec(QString::fromUtf8(c.setup));
        messages.clear();
        dm.cdsShowSellSale->Last();
        EXPECT_FALSE(dm.ModifySellSaleData_Server(c.amount, 100, c.amount * 10.0));
        ASSERT_EQ(messages.messages().size(), 1) << c.setup;
        EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(stored(code, "AMOUNT").toInt(), 2);
        // Positioned again because the refusal reloads the list. The quantity must be the server's
        // 2, not the refused value.
        dm.cdsShowSellSale->Last();
        EXPECT_EQ(dm.cdsShowSellSale->FieldByName("AMOUNT").AsInteger(), 2); // reloaded
    }
}

TEST_F(SellSaleModule, AFinalAmountIsSpreadOntoTheLastLine) {
    // Closes the prepared lines and reloads, so that the basket holds just the two lines added
    // below.
    exec("update QEL_SELL_SALE_DISCOUNT_SHOW set ISPAYED = 3 where ISPAYED = 1");
    dm.GetSellSale_NoPay();
    exec("update QEL_SELL_SHOW set AMOUNT = 9, PRICE = 10 where SELLCODE = '00000009'");
    exec("update QEL_SELL_SHOW set AMOUNT = 9, PRICE = 20.5 where SELLCODE = '00000008'");
    dm.GetSellData();
    ASSERT_TRUE(add("0003", "00000009", 10, 30, 3));
    ASSERT_TRUE(add("0003", "00000008", 20.5, 20.5, 1));
    // The lines are 30 and 20.5. The first keeps its 30, and the last takes the rest of the agreed
    // 48, which is 18, or 87.8 % of its price, rounded to 88.
    dm.ModifySellDiscount_Discount(48);
    dm.cdsShowSellSale->Last();
    EXPECT_DOUBLE_EQ(dm.cdsShowSellSale->FieldByName("MONEY").AsFloat(), 18);
    EXPECT_EQ(dm.cdsShowSellSale->FieldByName("DISCOUNT").AsInteger(), 88); // 18 / 20.5
    ASSERT_TRUE(dm.cdsSellSale->Locate("ORDERCODE", lastLineCode()));
    EXPECT_DOUBLE_EQ(dm.cdsSellSale->FieldByName("MONEY").AsFloat(), 18);
    EXPECT_EQ(dm.cdsSellSale->FieldByName("DISCOUNT").AsInteger(), 88);
    EXPECT_DOUBLE_EQ(dm.TotalMoney(), 48);
    // The new money is in both local lists without counting as a pending change.
    EXPECT_EQ(dm.cdsSellSale->ChangeCount(), 0);
    EXPECT_DOUBLE_EQ(stored(lastLineCode(), "MONEY").toDouble(), 20.5); // not sent yet

    // More than the last line holds: refused with the reason, no line changed.
    messages.clear();
    // The lines before the last already hold 30, so a total of 10 would leave the last one at -20.
    EXPECT_FALSE(dm.ModifySellDiscount_Discount(10));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text,
              QString::fromUtf8("实际金额过低：最后一笔的购买金额将小于0，请重新输入！"));
    EXPECT_EQ(messages.messages()[0].title, QString::fromUtf8("错误"));
    QVariantList money = dm.cdsShowSellSale->Column("MONEY");
    EXPECT_DOUBLE_EQ(money[0].toDouble(), 30);
    EXPECT_DOUBLE_EQ(money[1].toDouble(), 18);

    // Exactly what the lines before hold: the last line at nothing, never "-0".
    EXPECT_TRUE(dm.ModifySellDiscount_Discount(30));
    dm.cdsShowSellSale->Last();
    EXPECT_EQ(dm.cdsShowSellSale->FieldByName("MONEY").AsFloat(), 0);
    // Comparing with 0 does not tell -0.0 from 0.0, so the sign bit is checked as well.
    EXPECT_FALSE(std::signbit(dm.cdsShowSellSale->FieldByName("MONEY").AsFloat()));
    EXPECT_EQ(dm.cdsShowSellSale->FieldByName("DISCOUNT").AsInteger(), 0);
    // Kept to cents: 47.996 leaves 17.996, which is 18.00.
    EXPECT_TRUE(dm.ModifySellDiscount_Discount(47.996));
    money = dm.cdsShowSellSale->Column("MONEY");
    EXPECT_DOUBLE_EQ(money[1].toDouble(), 18);
}

// The quantity and the discount the money gives must fit the server's columns; the
// clerk hears which does not before anything is sent.
TEST_F(SellSaleModule, ValuesTheColumnsCannotHoldAreRefusedBeforeSending) {
    // A large stock that still fits the column, so that a cheap line is not stopped by the stock
    // check.
    exec("update QEL_SELL_SHOW set AMOUNT = 30000 where SELLCODE = '00000009'");
    dm.GetSellData();
    const int linesBefore = int(value("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW").toInt());
    struct Case {
        const char* what;
        double money;
        int quantity;
        const char* message;
    };
    // One piece at 10 for 4000 is a discount of 40000 %, above 32767. The second case pays the
    // full price, 100 %, so only its quantity is out of range. It also exceeds the stock of 30000,
    // and the range message shows that this check comes first.
    const Case cases[] = {
        {"1 at 10 for 4000", 4000, 1,
         "购买金额与单价不符：折扣超出范围（0～32767%），请重新输入！"},
        {"40000 pieces", 400000, 40000, "购买数量超出范围（1～32767），请重新输入！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        EXPECT_FALSE(add("0003", "00000009", 10, c.money, c.quantity));
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(messages.messages()[0].title, QString::fromUtf8("错误"));
        EXPECT_EQ(value("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW").toInt(), linesBefore);
        EXPECT_EQ(stockOf("00000009"), 30000);
        EXPECT_EQ(dm.cdsSellSale->ChangeCount(), 0);
    }
    // A line changed beyond them is refused alike, the line kept.
    ASSERT_TRUE(add("0003", "00000009", 10, 20, 2));
    const QString code = lastLineCode();
    messages.clear();
    // Here 8000 for two pieces at 10 is again 40000 %, and the stored line must keep its 100 %.
    EXPECT_FALSE(dm.ModifySellSaleData_Server(2, 40000, 8000));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(stored(code, "DISCOUNT").toInt(), 100);
}

// An adapter error is shown, not swallowed: the clerk learns why the line is missing.
TEST_F(SellSaleModule, AServerErrorWhileAddingALineIsShownAndNothingIsKept) {
    // Renaming the table makes the insert fail with a database error instead of an ordinary
    // refusal. The name is restored before the checks, because later queries need the table.
    exec("alter table QEL_SELL_SALE_DISCOUNT_SHOW rename to QEL_SELL_SALE_DISCOUNT_AWAY");
    messages.clear();
    EXPECT_FALSE(add("0003", "00000009", 10, 20, 2));
    exec("alter table QEL_SELL_SALE_DISCOUNT_AWAY rename to QEL_SELL_SALE_DISCOUNT_SHOW");
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    // The failed line must leave the change log, or it would be sent together with the next one.
    EXPECT_EQ(dm.cdsSellSale->ChangeCount(), 0);
    EXPECT_EQ(dm.cdsShowSellSale->RecordCount(), 2);
    EXPECT_EQ(stockOf("00000009"), 5);
    EXPECT_EQ(localStock("00000009"), 5);
    // The next line goes alone.
    ASSERT_TRUE(add("0003", "00000009", 10, 20, 2));
    // Two prepared lines and the one just added, without the failed one.
    EXPECT_EQ(openLines(), 3);
}

// A refused payment says why.
TEST_F(SellSaleModule, ARefusedPaymentSaysWhy) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* payMode;
        const char* message;
    };
    // Each case spoils one condition of a payment. The first removes pay mode C, while the others
    // pay with X and so are not affected by it.
    const Case cases[] = {
        {"pay mode not offered",
         [&] {
             exec("delete from QEL_PAYMODE_DISPLAY where PAYMODECODE = 'C' and "
                  "ACTIONMODULE = '01'");
         },
         "C", "付款失败！支付方式“支票”不能用于卖品销售，请选择其他支付方式。"},
        {"totals changed",
         [&] {
             dm.cdsShowSellSale->Last();
             dm.cdsShowSellSale->Edit();
             // Changes the money only in the shown list, so its total no longer matches the lines
             // on the server.
             dm.cdsShowSellSale->FieldByName("MONEY").SetAsFloat(1);
             dm.cdsShowSellSale->Post();
         },
         "X", "付款失败！应收金额与购物清单不符，已重新读取购物清单，请核对后再收款。"},
        {"closed at another counter",
         [&] {
             // Marks one of the basket's lines as cancelled behind the module's back. It comes
             // last because this change stays in the database for the rest of the test.
             exec("update QEL_SELL_SALE_DISCOUNT_SHOW set ISPAYED = 3 where ISPAYED = 1 and "
                  "CREATEUSER = 'demo' and SELLCODE = '00000006'");
         },
         "X",
         "付款失败！有卖品已在其他收款台结算、撤销或修改，已重新读取购物清单，请核对后再收款。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reloads the basket, which also removes the money edited by the case before.
        dm.GetSellSale_NoPay();
        c.prepare();
        EXPECT_FALSE(dm.AddSellSale(0, QLatin1String(c.payMode)));
        // The reason is asked for after the failed payment. The pay mode's name is passed in and
        // appears in the text of the first case.
        EXPECT_EQ(dm.PaymentRefusal(QString::fromUtf8("支票")), QString::fromUtf8(c.message));
    }
}

TEST_F(SellSaleModule, APaymentStoresOneSaleRowAndClosesTheBasket) {
    ASSERT_TRUE(add("0003", "00000009", 10, 20, 2));
    // The basket of 116.5 is brought to 110 by taking 6.5 off the last line, leaving it at 13.5.
    dm.ModifySellDiscount_Discount(110); // 96.5 + 20 agreed at 110
    const int salesBefore = value("select count(*) from QEL_SELL_SALE_SHOW").toInt();
    ASSERT_TRUE(dm.AddSellSale(110, "A"));
    EXPECT_EQ(value("select count(*) from QEL_SELL_SALE_SHOW").toInt(), salesBefore + 1);
    // The paid line carries the code of its sale row, which leads from the basket to the sale.
    const QString sale = stored(lastLineCode(), "SELLSALECODE").toString();
    ASSERT_FALSE(sale.isEmpty());
    const auto saleValue = [&](const char* column) {
        return value(QStringLiteral("select %1 from QEL_SELL_SALE_SHOW where SELLSALECODE = '%2'")
                         .arg(QString::fromLatin1(column), sale));
    };
    // Three prepared pieces plus the two added.
    EXPECT_EQ(saleValue("AMOUNT").toInt(), 5);
    EXPECT_DOUBLE_EQ(saleValue("RECEIVABLES").toDouble(), 110);
    EXPECT_EQ(saleValue("PAYMODECODE").toString(), "A");
    // The spread amount was local until now. The payment writes it to the server's line.
    EXPECT_DOUBLE_EQ(stored(lastLineCode(), "MONEY").toDouble(), 13.5);
    EXPECT_EQ(stored(lastLineCode(), "ISPAYED").toInt(), 2);
    EXPECT_EQ(openLines(), 0);

    // Paying the same lines again is refused, with one sale row sent, not two.
    EXPECT_FALSE(dm.AddSellSale(110, "A"));
    // One row means that the first sale is not left in the list to be sent a second time.
    EXPECT_EQ(dm.cdsSellOrder->RecordCount(), 1);
    EXPECT_EQ(value("select count(*) from QEL_SELL_SALE_SHOW").toInt(), salesBefore + 1);
}

} // namespace

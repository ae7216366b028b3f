#include "adapterfixture.h"
#include "adapters/adaptersupport.h"
#include "adapters/tcasellsaleshow.h"

#include <atomic>

using namespace qel;
using namespace qel::test;

namespace {

const QString kTShirt = QStringLiteral("00000001"); // class 0001, price 80
const QString kCoffee = QStringLiteral("00000006"); // class 0002, price 28

class TCASellSaleShowTest : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        exec("update QEL_SELL_SHOW set AMOUNT = 5 where SELLCODE = '00000001'");
    }
    int stockOf(const QString& sellCode) {
        return count(
            QStringLiteral("select AMOUNT from QEL_SELL_SHOW where SELLCODE = '%1'").arg(sellCode));
    }
    QVariant lineValue(const QString& code, const QString& column) {
        return value(QStringLiteral("select %1 from QEL_SELL_SALE_DISCOUNT_SHOW where "
                                    "ORDERCODE = '%2'")
                         .arg(column, code));
    }
    // The basket as the sale screen holds it.
    static void loadBasket(ClientDataSet& lines, TosORBClient& client = ORB()) {
        lines.SetData(TCASellSaleShow(client).GetSellSaleDiscountData(loginContext(), "1"));
    }
    static void appendLine(ClientDataSet& lines, const QString& sellCode, const QString& cls,
                           int amount, double price, double money) {
        lines.Append();
        lines.FieldByName("NODECODE").SetAsString("01");
        lines.FieldByName("ORDERCODE").SetAsString("TempCode");
        lines.FieldByName("SELLCODE").SetAsString(sellCode);
        lines.FieldByName("SELLCLASSCODE").SetAsString(cls);
        lines.FieldByName("AMOUNT").SetAsInteger(amount);
        lines.FieldByName("PRICE").SetAsFloat(price);
        lines.FieldByName("MONEY").SetAsFloat(money);
        lines.FieldByName("DISCOUNT").SetAsInteger(100);
        lines.FieldByName("ISPAYED").SetAsInteger(1);
        lines.Post();
    }
    static QString addLine(int amount, TosORBClient& client = ORB()) {
        ClientDataSet lines;
        loadBasket(lines, client);
        appendLine(lines, kTShirt, "0001", amount, 80, 80.0 * amount);
        return TCASellSaleShow(client).InsertSellSaleDiscountData(loginContext(), lines.Delta());
    }
    static DataPacket orderRow(int amount, double receivables, const QString& payMode = "A") {
        ClientDataSet order;
        order.CreateDataSet({adapters::column("NODECODE", FieldType::String, 2),
                             adapters::column("SELLSALECODE", FieldType::String, 8),
                             adapters::column("AMOUNT", FieldType::Integer),
                             adapters::column("RECEIVABLES", FieldType::Float),
                             adapters::column("PAYMODECODE", FieldType::String, 1),
                             adapters::column("CREATETIME", FieldType::DateTime)});
        order.Append();
        order.FieldByName("NODECODE").SetAsString("01");
        order.FieldByName("SELLSALECODE").SetAsString("TempCode");
        order.FieldByName("AMOUNT").SetAsInteger(amount);
        order.FieldByName("RECEIVABLES").SetAsFloat(receivables);
        order.FieldByName("PAYMODECODE").SetAsString(payMode);
        order.Post();
        return order.Data();
    }
};

TEST_F(TCASellSaleShowTest, ReadsClassesItemsAndTheClerksOpenBasket) {
    const DataPacket classes = TCASellSaleShow().GetSellClassData(loginContext());
    ASSERT_EQ(classes.fields.size(), 2);
    EXPECT_EQ(classes.rows.size(), 3);
    EXPECT_EQ(classes.rows[0][1].toString(), QString::fromUtf8("纪念品"));

    exec("update QEL_SELL_SHOW set AMOUNT = 0 where SELLCODE = '00000009'");
    const DataPacket items = TCASellSaleShow().GetAllSellData(loginContext());
    ASSERT_EQ(items.fields.size(), 5);
    EXPECT_EQ(items.fields[4].name, "AMOUNT");
    EXPECT_EQ(items.rows.size(), 9); // a sold-out item still names its basket lines
    EXPECT_EQ(items.rows[0][1].toString(), kTShirt);
    EXPECT_EQ(items.rows[0][4].toInt(), 5);
    EXPECT_DOUBLE_EQ(items.rows[0][3].toDouble(), 80);
    // Another owner's login sees none of them.
    EXPECT_TRUE(TCASellSaleShow().GetAllSellData(loginContext("02001")).rows.isEmpty());

    const DataPacket basket = TCASellSaleShow().GetSellSaleDiscountData(loginContext(), "1");
    ASSERT_EQ(basket.fields.size(), 14);
    ASSERT_EQ(basket.rows.size(), 2); // the demo operator's open lines, oldest first
    EXPECT_EQ(basket.rows[0][4].toString(), kCoffee);
    EXPECT_EQ(basket.rows[0][10].toInt(), 1);
    EXPECT_TRUE(basket.rows[0][1].toString().isEmpty());
    EXPECT_EQ(TCASellSaleShow().GetSellSaleDiscountData(loginContext(), "3").rows.size(), 1);
}

TEST_F(TCASellSaleShowTest, ANewLineReservesItsStockOrIsRefusedWithNothingStored) {
    const int linesBefore = count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW");
    const QString code = addLine(2);
    ASSERT_EQ(code.size(), 8);
    EXPECT_TRUE(code.startsWith('L'));
    EXPECT_EQ(stockOf(kTShirt), 3);
    EXPECT_EQ(lineValue(code, "ISPAYED").toInt(), 1);
    EXPECT_EQ(lineValue(code, "AMOUNT").toInt(), 2);
    EXPECT_DOUBLE_EQ(lineValue(code, "MONEY").toDouble(), 160);
    EXPECT_EQ(lineValue(code, "CREATEUSER").toString(), "demo");
    EXPECT_TRUE(lineValue(code, "SELLSALECODE").isNull());
    EXPECT_EQ(addLine(3),
              QString("L%1").arg(lineValue(code, "PKID").toInt() + 1, 7, 10, QChar('0')));
    EXPECT_EQ(stockOf(kTShirt), 0);

    // Too many, an item that is gone, nothing to store.
    EXPECT_EQ(addLine(1), "-1");
    ClientDataSet lines;
    loadBasket(lines);
    appendLine(lines, "99999999", "0001", 1, 10, 10);
    EXPECT_EQ(TCASellSaleShow().InsertSellSaleDiscountData(loginContext(), lines.Delta()), "-1");
    lines.CancelUpdates();
    EXPECT_EQ(TCASellSaleShow().InsertSellSaleDiscountData(loginContext(), lines.Delta()), "");
    // A code wider than its column is refused alike on both databases.
    appendLine(lines, kTShirt, "0001", 1, 80, 80);
    ChangeSet wide = lines.Delta();
    wide.rows[0].current[wide.fieldIndex("SELLCODE")] = QString("000000011");
    EXPECT_THROW(TCASellSaleShow().InsertSellSaleDiscountData(loginContext(), wide), DatabaseError);
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW"), linesBefore + 2);
    EXPECT_EQ(stockOf(kTShirt), 0);
}

TEST_F(TCASellSaleShowTest, CancellingALineGivesItsStockBackOnce) {
    const QString code = addLine(4);
    ASSERT_EQ(stockOf(kTShirt), 1);
    ClientDataSet lines;
    loadBasket(lines);
    ASSERT_TRUE(lines.Locate("ORDERCODE", code));
    lines.Edit();
    lines.FieldByName("ISPAYED").SetAsInteger(3);
    lines.Post();
    const ChangeSet cancel = lines.Delta();
    EXPECT_EQ(TCASellSaleShow().DeleteSellSaleDiscountData(loginContext(), cancel), 0);
    EXPECT_EQ(lineValue(code, "ISPAYED").toInt(), 3);
    EXPECT_EQ(stockOf(kTShirt), 5);
    // The same cancellation again (a second workstation) is refused.
    EXPECT_EQ(TCASellSaleShow().DeleteSellSaleDiscountData(loginContext(), cancel), 1);
    EXPECT_EQ(stockOf(kTShirt), 5);
}

TEST_F(TCASellSaleShowTest, ChangingALineReservesOrGivesBackTheDifference) {
    const QString code = addLine(2); // stock 3 left
    ClientDataSet lines;
    const auto change = [&](int amount, double money) {
        loadBasket(lines);
        EXPECT_TRUE(lines.Locate("ORDERCODE", code));
        lines.Edit();
        lines.FieldByName("AMOUNT").SetAsInteger(amount);
        lines.FieldByName("MONEY").SetAsFloat(money);
        lines.FieldByName("DISCOUNT").SetAsInteger(90);
        lines.Post();
        return TCASellSaleShow().ModifySellSaleDiscountData(loginContext(), amount, lines.Delta());
    };
    EXPECT_EQ(change(5, 360), 0);
    EXPECT_EQ(stockOf(kTShirt), 0);
    EXPECT_EQ(lineValue(code, "AMOUNT").toInt(), 5);
    EXPECT_DOUBLE_EQ(lineValue(code, "MONEY").toDouble(), 360);
    EXPECT_EQ(lineValue(code, "DISCOUNT").toInt(), 90);

    EXPECT_EQ(change(6, 400), -1);
    EXPECT_EQ(lineValue(code, "AMOUNT").toInt(), 5);
    EXPECT_EQ(stockOf(kTShirt), 0);

    EXPECT_EQ(change(1, 72), 0);
    EXPECT_EQ(stockOf(kTShirt), 4);

    exec("delete from QEL_SELL_SHOW where SELLCODE = '00000001'");
    EXPECT_EQ(change(2, 144), 1);
    EXPECT_EQ(lineValue(code, "AMOUNT").toInt(), 1);
}

TEST_F(TCASellSaleShowTest, PaymentClosesTheOpenLinesWithOneSaleRow) {
    const QString code = addLine(2);
    ClientDataSet lines;
    loadBasket(lines); // coffee 2 x 28, tote bag 1 at 90 %, T-shirt 2 x 80
    ASSERT_EQ(lines.RecordCount(), 3);
    // The agreed final amount was spread onto the last line: 160 becomes 150.
    ASSERT_TRUE(lines.Locate("ORDERCODE", code));
    lines.Edit();
    lines.FieldByName("MONEY").SetAsFloat(150);
    lines.FieldByName("DISCOUNT").SetAsInteger(94);
    lines.Post();
    lines.MergeChangeLog();
    const double total = 56 + 40.5 + 150;

    EXPECT_EQ(TCASellSaleShow().SetSellSaleAndDiscountData(loginContext(), orderRow(5, total + 1),
                                                           lines.Data()),
              1); // totals that do not match the lines
    EXPECT_EQ(TCASellSaleShow().SetSellSaleAndDiscountData(loginContext(), orderRow(5, total, "Z"),
                                                           lines.Data()),
              1); // a pay mode not offered
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW where ISPAYED = 1 and "
                    "CREATEUSER = 'demo'"),
              3);

    const int salesBefore = count("select count(*) from QEL_SELL_SALE_SHOW");
    ASSERT_EQ(TCASellSaleShow().SetSellSaleAndDiscountData(loginContext(), orderRow(5, total),
                                                           lines.Data()),
              0);
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_SHOW"), salesBefore + 1);
    const QString sale = lineValue(code, "SELLSALECODE").toString();
    EXPECT_EQ(sale, QString("S%1").arg(salesBefore + 1, 7, 10, QChar('0')));
    EXPECT_EQ(lineValue(code, "ISPAYED").toInt(), 2);
    EXPECT_DOUBLE_EQ(lineValue(code, "MONEY").toDouble(), 150);
    EXPECT_EQ(lineValue(code, "DISCOUNT").toInt(), 94);
    EXPECT_EQ(count(QString("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW where "
                            "SELLSALECODE = '%1' and ISPAYED = 2")
                        .arg(sale)),
              3);
    EXPECT_DOUBLE_EQ(
        value(QString("select RECEIVABLES from QEL_SELL_SALE_SHOW where SELLSALECODE = '%1'")
                  .arg(sale))
            .toDouble(),
        total);
    EXPECT_EQ(value(QString("select CREATEUSER from QEL_SELL_SALE_SHOW where SELLSALECODE = '%1'")
                        .arg(sale))
                  .toString(),
              "demo");
    EXPECT_EQ(stockOf(kTShirt), 3); // reserved when the line was added, not again

    // The same basket cannot be paid twice.
    EXPECT_EQ(TCASellSaleShow().SetSellSaleAndDiscountData(loginContext(), orderRow(5, total),
                                                           lines.Data()),
              1);
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_SHOW"), salesBefore + 1);
}

TEST_F(TCASellSaleShowTest, TwoWorkstationsNeverSellMoreThanTheStock) {
    exec("update QEL_SELL_SHOW set AMOUNT = 7 where SELLCODE = '00000001'");
    std::atomic<int> sold{0};
    const Race result = race(database.settings(), 2, 5, [&](TosORBClient& client, int, int) {
        const QString code = addLine(2, client);
        if (code == "-1")
            return false;
        EXPECT_EQ(code.size(), 8);
        sold += 2;
        return true;
    });
    for (const std::string& error : result.errors)
        ASSERT_EQ(error, "");
    EXPECT_EQ(sold.load(), 6);
    EXPECT_EQ(stockOf(kTShirt), 1);
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW where SELLCODE = "
                    "'00000001' and ISPAYED = 1"),
              3);
    EXPECT_EQ(count("select count(distinct ORDERCODE) from QEL_SELL_SALE_DISCOUNT_SHOW"),
              count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW"));
}

TEST_F(TCASellSaleShowTest, TwoWorkstationsPayingTheSameBasketPayItOnce) {
    ClientDataSet lines;
    loadBasket(lines);
    const DataPacket basket = lines.Data();
    const int salesBefore = count("select count(*) from QEL_SELL_SALE_SHOW");
    const Race result = race(database.settings(), 2, 1, [&](TosORBClient& client, int, int) {
        return TCASellSaleShow(client).SetSellSaleAndDiscountData(
                   loginContext(), orderRow(3, 56 + 40.5), basket) == 0;
    });
    for (const std::string& error : result.errors)
        ASSERT_EQ(error, "");
    EXPECT_EQ(result.won[0][0] + result.won[1][0], 1);
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_SHOW"), salesBefore + 1);
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW where ISPAYED = 1 and "
                    "CREATEUSER = 'demo'"),
              0);
}

TEST_F(TCASellSaleShowTest, TwoWorkstationsPayingDifferentBasketsGetTheirOwnCodes) {
    // Each station sells and pays one line per round; both pick new sale codes at once.
    const int salesBefore = count("select count(*) from QEL_SELL_SALE_SHOW");
    const Race result = race(database.settings(), 2, 3, [&](TosORBClient& client, int s, int) {
        TQELContext ctx = TQELContext::fromString(loginContext());
        ctx.UserCode = s == 0 ? QStringLiteral("demo") : QStringLiteral("zhangwei");
        TCASellSaleShow adapter(client);
        ClientDataSet lines;
        lines.SetData(adapter.GetSellSaleDiscountData(ctx.AsString(), "1"));
        appendLine(lines, kCoffee, "0002", 1, 28, 28);
        const QString code = adapter.InsertSellSaleDiscountData(ctx.AsString(), lines.Delta());
        DataPacket basket = adapter.GetSellSaleDiscountData(ctx.AsString(), "1");
        const int at = basket.fieldIndex("ORDERCODE");
        basket.rows.removeIf([&](const QVariantList& row) { return row[at].toString() != code; });
        EXPECT_EQ(basket.rows.size(), 1);
        return adapter.SetSellSaleAndDiscountData(ctx.AsString(), orderRow(1, 28), basket) == 0;
    });
    for (const std::string& error : result.errors)
        ASSERT_EQ(error, "");
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(result.won[s][r], 1) << s << "/" << r;
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_SHOW"), salesBefore + 6);
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW where SELLCODE = "
                    "'00000006' and ISPAYED = 2 and CREATEUSER = 'zhangwei' and SELLSALECODE in "
                    "(select SELLSALECODE from QEL_SELL_SALE_SHOW where CREATEUSER = 'zhangwei' "
                    "and AMOUNT = 1 and RECEIVABLES = 28)"),
              count("select count(*) from QEL_SELL_SALE_SHOW where CREATEUSER = 'zhangwei' and "
                    "AMOUNT = 1 and RECEIVABLES = 28"));
}

} // namespace

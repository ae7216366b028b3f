/*
 * Follows counter sales through TCASellSaleShow: adding a line reserves its stock, changing it
 * moves the difference, cancelling gives the stock back, and payment closes the lines under one
 * sale row. ISPAYED holds the state of a line: 1 open, 2 paid, 3 cancelled. Since stock is taken
 * when a line is added, payment must leave it alone. The first tests use one client and check
 * return codes against stored rows; later ones send the same calls from several clients through
 * race and check that stock, lines and codes still add up.
 */
#include "adapterfixture.h"
#include "adapters/adaptersupport.h"
#include "adapters/tcasellsaleshow.h"

#include "adapters/tcasell.h"

#include <atomic>

using namespace qel;
using namespace qel::test;

namespace {

// Many SQL texts below spell these two codes out, so a change here has to be made there too.
const QString kTShirt = QStringLiteral("00000001"); // class 0001, price 80
const QString kCoffee = QStringLiteral("00000006"); // class 0002, price 28

// The context of a clerk of the head office with a basket of his own.
QString clerk(int n) {
    // Open baskets belong to the user, so clerk0, clerk1 and so on do not see each other's lines;
    // node and owner stay those of the default login.
    TQELContext ctx = TQELContext::fromString(loginContext());
    ctx.UserCode = QStringLiteral("clerk%1").arg(n);
    return ctx.AsString();
}

// Fixture whose helpers stand in for the sale screen: they load a basket, append lines as a clerk
// would and build the order row for a payment. The readers go to the tables directly.
class TCASellSaleShowTest : public AdapterTest {
protected:
    void SetUp() override {
        // The base has to run first, as exec needs its database.
        AdapterTest::SetUp();
        // The stock sums below start from these 5 pieces unless a test sets its own amount.
        exec("update QEL_SELL_SHOW set AMOUNT = 5 where SELLCODE = '00000001'");
    }
    int stockOf(const QString& sellCode) {
        // Here count returns the AMOUNT of the item, not a number of rows.
        return count(
            QStringLiteral("select AMOUNT from QEL_SELL_SHOW where SELLCODE = '%1'").arg(sellCode));
    }
    // Returned as a QVariant so that a test can tell a null column from an empty one.
    QVariant lineValue(const QString& code, const QString& column) {
        return value(QStringLiteral("select %1 from QEL_SELL_SALE_DISCOUNT_SHOW where "
                                    "ORDERCODE = '%2'")
                         .arg(column, code));
    }
    // The basket as the sale screen holds it.
    static void loadBasket(ClientDataSet& lines, TosORBClient& client = ORB()) {
        // The "1" asks for the open lines of the user in the context. Loading them also gives the
        // dataset the columns that appendLine fills.
        lines.SetData(TCASellSaleShow(client).GetSellSaleDiscountData(loginContext(), "1"));
    }
    // Appends an open line at 100 percent. TempCode is a placeholder: the adapter gives the line
    // its own code and returns it. The price is per piece, the money for the whole line.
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
    // Adds a T-shirt line and returns its new code, or "-1" if the stock does not cover it. The
    // lines loaded first are unchanged, so the delta holds just the new one.
    static QString addLine(int amount, TosORBClient& client = ORB()) {
        ClientDataSet lines;
        loadBasket(lines, client);
        appendLine(lines, kTShirt, "0001", amount, 80, 80.0 * amount);
        return TCASellSaleShow(client).InsertSellSaleDiscountData(loginContext(), lines.Delta());
    }
    // A one-row packet with the totals the clerk agreed. The adapter compares them with the lines,
    // so amount and receivables must match the basket sent along. The sale code is a placeholder,
    // like that of a line.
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
        // The full data, not a delta: payment takes plain packets for both the order and its
        // lines.
        return order.Data();
    }
};

TEST_F(TCASellSaleShowTest, ReadsClassesItemsAndTheClerksOpenBasket) {
    const DataPacket classes = TCASellSaleShow().GetSellClassData(loginContext());
    ASSERT_EQ(classes.fields.size(), 2);
    EXPECT_EQ(classes.rows.size(), 3);
    EXPECT_EQ(classes.rows[0][1].toString(), QString::fromUtf8("纪念品"));

    // An item without stock must stay in the list, so one is sold out before reading.
    exec("update QEL_SELL_SHOW set AMOUNT = 0 where SELLCODE = '00000009'");
    const DataPacket items = TCASellSaleShow().GetAllSellData(loginContext());
    ASSERT_EQ(items.fields.size(), 5);
    EXPECT_EQ(items.fields[4].name, "AMOUNT");
    EXPECT_EQ(items.rows.size(), 9); // a sold-out item still names its basket lines
    // By position, 1 is the code, 3 the price and 4 the stock, which is the 5 set in SetUp.
    EXPECT_EQ(items.rows[0][1].toString(), kTShirt);
    EXPECT_EQ(items.rows[0][4].toInt(), 5);
    EXPECT_DOUBLE_EQ(items.rows[0][3].toDouble(), 80);
    // Another owner's login sees none of them.
    EXPECT_TRUE(TCASellSaleShow().GetAllSellData(loginContext("02001")).rows.isEmpty());

    const DataPacket basket = TCASellSaleShow().GetSellSaleDiscountData(loginContext(), "1");
    ASSERT_EQ(basket.fields.size(), 14);
    // Later tests build on these two lines: 2 coffees for 56 and a tote bag for 40.5, three pieces
    // for 96.5.
    ASSERT_EQ(basket.rows.size(), 2); // the demo operator's open lines, oldest first
    EXPECT_EQ(basket.rows[0][4].toString(), kCoffee);
    EXPECT_EQ(basket.rows[0][10].toInt(), 1);
    EXPECT_TRUE(basket.rows[0][1].toString().isEmpty());
    // The same call with state 3 reads the cancelled lines, of which the operator has one.
    EXPECT_EQ(TCASellSaleShow().GetSellSaleDiscountData(loginContext(), "3").rows.size(), 1);
}

TEST_F(TCASellSaleShowTest, ANewLineReservesItsStockOrIsRefusedWithNothingStored) {
    const int linesBefore = count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW");
    // Takes 2 of the 5 pieces, which leaves 3.
    const QString code = addLine(2);
    ASSERT_EQ(code.size(), 8);
    EXPECT_TRUE(code.startsWith('L'));
    EXPECT_EQ(stockOf(kTShirt), 3);
    EXPECT_EQ(lineValue(code, "ISPAYED").toInt(), 1);
    EXPECT_EQ(lineValue(code, "AMOUNT").toInt(), 2);
    EXPECT_DOUBLE_EQ(lineValue(code, "MONEY").toDouble(), 160);
    EXPECT_EQ(lineValue(code, "CREATEUSER").toString(), "demo");
    // A line has no sale code until it is paid.
    EXPECT_TRUE(lineValue(code, "SELLSALECODE").isNull());
    // The number in a line code follows the row's PKID: after a row with PKID 41 the next code
    // would be L0000042. This line takes the last 3 pieces.
    EXPECT_EQ(addLine(3),
              QString("L%1").arg(lineValue(code, "PKID").toInt() + 1, 7, 10, QChar('0')));
    EXPECT_EQ(stockOf(kTShirt), 0);

    // Too many, an item that is gone, nothing to store.
    EXPECT_EQ(addLine(1), "-1");
    ClientDataSet lines;
    loadBasket(lines);
    // No item has this code, and the answer is the same "-1" as for too little stock.
    appendLine(lines, "99999999", "0001", 1, 10, 10);
    EXPECT_EQ(TCASellSaleShow().InsertSellSaleDiscountData(loginContext(), lines.Delta()), "-1");
    lines.CancelUpdates();
    // An empty change set gives an empty string, which a caller must tell apart from the "-1" of a
    // refusal.
    EXPECT_EQ(TCASellSaleShow().InsertSellSaleDiscountData(loginContext(), lines.Delta()), "");
    // A code wider than its column is refused alike on both databases.
    appendLine(lines, kTShirt, "0001", 1, 80, 80);
    ChangeSet wide = lines.Delta();
    // Nine characters put directly into the change set, so the adapter has to deal with the
    // overlong code itself.
    wide.rows[0].current[wide.fieldIndex("SELLCODE")] = QString("000000011");
    EXPECT_THROW(TCASellSaleShow().InsertSellSaleDiscountData(loginContext(), wide), DatabaseError);
    // Two more lines than at the start, from the two successful calls; none of the four later ones
    // stored anything.
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW"), linesBefore + 2);
    EXPECT_EQ(stockOf(kTShirt), 0);
}

TEST_F(TCASellSaleShowTest, CancellingALineGivesItsStockBackOnce) {
    // 5 - 4 leaves 1, so the stock after the cancellation shows how often the 4 came back.
    const QString code = addLine(4);
    ASSERT_EQ(stockOf(kTShirt), 1);
    ClientDataSet lines;
    loadBasket(lines);
    ASSERT_TRUE(lines.Locate("ORDERCODE", code));
    lines.Edit();
    lines.FieldByName("ISPAYED").SetAsInteger(3);
    lines.Post();
    // Kept as a copy so that the very same change, from state 1 to state 3, can be sent twice.
    const ChangeSet cancel = lines.Delta();
    // 0 means cancelled; the repeated call below returns 1 because the line is no longer open.
    EXPECT_EQ(TCASellSaleShow().DeleteSellSaleDiscountData(loginContext(), cancel), 0);
    EXPECT_EQ(lineValue(code, "ISPAYED").toInt(), 3);
    EXPECT_EQ(stockOf(kTShirt), 5);
    // The same cancellation again (a second workstation) is refused.
    EXPECT_EQ(TCASellSaleShow().DeleteSellSaleDiscountData(loginContext(), cancel), 1);
    // A second return of the 4 pieces would make it 9.
    EXPECT_EQ(stockOf(kTShirt), 5);
}

TEST_F(TCASellSaleShowTest, ChangingALineReservesOrGivesBackTheDifference) {
    const QString code = addLine(2); // stock 3 left
    ClientDataSet lines;
    // Reloads the basket each time, so the delta starts from what the last call stored. The new
    // amount is passed on its own as well as in the change set. The result is 0 when stored, -1
    // when the stock is short and 1 when the item is gone.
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
    // From 2 to 5 takes 3 more pieces, exactly what is left.
    EXPECT_EQ(change(5, 360), 0);
    EXPECT_EQ(stockOf(kTShirt), 0);
    EXPECT_EQ(lineValue(code, "AMOUNT").toInt(), 5);
    EXPECT_DOUBLE_EQ(lineValue(code, "MONEY").toDouble(), 360);
    EXPECT_EQ(lineValue(code, "DISCOUNT").toInt(), 90);

    // One more piece is wanted and none is left, so line and stock both stay as they are.
    EXPECT_EQ(change(6, 400), -1);
    EXPECT_EQ(lineValue(code, "AMOUNT").toInt(), 5);
    EXPECT_EQ(stockOf(kTShirt), 0);

    // From 5 down to 1 gives 4 pieces back.
    EXPECT_EQ(change(1, 72), 0);
    EXPECT_EQ(stockOf(kTShirt), 4);

    // With the item row gone there is no stock to take the extra piece from; the line must keep
    // its old amount.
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
    // The clerk agreed on 150 instead of 160 for the shirts; 150 / 160 is 93.75 percent, entered
    // as 94.
    lines.Edit();
    lines.FieldByName("MONEY").SetAsFloat(150);
    lines.FieldByName("DISCOUNT").SetAsInteger(94);
    lines.Post();
    // Payment gets Data and not Delta, so the edit is merged into the rows first.
    lines.MergeChangeLog();
    // 246.5, which the order row must name for its 5 pieces: 2 coffees, 1 bag and 2 shirts.
    const double total = 56 + 40.5 + 150;

    EXPECT_EQ(TCASellSaleShow().SetSellSaleAndDiscountData(loginContext(), orderRow(5, total + 1),
                                                           lines.Data()),
              2); // totals that do not match the lines
    // The totals are right here, so the pay mode alone causes the refusal.
    EXPECT_EQ(TCASellSaleShow().SetSellSaleAndDiscountData(loginContext(), orderRow(5, total, "Z"),
                                                           lines.Data()),
              3); // a pay mode not offered
    // Both refusals must leave the three lines open, or the payment below would not find them.
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW where ISPAYED = 1 and "
                    "CREATEUSER = 'demo'"),
              3);

    const int salesBefore = count("select count(*) from QEL_SELL_SALE_SHOW");
    ASSERT_EQ(TCASellSaleShow().SetSellSaleAndDiscountData(loginContext(), orderRow(5, total),
                                                           lines.Data()),
              0);
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_SHOW"), salesBefore + 1);
    const QString sale = lineValue(code, "SELLSALECODE").toString();
    // With 4 sales stored the new code would be S0000005. Counting rows works here because the
    // existing codes run on without gaps; a later test starts from the highest code instead.
    EXPECT_EQ(sale, QString("S%1").arg(salesBefore + 1, 7, 10, QChar('0')));
    EXPECT_EQ(lineValue(code, "ISPAYED").toInt(), 2);
    // The agreed 150 reaches the stored line by way of the payment; no separate change of the line
    // was sent.
    EXPECT_DOUBLE_EQ(lineValue(code, "MONEY").toDouble(), 150);
    EXPECT_EQ(lineValue(code, "DISCOUNT").toInt(), 94);
    EXPECT_EQ(count(QString("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW where "
                            "SELLSALECODE = '%1' and ISPAYED = 2")
                        .arg(sale)),
              3);
    // The sale row holds the total of the three lines.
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
    // The lines are already closed, so the repeated payment returns 1 and adds no sale row.
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_SHOW"), salesBefore + 1);
}

TEST_F(TCASellSaleShowTest, TwoWorkstationsNeverSellMoreThanTheStock) {
    // Two stations try five times each to sell 2 pieces, 20 in all. From 7 pieces three lines can
    // be served, which leaves 1.
    exec("update QEL_SELL_SHOW set AMOUNT = 7 where SELLCODE = '00000001'");
    // Atomic because both stations may add to it at the same moment.
    std::atomic<int> sold{0};
    const Race result = race(database.settings(), 2, 5, [&](TosORBClient& client, int, int) {
        const QString code = addLine(2, client);
        // Running out of stock is an expected answer here, not an error, and counts as a round not
        // won.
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
    // Three open lines of 2 pieces match the 6 sold, so no line was stored without its stock.
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW where SELLCODE = "
                    "'00000001' and ISPAYED = 1"),
              3);
    // As many different codes as lines: simultaneous inserts never shared one.
    EXPECT_EQ(count("select count(distinct ORDERCODE) from QEL_SELL_SALE_DISCOUNT_SHOW"),
              count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW"));
}

TEST_F(TCASellSaleShowTest, TwoWorkstationsPayingTheSameBasketPayItOnce) {
    ClientDataSet lines;
    loadBasket(lines);
    // Read once before the race, so both stations pay from the same picture of the basket and the
    // later one holds outdated lines.
    const DataPacket basket = lines.Data();
    const int salesBefore = count("select count(*) from QEL_SELL_SALE_SHOW");
    const Race result = race(database.settings(), 2, 1, [&](TosORBClient& client, int, int) {
        // The totals of the operator's own two lines: 2 + 1 pieces, 56 + 40.5 money.
        return TCASellSaleShow(client).SetSellSaleAndDiscountData(
                   loginContext(), orderRow(3, 56 + 40.5), basket) == 0;
    });
    for (const std::string& error : result.errors)
        ASSERT_EQ(error, "");
    // won is indexed by station, then round. Exactly one payment may succeed; two would charge the
    // customer twice.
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
        // Two users, hence two baskets: the stations compete for sale codes and coffee stock but
        // not for each other's lines.
        ctx.UserCode = s == 0 ? QStringLiteral("demo") : QStringLiteral("zhangwei");
        TCASellSaleShow adapter(client);
        ClientDataSet lines;
        lines.SetData(adapter.GetSellSaleDiscountData(ctx.AsString(), "1"));
        appendLine(lines, kCoffee, "0002", 1, 28, 28);
        const QString code = adapter.InsertSellSaleDiscountData(ctx.AsString(), lines.Delta());
        // Read again after the insert, because the stored line carries its real code and the local
        // one still says TempCode.
        DataPacket basket = adapter.GetSellSaleDiscountData(ctx.AsString(), "1");
        const int at = basket.fieldIndex("ORDERCODE");
        // Keeps just the line of this round. The operator's older open lines would not agree with
        // an order row of 1 piece for 28.
        basket.rows.removeIf([&](const QVariantList& row) { return row[at].toString() != code; });
        EXPECT_EQ(basket.rows.size(), 1);
        return adapter.SetSellSaleAndDiscountData(ctx.AsString(), orderRow(1, 28), basket) == 0;
    });
    for (const std::string& error : result.errors)
        ASSERT_EQ(error, "");
    // The baskets have nothing in common, so a clash over a code must not cost any station its
    // payment.
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(result.won[s][r], 1) << s << "/" << r;
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_SHOW"), salesBefore + 6);
    // Compares this user's paid coffee lines that point to one of his sales with the number of
    // those sales. A line booked under the other user's code would make the two differ.
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW where SELLCODE = "
                    "'00000006' and ISPAYED = 2 and CREATEUSER = 'zhangwei' and SELLSALECODE in "
                    "(select SELLSALECODE from QEL_SELL_SALE_SHOW where CREATEUSER = 'zhangwei' "
                    "and AMOUNT = 1 and RECEIVABLES = 28)"),
              count("select count(*) from QEL_SELL_SALE_SHOW where CREATEUSER = 'zhangwei' and "
                    "AMOUNT = 1 and RECEIVABLES = 28"));
}

// What a till cannot charge is refused with a clear message and nothing stored, on
// both databases alike; money is stored to two decimals.
TEST_F(TCASellSaleShowTest, LinesTheColumnsCannotHoldAreRefusedAndMoneyIsKeptToCents) {
    // One line to insert: its amount, discount and money, then either part of the expected message
    // or the money that should be stored.
    struct Case {
        const char* what;
        int amount, discount;
        double money;
        const char* message; // part of it; nullptr: stored
        double stored;
    };
    // 40000 is beyond a signed 16-bit column, as a discount and as an amount. In the last two
    // cases the money is rounded: 1/3 becomes 0.33, and 0.004 becomes 0, which is still accepted.
    const Case cases[] = {
        {"1 at 80 for 32000", 1, 40000, 32000, "折扣 40000% 超出范围", 0},
        {"40000 pieces", 40000, 100, 80, "购买数量 40000 超出范围", 0},
        {"negative money", 1, 0, -1, "购买金额", 0},
        {"a third of a yuan", 1, 0, 1.0 / 3, nullptr, 0.33},
        {"half a cent", 1, 0, 0.004, nullptr, 0},
    };
    // Enough for the small cases, yet less than 40000. That case still expects an error with a
    // message and not "-1", so the range has to be checked before the stock.
    exec("update QEL_SELL_SHOW set AMOUNT = 30000 where SELLCODE = '00000001'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int linesBefore = count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW");
        ClientDataSet lines;
        loadBasket(lines);
        appendLine(lines, kTShirt, "0001", c.amount, 80, c.money);
        ChangeSet delta = lines.Delta();
        // Set in the change set, since appendLine writes 100 for every line.
        delta.rows[0].current[delta.fieldIndex("DISCOUNT")] = c.discount;
        if (c.message) {
            // A plain try block instead of EXPECT_THROW, because the text of the error is checked
            // too.
            try {
                TCASellSaleShow().InsertSellSaleDiscountData(loginContext(), delta);
                ADD_FAILURE() << "stored";
            } catch (const DatabaseError& e) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message)))
                    << e.message().toStdString();
            }
            // A refused line must also leave its stock unreserved.
            EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW"), linesBefore);
            EXPECT_EQ(stockOf(kTShirt), 30000);
            continue;
        }
        const QString code = TCASellSaleShow().InsertSellSaleDiscountData(loginContext(), delta);
        ASSERT_EQ(code.size(), 8);
        EXPECT_DOUBLE_EQ(lineValue(code, "MONEY").toDouble(), c.stored);
        // A stored case took one piece; the next case compares with 30000 again.
        exec("update QEL_SELL_SHOW set AMOUNT = 30000 where SELLCODE = '00000001'");
    }
    // A change beyond the columns is refused the same way, the line kept.
    const QString code = addLine(1);
    ClientDataSet lines;
    loadBasket(lines);
    ASSERT_TRUE(lines.Locate("ORDERCODE", code));
    lines.Edit();
    lines.FieldByName("DISCOUNT").SetAsInteger(100);
    lines.FieldByName("MONEY").SetAsFloat(80);
    lines.Post();
    // The 40000 comes in through the separate amount argument alone; discount and money in the
    // change set are within range.
    EXPECT_THROW(TCASellSaleShow().ModifySellSaleDiscountData(loginContext(), 40000, lines.Delta()),
                 DatabaseError);
    EXPECT_EQ(lineValue(code, "AMOUNT").toInt(), 1);
    // The database itself refuses such a value on both.
    QSqlQuery direct(database.db());
    // A statement sent past the adapter, so the refusal here comes from the table itself.
    EXPECT_FALSE(direct.exec(QStringLiteral("update QEL_SELL_SALE_DISCOUNT_SHOW set DISCOUNT = "
                                            "40000 where ORDERCODE = '%1'")
                                 .arg(code)));
}

TEST_F(TCASellSaleShowTest, APaymentIsStoredToCentsAndTheSaleCodeFollowsTheHighest) {
    const QString code = addLine(1);
    ClientDataSet lines;
    loadBasket(lines);
    ASSERT_TRUE(lines.Locate("ORDERCODE", code));
    lines.Edit();
    // Half a cent short of 80, so the stored 80 shows that payment rounds rather than cuts off.
    lines.FieldByName("MONEY").SetAsFloat(79.995);
    lines.Post();
    lines.MergeChangeLog();
    // 176.495 before rounding. Stored as 176.5, it equals the sum of the rounded lines, 56 + 40.5
    // + 80.
    const double total = 56 + 40.5 + 79.995;
    // substr from position 2 drops the leading S, and the cast makes S0000012 the number 12.
    const int highest = count("select max(cast(substr(SELLSALECODE, 2) as integer)) from "
                              "QEL_SELL_SALE_SHOW");
    // The expected codes are built on this number, so the test stops here if there are no sales.
    ASSERT_GT(highest, 0);
    ASSERT_EQ(TCASellSaleShow().SetSellSaleAndDiscountData(loginContext(), orderRow(4, total),
                                                           lines.Data()),
              0);
    const QString sale = lineValue(code, "SELLSALECODE").toString();
    EXPECT_EQ(sale, QString("S%1").arg(highest + 1, 7, 10, QChar('0')));
    EXPECT_DOUBLE_EQ(lineValue(code, "MONEY").toDouble(), 80);
    EXPECT_DOUBLE_EQ(
        value(QString("select RECEIVABLES from QEL_SELL_SALE_SHOW where SELLSALECODE = '%1'")
                  .arg(sale))
            .toDouble(),
        176.5);
    // A code stored by other means meanwhile: the next payment goes past it.
    exec(QString("insert into QEL_SELL_SALE_SHOW (NODECODE, SELLSALECODE, AMOUNT, RECEIVABLES) "
                 "values ('01', 'S%1', 1, 1)")
             .arg(highest + 2, 7, 10, QChar('0')));
    // The code highest + 2 is now taken by a row the adapter did not write, so this payment must
    // get highest + 3.
    const QString next = addLine(1);
    loadBasket(lines);
    DataPacket basket = lines.Data();
    const int at = basket.fieldIndex("ORDERCODE");
    // Keeps the new line alone, to match the order row of 1 piece for 80.
    basket.rows.removeIf([&](const QVariantList& row) { return row[at].toString() != next; });
    ASSERT_EQ(TCASellSaleShow().SetSellSaleAndDiscountData(loginContext(), orderRow(1, 80), basket),
              0);
    EXPECT_EQ(lineValue(next, "SELLSALECODE").toString(),
              QString("S%1").arg(highest + 3, 7, 10, QChar('0')));
}

// Eight counters paying at the same moment: every payment stored, each with a code
// of its own.
TEST_F(TCASellSaleShowTest, EightCountersPayingAtOnceAreAllStoredWithCodesOfTheirOwn) {
    // The 48 lines below need 48 pieces, so no counter fails for lack of stock.
    exec("update QEL_SELL_SHOW set AMOUNT = 1000 where SELLCODE = '00000006'");
    constexpr int kCounters = 8;
    constexpr int kRounds = 6;
    const int salesBefore = count("select count(*) from QEL_SELL_SALE_SHOW");
    // Each counter's lines first, one a round; then, round after round, all pay at once.
    std::vector<DataPacket> baskets(kCounters * kRounds);
    // Prepared one after another on a single client, so nothing but the payments compete in the
    // race.
    for (int s = 0; s < kCounters; ++s) {
        for (int r = 0; r < kRounds; ++r) {
            ClientDataSet lines;
            lines.SetData(TCASellSaleShow().GetSellSaleDiscountData(clerk(s), "1"));
            appendLine(lines, kCoffee, "0002", 1, 28, 28);
            const QString code =
                TCASellSaleShow().InsertSellSaleDiscountData(clerk(s), lines.Delta());
            ASSERT_EQ(code.size(), 8);
            // Read back for the real code, then cut down to this round's line, because the clerk's
            // lines from earlier rounds are still open.
            DataPacket basket = TCASellSaleShow().GetSellSaleDiscountData(clerk(s), "1");
            const int at = basket.fieldIndex("ORDERCODE");
            basket.rows.removeIf(
                [&](const QVariantList& row) { return row[at].toString() != code; });
            // Counter by counter, with the rounds side by side: counter 2 in round 3 is at 2 * 6 +
            // 3 = 15.
            baskets[size_t(s * kRounds + r)] = basket;
        }
    }
    const Race result = race(
        database.settings(), kCounters, kRounds,
        [&](TosORBClient& client, int s, int r) {
            // The callback just reads its own slot of the prepared baskets, so the counters share
            // no changing data on the test's side.
            return TCASellSaleShow(client).SetSellSaleAndDiscountData(
                       clerk(s), orderRow(1, 28), baskets[size_t(s * kRounds + r)]) == 0;
        },
        true);
    for (const std::string& error : result.errors)
        ASSERT_EQ(error, "");
    // Every counter must win every round: a payment that met a taken code has to end up stored
    // under another.
    for (int s = 0; s < kCounters; ++s)
        for (int r = 0; r < kRounds; ++r)
            EXPECT_EQ(result.won[s][r], 1) << s << "/" << r;
    // 8 counters times 6 rounds make 48 new sales.
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_SHOW"), salesBefore + kCounters * kRounds);
    EXPECT_EQ(count("select count(distinct SELLSALECODE) from QEL_SELL_SALE_SHOW"),
              count("select count(*) from QEL_SELL_SALE_SHOW"));
    // The 48 lines are paid and point to sales made by these clerks, so none was left open or tied
    // to a missing sale.
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW where ISPAYED = 2 and "
                    "CREATEUSER like 'clerk%' and SELLSALECODE in (select SELLSALECODE from "
                    "QEL_SELL_SALE_SHOW where CREATEUSER like 'clerk%')"),
              kCounters * kRounds);
}

// The same clerk at two desks changes and cancels the same line at once: whichever
// wins, the stock is what the lines still hold.
TEST_F(TCASellSaleShowTest, AChangeAndACancelOfOneLineAtOnceLoseNoStock) {
    constexpr int kRounds = 30;
    exec("update QEL_SELL_SHOW set AMOUNT = 1000 where SELLCODE = '00000001'");
    QStringList codes;
    for (int r = 0; r < kRounds; ++r)
        codes << addLine(2);
    // 30 lines of 2 pieces leave 940 of the 1000.
    ASSERT_EQ(stockOf(kTShirt), 1000 - 2 * kRounds);
    const Race result = race(
        database.settings(), 2, kRounds,
        [&](TosORBClient& client, int s, int r) {
            // In round r both stations work on line r: station 0 cancels it, station 1 raises it
            // from 2 to 7 pieces. Both read the basket inside the race, so either may act on lines
            // that have changed since.
            TCASellSaleShow adapter(client);
            ClientDataSet lines;
            loadBasket(lines, client);
            // The other station has already cancelled the line, so it is not among the open ones
            // any more; this round counts as lost.
            if (!lines.Locate("ORDERCODE", codes[r]))
                return false;
            lines.Edit();
            if (s == 0) {
                lines.FieldByName("ISPAYED").SetAsInteger(3);
                lines.Post();
                return adapter.DeleteSellSaleDiscountData(loginContext(), lines.Delta()) == 0;
            }
            // 7 pieces at 80 make 560.
            lines.FieldByName("AMOUNT").SetAsInteger(7);
            lines.FieldByName("MONEY").SetAsFloat(560);
            lines.Post();
            return adapter.ModifySellSaleDiscountData(loginContext(), 7, lines.Delta()) == 0;
        },
        true);
    for (const std::string& error : result.errors)
        ASSERT_EQ(error, "");
    // Adds up what the open T-shirt lines hold. Without coalesce the sum would be null if every
    // line ended up cancelled.
    const int held = count("select coalesce(sum(AMOUNT), 0) from QEL_SELL_SALE_DISCOUNT_SHOW "
                           "where SELLCODE = '00000001' and ISPAYED = 1 and ORDERCODE like 'L%' "
                           "and CREATEUSER = 'demo'");
    // If the change goes first and the cancellation after it, 7 pieces must come back. Returning
    // the 2 read earlier would lose 5, and this check would fail.
    EXPECT_EQ(stockOf(kTShirt), 1000 - held);
    // At least one, not exactly one: a change followed by a cancellation is a success for both
    // stations.
    for (int r = 0; r < kRounds; ++r)
        EXPECT_GE(result.won[0][r] + result.won[1][r], 1) << r;
}

// A deletion of an item and a sale of it at the same moment: never both.
TEST_F(TCASellSaleShowTest, DeletingAnItemWhileItIsSoldLeavesNoLineWithoutItsItem) {
    constexpr int kRounds = 20;
    // One item for each round, Z0000000 to Z0000019, with stock enough for the single piece the
    // other station sells.
    for (int r = 0; r < kRounds; ++r)
        exec(QString("insert into QEL_SELL_SHOW (NODECODE, SELLCODE, SELLCLASSCODE, CNAME, AMOUNT, "
                     "PRICE, OWNERCODE) values ('01', 'Z%1', '0001', 'x', 5, 10, '01001')")
                 .arg(r, 7, 10, QChar('0')));
    const Race result = race(
        database.settings(), 2, kRounds,
        [&](TosORBClient& client, int s, int r) {
            const QString item = QString("Z%1").arg(r, 7, 10, QChar('0'));
            // Station 0 deletes the item, station 1 sells one piece of it. If the sale comes
            // first, its open line makes the deletion return false.
            if (s == 0) {
                ClientDataSet items;
                items.SetData(TCASell(client).GetSell(loginContext()));
                if (!items.Locate("SELLCODE", item))
                    return false;
                items.Delete();
                return TCASell(client).SetSell(loginContext(), items.Delta(), DataPacket(), "Del");
            }
            ClientDataSet lines;
            loadBasket(lines, client);
            appendLine(lines, item, "0001", 1, 10, 10);
            const QString code =
                TCASellSaleShow(client).InsertSellSaleDiscountData(loginContext(), lines.Delta());
            // "-1" is the answer when the deletion came first and the item is gone.
            return code != "-1" && !code.isEmpty();
        },
        true);
    for (const std::string& error : result.errors)
        ASSERT_EQ(error, "");
    // Exactly one: two successes would leave a line without its item, and none would mean that
    // both gave way for nothing.
    for (int r = 0; r < kRounds; ++r)
        EXPECT_EQ(result.won[0][r] + result.won[1][r], 1) << r;
    // The same rule checked in the tables: no sale line of these items may exist without its item
    // in the same node.
    EXPECT_EQ(count("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW d where d.SELLCODE like "
                    "'Z%' and not exists (select 1 from QEL_SELL_SHOW s where s.NODECODE = "
                    "d.NODECODE and s.SELLCODE = d.SELLCODE)"),
              0);
}

} // namespace

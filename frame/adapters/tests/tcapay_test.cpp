/*
 * Reads and stores pay modes and the offers that assign them to a node's modules. The tests load
 * both lists through the adapter into client datasets, edit them there and send the change logs,
 * the pay modes with SetPay and the offers with SetPayDisplay; these are two separate calls, each
 * with a result of its own. A code that is already taken gives false, while unusable data raises a
 * DatabaseError. What was stored is checked by direct SQL.
 */
#include "adapterfixture.h"
#include "adapters/adaptersupport.h"
#include "adapters/tcapay.h"
#include "core/errors.h"

using namespace qel;
using namespace qel::test;

namespace {

class TCAPayTest : public AdapterTest {
protected:
    // Changes the client's dataset alone; the row reaches the database when the test sends the
    // dataset's Delta.
    static void appendPay(ClientDataSet& pay, const QString& code, const QString& display) {
        pay.Append();
        pay.FieldByName("PAYMODECODE").SetAsString(code);
        pay.FieldByName("CNAME").SetAsString(QString::fromUtf8("支付宝"));
        pay.FieldByName("ENAME").SetAsString("Alipay");
        pay.FieldByName("DISPLAY").SetAsString(display);
        pay.Post();
    }
    // The node is a parameter so that a test can send one that differs from the login context.
    static void appendOffer(ClientDataSet& offers, const QString& node, const QString& code,
                            const QString& module) {
        offers.Append();
        offers.FieldByName("NODECODE").SetAsString(node);
        offers.FieldByName("PAYMODECODE").SetAsString(code);
        offers.FieldByName("ACTIONMODULE").SetAsString(module);
        offers.FieldByName("ISPRINTNOTE").SetAsString("N");
        offers.Post();
    }
    int offersOf(const QString& code, const QString& node = QStringLiteral("01")) {
        return count(QStringLiteral("select count(*) from QEL_PAYMODE_DISPLAY where "
                                    "PAYMODECODE = '%1' and NODECODE = '%2'")
                         .arg(code, node));
    }
};

TEST_F(TCAPayTest, GetPayInDisplayOrderAndTheNodesOffers) {
    // Puts C in front of A, whose DISPLAY is 01, so the expected list shows sorting by DISPLAY and
    // not by code.
    exec("update QEL_PAYMODE set DISPLAY = '00' where PAYMODECODE = 'C'");
    // An offer of another node, which must not appear in the result for node 01 below.
    exec("insert into QEL_PAYMODE_DISPLAY values ('02', 'A', '01', 'N')");

    const DataPacket pay = TCAPay().GetPay(loginContext());
    ASSERT_EQ(pay.fields.size(), 4);
    EXPECT_EQ(pay.fields[3].name, "DISPLAY");
    EXPECT_EQ(pay.fields[3].size, 2);
    EXPECT_EQ(column(pay, 0).join(','), "C,A,B,G,X,K,M");

    const DataPacket offers = TCAPay().GetPayDisplay(loginContext());
    EXPECT_EQ(offers.fields[2].name, "ACTIONMODULE");
    EXPECT_EQ(offers.rows.size(), 21); // seven pay modes, three modules, node 01 only
    for (const QVariantList& row : offers.rows)
        EXPECT_EQ(row[0].toString(), "01");
}

TEST_F(TCAPayTest, SetPayAndSetPayDisplayStoreANewModeWithItsOffersAndRemoveThem) {
    ClientDataSet pay, offers;
    pay.SetData(TCAPay().GetPay(loginContext()));
    offers.SetData(TCAPay().GetPayDisplay(loginContext()));
    appendPay(pay, "Z", "08");
    for (const char* module : {"01", "02", "03"})
        appendOffer(offers, "99", "Z", module); // the node comes from the context
    ASSERT_TRUE(TCAPay().SetPay(loginContext(), pay.Delta()));
    ASSERT_TRUE(TCAPay().SetPayDisplay(loginContext(), offers.Delta()));
    // Empties the logs of what has just been stored, so that the next Delta carries the deletions
    // and not the inserts again.
    pay.MergeChangeLog();
    offers.MergeChangeLog();
    EXPECT_EQ(value("select CNAME from QEL_PAYMODE where PAYMODECODE = 'Z'").toString(),
              QString::fromUtf8("支付宝"));
    EXPECT_EQ(offersOf("Z"), 3);
    EXPECT_EQ(offersOf("Z", "99"), 0);

    ASSERT_TRUE(pay.Locate("PAYMODECODE", "Z"));
    pay.Delete();
    // Locate finds one row at a time, so the loop goes on until none of the three offers of Z is
    // left.
    while (offers.Locate("PAYMODECODE", "Z"))
        offers.Delete();
    ASSERT_TRUE(TCAPay().SetPay(loginContext(), pay.Delta()));
    ASSERT_TRUE(TCAPay().SetPayDisplay(loginContext(), offers.Delta()));
    EXPECT_EQ(count("select count(*) from QEL_PAYMODE where PAYMODECODE = 'Z'"), 0);
    EXPECT_EQ(offersOf("Z"), 0);
    // The offers of another pay mode are untouched, so the deletions were limited to their own
    // code.
    EXPECT_EQ(offersOf("A"), 3);
}

TEST_F(TCAPayTest, ATakenCodeIsRefusedWithNothingStored) {
    ClientDataSet pay;
    pay.SetData(TCAPay().GetPay(loginContext()));
    // The free code comes first in the log, so a store that kept rows up to the first conflict
    // would leave Z behind.
    appendPay(pay, "Z", "08");
    appendPay(pay, "A", "09");
    EXPECT_FALSE(TCAPay().SetPay(loginContext(), pay.Delta()));
    EXPECT_EQ(count("select count(*) from QEL_PAYMODE where PAYMODECODE = 'Z'"), 0);
    // Still the old value and not the 09 that was sent: the taken code did not turn into an
    // update.
    EXPECT_EQ(value("select DISPLAY from QEL_PAYMODE where PAYMODECODE = 'A'").toString(), "01");

    ClientDataSet offers;
    offers.SetData(TCAPay().GetPayDisplay(loginContext()));
    appendOffer(offers, "01", "Z", "01");
    // Node 01 already offers A in module 01, so this second row of the log is the conflict.
    appendOffer(offers, "01", "A", "01");
    EXPECT_FALSE(TCAPay().SetPayDisplay(loginContext(), offers.Delta()));
    EXPECT_EQ(offersOf("Z"), 0);

    // Another node may offer the same pay mode in the same module (its own operator).
    database.connectORBAsOperator(QStringLiteral("02"), QStringLiteral("two"));
    ClientDataSet other;
    other.SetData(TCAPay().GetPayDisplay(loginContext("01001", "02")));
    appendOffer(other, "02", "A", "01");
    EXPECT_TRUE(TCAPay().SetPayDisplay(loginContext("01001", "02"), other.Delta()));
    EXPECT_EQ(offersOf("A", "02"), 1);
    // Returns to the default connection, since the call below is made for node 01 again.
    database.connectORB();

    // Built by hand with fields that state no size, so the two-letter code gets as far as the
    // adapter. The answer is an exception, unlike the plain false for a taken code.
    ChangeSet wide;
    for (const char* name : {"PAYMODECODE", "CNAME"})
        wide.fields.append(adapters::column(QString::fromLatin1(name), FieldType::String));
    wide.rows.append({RowChange::Inserted, {}, {"YY", "two letters"}});
    EXPECT_THROW(TCAPay().SetPay(loginContext(), wide), DatabaseError);
    EXPECT_EQ(count("select count(*) from QEL_PAYMODE where PAYMODECODE = 'YY'"), 0);
}

// Both stations create the same five codes, one a round. Their DISPLAY values differ, 10 for
// station 0 and 11 for station 1, so the stored row tells who won.
TEST_F(TCAPayTest, TwoWorkstationsSavingTheSameNewPayModeAtOnceOneWins) {
    const QStringList codes = {"U", "V", "W", "Y", "Z"};
    constexpr int kStations = 2;
    // Per station: a change log of new pay modes, and for each its offers on the node.
    std::vector<ChangeSet> modes, offers;
    // The logs are prepared before the race, so neither station has seen the other's codes when it
    // sends its own.
    for (int s = 0; s < kStations; ++s) {
        ClientDataSet pay, display;
        pay.SetData(TCAPay().GetPay(loginContext()));
        display.SetData(TCAPay().GetPayDisplay(loginContext()));
        for (const QString& code : codes) {
            appendPay(pay, code, QStringLiteral("%1").arg(10 + s));
            appendOffer(display, "01", code, "01");
        }
        modes.push_back(pay.Delta());
        offers.push_back(display.Delta());
    }
    // As the screen sends them: the pay mode, and its offers only once it was stored.
    const Race result = race(
        database.settings(), kStations, int(codes.size()), [&](TosORBClient& client, int s, int r) {
            // Copies keep the field list of the full log; the rows are then cut down to the one
            // for this round.
            ChangeSet mode = modes[s], offer = offers[s];
            mode.rows = {modes[s].rows[r]};
            offer.rows = {offers[s].rows[r]};
            TCAPay adapter(client);
            // The refused station stops here and sends no offer, which is why a single offer per
            // code is expected at the end.
            if (!adapter.SetPay(loginContext(), mode))
                return false;
            EXPECT_TRUE(adapter.SetPayDisplay(loginContext(), offer)) << "round " << r;
            return true;
        });
    // Checked first, because a station that failed with an error would make the count of wins
    // meaningless.
    for (int s = 0; s < kStations; ++s)
        ASSERT_EQ(result.errors[s], "") << "station " << s;
    for (int r = 0; r < codes.size(); ++r) {
        EXPECT_EQ(result.won[0][r] + result.won[1][r], 1) << "round " << r;
        const int winner = result.won[0][r] == 1 ? 0 : 1;
        EXPECT_EQ(value(QStringLiteral("select DISPLAY from QEL_PAYMODE where PAYMODECODE = '%1'")
                            .arg(codes[r]))
                      .toString(),
                  QStringLiteral("%1").arg(10 + winner));
        EXPECT_EQ(offersOf(codes[r]), 1);
    }
}

} // namespace

/*
 * Checks reading and saving stock items through TCASell against the test database. A typical test
 * loads the items with GetSell into a ClientDataSet, changes it there, and hands its Delta to
 * SetSell with a stock record and a mode name: Insert, Edit, Del, or OldInsert, which takes a
 * plain packet instead of a change set. The outcome is then read by SQL from QEL_SELL_SHOW and
 * QEL_SELL_UP_SHOW, so a save that stored one half without the other shows up. The expected codes,
 * names and row counts rest on rows the fixture's database already holds.
 */
#include "adapterfixture.h"
#include "adapters/tcasell.h"
#include "core/errors.h"
#include "dataset/clientdataset.h"
#include "testsupport/selltables.h"

#include <QDateTime>

using namespace qel;
using namespace qel::test;

namespace {

// A login of the demo node's head office by a user of another group than the
// stock records would claim.
QString clerkContext(const QString& owner = QStringLiteral("01001")) {
    // Node and owner stay as loginContext set them; user and group are replaced. The tail
    // 01|01001|zhangwei|01002 expected of stock records below comes from here.
    TQELContext ctx = TQELContext::fromString(loginContext(owner));
    ctx.UserCode = QStringLiteral("zhangwei");
    ctx.GroupCode = QStringLiteral("01002");
    return ctx.AsString();
}

// Fixture with builders for the two packets SetSell takes and readers that look at the tables
// directly, so a check of a save does not depend on GetSell.
class TCASellItemsTest : public AdapterTest {
protected:
    void load(ClientDataSet& items, const QString& context = clerkContext()) {
        items.SetData(TCASell().GetSell(context));
    }
    // The stock-addition record as the client builds it; node, owner, user and
    // group deliberately wrong: the server takes them from the context.
    static DataPacket stockUp(const QString& code, const QString& cls, qint64 amount,
                              double price) {
        // The row is positional: its values must stand in the order of the names, and the type
        // indexes count along the same list.
        DataPacket p;
        for (const char* name : {"NODECODE", "SELLCODE", "SELLCLASSCODE", "AMOUNT", "OWNERCODE",
                                 "CREATUSER", "CREATETIME", "GROUPCODE", "PRICE"}) {
            FieldDef f;
            f.name = QString::fromLatin1(name);
            p.fields << f;
        }
        // 3 is AMOUNT, 6 is CREATETIME and 8 is PRICE; the other fields keep the default type of
        // FieldDef.
        p.fields[3].type = FieldType::Integer;
        p.fields[6].type = FieldType::DateTime;
        p.fields[8].type = FieldType::Float;
        p.rows << QVariantList{"99",
                               code,
                               cls,
                               amount,
                               "XXXXX",
                               "nobody",
                               QDateTime(QDate(2026, 12, 1), QTime(10, 0)),
                               "XXXXX",
                               price};
        return p;
    }
    // The packet for OldInsert, sent where the other modes send a change set. It names the item by
    // code and class and brings the amount to add.
    static DataPacket addition(const QString& code, const QString& cls, qint64 amount) {
        DataPacket p;
        for (const char* name : {"CHANGETIME", "PRICE", "SELLCODE", "SELLCLASSCODE", "AMOUNT"}) {
            FieldDef f;
            f.name = QString::fromLatin1(name);
            p.fields << f;
        }
        p.fields[0].type = FieldType::DateTime;
        // A different moment from the one in stockUp (1 December, 10:00), so a test can tell which
        // packet a stored time was taken from.
        p.rows << QVariantList{QDateTime(QDate(2026, 12, 2), QTime(11, 30)), 30.0, code, cls,
                               amount};
        return p;
    }
    QVariant item(const char* column, const QString& code) {
        return storedItem(database.db(), column, code);
    }
    int ups(const QString& code) { return stockRecordCount(database.db(), code); }
    // The newest stock record of the item: amount, price, node, owner, user, group.
    QString lastUp(const QString& code) {
        // The values come back joined by bars in this column order, the creation time last, as in
        // 24|12.5|01|01001|zhangwei|01002|2026-12-01 10:00:00.
        return newestStockRecord(
            database.db(),
            {"AMOUNT", "PRICE", "NODECODE", "OWNERCODE", "CREATUSER", "GROUPCODE", "CREATETIME"},
            code);
    }
};

TEST_F(TCASellItemsTest, GetSellGivesTheItemsOfTheContextsNodeAndOwner) {
    // This row has the clerk's node but another owner, and the next one the clerk's owner but
    // another node. Either would make ten rows below if its half of the filter were not applied.
    exec("insert into QEL_SELL_SHOW (NODECODE, SELLCODE, SELLCLASSCODE, CNAME, AMOUNT, OWNERCODE) "
         "values ('01', 'A0000001', '0100', 'agency', 1, '02001')");
    exec("insert into QEL_SELL_SHOW (NODECODE, SELLCODE, SELLCLASSCODE, CNAME, AMOUNT, OWNERCODE) "
         "values ('02', 'B0000001', '0001', 'other node', 1, '01001')");

    const DataPacket packet = TCASell().GetSell(clerkContext());
    // The order is pinned because the checks below reach columns by position: 5 is AMOUNT, 6 is
    // PRICE and 11 is CHANGETIME.
    EXPECT_EQ(fieldNames(packet), "NODECODE,SELLCODE,SELLCLASSCODE,CNAME,ENAME,AMOUNT,PRICE,"
                                  "TOTALAMOUNT,CREATEUSER,CREATETIME,OWNERCODE,CHANGETIME");
    EXPECT_EQ(packet.fields[5].type, FieldType::Integer);
    EXPECT_EQ(packet.fields[6].type, FieldType::Float);
    EXPECT_EQ(packet.fields[11].type, FieldType::DateTime);
    // An assertion that ends the test, since the next lines index into the rows.
    ASSERT_EQ(packet.rows.size(), 9);
    EXPECT_EQ(packet.rows[0][1].toString(), "00000001");
    EXPECT_EQ(packet.rows[0][3].toString(), QString::fromUtf8("剧院纪念T恤"));
    EXPECT_DOUBLE_EQ(packet.rows[0][6].toDouble(), 80.0);
    EXPECT_TRUE(packet.rows[0][11].toDateTime().isValid());

    const DataPacket agency = TCASell().GetSell(clerkContext("02001"));
    ASSERT_EQ(agency.rows.size(), 1);
    EXPECT_EQ(agency.rows[0][1].toString(), "A0000001");
}

TEST_F(TCASellItemsTest, ANewItemIsStoredWithItsFirstStockRecordOrNotAtAll) {
    ClientDataSet items;
    load(items);
    // Appends and posts a complete item whose node and owner are wrong on purpose. The stored row
    // must carry those of the context instead.
    const auto append = [&](const QString& code, const QString& name) {
        items.Append();
        items.FieldByName("NODECODE").SetAsString("99");
        items.FieldByName("SELLCODE").SetAsString(code);
        items.FieldByName("SELLCLASSCODE").SetAsString("0002");
        items.FieldByName("CNAME").SetAsString(name);
        items.FieldByName("AMOUNT").SetAsInteger(24);
        items.FieldByName("TOTALAMOUNT").SetAsInteger(24);
        items.FieldByName("PRICE").SetAsFloat(12.5);
        items.FieldByName("OWNERCODE").SetAsString("XXXXX");
        items.Post();
    };
    // The apostrophe would end a text literal early if the name were pasted into a statement
    // unescaped; it must come back unchanged.
    append("T0000001", QString::fromUtf8("酸梅汤'冰"));
    ASSERT_TRUE(TCASell().SetSell(clerkContext(), items.Delta(),
                                  stockUp("T0000001", "0002", 24, 12.5), "Insert"));
    EXPECT_EQ(item("CNAME", "T0000001").toString(), QString::fromUtf8("酸梅汤'冰"));
    EXPECT_EQ(item("OWNERCODE", "T0000001").toString(), "01001");
    EXPECT_EQ(item("AMOUNT", "T0000001").toInt(), 24);
    EXPECT_EQ(lastUp("T0000001"), "24|12.5|01|01001|zhangwei|01002|2026-12-01 10:00:00");
    // Takes the stored row into the base data, so the next Delta holds just the row appended after
    // it.
    items.MergeChangeLog();

    // A code that is taken: refused, and no stock record either.
    const int before = count("select count(*) from QEL_SELL_UP_SHOW");
    // The code alone makes it a duplicate: the stored item is of class 0001, this one claims 0002.
    append("00000001", "dup");
    EXPECT_FALSE(TCASell().SetSell(clerkContext(), items.Delta(),
                                   stockUp("00000001", "0002", 24, 12.5), "Insert"));
    EXPECT_EQ(item("CNAME", "00000001").toString(), QString::fromUtf8("剧院纪念T恤"));
    EXPECT_EQ(count("select count(*) from QEL_SELL_UP_SHOW"), before);
    // Drops the refused row. Otherwise it would still be in the next delta, and rows[0] there
    // would be the wrong one.
    items.CancelUpdates();

    // A name wider than its column, or a stock amount beyond the small integer:
    // an error, nothing stored.
    append("T0000002", "wide");
    ChangeSet wide = items.Delta();
    // The 21 characters go straight into the copied change set, so the long name reaches the
    // adapter whatever the dataset would do with it.
    wide.rows[0].current[wide.fieldIndex("CNAME")] = QString(21, QChar(0x6C34));
    EXPECT_THROW(
        TCASell().SetSell(clerkContext(), wide, stockUp("T0000002", "0002", 24, 1), "Insert"),
        DatabaseError);
    items.CancelUpdates();
    append("T0000003", "big");
    // 32768 is one more than a signed 16-bit column holds. The item row itself is valid with its
    // 24 pieces, so finding no T0000003 afterwards shows that the item goes when its stock record
    // fails.
    EXPECT_THROW(TCASell().SetSell(clerkContext(), items.Delta(),
                                   stockUp("T0000003", "0002", 32768, 1), "Insert"),
                 DatabaseError);
    // The underscore matches one character, so this covers T0000001 to T0000003, of which the
    // first was stored.
    EXPECT_EQ(count("select count(*) from QEL_SELL_SHOW where SELLCODE like 'T000000_'"), 1);
    EXPECT_EQ(count("select count(*) from QEL_SELL_UP_SHOW"), before);
}

TEST_F(TCASellItemsTest, AnEditStoresItsChangesAndAZeroStockRecord) {
    ClientDataSet items;
    load(items);
    ASSERT_TRUE(items.Locate("SELLCODE", "00000004"));
    items.Edit();
    items.FieldByName("CNAME").SetAsString(QString::fromUtf8("明信片（新版）"));
    items.FieldByName("SELLCLASSCODE").SetAsString("0003");
    items.Post();
    // Read after the load and before the sale, so it equals the amount the dataset still holds.
    const int amount = item("AMOUNT", "00000004").toInt();
    // A sale meanwhile: the edit does not write the stock it did not change.
    exec("update QEL_SELL_SHOW set AMOUNT = AMOUNT - 1 where SELLCODE = '00000004'");
    // The delta carries the new name and class. The stock record has amount 0: an edit leaves a
    // trace in the history without adding pieces.
    ASSERT_TRUE(TCASell().SetSell(clerkContext(), items.Delta(), stockUp("00000004", "0003", 0, 30),
                                  "Edit"));
    EXPECT_EQ(item("CNAME", "00000004").toString(), QString::fromUtf8("明信片（新版）"));
    EXPECT_EQ(item("SELLCLASSCODE", "00000004").toString(), "0003");
    // An edit that wrote the whole row back would restore the old amount and lose the sale.
    EXPECT_EQ(item("AMOUNT", "00000004").toInt(), amount - 1);
    EXPECT_EQ(lastUp("00000004"), "0|30|01|01001|zhangwei|01002|2026-12-01 10:00:00");

    // Another owner cannot edit the item: an error, nothing stored.
    items.MergeChangeLog();
    // The cursor is still on the item, and the change log was just merged, so this delta holds the
    // new name alone.
    items.Edit();
    items.FieldByName("CNAME").SetAsString("agency");
    items.Post();
    const int ups4 = ups("00000004");
    // The same item and a valid change; what differs is the owner in the context. Edit reports
    // this by an exception, while OldInsert below returns false for a wrong owner.
    EXPECT_THROW(TCASell().SetSell(clerkContext("02001"), items.Delta(),
                                   stockUp("00000004", "0003", 0, 30), "Edit"),
                 DatabaseError);
    EXPECT_EQ(item("CNAME", "00000004").toString(), QString::fromUtf8("明信片（新版）"));
    EXPECT_EQ(ups("00000004"), ups4);
}

TEST_F(TCASellItemsTest, AddingStockGrowsTheStoredStockAndTotal) {
    // Two different starting values show that the total grows by itself: 10 + 5 gives 15 in stock,
    // 40 + 5 gives 45 in total.
    exec("update QEL_SELL_SHOW set AMOUNT = 10, TOTALAMOUNT = 40 where SELLCODE = '00000004'");
    const int before = ups("00000004");
    ASSERT_TRUE(TCASell().SetSell(clerkContext(), addition("00000004", "0001", 5),
                                  stockUp("00000004", "0001", 5, 30), "OldInsert"));
    EXPECT_EQ(item("AMOUNT", "00000004").toInt(), 15);
    EXPECT_EQ(item("TOTALAMOUNT", "00000004").toInt(), 45);
    // The item takes its change time from the addition packet, the history row its creation time
    // from the stock record.
    EXPECT_EQ(item("CHANGETIME", "00000004").toString(), "2026-12-02 11:30:00");
    EXPECT_EQ(ups("00000004"), before + 1);
    EXPECT_EQ(lastUp("00000004"), "5|30|01|01001|zhangwei|01002|2026-12-01 10:00:00");

    // An item that is gone, or one of the wrong class or owner: refused, nothing stored.
    EXPECT_FALSE(TCASell().SetSell(clerkContext(), addition("ZZZZZZZZ", "0001", 5),
                                   stockUp("ZZZZZZZZ", "0001", 5, 30), "OldInsert"));
    EXPECT_FALSE(TCASell().SetSell(clerkContext(), addition("00000004", "0002", 5),
                                   stockUp("00000004", "0002", 5, 30), "OldInsert"));
    EXPECT_FALSE(TCASell().SetSell(clerkContext("02001"), addition("00000004", "0001", 5),
                                   stockUp("00000004", "0001", 5, 30), "OldInsert"));
    // 40000 is beyond a signed 16-bit column. That is an error and not a refusal, though the item,
    // class and owner are right.
    EXPECT_THROW(TCASell().SetSell(clerkContext(), addition("00000004", "0001", 40000),
                                   stockUp("00000004", "0001", 40000, 30), "OldInsert"),
                 DatabaseError);
    // Still 15, and one history row more than at the start: none of the four failed calls left
    // anything behind.
    EXPECT_EQ(item("AMOUNT", "00000004").toInt(), 15);
    EXPECT_EQ(ups("00000004"), before + 1);
    EXPECT_EQ(count("select count(*) from QEL_SELL_UP_SHOW where SELLCODE = 'ZZZZZZZZ'"), 0);
}

TEST_F(TCASellItemsTest, ADeletionRemovesTheItemWithItsHistoryAndStoresNoStockRecord) {
    // History of the same code in another node, and of the item under an earlier class.
    exec("insert into QEL_SELL_UP_SHOW (NODECODE, SELLCODE, SELLCLASSCODE, AMOUNT, PRICE, "
         "OWNERCODE) values ('02', '00000004', '0001', 3, 30, '01001'), "
         "('01', '00000004', '0003', 2, 30, '01001')");
    // Loaded after the history rows were added; the deletion has to find those by itself, as the
    // delta names just the item.
    ClientDataSet items;
    load(items);
    ASSERT_TRUE(items.Locate("SELLCODE", "00000004"));
    items.Delete();
    // The record of the last save is still in the client's dataset; not stored again.
    ASSERT_TRUE(TCASell().SetSell(clerkContext(), items.Delta(), stockUp("00000004", "0001", 5, 30),
                                  "Del"));
    EXPECT_EQ(count("select count(*) from QEL_SELL_SHOW where SELLCODE = '00000004'"), 0);
    // Zero includes the row under class 0003, so the history goes by node and code whatever the
    // class.
    EXPECT_EQ(count("select count(*) from QEL_SELL_UP_SHOW where SELLCODE = '00000004' and "
                    "NODECODE = '01'"),
              0);
    EXPECT_EQ(count("select count(*) from QEL_SELL_UP_SHOW where SELLCODE = '00000004' and "
                    "NODECODE = '02'"),
              1);
    // A mode name SetSell does not know is an error, not a silent success.
    EXPECT_THROW(TCASell().SetSell(clerkContext(), items.Delta(), DataPacket(), "Remove"),
                 DatabaseError);
}

// An item with a line that is paid or still open at a counter (its stock reserved)
// stays, with its history; so does everything when the history cannot be removed.
TEST_F(TCASellItemsTest, AnItemSoldOrBeingSoldIsNotDeletedAndAFailureKeepsBoth) {
    // One obstacle to the deletion: the SQL that sets it up, the SQL that takes it away again, and
    // whether SetSell should throw or return false.
    struct Case {
        const char* what;
        const char* prepare;
        const char* restore; // after the call
        bool throws;
    };
    // ISPAYED 1 is an open line and 2 a paid one. Renaming the history table makes its part of the
    // deletion fail, which shows whether the item's part is undone with it.
    const Case cases[] = {
        {"open line",
         "insert into QEL_SELL_SALE_DISCOUNT_SHOW (NODECODE, ORDERCODE, SELLCODE, SELLCLASSCODE, "
         "AMOUNT, ISPAYED) values ('01', 'L9000001', '00000004', '0001', 1, 1)",
         nullptr, false},
        {"paid line",
         "insert into QEL_SELL_SALE_DISCOUNT_SHOW (NODECODE, ORDERCODE, SELLCODE, SELLCLASSCODE, "
         "AMOUNT, ISPAYED) values ('01', 'L9000002', '00000004', '0001', 1, 2)",
         nullptr, false},
        {"history not removable", "alter table QEL_SELL_UP_SHOW rename to QEL_SELL_UP_AWAY",
         "alter table QEL_SELL_UP_AWAY rename to QEL_SELL_UP_SHOW", true},
    };
    // Counted before the loop, because the third case takes the table away for a while.
    const int history = ups("00000004");
    ASSERT_GT(history, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec(QString::fromLatin1(c.prepare));
        ClientDataSet items;
        load(items);
        ASSERT_TRUE(items.Locate("SELLCODE", "00000004"));
        items.Delete();
        if (c.throws)
            EXPECT_THROW(TCASell().SetSell(clerkContext(), items.Delta(), DataPacket(), "Del"),
                         Error);
        else
            EXPECT_FALSE(TCASell().SetSell(clerkContext(), items.Delta(), DataPacket(), "Del"));
        // Must come before the checks, since ups reads the table under its usual name.
        if (c.restore)
            exec(QString::fromLatin1(c.restore));
        EXPECT_EQ(count("select count(*) from QEL_SELL_SHOW where SELLCODE = '00000004'"), 1);
        EXPECT_EQ(ups("00000004"), history);
        // A line left over would get the next case refused with false before it came to its own
        // obstacle.
        exec("delete from QEL_SELL_SALE_DISCOUNT_SHOW where SELLCODE = '00000004'");
    }
}

} // namespace

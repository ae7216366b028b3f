// The order search statements, run against the demo node on SQLite and PostgreSQL.

#include "orderfixture.h"
#include "Uorderhandlerconsts.h"

#include "core/sqltext.h"
#include "testsupport/testsupport.h"

#include <functional>
#include <QRegularExpression>

using namespace qel;
using namespace qel::orderdesk;
using namespace ordertest;

namespace {

class OrderQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        addFixture(db.db());
        db.connectORB();
    }

    // A condition on the fixture's show, seen by a user of the whole node.
    static TOrderHandlerSearchCondition onShow() {
        TOrderHandlerSearchCondition c;
        c.OwnerCode = QStringLiteral("01001");
        c.UserScope = QStringLiteral("A");
        // Switching IgnoreProduct off limits the search to kShowList, which keeps the demo orders
        // of other shows out of the expected sets. The remaining Ignore flags stay at their
        // defaults, so a test turns off just the one it is about.
        c.IgnoreProduct = false;
        c.ProductCodes = kShowList;
        return c;
    }

    // The key statement of a search finds its orders, each once.
    static void expectSameKeys(const TOrderHandlerSearchCondition& c, const char* what) {
        TCADBPipe pipe;
        const DataPacket orders = pipe.GetData(QString(), GetOrderInfoSQL(c));
        const DataPacket keys = pipe.GetData(QString(), GetOrderKeySQL(c));
        EXPECT_EQ(orderCodes(GetOrderKeySQL(c)), orderCodes(GetOrderInfoSQL(c))) << what;
        EXPECT_EQ(keys.rowCount(), orders.rowCount()) << what;
    }

    // googletest builds a new fixture object for each test, so this is constructed before SetUp
    // and destroyed after the test body.
    test::TestDatabase db;
};

TEST_F(OrderQueryTest, EverySkipFlagSetIsExactlyTheBaseQueryAndListsEveryOrderWithSeats) {
    TOrderHandlerSearchCondition c;
    c.OwnerCode = QStringLiteral("01001");
    c.UserScope = QStringLiteral("A");
    // A condition with its Ignore flags untouched and scope A adds nothing to the base query, so
    // the two texts must be equal to the last character.
    const QString sql = GetOrderInfoSQL(c);
    EXPECT_EQ(sql, GetOrderBaseSQL(QStringLiteral("01001")));
    EXPECT_TRUE(sql.endsWith(QLatin1String("o.SEATCOUNT > 0")));

    // Every join finds at most one row: one result row per order with seats.
    const std::set<QString> found = orderCodes(sql);
    const int withSeats =
        test::scalar(db.db(), "select count(*) from QEL_ORDER_SHOW where SEATCOUNT > 0").toInt();
    // Rules out a nearly empty table, on which the two comparisons below would prove little.
    EXPECT_GT(withSeats, 100);
    EXPECT_EQ(int(found.size()), withSeats);
    TCADBPipe pipe;
    // The set of codes hides duplicates, so the raw rows are counted too. If a join matched twice
    // for one order, the set would keep its size while the row count grew by one.
    EXPECT_EQ(pipe.GetData(QString(), sql).rows.size(), withSeats);
    EXPECT_EQ(found.count("Z0000007"), 0u);
}

TEST_F(OrderQueryTest, TheBaseQueryGivesTheColumnsTheRecordsAreBuiltFrom) {
    TCADBPipe pipe;
    const DataPacket packet = pipe.GetData(
        QString(), GetOrderInfoSQL(QStringLiteral("01001"), QStringLiteral("Z0000005")));
    ASSERT_EQ(packet.rows.size(), 1);
    // The number of columns is pinned: adding or removing one in the base query means changing
    // this value as well.
    ASSERT_EQ(packet.fields.size(), 40);
    // A missing column is reported by name and then read as an empty string, so one wrong name
    // neither indexes the row with -1 nor stops the checks that follow.
    auto value = [&](const char* column) {
        const int at = packet.fieldIndex(QLatin1String(column));
        EXPECT_GE(at, 0) << column;
        return at < 0 ? QString() : packet.rows[0].value(at).toString();
    };
    EXPECT_EQ(value("PRODUCTNAME"), QStringLiteral("测试专场"));
    EXPECT_EQ(value("PLACENAME"), QStringLiteral("大剧院"));
    EXPECT_EQ(value("SALECLASSNAME"), QStringLiteral("正价"));
    EXPECT_EQ(value("CUSTOMERNAME"), QStringLiteral("赵六"));
    EXPECT_EQ(value("ShippingComment"), QStringLiteral("送票X前"));
    EXPECT_EQ(value("ClientChannel"), QStringLiteral("旅行社"));
    EXPECT_EQ(value("ClientChannelCom"), QStringLiteral("测试旅行社"));
    // Both times are given as an offset in days and a time of day, so the expected text moves
    // along with the fixture.
    EXPECT_EQ(value("ORDERTIME"), day(-2, "15:00:00"));
    EXPECT_EQ(value("PRODUCTHAPPENTIME"), day(5, "19:30:00"));

    // Channel companies of another owner are not named.
    const DataPacket other = pipe.GetData(
        QString(), GetOrderInfoSQL(QStringLiteral("02001"), QStringLiteral("Z0000005")));
    // The order itself is still found under the other owner. The owner code limits the lookup of
    // the company name, not the rows.
    ASSERT_EQ(other.rows.size(), 1);
    EXPECT_TRUE(other.rows[0].value(other.fieldIndex(QStringLiteral("ClientChannelCom"))).isNull());
}

TEST_F(OrderQueryTest, EachDetailedConditionFindsItsOrders) {
    using Fill = std::function<void(TOrderHandlerSearchCondition&)>;
    struct Case {
        const char* what;
        Fill fill;
        std::set<QString> expected;
    };
    const std::vector<Case> cases = {
        {"show only", [](auto&) {},
         codes({"Z0000001", "Z0000002", "Z0000003", "Z0000004", "Z0000005", "Z0000006"})},
        {"customer type",
         [](auto& c) {
             c.IgnoreCustomerType = false;
             c.CustomerType = "4";
         },
         codes({"Z0000005"})},
        {"order status",
         [](auto& c) {
             c.IgnoreOrderStatus = false;
             c.OrderStatus = "N";
         },
         codes({"Z0000003", "Z0000004"})},
        {"call centre needs a system booking",
         [](auto& c) {
             c.IgnoreOrderFrom = false;
             c.OrderFrom = "2";
         },
         codes({"Z0000001", "Z0000004", "Z0000005", "Z0000006"})},
        {"online",
         [](auto& c) {
             c.IgnoreOrderFrom = false;
             c.OrderFrom = "3";
         },
         codes({"Z0000003"})},
        {"customer name with an apostrophe",
         [](auto& c) {
             c.IgnoreCustomerName = false;
             c.CustomerName = "Tom O'Brien";
         },
         codes({"Z0000003"})},
        {"telephone",
         [](auto& c) {
             c.IgnoreTel = false;
             c.Tel = "010-11111111";
         },
         codes({"Z0000001"})},
        {"mobile",
         [](auto& c) {
             c.IgnoreCellPhone = false;
             c.CellPhone = "13800000001";
         },
         codes({"Z0000001"})},
        {"identity",
         [](auto& c) {
             c.IgnoreIdentity = false;
             c.CertificateType = "01";
             c.IdentCode = "110101199001011234";
         },
         codes({"Z0000001"})},
        {"identity number without its type",
         [](auto& c) {
             c.IgnoreIdentity = false;
             c.CertificateType = "";
             c.IdentCode = "110101199001011234";
         },
         {}},
        {"member card",
         [](auto& c) {
             c.IgnoreMemberCardNo = false;
             c.MemberCardNo = "8800999";
         },
         codes({"Z0000005"})},
        {"channel company",
         [](auto& c) {
             c.IgnoreChannelCom = false;
             c.ChannelComCode = "ZC000001";
         },
         codes({"Z0000005"})},
        {"channel",
         [](auto& c) {
             c.IgnoreChannel = false;
             c.ChannelCode = "01";
         },
         codes({"Z0000005"})},
        {"comment: _ is a wildcard",
         [](auto& c) {
             c.IgnoreComment = false;
             c.Comment = "票_前";
         },
         codes({"Z0000001", "Z0000005"})},
        {"comment: % is a wildcard",
         [](auto& c) {
             c.IgnoreComment = false;
             c.Comment = "%";
         },
         codes({"Z0000001", "Z0000003", "Z0000005", "Z0000006"})},
        {"comment: 50%",
         [](auto& c) {
             c.IgnoreComment = false;
             c.Comment = "50%";
         },
         codes({"Z0000003"})},
        {"comment: a backslash matches itself",
         [](auto& c) {
             c.IgnoreComment = false;
             c.Comment = "C:\\票";
         },
         codes({"Z0000006"})},
        {"two shows",
         [](auto& c) {
             c.ProductCodes = codeList({"PD999999", "ZP000001"});
         },
         codes({"Z0000001", "Z0000002", "Z0000003", "Z0000004", "Z0000005", "Z0000006"})},
    };
    for (const Case& k : cases) {
        TOrderHandlerSearchCondition c = onShow();
        k.fill(c);
        EXPECT_EQ(orderCodes(GetOrderInfoSQL(c)), k.expected) << k.what;
        expectSameKeys(c, k.what);
    }
}

TEST_F(OrderQueryTest, SourceTwoAddsTheSystemBookingClauseAndAnEmptyCertificateTypeStillCounts) {
    TOrderHandlerSearchCondition c = onShow();
    c.IgnoreOrderFrom = false;
    c.OrderFrom = QStringLiteral("2");
    // The text is checked as well as the result, because an order set alone would not show which
    // clause had narrowed it.
    EXPECT_TRUE(
        GetOrderInfoSQL(c).contains(QLatin1String("o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y'")));
    c.OrderFrom = QStringLiteral("3");
    // The search covers the whole statement, so this also requires that the base query does not
    // mention SYSTEMBOOKING, not even among its columns.
    EXPECT_FALSE(GetOrderInfoSQL(c).contains(QLatin1String("SYSTEMBOOKING")));

    TOrderHandlerSearchCondition identity = onShow();
    identity.IgnoreIdentity = false;
    // CertificateType is left at its default, and the empty value still has to appear as a
    // comparison with ''.
    identity.IdentCode = QStringLiteral("X");
    EXPECT_TRUE(GetOrderInfoSQL(identity).contains(
        QLatin1String("i.CERTIFICATETYPE = '' and c.IDENTCODE = 'X'")));
}

TEST_F(OrderQueryTest, TheGroupScopeFollowsThePrivilegeExceptForOnlineOrdersAndScopeA) {
    struct Case {
        const char* what;
        QString userScope;
        qint32 scope;
        QString group;
        QString orderFrom;
        std::set<QString> expected;
    };
    const std::vector<Case> cases = {
        {"own group", "G", 0, "01003", "", codes({"Z0000001", "Z0000004", "Z0000006"})},
        {"owner organisation", "G", -1, "01001", "",
         codes({"Z0000001", "Z0000002", "Z0000003", "Z0000004", "Z0000006"})},
        {"organisation of the agency", "N", -5, "02001", "", codes({"Z0000005"})},
        {"every group", "G", 1, "01003", "",
         codes({"Z0000001", "Z0000002", "Z0000003", "Z0000004", "Z0000005", "Z0000006"})},
        {"scope A is never restricted", "A", 0, "01003", "",
         codes({"Z0000001", "Z0000002", "Z0000003", "Z0000004", "Z0000005", "Z0000006"})},
        {"online orders are never restricted", "G", 0, "01003", "3", codes({"Z0000003"})},
        {"call-centre orders of the own group", "G", 0, "01003", "2",
         codes({"Z0000001", "Z0000004", "Z0000006"})},
    };
    for (const Case& k : cases) {
        TOrderHandlerSearchCondition c = onShow();
        c.UserScope = k.userScope;
        c.OtherGroupScope = k.scope;
        c.ScopeGroupCode = k.group;
        if (!k.orderFrom.isEmpty()) {
            c.IgnoreOrderFrom = false;
            c.OrderFrom = k.orderFrom;
        }
        EXPECT_EQ(orderCodes(GetOrderInfoSQL(c)), k.expected) << k.what;
        expectSameKeys(c, k.what);
    }
}

TEST_F(OrderQueryTest, TheExpiryWindowSpansWholeDaysAndTheOrderWindowKeepsItsSeconds) {
    TOrderHandlerSearchCondition fail = onShow();
    fail.IgnoreFailTime = false;
    // The window begins at 15:00 and ends at 09:00 of the same day, which as exact moments would
    // be empty. Two orders are found because the times are dropped and the whole day counts.
    fail.BeginFailDate = QDateTime(QDate::currentDate().addDays(3), QTime(15, 0));
    fail.EndFailDate = QDateTime(QDate::currentDate().addDays(3), QTime(9, 0));
    EXPECT_EQ(orderCodes(GetOrderInfoSQL(fail)), codes({"Z0000001", "Z0000003"}));

    TOrderHandlerSearchCondition window = onShow();
    window.IgnoreOrderTime = false;
    // Begin and end are the same second, so the order is found only if both bounds are inclusive.
    window.BeginOrderTime = QDateTime(QDate::currentDate(), QTime(10, 0, 5));
    window.EndOrderTime = QDateTime(QDate::currentDate(), QTime(10, 0, 5));
    EXPECT_EQ(orderCodes(GetOrderInfoSQL(window)), codes({"Z0000001"}));
    // Starting one second later, at 10:00:06, loses the order again. Rounding to minutes or days,
    // as in the expiry window, would still find it.
    window.BeginOrderTime = QDateTime(QDate::currentDate(), QTime(10, 0, 6));
    window.EndOrderTime = QDateTime(QDate::currentDate(), QTime(23, 0, 0));
    EXPECT_TRUE(orderCodes(GetOrderInfoSQL(window)).empty());
    window.BeginOrderTime = QDateTime(QDate::currentDate().addDays(-1), QTime(11, 0));
    window.EndOrderTime = QDateTime(QDate::currentDate().addDays(-1), QTime(12, 0));
    EXPECT_EQ(orderCodes(GetOrderInfoSQL(window)), codes({"Z0000003", "Z0000004"}));
}

TEST_F(OrderQueryTest, ExactSearchesFindOneOrderAndThePasswordOnlyPaidOnes) {
    const QString owner = QStringLiteral("01001");
    EXPECT_EQ(orderCodes(GetOrderInfoSQL(owner, QStringLiteral("Z0000002"))), codes({"Z0000002"}));
    EXPECT_TRUE(orderCodes(GetOrderInfoSQL(owner, QStringLiteral("Z0000007"))).empty());
    EXPECT_EQ(orderCodes(GetOrderPSInfoSQL(owner, QStringLiteral("654321"))), codes({"Z0000005"}));
    // Demo passwords belong to paid orders only; every paid order with a password is found.
    const QString demoPassword =
        test::scalar(db.db(), "select ORDERPASSWORD from QEL_ORDER_SHOW where ORDERSTATUS = 'R'"
                              " and ORDERPASSWORD is not null and ORDERCODE like '1%'")
            .toString();
    // An empty password would leave nothing to search for, so the test stops here. Codes starting
    // with 1 keep the fixture orders, whose codes start with Z, out of the choice.
    ASSERT_FALSE(demoPassword.isEmpty());
    // The status is read back from the table for each order found, independently of the search
    // statement. R is the paid status.
    for (const QString& code : orderCodes(GetOrderPSInfoSQL(owner, demoPassword)))
        EXPECT_EQ(test::scalar(db.db(), QStringLiteral("select ORDERSTATUS from QEL_ORDER_SHOW"
                                                       " where ORDERCODE = '%1'")
                                            .arg(code))
                      .toString(),
                  "R");
}

TEST_F(OrderQueryTest, InjectedTextFindsNothingAndTheStatementsStillRun) {
    // The quotes matter: pasted in unchanged, the text would close its literal and add a condition
    // that is true for each row. An empty result means the whole text was compared as one value.
    const QString attack = QStringLiteral("x' or '1'='1");
    const QString owner = QStringLiteral("01001");
    EXPECT_TRUE(orderCodes(GetOrderInfoSQL(owner, attack)).empty());
    EXPECT_TRUE(orderCodes(GetOrderPSInfoSQL(owner, attack)).empty());
    // Here the text takes the place of the owner code, which affects the company names alone, so
    // the order is still found by its own code.
    EXPECT_TRUE(orderCodes(GetOrderInfoSQL(attack, QStringLiteral("Z0000001"))).size() == 1);

    TOrderHandlerSearchCondition c;
    c.OwnerCode = owner;
    c.UserScope = QStringLiteral("A");
    c.IgnoreCustomerName = false;
    c.CustomerName = attack;
    EXPECT_TRUE(orderCodes(GetOrderInfoSQL(c)).empty());
    // The previous field is switched off before the next is tried. Left on, its empty result would
    // hide whatever the next field does.
    c.IgnoreCustomerName = true;
    c.IgnoreComment = false;
    c.Comment = attack;
    EXPECT_TRUE(orderCodes(GetOrderInfoSQL(c)).empty());
    c.IgnoreComment = true;
    // Scope A is not restricted by group, so the user scope has to change before ScopeGroupCode
    // can reach the statement.
    c.UserScope = QStringLiteral("G");
    c.ScopeGroupCode = attack;
    EXPECT_TRUE(orderCodes(GetOrderInfoSQL(c)).empty());
    EXPECT_TRUE(orderCodes(GetOrderSeatInfoExSQL(QStringLiteral("01"), attack)).empty());
}

TEST_F(OrderQueryTest, TheSeatQueryOrdersByLevelRowAndPositionWithItsBreakdown) {
    // The seats go in as 9003, 9002, 9001, the reverse of the expected order, so insertion order
    // cannot pass for sorting.
    insertSeat(db.db(), "Z0000001", 9003, 2, 5, "2", 10, 4);
    insertSeat(db.db(), "Z0000001", 9002, 1, 2, "1", 4, 2);
    insertSeat(db.db(), "Z0000001", 9001, 1, 1, "1", 2, 2);
    TCADBPipe pipe;
    const DataPacket seats = pipe.GetData(
        QString(), GetOrderSeatInfoExSQL(QStringLiteral("01"), QStringLiteral("Z0000001")));
    ASSERT_EQ(seats.rows.size(), 3);
    auto at = [&](int row, const char* column) {
        return seats.rows[row].value(seats.fieldIndex(QLatin1String(column))).toString();
    };
    EXPECT_EQ(at(0, "SeatCode"), "9001");
    EXPECT_EQ(at(1, "SeatCode"), "9002");
    EXPECT_EQ(at(2, "SeatCode"), "9003");
    EXPECT_EQ(at(0, "SectionName"), QStringLiteral("测试池座"));
    EXPECT_EQ(at(0, "FloorName"), QStringLiteral("一层"));
    EXPECT_EQ(at(2, "RowName"), QStringLiteral("2排"));
    // The first row is a seat of level 1 and the last one of level 2, so the amounts have to
    // follow the level: a price of 180 for the one, a total of 280 for the other.
    EXPECT_EQ(seats.rows[0].value(seats.fieldIndex("Price")).toDouble(), 180.0);
    EXPECT_EQ(seats.rows[2].value(seats.fieldIndex("TOTALPRICE")).toDouble(), 280.0);
    EXPECT_EQ(seats.rows[0].value(seats.fieldIndex("SeatAmount")).toInt(), 2);

    // The parametrised form gives the same seats when its values come from a master row.
    const DataPacket master = pipe.GetMasterDetailData(
        QString(),
        QStringLiteral(
            "select NODECODE, ORDERCODE from QEL_ORDER_SHOW where ORDERCODE = 'Z0000001'"),
        GetOrderSeatInfoSQL(), QStringLiteral("Seats"));
    ASSERT_EQ(master.rows.size(), 1);
    // The detail rows arrive as a packet of their own inside the master row, in the field named by
    // the last argument of GetMasterDetailData.
    const DataPacket nested =
        master.rows[0].value(master.fieldIndex(QStringLiteral("Seats"))).value<DataPacket>();
    // Whole rows are compared, so both seat statements must list the same columns in the same
    // sequence and sort alike. A change to one has to be made in the other.
    EXPECT_EQ(nested.rows, seats.rows);
}

TEST_F(OrderQueryTest, TheBreakdownQueryTakesItsValuesFromTheMasterRowAndSkipsEmptyLevels) {
    TCADBPipe pipe;
    // The order search itself serves as the master, so its result has to carry the columns the
    // breakdown statement takes its values from.
    const DataPacket master = pipe.GetMasterDetailData(
        QString(), GetOrderInfoSQL(QStringLiteral("01001"), QStringLiteral("Z0000001")),
        GetOrderDiscountInfoSQL(), QStringLiteral("OrderDiscountDataSet"));
    ASSERT_EQ(master.rows.size(), 1);
    const DataPacket breakdown =
        master.rows[0]
            .value(master.fieldIndex(QStringLiteral("OrderDiscountDataSet")))
            .value<DataPacket>();
    ASSERT_EQ(breakdown.rows.size(), 2);
    EXPECT_EQ(breakdown.fields.size(), 5);
    EXPECT_EQ(breakdown.rows[0].value(breakdown.fieldIndex("OrderCode")).toString(), "Z0000001");
}

TEST_F(OrderQueryTest, ChannelListsAreSortedByName) {
    TCADBPipe pipe;
    // The braced list must deduce a single element type, so a further entry needs a tuple of
    // exactly the same types.
    for (const auto& [sql, column, table] :
         {std::tuple{GetChannelInfoExSQL(), "channel_name", "QEL_CLIENT_CHANNEL"},
          std::tuple{GetChannelComInfoExSQL(), "channel_com_name", "QEL_CLIENT_CHANNEL_COM"}}) {
        const DataPacket packet = pipe.GetData(QString(), sql);
        // The count is compared with the bare table, which shows that the list neither filters nor
        // repeats channels.
        EXPECT_EQ(packet.rows.size(),
                  test::scalar(db.db(),
                               QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
                      .toInt());
        const int at = packet.fieldIndex(QLatin1String(column));
        // Names are compared as UTF-8 bytes, since QString would compare UTF-16 units, which sorts
        // characters outside the basic plane differently. Equal names may follow each other.
        for (int i = 1; i < packet.rows.size(); ++i)
            EXPECT_LE(packet.rows[i - 1].value(at).toString().toUtf8(),
                      packet.rows[i].value(at).toString().toUtf8());
    }
    EXPECT_EQ(pipe.GetData(QString(), GetChannelComInfoExSQL()).fields.size(), 3);
}

// The plan the database picks for a statement, one line per step.
QString queryPlan(test::TestDatabase& db, const QString& sql) {
    QSqlQuery q(db.db());
    const bool pg = db.dialect() == Dialect::PostgreSQL;
    // The demo node is small enough for PostgreSQL to prefer reading it whole; what
    // counts here is that the searches can seek, as they do on a large node.
    if (pg)
        exec(db.db(), "set enable_seqscan = off");
    // SQLite needs "explain query plan"; a plain "explain" would list the bytecode of the
    // statement instead of its search steps.
    if (!q.exec((pg ? QStringLiteral("explain ") : QStringLiteral("explain query plan ")) + sql))
        throw DatabaseError(q.lastError().text());
    // The text of a step is in column 0 on PostgreSQL. On SQLite it is in column 3, behind three
    // numeric columns.
    QStringList lines;
    while (q.next())
        lines << q.value(pg ? 0 : 3).toString();
    // The setting lasts for the session, so it is put back to keep later plans on this connection
    // unaffected.
    if (pg)
        exec(db.db(), "set enable_seqscan = on");
    return lines.join(QLatin1Char('\n'));
}

TEST_F(OrderQueryTest, SearchesByCodePasswordAndTimeSeekTheOrderIndexes) {
    const QString owner = QStringLiteral("01001");
    // Inside this test the name day means this condition and hides the helper function day used
    // elsewhere.
    TOrderHandlerSearchCondition day;
    day.OwnerCode = owner;
    day.UserScope = QStringLiteral("A");
    day.IgnoreOrderTime = false;
    day.BeginOrderTime = QDateTime(QDate::currentDate(), QTime(0, 0));
    day.EndOrderTime = QDateTime(QDate::currentDate(), QTime(23, 59, 59));
    for (const QString& sql :
         {GetOrderInfoSQL(owner, QStringLiteral("Z0000001")),
          GetOrderPSInfoSQL(owner, QStringLiteral("654321")), GetOrderInfoSQL(day)}) {
        const QString plan = queryPlan(db, sql);
        // PostgreSQL may read an index directly or through a bitmap, and both count as a seek. Its
        // index names appear in lower case because unquoted identifiers are folded.
        if (db.dialect() == Dialect::PostgreSQL) {
            EXPECT_TRUE(plan.contains(QRegularExpression(
                QStringLiteral("Index (Only )?Scan using ix_qel_order_show_\\d on qel_order_show o|"
                               "Bitmap Index Scan on ix_qel_order_show_\\d"))))
                << plan.toStdString();
        } else {
            // SEARCH is the word that matters: SQLite writes SCAN when it walks a whole table or
            // index, even if an index is used.
            EXPECT_TRUE(plan.contains(
                QRegularExpression(QStringLiteral("SEARCH o USING INDEX IX_QEL_ORDER_SHOW_\\d"))))
                << plan.toStdString();
        }
    }
}

TEST(OrderCatalogue, HasTwentyFiveEntriesWithUniqueKeys) {
    std::set<QString> keys;
    for (int i = 0; i < kOrderTitleCount; ++i) {
        const TOrderTitleCatalogueEntry e = OrderTitleCatalogueEntry(i);
        EXPECT_GT(e.Width, 0);
        EXPECT_FALSE(e.Title.isEmpty());
        // Looking up the key must lead back to the position it came from. If two entries shared a
        // key, one of them would get the other's index.
        EXPECT_EQ(OrderTitleCatalogueIndex(e.Key), i);
        keys.insert(e.Key);
    }
    EXPECT_EQ(keys.size(), 25u);
    // These positions are fixed: moving an entry in the catalogue changes its index and breaks the
    // checks from here on.
    const TOrderTitleCatalogueEntry receivables = OrderTitleCatalogueEntry(12);
    EXPECT_EQ(receivables.Key, "Receivables");
    EXPECT_EQ(receivables.Title, QStringLiteral("应收金额"));
    EXPECT_EQ(receivables.Kind, ftFlo);
    EXPECT_EQ(OrderTitleCatalogueEntry(15).Kind, ftTime);
    EXPECT_EQ(OrderTitleCatalogueEntry(24).Key, "ShippingComment");
    EXPECT_EQ(OrderTitleCatalogueEntry(22).Width, 250);
    EXPECT_EQ(OrderTitleCatalogueIndex("Nothing"), -1);
}

} // namespace

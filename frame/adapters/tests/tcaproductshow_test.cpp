/*
 * Checks the lists that feed a show search, product classes and venues, and the search itself. A
 * search sends one condition row, built here by condition(), and gets back the matching
 * performances; the login context limits the results to its node. Search dates are worked out from
 * the current day, because the demo season moves along with it.
 */
#include "adapterfixture.h"
#include "adapters/adaptersupport.h"
#include "adapters/tcaproductshow.h"
#include "adapters/tcasalesearchshow.h"

using namespace qel;
using namespace qel::test;

namespace {

using TCAProductShowTest = AdapterTest;

TEST_F(TCAProductShowTest, ClassesAndVenuesOfTheContextNode) {
    // Makes P0003 the venue that tells the two calls of GetValidPlaceBrief apart: it is missing
    // with true and present with false.
    exec("update QEL_PLACE set ISVALID = 'N' where PLACECODE = 'P0003'");
    // This venue and the class below belong to node 02. The venue is valid, so its node is the one
    // reason for it to be missing from the lists.
    exec("insert into QEL_PLACE (NODECODE, PLACECODE, CNAME, CITYCODE, ISVALID) values "
         "('02', 'P0009', 'other', '110000', 'Y')");
    exec("insert into QEL_PRODUCTCLASS values ('02', '09', 'other', 'other')");
    TCAProductShow adapter;

    const DataPacket classes = adapter.GetProductClassBrief(loginContext());
    EXPECT_EQ(fieldNames(classes), "PRODUCTCLASSCODE,CNAME,ENAME");
    EXPECT_EQ(column(classes, 0).join(','), "01,02,03,04,05");
    EXPECT_EQ(column(classes, 1).first(), QString::fromUtf8("话剧"));

    const DataPacket valid = adapter.GetValidPlaceBrief(loginContext(), true);
    EXPECT_EQ(fieldNames(valid), "PLACECODE,CNAME,ENAME,CITYCODE");
    EXPECT_EQ(column(valid, 0).join(','), "P0001,P0002,P0004");
    EXPECT_EQ(column(valid, "CITYCODE").join(','), "110000,110000,310000");
    EXPECT_EQ(column(adapter.GetValidPlaceBrief(loginContext(), false), 0).join(','),
              "P0001,P0002,P0003,P0004");
}

// A condition row as the order source's show search sends it.
DataPacket condition(const QVariant& from, const QVariant& to, const char* place = "",
                     const char* productClass = "", const char* city = "") {
    // The values of the row must stand in the order of the fields. A null date or an empty text
    // leaves that criterion open, as the "no dates" case shows, where nothing is set and nine
    // shows come back.
    DataPacket c;
    c.fields = {adapters::column("FROMDATE", FieldType::DateTime),
                adapters::column("TODATE", FieldType::DateTime),
                adapters::column("PLACECODE", FieldType::String, 16),
                adapters::column("PRODUCTCLASSCODE", FieldType::String, 16),
                adapters::column("TRADESHOW", FieldType::String, 1),
                adapters::column("CITYCODE", FieldType::String, 8)};
    c.rows = {{from, to, QString::fromUtf8(place), QString::fromUtf8(productClass), QVariant(),
               QString::fromUtf8(city)}};
    return c;
}

TEST_F(TCAProductShowTest, SearchProductFindsThePerformancesOnSaleThatMatch) {
    // Midnight at the start of the day. The end date is a midnight too, yet the whole end day
    // counts: in the case that ends at today plus 10, a show on the evening of that day is still
    // found.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    // The demo season: PD000001..03 played, 04..09 on sale from today on, 10 and 11
    // not on sale, 12 a venue rental.
    const struct {
        const char* what;
        DataPacket condition;
        // The expected codes in the order of the result rows, so the sorting is checked too; an
        // empty text means that nothing may be found.
        const char* codes;
    } cases[] = {
        {"the next 60 days", condition(today, today.addDays(60)),
         "PD000004,PD000005,PD000006,PD000007,PD000008,PD000009"},
        {"the end day whole", condition(today, today.addDays(10)),
         "PD000004,PD000005,PD000006,PD000007,PD000008"},
        {"no dates", condition({}, {}),
         "PD000001,PD000002,PD000003,PD000004,PD000005,PD000006,PD000007,PD000008,PD000009"},
        {"dates as text", condition(QStringLiteral("2000-01-01"), today.addDays(-3)),
         "PD000001,PD000002"},
        {"one venue", condition(today, today.addDays(60), "P0002"), "PD000006"},
        {"one class", condition({}, {}, "", "04"), "PD000005,PD000009"},
        {"the venues' city", condition(today, today.addDays(6), "", "", "110000"),
         "PD000004,PD000005,PD000006,PD000007"},
        {"a city without venues", condition({}, {}, "", "", "310000"), ""},
        {"a quote", condition({}, {}, "x' or '1'='1"), ""},
    };
    // The quote case expects an empty result: the text has to be compared as a class code and must
    // not widen the condition.
    for (const auto& c : cases) {
        const DataPacket shows = TCASaleSearchShow().SearchProduct(loginContext(), c.condition);
        EXPECT_EQ(column(shows, "PRODUCTCODE").join(','), c.codes) << c.what;
    }
    const DataPacket shows =
        TCASaleSearchShow().SearchProduct(loginContext(), condition(today, today.addDays(1)));
    EXPECT_EQ(fieldNames(shows),
              "PRODUCTCODE,PLACECODE,HAPPENTIME,CNAME,ENAME,ISREGIE,PLACEGROUP,CREATEGROUP,"
              "PRODUCTCLASSCODE,PRODUCTINTRO,USERREGTYPE,POINTEDENTREPRENEUR,PRODUCTOWNERGROUP");
    ASSERT_EQ(shows.rows.size(), 2);
    // Half past seven in the evening written in seconds: (19 * 60 + 30) * 60 = 70200 after
    // midnight.
    EXPECT_EQ(shows.rows[0][2].toDateTime(), today.addSecs((19 * 60 + 30) * 60));
    EXPECT_EQ(shows.rows[0][11].toString(), "01003") << "the pointed entrepreneur";
    // Nothing but the node restricts this search, and the same condition finds nine shows for node
    // 01.
    EXPECT_TRUE(TCASaleSearchShow()
                    .SearchProduct(loginContext("01001", "02"), condition({}, {}))
                    .rows.isEmpty());
    // A packet without fields or a condition row is an error, not a search without limits.
    EXPECT_THROW(TCASaleSearchShow().SearchProduct(loginContext(), DataPacket{}), DatabaseError);
}

} // namespace

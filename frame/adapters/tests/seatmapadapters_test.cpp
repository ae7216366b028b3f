/*
 * Reads a show's prices, sections and seats, and splits seats off a reserved order into a new one,
 * checking the result in the demo database. A split test picks an order with reservedOrder, lists
 * its seats with seatsOf, builds matching input with request and sends it with split, which
 * answers with the new order's code or with "N". The effect is then read back by direct SQL on the
 * fixture's connection, not through the adapter under test. Seat lists are sorted by SEATCODE, so
 * a test can cut a list with mid and predict which seats end up in which order.
 */
#include "adapterfixture.h"
#include "adapters/adaptersupport.h"
#include "adapters/tcabackgroundreclaim.h"
#include "adapters/tcafreesaleshow.h"
#include "adapters/tcamapseatshow.h"
#include "core/sqltext.h"
#include "pipe/dbpipe.h"

#include <map>
#include <QSqlRecord>

using namespace qel;
using namespace qel::test;

namespace {

// These helpers read the database anew at each call and keep nothing, so a test has to save an
// amount or a seat list before the split if it wants to compare it afterwards.
class SeatMapAdapterTest : public AdapterTest {
protected:
    // A reserved ordinary order of the demo with at least `seats` seats, all at one
    // price level, and its show and section.
    struct Order {
        QString code, product, section;
        // SEATCOUNT as the order row stores it, not a count of the order's seat rows.
        int seats = 0;
    };
    // Takes the lowest order code that qualifies, so the same demo data gives the same order. The
    // single price level matters to the callers: request() then produces one row in counts, which
    // the refusal cases change as counts.rows[0], and a ticket price can be looked up by order
    // code alone.
    Order reservedOrder(int seats) {
        QSqlQuery q(database.db());
        EXPECT_TRUE(q.exec(
            QStringLiteral(
                "select o.ORDERCODE, o.PRODUCTCODE, o.SECTIONCODE, o.SEATCOUNT from QEL_ORDER_SHOW "
                "o "
                "where o.ORDERSTATUS = 'B' and o.ISSUITE = 'N' and o.SEATCOUNT >= %1 and "
                "(select count(distinct s.PRICELEVEL) from QEL_SEAT_SHOW s where s.ORDERCODE = "
                "o.ORDERCODE) = 1 order by o.ORDERCODE")
                .arg(seats)));
        // An EXPECT does not stop the test, so a missing order is reported here and the test goes
        // on with empty codes.
        EXPECT_TRUE(q.next()) << "no such order in the demo";
        return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                q.value(3).toInt()};
    }
    // Sorted by SEATCODE so that two lists can be compared directly. A code that no seat carries,
    // such as the answer "N", gives an empty list.
    QStringList seatsOf(const QString& order) {
        return firstColumn(database.db(),
                           QStringLiteral("select SEATCODE from QEL_SEAT_SHOW where ORDERCODE = "
                                          "'%1' order by SEATCODE")
                               .arg(order));
    }

    // What the split screen sends for `seats` of `order`: the order row, one row
    // per seat and the count and money per level at the breakdown's ticket price.
    struct Request {
        QString codes;
        DataPacket order, seats, counts;
    };
    // Derives the counts from the seat rows just read, so the code list, the seat rows and the
    // counts agree with each other as long as the seats belong to the order. A test that wants a
    // faulty request starts from this one and changes a part of it.
    Request request(const QString& order, const QStringList& seats, TosORBClient& client = ORB()) {
        Request r;
        r.codes = codeList(seats);
        r.order = TCADBPipe2(client).GetData(
            loginContext(), QStringLiteral("select * from QEL_ORDER_SHOW where NODECODE = '01' "
                                           "and ORDERCODE = '%1'")
                                .arg(order));
        // SEATCODE is compared as a number here, so the codes are joined without quotes, unlike in
        // r.codes. For a request without seats the -1 keeps the brackets after "in" from being
        // empty.
        r.seats = TCADBPipe2(client).GetData(
            loginContext(),
            QStringLiteral("select SEATCODE, PRICELEVEL from QEL_SEAT_SHOW where ORDERCODE = '%1' "
                           "and SEATCODE in (%2)")
                .arg(order, seats.isEmpty() ? QStringLiteral("-1") : seats.join(',')));
        // Counts the seats by level, row[1] being PRICELEVEL in the select above. The map is
        // sorted by key, so the rows of counts come out in level order.
        std::map<QString, int> perLevel;
        for (const QVariantList& row : r.seats.rows)
            ++perLevel[row[1].toString()];
        // The order of these fields is relied on below and in the refusal cases: index 3 is the
        // count and index 4 the money.
        r.counts.fields = {adapters::column("PriceLevel", FieldType::String, 1),
                           adapters::column("Price", FieldType::String, 16),
                           adapters::column("Discount", FieldType::Float),
                           adapters::column("ReclaimCount", FieldType::Integer),
                           adapters::column("ReclaimMoney", FieldType::Float)};
        for (const auto& [level, n] : perLevel) {
            const double ticket = value(QStringLiteral("select TICKETPRICE from "
                                                       "QEL_ORDER_DISCOUNT_SHOW where ORDERCODE = "
                                                       "'%1' and PRICELEVEL = '%2'")
                                            .arg(order, level))
                                      .toDouble();
            // Money is the ticket price times the seats at full discount rate: two seats of level
            // 2 at a ticket price of 380 give the row 2, "380", 100, 2, 760.
            r.counts.rows.append({level, QString::number(ticket), 100.0, n, ticket * n});
        }
        return r;
    }
    // Sends the request as it stands, without checking it, so that faulty requests reach the
    // adapter. The race tests pass the client handed to their station in place of the default one.
    QString split(const Request& r, TosORBClient& client = ORB()) {
        return TCABackGroundReclaim(client).OrderHandlerSplit(loginContext(), r.codes, r.order,
                                                              r.seats, r.counts);
    }

    // Everything a split may change, as one text.
    QString state() {
        QStringList parts;
        // Four statements give ten figures. The last one counts just the seats that belong to an
        // order, so a free seat drawn into an order changes both its count and its sum.
        for (const char* sql :
             {"select count(*), sum(SEATCOUNT), sum(RECEIVABLES), sum(FOREBOOKMONEY) from "
              "QEL_ORDER_SHOW",
              "select count(*) from QEL_ORDER_CLIENT_SHOW",
              "select count(*), sum(SEATAMOUNT), sum(TOTALPRICE) from QEL_ORDER_DISCOUNT_SHOW",
              "select count(*), sum(SEATCODE) from QEL_SEAT_SHOW where ORDERCODE is not null"}) {
            QSqlQuery q(database.db());
            EXPECT_TRUE(q.exec(QString::fromLatin1(sql)));
            EXPECT_TRUE(q.next());
            // Going through double with two decimals makes the text independent of the type a
            // column is returned as, and a null sum over no rows reads 0.00.
            for (int i = 0; i < q.record().count(); ++i)
                parts << QString::number(q.value(i).toDouble(), 'f', 2);
        }
        return parts.join('|');
    }
    // A sum serves both tables: the order table has one row for the order, while the breakdown may
    // have one for each price level. No matching row gives 0.
    double money(const QString& column, const QString& table, const QString& order) {
        return value(QStringLiteral("select sum(%1) from %2 where ORDERCODE = '%3'")
                         .arg(column, table, order))
            .toDouble();
    }
};

TEST_F(SeatMapAdapterTest, PricesSectionsAndSeatsOfAShow) {
    const DataPacket prices = TCAMapSeatShow().GetPrice(loginContext(), "PD000001");
    EXPECT_EQ(fieldNames(prices), "PRICELEVEL,PRICE,TOTALSEATS,PRICEMARK");
    EXPECT_EQ(column(prices, "PRICELEVEL").join(','), "1,2,3,4,5");
    EXPECT_EQ(column(prices, "PRICE").join(','), "580,380,280,180,80");

    ClientDataSet sections;
    sections.SetData(TCAMapSeatShow().GetSection(loginContext(), "PD000001", "S00101"));
    ASSERT_EQ(sections.RecordCount(), 1);
    EXPECT_EQ(sections.FieldByName("CNAME").AsString(), QString::fromUtf8("池座"));
    // The floors hang on the current section record and the rows in turn on the current floor
    // record, so each nested set is fetched from the cursor position of the set above it.
    ClientDataSet* floors = sections.FieldByName("FLOORS").NestedDataSet();
    ASSERT_EQ(floors->RecordCount(), 1);
    EXPECT_EQ(floors->FieldByName("NAME").AsString(), QString::fromUtf8("一层"));
    ClientDataSet* rows = floors->FieldByName("ROWS").NestedDataSet();
    EXPECT_EQ(rows->RecordCount(),
              count("select count(*) from QEL_ROW_SHOW where SECTIONCODE = 'S00101'"));
    EXPECT_EQ(rows->FieldByName("NAME").AsString(), QString::fromUtf8("1排"));

    // Without a section: every section of the show, each with its own floors.
    sections.SetData(TCAMapSeatShow().GetSection(loginContext(), "PD000001", ""));
    EXPECT_EQ(sections.Column("SECTIONCODE"), (QVariantList{"S00101", "S00102"}));
    // The nested floors follow the current section, so the cursor has to move to S00102 first. Its
    // floor has another name than that of S00101, which shows that the floors are not repeated
    // from section to section.
    sections.Last();
    EXPECT_EQ(sections.FieldByName("FLOORS").NestedDataSet()->FieldByName("NAME").AsString(),
              QString::fromUtf8("二层"));

    // GetSeat takes the section before the show, whereas GetSection above takes the show first.
    // Both are passed as text, so swapped arguments would still compile.
    const DataPacket seats = TCAFreeSaleShow().GetSeat(loginContext(), "S00101", "PD000001");
    EXPECT_EQ(seats.rows.size(), count("select count(*) from QEL_SEAT_SHOW where SECTIONCODE = "
                                       "'S00101' and PRODUCTCODE = 'PD000001'"));
    EXPECT_EQ(fieldNames(seats), "SEATCODE,PRODUCTCODE,SECTIONCODE,FLOORNO,ROWNO,SEATNO,STATUS,"
                                 "KIND,PRICELEVEL,X,Y,ORDERCODE,SECTIONNAME,FLOORNAME,ROWNAME,"
                                 "SELECTED");
    EXPECT_EQ(seats.rows.first()[seats.fieldIndex("ROWNAME")].toString(), QString::fromUtf8("1排"));
    // Another node's login sees nothing of this node.
    EXPECT_TRUE(TCAFreeSaleShow()
                    .GetSeat(loginContext("01001", "02"), "S00101", "PD000001")
                    .rows.isEmpty());
}

TEST_F(SeatMapAdapterTest, AnOrdersSeatsAndTheirSaleInformation) {
    const Order order = reservedOrder(3);
    const DataPacket seats =
        TCABackGroundReclaim().GetOrderSeatsByOrderCode(loginContext(), order.code);
    // Comparing with the sorted list checks the order of the rows as well as their content.
    EXPECT_EQ(column(seats, "SEATCODE"), seatsOf(order.code));
    EXPECT_EQ(column(seats, "ORDERCODE"), QStringList(seats.rows.size(), order.code));
    const DataPacket info = TCABackGroundReclaim().GetReclaimSeatInfo(loginContext(), order.code);
    EXPECT_EQ(column(info, "SEATCODE"), seatsOf(order.code));
    // No price level is needed in this query, because reservedOrder picks orders with a single
    // level; the first seat's ticket price can therefore be compared with it.
    const double ticket = value(QStringLiteral("select TICKETPRICE from QEL_ORDER_DISCOUNT_SHOW "
                                               "where ORDERCODE = '%1'")
                                    .arg(order.code))
                              .toDouble();
    EXPECT_DOUBLE_EQ(info.rows.first()[info.fieldIndex("TICKETPRICE")].toDouble(), ticket);
    EXPECT_GT(info.rows.first()[info.fieldIndex("PRICE")].toDouble(), 0);
}

// Moves the first two seats of an order with three or more, so both orders hold seats afterwards,
// and compares seats, counts and money on both sides with the figures saved beforehand.
TEST_F(SeatMapAdapterTest, ASplitMovesTheSeatsIntoANewOrderAndEverythingAddsUp) {
    const Order order = reservedOrder(3);
    const QStringList seats = seatsOf(order.code);
    const QString before = state();
    const double receivables = money("RECEIVABLES", "QEL_ORDER_SHOW", order.code);
    // Saved separately from the receivables, because the test compares each total with its own
    // earlier value and does not assume that the two were equal at the start.
    const double breakdown = money("TOTALPRICE", "QEL_ORDER_DISCOUNT_SHOW", order.code);
    // Takes the deposit out of this test; how it is divided has a test of its own below.
    exec(QStringLiteral("update QEL_ORDER_SHOW set FOREBOOKMONEY = 0 where ORDERCODE = '%1'")
             .arg(order.code));

    const QString code = split(request(order.code, seats.mid(0, 2)));
    // The length tells a new order code from the refusal "N". It is an ASSERT because the queries
    // that follow are built with this code.
    ASSERT_EQ(code.size(), 8) << code.toStdString();
    // Compared as text, which matches numeric order for codes of equal length.
    EXPECT_GT(code, order.code);
    EXPECT_EQ(seatsOf(code), seats.mid(0, 2));
    EXPECT_EQ(seatsOf(order.code), seats.mid(2));
    EXPECT_EQ(count(QStringLiteral("select SEATCOUNT from QEL_ORDER_SHOW where ORDERCODE = '%1'")
                        .arg(code)),
              2);
    // The stored count must follow the seats: an order of 5 seats keeps 3 after two have left.
    EXPECT_EQ(count(QStringLiteral("select SEATCOUNT from QEL_ORDER_SHOW where ORDERCODE = '%1'")
                        .arg(order.code)),
              order.seats - 2);
    const double moved = money("RECEIVABLES", "QEL_ORDER_SHOW", code);
    EXPECT_GT(moved, 0);
    // The amounts are sums of doubles, so they may differ by half a unit of the second decimal and
    // still count as equal.
    EXPECT_NEAR(moved + money("RECEIVABLES", "QEL_ORDER_SHOW", order.code), receivables, 0.005);
    EXPECT_NEAR(money("TOTALPRICE", "QEL_ORDER_DISCOUNT_SHOW", code), moved, 0.005);
    EXPECT_NEAR(moved + money("TOTALPRICE", "QEL_ORDER_DISCOUNT_SHOW", order.code), breakdown,
                0.005);
    // The new order is the original's copy: show, section, status, customer.
    for (const char* sql :
         {"select PRODUCTCODE || SECTIONCODE || ORDERSTATUS || CREATEUSER || CREATETIME from "
          "QEL_ORDER_SHOW where ORDERCODE = '%1'",
          "select CNAME || coalesce(CELLPHONE, '') from QEL_ORDER_CLIENT_SHOW where ORDERCODE = "
          "'%1'"})
        EXPECT_EQ(value(QString::fromLatin1(sql).arg(code)).toString(),
                  value(QString::fromLatin1(sql).arg(order.code)).toString())
            << sql;
    EXPECT_NE(state(), before);
}

// With a deposit covering the whole order, the original keeps as much as its remaining amount and
// the rest goes to the new order. For three seats at 380 the deposit is 1140; once two seats
// leave, the original has 380 due and 380 paid, the new order 760 due and 760 paid.
TEST_F(SeatMapAdapterTest, TheDepositStaysWithTheOriginalAsFarAsItsAmountCoversIt) {
    const Order order = reservedOrder(3);
    const QStringList seats = seatsOf(order.code);
    const double receivables = money("RECEIVABLES", "QEL_ORDER_SHOW", order.code);
    exec(QStringLiteral("update QEL_ORDER_SHOW set FOREBOOKMONEY = %1 where ORDERCODE = '%2'")
             .arg(receivables)
             .arg(order.code));
    const QString code = split(request(order.code, seats.mid(1)));
    ASSERT_EQ(code.size(), 8);
    const double left = money("RECEIVABLES", "QEL_ORDER_SHOW", order.code);
    EXPECT_NEAR(money("FOREBOOKMONEY", "QEL_ORDER_SHOW", order.code), left, 0.005);
    EXPECT_NEAR(money("FOREBOOKMONEY", "QEL_ORDER_SHOW", code),
                money("RECEIVABLES", "QEL_ORDER_SHOW", code), 0.005);
}

// Each case spoils a request that would otherwise be valid for the order's first seat, so the
// refusal can be traced to the change named in the case.
TEST_F(SeatMapAdapterTest, ARefusedSplitSaysNAndChangesNothing) {
    const Order order = reservedOrder(3);
    const QStringList seats = seatsOf(order.code);
    // The comparison with <> is not true for a null ORDERCODE, so this finds a seat held by
    // another order and not a free one.
    const QString foreignSeat =
        value(QStringLiteral("select min(SEATCODE) from QEL_SEAT_SHOW where ORDERCODE <> '%1'")
                  .arg(order.code))
            .toString();
    const QString freeSeat =
        value("select min(SEATCODE) from QEL_SEAT_SHOW where ORDERCODE is null").toString();
    struct Case {
        const char* what;
        // Gets the valid one-seat request and may edit parts of it or replace it entirely.
        std::function<void(Request&)> change;
    };
    // The lambdas capture the order and the seat lists by reference, which holds because they run
    // in the loop below while these locals still exist.
    const std::vector<Case> cases = {
        {"every seat", [&](Request& r) { r = request(order.code, seats); }},
        {"no seat", [&](Request& r) { r = request(order.code, {}); }},
        {"a seat of another order",
         [&](Request& r) {
             // The code list, the seat rows and the count are raised to two seats together, so
             // they agree with each other and the foreign seat is what is left to object to. The
             // borrowed price level keeps the counts at one row.
             r.codes = codeList({seats[0], foreignSeat});
             r.seats.rows.append({foreignSeat.toLongLong(), r.seats.rows[0][1]});
             r.counts.rows[0][3] = 2;
         }},
        {"a free seat",
         [&](Request& r) {
             // Built like the case above, but the added seat belongs to no order at all.
             r.codes = codeList({seats[0], freeSeat});
             r.seats.rows.append({freeSeat.toLongLong(), r.seats.rows[0][1]});
             r.counts.rows[0][3] = 2;
         }},
        {"a list that is not quoted codes", [&](Request& r) { r.codes = seats[0]; }},
        {"SQL in the list", [&](Request& r) { r.codes = codeList({seats[0] + "') or ('1'='1"}); }},
        {"the same seat twice",
         [&](Request& r) {
             // The seat rows and the count still describe a single seat, so two codes face one
             // row.
             r.codes = codeList({seats[0], seats[0]});
         }},
        {"seat rows naming other seats", [&](Request& r) { r.seats.rows[0][0] = seats[1]; }},
        {"a count that is not the seats'", [&](Request& r) { r.counts.rows[0][3] = 2; }},
        {"more money than the level holds", [&](Request& r) { r.counts.rows[0][4] = 1e6; }},
        {"negative money", [&](Request& r) { r.counts.rows[0][4] = -1.0; }},
        {"an order row of another seat count",
         [&](Request& r) { r.order.rows[0][r.order.fieldIndex("SEATCOUNT")] = order.seats + 1; }},
        {"an order row of another show",
         [&](Request& r) { r.order.rows[0][r.order.fieldIndex("PRODUCTCODE")] = "PD000002"; }},
        {"no order row", [&](Request& r) { r.order.rows.clear(); }},
    };
    // Taken once for the whole loop, since no case may change anything.
    const QString before = state();
    for (const Case& c : cases) {
        // Built anew for each case so that one case's changes do not carry over into the next.
        Request r = request(order.code, seats.mid(0, 1));
        c.change(r);
        EXPECT_EQ(split(r), "N") << c.what;
        EXPECT_EQ(state(), before) << c.what;
    }
    // An order no longer reserved (tickets taken meanwhile).
    const Request r = request(order.code, seats.mid(0, 1));
    exec(QStringLiteral("update QEL_ORDER_SHOW set ORDERSTATUS = 'A' where ORDERCODE = '%1'")
             .arg(order.code));
    // Taken after the status update, so the comparison covers the refused split alone.
    const QString taken = state();
    EXPECT_EQ(split(r), "N");
    EXPECT_EQ(state(), taken);
}

TEST_F(SeatMapAdapterTest, TwoWorkstationsSplittingTheSameSeatsAtOnceMoveThemOnce) {
    const Order order = reservedOrder(3);
    const QStringList seats = seatsOf(order.code);
    // Built before the race, so both stations send the same picture of the order, in which the
    // seat has not been moved yet.
    const Request sent = request(order.code, seats.mid(0, 1));
    const double receivables = money("RECEIVABLES", "QEL_ORDER_SHOW", order.code);
    // Sized in advance, so each station writes to an element of its own and the vector does not
    // grow during the race.
    std::vector<QString> codes(2);
    const Race result = race(database.settings(), 2, 1, [&](TosORBClient& client, int s, int) {
        codes[size_t(s)] = split(sent, client);
        return codes[size_t(s)] != "N";
    });
    for (const std::string& error : result.errors)
        ASSERT_EQ(error, "");
    // A station counts as won when its answer was not "N"; a sum of 1 means that one split went
    // through and the other was refused.
    EXPECT_EQ(result.won[0][0] + result.won[1][0], 1);
    const QString code = codes[0] == "N" ? codes[1] : codes[0];
    EXPECT_EQ(seatsOf(code), seats.mid(0, 1));
    EXPECT_EQ(seatsOf(order.code), seats.mid(1));
    // Looks for copies of the order by what a split carries over, the show and the creation time,
    // under a higher code and with seats. Exactly one shows that the refused station left no
    // second order behind.
    EXPECT_EQ(count(QStringLiteral("select count(*) from QEL_ORDER_SHOW where SEATCOUNT > 0 and "
                                   "ORDERCODE > '%1' and PRODUCTCODE = '%2' and CREATETIME = "
                                   "(select CREATETIME from QEL_ORDER_SHOW where ORDERCODE = '%1')")
                        .arg(order.code, order.product)),
              1);
    // The two amounts still add up to the old total, so the money was taken from the original
    // once.
    EXPECT_NEAR(money("RECEIVABLES", "QEL_ORDER_SHOW", code) +
                    money("RECEIVABLES", "QEL_ORDER_SHOW", order.code),
                receivables, 0.005);
}

TEST_F(SeatMapAdapterTest, TwoWorkstationsSplittingDifferentOrdersGetCodesOfTheirOwn) {
    // More than one price level is allowed here, because this test does not edit the counts and
    // moves a single seat from each order.
    QSqlQuery q(database.db());
    ASSERT_TRUE(q.exec("select o.ORDERCODE from QEL_ORDER_SHOW o where o.ORDERSTATUS = 'B' and "
                       "o.ISSUITE = 'N' and o.SEATCOUNT >= 2 order by o.ORDERCODE"));
    QStringList orders;
    // next() runs before the size is tested, so with more than two matches the loop stops on a
    // third row with the query still open.
    while (q.next() && orders.size() < 2)
        orders << q.value(0).toString();
    q.finish(); // an open read would keep this connection on the old state
    ASSERT_EQ(orders.size(), 2);
    std::vector<Request> sent;
    for (const QString& order : orders)
        sent.push_back(request(order, seatsOf(order).mid(0, 1)));
    std::vector<QString> codes(2);
    const Race result = race(database.settings(), 2, 1, [&](TosORBClient& client, int s, int) {
        codes[size_t(s)] = split(sent[size_t(s)], client);
        return codes[size_t(s)] != "N";
    });
    for (const std::string& error : result.errors)
        ASSERT_EQ(error, "");
    // The orders have no seat in common, so neither station may be refused.
    EXPECT_EQ(result.won[0][0] + result.won[1][0], 2);
    EXPECT_NE(codes[0], codes[1]);
    // Turns the quoted list that was sent back into plain codes, which shows that each new order
    // got the seats of its own request.
    for (int s = 0; s < 2; ++s)
        EXPECT_EQ(seatsOf(codes[size_t(s)]), *parseCodeList(sent[size_t(s)].codes));
}

} // namespace

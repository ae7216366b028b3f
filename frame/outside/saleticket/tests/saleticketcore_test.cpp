/*
 * Tests the rules for handling and cancelling an order, and the cancellation itself, against a
 * test database. The method is mostly comparison: tables are turned into sorted lists of text
 * before and after a call, leaving out the columns that may change, and must then be equal. The
 * rule tests ask the core about a show directly, the others cancel orders and read the rows back.
 * Cases that alter the data in conflicting ways each get a database of their own, and the core has
 * to be connected to it before the call. The last test lets two stations cancel the same orders at
 * once.
 */
#include "outside/saleticket/saleticketcore.h"
#include "testsupport/printqstring.h"

#include "adapterfixture.h"
#include "core/datetimetext.h"

#include <array>
#include <gtest/gtest.h>
#include <QSqlRecord>
#include <set>

using namespace qel;
using namespace qel::saleticket;
using namespace qel::test;

namespace {

// The earliest moment of the current day. A show set to this time has begun at whatever hour the
// tests run, yet its day has not passed.
QString todayStart() {
    return dayStartText(QDate::currentDate());
}

// The rows of `table` that meet `where`, each as one text, without the columns
// named in `without`: what must stay as it was.
QStringList tableRows(QSqlDatabase& db, const QString& table,
                      const QString& where = QStringLiteral("1 = 1"),
                      const QStringList& without = {}) {
    // The condition goes into the statement as it stands; the default is true for each row and so
    // reads the whole table.
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("select * from %1 where %2").arg(table, where)))
        << table.toStdString();
    QStringList out;
    while (q.next()) {
        QStringList values;
        const QSqlRecord record = q.record();
        // Each value carries its column name, so a value that moves from one column to another
        // shows as a change. Names are compared without regard to case, because a driver may
        // report them in either.
        for (int i = 0; i < record.count(); ++i)
            if (!without.contains(record.fieldName(i), Qt::CaseInsensitive))
                values << record.fieldName(i).toUpper() + '=' + q.value(i).toString();
        out << values.join('|');
    }
    // The query sets no order, so the texts are sorted to make two readings comparable.
    out.sort();
    return out;
}

// Every row a cancellation may touch, as a whole.
QStringList everything(QSqlDatabase& db) {
    // The tables are read in a fixed sequence and each part is sorted on its own, so equal data
    // gives equal lists.
    QStringList all;
    for (const char* table : {"QEL_ORDER_SHOW", "QEL_SEAT_SHOW", "QEL_ORDER_CLIENT_SHOW",
                              "QEL_ORDER_DISCOUNT_SHOW", "QEL_REPORT_SHOW", "QEL_PRODUCT"})
        all << tableRows(db, QLatin1String(table));
    return all;
}

class SaleTicketCoreTest : public AdapterTest {
protected:
    QStringList rows(const QString& table, const QString& where = QStringLiteral("1 = 1"),
                     const QStringList& without = {}) {
        return tableRows(database.db(), table, where, without);
    }
    // Open orders of shows the head office may cancel (from tomorrow on, its own).
    QStringList openOrders(const QString& status, const QString& from) {
        // The status and origin pick the kind of order. Orders without seats are left out, as they
        // could not show that seats are freed, and sorting makes the choice repeatable.
        return firstColumn(database.db(),
                           QStringLiteral("select ORDERCODE from QEL_ORDER_SHOW where PRODUCTCODE"
                                          " in ('PD000005','PD000006','PD000007','PD000008') and"
                                          " ORDERSTATUS = '%1' and ORDERFROM = '%2' and"
                                          " SEATCOUNT > 0 order by ORDERCODE")
                               .arg(status, from));
    }
    // The seat codes joined with commas, ready for an "in (...)" condition. An order without seats
    // gives an empty text, which would make that condition invalid, so the caller checks first.
    QString seatList(const QString& order) {
        const QStringList seats = firstColumn(
            database.db(),
            QStringLiteral("select SEATCODE from QEL_SEAT_SHOW where ORDERCODE = '%1'").arg(order));
        return seats.join(',');
    }
    QString status(const QString& order) {
        return value(QStringLiteral("select ORDERSTATUS from QEL_ORDER_SHOW where ORDERCODE = '%1'")
                         .arg(order))
            .toString();
    }
};

// Asks both rules about each show. They part in two cases: a show of another organisation and one
// begun today may still be handled but not cancelled.
TEST_F(SaleTicketCoreTest, ChecksFollowTheShowsStatusDayAndOwner) {
    struct Case {
        const char* name;
        const char* setup; // run first, when given
        const char* owner;
        const char* node;
        const char* show;
        TShowRule handle;
        TShowRule cancel;
    };
    const QString startedToday =
        QStringLiteral("update QEL_PRODUCT set HAPPENTIME = '%1' where PRODUCTCODE = 'PD000006'")
            .arg(todayStart());
    // The cases keep plain pointers to their texts, so this copy has to live as long as the table
    // below.
    const QByteArray started = startedToday.toUtf8();
    // All cases share the fixture's database and a setup is not undone. The one case with a setup
    // stands last and uses a show that no other case asks about.
    const std::vector<Case> cases = {
        {"own show tomorrow", nullptr, "01001", "01", "PD000005", TShowRule::Allowed,
         TShowRule::Allowed},
        {"played weeks ago", nullptr, "01001", "01", "PD000001", TShowRule::ShowDayPassed,
         TShowRule::ShowDayPassed},
        {"another organisation's show", nullptr, "01001", "01", "PD000009", TShowRule::Allowed,
         TShowRule::NotShowOwner},
        {"the organisation that owns it", nullptr, "02001", "01", "PD000009", TShowRule::Allowed,
         TShowRule::Allowed},
        {"not on sale yet", nullptr, "01001", "01", "PD000010", TShowRule::ShowNotOnSale,
         TShowRule::ShowNotOnSale},
        {"withdrawn", nullptr, "01001", "01", "PD000011", TShowRule::ShowNotOnSale,
         TShowRule::ShowNotOnSale},
        {"no such show", nullptr, "01001", "01", "PD999999", TShowRule::ShowNotFound,
         TShowRule::ShowNotFound},
        {"another node", nullptr, "01001", "02", "PD000005", TShowRule::ShowNotFound,
         TShowRule::ShowNotFound},
        {"begun today", started.constData(), "01001", "01", "PD000006", TShowRule::Allowed,
         TShowRule::ShowStarted},
    };
    TSaleTicketCore core;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setup)
            exec(QString::fromUtf8(c.setup));
        const QString context = loginContext(QLatin1String(c.owner), QLatin1String(c.node));
        const QString show = QLatin1String(c.show);
        EXPECT_EQ(core.HandleRule(context, show), c.handle);
        EXPECT_EQ(core.CancelRule(context, show), c.cancel);
        // The yes-or-no forms must agree with the rules: true for Allowed and false for each other
        // result.
        EXPECT_EQ(core.CanHandleOrder(context, show), c.handle == TShowRule::Allowed);
        EXPECT_EQ(core.CanCancelOrder(context, show), c.cancel == TShowRule::Allowed);
    }
}

// Cancels one order of each kind and compares the tables in two parts, the order's own rows and
// all others. Orders from "2" must end as "C", those from "3" as "U".
TEST_F(SaleTicketCoreTest, CancelFreesTheOrdersSeatsAndChangesNothingElse) {
    struct Case {
        const char* status;
        const char* from;
        const char* cancelled;
    };
    for (const Case& c :
         {Case{"B", "2", "C"}, Case{"R", "2", "C"}, Case{"N", "3", "U"}, Case{"R", "3", "U"}}) {
        SCOPED_TRACE(std::string(c.status) + " from " + c.from);
        const QStringList orders = openOrders(QLatin1String(c.status), QLatin1String(c.from));
        ASSERT_FALSE(orders.isEmpty()) << "the demo has such an order";
        const QString order = orders.first();
        // Read before the cancellation, which clears the order code on the seats. Afterwards they
        // can be found by their seat codes alone.
        const QString seats = seatList(order);
        ASSERT_FALSE(seats.isEmpty());
        const QString mine = QStringLiteral("ORDERCODE = '%1'").arg(order);
        const QString notMine = QStringLiteral("ORDERCODE <> '%1'").arg(order);
        const QString mySeats = QStringLiteral("SEATCODE in (%1)").arg(seats);
        const QString otherSeats = QStringLiteral("SEATCODE not in (%1)").arg(seats);

        const QStringList otherOrders = rows("QEL_ORDER_SHOW", notMine);
        // The status is the one column of the order that may change, so it is left out here and
        // checked by itself.
        const QStringList myOrder = rows("QEL_ORDER_SHOW", mine, {"ORDERSTATUS"});
        const QStringList untouchedSeats = rows("QEL_SEAT_SHOW", otherSeats);
        // Freeing a seat changes these two columns and no others. The rest of the seat's row must
        // stay the same.
        const QStringList mySeatRows = rows("QEL_SEAT_SHOW", mySeats, {"STATUS", "ORDERCODE"});
        QStringList rest;
        for (const char* t :
             {"QEL_ORDER_CLIENT_SHOW", "QEL_ORDER_DISCOUNT_SHOW", "QEL_REPORT_SHOW"})
            rest << rows(QLatin1String(t));

        EXPECT_EQ(TSaleTicketCore().CancelForeBook(loginContext(), order),
                  TCancelForeBook_Result::Success);

        EXPECT_EQ(status(order), QLatin1String(c.cancelled));
        // The number of seats is the number of commas plus one: "11,12,13" has two commas and
        // stands for three seats.
        EXPECT_EQ(count(QStringLiteral("select count(*) from QEL_SEAT_SHOW where %1 and STATUS ="
                                       " 'F' and ORDERCODE is null")
                            .arg(mySeats)),
                  seats.count(',') + 1);
        EXPECT_EQ(rows("QEL_ORDER_SHOW", notMine), otherOrders);
        EXPECT_EQ(rows("QEL_ORDER_SHOW", mine, {"ORDERSTATUS"}), myOrder);
        EXPECT_EQ(rows("QEL_SEAT_SHOW", otherSeats), untouchedSeats);
        EXPECT_EQ(rows("QEL_SEAT_SHOW", mySeats, {"STATUS", "ORDERCODE"}), mySeatRows);
        // Read in the same sequence of tables as before, since the two lists are compared entry by
        // entry.
        QStringList restAfter;
        for (const char* t :
             {"QEL_ORDER_CLIENT_SHOW", "QEL_ORDER_DISCOUNT_SHOW", "QEL_REPORT_SHOW"})
            restAfter << rows(QLatin1String(t));
        EXPECT_EQ(restAfter, rest);
    }
}

// One open order, spoiled in a different way for each case. The result must name the reason, and
// the tables must be the same before and after the call.
TEST_F(SaleTicketCoreTest, CancelRefusedChangesNothing) {
    const QString order = openOrders("B", "2").value(0);
    ASSERT_FALSE(order.isEmpty());
    const QString show =
        value(QStringLiteral("select PRODUCTCODE from QEL_ORDER_SHOW where ORDERCODE = '%1'")
                  .arg(order))
            .toString();
    // The order code goes in for %1 and the new status for %2, both in one arg call in each case.
    const QString orderSet =
        QStringLiteral("update QEL_ORDER_SHOW set ORDERSTATUS = '%2' where ORDERCODE = '%1'");
    // The show is filled in here. %2 stays open, and the next arg call puts the case's own change
    // there.
    const QString showSet =
        QStringLiteral("update QEL_PRODUCT set %2 where PRODUCTCODE = '%1'").arg(show);
    struct Case {
        const char* name;
        QString setup;
        QString context;
        QString order;
        TCancelForeBook_Result expected;
    };
    // A show of yesterday is refused because its day has passed, one set to the start of today
    // because it has begun. The cases below use both, to keep the two results apart.
    const QString yesterday = dayStartText(QDate::currentDate().addDays(-1));
    const std::vector<Case> cases = {
        {"collected", orderSet.arg(order, "A"), loginContext(), order,
         TCancelForeBook_Result::OrderCollected},
        {"cancelled", orderSet.arg(order, "C"), loginContext(), order,
         TCancelForeBook_Result::OrderCancelled},
        {"cancelled online", orderSet.arg(order, "U"), loginContext(), order,
         TCancelForeBook_Result::OrderCancelled},
        {"unknown state", orderSet.arg(order, "X"), loginContext(), order,
         TCancelForeBook_Result::OrderNotOpen},
        {"show played", showSet.arg("HAPPENTIME = '" + yesterday + "'"), loginContext(), order,
         TCancelForeBook_Result::ShowDayPassed},
        {"show begun", showSet.arg("HAPPENTIME = '" + todayStart() + "'"), loginContext(), order,
         TCancelForeBook_Result::ShowStarted},
        {"not our show", showSet.arg("PRODUCTOWNERGROUP = '02001'"), loginContext(), order,
         TCancelForeBook_Result::NotShowOwner},
        {"not on sale", showSet.arg("STATUS = 3"), loginContext(), order,
         TCancelForeBook_Result::ShowNotOnSale},
        {"show gone", QStringLiteral("delete from QEL_PRODUCT where PRODUCTCODE = '%1'").arg(show),
         loginContext(), order, TCancelForeBook_Result::ShowNotFound},
        {"another node",
         {},
         loginContext("01001", "02"),
         order,
         TCancelForeBook_Result::OrderNotFound},
        {"no such order", {}, loginContext(), "99999999", TCancelForeBook_Result::OrderNotFound},
    };
    // One core serves all cases. Connecting each new database before the call is what directs it
    // there.
    TSaleTicketCore core;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase fresh;
        fresh.connectORB();
        ASSERT_NO_FATAL_FAILURE(runSetUp(fresh.db(), c.setup));
        // Taken after the setup, which has changed rows itself, so that only the cancellation is
        // measured.
        const QStringList before = everything(fresh.db());
        EXPECT_EQ(core.CancelForeBook(c.context, c.order), c.expected);
        EXPECT_EQ(everything(fresh.db()), before);
    }
}

TEST_F(SaleTicketCoreTest, EveryResultHasAClearTextOfItsOwn) {
    std::set<QString> texts;
    // Runs through the values from 0 to NotShowOwner, so a result added behind that one would not
    // be covered. A text with the words for "error code" counts as a general one and fails.
    for (int r = 0; r <= int(TCancelForeBook_Result::NotShowOwner); ++r) {
        const QString text = _ResultSaleTicketCoreMsg(TCancelForeBook_Result(r));
        EXPECT_FALSE(text.contains(QStringLiteral("错误代码"))) << r;
        texts.insert(text);
    }
    // Equal texts fall together in the set, so the size is right only if each result has its own.
    EXPECT_EQ(int(texts.size()), int(TCancelForeBook_Result::NotShowOwner) + 1);
}

// Two workstations cancel the same orders at the same moment: each order is
// cancelled once, the other station is told so, the seats are free once.
TEST_F(SaleTicketCoreTest, TwoWorkstationsCancellingTheSameOrderOneSucceeds) {
    // Either kind may supply the orders. Six are needed, one per round of the race.
    QStringList orders = openOrders("B", "2") + openOrders("N", "3");
    orders = orders.mid(0, 6);
    ASSERT_EQ(orders.size(), 6);
    int seats = 0;
    // Counted before the race, as the orders have no seats afterwards. The sum is what the number
    // of free seats must grow by.
    for (const QString& o : orders)
        seats += seatList(o).count(',') + 1;
    const int freeBefore = count("select count(*) from QEL_SEAT_SHOW where STATUS = 'F'");

    std::array<std::vector<TCancelForeBook_Result>, 2> results;
    // Sized in advance, so that each station writes to its own elements. The starting value is
    // neither of the two results expected, so a round left out would be noticed.
    for (auto& r : results)
        r.assign(size_t(orders.size()), TCancelForeBook_Result::OrderNotFound);
    const Race race = test::race(
        database.settings(), 2, int(orders.size()), [&](TosORBClient& client, int s, int r) {
            results[size_t(s)][size_t(r)] =
                TSaleTicketCore(client).CancelForeBook(loginContext(), orders[r]);
            return results[size_t(s)][size_t(r)] == TCancelForeBook_Result::Success;
        });
    for (const std::string& error : race.errors)
        EXPECT_EQ(error, "");
    for (int r = 0; r < orders.size(); ++r) {
        SCOPED_TRACE(orders[r].toStdString());
        EXPECT_EQ(race.won[0][size_t(r)] + race.won[1][size_t(r)], 1);
        // The result of the station that did not win. It means something only when the sum above
        // is 1.
        const auto loser = race.won[0][size_t(r)] ? results[1][size_t(r)] : results[0][size_t(r)];
        EXPECT_EQ(loser, TCancelForeBook_Result::OrderCancelled);
        EXPECT_NE(status(orders[r]), "B");
        EXPECT_EQ(seatList(orders[r]), "");
    }
    // Checked over the whole table, so a seat freed by mistake in another order would show too:
    // with 100 free before and 18 in these orders, 118 must be free now.
    EXPECT_EQ(count("select count(*) from QEL_SEAT_SHOW where STATUS = 'F'"), freeBefore + seats);
}

} // namespace

// The order review's units on the demo node: its query against the rows it must
// find, the review states, and the approval statement with its transaction, node
// and quoting; two reviewers at once on PostgreSQL.
#include "core/datetimetext.h"
#include "pipe/broker.h"
#include "reviewtest.h"
#include "testsupport/snapinscreentest.h"
#include "testsupport/testsupport.h"
#include "Uorderapprovecommon.h"

#include <atomic>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <set>
#include <thread>

using namespace qel;
using namespace qel::orderreview;
using namespace qel::test;

namespace {

// Runs the review's units on the demo database without a screen. The login sits in the shared
// _odrHContext: SetUp fills it, a test overwrites it to act as another user, and TearDown empties
// it so that no login carries over into the next test.
class OrderApproveUnits : public SnapInDatabaseTest {
protected:
    void SetUp() override {
        SnapInDatabaseTest::SetUp();
        // Set after the base SetUp; the searches and approvals below go through this shared
        // context.
        _odrHContext = demoLogin();
    }
    void TearDown() override {
        orderdesk::FinalizeOrderUnits();
        _odrHContext = TQELContext();
    }

    // Reduces the rows to their codes, so that a search and a plain query can be compared without
    // regard to row order.
    Codes codesOf(const TodrHOrderInfoList& list) const {
        Codes codes;
        for (const auto& order : list)
            codes.insert(order->OrderCode);
        return codes;
    }
    Codes fromDatabase(const QString& where) { return reviewableOrders(database.db(), where); }
    QString approvalOf(const QString& code, const QString& node = QStringLiteral("01")) {
        return test::approvalOf(database.db(), code, node);
    }
    // Orders of the 48-hour list, in code order.
    QStringList awaiting(int n) {
        // Queried afresh on each call, so orders approved or moved earlier in the same test no
        // longer appear.
        const Codes all = fromDatabase(within48Hours());
        QStringList codes(all.begin(), all.end());
        // A short list fails the test but does not stop it, and mid() then returns fewer than n
        // codes; a caller that depends on the exact number asserts it itself.
        EXPECT_GE(codes.size(), n);
        return codes.mid(0, n);
    }
    // Copies an order into another node (same code) or under a new code.
    void copyOrder(const QString& code, const QString& node, const QString& newCode) {
        // The source row is read from node 01. The approving group and user are not copied, so a
        // copy of an awaiting order starts as "Y//". Quotes in the new code are doubled: Q'000001
        // is written as 'Q''000001'.
        exec(QStringLiteral(
                 "insert into QEL_ORDER_SHOW (NODECODE, ORDERCODE, PRODUCTCODE, SALECLASSCODE,"
                 " ORDERFROM, ORDERSTATUS, SEATCOUNT, RECEIVABLES, CREATEGROUP, CREATEUSER,"
                 " CREATETIME, ISAPPROVE) select '%2', '%3', PRODUCTCODE, SALECLASSCODE, ORDERFROM,"
                 " ORDERSTATUS, SEATCOUNT, RECEIVABLES, CREATEGROUP, CREATEUSER, CREATETIME,"
                 " ISAPPROVE from QEL_ORDER_SHOW where NODECODE = '01' and ORDERCODE = '%1'")
                 .arg(code, node, QString(newCode).replace("'", "''")));
    }
};

// Each case pairs a search condition with a hand-written where clause for the same orders; the
// search must return the codes that the clause finds.
TEST_F(OrderApproveUnits, TheQueryFindsWhatEachReviewStateAndConditionAsksFor) {
    const QString someShow =
        scalar(database.db(), "select min(PRODUCTCODE) from QEL_ORDER_SHOW where ISAPPROVE = 'Y'")
            .toString();
    const QString someOrder = awaiting(1).value(0);
    // The fill function runs on a condition already set to scope A, so a case states only what it
    // changes.
    struct Case {
        const char* what;
        std::function<void(TOrderApproveSearchCondition&)> fill;
        QString where;
    };
    const Case cases[] = {
        {"the 48-hour list ignores the window it is given",
         [](TOrderApproveSearchCondition& c) {
             // State "D" is the 48-hour list. The window given with it covers one day in the year
             // 2000, so the result would differ from the recent orders if the window were applied.
             c.ApproveState = "D";
             c.IgnoreApproveState = false;
             c.IgnoreOrderTime = false;
             c.BeginOrderTime = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
             c.EndOrderTime = QDateTime(QDate(2000, 1, 2), QTime(0, 0));
         },
         within48Hours()},
        {"all awaiting review",
         [](TOrderApproveSearchCondition& c) {
             c.ApproveState = "Y";
             c.IgnoreApproveState = false;
         },
         "o.ISAPPROVE = 'Y'"},
        {"all reviewed",
         [](TOrderApproveSearchCondition& c) {
             c.ApproveState = "P";
             c.IgnoreApproveState = false;
         },
         "o.ISAPPROVE = 'P'"},
        {"every order, whatever its flag", [](TOrderApproveSearchCondition&) {}, "1 = 1"},
        {"a show and a window",
         [&](TOrderApproveSearchCondition& c) {
             // The show codes are handed over already quoted, while OrderCode below is given bare.
             c.ProductCodes = QLatin1Char('\'') + someShow + QLatin1Char('\'');
             c.IgnoreProduct = false;
             c.IgnoreOrderTime = false;
             c.BeginOrderTime = QDateTime(QDate::currentDate().addDays(-10), QTime(0, 0));
             // The window includes both ends, as the >= and <= of the expected clause show.
             c.EndOrderTime = QDateTime(QDate::currentDate(), QTime(23, 59, 59));
         },
         QStringLiteral("o.PRODUCTCODE = '%1' and o.CREATETIME >= '%2 00:00:00'"
                        " and o.CREATETIME <= '%3 23:59:59'")
             .arg(someShow, QDate::currentDate().addDays(-10).toString(Qt::ISODate),
                  QDate::currentDate().toString(Qt::ISODate))},
        {"one order code",
         [&](TOrderApproveSearchCondition& c) {
             c.OrderCode = someOrder;
             c.IgnoreOrderCode = false;
         },
         QStringLiteral("o.ORDERCODE = '%1'").arg(someOrder)},
        {"a code with quotes finds nothing and breaks nothing",
         [](TOrderApproveSearchCondition& c) {
             // Put between quotes unescaped, this would read ORDERCODE = '1' or '1'='1' and match
             // every order; as a literal it matches none.
             c.OrderCode = "1' or '1'='1";
             c.IgnoreOrderCode = false;
         },
         "1 = 0"},
        {"own group only, online orders too",
         [](TOrderApproveSearchCondition& c) {
             c.UserScope = "G";
             c.OtherGroupScope = 0;
             c.ScopeGroupCode = "01003";
         },
         "o.CREATEGROUP = '01003'"},
        {"the whole owner organisation",
         [](TOrderApproveSearchCondition& c) {
             c.UserScope = "C";
             // With scope "C" and -1 the group code stands for an owner: the owner's own orders
             // count as well as those of the groups under it.
             c.OtherGroupScope = -1;
             c.ScopeGroupCode = "02001";
         },
         "(g.OWNERCODE = '02001' or g.GROUPCODE = '02001')"},
        {"scope A is never restricted by group",
         [](TOrderApproveSearchCondition& c) {
             // The same group limits as in the "G" case, which must have no effect under scope
             // "A".
             c.UserScope = "A";
             c.OtherGroupScope = 0;
             c.ScopeGroupCode = "01003";
         },
         "1 = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TOrderApproveSearchCondition condition;
        condition.UserScope = QStringLiteral("A");
        condition.OwnerCode = QStringLiteral("01001");
        c.fill(condition);
        const auto found = SearchOrderHandlerInfoEx(condition);
        EXPECT_EQ(codesOf(*found), fromDatabase(c.where));
    }
    // Without online orders in the demo data, the group case could not show that they are
    // included.
    const Codes online = fromDatabase("o.ORDERFROM = '3'");
    EXPECT_FALSE(online.empty());
    // The review flag is the last column, after the desk's forty.
    TOrderApproveSearchCondition condition;
    EXPECT_TRUE(GetOrderInfoSQL(condition).contains(" o.FOREBOOKMONEY, o.ISAPPROVE from "));
}

TEST_F(OrderApproveUnits, EveryRowShowsItsReviewState) {
    // A fixed "now" makes the edge of the window exact to the second.
    const QDateTime now(QDate(2026, 12, 18), QTime(10, 0, 0));
    struct Case {
        QString flag;
        QDateTime created;
        QString shown;
    };
    // The window includes its edge: created on 16 December at 10:00:00 an order is still "待审核",
    // one second earlier it is "未审核". An order without a creation time counts as old, and a flag
    // other than "Y" or "P" has no name.
    const Case cases[] = {
        {"Y", now.addSecs(-kReviewWindowSecs), QStringLiteral("待审核")}, // exactly 48 hours
        {"Y", now.addSecs(-kReviewWindowSecs - 1), QStringLiteral("未审核")},
        {"Y", now, QStringLiteral("待审核")},
        {"Y", QDateTime(), QStringLiteral("未审核")},
        {"P", now, QStringLiteral("已审核")},
        {"N", now, QString()},
        {"", now, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.flag + " " + c.created.toString()).toStdString());
        EXPECT_EQ(GetOrderApproveDisplayName(OrderApproveStateOf(c.flag, c.created, now)), c.shown);
    }

    // Bound from the rows: recent awaiting orders "待审核", older ones "未审核".
    TOrderApproveSearchCondition every;
    every.UserScope = QStringLiteral("A");
    const auto orders = SearchOrderHandlerInfoEx(every);
    const Codes recent = fromDatabase(within48Hours());
    const Codes reviewed = fromDatabase("o.ISAPPROVE = 'P'");
    int older = 0;
    for (const auto& order : *orders) {
        SCOPED_TRACE(order->OrderCode.toStdString());
        // The two sets from the database decide first. Rows outside both are either counted as
        // older awaiting orders or must show an empty state.
        if (recent.count(order->OrderCode))
            EXPECT_EQ(order->ApproveStateName, QStringLiteral("待审核"));
        else if (reviewed.count(order->OrderCode))
            EXPECT_EQ(order->ApproveStateName, QStringLiteral("已审核"));
        else if (order->ApproveStateName == QStringLiteral("未审核"))
            ++older;
        else
            EXPECT_EQ(order->ApproveStateName, QString());
    }
    // At least one older order is needed, or the "未审核" branch would have gone untested.
    EXPECT_GT(older, 0);
}

TEST_F(OrderApproveUnits, ABatchIsApprovedWholeInTheUsersNodeOrNotAtAll) {
    const QStringList batch = awaiting(20);
    // The call below passes 20 as the size of the batch, so a shorter list must stop the test
    // here.
    ASSERT_EQ(batch.size(), 20);
    // Another group and user than SetUp's, so the stored reviewer must come from the current
    // context. approvalOf() gives flag, group and user, here "P/01002/zhangwei".
    _odrHContext = demoLogin(QStringLiteral("C"), QStringLiteral("01002"));
    _odrHContext.UserCode = QStringLiteral("zhangwei");
    EXPECT_TRUE(odrHDataProvider().OrderApprove_Pass(batch, 20));
    for (const QString& code : batch)
        EXPECT_EQ(approvalOf(code), "P/01002/zhangwei") << code.toStdString();

    // One order of the next batch was reviewed meanwhile: nothing of it changes.
    const QStringList next = awaiting(4);
    // Only the flag changes, which is enough to take the order out of the awaiting ones; next[1]
    // is therefore left out of the "Y//" check below.
    exec(QStringLiteral("update QEL_ORDER_SHOW set ISAPPROVE = 'P' where ORDERCODE = '%1'")
             .arg(next[1]));
    EXPECT_FALSE(odrHDataProvider().OrderApprove_Pass(next, 4));
    for (const QString& code : {next[0], next[2], next[3]})
        EXPECT_EQ(approvalOf(code), "Y//") << code.toStdString();
    // A retry without it succeeds.
    EXPECT_TRUE(odrHDataProvider().OrderApprove_Pass({next[0], next[2], next[3]}, 3));
    EXPECT_EQ(approvalOf(next[0]), "P/01002/zhangwei");

    // The same code in another node is never touched, and alone it is no batch.
    const QString code = awaiting(1).value(0);
    // Node 02 now holds an awaiting order with the same code, so an update by code alone would
    // change both rows.
    copyOrder(code, QStringLiteral("02"), code);
    EXPECT_TRUE(odrHDataProvider().OrderApprove_Pass({code}, 1));
    EXPECT_EQ(approvalOf(code, QStringLiteral("02")), "Y//");
    const QString elsewhere = awaiting(2).value(1);
    exec(QStringLiteral("update QEL_ORDER_SHOW set NODECODE = '02' where NODECODE = '01' and "
                        "ORDERCODE = '%1'")
             .arg(elsewhere));
    // The order still awaits review, but in node 02; the user's node has no row for it, so the
    // batch is refused.
    EXPECT_FALSE(odrHDataProvider().OrderApprove_Pass({elsewhere}, 1));
    EXPECT_EQ(approvalOf(elsewhere, QStringLiteral("02")), "Y//");

    // Codes are quoted like every literal; an empty batch sends nothing.
    copyOrder(awaiting(1).value(0), QStringLiteral("01"), QStringLiteral("Q'000001"));
    // Spliced raw into a list such as in ('...'), this code would close the list and add a
    // condition that is true for every row.
    EXPECT_FALSE(odrHDataProvider().OrderApprove_Pass({QStringLiteral("x') or ('1'='1")}, 1));
    EXPECT_TRUE(odrHDataProvider().OrderApprove_Pass({QStringLiteral("Q'000001")}, 1));
    EXPECT_EQ(approvalOf(QStringLiteral("Q'000001")), "P/01002/zhangwei");
    EXPECT_FALSE(odrHDataProvider().OrderApprove_Pass({}, 0));
}

// A reviewer on a thread of its own, with its own connection, as a second
// workstation is.
struct Reviewer {
    // The provider keeps working with this context and the thread captures "this", so a Reviewer
    // must stay in place until its thread is joined.
    TQELContext context;
    QStringList batch;
    ConnectionSettings settings;
    std::atomic<int> result{-1}; // -1 running, 0 refused, 1 approved, 2 error
    std::thread thread;

    void start() {
        thread = std::thread([this] {
            try {
                // The client is created on the thread that uses it, since a Qt SQL connection may
                // be used only by the thread that opened it.
                TosORBClient client;
                client.SetSettings(settings);
                client.SetActive(true);
                TodrHDataProvider provider(&client, &context);
                result = provider.OrderApprove_Pass(batch, int(batch.size())) ? 1 : 0;
            } catch (const std::exception&) {
                // An exception leaving a thread function would end the whole test program, so it
                // becomes a result instead.
                result = 2;
            }
        });
    }
};

TEST_F(OrderApproveUnits, TwoReviewersAtOnceEachOrderIsReviewedOnceAndTheLoserIsTold) {
    if (!usingPostgres())
        GTEST_SKIP() << "a second workstation at the same moment needs the server";
    // Nine orders make two batches of five that overlap in one: orders 1 to 4 and orders 5 to 8,
    // each with order 0. The shared one stands first in one batch and last in the other.
    const QStringList orders = awaiting(9);
    const QString shared = orders[0];
    Reviewer first, second;
    first.context = demoLogin();
    first.batch = QStringList{shared} + orders.mid(1, 4);
    second.context = demoLogin(QStringLiteral("C"), QStringLiteral("01002"));
    second.context.UserCode = QStringLiteral("zhangwei");
    second.batch = orders.mid(5, 4) + QStringList{shared};
    first.settings = second.settings = database.settings();

    // Hold the shared order until both reviewers wait for it, then let them race.
    ASSERT_TRUE(database.db().transaction());
    // The row lock lasts until the commit below and makes both approvals wait at this order.
    exec(QStringLiteral("select ORDERCODE from QEL_ORDER_SHOW where ORDERCODE = '%1' for update")
             .arg(shared));
    first.start();
    second.start();
    QElapsedTimer waited;
    waited.start();
    int waiting = 0;
    // Ends after 20 seconds at the latest, so the lock is released even if a reviewer never
    // arrives.
    while (waiting < 2 && waited.elapsed() < 20000) {
        QThread::msleep(20);
        // Within a transaction PostgreSQL may keep showing the first snapshot of its activity
        // view; without clearing it the count could stay at its first value.
        exec(QStringLiteral("select pg_stat_clear_snapshot()"));
        waiting =
            count(QStringLiteral("select count(*) from pg_stat_activity where "
                                 "wait_event_type = 'Lock' and datname = current_database()"));
    }
    // The commit must come before the joins, or they would wait for threads that wait for this
    // lock. The assertion on the count comes after the joins, because leaving the test with a
    // running thread would end the program.
    EXPECT_TRUE(database.db().commit());
    first.thread.join();
    second.thread.join();
    ASSERT_EQ(waiting, 2) << "the reviewers never met at the shared order";

    // One approved (1) and one refused (0) add up to 1; two approvals or an error (2) would not.
    ASSERT_EQ(first.result + second.result, 1) << first.result << " " << second.result;
    const Reviewer& winner = first.result == 1 ? first : second;
    const Reviewer& loser = first.result == 1 ? second : first;
    const QString by =
        QStringLiteral("P/%1/%2").arg(winner.context.GroupCode, winner.context.UserCode);
    for (const QString& code : winner.batch)
        EXPECT_EQ(approvalOf(code), by) << code.toStdString();
    // The loser's other four orders were free to be approved, so "Y//" shows that its whole batch
    // was undone.
    for (const QString& code : loser.batch) {
        if (code == shared)
            continue;
        EXPECT_EQ(approvalOf(code), "Y//") << code.toStdString();
    }
}

} // namespace

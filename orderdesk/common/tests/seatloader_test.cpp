// The background seat loader on SQLite and PostgreSQL: its answers, and stopping it
// while a query runs.

#include "orderfixture.h"
#include "UAsyncGetSeatInfo.h"

#include "pipe/broker.h"

#include <atomic>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

using namespace qel;
using namespace qel::orderdesk;
using namespace ordertest;

namespace {

// Drives the background seat loader against a real database and checks who gets its answers, on
// which thread, and what happens when it is destroyed during a query. SetUp adds the fixture and
// three seats, connects the ORB and sets the global context. A test then requests seats through
// GetSeatInfo and waits in qWaitFor, which keeps the event loop running so that queued answers can
// arrive. The stopping tests use the query hook to be certain that a query has begun before they
// destroy the loader.
class SeatLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        addFixture(db.db());
        insertSeat(db.db(), "Z0000001", 9002, 1, 2, "1", 4, 2);
        insertSeat(db.db(), "Z0000001", 9001, 1, 1, "1", 2, 2);
        insertSeat(db.db(), "Z0000001", 9003, 2, 5, "2", 10, 4);
        db.connectORB();
        _odrHContext = demoContext();
    }
    // The context is global and would otherwise carry over into the next test.
    void TearDown() override { _odrHContext = TQELContext(); }

    // An order with so many seats that loading them takes a while.
    void addLargeOrder(int seats) {
        // Seat numbers and positions are small integers: keep them in range.
        const QString values = QStringLiteral(
            "select '01', 'ZP000001', 'ZS01', 1, 1, 90000000 + n, n % 30000, 'B', 'N', '1',"
            " n % 30000, 1, 'Z0000006'");
        // Both forms supply n from 1 to the requested count, by generate_series on PostgreSQL and
        // by a recursive query on SQLite. In "n % 30000" a space follows the percent sign, so
        // arg() replaces %1 alone.
        const QString select =
            db.dialect() == Dialect::PostgreSQL
                ? values + QStringLiteral(" from generate_series(1, %1) as n")
                : QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s"
                                 " where n < %1) ") +
                      values + QStringLiteral(" from s");
        exec(db.db(),
             QStringLiteral("insert into QEL_SEAT_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE,"
                            " FLOORNO, ROWNO, SEATCODE, SEATNO, STATUS, KIND, PRICELEVEL,"
                            " X, Y, ORDERCODE) ") +
                 select.arg(seats));
    }

    test::TestDatabase db;
};

TEST_F(SeatLoaderTest, HandsTheListToItsReceiverOnTheReceiversThread) {
    TAsyncGetSeatInfo loader;
    QObject receiver;
    std::unique_ptr<TodrHSeatInfoList> received;
    QThread* ranOn = nullptr;
    bool answered = false;
    loader.GetSeatInfo(
        "01", "Z0000001",
        [&](std::unique_ptr<TodrHSeatInfoList> list) {
            received = std::move(list);
            ranOn = QThread::currentThread();
            answered = true;
        },
        &receiver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    // The receiver was created on the main thread, so the answer must run there and not on the
    // loader's worker.
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    ASSERT_NE(received, nullptr);
    ASSERT_EQ(received->Count(), 3);
    EXPECT_EQ(received->Items(0)->SeatCode, "9001");
    EXPECT_EQ(received->Items(2)->RowName, QStringLiteral("2排"));
    EXPECT_DOUBLE_EQ(received->Items(0)->Price, 180.0);
}

TEST_F(SeatLoaderTest, WithoutAReceiverTheEventRunsOnTheWorkerAndEveryRequestIsAnswered) {
    TAsyncGetSeatInfo loader;
    // Without a receiver the callbacks run on the worker while this thread reads the results,
    // hence the atomics.
    std::atomic<int> answers{0};
    std::atomic<bool> offMainThread{true};
    std::atomic<int> seatsOfFirst{-1};
    QThread* const main = QThread::currentThread();
    for (const char* order : {"Z0000001", "Z0000002", "Z0000001"})
        loader.GetSeatInfo("01", order, [&, order](std::unique_ptr<TodrHSeatInfoList> list) {
            if (QThread::currentThread() == main)
                offMainThread = false;
            if (QByteArray(order) == "Z0000001" && list)
                seatsOfFirst = list->Count();
            // Counted last, so that once the wait sees 3 the other results have been stored.
            ++answers;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 3; }, 10000));
    EXPECT_TRUE(offMainThread);
    EXPECT_EQ(seatsOfFirst, 3);
}

TEST_F(SeatLoaderTest, AReceiverThatIsGoneHearsNothing) {
    TAsyncGetSeatInfo loader;
    bool lateCall = false;
    bool answered = false;
    auto gone = std::make_unique<QObject>();
    loader.GetSeatInfo(
        "01", "Z0000001", [&](std::unique_ptr<TodrHSeatInfoList>) { lateCall = true; }, gone.get());
    // The receiver is destroyed right after the request, before this thread has run its event loop
    // again, so no queued answer can have reached it.
    gone.reset();
    QObject receiver;
    loader.GetSeatInfo(
        "01", "Z0000002", [&](std::unique_ptr<TodrHSeatInfoList>) { answered = true; }, &receiver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    // Delivers whatever is still queued, so that a late call would show up before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(lateCall);
}

TEST_F(SeatLoaderTest, AFailedQueryIsToldAndAnsweredWithoutAList) {
    const ConnectionSettings working = ORB().Settings();
    ConnectionSettings broken;
    broken.dialect = Dialect::SQLite;
    broken.path = QStringLiteral("/nonexistent/folder/none.db");
    ORB().SetActive(false);
    ORB().SetSettings(broken);
    // The loader is built while the broken settings are in place and they are restored at once.
    // The failure expected below therefore depends on the loader taking its settings when it is
    // constructed.
    TAsyncGetSeatInfo loader;
    ORB().SetSettings(working);

    QObject receiver;
    QString failedOrder;
    // With the receiver as context, the slot runs on the receiver's thread, so failedOrder needs
    // no locking.
    QObject::connect(&loader, &TAsyncGetSeatInfo::SeatInfoFailed, &receiver,
                     [&](const QString& order, const QString&) { failedOrder = order; });
    bool answered = false;
    bool gotList = true;
    loader.GetSeatInfo(
        "01", "Z0000001",
        [&](std::unique_ptr<TodrHSeatInfoList> list) {
            gotList = list != nullptr;
            answered = true;
        },
        &receiver);
    // Waits for both the signal and the callback, so the test does not depend on which comes
    // first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered && !failedOrder.isEmpty(); }, 10000));
    EXPECT_FALSE(gotList);
    EXPECT_EQ(failedOrder, "Z0000001");
}

TEST_F(SeatLoaderTest, StopsWhileALongQueryRunsAndDropsItsAnswer) {
    addLargeOrder(100000);
    QObject receiver;
    bool called = false;
    QElapsedTimer timer;
    {
        // The loader lives in this block alone: the closing brace destroys it while the query is
        // running, and the timer started just before measures how long that takes.
        TAsyncGetSeatInfo loader(5000);
        std::atomic<bool> running{false};
        loader.setQueryStartedHook([&](const QString&) { running = true; });
        loader.GetSeatInfo(
            "01", "Z0000006", [&](std::unique_ptr<TodrHSeatInfoList>) { called = true; },
            &receiver);
        ASSERT_TRUE(QTest::qWaitFor([&] { return running.load(); }, 10000));
        timer.start();
    }
    // The first 5000 is the loader's own timeout, the second is slack for a slow machine.
    EXPECT_LT(timer.elapsed(), 5000 + 5000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);

    // The seats do load when the loader is left alone.
    TAsyncGetSeatInfo loader(30000);
    // 0 means no answer yet. A missing list is stored as -1, which ends the wait at once and fails
    // the comparison instead of running into the time limit.
    int count = 0;
    loader.GetSeatInfo(
        "01", "Z0000006",
        [&](std::unique_ptr<TodrHSeatInfoList> list) { count = list ? list->Count() : -1; },
        &receiver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count != 0; }, 60000));
    EXPECT_EQ(count, 100000);
}

TEST_F(SeatLoaderTest, AQueryBlockedByALockEndsWithinTheTimeoutWhenStopping) {
    if (db.dialect() != Dialect::PostgreSQL)
        GTEST_SKIP() << "SQLite readers are never blocked by a writer in WAL mode";
    QObject receiver;
    bool called = false;
    auto loader = std::make_unique<TAsyncGetSeatInfo>(1500);
    // First connect the worker, then take the table away from it.
    bool ready = false;
    loader->GetSeatInfo(
        "01", "Z0000002", [&](std::unique_ptr<TodrHSeatInfoList>) { ready = true; }, &receiver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 10000));
    exec(db.db(), "begin");
    // This mode conflicts even with a plain select, so the next seat query has to wait until the
    // transaction ends.
    exec(db.db(), "lock table QEL_SEAT_SHOW in access exclusive mode");
    std::atomic<bool> blocked{false};
    // The hook compares the order code, so the flag stands for the request made after the lock was
    // taken.
    loader->setQueryStartedHook([&](const QString& order) { blocked = order == "Z0000001"; });
    loader->GetSeatInfo(
        "01", "Z0000001", [&](std::unique_ptr<TodrHSeatInfoList>) { called = true; }, &receiver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocked.load(); }, 10000));
    QElapsedTimer timer;
    timer.start();
    loader.reset();
    // Read before the rollback: the loader has to finish while the lock is still held, not because
    // it was released.
    const qint64 elapsed = timer.elapsed();
    exec(db.db(), "rollback");
    // The upper bound is the timeout of 1500 plus slack. The lower bound shows that destruction
    // did not simply return at once.
    EXPECT_LT(elapsed, 1500 + 5000);
    EXPECT_GT(elapsed, 500); // it did wait for the blocked query
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

} // namespace

#include "core/errors.h"
#include "pipe/dbpipe.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace qel;

// The database server restarts while the program runs: the calls after it work
// without restarting the program.
TEST(Reconnect, CallsAfterAServerRestartSucceed) {
    if (!test::usingPostgres())
        GTEST_SKIP() << "an SQLite file has no server to restart";
    test::TestDatabase database(test::TestDatabase::Schema);
    database.connectORB();
    TCADBPipe2 pipe;
    ASSERT_EQ(pipe.GetData(QString(), "select count(*) from QEL_PAYMODE").rows.size(), 1);

    ASSERT_TRUE(test::restartPostgres()) << "QEL_TEST_PG_CTL / QEL_TEST_PG_DATA name no server";
    // A read runs again on a new connection by itself.
    EXPECT_EQ(pipe.GetData(QString(), "select count(*) from QEL_PAYMODE").rows.size(), 1);

    ASSERT_TRUE(test::restartPostgres());
    // A write is never repeated: the first says the connection was lost, the next works.
    const QString write = QStringLiteral("update QEL_PAYMODE set CNAME = CNAME");
    try {
        pipe.ExecSQL(QString(), write);
        ADD_FAILURE() << "no error";
    } catch (const ConnectionLostError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("与数据库的连接已中断，请重试"));
    }
    EXPECT_NO_THROW(pipe.ExecSQL(QString(), write));
}

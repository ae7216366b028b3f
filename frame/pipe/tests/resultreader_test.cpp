#include "core/errors.h"
#include "pipe/resultreader.h"
#include "pipe/serverside.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <QSqlQuery>

using namespace qel;

namespace {

class ResultReaderTest : public ::testing::Test {
protected:
    // An ASSERT inside exec leaves only exec, so a failed create does not stop the inserts below
    // it. The fatal failure still keeps the test body from running.
    void SetUp() override {
        exec("create table T_ALL (ID integer primary key, CODE varchar(8), BODY text, "
             "PRICE double precision, AMOUNT numeric(10,2), SMALL smallint, BIG bigint, "
             "FLAG boolean, WHEN_TEXT varchar(19))");
        // 9000000000 lies above the 32-bit limit of 2147483647, so a reader that cut BIG down to
        // an int would show up here.
        exec("insert into T_ALL values (1, 'A', '节目单''s', 12.5, 3.25, 2, 9000000000, true, "
             "'2026-12-18 19:30:00')");
        exec("insert into T_ALL values (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
        // The empty strings stand beside the NULLs of row 2: a reader that confuses the two fails
        // the NULL check on CODE or BODY.
        exec("insert into T_ALL values (3, '', '', -0.5, -1, -2, -9000000000, false, '')");
    }
    void exec(const char* sql) {
        QSqlQuery q(database.db());
        ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql;
    }
    // The packet as Qt's driver gives it.
    DataPacket throughQt(const QString& sql) {
        QSqlQuery q(database.db());
        // Both settings must come before exec, because they govern how the result is fetched and
        // converted. The precision policy asks for numbers such as AMOUNT as doubles rather than
        // as strings.
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        return queryPacket(q);
    }
    test::TestDatabase database{test::TestDatabase::Empty};
};

bool isNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// The one intended difference: a PostgreSQL bigint is a qlonglong, where Qt's driver
// makes a qulonglong of values from 0 on.
bool sameType(const QVariant& native, const QVariant& qt) {
    // The exception works one way only: BIG 9000000000 may be LongLong here and ULongLong from Qt,
    // but the reverse fails. For -9000000000 both sides must give LongLong.
    if (native.metaType() == qt.metaType())
        return true;
    return native.typeId() == QMetaType::LongLong && qt.typeId() == QMetaType::ULongLong;
}

} // namespace

// Every column type and shape the modules' statements have reads as Qt's driver reads
// it: field names, types and widths, and each value with its type and NULL-ness.
TEST_F(ResultReaderTest, ReadsWhatQtsDriverReads) {
    const struct {
        const char* sql;
        bool qtOnPostgres; // a column type read by Qt's driver there
    } statements[] = {
        {"select * from T_ALL order by ID", false},
        {"select ID, CODE as \"Quoted\", BODY, ID + 1 as NEXT, 'lit' as L, PRICE * 2 as P2, "
         "cast(AMOUNT as varchar(10)) as A from T_ALL order by ID",
         false},
        {"select count(*) as N, sum(PRICE) as S, max(CODE) as M from T_ALL", false},
        {"select coalesce(CODE, 'none') as C, case when FLAG then 'Y' else 'N' end as F "
         "from T_ALL order by ID",
         false},
        {"select a.CODE, b.CODE from T_ALL a left join T_ALL b on b.ID = a.ID + 1 order by a.ID",
         false},
        {"select ID, CODE from T_ALL where ID > 100", false},
        {"select NULL as NONE_AT_ALL, ID from T_ALL order by ID", false},
        {"select cast('2026-12-18' as date) as D, ID from T_ALL order by ID", true},
    };
    for (const auto& statement : statements) {
        const QString sql = QString::fromUtf8(statement.sql);
        // Asks only whether readRows takes the statement itself. The date column on PostgreSQL is
        // the one case where it must decline; on SQLite the same statement must be read natively.
        const bool native = detail::readRows(database.db(), sql).has_value();
        EXPECT_EQ(native, !(statement.qtOnPostgres && test::usingPostgres())) << statement.sql;
        const DataPacket qt = throughQt(sql);
        const DataPacket got = queryPacket(database.db(), sql);
        // Fatal, because the loops below index both packets by Qt's field count. The row count is
        // fatal for the same reason. The statement with ID > 100 has no rows, so it checks the
        // fields alone.
        ASSERT_EQ(got.fields.size(), qt.fields.size()) << statement.sql;
        for (int c = 0; c < qt.fields.size(); ++c) {
            EXPECT_EQ(got.fields[c].name, qt.fields[c].name) << statement.sql;
            EXPECT_EQ(int(got.fields[c].type), int(qt.fields[c].type))
                << statement.sql << " " << qt.fields[c].name.toStdString();
            EXPECT_EQ(got.fields[c].size, qt.fields[c].size) << statement.sql;
        }
        ASSERT_EQ(got.rowCount(), qt.rowCount()) << statement.sql;
        for (int r = 0; r < qt.rowCount(); ++r) {
            for (int c = 0; c < qt.fields.size(); ++c) {
                const QVariant a = got.value(r, c);
                const QVariant b = qt.value(r, c);
                EXPECT_TRUE(sameType(a, b))
                    << statement.sql << " row " << r << " column " << c << ": "
                    << a.metaType().name() << " / " << b.metaType().name();
                // NULL-ness is compared apart from the values, and the values only where Qt has
                // one. An empty string against a NULL is therefore reported here.
                EXPECT_EQ(isNull(a), isNull(b)) << statement.sql << " row " << r << " column " << c;
                if (!isNull(b)) {
                    EXPECT_EQ(a, b) << statement.sql << " row " << r << " column " << c;
                }
            }
        }
    }
}

// The second case would match all three rows if it were pasted into the SQL text, as '1'='1' is
// true; bound as a value it matches no CODE. The NULL parameter matches nothing either, not even
// row 2, since CODE = NULL is never true in SQL.
TEST_F(ResultReaderTest, ParametersBindAsQtBindsThem) {
    const struct {
        QVariantList parameters;
        int rows;
    } cases[] = {
        {{QStringLiteral("A")}, 1},
        {{QStringLiteral("x' or '1'='1")}, 0},
        {{QVariant()}, 0},
        {{QVariant::fromValue<qlonglong>(1)}, 0}, // a number against text: no row matches
    };
    for (const auto& c : cases) {
        const std::optional<DataPacket> p =
            detail::readRows(database.db(), "select ID from T_ALL where CODE = ?", c.parameters);
        if (!p)
            continue; // a parameter type left to Qt's driver
        EXPECT_EQ(p->rowCount(), c.rows) << c.parameters.value(0).toString().toStdString();
    }
    // Unlike the loop above, this demands a native read of an integer and a double parameter. ID =
    // 3 finds row 3 and PRICE = 12.5 finds row 1, hence two rows.
    const std::optional<DataPacket> numbers =
        detail::readRows(database.db(), "select CODE from T_ALL where ID = ? or PRICE = ?",
                         {QVariant::fromValue<qlonglong>(3), 12.5});
    ASSERT_TRUE(numbers.has_value());
    EXPECT_EQ(numbers->rowCount(), 2);
}

// In SQLite the overflow comes at row 2: 2 - 9223372036854775807 - 3 is -9223372036854775808,
// whose abs does not fit in 64 bits. The error then arrives after a row was already delivered, and
// the reader must still throw and release the statement.
TEST_F(ResultReaderTest, BrokenStatementsGiveTheDatabasesMessageAndLeaveTheConnection) {
    try {
        detail::readRows(database.db(), "select NOSUCHCOLUMN from T_ALL");
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        // Compared without regard to case because PostgreSQL folds unquoted names to lower case,
        // while SQLite reports them as written.
        EXPECT_TRUE(e.message().contains("nosuchcolumn", Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    // A failure while rows arrive: the second row's value overflows.
    EXPECT_THROW(
        detail::readRows(database.db(),
                         "select abs(ID - 9223372036854775807 - 3) from T_ALL order by ID"),
        DatabaseError);
    const std::optional<DataPacket> after =
        detail::readRows(database.db(), "select count(*) from T_ALL");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->value(0, 0).toInt(), 3);
    // Qt's own queries on the connection are undisturbed.
    EXPECT_EQ(test::scalar(database.db(), "select CODE from T_ALL where ID = 1").toString(), "A");
}

// Statements that differ only in their quoted values share one plan on PostgreSQL;
// each still gets its own rows, quotes, typed literals and escapes included, also
// after the server forgot what it had planned.
TEST_F(ResultReaderTest, StatementsOfOneShapeGetTheirOwnRows) {
    // Rows 4 and 5 give the literals below something to find: BODY holds O'Brien with a single
    // quote, and 100% is the only text with a percent sign, which the escaped pattern must match
    // literally.
    exec("insert into T_ALL (ID, CODE, BODY) values (4, 'B', 'O''Brien'), (5, 'C', '100%')");
    const struct {
        const char* sql;
        int rows;
    } statements[] = {
        {"select ID from T_ALL where CODE = 'A'", 1},
        {"select ID from T_ALL where CODE = 'B'", 1},
        {"select ID from T_ALL where CODE = 'none'", 0},
        {"select ID from T_ALL where BODY = 'O''Brien'", 1},
        {"select ID from T_ALL where CODE in ('A', 'B', 'C')", 3},
        {"select ID from T_ALL where CODE in ('A', 'C')", 2},
        {"select ID from T_ALL where BODY like '%\\%%' escape '\\'", 1},
        {"select ID from T_ALL where BODY like '%x%' escape '\\'", 0},
        {"select ID, 'shown' as S from T_ALL where CODE = 'C'", 1},
        {"select ID from T_ALL where WHEN_TEXT >= '2026-12-18 00:00:00' and "
         "WHEN_TEXT <= '2026-12-18 23:59:59'",
         1},
    };
    // On PostgreSQL each round after the first starts with no plans on the server, so the reader
    // must recover from plans it used before. Within a round, the first three statements share a
    // shape but must return 1, 1 and 0 rows.
    for (int round = 0; round < 3; ++round) {
        for (const auto& statement : statements) {
            const DataPacket got = queryPacket(database.db(), QString::fromUtf8(statement.sql));
            const DataPacket qt = throughQt(QString::fromUtf8(statement.sql));
            // Both packets are held against the written count, so a mistake common to both ways
            // does not pass as agreement.
            ASSERT_EQ(got.rowCount(), statement.rows) << statement.sql;
            ASSERT_EQ(qt.rowCount(), statement.rows) << statement.sql;
            for (int r = 0; r < got.rowCount(); ++r)
                for (int c = 0; c < got.fields.size(); ++c)
                    EXPECT_EQ(got.value(r, c), qt.value(r, c)) << statement.sql;
        }
        // The ten statements have seven shapes: CODE = takes three of them and the LIKE pattern
        // two, while the other five stand alone. The IN lists with three and two values count as
        // different shapes. The view lists the plans of the current session only.
        if (test::usingPostgres()) {
            // One plan per shape, not per statement.
            EXPECT_EQ(test::scalar(database.db(), "select count(*) from pg_prepared_statements "
                                                  "where name like 'qel_shape_%'")
                          .toInt(),
                      7);
            // The server forgets every plan of the session; the next ones plan again.
            exec("deallocate all");
        }
    }
}

// Two connections read the database as of one moment: what a third commits after the
// first exported its snapshot is seen by neither, and a snapshot the server does not
// know reads nothing instead of failing, leaving the connection usable.
TEST_F(ResultReaderTest, ASharedSnapshotIsTheMomentItWasTakenOnBothConnections) {
    if (!test::usingPostgres())
        GTEST_SKIP() << "snapshots are shared between PostgreSQL sessions";
    DatabaseConnection second(database.settings(), QStringLiteral("reader_second"));
    DatabaseConnection third(database.settings(), QStringLiteral("reader_third"));
    const QString count = QStringLiteral("select count(*) as N from T_ALL");
    const auto rowsOf = [](const std::optional<DataPacket>& p) {
        return p ? p->value(0, 0).toInt() : -1;
    };

    const std::optional<QByteArray> snapshot = detail::beginSharedSnapshot(database.db());
    ASSERT_TRUE(snapshot.has_value());
    ASSERT_TRUE(QSqlQuery(third.db())
                    .exec(QStringLiteral("insert into T_ALL (ID, CODE) values (4, 'late')")));
    EXPECT_EQ(rowsOf(detail::readRowsInSnapshot(second.db(), count, *snapshot)), 3);
    EXPECT_EQ(rowsOf(detail::readRows(database.db(), count)), 3);
    EXPECT_EQ(rowsOf(detail::readRows(second.db(), count)), 4) << "outside the snapshot";
    detail::endSharedSnapshot(database.db());
    EXPECT_EQ(rowsOf(detail::readRows(database.db(), count)), 4);

    EXPECT_FALSE(detail::readRowsInSnapshot(second.db(), count, "00000003-0000FFFF-1"));
    EXPECT_EQ(rowsOf(detail::readRows(second.db(), count)), 4);
    EXPECT_FALSE(detail::postgresInTransaction(second.db()));
    // Inside a transaction of its own a connection exports nothing.
    ASSERT_TRUE(database.db().transaction());
    EXPECT_FALSE(detail::beginSharedSnapshot(database.db()));
    database.db().rollback();
}

// While rows are on their way the caller's work is done with the rows come so far,
// each of them as it will be in the packet.
TEST_F(ResultReaderTest, WorkWhileRowsArriveSeesTheRowsComeSoFar) {
    if (!test::usingPostgres())
        GTEST_SKIP() << "only PostgreSQL's rows come over a connection";
    // Each row takes the server a while, and is long enough to fill the server's
    // send buffer in a few rows (it sends nothing before).
    const QString slowPerRow =
        QStringLiteral("select g as N, 'row ' || g || repeat(' ', 3000) as T"
                       " from generate_series(1, 40) g where pg_sleep(0.002)::text = ''");
    int calls = 0, lastSeen = 0;
    bool inOrder = true;
    const RowsArriving whileWaiting = [&](const DataPacket& soFar) {
        ++calls;
        const int n = soFar.rowCount();
        inOrder = inOrder && n >= lastSeen && soFar.fields.size() == 2;
        for (int r = lastSeen; r < n; ++r)
            inOrder = inOrder && soFar.value(r, 0).toInt() == r + 1 &&
                      soFar.value(r, 1).toString().trimmed() == QStringLiteral("row %1").arg(r + 1);
        lastSeen = n;
        return false;
    };
    const std::optional<DataPacket> rows =
        detail::readRows(database.db(), slowPerRow, {}, whileWaiting);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->rowCount(), 40);
    EXPECT_GT(calls, 0);
    EXPECT_GT(lastSeen, 0);
    EXPECT_LT(lastSeen, 40) << "called before the last row came";
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(rows->value(39, 1).toString().trimmed(), "row 40");
}

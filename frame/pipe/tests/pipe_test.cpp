#include "core/errors.h"
#include "core/sqltext.h"
#include "pipe/dbpipe.h"
#include "pipe/masterdetail.h"
#include "pipe/resultreader.h"
#include "pipe/sidereader.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

using namespace qel;

namespace {

// Three items and three lines, on whose counts many tests rely: node 01 has items A and B, node 02
// has an A of its own. The shared code A shows up a statement that forgets NODECODE.
class PipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        exec("create table T_ITEM (NODECODE varchar(2) not null, CODE varchar(8) not null, "
             "CNAME varchar(200), AMOUNT integer, PRICE double precision, "
             "primary key (NODECODE, CODE))");
        exec("create table T_LINE (NODECODE varchar(2), CODE varchar(8), LINENO integer, NOTE "
             "varchar(20))");
        exec("insert into T_ITEM values ('01', 'A', '节目单', 5, 12.5)");
        exec("insert into T_ITEM values ('01', 'B', 'T恤', 2, 80)");
        exec("insert into T_ITEM values ('02', 'A', 'other node', 1, 1)");
        exec("insert into T_LINE values ('01', 'A', 2, 'a2')");
        exec("insert into T_LINE values ('01', 'A', 1, 'a1')");
        exec("insert into T_LINE values ('02', 'A', 1, 'other')");
        // Connects ORB() once the tables are there; the tests' pipes read and write through it.
        database.connectORB();
    }
    // A failed ASSERT returns from this helper only: the test is marked as failed but continues
    // after the call.
    void exec(const char* sql) {
        QSqlQuery q(database.db());
        ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql;
    }
    test::TestDatabase database{test::TestDatabase::Empty};
};

// An empty change set over the five columns of T_ITEM. The values of each ChangeRow must follow
// this order, as they are found by position. Field types stay at their default, because
// applyChangeSet only asks whether a field is a nested dataset.
ChangeSet itemChanges() {
    ChangeSet delta;
    for (const char* name : {"NODECODE", "CODE", "CNAME", "AMOUNT", "PRICE"}) {
        FieldDef def;
        def.name = QString::fromLatin1(name);
        delta.fields.append(def);
    }
    return delta;
}

} // namespace

TEST_F(PipeTest, GetDataGivesFieldsTypesAndRows) {
    TCADBPipe pipe;
    const DataPacket p = pipe.GetData(QString(), "select CODE, CNAME, AMOUNT, PRICE from T_ITEM "
                                                 "where NODECODE = '01' order by CODE");
    ASSERT_EQ(p.fields.size(), 4);
    // The column is CNAME, so this also shows that fields are found in any letter case.
    EXPECT_EQ(p.fieldIndex("cname"), 1);
    EXPECT_EQ(p.fields[2].type, FieldType::Integer);
    // PRICE is declared "double precision", which Qt's SQLite driver reports as text; the packet
    // must say Float all the same.
    EXPECT_EQ(p.fields[3].type, FieldType::Float);
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0][1].toString(), QString::fromUtf8("节目单"));
    EXPECT_EQ(p.rows[0][2].toInt(), 5);
    EXPECT_DOUBLE_EQ(p.rows[0][3].toDouble(), 12.5);
}

TEST_F(PipeTest, AwkwardTextSurvivesTheQuotingHelper) {
    // Quotes, a backslash, LIKE wildcards, a line break, a character outside the 16-bit range and
    // a text filling varchar(200) exactly. The last one would turn the condition below into one
    // that is true for every row if its quotes were not doubled.
    const QStringList values = {
        "O'Brien",
        "''",
        "back\\slash",
        "100%_done",
        "line1\nline2",
        QString::fromUtf8("表情😀"),
        QString(200, QChar(0x5267)),
        "x' or '1'='1",
    };
    TCADBPipe2 pipe;
    for (int i = 0; i < values.size(); ++i) {
        const QString code = QStringLiteral("Q%1").arg(i);
        // The value goes through the helper twice, once to be stored and once to be compared.
        // Exactly one row found under the expected code means that both literals were read as the
        // same text.
        EXPECT_EQ(pipe.ExecSQL(QString(),
                               QStringLiteral("insert into T_ITEM (NODECODE, CODE, CNAME) values "
                                              "('01', %1, %2)")
                                   .arg(sqlLiteral(code), sqlLiteral(values[i]))),
                  1);
        const DataPacket p = pipe.GetData(
            QString(), QStringLiteral("select CODE, CNAME from T_ITEM where CNAME = %1")
                           .arg(sqlLiteral(values[i])));
        ASSERT_EQ(p.rows.size(), 1) << values[i].toStdString();
        EXPECT_EQ(p.rows[0][0].toString(), code);
        EXPECT_EQ(p.rows[0][1].toString(), values[i]) << "stored as given";
    }
    // Very long text of every awkward kind, into a column without a width.
    exec("create table T_NOTE (ID integer primary key, BODY text)");
    // The running length after each piece makes the pieces differ, so a lost, repeated or swapped
    // part of the text would be noticed.
    QString longText;
    while (longText.size() < 100000)
        longText += QString::fromUtf8("剧'\\%_\n😀\"") + QString::number(longText.size());
    EXPECT_EQ(
        pipe.ExecSQL(QString(),
                     QStringLiteral("insert into T_NOTE values (1, %1)").arg(sqlLiteral(longText))),
        1);
    const DataPacket note = pipe.GetData(QString(), "select BODY from T_NOTE where ID = 1");
    ASSERT_EQ(note.rows.size(), 1);
    EXPECT_EQ(note.rows[0][0].toString(), longText);
    // A like pattern whose user part is escaped matches literally.
    const DataPacket like = pipe.GetData(
        QString(), QStringLiteral("select CODE from T_ITEM where CNAME like '%%1%' escape '\\'")
                       .arg(sqlLikeEscape("%_")));
    // Index 3 of the list is "100%_done", the only name with a percent sign followed by an
    // underscore. Unescaped, the pattern would be %%_% and match every name of at least one
    // character.
    ASSERT_EQ(like.rows.size(), 1);
    EXPECT_EQ(like.rows[0][0].toString(), "Q3");
}

// The masters come as 01/A, 01/B and 02/A, with two, no and one line. Parameters are filled from
// the master column of the same name in any letter case: :NodeCode and :code take NODECODE and
// CODE.
TEST_F(PipeTest, MasterDetailCarriesEachMastersRowsInDetailOrder) {
    TTPDBPipe pipe(ORB());
    const DataPacket p = pipe.GetMasterDetailData(
        QString(), "select NODECODE, CODE, CNAME from T_ITEM order by NODECODE, CODE",
        "select LINENO, NOTE from T_LINE where NODECODE = :NodeCode and CODE = :code order by "
        "LINENO",
        "cdsLines");
    ASSERT_EQ(p.rows.size(), 3);
    const int nested = p.fieldIndex("CDSLINES");
    // The nested dataset is appended after the master's three columns, and its name too is found
    // in any letter case.
    ASSERT_EQ(nested, 3);
    EXPECT_EQ(p.fields[nested].type, FieldType::Dataset);
    // Each master row holds its details as a whole DataPacket inside a QVariant.
    const auto detail = [&](int row) { return p.rows[row][nested].value<DataPacket>(); };
    ASSERT_EQ(detail(0).rows.size(), 2);
    EXPECT_EQ(detail(0).rows[0][1].toString(), "a1");
    EXPECT_EQ(detail(0).rows[1][1].toString(), "a2");
    EXPECT_EQ(detail(1).rows.size(), 0);
    EXPECT_EQ(detail(1).fields.size(), 2); // an empty detail still knows its fields
    ASSERT_EQ(detail(2).rows.size(), 1);
    EXPECT_EQ(detail(2).rows[0][1].toString(), "other");

    // The master statement does not select NODECODE, so :NodeCode has no column to take its value
    // from. That is an error and not a null.
    EXPECT_THROW(pipe.GetMasterDetailData(QString(), "select CODE from T_ITEM",
                                          "select * from T_LINE where NODECODE = :NodeCode", "x"),
                 DatabaseError);
}

// A master column of text names the value of an integer detail column.
TEST_F(PipeTest, MasterDetailKeyOfAnotherTypeThanItsDetailColumn) {
    const DataPacket p = TCADBPipe().GetMasterDetailData(
        QString(),
        "select NODECODE, CODE, cast(AMOUNT - 3 as varchar(10)) as LNO from T_ITEM "
        "where NODECODE = '01' order by CODE",
        "select NOTE from T_LINE where NODECODE = :NodeCode and LINENO = :LNO order by NOTE",
        "cdsLines");
    ASSERT_EQ(p.rows.size(), 2);
    // The details are the last value of a master row, behind the columns of the master statement.
    const auto notes = [&](int row) {
        QStringList out;
        for (const QVariantList& r : p.rows[row].last().value<DataPacket>().rows)
            out << r[0].toString();
        return out;
    };
    // The text "2" has to find the integer LINENO 2, whose note is a2; B gives "-1", which no line
    // has.
    EXPECT_EQ(notes(0), QStringList{"a2"}); // A: 5 - 3
    EXPECT_EQ(notes(1), QStringList{});     // B: 2 - 3
}

TEST_F(PipeTest, SetDataAppliesInsertsEditsAndDeletesByKey) {
    // Each ChangeRow holds the kind of change, the original values and the current ones. An insert
    // has no originals and a delete has no current values. No key fields are passed to SetData, so
    // the rows have to be found by the table's primary key.
    ChangeSet delta = itemChanges();
    delta.rows.append({RowChange::Inserted, {}, {"01", "C", "海报", 9, 20.0}});
    delta.rows.append({RowChange::Modified,
                       {"01", "A", QString::fromUtf8("节目单"), 5, 12.5},
                       {"01", "A", QString::fromUtf8("节目单(新)"), 4, 12.5}});
    delta.rows.append({RowChange::Deleted, {"01", "B", "T恤", 2, 80.0}, {}});
    TCADBPipe().SetData(QString(), delta, "T_ITEM");

    // Node 01 had A and B; C was added and B deleted, which leaves A and C.
    EXPECT_EQ(
        test::scalar(database.db(), "select count(*) from T_ITEM where NODECODE = '01'").toInt(),
        2);
    EXPECT_EQ(
        test::scalar(database.db(), "select CNAME from T_ITEM where CODE = 'A' and NODECODE = '01'")
            .toString(),
        QString::fromUtf8("节目单(新)"));
    EXPECT_EQ(test::scalar(database.db(), "select AMOUNT from T_ITEM where CODE = 'C'").toInt(), 9);
    // The row of the other node with the same code was not touched.
    EXPECT_EQ(
        test::scalar(database.db(), "select CNAME from T_ITEM where NODECODE = '02'").toString(),
        "other node");
}

// Two good changes come before the bad one in each case, so the test tells a full rollback from a
// delta applied up to the failure. All cases share one database, and each relies on the one before
// having left it untouched.
TEST_F(PipeTest, FailedSetDataAppliesNothing) {
    struct Case {
        const char* what;
        ChangeRow bad;
    };
    const Case cases[] = {
        {"duplicate key", {RowChange::Inserted, {}, {"01", "B", "dup", 1, 1.0}}},
        {"edited row gone",
         {RowChange::Modified, {"01", "Z", "x", 1, 1.0}, {"01", "Z", "y", 1, 1.0}}},
        {"deleted row gone", {RowChange::Deleted, {"01", "Z", "x", 1, 1.0}, {}}},
    };
    for (const Case& c : cases) {
        ChangeSet delta = itemChanges();
        delta.rows.append({RowChange::Inserted, {}, {"01", "N", "new", 1, 1.0}});
        // The empty CNAME differs from the stored name, which does not matter: a delete matches on
        // the key alone.
        delta.rows.append({RowChange::Deleted, {"01", "A", "", 5, 12.5}, {}});
        delta.rows.append(c.bad);
        // The duplicate gives a DuplicateKeyError and the missing rows a RowChangedError; both are
        // kinds of DatabaseError.
        EXPECT_THROW(TCADBPipe().SetData(QString(), delta, "T_ITEM"), DatabaseError) << c.what;
        EXPECT_EQ(test::scalar(database.db(), "select count(*) from T_ITEM").toInt(), 3) << c.what;
        // The count above cannot tell by itself, since inserting N and deleting A also leaves
        // three rows. Two rows with code A, one for each node, prove that the delete was undone.
        EXPECT_EQ(
            test::scalar(database.db(), "select count(*) from T_ITEM where CODE = 'A'").toInt(), 2)
            << c.what;
    }
}

TEST_F(PipeTest, ExecSqlCountsChangedRows) {
    TCADBPipe2 pipe;
    // Node 01 has two items; a statement that matches nothing returns 0 and is no error.
    EXPECT_EQ(
        pipe.ExecSQL(QString(), "update T_ITEM set AMOUNT = AMOUNT + 1 where NODECODE = '01'"), 2);
    EXPECT_EQ(pipe.ExecSQL(QString(), "update T_ITEM set AMOUNT = 0 where CODE = 'none'"), 0);
}

TEST_F(PipeTest, BrokenStatementGivesTheDatabasesMessage) {
    TCADBPipe pipe;
    try {
        pipe.GetData(QString(), "select NOSUCHCOLUMN from T_ITEM");
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        // The letter case is ignored because PostgreSQL folds unquoted names to lower case in its
        // messages.
        EXPECT_TRUE(e.message().contains("nosuchcolumn", Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    // A broken detail statement, batched or not, gives its own message too.
    for (const char* detail :
         {"select NOSUCHDETAIL from T_LINE where CODE = :Code",
          "select NOSUCHDETAIL from T_LINE where CODE = :Code group by CODE"}) {
        try {
            pipe.GetMasterDetailData(QString(), "select CODE from T_ITEM", detail, "cdsLines");
            // ADD_FAILURE lets the loop go on to the next statement, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no error: " << detail;
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.message().contains("nosuchdetail", Qt::CaseInsensitive))
                << e.message().toStdString();
        }
    }
    // The connection is still usable afterwards.
    EXPECT_EQ(pipe.GetData(QString(), "select CODE from T_ITEM").rows.size(), 3);
}

// Needs no fixture, since no database is reached: nothing is expected to listen on port 1, and
// SQLite does not create a missing folder. The failed client must stay inactive, and a pipe on it
// must give the same kind of error when used.
TEST(Broker, UnreachableDatabaseIsAClearError) {
    TosORBClient client;
    client.SetHost(test::usingPostgres() ? "postgresql://qel@127.0.0.1:1/none"
                                         : "/nonexistent/folder/x.db");
    EXPECT_THROW(client.SetActive(true), DatabaseError);
    EXPECT_FALSE(client.Active());
    EXPECT_THROW(TCADBPipe(client).GetData(QString(), "select 1"), DatabaseError);
}

// A Qt database connection may only be used in the thread that created it, so the worker creates
// its client, uses it and destroys it all within its own function.
TEST_F(PipeTest, WorkerThreadUsesAConnectionOfItsOwn) {
    const QString host = ORB().Host();
    const int port = ORB().Port();
    int rows = -1;
    QString connectionOfWorker;
    // Host and port were read from ORB() in the main thread beforehand. The references stay valid
    // because the main thread waits for the worker, and the results are read only after that wait.
    QThread* worker = QThread::create([&] {
        TosORBClient client;
        client.SetHost(host);
        client.SetPort(port);
        client.SetActive(true);
        connectionOfWorker = client.database().connectionName();
        rows = TTPDBPipe(client)
                   .GetData(QString(), "select * from T_ITEM where NODECODE = '01'")
                   .rows.size();
    });
    worker->start();
    ASSERT_TRUE(worker->wait(30000));
    delete worker;
    EXPECT_EQ(rows, 2);
    EXPECT_NE(connectionOfWorker, ORB().database().connectionName());
}

// Whatever way the details are fetched, each master row must carry exactly what
// the detail statement gives for that row's values alone.
TEST_F(PipeTest, MasterDetailMatchesTheDetailStatementRunPerRow) {
    {
        QSqlQuery q(database.db());
        q.exec("begin");
        // Item i has i % 4 lines, numbered from 0. For i = 5 this gives code M5, name n'5, AMOUNT
        // 5, PRICE 2.5 and one line with LINENO 0. Masters without any line are thus mixed in with
        // the others.
        for (int i = 0; i < 1203; ++i) { // more masters than one batch
            const QString code = QStringLiteral("M%1").arg(i);
            q.exec(QStringLiteral("insert into T_ITEM values ('03', '%1', 'n''%2', %2, %3)")
                       .arg(code)
                       .arg(i)
                       .arg(i * 0.5));
            for (int l = 0; l < i % 4; ++l)
                q.exec(QStringLiteral("insert into T_LINE values ('03', '%1', %2, 'l%2')")
                           .arg(code)
                           .arg(l));
        }
        // The pipe reads through another connection, which sees the rows only once they are
        // committed.
        q.exec("commit");
    }
    // Each statement is awkward to fetch for many masters at once: a descending order, a parameter
    // used both as a column and in a condition, grouping, "select *", or ':code' inside a string,
    // which is text and no parameter. For a master without lines, the count with GROUP BY gives no
    // row, while the one without gives a single row with N = 0.
    const char* details[] = {
        "select LINENO, NOTE from T_LINE where NODECODE = :NODECODE and CODE = :CODE order by "
        "LINENO desc",
        "select l.NOTE, i.CNAME, :Amount as A from T_LINE l left join T_ITEM i on i.NODECODE = "
        "l.NODECODE "
        "and i.CODE = l.CODE where l.NODECODE = :NodeCode and l.CODE = :Code and l.LINENO < "
        ":Amount order by l.NOTE",
        "select count(*) as N from T_LINE where NODECODE = :NodeCode and CODE = :Code group by "
        "CODE",
        "select * from T_LINE where CODE = :code and NODECODE = :nodecode order by LINENO",
        "select NOTE from T_LINE where CODE = :code and NOTE <> ':code' order by 1",
        // Aggregates and window functions work over each master row's details alone.
        "select count(*) as N, sum(LINENO) as S from T_LINE "
        "where NODECODE = :NodeCode and CODE = :Code",
        "select NOTE, row_number() over (order by LINENO) as RN from T_LINE "
        "where NODECODE = :NodeCode and CODE = :Code order by LINENO",
        "select NOTE from T_LINE where NODECODE = :NodeCode and CODE = :Code "
        "order by count(*) over (), LINENO",
    };
    TCADBPipe pipe;
    const QString masterSql = "select NODECODE, CODE, AMOUNT from T_ITEM order by NODECODE, CODE";
    // Read by the same statement as the masters below. NODECODE and CODE are the primary key, so
    // the order has no ties and row r is the same item in both packets.
    const DataPacket masters = pipe.GetData(QString(), masterSql);
    for (const char* detailSql : details) {
        const DataPacket all =
            pipe.GetMasterDetailData(QString(), masterSql, detailSql, "cdsDetail");
        ASSERT_EQ(all.rows.size(), masters.rows.size()) << detailSql;
        // Takes 33 of the 1206 masters, rows 0 to 1184, because each one costs a query of its own.
        for (int r = 0; r < masters.rows.size(); r += 37) {
            // Builds the statement for one master by writing its values in place of the
            // parameters. The lookbehind in the :code pattern leaves the quoted ':code' alone, and
            // \b keeps a name from matching the start of a longer one.
            QString single = QString::fromUtf8(detailSql);
            single.replace(
                QRegularExpression(":nodecode\\b", QRegularExpression::CaseInsensitiveOption),
                sqlLiteral(masters.rows[r][0].toString()));
            single.replace(
                QRegularExpression("(?<!')(:code)\\b", QRegularExpression::CaseInsensitiveOption),
                sqlLiteral(masters.rows[r][1].toString()));
            single.replace(
                QRegularExpression(":amount\\b", QRegularExpression::CaseInsensitiveOption),
                QString::number(masters.rows[r][2].toInt()));
            const DataPacket expected = pipe.GetData(QString(), single);
            const DataPacket got = all.rows[r].last().value<DataPacket>();
            // The sizes are asserted first, because the loops below index both packets with the
            // same numbers. Values are compared as text, so a difference in type alone does not
            // count.
            ASSERT_EQ(got.fields.size(), expected.fields.size()) << detailSql;
            ASSERT_EQ(got.rows.size(), expected.rows.size()) << detailSql << " row " << r;
            for (int i = 0; i < got.rows.size(); ++i)
                for (int c = 0; c < got.fields.size(); ++c)
                    EXPECT_EQ(got.rows[i][c].toString(), expected.rows[i][c].toString())
                        << detailSql;
        }
    }
}

namespace {

// The server end of `victim` goes away, as in a restart or a killed session.
void killSession(QSqlDatabase& killer, QSqlDatabase& victim) {
    const QVariant pid = test::scalar(victim, "select pg_backend_pid()");
    test::scalar(killer, QStringLiteral("select pg_terminate_backend(%1)").arg(pid.toInt()));
}

} // namespace

TEST_F(PipeTest, ValuesWithBackslashesStayValuesWhateverTheSessionDefaults) {
    // A session that would read backslashes as escapes, asked for by the environment
    // and by the database's own settings: the pipe's connections refuse both.
    if (test::usingPostgres())
        exec(QStringLiteral("alter database %1 set standard_conforming_strings = off")
                 .arg(database.settings().database)
                 .toUtf8()
                 .constData());
    // libpq reads PGOPTIONS when it connects, so the variable has to be set before connectORB()
    // and can be put back right after it. The database setting above likewise applies only to
    // sessions opened later.
    const QByteArray previous = qgetenv("PGOPTIONS");
    qputenv("PGOPTIONS", "-c standard_conforming_strings=off");
    database.connectORB();
    qputenv("PGOPTIONS", previous);

    // As a literal this is 'x\'' or 1=1 --'. Read with backslash escapes, \' would be a quote
    // character and the next quote would end the string, leaving "or 1=1" as a condition true for
    // every row. Read as standard SQL it is one plain text that no item has as its name, so the
    // select finds 0 rows.
    const QString crafted = QStringLiteral("x\\' or 1=1 --");
    TCADBPipe2 pipe;
    EXPECT_EQ(pipe.GetData(QString(), QStringLiteral("select CODE from T_ITEM where CNAME = %1")
                                          .arg(sqlLiteral(crafted)))
                  .rows.size(),
              0);
    EXPECT_EQ(
        pipe.ExecSQL(QString(), QStringLiteral("update T_ITEM set CNAME = %1 where CODE = 'B'")
                                    .arg(sqlLiteral(crafted))),
        1);
    // The backslash and the quote must both come back, neither dropped nor doubled.
    EXPECT_EQ(test::scalar(database.db(), "select CNAME from T_ITEM where CODE = 'B'").toString(),
              crafted);

    // SQLite has no such setting, so the last check is for PostgreSQL alone.
    if (!test::usingPostgres())
        return;
    // A connection that has it off all the same is not used.
    QSqlQuery(ORB().database()).exec("set standard_conforming_strings = off");
    // The setting was switched off in the running session, so this check has to ask the connection
    // itself and not rely on how it was opened.
    EXPECT_THROW(ensureStandardStrings(ORB().database()), DatabaseError);
}

TEST_F(PipeTest, TextNoDatabaseStoresAsGivenIsRefusedWithAClearMessage) {
    const QString good = QString::fromUtf8("表情😀");
    // A NUL character, a high surrogate at the end, a low surrogate at the start, and a high
    // surrogate followed by an ordinary letter. `good` holds a complete surrogate pair and has to
    // pass.
    const QString cases[] = {
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QStringLiteral("end") + QChar(0xD800),
        QChar(0xDC00) + QStringLiteral("start"),
        QStringLiteral("x") + QChar(0xD83D) + QStringLiteral("y"),
    };
    for (const QString& text : cases) {
        try {
            sqlQuote(text);
            ADD_FAILURE() << "quoted";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8("无法保存的字符")))
                << e.message().toStdString();
        }
        // A bound value is refused the same way, before anything is stored.
        ChangeSet delta = itemChanges();
        // The valid row N comes first, so the count of 3 below also shows that N does not remain
        // when M is refused.
        delta.rows.append({RowChange::Inserted, {}, {"01", "N", good, 1, 1.0}});
        delta.rows.append({RowChange::Inserted, {}, {"01", "M", text, 1, 1.0}});
        try {
            TCADBPipe().SetData(QString(), delta, "T_ITEM");
            ADD_FAILURE() << "stored";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8("无法保存的字符")))
                << e.message().toStdString();
        }
        EXPECT_EQ(test::scalar(database.db(), "select count(*) from T_ITEM").toInt(), 3);
    }
    // Acceptable text without quotes comes back unchanged; sqlQuote does not put quotes around it.
    EXPECT_EQ(sqlQuote(good), good);
}

TEST_F(PipeTest, AnUpdateMatchesTheOriginalValuesOfWhatItChanges) {
    // Another workstation changed the row after this one loaded it.
    exec("update T_ITEM set AMOUNT = 7, PRICE = NULL where NODECODE = '01' and CODE = 'A'");
    // `stored` tells whether the update must go through or be refused with RowChangedError.
    struct Case {
        const char* what;
        ChangeRow row;
        bool stored;
    };
    const QString name = QString::fromUtf8("节目单");
    // The cases build on each other, starting from AMOUNT 7 and PRICE NULL. The first expects
    // AMOUNT 5 and finds no row. The second changes only CNAME, so its outdated AMOUNT and PRICE
    // are not compared. The third finds the null PRICE through IS NULL and sets 3.5. The fourth
    // still expects a null PRICE, finds 3.5 and is refused.
    const Case cases[] = {
        {"the same column as the other desk",
         {RowChange::Modified, {"01", "A", name, 5, 12.5}, {"01", "A", name, 6, 12.5}},
         false},
        {"another column",
         {RowChange::Modified, {"01", "A", name, 5, 12.5}, {"01", "A", "new", 5, 12.5}},
         true},
        {"a column that was null",
         {RowChange::Modified, {"01", "A", "new", 7, QVariant()}, {"01", "A", "new", 7, 3.5}},
         true},
        {"a column now null again",
         {RowChange::Modified, {"01", "A", "new", 7, QVariant()}, {"01", "A", "new", 7, 4.5}},
         false},
    };
    for (const Case& c : cases) {
        ChangeSet delta = itemChanges();
        delta.rows.append(c.row);
        if (c.stored) {
            EXPECT_NO_THROW(TCADBPipe().SetData(QString(), delta, "T_ITEM")) << c.what;
        } else {
            try {
                TCADBPipe().SetData(QString(), delta, "T_ITEM");
                ADD_FAILURE() << "stored: " << c.what;
            } catch (const RowChangedError& e) {
                // Only RowChangedError is caught, so another database error would leave the loop
                // and fail the test.
                EXPECT_EQ(e.message(), QString::fromUtf8("记录已被其他用户修改或删除"));
            }
        }
    }
    // The other desk's amount stands, beside this desk's name and price.
    EXPECT_EQ(test::scalar(database.db(),
                           "select AMOUNT from T_ITEM where NODECODE = '01' and CODE = 'A'")
                  .toInt(),
              7);
    EXPECT_EQ(
        test::scalar(database.db(), "select CNAME from T_ITEM where NODECODE = '01' and CODE = 'A'")
            .toString(),
        "new");
    EXPECT_DOUBLE_EQ(
        test::scalar(database.db(), "select PRICE from T_ITEM where NODECODE = '01' and CODE = 'A'")
            .toDouble(),
        3.5);
}

TEST_F(PipeTest, ALockedDatabaseIsReportedAsBusy) {
    if (test::usingPostgres())
        GTEST_SKIP() << "PostgreSQL locks rows, not the database";
    QSqlQuery lock(database.db());
    // Takes SQLite's write lock on the fixture's connection, so the pipes, which write through
    // another one, find the database locked.
    ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));
    // Tries both ways of writing, a single statement and a change set, as each has to report the
    // lock with the same exception.
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0)
                TCADBPipe2().ExecSQL(QString(), "update T_ITEM set AMOUNT = 0");
            else
                TCADBPipe().SetData(
                    QString(),
                    [] {
                        ChangeSet d = itemChanges();
                        d.rows.append({RowChange::Inserted, {}, {"01", "N", "n", 1, 1.0}});
                        return d;
                    }(),
                    "T_ITEM");
            ADD_FAILURE() << "written past the lock";
        } catch (const DatabaseBusyError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8("数据库正忙，请稍后重试"));
        }
    }
    ASSERT_TRUE(lock.exec("ROLLBACK"));
    // All three items are updated: the lock is gone, and the refused insert of N left no fourth
    // row.
    EXPECT_EQ(TCADBPipe2().ExecSQL(QString(), "update T_ITEM set AMOUNT = 0"), 3)
        << "retry succeeds";
}

TEST_F(PipeTest, ADroppedSessionIsOpenedAgain) {
    if (!test::usingPostgres())
        GTEST_SKIP() << "an SQLite file has no session to lose";
    // The fixture's connection ends the session of ORB() each time, so it stays usable itself for
    // the second kill.
    TCADBPipe2 pipe;
    // A read runs again on a new connection.
    killSession(database.db(), ORB().database());
    EXPECT_EQ(pipe.GetData(QString(), "select CODE from T_ITEM").rows.size(), 3);
    // A write is not repeated: it says so, and the next call works.
    killSession(database.db(), ORB().database());
    // When the connection is lost, the caller cannot know whether the statement took effect, so a
    // silent repeat could apply it twice. The caller is told and decides, and the following call
    // gets a new connection.
    EXPECT_THROW(pipe.ExecSQL(QString(), "update T_ITEM set AMOUNT = 1"), ConnectionLostError);
    EXPECT_EQ(pipe.ExecSQL(QString(), "update T_ITEM set AMOUNT = 1"), 3);
}

// Masters of every shape (many of them, repeated keys, NULL keys, a statement that
// cannot be run again alike, inside a transaction, keys from a statement of their own
// that gives others too) each get exactly the rows the detail statement gives for
// their own values.
TEST_F(PipeTest, MasterDetailOfEveryMasterShape) {
    {
        QSqlQuery q(database.db());
        q.exec("begin");
        for (int i = 0; i < 700; ++i) {
            const QString code = QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0'));
            q.exec(QStringLiteral("insert into T_ITEM values ('04', '%1', 'x', %2, 1)")
                       .arg(code)
                       .arg(i));
            for (int l = 0; l < i % 3; ++l)
                q.exec(QStringLiteral("insert into T_LINE values ('04', '%1', %2, 'n%2')")
                           .arg(code)
                           .arg(l));
        }
        q.exec("commit");
    }
    const char* detailSql = "select LINENO, NOTE from T_LINE where NODECODE = :NodeCode and "
                            "CODE = :Code order by LINENO desc";
    const struct {
        const char* what;
        const char* master;
        bool inTransaction;
        const char* keys = nullptr;
    } cases[] = {
        {"many masters, ordered", "select NODECODE, CODE from T_ITEM order by CODE desc", false},
        {"repeated keys",
         "select i.NODECODE, i.CODE, l.LINENO from T_ITEM i join T_LINE l on "
         "l.NODECODE = i.NODECODE and l.CODE = i.CODE order by i.CODE, l.LINENO",
         false},
        {"NULL keys",
         "select NODECODE, case when AMOUNT - 5 * (AMOUNT / 5) = 0 then null else CODE end as CODE "
         "from T_ITEM order by NODECODE, AMOUNT",
         false},
        {"limited", "select NODECODE, CODE from T_ITEM order by CODE limit 650", false},
        {"in a transaction", "select NODECODE, CODE from T_ITEM order by CODE", true},
        {"keys of their own", "select NODECODE, CODE from T_ITEM where AMOUNT >= 50 order by CODE",
         false, "select NODECODE, CODE from T_ITEM"},
    };
    TCADBPipe pipe;
    for (const auto& c : cases) {
        if (c.inTransaction) {
            ASSERT_TRUE(ORB().database().transaction());
        }
        const DataPacket masters = pipe.GetData(QString(), c.master);
        const DataPacket all = pipe.GetMasterDetailData(QString(), c.master, detailSql, "cdsLines",
                                                        QString::fromUtf8(c.keys));
        ASSERT_EQ(all.rowCount(), masters.rowCount()) << c.what;
        const int nested = all.fieldIndex("cdsLines");
        for (int r = 0; r < masters.rowCount(); ++r) {
            const QVariant code = masters.value(r, masters.fieldIndex("CODE"));
            const QString single =
                QStringLiteral("select LINENO, NOTE from T_LINE where NODECODE = %1 and CODE %2 "
                               "order by LINENO desc")
                    .arg(sqlLiteral(masters.value(r, 0).toString()),
                         code.isNull() ? QStringLiteral("= NULL")
                                       : QStringLiteral("= ") + sqlLiteral(code.toString()));
            const DataPacket expected = pipe.GetData(QString(), single);
            const DataPacket got = all.value(r, nested).value<DataPacket>();
            ASSERT_EQ(got.fields.size(), 2) << c.what;
            ASSERT_EQ(got.rowCount(), expected.rowCount()) << c.what << " row " << r;
            for (int i = 0; i < got.rowCount(); ++i)
                EXPECT_EQ(got.value(i, 1).toString(), expected.value(i, 1).toString()) << c.what;
        }
        if (c.inTransaction) {
            // A detail statement that fails batched (a text key against an integer
            // column on PostgreSQL) is run per row, and the transaction goes on.
            const DataPacket typed = pipe.GetMasterDetailData(
                QString(),
                "select NODECODE, CODE, cast(AMOUNT as varchar(10)) as LNO from T_ITEM "
                "where NODECODE = '01' order by CODE",
                "select NOTE from T_LINE where NODECODE = :NodeCode and LINENO = :LNO", "x");
            ASSERT_EQ(typed.rowCount(), 2);
            EXPECT_EQ(pipe.GetData(QString(), "select count(*) from T_ITEM").value(0, 0).toInt(),
                      703);
            ASSERT_TRUE(ORB().database().rollback());
        }
    }
}

namespace {

// A master-detail packet as text: each master's values, then its details'.
QStringList flattened(const DataPacket& p) {
    QStringList out;
    for (int r = 0; r < p.rows.size(); ++r) {
        QStringList line;
        for (int c = 0; c + 1 < p.fields.size(); ++c)
            line << p.rows[r][c].toString();
        const DataPacket details = p.rows[r].last().value<DataPacket>();
        for (int d = 0; d < details.rows.size(); ++d)
            for (int c = 0; c < details.fields.size(); ++c)
                line << details.rows[d][c].toString();
        out << line.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

// Details whose keys a statement of their own gives are read on a second connection
// of the same login while the masters come in; they are the same as read after the
// masters on one connection, and when the second cannot be opened the first reads
// them itself.
TEST_F(PipeTest, DetailsReadBesideTheMastersAreTheSameAsReadAfterThem) {
    if (!test::usingPostgres())
        GTEST_SKIP() << "a second connection reads beside the first on PostgreSQL";
    {
        QSqlQuery q(database.db());
        q.exec("begin");
        for (int i = 0; i < 700; ++i) {
            const QString code = QStringLiteral("M%1").arg(i);
            q.exec(QStringLiteral("insert into T_ITEM values ('03', '%1', 'n%1', %2, 1)")
                       .arg(code)
                       .arg(i));
            for (int l = 0; l < i % 3; ++l)
                q.exec(QStringLiteral("insert into T_LINE values ('03', '%1', %2, 'l%2')")
                           .arg(code)
                           .arg(l));
        }
        q.exec("commit");
    }
    const QString masterSql = "select NODECODE, CODE, CNAME from T_ITEM where AMOUNT >= 0"
                              " order by NODECODE, CODE";
    const QString detailSql = "select LINENO, NOTE from T_LINE where NODECODE = :NodeCode"
                              " and CODE = :Code order by LINENO";
    const QString keySql = "select NODECODE, CODE from T_ITEM where AMOUNT >= 0";
    const QStringList alone =
        flattened(detail::masterDetail(database.db(), masterSql, detailSql, "cdsLines", keySql));
    ASSERT_EQ(alone.size(), 703);
    const auto backends = [&] {
        return test::scalar(database.db(), "select count(*) from pg_stat_activity"
                                           " where datname = current_database()")
            .toInt();
    };

    const int before = backends();
    TTPDBPipe pipe(ORB());
    EXPECT_EQ(
        flattened(pipe.GetMasterDetailData(QString(), masterSql, detailSql, "cdsLines", keySql)),
        alone);
    EXPECT_EQ(backends(), before + 1) << "the side connection";
    EXPECT_FALSE(detail::postgresInTransaction(ORB().database())) << "the snapshot is let go";

    ConnectionSettings nowhere = database.settings();
    nowhere.database = QStringLiteral("qel_no_such_database");
    detail::SideReader unreachable(nowhere);
    EXPECT_EQ(flattened(detail::masterDetail(database.db(), masterSql, detailSql, "cdsLines",
                                             keySql, &unreachable)),
              alone);
}

// A PostgreSQL node holds the line itself: what an operator's own login role may do
// with hand-written SQL, whatever a workstation would send.
#include "core/errors.h"
#include "pipe/connection.h"
#include "security.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

using namespace qel;
using namespace qel::test;

namespace {

// Connects to PostgreSQL under single operators' login roles and checks what the server itself
// lets through. SetUp() writes rows of node 02 over the owner's connection; a test then connects
// with as(), sends raw SQL through run() and reads the true state back with ownerSees(). Denial
// takes two forms that must be kept apart: a statement may fail with an error, or it may run and
// find none of the protected rows. Changes stay in the test's database, so the order of statements
// within a test matters.
class NodeSecurity : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so on SQLite neither the inserts below nor the test body
        // run.
        if (!usingPostgres())
            GTEST_SKIP() << "the embedded SQLite database has no roles";
        // Rows of a second node beside the demo node's.
        for (const char* sql : {
                 "insert into QEL_GROUP (NODECODE, GROUPCODE, CNAME, OWNERCODE, OWNERGROUP) values "
                 "('02', '02901', '二号节点', '02901', '02901')",
                 "insert into QEL_USER (NODECODE, GROUPCODE, USERCODE, CNAME, USERSCOPE, ISVALID) "
                 "values ('02', '02901', 'other', '他人', 'A', 'Y')",
                 "insert into QEL_ORDER_SHOW (NODECODE, ORDERCODE, ORDERFROM, ORDERSTATUS, "
                 "ISAPPROVE,"
                 " CREATEUSER) values ('02', 'N2000001', '2', 'B', 'Y', 'other')",
                 "insert into QEL_SELL_CLASS_SHOW (NODECODE, SELLCLASSCODE, CNAME) values "
                 "('02', '0901', '二号的卖品')",
             })
            owner(sql);
    }

    // Runs with the owner's rights, which the tests use to write rows of either node. The ASSERT
    // leaves only this helper: after a failure the calling test is marked failed but carries on.
    void owner(const QString& sql) {
        QSqlQuery q(database.db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
    }
    // A connection of the operator's own, as a workstation would open one.
    std::unique_ptr<DatabaseConnection> as(const QString& user) {
        // The name differs for each user, "operator_demo" for demo, because a test may keep
        // several of these connections open at once.
        return std::make_unique<DatabaseConnection>(database.operatorSettings(user),
                                                    QStringLiteral("operator_") + user);
    }
    // What the statement did: the rows it changed or returned, or the server's refusal.
    struct Answer {
        bool refused = false;
        // Stays 0 for a refused statement too, so look at `refused` to tell an error from a
        // statement that matched nothing.
        int rows = 0;
        QString error;
    };
    static Answer run(DatabaseConnection& c, const QString& sql) {
        QSqlQuery q(c.db());
        Answer a;
        if (!q.exec(sql)) {
            a.refused = true;
            a.error = q.lastError().databaseText();
            return a;
        }
        // A select is counted by stepping through its rows; for other statements the driver
        // reports how many rows changed.
        if (q.isSelect())
            while (q.next())
                ++a.rows;
        else
            a.rows = q.numRowsAffected();
        return a;
    }
    // Everything comes back as text, so counts are compared as "1", and a NULL or a row that is
    // gone reads as an empty string.
    QString ownerSees(const QString& sql) { return scalar(database.db(), sql).toString(); }

    // GoogleTest builds a new fixture object for each test, so each has its own database.
    // Connections held in a test body's local variables close before this member is destroyed.
    TestDatabase database;
};

} // namespace

TEST_F(NodeSecurity, AnOperatorReachesNoRowOfAnotherNodeEvenWithHandWrittenSql) {
    auto demo = as(QStringLiteral("demo"));
    struct Case {
        const char* sql;
        // -1 stands for a refusal instead of a row count.
        int rows; // what the operator of node 01 gets: nothing of node 02
    };
    // The updates and deletes aim at rows SetUp() really inserted, so 0 means the operator could
    // not reach them. In the last case the inner select names no node: the outer one finds its row
    // only if the smallest code the operator can see belongs to node 01.
    const Case cases[] = {
        {"select * from QEL_ORDER_SHOW where NODECODE = '02'", 0},
        {"select * from QEL_SELL_CLASS_SHOW where SELLCLASSCODE = '0901'", 0},
        {"select * from QEL_USER where NODECODE = '02'", -1}, // refused: * names the hash
        {"select USERCODE from QEL_USER where NODECODE = '02'", 0},
        {"update QEL_ORDER_SHOW set ORDERSTATUS = 'C' where ORDERCODE = 'N2000001'", 0},
        {"update QEL_SELL_CLASS_SHOW set CNAME = 'x' where NODECODE = '02'", 0},
        {"delete from QEL_ORDER_SHOW where NODECODE = '02'", 0},
        {"delete from QEL_SELL_CLASS_SHOW where NODECODE = '02'", 0},
        // Its own node's rows it does reach.
        {"select ORDERCODE from QEL_ORDER_SHOW where NODECODE = '01' and ORDERCODE in "
         "(select min(ORDERCODE) from QEL_ORDER_SHOW)",
         1},
    };
    for (const Case& c : cases) {
        const Answer a = run(*demo, QString::fromLatin1(c.sql));
        if (c.rows < 0)
            EXPECT_TRUE(a.refused) << c.sql;
        else
            EXPECT_EQ(a.rows, c.rows) << c.sql << " " << a.error.toStdString();
    }
    // Nor can it move a row into another node or write one there.
    EXPECT_TRUE(run(*demo,
                    "insert into QEL_SELL_CLASS_SHOW (NODECODE, SELLCLASSCODE, CNAME) values "
                    "('02', '0902', 'x')")
                    .refused);
    // The where clause picks node 01's rows, which this operator can reach, so the statement has
    // rows to work on and must fail rather than end with 0 changes.
    EXPECT_TRUE(
        run(*demo, "update QEL_SELL_CLASS_SHOW set NODECODE = '02' where NODECODE = '01'").refused);
    // 'B' is the status SetUp() gave the order. 'C' would mean the update above went through, an
    // empty text that the delete did.
    EXPECT_EQ(ownerSees("select ORDERSTATUS from QEL_ORDER_SHOW where ORDERCODE = 'N2000001'"),
              "B");
    // SetUp() inserted one class for node 02: 0 would mean a delete got through, 2 that the insert
    // of '0902' did.
    EXPECT_EQ(ownerSees("select count(*) from QEL_SELL_CLASS_SHOW where NODECODE = '02'"), "1");
}

TEST_F(NodeSecurity, EachNodesOperatorsReachTheirOwnNodeAndAnOperatorOfNoNodeNothing) {
    // An operator of node 02 beside those of node 01: each node has a policy of its own.
    server::createOperator(database.db(), QStringLiteral("02"), QStringLiteral("other"),
                           QStringLiteral("二号的口令"));
    // operatorSettings() takes a user code but no node, so demo's settings serve for the server
    // and database, and role and password are replaced by those of node 02's operator.
    ConnectionSettings settings = database.operatorSettings(QStringLiteral("demo"));
    settings.user = server::operatorRole(QStringLiteral("02"), QStringLiteral("other"));
    settings.password = QStringLiteral("二号的口令");
    DatabaseConnection other(settings, QStringLiteral("operator_02_other"));
    auto demo = as(QStringLiteral("demo"));

    // A login role of the operator group that no node was given (made by hand).
    const QString stray = QStringLiteral("qel_stray_%1").arg(QCoreApplication::applicationPid());
    // Roles belong to the whole PostgreSQL server, not to one database, so the process id in the
    // name keeps two test runs on the same server from colliding.
    owner(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'stray-password'").arg(stray));
    // Membership in the operator group is all this role gets. Its selects below must therefore run
    // without an error and still return nothing.
    owner(QStringLiteral("GRANT %1 TO %2").arg(QLatin1String(server::kOperatorGroupRole), stray));
    settings.user = stray;
    settings.password = QStringLiteral("stray-password");
    auto strayConnection = std::make_unique<DatabaseConnection>(settings, stray);

    const char* orders = "select NODECODE from QEL_ORDER_SHOW";
    const char* classes = "select NODECODE from QEL_SELL_CLASS_SHOW";
    struct Case {
        DatabaseConnection* connection;
        const char* sql;
        const char* nodes; // the distinct nodes of the rows it gets
    };
    const Case cases[] = {
        {&other, orders, "02"},
        {&other, classes, "02"},
        {demo.get(), orders, "01"},
        {demo.get(), classes, "01"},
        {strayConnection.get(), orders, ""},
        {strayConnection.get(), classes, ""},
    };
    for (const Case& c : cases) {
        QSqlQuery q(c.connection->db());
        // string_agg folds the visible nodes into one text: a leak would show as "01,02". Over no
        // rows it still returns one row holding NULL, so next() succeeds and the value reads as
        // "", which is what the stray role's cases expect.
        ASSERT_TRUE(q.exec(QStringLiteral("select string_agg(distinct NODECODE, ',') from (%1) t")
                               .arg(QLatin1String(c.sql))))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QLatin1String(c.nodes)) << c.sql;
    }
    // Writing into its own node only, and stepping into the group role widens nothing.
    EXPECT_EQ(run(other, "update QEL_ORDER_SHOW set ORDERSTATUS = ORDERSTATUS").rows, 1);
    EXPECT_TRUE(run(other,
                    "insert into QEL_SELL_CLASS_SHOW (NODECODE, SELLCLASSCODE, CNAME) values "
                    "('01', '0903', 'x')")
                    .refused);
    // PostgreSQL allows SET ROLE only to a role the login is a member of, so demo must not belong
    // to node 02's role.
    EXPECT_TRUE(run(*demo, "set role qel_node_02").refused);
    // The change of role lasts for the session, so the count that follows runs as the group role
    // and finds no rows, not even node 01's. Use demo for other checks before this point.
    EXPECT_FALSE(run(*demo, "set role qel_operator").refused);
    EXPECT_EQ(run(*demo, orders).rows, 0);
    // The stray session ends before its role is dropped. Dropping the test database would not
    // remove the role, so the test has to do it.
    strayConnection.reset();
    owner(QStringLiteral("DROP ROLE %1").arg(stray));
}

TEST_F(NodeSecurity, PasswordsAndAdministrationTablesAreTheServersAlone) {
    auto demo = as(QStringLiteral("demo"));
    // Each of these must fail with an error; matching no rows would not be enough. The first reads
    // the same table as the select after the loop, so the password column is closed while the four
    // columns named there stay open.
    const char* refused[] = {
        "select PASSWORDHASH from QEL_USER",
        "select ROLENAME from QEL_OPERATOR_ROLE",
        "update QEL_PRIVILEGE set PRIVVALUE = 'Y'",
        "insert into QEL_PRIVILEGE (NODECODE, SUBJECTTYPE, SUBJECTCODE, MODULECODE, PRIVCODE, "
        "PRIVVALUE) values ('01', 'U', 'demo', '2', 'SEARCHAPPROVE', 'Y')",
        "update QEL_USER set USERSCOPE = 'A' where USERCODE = 'wangfang'",
        "delete from QEL_GROUP",
        "update QEL_SYSINFO_SHOW set ISVALID = 'N'",
    };
    for (const char* sql : refused) {
        const Answer a = run(*demo, QString::fromLatin1(sql));
        EXPECT_TRUE(a.refused) << sql;
    }
    // What the screens read of the users is there.
    EXPECT_EQ(run(*demo, "select USERCODE, CNAME, USERSCOPE, ISVALID from QEL_USER").rows, 9);
}

TEST_F(NodeSecurity, TheRightsThatChangeDataAreCheckedByTheServer) {
    // wangfang (call centre) may not review nor change sources; demo (head office) may.
    owner("update QEL_ORDER_SHOW set ISAPPROVE = 'Y', PAYMODECODE = 'A' where NODECODE = '01' "
          "and ORDERCODE = (select min(ORDERCODE) from QEL_ORDER_SHOW where NODECODE = '01')");
    const QString order =
        ownerSees("select min(ORDERCODE) from QEL_ORDER_SHOW where NODECODE = '01'");
    const QString where = QStringLiteral(" where NODECODE = '01' and ORDERCODE = '%1'").arg(order);
    struct Case {
        const char* user;
        const char* set;
        const char* table;
        bool allowed;
    };
    const Case cases[] = {
        {"wangfang", "ISAPPROVE = 'P'", "QEL_ORDER_SHOW", false},
        {"wangfang", "CHANNEL_CODE = 'C0001'", "QEL_ORDER_CLIENT_SHOW", false},
        {"wangfang", "PAYMODECODE = 'G'", "QEL_ORDER_SHOW", false},
        {"zhangwei", "PAYMODECODE = 'G'", "QEL_ORDER_SHOW", false}, // box office: K only
        {"zhangwei", "PAYMODECODE = 'K'", "QEL_ORDER_SHOW", true},
        {"demo", "ISAPPROVE = 'P'", "QEL_ORDER_SHOW", true},
        {"demo", "UPDATENO = 1", "QEL_ORDER_CLIENT_SHOW", true},
        {"demo", "PAYMODECODE = 'G'", "QEL_ORDER_SHOW", true},
    };
    for (const Case& c : cases) {
        auto op = as(QString::fromLatin1(c.user));
        const Answer a = run(
            *op,
            QStringLiteral("update %1 set %2").arg(QLatin1String(c.table), QLatin1String(c.set)) +
                where);
        EXPECT_EQ(!a.refused && a.rows == 1, c.allowed)
            << c.user << " " << c.set << " " << a.error.toStdString();
    }
    EXPECT_EQ(ownerSees("select ISAPPROVE from QEL_ORDER_SHOW" + where), "P");

    // A call-centre order's customer only by its creator.
    owner("update QEL_ORDER_SHOW set ORDERFROM = '2', CREATEUSER = 'lina'" + where);
    auto lina = as(QStringLiteral("lina"));
    auto wangfang = as(QStringLiteral("wangfang"));
    EXPECT_TRUE(run(*wangfang, "update QEL_ORDER_CLIENT_SHOW set CNAME = '改名'" + where).refused);
    EXPECT_TRUE(run(*wangfang, "update QEL_ORDER_SHOW set INVOICEHEAD = '改'" + where).refused);
    EXPECT_EQ(run(*lina, "update QEL_ORDER_CLIENT_SHOW set CNAME = '改名'" + where).rows, 1);
    EXPECT_EQ(run(*lina, "update QEL_ORDER_SHOW set INVOICEHEAD = '改'" + where).rows, 1);

    // The pay modes all nodes share: only a scope that covers the node changes them.
    EXPECT_EQ(run(*wangfang, "update QEL_PAYMODE set CNAME = CNAME").rows, 0); // scope N
    EXPECT_GT(run(*as(QStringLiteral("zhangwei")), "update QEL_PAYMODE set CNAME = CNAME").rows, 0);
    EXPECT_TRUE(
        run(*wangfang, "insert into QEL_PAYMODE (PAYMODECODE, CNAME) values ('Q', 'q')").refused);

    // Collecting an order booked with G, and a payment row written by hand: the pay
    // mode's right is needed however the pay mode got there.
    owner("update QEL_ORDER_SHOW set ORDERSTATUS = 'B', PAYMODECODE = 'G'" + where);
    const QString collect = QStringLiteral("update QEL_ORDER_SHOW set ORDERSTATUS = 'A'") + where;
    const auto payment = [&](const char* mode) {
        return QStringLiteral("insert into QEL_ORDER_PAY (NODECODE, ORDERCODE, PAYMODECODE, "
                              "AMOUNT) values ('01', '%1', '%2', 1)")
            .arg(order, QLatin1String(mode));
    };
    struct Payment {
        const char* user;
        QString sql;
        bool allowed;
    };
    const Payment payments[] = {
        {"zhangwei", collect, false}, // box office: K only
        {"zhangwei", payment("G"), false}, {"zhangwei", payment("K"), true},
        {"wangfang", payment("X"), true},  {"demo", payment("G"), true},
        {"demo", collect, true},
    };
    for (const Payment& p : payments) {
        const Answer a = run(*as(QString::fromLatin1(p.user)), p.sql);
        EXPECT_EQ(!a.refused && a.rows == 1, p.allowed)
            << p.user << " " << p.sql.toStdString() << " " << a.error.toStdString();
    }
    EXPECT_EQ(ownerSees("select count(*) from QEL_ORDER_PAY where ORDERCODE = '" + order +
                        "' and PAYMODECODE = 'G' and AMOUNT = 1"),
              "1");
}

TEST_F(NodeSecurity, TheServerRefusesAWrongPassword) {
    ConnectionSettings wrong = database.operatorSettings(QStringLiteral("demo"));
    wrong.password = QStringLiteral("not the password");
    EXPECT_THROW(DatabaseConnection(wrong, QStringLiteral("wrong")), DatabaseError);
    ConnectionSettings none = database.operatorSettings(QStringLiteral("demo"));
    // A login without a password must fail as well, not fall back to some other way in.
    none.password.clear();
    EXPECT_THROW(DatabaseConnection(none, QStringLiteral("none")), DatabaseError);
    ConnectionSettings unknown = database.operatorSettings(QStringLiteral("nobody"));
    EXPECT_THROW(DatabaseConnection(unknown, QStringLiteral("unknown")), DatabaseError);
    // The control case: it shows that the failures above come from the credentials and not from an
    // unreachable server.
    EXPECT_NO_THROW(DatabaseConnection(database.operatorSettings(QStringLiteral("demo")),
                                       QStringLiteral("right")));

    // The password reaches the server only as a SCRAM verifier (a user of this
    // test's own: roles are shared by every test database of the server).
    owner("insert into QEL_USER (NODECODE, GROUPCODE, USERCODE, CNAME, USERSCOPE, ISVALID) "
          "values ('01', '01001', 'pwtest', '口令', 'A', 'Y')");
    server::createOperator(database.db(), QStringLiteral("01"), QStringLiteral("pwtest"),
                           QStringLiteral("旧的口令"));
    server::setOperatorPassword(database.db(), QStringLiteral("01"), QStringLiteral("pwtest"),
                                QStringLiteral("新的口令"));
    // PostgreSQL lets only superusers read pg_authid, so the owner's connection needs that right
    // here. The role name is built from node and user code: 01 and pwtest give qel_01_pwtest.
    const QString stored = scalar(database.db(), "select rolpassword from pg_authid where rolname "
                                                 "= 'qel_01_pwtest'")
                               .toString();
    EXPECT_TRUE(stored.startsWith(QLatin1String("SCRAM-SHA-256$"))) << stored.toStdString();
    ConnectionSettings renewed = database.operatorSettings(QStringLiteral("pwtest"));
    renewed.password = QStringLiteral("新的口令");
    EXPECT_NO_THROW(DatabaseConnection(renewed, QStringLiteral("renewed")));
    // The new password has to replace the old one, not be accepted beside it.
    renewed.password = QStringLiteral("旧的口令");
    EXPECT_THROW(DatabaseConnection(renewed, QStringLiteral("old")), DatabaseError);
}

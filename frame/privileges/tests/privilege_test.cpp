/*
 * Tests how privilege rows of a user and a group merge into the answers of TSPOrderHandler and
 * TSPSystemPri. The fixture fills QEL_PRIVILEGE with rows for two nodes, two groups and several
 * users, and each test loads handlers from a context string and a module code before asking them.
 * The cases cover overriding, missing rows, answers kept in memory, reloading, quotes in codes and
 * unreadable contexts. A last test, outside the fixture, checks the demo users against the rows
 * their database comes with.
 */
#include "core/context.h"
#include "core/errors.h"
#include "privileges/usysprivilegebase.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <QSqlQuery>

using namespace qel;

namespace {

// Builds the context through TQELContext itself, so the string has the form that
// InitialGetPrivileges parses again with fromString.
QString contextOf(const char* node, const char* group, const char* user) {
    TQELContext c;
    c.NodeCode = QString::fromUtf8(node);
    c.GroupCode = QString::fromUtf8(group);
    c.UserCode = QString::fromUtf8(user);
    return c.AsString();
}

class Privileges : public ::testing::Test {
protected:
    void SetUp() override {
        // The contexts below are of node T9: its own operator reads its rights.
        db.connectORBAsOperator(QStringLiteral("T9"), QStringLiteral("TU1"), QStringLiteral("TG1"));
        // Group TG1 with users TU1 (own rows overriding the group) and TU2 (group
        // rows only); a second group and a second node that must not leak in.
        const char* rows[][6] = {
            {"T9", "G", "TG1", "2", "VIEWORDERS2", "Y"},
            {"T9", "G", "TG1", "2", "VIEWORDERS3", "Y"},
            {"T9", "U", "TU1", "2", "VIEWORDERS3", "N"},
            {"T9", "G", "TG1", "2", "TOEXCEL", "N"},
            {"T9", "U", "TU1", "2", "TOEXCEL", "Y"},
            {"T9", "G", "TG1", "2", "SEARCHOTHERGROUPS", "1"},
            {"T9", "U", "TU1", "2", "SEARCHOTHERGROUPS", "-1"},
            {"T9", "U", "TU1", "3", "MUSTID", "Y"},
            {"T9", "G", "TG2", "2", "SEARCHAPPROVE", "Y"},
            {"T8", "U", "TU1", "2", "MUSTPHONE", "Y"},
            {"T9", "G", "TG1", "3", "PAYMODE_G", "Y"},
            {"T9", "U", "TU1", "3", "PAYMODE_K", "Y"},
            {"T9", "U", "TU2", "3", "PAYMODE_G", "N"},
            {"T9", "U", "O'K", "2", "MUSTNAME", "Y"},
        };
        // Each row holds node, subject type, subject, module, privilege code and value, in the
        // order of the INSERT's columns. Values are bound, so the user O'K goes in without
        // quoting. A failed insert ends SetUp and the test does not run.
        for (const auto& r : rows) {
            QSqlQuery q(db.db());
            q.prepare(QStringLiteral(
                "INSERT INTO QEL_PRIVILEGE (NODECODE, SUBJECTTYPE, SUBJECTCODE, MODULECODE,"
                " PRIVCODE, PRIVVALUE) VALUES (?, ?, ?, ?, ?, ?)"));
            for (const char* v : r)
                q.addBindValue(QString::fromUtf8(v));
            ASSERT_TRUE(q.exec()) << r[2] << r[4];
        }
    }

    qel::test::TestDatabase db;
};

} // namespace

// Two users of the same group are loaded side by side, so each difference between them comes from
// TU1's own rows.
TEST_F(Privileges, UserRowsOverrideGroupRowsAndAbsentIsNo) {
    TSPOrderHandler own;
    own.InitialGetPrivileges(contextOf("T9", "TG1", "TU1"), QStringLiteral("2"));
    TSPOrderHandler groupOnly;
    groupOnly.InitialGetPrivileges(contextOf("T9", "TG1", "TU2"), QStringLiteral("2"));

    EXPECT_TRUE(own.CanViewOrders(QStringLiteral("2")));  // from the group
    EXPECT_FALSE(own.CanViewOrders(QStringLiteral("3"))); // user says N
    EXPECT_TRUE(groupOnly.CanViewOrders(QStringLiteral("3")));
    // Turned down before any lookup, because only the sources 2 and 3 are accepted.
    EXPECT_FALSE(own.CanViewOrders(QStringLiteral("1"))); // not a listed source
    EXPECT_TRUE(own.CanToExcel());                        // user says Y over the group's N
    EXPECT_FALSE(groupOnly.CanToExcel());
    EXPECT_EQ(own.CanSeachOtherGroupOrders(), -1);
    EXPECT_EQ(groupOnly.CanSeachOtherGroupOrders(), 1);

    // Absent, another group's, another node's and another module's rows: no.
    for (const TSPOrderHandler* p : {&own, &groupOnly}) {
        // Each of these codes has a Y row that must not count: SEARCHAPPROVE belongs to group TG2,
        // MUSTNAME to user O'K, MUSTPHONE to node T8 and MUSTID to module 3. One missing condition
        // in the query would turn an answer to yes.
        EXPECT_FALSE(p->CanSearchOrderApprove());
        EXPECT_FALSE(p->MustHaveNameInSearch());
        EXPECT_FALSE(p->MustHavePhoneOrCellPhoneInSearch());
        EXPECT_FALSE(p->MustHaveIDNumberInSearch());
    }

    // Neither TG3 nor TU9 has a row, so the number falls back to 0 and the flag to no.
    TSPOrderHandler stranger;
    stranger.InitialGetPrivileges(contextOf("T9", "TG3", "TU9"), QStringLiteral("2"));
    EXPECT_EQ(stranger.CanSeachOtherGroupOrders(), 0);
    EXPECT_FALSE(stranger.CanViewOrders(QStringLiteral("2")));
}

// TU1 gets G from the group and K from its own row. TU2 loses G through its own N and never sees
// K, which is a user row of TU1. The empty code is refused without a lookup.
TEST_F(Privileges, SystemPrivilegesAndPayModes) {
    TSPSystemPri own;
    own.InitialGetPrivileges(contextOf("T9", "TG1", "TU1"), QStringLiteral("3"));
    TSPSystemPri denied;
    denied.InitialGetPrivileges(contextOf("T9", "TG1", "TU2"), QStringLiteral("3"));
    EXPECT_TRUE(own.HasPayModePri(QStringLiteral("G")));
    EXPECT_TRUE(own.HasPayModePri(QStringLiteral("K")));
    EXPECT_FALSE(own.HasPayModePri(QStringLiteral("X")));
    EXPECT_FALSE(own.HasPayModePri(QString()));
    EXPECT_FALSE(denied.HasPayModePri(QStringLiteral("G"))); // user N over group Y
    EXPECT_FALSE(denied.HasPayModePri(QStringLiteral("K")));
    EXPECT_FALSE(own.UpdateOrderClient());
}

TEST_F(Privileges, AnswersComeFromMemoryAfterTheLoad) {
    TSPOrderHandler p;
    EXPECT_FALSE(p.CanViewOrders(QStringLiteral("2"))); // not loaded: no
    p.InitialGetPrivileges(contextOf("T9", "TG1", "TU1"), QStringLiteral("2"));
    // With the table emptied, a yes can only come from the values kept by the first load. The
    // second load finds no rows and must drop them.
    QSqlQuery(db.db()).exec(QStringLiteral("DELETE FROM QEL_PRIVILEGE"));
    EXPECT_TRUE(p.CanViewOrders(QStringLiteral("2")));
    EXPECT_EQ(p.CanSeachOtherGroupOrders(), -1);

    // A reload replaces the old answers.
    p.InitialGetPrivileges(contextOf("T9", "TG1", "TU1"), QStringLiteral("2"));
    EXPECT_FALSE(p.CanViewOrders(QStringLiteral("2")));
}

TEST_F(Privileges, CodesWithQuotesAndBrokenContexts) {
    TSPOrderHandler quoted;
    // The quote must survive inside the SQL literal. MUSTNAME is found only if the user code
    // matches exactly, and VIEWORDERS2 still comes from group TG1 in the same query.
    quoted.InitialGetPrivileges(contextOf("T9", "TG1", "O'K"), QStringLiteral("2"));
    EXPECT_TRUE(quoted.MustHaveNameInSearch());
    EXPECT_TRUE(quoted.CanViewOrders(QStringLiteral("2")));

    TSPOrderHandler broken;
    broken.InitialGetPrivileges(QStringLiteral("{not a context"), QStringLiteral("2"));
    // Loaded says that the query ran, not that it found rows: an unreadable context ends in a load
    // without privileges.
    EXPECT_TRUE(broken.Loaded());
    EXPECT_FALSE(broken.CanViewOrders(QStringLiteral("2")));
}

TEST(DemoPrivileges, TheDemoUsersSeeDifferentBranches) {
    qel::test::TestDatabase db;
    db.connectORB();
    // The four users cover a positive, a negative and a zero reach into other groups, and each
    // yes/no column has both answers.
    const struct {
        const char *group, *user;
        bool view2, view3;
        int otherGroups;
        bool excel, mustName, payModeG;
    } users[] = {
        {"01001", "demo", true, true, 1, true, false, true},
        {"01002", "zhangwei", true, true, -1, true, false, false},
        {"01003", "wangfang", true, false, 0, false, true, false},
        {"02002", "chenjing", false, false, 0, false, false, false},
    };
    for (const auto& u : users) {
        // One context serves both handlers; the module code alone decides which rows each of them
        // loads.
        const QString ctx = contextOf("01", u.group, u.user);
        TSPOrderHandler orders;
        orders.InitialGetPrivileges(ctx, QStringLiteral("2"));
        TSPSystemPri system;
        system.InitialGetPrivileges(ctx, QStringLiteral("3"));
        EXPECT_EQ(orders.CanViewOrders(QStringLiteral("2")), u.view2) << u.user;
        EXPECT_EQ(orders.CanViewOrders(QStringLiteral("3")), u.view3) << u.user;
        EXPECT_EQ(orders.CanSeachOtherGroupOrders(), u.otherGroups) << u.user;
        EXPECT_EQ(orders.CanToExcel(), u.excel) << u.user;
        EXPECT_EQ(orders.MustHaveNameInSearch(), u.mustName) << u.user;
        EXPECT_EQ(system.HasPayModePri(QStringLiteral("G")), u.payModeG) << u.user;
    }
}

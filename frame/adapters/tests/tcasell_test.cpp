/*
 * Reads and stores sell classes within the node and owner of the login context. A test loads the
 * classes into a client dataset, edits them and sends the change log, which is stored as a whole
 * or not at all. SetSellClass has three outcomes: true when stored, false when a new code is
 * taken, and a DatabaseError for anything else, such as a row outside the owner's scope, text that
 * is too wide or a missing table. The last test sends the same new codes from two connections at
 * once.
 */
#include "adapterfixture.h"
#include "adapters/adaptersupport.h"
#include "adapters/tcasell.h"
#include "core/errors.h"

#include <QDateTime>

using namespace qel;
using namespace qel::test;

namespace {

class TCASellTest : public AdapterTest {
protected:
    // The classes as a client holds them: loaded through the adapter.
    void load(ClientDataSet& classes, const QString& context = loginContext()) {
        classes.SetData(TCASell().GetSellClass(context));
    }
    // Adds a row to the client's change log; nothing is stored until the test sends the Delta.
    static void append(ClientDataSet& classes, const QString& code, const QString& name) {
        classes.Append();
        classes.FieldByName("NODECODE").SetAsString("01");
        classes.FieldByName("SELLCLASSCODE").SetAsString(code);
        classes.FieldByName("CNAME").SetAsString(name);
        classes.FieldByName("OWNERCODE").SetAsString("01001");
        classes.FieldByName("CREATEUSER").SetAsString("demo");
        classes.FieldByName("CREATETIME").SetAsDateTime(QDateTime::currentDateTime());
        classes.Post();
    }
    // Gives an empty text for a code that does not exist, so a comparison with a name also proves
    // that the row is there.
    QString nameOf(const QString& code) {
        return value(QStringLiteral("select CNAME from QEL_SELL_CLASS_SHOW where NODECODE = '01' "
                                    "and SELLCLASSCODE = '%1'")
                         .arg(code))
            .toString();
    }
    // Counts across nodes and owners, so a row stored in the wrong scope is noticed as well.
    int classCount() { return count("select count(*) from QEL_SELL_CLASS_SHOW"); }
};

TEST_F(TCASellTest, GetSellClassGivesTheClassesOfTheContextsNodeAndOwner) {
    // The two added rows each miss the context in one respect: this one has the right node but
    // another owner, the next one the right owner but another node.
    exec("insert into QEL_SELL_CLASS_SHOW (NODECODE, SELLCLASSCODE, CNAME, OWNERCODE) "
         "values ('01', '0100', 'agency', '02001')");
    exec("insert into QEL_SELL_CLASS_SHOW (NODECODE, SELLCLASSCODE, CNAME, OWNERCODE) "
         "values ('02', '0200', 'other node', '01001')");

    const DataPacket packet = TCASell().GetSellClass(loginContext());
    EXPECT_EQ(fieldNames(packet), "NODECODE,SELLCLASSCODE,CNAME,ENAME,CREATEUSER,CREATETIME,"
                                  "DESCRIPTION,OWNERCODE");
    EXPECT_EQ(packet.fields[1].size, 4);
    EXPECT_EQ(packet.fields[2].size, 20);
    EXPECT_EQ(packet.fields[5].type, FieldType::DateTime);
    ASSERT_EQ(packet.rows.size(), 3);
    EXPECT_EQ(column(packet, 1).join(','), "0001,0002,0003");
    EXPECT_EQ(packet.rows[0][2].toString(), QString::fromUtf8("纪念品"));
    EXPECT_TRUE(packet.rows[0][5].toDateTime().isValid());
    EXPECT_TRUE(packet.rows[2][6].isNull()); // no description

    const DataPacket agency = TCASell().GetSellClass(loginContext("02001"));
    ASSERT_EQ(agency.rows.size(), 1);
    EXPECT_EQ(agency.rows[0][1].toString(), "0100");
    // An empty context names no node or owner and gets an empty result, not an error.
    EXPECT_TRUE(TCASell().GetSellClass(QString()).rows.isEmpty());
}

TEST_F(TCASellTest, SetSellClassStoresInsertsEditsAndDeletesInTheContextsScope) {
    ClientDataSet classes;
    load(classes);
    // Single and double quotes in the name show that it is stored as data and does not end an SQL
    // text early.
    append(classes, "0009", QString::fromUtf8("O'Brien \"双引号\""));
    // Node and owner come from the context, whatever the row says.
    classes.Edit();
    // The cursor is still on the row just appended, so these wrong values go into the inserted
    // row.
    classes.FieldByName("NODECODE").SetAsString("99");
    classes.FieldByName("OWNERCODE").SetAsString("XXXXX");
    classes.Post();
    ASSERT_TRUE(classes.Locate("SELLCLASSCODE", "0001"));
    classes.Edit();
    classes.FieldByName("CNAME").SetAsString(QString::fromUtf8("纪念品'新"));
    classes.Post();
    ASSERT_TRUE(classes.Locate("SELLCLASSCODE", "0003"));
    classes.Delete();

    // One call carries an insert, an edit and a deletion together.
    ASSERT_TRUE(TCASell().SetSellClass(loginContext(), classes.Delta()));
    EXPECT_EQ(nameOf("0009"), QString::fromUtf8("O'Brien \"双引号\""));
    EXPECT_EQ(
        value("select OWNERCODE from QEL_SELL_CLASS_SHOW where SELLCLASSCODE = '0009'").toString(),
        "01001");
    // Nineteen characters are a date and time to the second, as in yyyy-MM-dd hh:mm:ss, without
    // fractions.
    EXPECT_EQ(value("select CREATETIME from QEL_SELL_CLASS_SHOW where SELLCLASSCODE = '0009'")
                  .toString()
                  .size(),
              19);
    EXPECT_EQ(nameOf("0001"), QString::fromUtf8("纪念品'新"));
    EXPECT_EQ(count("select count(*) from QEL_SELL_CLASS_SHOW where SELLCLASSCODE = '0003'"), 0);
    EXPECT_EQ(count("select count(*) from QEL_SELL_CLASS_SHOW where NODECODE = '99'"), 0);
    // An empty change log counts as stored, not as a refusal.
    EXPECT_TRUE(TCASell().SetSellClass(loginContext(), ChangeSet()));
}

TEST_F(TCASellTest, ATakenCodeRefusesTheWholeChangeLog) {
    // A code of the same node under another owner. The client does not see it in its own list, so
    // the conflict can only show up on the server.
    exec("insert into QEL_SELL_CLASS_SHOW (NODECODE, SELLCLASSCODE, CNAME, OWNERCODE) "
         "values ('01', '0100', 'agency', '02001')");
    const int before = classCount();
    struct Case {
        const char* why;
        const char* takenCode;
    };
    for (const Case& c : {Case{"own class", "0001"}, Case{"another owner's class", "0100"}}) {
        ClientDataSet classes;
        load(classes);
        // The edit and the free code 0009 come before the taken code in the log, so both must be
        // undone, or not carried out, when the taken one is refused.
        ASSERT_TRUE(classes.Locate("SELLCLASSCODE", "0002"));
        classes.Edit();
        classes.FieldByName("CNAME").SetAsString("changed");
        classes.Post();
        append(classes, "0009", "new");
        append(classes, c.takenCode, "taken");
        EXPECT_FALSE(TCASell().SetSellClass(loginContext(), classes.Delta())) << c.why;
        // The same count as before means that 0009 was not kept, and the name check that follows
        // covers the edit.
        EXPECT_EQ(classCount(), before) << c.why;
        EXPECT_EQ(nameOf("0002"), QString::fromUtf8("饮品")) << c.why;
    }
}

TEST_F(TCASellTest, FaultsRaiseAnErrorAndStoreNothing) {
    ClientDataSet classes;
    load(classes);
    const int before = classCount();

    // Another owner cannot change or remove this owner's classes.
    {
        ClientDataSet edit;
        load(edit);
        // After loading, the cursor is on the first class, 0001, which is why its name is checked
        // at the end of this block.
        edit.Edit();
        edit.FieldByName("CNAME").SetAsString("hijacked");
        edit.Post();
        EXPECT_THROW(TCASell().SetSellClass(loginContext("02001"), edit.Delta()), DatabaseError);
        // Drops the refused edit from the log so that the next Delta holds the deletion alone.
        edit.MergeChangeLog();
        edit.Delete();
        EXPECT_THROW(TCASell().SetSellClass(loginContext("02001"), edit.Delta()), DatabaseError);
        EXPECT_EQ(nameOf("0001"), QString::fromUtf8("纪念品"));
    }
    // Text wider than its column is refused alike on both databases.
    // (built by hand: the client's dataset would not hold it).
    ChangeSet wide;
    for (const char* name : {"SELLCLASSCODE", "CNAME"})
        wide.fields.append(adapters::column(QString::fromLatin1(name), FieldType::String));
    // Twenty-one characters against the column's twenty, one more than fits.
    wide.rows.append({RowChange::Inserted, {}, {"0009", QString(21, QChar(0x5267))}});
    // A try block instead of EXPECT_THROW, because the message is checked too: it has to name the
    // column that is too narrow.
    try {
        TCASell().SetSellClass(loginContext(), wide);
        ADD_FAILURE() << "a 21-character name was accepted";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains("CNAME")) << e.message().toStdString();
    }
    EXPECT_EQ(classCount(), before);

    // The table is gone: a server fault, not a refusal.
    append(classes, "0009", "ok");
    // Renaming keeps the rows, so the table can be put back below and the remaining steps find
    // their data.
    exec("alter table QEL_SELL_CLASS_SHOW rename to QEL_SELL_CLASS_GONE");
    EXPECT_THROW(TCASell().SetSellClass(loginContext(), classes.Delta()), DatabaseError);
    EXPECT_THROW(TCASell().GetSellClass(loginContext()), DatabaseError);
    exec("alter table QEL_SELL_CLASS_GONE rename to QEL_SELL_CLASS_SHOW");
    // The failed attempt left the client's change log as it was, so sending it again succeeds once
    // the table is back.
    EXPECT_TRUE(TCASell().SetSellClass(loginContext(), classes.Delta()));
    EXPECT_EQ(nameOf("0009"), "ok");
}

TEST_F(TCASellTest, TwoWorkstationsSavingTheSameNewCodeAtOnceOneWins) {
    constexpr int kRounds = 5;
    constexpr int kStations = 2;
    // One change log per station, with the codes R0 to R4 and the station's number in each name,
    // so the stored name tells who won a round.
    std::vector<ChangeSet> deltas;
    for (int s = 0; s < kStations; ++s) {
        ClientDataSet classes;
        load(classes);
        for (int r = 0; r < kRounds; ++r)
            append(classes, QStringLiteral("R%1").arg(r), QStringLiteral("station %1").arg(s));
        deltas.push_back(classes.Delta());
    }
    // Each station sends each round's class on its own connection, both at once.
    const Race result =
        race(database.settings(), kStations, kRounds, [&](TosORBClient& client, int s, int r) {
            // Keeps the fields of the full log and cuts the rows down to the class of this round.
            ChangeSet one = deltas[s];
            one.rows = {deltas[s].rows[r]};
            return TCASell(client).SetSellClass(loginContext(), one);
        });
    const auto& won = result.won;
    for (int s = 0; s < kStations; ++s)
        ASSERT_EQ(result.errors[s], "") << "station " << s;
    for (int r = 0; r < kRounds; ++r) {
        // Exactly one win in each round: two would mean that a code was accepted twice, none that
        // both stations were refused.
        EXPECT_EQ(won[0][r] + won[1][r], 1) << "round " << r;
        const int winner = won[0][r] == 1 ? 0 : 1;
        EXPECT_EQ(nameOf(QStringLiteral("R%1").arg(r)), QStringLiteral("station %1").arg(winner));
    }
}

} // namespace

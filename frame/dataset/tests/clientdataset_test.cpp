/*
 * Exercises ClientDataSet through its public interface on packets built in memory, from loading
 * and field conversion to editing, the change log, cursor movement, indexes, filters, calculated,
 * lookup and nested fields, and signals. Many tests load the same three rows, carry out edits
 * directly or through a small script, and compare compact text forms of the rows or of the delta.
 * Each test builds its own datasets, so no state passes from one to another.
 */
#include "core/errors.h"
#include "datasetfixtures.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

using namespace qel;
using qel::test::codes;
using qel::test::field;
using qel::test::texts;

namespace {

// CODE (key), VAL, STATUS: rows A a B, B b N, C c B.
DataPacket threeRows() {
    DataPacket p;
    // The helpers below read columns by position, so CODE has to stay first and VAL second.
    p.fields = {field("CODE", FieldType::String, 8), field("VAL"),
                field("STATUS", FieldType::String, 1)};
    p.rows = {{"A", "a", "B"}, {"B", "b", "N"}, {"C", "c", "B"}};
    return p;
}

// Writes a delta as one short entry per row, such as "I D d", "M B b>x" or "D B b". Inserted rows
// are described by their current values, deleted rows by their original ones and modified rows by
// both. Columns after the second are left out, so a changed STATUS alone would look like "M B
// b>b".
QString deltaText(const ChangeSet& delta) {
    QStringList parts;
    for (const ChangeRow& r : delta.rows) {
        switch (r.change) {
        case RowChange::Inserted:
            parts << QStringLiteral("I %1 %2").arg(r.current.at(0).toString(),
                                                   r.current.at(1).toString());
            break;
        case RowChange::Modified:
            parts << QStringLiteral("M %1 %2>%3")
                         .arg(r.original.at(0).toString(), r.original.at(1).toString(),
                              r.current.at(1).toString());
            break;
        case RowChange::Deleted:
            parts << QStringLiteral("D %1 %2").arg(r.original.at(0).toString(),
                                                   r.original.at(1).toString());
            break;
        }
    }
    return parts.join(QStringLiteral("; "));
}

// Joins code and value of each row in the packet returned by Data(). A row without a VAL shows as
// its code alone, like the N in "Aa,N,Bb,Cc".
QString dataText(const ClientDataSet& ds) {
    QStringList parts;
    for (const QVariantList& row : ds.Data().rows)
        parts << row.at(0).toString() + row.at(1).toString();
    return parts.join(u',');
}

// A tiny script of edits: "E B x" edit B's VAL to x and post, "e B x" the same but
// cancelled, "A D d" append D with VAL d, "X B" delete B, "M" merge, "U" cancel updates.
void run(ClientDataSet& ds, const QString& script) {
    // Blanks around a step are trimmed, so "; " may separate steps, but inside a step the words
    // are split at single spaces and a value cannot contain one.
    for (const QString& step : script.split(u';', Qt::SkipEmptyParts)) {
        const QStringList w = step.trimmed().split(u' ');
        const QString op = w.at(0);
        if (op == "E" || op == "e") {
            // A failed ASSERT leaves this function but not the calling test, whose later
            // expectations still run. The step is printed so that the cause can be found among
            // them.
            ASSERT_TRUE(ds.Locate("CODE", w.at(1))) << qPrintable(step);
            ds.Edit();
            ds.FieldByName("VAL").SetAsString(w.at(2));
            if (op == "E")
                ds.Post();
            else
                ds.Cancel();
        } else if (op == "A") {
            ds.Append();
            ds.FieldByName("CODE").SetAsString(w.at(1));
            ds.FieldByName("VAL").SetAsString(w.at(2));
            ds.Post();
        } else if (op == "X") {
            ASSERT_TRUE(ds.Locate("CODE", w.at(1))) << qPrintable(step);
            ds.Delete();
        } else if (op == "M") {
            ds.MergeChangeLog();
        } else if (op == "U") {
            ds.CancelUpdates();
        } else {
            FAIL() << "unknown step " << qPrintable(step);
        }
    }
}

} // namespace

// Field names match without regard to case, while FieldName() returns the spelling of the
// definition. For a missing name there are two behaviours to keep apart: FindField gives an empty
// optional and FieldByName throws.
TEST(ClientDataSetFields, FoundWithoutRegardToCase) {
    ClientDataSet ds;
    ds.SetData(threeRows());
    EXPECT_EQ(ds.FieldByName("code").Index(), 0);
    EXPECT_EQ(ds.FieldByName("Val").FieldName(), "VAL");
    EXPECT_EQ(ds.FieldByName("status").AsString(), "B");
    EXPECT_FALSE(ds.FindField("nothing").has_value());
    EXPECT_THROW(ds.FieldByName("nothing"), Error);
    EXPECT_EQ(ds.FieldNames(), QStringList({"CODE", "VAL", "STATUS"}));
    EXPECT_EQ(threeRows().fieldIndex("sTaTuS"), 2);
    EXPECT_EQ(threeRows().fieldIndex("none"), -1);

    // A joined statement may give two columns of one name: the first one is found,
    // by the dataset as by the packet.
    DataPacket joined;
    joined.fields = {field("CNAME"), field("cname")};
    joined.rows = {{"order", "show"}};
    ds.SetData(joined);
    // Compared with the packet's own search and not with a fixed 0, so the two lookups cannot
    // drift apart.
    EXPECT_EQ(ds.FieldByName("CName").Index(), joined.fieldIndex("CName"));
    EXPECT_EQ(ds.FieldByName("CNAME").AsString(), "order");
}

// One stored value with the four readings expected from it.
struct ConversionCase {
    const char* name;
    FieldType type;
    QVariant stored;
    QString asString;
    qint64 asInteger;
    double asFloat;
    bool asBoolean;
};

// Each stored value is read as text, integer, float and boolean. Integers round to nearest with
// halves going to the even neighbour: 12.5 gives 12, 2.5 gives 2, -0.75 gives -1 and the text "
// 12.75 " gives 13. Float text hides binary noise, so 0.1 + 0.2 reads "0.3". A number is true when
// it is not zero, but a text is true just for words like "Y", "t", "TRUE" and "1", so the text
// "17" is false.
TEST(ClientDataSetFields, ConversionsOfStoredValues) {
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    const ConversionCase cases[] = {
        {"float with half", FieldType::Float, 12.5, "12.5", 12, 12.5, true},
        {"float whole", FieldType::Float, 3.0, "3", 3, 3, true},
        {"float tenth", FieldType::Float, 0.1, "0.1", 0, 0.1, true},
        {"float large", FieldType::Float, 100000.0, "100000", 100000, 100000, true},
        {"float computed", FieldType::Float, 19.9 * 3, "59.7", 60, 19.9 * 3, true},
        {"float sum", FieldType::Float, 0.1 + 0.2, "0.3", 0, 0.1 + 0.2, true},
        {"float digits", FieldType::Float, 123456789012.25, "123456789012.25", 123456789012,
         123456789012.25, true},
        {"float negative", FieldType::Float, -0.75, "-0.75", -1, -0.75, true},
        {"float half to even", FieldType::Float, 2.5, "2.5", 2, 2.5, true},
        {"float null", FieldType::Float, QVariant(), "", 0, 0, false},
        {"integer", FieldType::Integer, QVariant::fromValue<qint64>(42), "42", 42, 42, true},
        {"integer zero", FieldType::Integer, QVariant::fromValue<qint64>(0), "0", 0, 0, false},
        {"text number", FieldType::String, "17", "17", 17, 17, false},
        {"text decimal", FieldType::String, " 12.75 ", " 12.75 ", 13, 12.75, false},
        {"text not a number", FieldType::String, "abc", "abc", 0, 0, false},
        {"text empty", FieldType::String, "", "", 0, 0, false},
        {"text Y", FieldType::String, "Y", "Y", 0, 0, true},
        {"text y", FieldType::String, "y", "y", 0, 0, true},
        {"text T", FieldType::String, "t", "t", 0, 0, true},
        {"text True", FieldType::String, "TRUE", "TRUE", 0, 0, true},
        {"text 1", FieldType::String, "1", "1", 1, 1, true},
        {"text N", FieldType::String, "N", "N", 0, 0, false},
        {"boolean", FieldType::Boolean, true, "True", 1, 1, true},
        {"date time", FieldType::DateTime, when, "2024-03-05 07:08:09", 0, 0, false},
    };
    // A new dataset per case keeps one field type from affecting the next. The case name is
    // printed because all cases fail on the same lines.
    for (const ConversionCase& c : cases) {
        ClientDataSet ds;
        DataPacket p;
        p.fields = {field("F", c.type)};
        p.rows = {{c.stored}};
        ds.SetData(p);
        const Field f = ds.FieldByName("F");
        EXPECT_EQ(f.AsString(), c.asString) << c.name;
        EXPECT_EQ(f.AsInteger(), c.asInteger) << c.name;
        EXPECT_DOUBLE_EQ(f.AsFloat(), c.asFloat) << c.name;
        EXPECT_EQ(f.AsBoolean(), c.asBoolean) << c.name;
    }
}

// Reading and writing treat bad text differently. Reading "soon" as a date gives an invalid
// QDateTime, while writing "not a time" to a date field throws.
TEST(ClientDataSetFields, DateTimesFromValuesAndText) {
    ClientDataSet ds;
    DataPacket p;
    p.fields = {field("T", FieldType::DateTime), field("S"), field("BAD")};
    const QDateTime when(QDate(2023, 12, 31), QTime(23, 59, 59));
    p.rows = {{when, "2023-12-31 23:59:59", "soon"}};
    ds.SetData(p);
    EXPECT_EQ(ds.FieldByName("T").AsDateTime(), when);
    EXPECT_EQ(ds.FieldByName("S").AsDateTime(), when);
    EXPECT_FALSE(ds.FieldByName("BAD").AsDateTime().isValid());

    ds.Edit();
    ds.FieldByName("T").SetAsString("2024-01-02 03:04:05");
    EXPECT_EQ(ds.FieldByName("T").AsString(), "2024-01-02 03:04:05");
    // Setting a date on a text field stores the date's text, in the same form that a date field
    // gives for AsString.
    ds.FieldByName("S").SetAsDateTime(when);
    EXPECT_EQ(ds.FieldByName("S").AsString(), "2023-12-31 23:59:59");
    EXPECT_THROW(ds.FieldByName("T").SetAsString("not a time"), Error);
    ds.FieldByName("T").SetAsString("");
    EXPECT_TRUE(ds.FieldByName("T").IsNull());
}

// Walks through one edit of a row with a field for each rule. The order matters: the first write
// comes before Edit and the last one after Post, and both have to be refused.
TEST(ClientDataSetFields, WritesAreConvertedAndChecked) {
    ClientDataSet ds;
    DataPacket p;
    p.fields = {field("N", FieldType::Integer),
                field("F", FieldType::Float),
                field("S", FieldType::String, 4),
                field("M", FieldType::Memo),
                field("RO"),
                field("B", FieldType::Boolean)};
    // Index 4 is the field RO.
    p.fields[4].readOnly = true;
    p.rows = {{QVariant::fromValue<qint64>(1), 1.0, "ab", "memo", "fixed", false}};
    ds.SetData(p);

    EXPECT_THROW(ds.FieldByName("S").SetAsString("x"), Error) << "not in edit state";
    ds.Edit();
    ds.FieldByName("N").SetAsString(" 12 ");
    // Checks the stored variant and not its text, to show that " 12 " was trimmed and converted to
    // a 64-bit integer.
    EXPECT_EQ(ds.FieldByName("N").Value(), QVariant::fromValue<qint64>(12));
    // A refused value does not end the edit; the writes that follow still work.
    EXPECT_THROW(ds.FieldByName("N").SetAsString("twelve"), Error);
    ds.FieldByName("N").SetAsString("");
    EXPECT_TRUE(ds.FieldByName("N").IsNull());
    ds.FieldByName("F").SetAsString("12.50");
    EXPECT_EQ(ds.FieldByName("F").AsString(), "12.5");
    ds.FieldByName("F").SetAsFloat(3);
    EXPECT_EQ(ds.FieldByName("F").AsString(), "3");
    // The field holds 4 characters and the longer text is shortened without an error.
    ds.FieldByName("S").SetAsString("abcdefgh");
    EXPECT_EQ(ds.FieldByName("S").AsString(), "abcd") << "cut to the field size";
    // A memo takes the 500 characters whole.
    ds.FieldByName("M").SetAsString(QString(500, u'x'));
    EXPECT_EQ(ds.FieldByName("M").AsString().size(), 500);
    ds.FieldByName("B").SetAsString("Y");
    EXPECT_TRUE(ds.FieldByName("B").AsBoolean());
    EXPECT_THROW(ds.FieldByName("RO").SetAsString("changed"), Error);
    // Clearing counts as a write too, so a read-only field refuses NULL as well.
    EXPECT_THROW(ds.FieldByName("RO").SetValue(QVariant()), Error);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("RO").AsString(), "fixed");
    EXPECT_THROW(ds.FieldByName("N").SetAsInteger(5), Error) << "posted: browse state again";
}

// A missing required value stops the post, and the message has to name the field by its display
// label, which is what users see, and not by CNAME.
TEST(ClientDataSetEditing, PostChecksRequiredFieldsByLabel) {
    ClientDataSet ds;
    FieldDef name = field("CNAME");
    name.required = true;
    name.displayLabel = QStringLiteral("种类名称");
    ds.CreateDataSet({field("CODE"), name});
    ds.Append();
    ds.FieldByName("CODE").SetAsString("01");
    // Caught by hand because the message is examined; EXPECT_THROW would check the type alone.
    try {
        ds.Post();
        FAIL() << "posted without a required value";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("种类名称"))) << e.what();
    }
    EXPECT_EQ(ds.State(), DataSetState::Insert) << "the record stays open for correction";
    ds.FieldByName("CNAME").SetAsString("");
    EXPECT_THROW(ds.Post(), Error) << "empty text counts as missing";
    ds.FieldByName("CNAME").SetAsString(QStringLiteral("饮料"));
    ds.Post();
    // The two refused posts must have left no extra row and no extra log entry behind.
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.ChangeCount(), 1);
}

// A script for run() with the delta, the rows and the number of changes expected after it.
struct ChangeLogCase {
    const char* script;
    const char* delta;
    const char* data;
    int changeCount;
};

// The delta holds at most one entry per row and measures it against the loaded or last merged
// state. Two edits of B fold into "b>y", but with a merge between them the second starts from x
// and gives "x>y". Appending and then deleting a row leaves nothing, and deleting an edited row
// reports its original value. Setting a value back still counts as a change: "E B x; E B b" gives
// "b>b".
TEST(ClientDataSetChangeLog, SequencesGiveTheExpectedDelta) {
    const ChangeLogCase cases[] = {
        {"E B x", "M B b>x", "Aa,Bx,Cc", 1},
        {"A D d", "I D d", "Aa,Bb,Cc,Dd", 1},
        {"A D d; E D e", "I D e", "Aa,Bb,Cc,De", 1},
        {"A D d; X D", "", "Aa,Bb,Cc", 0},
        {"E B x; X B", "D B b", "Aa,Cc", 1},
        {"E B x; E B b", "M B b>b", "Aa,Bb,Cc", 1},
        {"E B x; E B y", "M B b>y", "Aa,By,Cc", 1},
        {"E B x; M; E B y", "M B x>y", "Aa,By,Cc", 1},
        {"E B x; e C q", "M B b>x", "Aa,Bx,Cc", 1},
        {"X A; A A z", "D A a; I A z", "Bb,Cc,Az", 2},
        {"X A; M", "", "Bb,Cc", 0},
        {"A D d; M; X D", "D D d", "Aa,Bb,Cc", 1},
        {"E B x; X C; A D d; U", "", "Aa,Bb,Cc", 0},
        {"X A; X B; X C; U", "", "Aa,Bb,Cc", 0},
        {"E A x; M; U", "", "Ax,Bb,Cc", 0},
    };
    for (const ChangeLogCase& c : cases) {
        ClientDataSet ds;
        ds.SetData(threeRows());
        run(ds, c.script);
        EXPECT_EQ(deltaText(ds.Delta()), c.delta) << c.script;
        EXPECT_EQ(dataText(ds), c.data) << c.script;
        EXPECT_EQ(ds.ChangeCount(), c.changeCount) << c.script;
        // No filter is active, so the visible rows and the stored rows must be equally many.
        EXPECT_EQ(ds.RecordCount(), ds.Data().rows.size()) << c.script;
    }
}

// Calculated and lookup fields take part in the dataset but belong to neither the delta nor the
// data packet. Of the five fields here just the three loaded ones may appear, both in the field
// list and in the row values.
TEST(ClientDataSetChangeLog, DeltaCarriesDataFieldsOnly) {
    // Left without data, since the test looks at the field lists and not at looked-up values.
    ClientDataSet lookupSet;
    ClientDataSet ds;
    ds.AddCalculatedField(field("UPPERVAL"));
    ds.AddLookupField(field("NAME"), &lookupSet, "CODE", "CODE", "VAL");
    ds.SetOnCalcFields([](ClientDataSet& s) {
        s.FieldByName("UPPERVAL").SetAsString(s.FieldByName("VAL").AsString().toUpper());
    });
    ds.SetData(threeRows());
    run(ds, "E B x");
    const ChangeSet delta = ds.Delta();
    ASSERT_EQ(delta.fields.size(), 3);
    EXPECT_EQ(delta.fieldIndex("upperval"), -1);
    EXPECT_EQ(delta.fieldIndex("val"), 1);
    EXPECT_EQ(delta.rows.at(0).current.size(), 3);
    EXPECT_EQ(ds.Data().fields.size(), 3);
}

// While an edit is open its values are kept apart: the change count stays 0 and Data() still shows
// the old value.
TEST(ClientDataSetChangeLog, PendingEditIsNotInTheLogUntilPosted) {
    ClientDataSet ds;
    ds.SetData(threeRows());
    ds.Edit();
    ds.FieldByName("VAL").SetAsString("x");
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(dataText(ds), "Aa,Bb,Cc");
    ds.Next(); // moving posts the changed record
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(deltaText(ds.Delta()), "M A a>x");
}

// With logging off, each edit becomes part of the base state.
TEST(ClientDataSetChangeLog, WithoutLoggingEditsChangeTheLoadedState) {
    ClientDataSet ds;
    ds.SetData(threeRows());
    ds.SetLogChanges(false);
    run(ds, "E B x; X C; A D d");
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(dataText(ds), "Aa,Bx,Dd");
    // There is nothing to undo, because none of the three edits was logged.
    ds.CancelUpdates();
    EXPECT_EQ(dataText(ds), "Aa,Bx,Dd");
    // Logging resumes from the rows as they now stand, so the later edit of A is the single entry.
    ds.SetLogChanges(true);
    run(ds, "E A y");
    EXPECT_EQ(deltaText(ds.Delta()), "M A a>y");
}

// The condition is applied to changed rows, and the result holds their zero-based positions.
TEST(ClientDataSetChangeLog, ChangedRowsMatchingACondition) {
    ClientDataSet ds;
    ds.SetData(threeRows());
    run(ds, "E A x; E B y"); // A has STATUS B, B has N
    ds.Append();
    ds.FieldByName("CODE").SetAsString("D");
    ds.FieldByName("STATUS").SetAsString("B");
    ds.Post();
    // C also has STATUS B but was not changed, so position 2 is missing from the result.
    EXPECT_EQ(ds.ChangedRows("STATUS = 'B'"), QList<int>({0, 3}));
    EXPECT_EQ(ds.ChangedRows("status='N'"), QList<int>({1}));
    EXPECT_EQ(ds.ChangedRows(""), QList<int>({0, 1, 3}));
    // Removing A moves D from position 3 to 2. A itself, though changed and matching, is no longer
    // listed.
    run(ds, "X A");
    EXPECT_EQ(ds.ChangedRows("STATUS = 'B'"), QList<int>({2}))
        << "indexes among the remaining rows";
    ds.MergeChangeLog();
    EXPECT_TRUE(ds.ChangedRows("STATUS = 'B'").isEmpty());
    // The text ends where the second operand should be, so parsing fails.
    EXPECT_THROW(ds.ChangedRows("STATUS = "), Error);
}

// Follows the cursor through inserting, cancelling and deleting, with spies counting the row
// signals of the whole sequence.
TEST(ClientDataSetEditing, InsertAppendCancelAndDelete) {
    ClientDataSet ds;
    ds.SetData(threeRows());
    QSignalSpy states(&ds, &ClientDataSet::stateChanged);
    QSignalSpy inserted(&ds, &ClientDataSet::rowInserted);
    QSignalSpy removed(&ds, &ClientDataSet::rowRemoved);

    ds.Next(); // on B
    // Insert puts the new record before the current one. The cursor was on B at position 2, so the
    // new record takes 2 and B moves to 3.
    ds.Insert();
    EXPECT_EQ(ds.State(), DataSetState::Insert);
    EXPECT_EQ(ds.RecNo(), 2);
    ds.FieldByName("CODE").SetAsString("N");
    ds.Post();
    EXPECT_EQ(codes(ds), QStringList({"A", "N", "B", "C"}));
    EXPECT_EQ(dataText(ds), "Aa,N,Bb,Cc");

    ds.Last();
    // Append goes to the end whatever the cursor position: four rows exist, so the new one is
    // number 5.
    ds.Append();
    EXPECT_EQ(ds.RecNo(), 5);
    ds.Cancel();
    EXPECT_EQ(codes(ds), QStringList({"A", "N", "B", "C"}));
    EXPECT_EQ(ds.FieldByName("CODE").AsString(), "C") << "back on the record before the append";

    ds.Edit();
    ds.FieldByName("VAL").SetAsString("changed");
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("VAL").AsString(), "c");

    ds.First();
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("CODE").AsString(), "N") << "the next record becomes current";
    ds.Last();
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("CODE").AsString(), "B") << "deleting the last moves to the new last";
    // One insertion comes from Insert and one from Append. The append is counted although it is
    // cancelled, and its cancellation is then one of the removals.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 3); // cancelled append and two deletes
    // A lower bound, so that additional state signals do not break the test.
    EXPECT_GE(states.count(), 6);

    ClientDataSet empty;
    empty.CreateDataSet({field("CODE")});
    // With no current record there is nothing to delete, and this is an error rather than a silent
    // no-op.
    EXPECT_THROW(empty.Delete(), Error);
    empty.Edit(); // an empty dataset starts a new record, as before
    EXPECT_EQ(empty.State(), DataSetState::Insert);
}

// A read-only dataset refuses to start an edit, so the error comes before any value is typed.
TEST(ClientDataSetEditing, ReadOnlyDataSetRefusesEdits) {
    ClientDataSet ds;
    ds.SetData(threeRows());
    ds.SetReadOnly(true);
    EXPECT_THROW(ds.Edit(), Error);
    EXPECT_THROW(ds.Append(), Error);
    EXPECT_THROW(ds.Delete(), Error);
    // A dataset that was not opened refuses even First(), unlike one that is open but empty.
    ClientDataSet closed;
    EXPECT_THROW(closed.Append(), Error);
    EXPECT_THROW(closed.First(), Error);
}

// Eof and Bof are set by trying to move past an end, not by standing on the last or first row
// after a step; Last() sets Eof directly.
TEST(ClientDataSetCursor, NavigationFlags) {
    ClientDataSet ds;
    ds.SetData(threeRows());
    QStringList seen;
    for (ds.First(); !ds.Eof(); ds.Next())
        seen << ds.FieldByName("CODE").AsString();
    EXPECT_EQ(seen, QStringList({"A", "B", "C"}));
    // The final Next() raised Eof but left the cursor on row 3.
    EXPECT_EQ(ds.RecNo(), 3);
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 2);
    // The first call moves from row 2 to row 1. The second cannot move and raises Bof, with the
    // cursor still on row 1.
    ds.Prior();
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    ds.SetRecNo(3);
    EXPECT_EQ(ds.FieldByName("CODE").AsString(), "C");

    ClientDataSet empty;
    empty.CreateDataSet({field("CODE")});
    // An empty dataset is at both ends at once, has record number 0, and reads its fields as NULL
    // instead of throwing.
    empty.First();
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.RecNo(), 0);
    EXPECT_TRUE(empty.FieldByName("CODE").IsNull());
}

// Locate moves the cursor to the first match, while Lookup returns a value from the match and
// leaves the cursor alone. Both take several fields separated by semicolons.
TEST(ClientDataSetCursor, LocateAndLookup) {
    ClientDataSet ds;
    DataPacket p;
    p.fields = {field("SELLCLASSCODE"), field("SELLCODE"), field("CNAME"),
                field("AMOUNT", FieldType::Integer)};
    p.rows = {{"01", "001", "Tea", 5}, {"01", "002", "Coffee", 0}, {"02", "001", "Cap", 7}};
    ds.SetData(p);
    // Values pair with the names in order. SELLCODE 001 alone would stop at Tea; the class 02
    // leads on to Cap.
    EXPECT_TRUE(ds.Locate("SellClassCode;SellCode", {"02", "001"}));
    EXPECT_EQ(ds.FieldByName("CNAME").AsString(), "Cap");
    EXPECT_FALSE(ds.Locate("CNAME", "tea"));
    EXPECT_EQ(ds.RecNo(), 3) << "a failed search leaves the cursor";
    EXPECT_TRUE(ds.Locate("CNAME", "tea", Qt::CaseInsensitive));
    EXPECT_EQ(ds.RecNo(), 1);
    // A searched 0 must find the stored 0 of Coffee, not be taken for a missing value.
    EXPECT_TRUE(ds.Locate("AMOUNT", 0));
    EXPECT_EQ(ds.FieldByName("CNAME").AsString(), "Coffee");
    EXPECT_TRUE(ds.Locate("AMOUNT", "7")) << "numbers match their text";
    EXPECT_EQ(ds.Lookup("SELLCLASSCODE;SELLCODE", {"01", "002"}, "CNAME").toString(), "Coffee");
    EXPECT_EQ(ds.RecNo(), 3) << "lookup does not move";
    // No match gives an invalid variant, not an error.
    EXPECT_FALSE(ds.Lookup("SELLCODE", {"999"}, "CNAME").isValid());
    EXPECT_THROW(ds.Locate("NOPE", "x"), Error);
    // Two field names with one value cannot be paired, so this throws instead of searching by the
    // first name alone.
    EXPECT_THROW(ds.Locate("SELLCODE;CNAME", QVariantList{"001"}), Error);
}

// A bookmark identifies a record, not a position, so it has to survive a change of order. Going to
// it fails while the record is filtered out and after it is deleted.
TEST(ClientDataSetCursor, BookmarksSurviveSortsFiltersAndEdits) {
    ClientDataSet ds;
    ds.SetData(threeRows());
    ds.Locate("CODE", "B");
    const auto b = ds.GetBookmark();
    ds.Locate("CODE", "C");
    const auto c = ds.GetBookmark();
    ds.SetIndexFieldNames("VAL");
    ds.AddIndex("DESC", "CODE", true);
    ds.SetIndexName("DESC");
    EXPECT_EQ(codes(ds), QStringList({"C", "B", "A"}));
    ASSERT_TRUE(ds.GotoBookmark(b));
    EXPECT_EQ(ds.FieldByName("CODE").AsString(), "B");
    ds.SetFilter("STATUS = 'B'");
    ds.SetFiltered(true);
    EXPECT_FALSE(ds.GotoBookmark(b)) << "B is filtered out";
    EXPECT_TRUE(ds.GotoBookmark(c));
    ds.SetFiltered(false);
    // The descending index is still active, so the first row is C.
    ds.First();
    ds.Delete(); // C
    EXPECT_FALSE(ds.GotoBookmark(c));
    // The bookmark that failed under the filter works again, which shows that the failed attempt
    // did not use it up.
    EXPECT_TRUE(ds.GotoBookmark(b));
    EXPECT_EQ(ds.FieldByName("VAL").AsString(), "b");
}

// Sorts by several fields of different types and switches between orders while one row stays
// current. AMOUNT differs in each row, so it identifies the rows in the expected lists.
TEST(ClientDataSetIndexes, MultiFieldTypedOrderKeepsCurrentRow) {
    ClientDataSet ds;
    DataPacket p;
    p.fields = {field("UserCode"), field("SellClassCode"), field("SELLCODE"),
                field("CREATETIME", FieldType::DateTime), field("AMOUNT", FieldType::Integer)};
    const auto t = [](int day) { return QDateTime(QDate(2024, 1, day), QTime(10, 0)); };
    const auto n = [](qint64 v) { return QVariant::fromValue(v); };
    p.rows = {
        {"u2", "01", "001", t(3), n(10)},      // 0
        {"u1", "02", "001", t(2), n(9)},       // 1
        {"u1", "01", "002", t(5), n(100)},     // 2
        {"u1", "01", "002", t(1), QVariant()}, // 3
        {"u1", "01", "001", t(4), n(-1)},      // 4
    };
    ds.SetData(p);
    // The semicolon after the last field is accepted, and the names need not match the case of the
    // definitions.
    ds.AddIndex("MyIndex", "UserCode;SellClassCode;SellCode;CREATETIME;");
    ds.SetIndexName("myindex");
    // The u1 rows come before u2. Within u1 and class 01, code 001 precedes 002, and the two rows
    // that share 002 are ordered by time, day 1 before day 5.
    EXPECT_EQ(texts(ds, "AMOUNT"), QStringList({"-1", "", "100", "9", "10"}));

    ds.Locate("AMOUNT", 9);
    // Ordering directly by fields replaces the named index, so IndexName() is empty afterwards.
    ds.SetIndexFieldNames("AMOUNT");
    EXPECT_EQ(ds.FieldByName("AMOUNT").AsInteger(), 9) << "switching keeps the current row";
    EXPECT_EQ(ds.RecNo(), 3);
    // Compared as text, 10 and 100 would come before 9.
    EXPECT_EQ(texts(ds, "AMOUNT"), QStringList({"", "-1", "9", "10", "100"}))
        << "NULL first, numbers numerically";
    EXPECT_TRUE(ds.IndexName().isEmpty());

    ds.SetIndexFieldNames("CREATETIME");
    EXPECT_EQ(texts(ds, "AMOUNT"), QStringList({"", "9", "10", "-1", "100"}));

    ds.SetIndexName("");
    EXPECT_EQ(texts(ds, "AMOUNT"), QStringList({"10", "9", "100", "", "-1"})) << "natural order";
    EXPECT_EQ(ds.FieldByName("AMOUNT").AsInteger(), 9);
    EXPECT_THROW(ds.SetIndexName("missing"), Error);
    EXPECT_THROW(ds.SetIndexFieldNames("NOFIELD"), Error);
    // The two refused settings must not have disturbed the order in force before them.
    EXPECT_EQ(texts(ds, "AMOUNT"), QStringList({"10", "9", "100", "", "-1"}));
}

// Three indexes on one field differ in case handling and direction. The codes number the rows in
// load order, which makes the order of equal keys visible.
TEST(ClientDataSetIndexes, DescendingCaseAndStability) {
    ClientDataSet ds;
    DataPacket p;
    p.fields = {field("CODE"), field("NAME")};
    p.rows = {{"1", "b"}, {"2", "B"}, {"3", "a"}, {"4", "b"}, {"5", "A"}};
    ds.SetData(p);
    ds.AddIndex("CI", "NAME", false, Qt::CaseInsensitive);
    ds.AddIndex("CS", "NAME");
    ds.AddIndex("DESC", "NAME", true, Qt::CaseInsensitive);
    ds.SetIndexName("CI");
    EXPECT_EQ(codes(ds), QStringList({"3", "5", "1", "2", "4"})) << "equal keys keep load order";
    ds.SetIndexName("CS");
    // With case the capitals come first, as their character codes are lower: A, B, a, b, b.
    EXPECT_EQ(codes(ds), QStringList({"5", "2", "3", "1", "4"}));
    ds.SetIndexName("DESC");
    // Descending reverses the keys but not the ties. The b group stays 1, 2, 4 and the a group 3,
    // 5; simply reading the ascending order backwards would give 4, 2, 1, 5, 3.
    EXPECT_EQ(codes(ds), QStringList({"1", "2", "4", "3", "5"}));
}

TEST(ClientDataSetIndexes, PostedRowsTakeTheirPlaceAndIndexSurvivesReload) {
    ClientDataSet ds;
    ds.SetIndexFieldNames("CODE"); // before any data, as a design-time setting
    ds.SetData(threeRows());
    // The spies start after loading, so they count the signals of the two edits alone.
    QSignalSpy removed(&ds, &ClientDataSet::rowRemoved);
    QSignalSpy inserted(&ds, &ClientDataSet::rowInserted);
    ds.Append();
    ds.FieldByName("CODE").SetAsString("AB");
    ds.Post();
    EXPECT_EQ(codes(ds), QStringList({"A", "AB", "B", "C"}));
    EXPECT_EQ(ds.FieldByName("CODE").AsString(), "AB") << "the posted row stays current";
    EXPECT_EQ(ds.RecNo(), 2);

    ds.First();
    ds.Edit();
    // Z sorts after C, so posting moves this row from position 1 to position 4 and the cursor goes
    // with it.
    ds.FieldByName("CODE").SetAsString("Z");
    ds.Post();
    EXPECT_EQ(codes(ds), QStringList({"AB", "B", "C", "Z"}));
    EXPECT_EQ(ds.RecNo(), 4);
    // Appending inserts once. Posting AB moves it from the end to position 2, and posting Z moves
    // A's row to the end; each move is one removal and one insertion. That makes 2 removals and 3
    // insertions.
    EXPECT_EQ(removed.count(), 2) << "each post that moves a row: removed, then inserted";
    EXPECT_EQ(inserted.count(), 3);

    // The rows arrive in the order C, B, A, so an ascending result proves that the index was
    // applied again on loading.
    DataPacket reversed = threeRows();
    std::reverse(reversed.rows.begin(), reversed.rows.end());
    ds.SetData(reversed);
    EXPECT_EQ(codes(ds), QStringList({"A", "B", "C"}));
    EXPECT_EQ(ds.IndexFieldNames(), "CODE");
}

// The filter is set before there are any fields, so its field names have to be resolved when the
// data arrives.
TEST(ClientDataSetFilters, PostedRowLeavesTheFilterAndFilterSurvivesReload) {
    ClientDataSet ds;
    ds.SetFilter("STATUS = 'B'");
    ds.SetFiltered(true);
    ds.SetData(threeRows());
    EXPECT_EQ(codes(ds), QStringList({"A", "C"}));
    ds.Edit();
    // The cursor is on A, and the new status no longer meets the condition. Posting hides the row,
    // and C, the next visible one, becomes current.
    ds.FieldByName("STATUS").SetAsString("N");
    ds.Post();
    EXPECT_EQ(codes(ds), QStringList({"C"}));
    EXPECT_EQ(ds.FieldByName("CODE").AsString(), "C");
    ds.SetData(threeRows());
    EXPECT_EQ(codes(ds), QStringList({"A", "C"}));

    // The handler and the filter text both have to accept a row: the text admits A and C, and the
    // handler then drops C.
    ds.SetOnFilterRecord([](ClientDataSet& s) { return s.FieldByName("CODE").AsString() != "C"; });
    EXPECT_EQ(codes(ds), QStringList({"A"}));
    // With the text gone the handler works alone, so B comes back while C stays hidden.
    ds.SetFilter("");
    EXPECT_EQ(codes(ds), QStringList({"A", "B"}));
    // The switch governs both, so the handler no longer hides C either.
    ds.SetFiltered(false);
    EXPECT_EQ(codes(ds), QStringList({"A", "B", "C"}));
}

// The handler runs with the dataset in a state of its own, in which calculated fields can be
// written and data fields cannot. What it sees is recorded in local variables and checked after
// loading.
TEST(ClientDataSetCalculated, RecomputedOnLoadAndPostInCalcState) {
    ClientDataSet ds;
    FieldDef total = field("TOTALPRICE", FieldType::Float);
    ds.AddCalculatedField(total);
    int calls = 0;
    DataSetState seenState = DataSetState::Inactive;
    bool dataWriteRefused = false;
    ds.SetOnCalcFields([&](ClientDataSet& s) {
        ++calls;
        seenState = s.State();
        s.FieldByName("TOTALPRICE")
            .SetAsFloat(s.FieldByName("PRICE").AsFloat() * s.FieldByName("AMOUNT").AsFloat());
        // The exception is caught inside the handler so that the calculation of the row still
        // completes.
        try {
            s.FieldByName("PRICE").SetAsFloat(0);
        } catch (const Error&) {
            dataWriteRefused = true;
        }
    });
    DataPacket p;
    p.fields = {field("PRICE", FieldType::Float), field("AMOUNT", FieldType::Integer)};
    p.rows = {{2.5, QVariant::fromValue<qint64>(2)}, {1.25, QVariant::fromValue<qint64>(4)}};
    ds.SetData(p);
    // One call for each of the two rows.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seenState, DataSetState::CalcFields);
    EXPECT_TRUE(dataWriteRefused);
    EXPECT_EQ(texts(ds, "TOTALPRICE"), QStringList({"5", "5"}));
    EXPECT_TRUE(ds.FieldByName("TOTALPRICE").IsCalculated());
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.FieldByName("PRICE").AsFloat(), 2.5);

    ds.Edit();
    // Posting recalculates the row: 2.5 times 3 gives 7.5.
    ds.FieldByName("AMOUNT").SetAsInteger(3);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("TOTALPRICE").AsString(), "7.5");
    ds.CancelUpdates();
    EXPECT_EQ(ds.FieldByName("TOTALPRICE").AsString(), "5") << "recomputed after cancel";

    // Indexes and filters may use calculated fields. Both totals are 5, so PRICE decides the
    // order; in the filter both rows pass TOTALPRICE > 4.9 and PRICE < 2 leaves 1.25.
    ds.SetIndexFieldNames("TOTALPRICE;PRICE");
    EXPECT_EQ(texts(ds, "PRICE"), QStringList({"1.25", "2.5"}));
    ds.SetFilter("TOTALPRICE > 4.9 and PRICE < 2");
    ds.SetFiltered(true);
    EXPECT_EQ(texts(ds, "PRICE"), QStringList({"1.25"}));
}

// Fields and handler may also be added to a dataset that is already loaded, and the existing rows
// are then calculated without a reload.
TEST(ClientDataSetCalculated, DefinedAfterDataAndDuplicatesRefused) {
    ClientDataSet ds;
    ds.SetData(threeRows());
    QSignalSpy resets(&ds, &ClientDataSet::dataReset);
    ds.AddCalculatedField(field("NAME"));
    ds.SetOnCalcFields([](ClientDataSet& s) {
        s.FieldByName("NAME").SetAsString(s.FieldByName("CODE").AsString() + "!");
    });
    EXPECT_EQ(texts(ds, "NAME"), QStringList({"A!", "B!", "C!"}));
    // A lower bound, because what matters is that views hear of the new field, not how often.
    EXPECT_GE(resets.count(), 1);
    // Differs from the loaded CODE just in case, which makes it a duplicate.
    EXPECT_THROW(ds.AddCalculatedField(field("code")), Error);
}

// A lookup field shows a value from another dataset, found by a key in the current row. It has to
// follow both sides: new data in the looked-up dataset and a new key in the row.
TEST(ClientDataSetLookup, FollowsTheLookupDataSet) {
    ClientDataSet classes;
    DataPacket c;
    c.fields = {field("SELLCLASSCODE"), field("CNAME")};
    c.rows = {{"01", QStringLiteral("饮料")}, {"02", QStringLiteral("纪念品")}};
    classes.SetData(c);

    ClientDataSet items;
    FieldDef name = field("SELLCLASSNAME");
    name.displayLabel = QStringLiteral("卖品种类");
    items.AddLookupField(name, &classes, "SELLCLASSCODE", "SellClassCode", "CNAME");
    DataPacket i;
    i.fields = {field("SELLCLASSCODE"), field("SELLCODE")};
    // The code 09 has no counterpart in classes, and its name reads as empty text instead of
    // raising an error.
    i.rows = {{"02", "001"}, {"01", "002"}, {"09", "003"}};
    items.SetData(i);
    EXPECT_EQ(texts(items, "SELLCLASSNAME"),
              QStringList({QStringLiteral("纪念品"), QStringLiteral("饮料"), ""}));
    EXPECT_TRUE(items.FieldByName("SellClassName").IsLookup());
    EXPECT_EQ(items.FieldByName("SellClassName").DisplayLabel(), QStringLiteral("卖品种类"));

    // Reloading classes alone has to refresh the name in items, which is not touched here.
    c.rows[1][1] = QStringLiteral("礼品");
    classes.SetData(c);
    EXPECT_EQ(items.FieldByName("SELLCLASSNAME").AsString(), QStringLiteral("礼品"));

    items.Edit();
    // The dataset is in edit state, so the refusal comes from the kind of field.
    EXPECT_THROW(items.FieldByName("SELLCLASSNAME").SetAsString("x"), Error);
    items.FieldByName("SELLCLASSCODE").SetAsString("01");
    // The name follows the new key at once, before the post.
    EXPECT_EQ(items.FieldByName("SELLCLASSNAME").AsString(), QStringLiteral("饮料"));
    items.Post();

    items.SetIndexFieldNames("SELLCLASSNAME");
    // Item 003 has no name and comes first. Item 001 was given class 01 above, so it now shares
    // its name with 002 and the two keep their load order.
    EXPECT_EQ(texts(items, "SELLCODE"), QStringList({"003", "001", "002"}));
}

// A field can hold a whole packet per master row. The nested dataset shows the packet of the
// current master row and is refilled as the master moves.
TEST(ClientDataSetNested, DetailFollowsTheMasterCursor) {
    DataPacket detail1;
    detail1.fields = {field("PRICELEVEL"), field("PRICE", FieldType::Float)};
    detail1.rows = {{"A", 80.0}, {"B", 60.0}};
    DataPacket detail2 = detail1;
    detail2.rows = {{"C", 40.0}};
    DataPacket master;
    master.fields = {field("ORDERCODE"), field("OrderDiscountDataSet", FieldType::Dataset)};
    master.rows = {{"O1", QVariant::fromValue(detail1)},
                   {"O2", QVariant::fromValue(detail2)},
                   {"O3", QVariant()}};
    ClientDataSet orders;
    orders.SetData(master);

    ClientDataSet* discounts = orders.FieldByName("orderdiscountdataset").NestedDataSet();
    ASSERT_NE(discounts, nullptr);
    // The master is the QObject parent and therefore deletes the nested dataset; callers must not.
    EXPECT_EQ(discounts->parent(), &orders);
    EXPECT_EQ(texts(*discounts, "PRICELEVEL"), QStringList({"A", "B"}));
    // Asking again gives the same object, so a pointer kept by a view stays usable while the
    // master moves.
    EXPECT_EQ(orders.FieldByName("OrderDiscountDataSet").NestedDataSet(), discounts);

    orders.Next();
    EXPECT_EQ(texts(*discounts, "PRICELEVEL"), QStringList({"C"}));
    EXPECT_EQ(discounts->FieldByName("PRICE").AsString(), "40");
    // O3 has NULL in place of a packet. The rows go, but the field definitions of the earlier
    // details remain.
    orders.Next();
    EXPECT_EQ(discounts->RecordCount(), 0);
    EXPECT_TRUE(discounts->FindField("PRICE").has_value()) << "fields kept for an empty detail";
    EXPECT_THROW(discounts->Edit(), Error) << "detail rows are read-only";

    orders.SetIndexFieldNames("ORDERCODE");
    orders.Locate("ORDERCODE", "O1");
    EXPECT_EQ(discounts->RecordCount(), 2);
    // The pointer obtained before the reload is used again, and it shows the detail of the first
    // order.
    orders.SetData(master);
    EXPECT_EQ(texts(*discounts, "PRICELEVEL"), QStringList({"A", "B"}));
    EXPECT_THROW(orders.FieldByName("ORDERCODE").NestedDataSet(), Error);
}

// Follows one dataset from inactive through loading, editing and reloading to closed, and counts
// the signals that views depend on.
TEST(ClientDataSetContent, SignalsAndLifecycle) {
    ClientDataSet ds;
    QSignalSpy resets(&ds, &ClientDataSet::dataReset);
    QSignalSpy current(&ds, &ClientDataSet::currentChanged);
    QSignalSpy changed(&ds, &ClientDataSet::rowChanged);
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.State(), DataSetState::Inactive);
    ds.SetData(threeRows());
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(resets.count(), 1);
    ds.SetFilter("CODE <> 'B'");
    ds.SetFiltered(true);
    ds.SetIndexFieldNames("VAL");
    // One reset came from loading; the three settings made since add two more between them.
    EXPECT_EQ(resets.count(), 3);
    // Drops what loading and filtering emitted, so the count below belongs to Next() alone.
    current.clear();
    ds.Next();
    ASSERT_EQ(current.count(), 1);
    // The signal carries a zero-based row among the visible ones: with B filtered out, C is row 1.
    EXPECT_EQ(current.at(0).at(0).toInt(), 1);
    ds.Edit();
    ds.FieldByName("VAL").SetAsString("x");
    // Views are told as soon as a value is written, before the post.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toInt(), 1);

    // Reloading discards a pending edit; field settings survive the reload.
    ds.FieldByName("VAL").SetDisplayLabel(QStringLiteral("值"));
    ds.FieldByName("STATUS").SetVisible(false);
    ds.SetData(threeRows());
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.FieldByName("VAL").DisplayLabel(), QStringLiteral("值"));
    EXPECT_FALSE(ds.FieldByName("STATUS").Visible());
    // The label set on the field also appears in the packet given out by Data().
    EXPECT_EQ(ds.Data().fields.at(1).label(), QStringLiteral("值"));

    // Closing drops the field list as well as the rows, unlike an open dataset that is merely
    // empty.
    ds.Close();
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.FieldCount(), 0);
}

// Loads many rows by move and then filters, sorts and searches them. It checks results and sets no
// time limit.
TEST(ClientDataSetContent, LargePacketMovedInWithFilterAndIndex) {
    constexpr int count = 100000;
    DataPacket p;
    p.fields = {field("CODE"), field("N", FieldType::Integer), field("STATUS")};
    p.rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Codes run from C000000 to C099999. Since 7919 shares no factor with 100000, multiplying
        // by it and taking the remainder gives each number from 0 to 99999 once, in scattered
        // order, so the sort has real work and no ties.
        p.rows.append({QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')),
                       QVariant::fromValue<qint64>((i * 7919) % count),
                       i % 3 == 0 ? QStringLiteral("B") : QStringLiteral("N")});
    }
    ClientDataSet ds;
    ds.SetData(std::move(p));
    EXPECT_EQ(ds.RecordCount(), count);
    ds.SetFilter("STATUS = 'B'");
    ds.SetFiltered(true);
    // Every third row starting with row 0 has status B. Adding 2 rounds the division up: 100002 /
    // 3 is 33334.
    EXPECT_EQ(ds.RecordCount(), (count + 2) / 3);
    ds.SetIndexFieldNames("N");
    const QVariantList n = ds.Column("N");
    EXPECT_TRUE(std::is_sorted(n.begin(), n.end(), [](const QVariant& a, const QVariant& b) {
        return a.toLongLong() < b.toLongLong();
    }));
    // Row 99999 is divisible by 3, so it has status B and can be found while the filter is on.
    EXPECT_TRUE(ds.Locate("CODE", "C099999"));
    EXPECT_EQ(ds.FieldByName("STATUS").AsString(), "B");
}

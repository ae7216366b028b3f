/*
 * Tests data-bound editors, a grid, a text and a field label over one small in-memory dataset. Key
 * presses and clicks go in through QTest, and the checks read both sides: what the widget shows
 * and what the record, its state and its change count hold. Data passes in both directions, from
 * typed text into the current record and from cursor moves, cancels or new content back to the
 * widgets. Each test gets a new fixture, so edits do not carry over.
 */
#include "dataset/clientdataset.h"
#include "ui/dbcontrols.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace qel;

namespace {

// Types text as key presses, Chinese characters included (QTest::keyClicks only
// knows ASCII).
void typeText(QWidget* widget, const QString& text) {
    // The character travels as the event's text with an unknown key code, so no key mapping is
    // needed for it.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Three goods with a read-only code, a sized name, a quantity and a note.
class DBControls : public ::testing::Test {
protected:
    void SetUp() override {
        FieldDef code{QStringLiteral("CODE"), FieldType::String, 4, QStringLiteral("编号")};
        code.readOnly = true;
        ds.CreateDataSet({code,
                          {QStringLiteral("NAME"), FieldType::String, 10, QStringLiteral("名称")},
                          {QStringLiteral("QTY"), FieldType::Integer, 0, QStringLiteral("数量")},
                          {QStringLiteral("NOTE"), FieldType::Memo, 0, QStringLiteral("备注")}});
        DataPacket p;
        // The packet takes the dataset's own field definitions, so its rows line up with the four
        // columns created above.
        p.fields = ds.Data().fields;
        p.rows = {{QStringLiteral("0001"), QStringLiteral("海报"), 5, QStringLiteral("一")},
                  {QStringLiteral("0002"), QStringLiteral("节目单"), 7, QString()},
                  {QStringLiteral("0003"), QStringLiteral("T恤"), 9, QStringLiteral("三")}};
        ds.SetData(p);
        window.resize(600, 400);
    }

    DBEdit* edit(const QString& field) {
        auto* e = new DBEdit(&window);
        e->setDataSource(&ds, field);
        return e;
    }

    // Declared before the window so that it is destroyed after it: the bound widgets go first,
    // while their dataset still exists.
    ClientDataSet ds;
    QWidget window;
};

} // namespace

TEST_F(DBControls, TypingReachesTheRecordThatIsPosted) {
    DBEdit* name = edit(QStringLiteral("NAME"));
    DBEdit* qty = edit(QStringLiteral("QTY"));
    auto* note = new DBMemo(&window);
    note->setDataSource(&ds, QStringLiteral("NOTE"));
    window.show();
    EXPECT_EQ(name->text(), QStringLiteral("海报"));
    EXPECT_EQ(qty->text(), QStringLiteral("5"));
    EXPECT_EQ(name->maxLength(), 10);

    name->setFocus();
    // Puts the cursor at the end without selecting, so "A1" is added to 海报 instead of replacing
    // it.
    name->end(false);
    QTest::keyClicks(name, QStringLiteral("A1"));
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    // The selected 5 is replaced by the first key, so the text runs "-", "-1", "-12", and the
    // record follows once it reads as a number.
    qty->selectAll();
    QTest::keyClicks(qty, QStringLiteral("-")); // not a number yet: the record keeps 5
    EXPECT_EQ(ds.FieldByName(QStringLiteral("QTY")).AsInteger(), 5);
    QTest::keyClicks(qty, QStringLiteral("12"));
    EXPECT_EQ(qty->text(), QStringLiteral("-12"));
    note->moveCursor(QTextCursor::End);
    typeText(note, QStringLiteral("行"));
    ds.Post(); // from code, no focus change: the record already has it all

    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("海报A1"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("QTY")).AsInteger(), -12);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOTE")).AsString(), QStringLiteral("一行"));
    // Three fields were edited, but they belong to one record and count as one change.
    EXPECT_EQ(ds.ChangeCount(), 1);

    // The size limits what can be typed.
    name->selectAll();
    // Fourteen digits are typed over the selected name; the first ten fit the field's size and the
    // rest are dropped.
    QTest::keyClicks(name, QStringLiteral("12345678901234"));
    EXPECT_EQ(name->text(), QStringLiteral("1234567890"));
    ds.Post();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("1234567890"));
}

TEST_F(DBControls, CancelShowsTheOldValueAgain) {
    DBEdit* name = edit(QStringLiteral("NAME"));
    window.show();
    name->selectAll();
    typeText(name, QStringLiteral("新"));
    // Checked before Cancel to prove that the typed text had reached the record, so there is
    // really something to take back.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("新"));
    ds.Cancel();
    EXPECT_EQ(name->text(), QStringLiteral("海报"));
    EXPECT_EQ(ds.ChangeCount(), 0);
}

TEST_F(DBControls, ReadOnlyFieldsAndDatasetsCannotBeTypedInto) {
    DBEdit* code = edit(QStringLiteral("CODE"));
    DBEdit* name = edit(QStringLiteral("NAME"));
    window.show();
    EXPECT_TRUE(code->isReadOnly());
    EXPECT_FALSE(name->isReadOnly());
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("99"));
    EXPECT_EQ(code->text(), QStringLiteral("0001"));
    // Still Browse: a refused key must not open an edit either.
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("CODE")).AsString(), QStringLiteral("0001"));

    // A dataset made read-only after the editor last looked: the keystroke is undone.
    ds.SetReadOnly(true);
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("zz"));
    EXPECT_EQ(name->text(), QStringLiteral("海报"));
    EXPECT_TRUE(name->isReadOnly());
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.ChangeCount(), 0);

    // No record: nothing to show and nothing to type into.
    ds.SetReadOnly(false);
    // True for no row, so the dataset stays open with no current record.
    ds.SetFilter(QStringLiteral("1=0"));
    ds.SetFiltered(true);
    EXPECT_EQ(name->text(), QString());
    EXPECT_TRUE(name->isReadOnly());
}

TEST_F(DBControls, GridAndEditorsFollowTheCursorBothWays) {
    auto* grid = new DBGrid(&window);
    grid->setDataSet(&ds, QStringLiteral("CODE;NAME;QTY"));
    grid->setColumnWidths({60, 120});
    DBEdit* name = edit(QStringLiteral("NAME"));
    auto* text = new DBText(&window);
    text->setDataSource(&ds, QStringLiteral("QTY"));
    auto* label = new QLabel(&window);
    bindFieldLabel(label, &ds, QStringLiteral("QTY"));
    window.show();

    EXPECT_EQ(grid->model()->columnCount(), 3);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("名称"));
    EXPECT_EQ(grid->columnWidth(0), 60);
    EXPECT_EQ(grid->columnWidth(1), 120);
    EXPECT_EQ(label->text(), QStringLiteral("数量"));
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(text->text(), QStringLiteral("5"));

    ds.Last();
    // Grid rows count from 0, so the third record is row 2; RecNo counts from 1, so the click on
    // grid row 1 below gives record 2.
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_EQ(name->text(), QStringLiteral("T恤"));
    EXPECT_EQ(text->text(), QStringLiteral("9"));

    // Clicking a row moves the dataset.
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(name->text(), QStringLiteral("节目单"));
    EXPECT_EQ(text->text(), QStringLiteral("7"));
    // One cell was clicked, yet the whole row must be selected.
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(1, {}));

    // The grid itself never edits.
    QTest::keyClicks(grid, QStringLiteral("x"));
    EXPECT_EQ(ds.State(), DataSetState::Browse);

    // New content: the grid shows it and the cursor row again.
    DataPacket p = ds.Data();
    // Without 0001 the former second record becomes row 0, which is why the name expected below is
    // 节目单.
    p.rows.removeFirst();
    ds.SetData(p);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(name->text(), QStringLiteral("节目单"));
}

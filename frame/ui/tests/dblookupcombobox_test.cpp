/*
 * Drives a lookup combo box over an in-memory dataset of codes and names, and checks what it lists
 * and which key it reports. The fixture loads three rows and binds the combo to the dataset before
 * each test. The tests then filter, edit, append and delete through the dataset and read the
 * outcome from the combo without asking it to refresh, so the list has to follow the dataset by
 * itself.
 */
#include "dataset/clientdataset.h"
#include "ui/dblookupcombobox.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

using namespace qel;

namespace {

// Three classes; the database pads the second key as a char column does.
class LookupCombo : public ::testing::Test {
protected:
    void SetUp() override {
        ds.CreateDataSet({{QStringLiteral("CODE"), FieldType::String, 8, QString()},
                          {QStringLiteral("CNAME"), FieldType::String, 20, QString()}});
        DataPacket p;
        p.fields = ds.Data().fields;
        p.rows = {{QStringLiteral("01"), QStringLiteral("纪念品  ")},
                  {QStringLiteral("02  "), QStringLiteral("饮品")},
                  {QStringLiteral("03"), QStringLiteral("节目册")}};
        ds.SetData(p);
        combo.setListSource(&ds, QStringLiteral("CODE"), QStringLiteral("CNAME"));
    }
    // Reads the item texts in list order, so a comparison with the joined string checks the order
    // as well as the names.
    QStringList shown() const {
        QStringList names;
        for (int i = 0; i < combo.count(); ++i)
            names << combo.itemText(i);
        return names;
    }

    // Declared before the combo so that it is destroyed after it: the combo holds a pointer to
    // this dataset.
    ClientDataSet ds;
    DBLookupComboBox combo;
};

} // namespace

TEST_F(LookupCombo, ListsTheRowsAndFindsKeysTrimmed) {
    EXPECT_EQ(shown().join(','), QStringLiteral("纪念品,饮品,节目册"));
    EXPECT_EQ(combo.KeyValue(), QString());
    // The row's key is stored as "02  ", so the match must ignore the padding. KeyValue() is
    // trimmed below because it may come back padded.
    combo.SetKeyValue(QStringLiteral("02"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("饮品"));
    EXPECT_EQ(combo.KeyValue().trimmed(), QStringLiteral("02"));
    // The reverse case: a padded argument finds the unpadded key, and KeyValue() gives the row's
    // form, not the argument's.
    combo.SetKeyValue(QStringLiteral("03  "));
    EXPECT_EQ(combo.KeyValue(), QStringLiteral("03"));
    // An unknown key drops the earlier choice of 03 instead of keeping it.
    combo.SetKeyValue(QStringLiteral("99"));
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.KeyValue(), QString());
    combo.SetFirst();
    EXPECT_EQ(combo.KeyValue(), QStringLiteral("01"));

    // The condition holds for no row, so SetFirst() has nothing to choose and the key must stay
    // empty.
    ds.SetFilter(QStringLiteral("1=0"));
    ds.SetFiltered(true);
    EXPECT_EQ(combo.count(), 0);
    combo.SetFirst();
    EXPECT_EQ(combo.KeyValue(), QString());
}

// Whatever changes the rows lists them anew; the choice survives while its row is listed.
TEST_F(LookupCombo, TheChosenKeyStaysWhileItIsListed) {
    combo.SetKeyValue(QStringLiteral("03"));

    ds.SetFilter(QStringLiteral("CODE <> '01'"));
    ds.SetFiltered(true);
    EXPECT_EQ(shown().join(','), QStringLiteral("饮品,节目册"));
    EXPECT_EQ(combo.KeyValue(), QStringLiteral("03"));

    ASSERT_TRUE(ds.Locate(QStringLiteral("CODE"), QStringLiteral("03")));
    ds.Edit();
    ds.FieldByName(QStringLiteral("CNAME")).SetAsString(QStringLiteral("场刊"));
    ds.Post();
    EXPECT_EQ(shown().join(','), QStringLiteral("饮品,场刊"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("场刊"));

    // Code 04 passes the filter CODE <> '01', so the new row is listed, at the end.
    ds.Append();
    ds.FieldByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("04"));
    ds.FieldByName(QStringLiteral("CNAME")).SetAsString(QStringLiteral("海报"));
    ds.Post();
    EXPECT_EQ(shown().join(','), QStringLiteral("饮品,场刊,海报"));
    EXPECT_EQ(combo.KeyValue(), QStringLiteral("03"));

    // Deleting the chosen row leaves no choice at all; the selection must not slide to the
    // neighbour 04.
    ASSERT_TRUE(ds.Locate(QStringLiteral("CODE"), QStringLiteral("03")));
    ds.Delete();
    EXPECT_EQ(shown().join(','), QStringLiteral("饮品,海报"));
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.KeyValue(), QString());
}

// The operator's choice raises Click and, only when asked for, moves the cursor of a
// browsing dataset; choices made by code raise nothing.
TEST_F(LookupCombo, ChoosingRaisesClickAndMovesTheCursorOnlyWhenAsked) {
    QSignalSpy clicks(&combo, &DBLookupComboBox::Click);
    combo.SetKeyValue(QStringLiteral("01"));
    EXPECT_EQ(clicks.count(), 0);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(combo.KeyValue().trimmed(), QStringLiteral("02"));
    EXPECT_EQ(ds.RecNo(), 1); // default: the list only reads

    combo.setMovesCursor(true);
    // The first key press left the cursor on record 1, so this one takes it from 1 straight to 3,
    // the row now chosen.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(ds.RecNo(), 3);
    // A choice made by code moves the cursor too, but adds no Click: the count is still 2 at the
    // end.
    combo.SetKeyValue(QStringLiteral("01"));
    EXPECT_EQ(ds.RecNo(), 1);

    // A record being edited keeps its place, and rebuilding the list moves nothing.
    ds.Edit();
    combo.SetKeyValue(QStringLiteral("03"));
    EXPECT_EQ(ds.RecNo(), 1);
    // The name must land in record 1 although the combo shows key 03; a moved cursor would have
    // renamed the wrong row.
    ds.FieldByName(QStringLiteral("CNAME")).SetAsString(QStringLiteral("礼品"));
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(combo.KeyValue(), QStringLiteral("03"));
    EXPECT_EQ(shown().first(), QStringLiteral("礼品"));
    EXPECT_EQ(clicks.count(), 2);
}

#include "dataset/clientdataset.h"
#include "ui/dbcontrols.h"

#include <gtest/gtest.h>
#include <QTest>

using namespace qel;

namespace {

// One record edited through two editors, as an item dialog does: a name and a price.
class TwoEditors : public ::testing::Test {
protected:
    void SetUp() override {
        ds.CreateDataSet({{QStringLiteral("NAME"), FieldType::String, 20, QString()},
                          {QStringLiteral("PRICE"), FieldType::Float, 0, QString()}});
        DataPacket p;
        p.fields = ds.Data().fields;
        p.rows = {{QStringLiteral("海报"), 30.0}, {QStringLiteral("T恤"), 88.0}};
        ds.SetData(p);
        name.setDataSource(&ds, QStringLiteral("NAME"));
        price.setDataSource(&ds, QStringLiteral("PRICE"));
    }
    QString priceHeld() { return ds.FieldByName(QStringLiteral("PRICE")).AsString(); }

    ClientDataSet ds;
    QWidget window;
    DBEdit name{&window};
    DBEdit price{&window};
};

} // namespace

// Writing one field must not put the record's value back into another field's
// editor: the operator's unfinished number would be lost or garbled ("12." becoming
// "12", so the next key makes 125 of 12.5).
TEST_F(TwoEditors, WritingAnotherFieldLeavesWhatWasTypedInAnEditor) {
    window.show();
    price.selectAll();
    QTest::keyClicks(&price, QStringLiteral("12."));
    QTest::keyClicks(&name, QStringLiteral("A"));
    EXPECT_EQ(price.text(), QStringLiteral("12."));
    QTest::keyClicks(&price, QStringLiteral("5"));
    EXPECT_EQ(priceHeld(), QStringLiteral("12.5"));

    // Not a number yet: the record keeps the last one; code writes the name.
    price.selectAll();
    QTest::keyClicks(&price, QStringLiteral("-"));
    ds.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("海报B"));
    EXPECT_EQ(price.text(), QStringLiteral("-"));
    EXPECT_EQ(name.text(), QStringLiteral("海报B"));
    EXPECT_EQ(priceHeld(), QStringLiteral("12.5"));

    // A box blanked for the operator stays blank while the other fields are typed.
    price.clear();
    QTest::keyClicks(&name, QStringLiteral("C"));
    EXPECT_EQ(price.text(), QString());
}

// The editor still follows its own field, the record and the state.
TEST_F(TwoEditors, AnEditorShowsItsFieldWhenThatFieldOrTheRecordChanges) {
    window.show();
    price.selectAll();
    QTest::keyClicks(&price, QStringLiteral("1."));
    ds.FieldByName(QStringLiteral("PRICE")).SetAsFloat(40);
    EXPECT_EQ(price.text(), QStringLiteral("40"));

    price.selectAll();
    QTest::keyClicks(&price, QStringLiteral("-"));
    ds.Cancel();
    EXPECT_EQ(price.text(), QStringLiteral("30"));

    ds.Edit();
    price.clear();
    ds.Post();
    EXPECT_EQ(price.text(), QStringLiteral("30"));
    ds.Next();
    EXPECT_EQ(price.text(), QStringLiteral("88"));
    EXPECT_EQ(name.text(), QStringLiteral("T恤"));
}

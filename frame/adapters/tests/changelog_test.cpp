/*
 * Checks the two questions asked of a ClientDataSet before saving: whether it holds a change worth
 * sending, and which required field is still empty. Both tests start from the same two rows and
 * move one data set through successive states, so the order of the steps matters.
 */
#include "adapters/changelog.h"
#include "dataset/clientdataset.h"

#include <gtest/gtest.h>

using namespace qel;

namespace {

FieldDef field(const char* name, bool required, const char* label = "") {
    FieldDef def;
    def.name = QString::fromLatin1(name);
    def.size = 20;
    def.required = required;
    def.displayLabel = QString::fromUtf8(label);
    return def;
}

// CODE and CNAME are required and NOTE is not; its null in the first row must not be reported as
// missing.
void twoRows(ClientDataSet& ds) {
    ds.SetData(
        DataPacket{{field("CODE", true), field("CNAME", true, "名称(中文)"), field("NOTE", false)},
                   {{"A", "a", QVariant()}, {"B", "b", "x"}}});
}

TEST(ChangeLog, OnlyRealChangesAreWorthSending) {
    ClientDataSet ds;
    twoRows(ds);
    EXPECT_FALSE(hasChangesToSend(ds));

    ds.Edit();
    ds.FieldByName("CNAME").SetAsString("changed");
    ds.FieldByName("CNAME").SetAsString("a"); // typed and typed back
    ds.Post();
    EXPECT_FALSE(hasChangesToSend(ds));

    ds.Edit();
    ds.FieldByName("CNAME").SetAsString("other");
    ds.Post();
    EXPECT_TRUE(hasChangesToSend(ds));

    // Drops the edit before, so that the deletion alone has to account for the result.
    ds.CancelUpdates();
    ds.Last();
    ds.Delete();
    EXPECT_TRUE(hasChangesToSend(ds));

    ds.CancelUpdates();
    ds.Append();
    ds.FieldByName("CODE").SetAsString("C");
    ds.FieldByName("CNAME").SetAsString("c");
    ds.Post();
    EXPECT_TRUE(hasChangesToSend(ds));
}

TEST(ChangeLog, FirstEmptyRequiredFieldInFieldOrder) {
    ClientDataSet ds;
    twoRows(ds);
    EXPECT_FALSE(firstEmptyRequiredField(ds).has_value());

    // The new row is not posted: the check has to see the record still being edited. CODE and
    // CNAME are both empty, and CODE comes first.
    ds.Append();
    auto missing = firstEmptyRequiredField(ds);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->FieldName(), "CODE");

    ds.FieldByName("CODE").SetAsString("C");
    // Blanks alone count as empty.
    ds.FieldByName("CNAME").SetAsString("   ");
    missing = firstEmptyRequiredField(ds);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->DisplayLabel(), QString::fromUtf8("名称(中文)"));

    ds.FieldByName("CNAME").SetAsString("c");
    EXPECT_FALSE(firstEmptyRequiredField(ds).has_value());
}

} // namespace

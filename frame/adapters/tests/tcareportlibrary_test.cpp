/*
 * Checks which groups GetGroupBrief returns: kind 2 gives those of the context's node, kind 1
 * those owned by the login's group, and kind 3 raises an error.
 */
#include "adapterfixture.h"
#include "adapters/tcareportlibrary.h"
#include "core/errors.h"

using namespace qel;
using namespace qel::test;

namespace {

using TCAReportLibraryTest = AdapterTest;

TEST_F(TCAReportLibraryTest, GetGroupBriefGivesTheNodesGroupsWithTheirOwners) {
    // A group of node 02, which must be missing from the list below.
    exec("insert into QEL_GROUP (NODECODE, GROUPCODE, CNAME, OWNERCODE, OWNERGROUP) "
         "values ('02', '09001', 'other node', '09001', '09001')");
    const DataPacket all = TCAReportLibrary().GetGroupBrief(loginContext(), QStringLiteral("2"));
    ASSERT_EQ(all.fields.size(), 4);
    EXPECT_EQ(all.fields[1].name, "GROUPCODE");
    EXPECT_EQ(all.fields[1].size, 5);
    EXPECT_EQ(column(all, "GROUPCODE").join(','), "01001,01002,01003,01004,02001,02002,03001");
    EXPECT_EQ(column(all, "OWNERCODE").join(','), "01001,01001,01001,01001,02001,02001,03001");
    EXPECT_EQ(column(all, "NODECODE").join(','), "01,01,01,01,01,01,01") << "node 01 only";

    // The OWNERCODE column above names 02001 as the owner of just these two groups.
    const DataPacket own = TCAReportLibrary().GetGroupBrief(loginContext("02001"), "1");
    EXPECT_EQ(column(own, "GROUPCODE").join(','), "02001,02002");
}

TEST_F(TCAReportLibraryTest, GetGroupBriefRefusesAnUnknownKind) {
    // An unknown kind raises an error instead of giving an empty list, which would look like a
    // node without groups.
    EXPECT_THROW(TCAReportLibrary().GetGroupBrief(loginContext(), "3"), DatabaseError);
    // The node is a bound value, never SQL text.
    const DataPacket none =
        TCAReportLibrary().GetGroupBrief(loginContext("01001", "01' or '1'='1"), "2");
    EXPECT_TRUE(none.rows.isEmpty());
}

} // namespace

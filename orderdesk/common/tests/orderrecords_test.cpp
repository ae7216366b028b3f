// Owning lists, records and the fixed code tables.

#include "Uorderhandlercommon.h"
#include "Uorderhandlerconsts.h"

#include <gtest/gtest.h>

using namespace qel::orderdesk;

namespace {

// Checks the in-memory side of the order desk without a database: owning lists of orders, seats
// and column titles, the fixed code tables, the pay mode lookup and the typed search error. The
// two builders here make small records that the list tests hand over by unique_ptr, so that a list
// owns what it is given. Those tests then change one side and read the other to show that copies
// share nothing. The remaining tests pin down return values, above all for unknown keys and
// positions.
std::unique_ptr<TodrHSeatInfoRecord> seat(const char* code, const char* level = "1") {
    auto s = std::make_unique<TodrHSeatInfoRecord>();
    s->SeatCode = QString::fromLatin1(code);
    s->PriceLevel = QString::fromLatin1(level);
    s->Price = 180;
    return s;
}

// The order owns a list with seats "1" and "2". Without that list, as in a plain record,
// HasSeatInfo is false.
std::unique_ptr<TodrHOrderInfoRecord> orderWithSeats(const char* code) {
    auto o = std::make_unique<TodrHOrderInfoRecord>();
    o->OrderCode = QString::fromLatin1(code);
    o->Description = QStringLiteral("180X2;");
    o->SeatInfoList = std::make_unique<TodrHSeatInfoList>();
    o->SeatInfoList->Add(seat("1"));
    o->SeatInfoList->Add(seat("2"));
    return o;
}

TEST(OrderLists, ACloneIsDeepAndOwnsSeatsOfItsOwn) {
    TodrHOrderInfoList list;
    list.Add(orderWithSeats("A"));
    // This order has no seat list, so cloning it must cope with the null pointer and leave the
    // clone without one too.
    auto plain = std::make_unique<TodrHOrderInfoRecord>();
    plain->OrderCode = QStringLiteral("B");
    list.Add(std::move(plain));

    std::unique_ptr<TodrHOrderInfoRecord> clone = list.GetCloneItems(0);
    ASSERT_TRUE(clone->HasSeatInfo());
    EXPECT_NE(clone->SeatInfoList.get(), list.Items(0)->SeatInfoList.get());
    // The clone is changed at three depths: a field of a seat, the length of the seat list and a
    // string of the order. The original must still show "1", 2 and "180X2;".
    clone->SeatInfoList->Items(0)->SeatCode = QStringLiteral("changed");
    clone->SeatInfoList->Delete(1);
    clone->Description.clear();
    EXPECT_EQ(list.Items(0)->SeatInfoList->Items(0)->SeatCode, "1");
    EXPECT_EQ(list.Items(0)->SeatInfoList->Count(), 2);
    EXPECT_EQ(list.Items(0)->Description, "180X2;");
    EXPECT_FALSE(list.GetCloneItems(1)->HasSeatInfo());

    // Dropping the list leaves the clone intact.
    list.Clear();
    // The records of the list are gone by now, so a seat shared with the clone would be a dangling
    // pointer here.
    EXPECT_EQ(clone->SeatInfoList->Items(0)->SeatCode, "changed");
}

TEST(OrderLists, AssignReplacesTheContentWithCopies) {
    TodrHOrderInfoList source;
    source.Add(orderWithSeats("A"));
    source.Add(orderWithSeats("B"));
    TodrHOrderInfoList target;
    // The old order must disappear: a count of 3 after Assign would mean the copies had been
    // appended.
    target.Add(orderWithSeats("OLD"));
    target.Assign(source);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.Items(1)->OrderCode, "B");
    EXPECT_NE(target.Items(0), source.Items(0));
    EXPECT_NE(target.Items(0)->SeatInfoList.get(), source.Items(0)->SeatInfoList.get());
    source.Items(0)->SeatInfoList->Clear();
    EXPECT_EQ(target.Items(0)->SeatInfoList->Count(), 2);
    // Assigning a list to itself must keep its content; clearing the target first would also empty
    // the source.
    target.Assign(target);
    EXPECT_EQ(target.Count(), 2);
}

TEST(OrderLists, InsertSetItemsDeleteAndFind) {
    TodrHSeatInfoList seats;
    seats.Add(seat("10"));
    seats.Add(seat("30"));
    // The codes become 10, 20, 30. Inserting at 3, which equals the count, then appends a second
    // 20 with level 2, and Find still returns the first match.
    seats.Insert(1, seat("20"));
    seats.Insert(3, seat("20", "2"));
    EXPECT_EQ(seats.Find("20"), 1);
    EXPECT_EQ(seats.Find("30"), 2);
    EXPECT_EQ(seats.Find("99"), -1);
    seats.SetItems(0, seat("11"));
    EXPECT_EQ(seats.Find("10"), -1);
    EXPECT_EQ(seats.Find("11"), 0);
    // This removes the first 20 and leaves 11, 30, 20. Find now gives 2, and level 2 confirms that
    // it is the other seat.
    seats.Delete(1);
    EXPECT_EQ(seats.Find("20"), 2);
    EXPECT_EQ(seats.GetCloneItems(2)->PriceLevel, "2");
    // Extract takes the seat out of the list and passes its ownership to the caller, so the count
    // falls from 3 to 2.
    std::unique_ptr<TodrHSeatInfoRecord> taken = seats.Extract(0);
    EXPECT_EQ(taken->SeatCode, "11");
    EXPECT_EQ(seats.Count(), 2);
    // Two seats are left, so position 5 lies beyond the end, where Insert must throw instead of
    // appending.
    EXPECT_THROW(seats.Insert(5, seat("1")), std::out_of_range);
    EXPECT_THROW(seats.Items(7), std::out_of_range);
    EXPECT_THROW(seats.Add(nullptr), std::invalid_argument);
}

TEST(OrderTitles, FindByKeyAndByVisibleColumnPosition) {
    TOrderTitleInfoList titles;
    for (int i = 0; i < kOrderTitleCount; ++i)
        titles.Add(TOrderTitleInfoRecord::FromCatalogue(i, i % 2 == 0));
    int column = 0;
    // Visible titles are numbered from 0 in list order and hidden ones get -1. With the even
    // entries visible, entry 8 becomes column 4 and entry 24 becomes column 12.
    for (const auto& t : titles)
        t->ColumnIndex = t->Visible ? column++ : -1;

    TOrderTitleInfoRecord* name = titles.Find("CustomerName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Index, 8);
    EXPECT_EQ(name->Title, QStringLiteral("姓名"));
    EXPECT_EQ(name->Width, 80);
    EXPECT_EQ(titles.Find("NoSuchKey"), nullptr);
    EXPECT_EQ(titles.GetOrderTitleInfoRecord(4), name); // entries 0,2,4,6,8 are visible
    // Hidden titles carry -1 as their column, yet asking for -1 must not return one of them.
    EXPECT_EQ(titles.GetOrderTitleInfoRecord(-1), nullptr);
    EXPECT_EQ(titles.GetOrderTitleInfoRecord(13), nullptr);
    EXPECT_EQ(titles.GetOrderTitleInfoRecord(12)->Key, "ShippingComment");
}

TEST(OrderCodeTables, StatusAndShippingNames) {
    // B and N share one display name, so a name cannot be turned back into a single code.
    EXPECT_EQ(GetOrderStatusDisplayname("B"), QStringLiteral("未处理"));
    EXPECT_EQ(GetOrderStatusDisplayname("N"), QStringLiteral("未处理"));
    EXPECT_EQ(GetOrderStatusDisplayname("U"), QStringLiteral("已取消"));
    EXPECT_EQ(GetOrderStatusDisplayname("R"), QStringLiteral("已支付"));
    EXPECT_EQ(GetOrderStatusDisplayname("A"), QStringLiteral("已提票"));
    EXPECT_EQ(GetOrderStatusDisplayname("X"), QString());
    EXPECT_EQ(GetShippingWayDisplayName("3"), QStringLiteral("配送至网点"));
    EXPECT_EQ(GetShippingWayDisplayName("4"), QString());
    EXPECT_EQ(_GetOrderStatusTypeInfoArr().size(), 4);
    EXPECT_EQ(_GetShippingWayTypeInfoArr().size(), 3);
}

TEST(OrderCodeTables, WithoutAPrivilegeObjectTheSourceTableIsLeftAlone) {
    // The pointer is global, so it is cleared here explicitly instead of relying on what ran
    // before.
    SPOrderHandler = nullptr;
    TOrderFromTypeInfoArr arr = {{QStringLiteral("9"), QStringLiteral("kept")}};
    _GetOrderFromTypeInfoArr(arr);
    ASSERT_EQ(arr.size(), 1);
    EXPECT_EQ(arr[0].Name, "kept");
    EXPECT_EQ(GetOrderFromDisplayName("2"), QString());
}

TEST(OrderPayModes, TheFeeMemberEntryIsTheFirstMOrZero) {
    const QList<TPayModeItem> none = {{"A", "现金"}, {"B", "银行卡"}};
    const QList<TPayModeItem> first = {{"M", "会员积分"}, {"A", "现金"}};
    const QList<TPayModeItem> later = {
        {"A", "现金"}, {"B", "银行卡"}, {"M", "会员积分"}, {"M", "x"}};
    // The result is a position, so 0 means either that M comes first or that there is none. A
    // caller has to look at the entry to tell the two apart.
    EXPECT_EQ(TodrHDataProvider::GetFeeMemberPayModes(none), 0);
    EXPECT_EQ(TodrHDataProvider::GetFeeMemberPayModes(first), 0);
    EXPECT_EQ(TodrHDataProvider::GetFeeMemberPayModes(later), 2);
    EXPECT_EQ(TodrHDataProvider::GetFeeMemberPayModes({}), 0);
}

TEST(OrderSearchCondition, ErrorsCarryTheirType) {
    try {
        throw EodrSearchCondition(QStringLiteral("演出信息为空，请选择演出！"), EProductRequired);
    } catch (const qel::Error& e) {
        // The error is caught by its base class, and the cast shows that the concrete type and its
        // condition are still there.
        const auto* condition = dynamic_cast<const EodrSearchCondition*>(&e);
        ASSERT_NE(condition, nullptr);
        EXPECT_EQ(condition->ConditionType(), EProductRequired);
        EXPECT_EQ(int(EOrderFromRequired), 4);
        EXPECT_EQ(e.message(), QStringLiteral("演出信息为空，请选择演出！"));
    }
}

} // namespace

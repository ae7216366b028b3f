/*
 * Checks the order tree's model without a screen or a database: the cell texts derived from codes,
 * the radio button in column 0, and sorting. Records are built in memory by order(), cloned by
 * copies() and handed to the model through SetOrders(). The resulting row order is read back
 * through codes(), so the sort cases compare what a view would show rather than the stored list.
 */
#include "Uupdateordercommon.h"

#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace qel::ordersource;

namespace {

std::unique_ptr<TodrHOrderInfoRecord> order(const char* code) {
    auto o = std::make_unique<TodrHOrderInfoRecord>();
    o->OrderCode = QString::fromLatin1(code);
    return o;
}

// SetOrders() takes a list of owning pointers, so the source rows are cloned instead of moved.
// That leaves them usable for a second SetOrders() or for the next sort case.
TOrderTreeModel::Records copies(const std::vector<std::unique_ptr<TodrHOrderInfoRecord>>& rows) {
    TOrderTreeModel::Records list;
    for (const auto& row : rows)
        list.push_back(std::make_unique<TodrHOrderInfoRecord>(*row));
    return list;
}

// Reads column 1, the order code, from the top row down. Joined with commas, it gives the row
// order as one comparable string.
QStringList codes(const TOrderTreeModel& model) {
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << model.index(row, 1).data().toString();
    return list;
}

// Each case starts from a default record and changes one field, so a text cannot come from an
// earlier case. An empty code still has a text in columns 2 and 4, whereas status "N" and shipping
// way "3" show nothing.
TEST(OrderTree, CellTextsOfTheCodes) {
    const struct {
        int column;
        std::function<void(TodrHOrderInfoRecord&)> set;
        const char* text;
    } cases[] = {
        {2, [](TodrHOrderInfoRecord& o) { o.OrderFrom.Code = "3"; }, "网上订单"},
        {2, [](TodrHOrderInfoRecord& o) { o.OrderFrom.Code = "2"; }, "呼叫中心订单"},
        {2, [](TodrHOrderInfoRecord& o) { o.OrderFrom.Code = ""; }, "呼叫中心订单"},
        {3, [](TodrHOrderInfoRecord& o) { o.OrderStatus.Code = "A"; }, "已提票"},
        {3, [](TodrHOrderInfoRecord& o) { o.OrderStatus.Code = "B"; }, "未处理"},
        {3, [](TodrHOrderInfoRecord& o) { o.OrderStatus.Code = "C"; }, "已取消"},
        {3, [](TodrHOrderInfoRecord& o) { o.OrderStatus.Code = "R"; }, "已支付"},
        {3, [](TodrHOrderInfoRecord& o) { o.OrderStatus.Code = "N"; }, ""},
        {4, [](TodrHOrderInfoRecord& o) { o.CustomerType.Code = "1"; }, "会员"},
        {4, [](TodrHOrderInfoRecord& o) { o.CustomerType.Code = "3"; }, "散客"},
        {4, [](TodrHOrderInfoRecord& o) { o.CustomerType.Code = "2"; }, "渠道商"},
        {4, [](TodrHOrderInfoRecord& o) { o.CustomerType.Code = ""; }, "渠道商"},
        {13, [](TodrHOrderInfoRecord& o) { o.Receivables = 1117.5; }, "1117.5"},
        {13, [](TodrHOrderInfoRecord& o) { o.Receivables = 560; }, "560"},
        {14, [](TodrHOrderInfoRecord& o) { o.SeatCount = 12; }, "12"},
        {18,
         [](TodrHOrderInfoRecord& o) {
             // One-digit parts show the zero padding: 4 March, 9:05:07 becomes "2026-03-04
             // 09:05:07".
             o.OrderHandlerTime = QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7));
         },
         "2026-03-04 09:05:07"},
        {18, [](TodrHOrderInfoRecord& o) { o.OrderHandlerTime = QDateTime(); }, ""},
        {20, [](TodrHOrderInfoRecord& o) { o.ShippingWay.Code = "1"; }, "现场取票"},
        {20, [](TodrHOrderInfoRecord& o) { o.ShippingWay.Code = "2"; }, "送票上门"},
        {20, [](TodrHOrderInfoRecord& o) { o.ShippingWay.Code = "3"; }, ""},
    };
    for (const auto& c : cases) {
        TodrHOrderInfoRecord o;
        c.set(o);
        // The setters fill in codes without names, so the naming step has to come between the
        // setter and the reading of the text.
        NameOrderCodes(o);
        EXPECT_EQ(TOrderTreeModel::CellText(o, c.column), QString::fromUtf8(c.text))
            << "column " << c.column << ": " << c.text;
    }
    EXPECT_EQ(TOrderTreeModel::ColumnTitle(0), QString::fromUtf8("选择"));
    EXPECT_EQ(TOrderTreeModel::ColumnTitle(22), QString::fromUtf8("备注"));
    EXPECT_EQ(TOrderTreeModel::ColumnWidth(21), 250);
}

TEST(OrderTree, OneRadioButtonIsOnAtATimeAndFollowsItsRowWhenSorted) {
    TOrderTreeModel model;
    // Attached while the model is still empty, so that the later resets, checks and sorts are
    // watched too. In Fatal mode an inconsistent model aborts the test at the offending call.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<std::unique_ptr<TodrHOrderInfoRecord>> rows;
    for (const char* code : {"C", "A", "B"})
        rows.push_back(order(code));
    model.SetOrders(copies(rows));
    QSignalSpy checked(&model, &TOrderTreeModel::OrderChosen);
    // -1 stands for no chosen row, which is the state after rows are set.
    EXPECT_EQ(model.CheckedRow(), -1);
    EXPECT_EQ(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable, 0);

    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    // Switching row 2 on must switch row 1 off without a separate call.
    EXPECT_TRUE(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(model.index(2, 0), Qt::Unchecked, Qt::CheckStateRole))
        << "a radio button goes off only when another goes on";
    EXPECT_FALSE(model.setData(model.index(0, 3), Qt::Checked, Qt::CheckStateRole));
    // Four calls were made but two were accepted, and a refused call emits nothing. The signal
    // carries the row, here 2 for the second choice.
    ASSERT_EQ(checked.size(), 2);
    EXPECT_EQ(checked.at(1).at(0).toInt(), 2);
    EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(model.index(2, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // The rows were C, A, B with B chosen at row 2. Sorted they are A, B, C, so the mark has to
    // move to row 1 with its order.
    model.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(codes(model).join(','), "A,B,C");
    EXPECT_EQ(model.CheckedRow(), 1) << "B stays chosen";
    model.SetOrders(copies(rows));
    EXPECT_EQ(model.CheckedRow(), -1) << "new rows: none chosen";
}

// The values are picked so that sorting amounts or seats as text would fail: as text, "10" and
// "100" come before "9.5" and "9". Rows 3 and 4 share an amount and keep their order in the
// descending case as well, giving 2,3,4,1 and not the mirrored 2,4,3,1.
TEST(OrderTree, AmountsAndSeatsSortAsNumbersTimesAsTimesTextWithoutCase) {
    const QDateTime t(QDate(2026, 12, 17), QTime(9, 0));
    std::vector<std::unique_ptr<TodrHOrderInfoRecord>> rows;
    const struct {
        const char* code;
        double receivables;
        int seats;
        const char* name;
        int minutes;
    } data[] = {{"1", 9.5, 9, "bob", 600},
                {"2", 100, 100, "Alice", 5},
                {"3", 10, 10, "carl", 61},
                {"4", 10, 2, "alice", 60}};
    for (const auto& d : data) {
        auto o = order(d.code);
        o->Receivables = d.receivables;
        o->SeatCount = d.seats;
        o->CustomerName = QString::fromLatin1(d.name);
        // The offsets give 19:00, 09:05, 10:01 and 10:00 for orders 1 to 4, hence the expected
        // order 2,4,3,1.
        o->OrderHandlerTime = t.addSecs(d.minutes * 60);
        rows.push_back(std::move(o));
    }
    const struct {
        int column;
        Qt::SortOrder order;
        const char* codes;
    } cases[] = {
        {13, Qt::AscendingOrder, "1,3,4,2"}, // 9.5 < 10 = 10 < 100; equal amounts keep their order
        {13, Qt::DescendingOrder, "2,3,4,1"},
        {14, Qt::AscendingOrder, "4,1,3,2"},
        {9, Qt::AscendingOrder, "2,4,1,3"}, // Alice, alice, bob, carl
        {18, Qt::AscendingOrder, "2,4,3,1"},
        {0, Qt::AscendingOrder, "1,2,3,4"}, // "选择" does not sort
    };
    for (const auto& c : cases) {
        // A new model per case starts from the order 1,2,3,4. With a reused one, ties would keep
        // the order left by the previous case.
        TOrderTreeModel model;
        model.SetOrders(copies(rows));
        model.sort(c.column, c.order);
        EXPECT_EQ(codes(model).join(','), c.codes) << "column " << c.column;
    }
}

} // namespace

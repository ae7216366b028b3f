/*
 * Checks the order result model's cells, headers, column choice, sorting, ticks and row hints
 * against four made-up orders, A to D. A fixture hands the model its titles first and then the
 * rows, and the tests read back cell texts or the order codes from top to bottom. Ties and gaps
 * are built into the rows, so the expected orders depend on stable sorting and on how empty values
 * rank. A model tester watches the same model throughout and checks the signals and indexes it
 * gives out.
 */
#include "orderresultmodel.h"
#include "Uorderhandlerconsts.h"

#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

using namespace qel::orderdesk;

namespace {

// Without a time the order gets a default QDateTime, which is invalid and stands for "no order
// time". Fields not named here keep their defaults, so the review state starts out empty.
std::unique_ptr<TodrHOrderInfoRecord> order(const QString& code, const QString& name,
                                            double receivables, int seats,
                                            const QDateTime& time = {}) {
    auto o = std::make_unique<TodrHOrderInfoRecord>();
    o->OrderCode = code;
    o->CustomerName = name;
    o->Receivables = receivables;
    o->SeatCount = seats;
    o->OrderTime = time;
    return o;
}

// Every catalogue column, visible, in catalogue order.
TOrderTitleInfoList allTitles() {
    TOrderTitleInfoList titles;
    for (int i = 0; i < kOrderTitleCount; ++i)
        titles.Add(TOrderTitleInfoRecord::FromCatalogue(i));
    // Numbering the titles in list order makes a column's catalogue index its model column too,
    // which columnOf relies on.
    int column = 0;
    for (const auto& t : titles)
        t->ColumnIndex = column++;
    return titles;
}

// Valid only while the titles stand in catalogue order and are shown in full; a test that hides or
// moves columns has to use plain column numbers.
int columnOf(const QString& key) {
    return OrderTitleCatalogueIndex(key);
}

QStringList codes(const TOrderResultModel& model) {
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.Order(row)->OrderCode;
    return result;
}

class ResultModel : public ::testing::Test {
protected:
    void SetUp() override {
        model.SetTitles(titles);
        TOrderResultModel::Records rows;
        // B is at 09:30:15, D one minute earlier, A two days later and C has no time. B and D also
        // tie at 100 in money, and B and C differ in name only by case.
        const QDateTime t(QDate(2026, 12, 1), QTime(9, 30, 15));
        rows.push_back(order("A", "bob", 1000, 12, t.addDays(2)));
        rows.push_back(order("B", "Alice", 100, 3, t));
        rows.push_back(order("C", "alice", 99.5, 100, {}));
        rows.push_back(order("D", "Carl", 100, 21, t.addSecs(-60)));
        // The vector owns its records, so it is moved; the tests reach the orders through the
        // model afterwards.
        model.SetOrders(std::move(rows));
    }
    TOrderTitleInfoList titles = allTitles();
    TOrderResultModel model;
    // Declared after the model because it takes the model's address, and so also destroyed before
    // it. In Fatal mode a broken model rule aborts the test program instead of failing one check.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ResultModel, CellsShowTheValuesUnderTheirColumnKeys) {
    EXPECT_EQ(model.columnCount(), kOrderTitleCount);
    EXPECT_EQ(model.headerData(columnOf("Receivables"), Qt::Horizontal).toString(),
              QString::fromUtf8("应收金额"));
    auto cell = [&](int row, const char* key) {
        return model.index(row, columnOf(QLatin1String(key))).data().toString();
    };
    EXPECT_EQ(cell(0, "OrderCode"), "A");
    // Amounts are padded to eight characters before the unit: " 1000.00" is one space and seven
    // characters, "   99.50" three spaces and five.
    EXPECT_EQ(cell(0, "Receivables"), QString::fromUtf8(" 1000.00元"));
    EXPECT_EQ(cell(2, "Receivables"), QString::fromUtf8("   99.50元"));
    // The row's time is 09:30:15; the cell drops the seconds.
    EXPECT_EQ(cell(1, "OrderTime"), "2026-12-01 09:30");
    EXPECT_EQ(cell(2, "OrderTime"), ""); // no time: empty, not a made-up date
    EXPECT_EQ(cell(2, "SeatCount"), "100");
    // OrderValue gives the bare value, without the padding, second decimal and unit that the cell
    // shows.
    EXPECT_EQ(TOrderResultModel::OrderValue(*model.Order(2), "Receivables"), "99.5");
}

TEST_F(ResultModel, ColumnsFollowTheVisibleTitlesAndNoColumnsMeansNoCells) {
    for (const auto& t : titles)
        t->Visible = t->Key == QLatin1String("CustomerName") || t->Key == "OrderCode";
    // The customer name first, as the column dialog can order them.
    titles.Insert(0, titles.Extract(columnOf("CustomerName")));
    // Hidden titles get -1 and visible ones count up in list order, so the customer name, moved to
    // the front, becomes column 0 and the order code column 1.
    int column = 0;
    for (const auto& t : titles)
        t->ColumnIndex = t->Visible ? column++ : -1;
    model.SetTitles(titles);
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), "bob");
    EXPECT_EQ(model.index(0, 1).data().toString(), "A");

    // Without titles the rows stay loaded, but with no column to stand in, even cell (0, 0) has no
    // valid index.
    TOrderTitleInfoList none;
    model.SetTitles(none);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_FALSE(model.index(0, 0).isValid());
}

TEST_F(ResultModel, SortsByTheCatalogueKindOfTheColumn) {
    struct Case {
        const char* key;
        Qt::SortOrder order;
        QStringList expected;
    };
    // Descending is not ascending read backwards: by money it gives A, B, D, C, with the tied B
    // and D still in list order, where a plain reversal would give A, D, B, C.
    const Case cases[] = {
        // numbers, not text: 99.5 < 100 < 1000; equal amounts keep their order
        {"Receivables", Qt::AscendingOrder, {"C", "B", "D", "A"}},
        {"Receivables", Qt::DescendingOrder, {"A", "B", "D", "C"}},
        {"SeatCount", Qt::AscendingOrder, {"B", "A", "D", "C"}},
        // without regard to case; Alice and alice stay in list order
        {"CustomerName", Qt::AscendingOrder, {"B", "C", "A", "D"}},
        {"CustomerName", Qt::DescendingOrder, {"D", "A", "B", "C"}},
        // no time sorts first
        {"OrderTime", Qt::AscendingOrder, {"C", "D", "B", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.order == Qt::AscendingOrder ? " asc" : " desc"));
        // Ties keep the order the rows had before the sort, so a case started from the previous
        // result could pass or fail for the wrong reason.
        SetUp(); // back to list order
        model.sort(columnOf(QLatin1String(c.key)), c.order);
        EXPECT_EQ(codes(model), c.expected);
    }
}

TEST_F(ResultModel, SortingKeepsSelectionsOnTheirRecordsAndRemovingFreesTheRow) {
    // A persistent index must be moved along by the model when rows change places; a selection in
    // a view depends on the same mechanism.
    const QPersistentModelIndex onB = model.index(1, 0);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    model.sort(columnOf("Receivables"), Qt::DescendingOrder);
    EXPECT_EQ(layout.count(), 1);
    ASSERT_TRUE(onB.isValid());
    EXPECT_EQ(model.Order(onB)->OrderCode, "B");
    // By falling amount the rows are A, B, D, C, so B belongs in row 1 after the sort too.
    EXPECT_EQ(onB.row(), 1);

    model.RemoveOrder(0);
    EXPECT_EQ(codes(model), (QStringList{"B", "D", "C"}));
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    // A row number beyond the list gives a null pointer, not an error.
    EXPECT_EQ(model.Order(0), nullptr);
}

TEST_F(ResultModel, FixedColumnsShowTheReviewStateAndAnEmptyCheckColumn) {
    model.Order(1)->ApproveStateName = QStringLiteral("待审核");
    model.Order(3)->ApproveStateName = QStringLiteral("已审核");
    // Fixed columns replace the titles. The first has an empty key, so no order value belongs to
    // it and its cells stay blank.
    model.SetColumns({{QString(), QString(), ftStr},
                      {QStringLiteral("OrderCode"), QStringLiteral("订单编号"), ftStr},
                      {QLatin1String(kOrderApproveKey), QStringLiteral("审批状态"), ftStr}});
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("审批状态"));
    EXPECT_EQ(model.index(1, 2).data().toString(), QStringLiteral("待审核"));
    EXPECT_EQ(model.index(1, 0).data().toString(), "");
    model.sort(0, Qt::DescendingOrder); // nothing to sort by: the order stays
    EXPECT_EQ(codes(model), (QStringList{"A", "B", "C", "D"}));
    model.sort(2, Qt::AscendingOrder); // empty, empty, 已审核, 待审核 by text
    // A and C have no review state and rank before the two rows that have one, keeping their list
    // order between them.
    EXPECT_EQ(codes(model).first(2), (QStringList{"A", "C"}));
}

TEST_F(ResultModel, ChecksLiveInColumnZeroAndFollowTheirRows) {
    // Until ticking is switched on, column 0 offers no check state and refuses to be given one.
    EXPECT_FALSE(model.index(0, 0).data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));

    model.SetCheckable(true);
    QSignalSpy checked(&model, &TOrderResultModel::OrderChecked);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(model.index(2, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    ASSERT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole)); // B
    ASSERT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole)); // again
    ASSERT_TRUE(model.setData(model.index(3, 0), Qt::Checked, Qt::CheckStateRole)); // D
    // Three calls succeed but only two change a tick. The signal carries the order code and the
    // new state, so a listener need not know the row.
    ASSERT_EQ(checked.count(), 2); // a second tick of the same row says nothing
    EXPECT_EQ(checked.at(0).at(0).toString(), "B");
    EXPECT_TRUE(checked.at(0).at(1).toBool());

    // The ticks were set in rows 1 and 3; after the sort B and D stand in rows 1 and 2, and the
    // ticks must have gone with them.
    model.sort(columnOf("Receivables"), Qt::AscendingOrder); // C B D A
    EXPECT_EQ(codes(model), (QStringList{"C", "B", "D", "A"}));
    EXPECT_FALSE(model.IsChecked(0));
    EXPECT_TRUE(model.IsChecked(1));
    EXPECT_TRUE(model.IsChecked(2));
    // Removing B moves D up from row 2 to row 1. Rows are looked up by code from here on because
    // earlier row numbers no longer hold.
    model.RemoveOrder(model.FindOrder("B"));
    EXPECT_EQ(model.FindOrder("B"), -1);
    EXPECT_TRUE(model.IsChecked(model.FindOrder("D")));
    EXPECT_FALSE(model.IsChecked(model.FindOrder("A")));

    ASSERT_TRUE(
        model.setData(model.index(model.FindOrder("D"), 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(checked.last().at(0).toString(), "D");
    EXPECT_FALSE(checked.last().at(1).toBool());
    model.SetCheckable(false);
    EXPECT_FALSE(model.index(0, 0).data(Qt::CheckStateRole).isValid());
}

TEST_F(ResultModel, EveryRowHintsWhatTheProviderSays) {
    EXPECT_FALSE(model.index(0, 0).data(Qt::ToolTipRole).isValid());
    // The provider is called without a row, so whichever cell is asked gives the same hint.
    model.SetHintProvider([] { return QStringLiteral("seats of the selected order"); });
    EXPECT_EQ(model.index(3, 2).data(Qt::ToolTipRole).toString(), "seats of the selected order");
}

} // namespace

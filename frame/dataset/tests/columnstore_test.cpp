#include "dataset/clientdataset.h"
#include "dataset/columnstore.h"
#include "datasetfixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace qel;
using qel::test::field;

namespace {

const QDateTime kWhen(QDate(2026, 12, 18), QTime(19, 30));

QVariant typedNull(QMetaType type) {
    return QVariant(type);
}

// Same value, same type, same NULL-ness: what "reads back as written" means.
::testing::AssertionResult same(const QVariant& got, const QVariant& want) {
    const bool gotNull = !got.isValid() || got.isNull();
    const bool wantNull = !want.isValid() || want.isNull();
    if (got.metaType() != want.metaType() || gotNull != wantNull || (!gotNull && got != want))
        return ::testing::AssertionFailure()
               << "got " << got.metaType().name() << " " << qPrintable(got.toString())
               << (gotNull ? " (null)" : "") << ", want " << want.metaType().name() << " "
               << qPrintable(want.toString()) << (wantNull ? " (null)" : "");
    return ::testing::AssertionSuccess();
}

} // namespace

// Each column of values, appended as rows and changed afterwards, reads back exactly:
// typed columns, columns that turn mixed, NULLs of the drivers' kinds.
TEST(ColumnStore, ValuesReadBackAsWrittenThroughChanges) {
    const QVariant stringNull = typedNull(QMetaType::fromType<QString>());
    const QVariant intNull = typedNull(QMetaType::fromType<int>());
    DataPacket nested;
    nested.fields = {field("X")};
    const struct {
        const char* what;
        QVariantList values;
    } cases[] = {
        {"text with typed NULLs", {"a", stringNull, QString(), "", "表情😀"}},
        {"NULLs first, then text", {stringNull, stringNull, "late"}},
        {"whole numbers",
         {QVariant::fromValue<qlonglong>(-5), QVariant::fromValue<qlonglong>(1LL << 40)}},
        {"int column with its NULL", {1, intNull, 3}},
        {"int then qlonglong: mixed", {1, QVariant::fromValue<qlonglong>(2), "three"}},
        {"unsigned", {QVariant::fromValue<qulonglong>(7), QVariant::fromValue<uint>(8)}},
        {"floats", {12.5, 0.1 + 0.2, QVariant()}},
        {"truth values", {true, false, QVariant()}},
        {"date-times", {kWhen, QDateTime(), QVariant()}},
        {"nested packets", {QVariant::fromValue(nested), QVariant()}},
        {"all plain NULLs", {QVariant(), QVariant()}},
        {"dates stay QVariants", {QDate(2026, 1, 2), QVariant()}},
    };
    for (const auto& c : cases) {
        ColumnStore store(2);
        QList<QVariantList> model;
        for (int i = 0; i < c.values.size(); ++i) {
            store.appendRow({c.values[i], i});
            model.append({c.values[i], i});
        }
        // Changes: a value of another type, a NULL, an inserted and a removed row.
        store.setValue(0, 0, "changed");
        model[0][0] = "changed";
        store.setValue(1, 0, QVariant());
        model[1][0] = QVariant();
        store.insertRow(1, {c.values.last(), 99});
        model.insert(1, {c.values.last(), 99});
        store.removeRow(0);
        model.removeAt(0);
        ASSERT_EQ(store.rowCount(), model.size()) << c.what;
        for (int r = 0; r < model.size(); ++r) {
            for (int col = 0; col < 2; ++col) {
                // A NULL written into a typed column reads back as the column's NULL.
                if (!model[r][col].isValid() && store.isNull(r, col))
                    continue;
                EXPECT_TRUE(same(store.value(r, col), model[r][col]))
                    << c.what << " row " << r << " column " << col;
            }
        }
        // A subset in another order, and a slice, keep every value.
        const ColumnStore slice = store.slice(1, store.rowCount() - 1);
        for (int r = 1; r < store.rowCount(); ++r)
            EXPECT_TRUE(same(slice.value(r - 1, 0), store.value(r, 0))) << c.what;
        std::vector<int> reversed;
        for (int r = store.rowCount() - 1; r >= 0; --r)
            reversed.push_back(r);
        ColumnStore kept = store;
        kept.keepRows(reversed);
        for (int r = 0; r < store.rowCount(); ++r)
            EXPECT_TRUE(same(kept.value(r, 0), store.value(store.rowCount() - 1 - r, 0))) << c.what;
    }
}

TEST(ColumnStore, TypedAppendsAndTextAccess) {
    ColumnStore store(3);
    store.appendText(0, "x");
    store.appendWhole(1, 5, QMetaType::fromType<int>());
    store.appendNull(2, QMetaType::fromType<QString>());
    store.endRow();
    store.appendNull(0, QMetaType::fromType<QString>());
    store.appendWhole(1, 6, QMetaType::fromType<int>());
    store.appendReal(2, 1.5);
    store.endRow();
    ASSERT_EQ(store.rowCount(), 2);
    EXPECT_TRUE(same(store.value(0, 1), QVariant(5)));
    EXPECT_TRUE(same(store.value(1, 0), typedNull(QMetaType::fromType<QString>())));
    EXPECT_TRUE(same(store.value(1, 2), 1.5));
    ASSERT_NE(store.text(0, 0), nullptr);
    EXPECT_EQ(*store.text(0, 0), "x");
    EXPECT_EQ(store.text(1, 0), nullptr); // a NULL
    EXPECT_EQ(store.text(0, 1), nullptr); // not text
    EXPECT_EQ(store.row(1).size(), 3);
}

// A packet that keeps its values in columns gives row lists only when asked, and a
// dataset and a packet that share columns never see each other's changes.
TEST(PacketRows, ColumnsBecomeListsOnDemandAndStayApart) {
    auto store = std::make_shared<ColumnStore>(2);
    for (int i = 0; i < 3; ++i)
        store->appendRow({QStringLiteral("C%1").arg(i), i});
    DataPacket packet;
    packet.fields = {field("CODE"), field("N", FieldType::Integer)};
    packet.rows.setColumns(store);
    EXPECT_EQ(packet.rowCount(), 3);
    EXPECT_TRUE(packet.rows.hasColumns());
    EXPECT_EQ(packet.value(2, 0).toString(), "C2");
    ASSERT_NE(packet.text(1, 0), nullptr);
    EXPECT_EQ(*packet.text(1, 0), "C1");
    EXPECT_TRUE(packet.rows.hasColumns()) << "reads through the packet make no lists";

    ClientDataSet ds;
    ds.SetData(packet);
    ds.First();
    ds.Edit();
    ds.FieldByName("CODE").SetAsString("edited");
    ds.Post();
    EXPECT_EQ(packet.value(0, 0).toString(), "C0") << "the dataset changed a copy";
    EXPECT_EQ(ds.Data().value(0, 0).toString(), "edited");

    const DataPacket copy = packet;
    packet.rows[1][0] = "list";
    EXPECT_FALSE(packet.rows.hasColumns());
    EXPECT_EQ(packet.rows.size(), 3);
    EXPECT_EQ(packet.rows.at(1).at(0).toString(), "list");
    EXPECT_EQ(copy.value(1, 0).toString(), "C1") << "the copy still reads the columns";
    EXPECT_EQ(ds.Column("CODE"), QVariantList({"edited", "C1", "C2"}));

    // Lists as a hand-built packet has them work the same way through a dataset.
    DataPacket lists;
    lists.fields = packet.fields;
    lists.rows = {{"A", 1}, {"B"}};
    ds.SetData(lists);
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.Last();
    EXPECT_TRUE(ds.FieldByName("N").IsNull()) << "a short row is padded with NULLs";
}

// Adapters on several threads read the same sent packet at once (two counters paying
// one basket): reading its rows as lists from every thread gives every value, and
// never frees the columns under another reader.
TEST(PacketRows, ThreadsReadingOnePacketAtOnceAllSeeEveryRow) {
    constexpr int kRows = 20000;
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        auto store = std::make_shared<ColumnStore>(2);
        for (int i = 0; i < kRows; ++i)
            store->appendRow({QStringLiteral("C%1").arg(i), i});
        DataPacket packet;
        packet.fields = {field("CODE"), field("N", FieldType::Integer)};
        packet.rows.setColumns(store);
        store.reset();
        const DataPacket& shared = packet;

        std::atomic<int> ready{0};
        std::vector<long long> sums(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < kThreads) {
                }
                long long sum = 0;
                for (const QVariantList& row : shared.rows)
                    sum += row.at(1).toLongLong();
                sum += shared.rowCount() + shared.value(kRows - 1, 1).toLongLong();
                sums[t] = sum;
            });
        for (auto& thread : threads)
            thread.join();
        const long long want = 1LL * kRows * (kRows - 1) / 2 + kRows + (kRows - 1);
        for (int t = 0; t < kThreads; ++t)
            ASSERT_EQ(sums[t], want) << "round " << round << " thread " << t;
    }
}

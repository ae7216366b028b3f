// Figures for the in-memory dataset at the sizes the order lists reach, each against
// the same work done bare on plain arrays of the same values.
#include "dataset/clientdataset.h"
#include "dataset/columnstore.h"

#include "benchsupport.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

using namespace qel;

namespace {

// Builds the same rows for any given count, with no random source, so a dataset benchmark and its
// bare counterpart work on equal values. PlainOrders reads these rows by position, so a change in
// the field order must be made there too.
DataPacket orders(int count) {
    DataPacket p;
    const auto def = [](const char* name, FieldType type) {
        FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        return f;
    };
    // The rows below list their values in this order; nothing ties a value to its field except the
    // position.
    p.fields = {def("ORDERCODE", FieldType::String), def("STATUS", FieldType::String),
                def("SEATCOUNT", FieldType::Integer), def("RECEIVABLES", FieldType::Float),
                def("ORDERTIME", FieldType::DateTime)};
    p.rows.reserve(count);
    // The times are offsets from a fixed moment rather than from today, so two runs on different
    // days sort the same values.
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < count; ++i) {
        // Row 4 becomes O0000004, A, 4, 50.0 and a time 31,676 seconds after the start. The step
        // of 7,919 seconds wraps at 8,640,000 (100 days): row 1,091 lies at 8,639,629 and row
        // 1,092 falls back to 7,548, so the times do not arrive sorted. The LL keeps the product
        // from overflowing int, which it would from row 271,182 on.
        p.rows.append({QStringLiteral("O%1").arg(i, 7, 10, QLatin1Char('0')),
                       i % 3 == 0 ? QStringLiteral("B") : QStringLiteral("A"),
                       QVariant::fromValue<qint64>(i % 11), (i % 97) * 12.5,
                       start.addSecs((i * 7919LL) % 8640000)});
    }
    return p;
}

// Times the load when the caller gives its packet away. The dataset is created inside the loop, so
// its destruction is part of the figure, as it is in SetDataCopied and SetDataFromColumns.
void SetDataMoved(benchmark::State& state) {
    const DataPacket source = orders(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // The source must survive for the next pass, so each pass gives away a copy. Copying and
        // detaching happen while the clock is stopped; otherwise their cost would be counted as
        // loading.
        DataPacket packet = source;
        packet.rows.detach();
        state.ResumeTiming();
        ClientDataSet ds;
        ds.SetData(std::move(packet));
        benchmark::DoNotOptimize(ds.RecordCount());
    }
}

// A packet as the pipe hands it over: its values in columns.
void SetDataFromColumns(benchmark::State& state) {
    const DataPacket rows = orders(static_cast<int>(state.range(0)));
    // The store is told its number of columns up front and then takes the rows one by one, all
    // before the timed loop.
    auto store = std::make_shared<ColumnStore>(static_cast<int>(rows.fields.size()));
    for (const QVariantList& row : rows.rows)
        store->appendRow(row);
    DataPacket source;
    source.fields = rows.fields;
    // Fields and values are set separately: the field list comes from the hand-built packet, the
    // values from the shared store.
    source.rows.setColumns(store);
    for (auto _ : state) {
        ClientDataSet ds;
        ds.SetData(source);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
}

// Bare: the rows copied into a plain vector of row lists.
void BareCopyRows(benchmark::State& state) {
    const DataPacket source = orders(static_cast<int>(state.range(0)));
    const QList<QVariantList>& rows = source.rows.list();
    for (auto _ : state) {
        std::vector<QVariantList> copy;
        copy.reserve(static_cast<size_t>(rows.size()));
        // Each row is rebuilt value by value. QVariantList is implicitly shared, so copying the
        // list itself would only raise a reference count and the baseline would measure almost
        // nothing.
        for (const QVariantList& row : rows) {
            QVariantList values;
            values.reserve(row.size());
            for (const QVariant& v : row)
                values.append(v);
            copy.push_back(std::move(values));
        }
        benchmark::DoNotOptimize(copy.size());
    }
}

// The values of the order rows as plain arrays, for the bare baselines.
struct PlainOrders {
    std::vector<QString> code, status;
    std::vector<qint64> seats, time;
    std::vector<double> money;
    // Converts each column once, before timing, so the baselines work on native types without
    // QVariant. The indexes 0 to 4 follow the field order of orders(), and the times become
    // milliseconds so that they compare as integers.
    explicit PlainOrders(int count) {
        const DataPacket p = orders(count);
        for (const QVariantList& row : p.rows) {
            code.push_back(row[0].toString());
            status.push_back(row[1].toString());
            seats.push_back(row[2].toLongLong());
            money.push_back(row[3].toDouble());
            time.push_back(row[4].toDateTime().toMSecsSinceEpoch());
        }
    }
};

// Passes the packet as a const lvalue, so it stays whole for the next pass; SetDataMoved is the
// counterpart that gives it up.
void SetDataCopied(benchmark::State& state) {
    const DataPacket source = orders(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ClientDataSet ds;
        ds.SetData(source);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
}

// One pass is two switches, on and off, with the filter text set once beforehand. The count is
// read while the filter is on. The condition holds for 7 rows in each run of 33, which makes
// 21,212 of 100,000.
void FilterToggle(benchmark::State& state) {
    ClientDataSet ds;
    ds.SetData(orders(static_cast<int>(state.range(0))));
    ds.SetFilter("(STATUS = 'B') and (SEATCOUNT > 3)");
    for (auto _ : state) {
        ds.SetFiltered(true);
        benchmark::DoNotOptimize(ds.RecordCount());
        ds.SetFiltered(false);
    }
}

// Makes the same test as the filter text in FilterToggle and gathers the row numbers that pass.
// The two conditions must be changed together, or the ratio compares different work.
void BareFilter(benchmark::State& state) {
    const PlainOrders o(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<int> shown;
        for (int i = 0; i < static_cast<int>(o.code.size()); ++i) {
            if (o.status[i] == QLatin1String("B") && o.seats[i] > 3)
                shown.push_back(i);
        }
        benchmark::DoNotOptimize(shown.size());
    }
}

// Both indexes are defined before the loop, so a pass covers the two switches alone. Each pass
// ends on ByCode, so the next one starts with a real change of index.
void IndexSwitch(benchmark::State& state) {
    ClientDataSet ds;
    ds.SetData(orders(static_cast<int>(state.range(0))));
    ds.AddIndex("ByStatusTime", "STATUS;ORDERTIME");
    ds.AddIndex("ByCode", "ORDERCODE", true);
    for (auto _ : state) {
        ds.SetIndexName("ByStatusTime");
        ds.SetIndexName("ByCode");
    }
}

void BareSorts(benchmark::State& state) {
    const PlainOrders o(static_cast<int>(state.range(0)));
    std::vector<int> order(o.code.size());
    for (auto _ : state) {
        // The row numbers are put back in their first order on each pass; otherwise the first sort
        // would start from the result of the previous pass.
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            // Status decides first, and the time only when the statuses are equal, as in the field
            // list STATUS;ORDERTIME of IndexSwitch.
            const int c = QString::compare(o.status[a], o.status[b]);
            return c != 0 ? c < 0 : o.time[a] < o.time[b];
        });
        // The second sort is by code, descending, and starts from the order the first one left, so
        // the last row, O0099999, comes out in front.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return QString::compare(o.code[a], o.code[b]) > 0; });
        benchmark::DoNotOptimize(order.front());
    }
}

void WalkAndRead(benchmark::State& state) {
    ClientDataSet ds;
    ds.SetData(orders(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        double total = 0;
        // The field is looked up by name once per pass. The same handle then reads the value of
        // whichever record the cursor stands on, so the loop pays for moving and reading but not
        // for the lookup.
        const Field money = ds.FieldByName("RECEIVABLES");
        for (ds.First(); !ds.Eof(); ds.Next())
            total += money.AsFloat();
        benchmark::DoNotOptimize(total);
    }
}

// Sums the same column as WalkAndRead from a contiguous array. DoNotOptimize keeps the compiler
// from dropping a sum that nothing else uses.
void BareWalk(benchmark::State& state) {
    const PlainOrders o(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double total = 0;
        for (const double m : o.money)
            total += m;
        benchmark::DoNotOptimize(total);
    }
}

// The index is active before the loop, so each Post has to place its row in it. The dataset keeps
// the posted rows and grows by one per pass beyond the starting 100,000.
void PostIntoIndex(benchmark::State& state) {
    ClientDataSet ds;
    ds.SetData(orders(static_cast<int>(state.range(0))));
    ds.SetIndexFieldNames("ORDERCODE");
    int n = 0;
    for (auto _ : state) {
        ds.Append();
        // The numbers are not padded and start again after 1,000 passes, so the posted codes run
        // from O0 to O999 and then repeat.
        ds.FieldByName("ORDERCODE").SetAsString(QStringLiteral("O%1").arg(n++ % 1000));
        ds.Post();
    }
}

void BareInsertSorted(benchmark::State& state) {
    PlainOrders o(static_cast<int>(state.range(0)));
    std::vector<QString> codes = o.code;
    // upper_bound needs a sorted array. Sorting here and inserting at the position it finds keeps
    // the array sorted through the whole loop.
    std::sort(codes.begin(), codes.end());
    int n = 0;
    for (auto _ : state) {
        const QString code = QStringLiteral("O%1").arg(n++ % 1000);
        // An equal code goes after those already there. In this comparison O0 sorts before
        // O0000000, while O1 to O999 sort after the generated codes, which all begin with O00.
        codes.insert(std::upper_bound(codes.begin(), codes.end(), code), code);
    }
}

} // namespace

// The argument becomes part of the registered name, as in SetDataCopied/100000. The table in main
// refers to benchmarks by these names, so a new size has to be entered in both places.
BENCHMARK(SetDataMoved)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SetDataFromColumns)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareCopyRows)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareFilter)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareSorts)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareWalk)->Arg(100000)->Unit(benchmark::kMillisecond);
// Microseconds here and for PostIntoIndex, because a pass handles one row rather than 100,000.
BENCHMARK(BareInsertSorted)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SetDataCopied)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterToggle)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexSwitch)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkAndRead)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PostIntoIndex)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Each entry pairs a dataset benchmark with its bare counterpart. SetDataMoved has no entry, so it
// takes part in no ratio.
int main(int argc, char** argv) {
    // Without aims: how far the dataset's general machinery is from plain arrays.
    return qel::bench::runBenchmarks(
        argc, argv,
        {{"dataset load of 100,000 hand-built rows / copying them bare", "", "SetDataCopied/100000",
          "BareCopyRows/100000", 0},
         {"dataset load of 100,000 rows in columns (as read) / copying rows bare", "",
          "SetDataFromColumns/100000", "BareCopyRows/100000", 0},
         {"filter on and off over 100,000 rows / the same test on arrays", "",
          "FilterToggle/100000", "BareFilter/100000", 0},
         {"two index switches over 100,000 rows / two stable sorts of arrays", "",
          "IndexSwitch/100000", "BareSorts/100000", 0},
         {"walking 100,000 rows reading a float / summing an array", "", "WalkAndRead/100000",
          "BareWalk/100000", 0},
         {"posting a row into an index of 100,000 / inserting into a sorted array", "",
          "PostIntoIndex/100000", "BareInsertSorted/100000", 0}});
}

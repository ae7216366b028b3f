// Figures for the in-memory dataset at the sizes the order lists reach.
#include "dataset/clientdataset.h"

#include <benchmark/benchmark.h>

using namespace qel;

namespace {

DataPacket orders(int count) {
    DataPacket p;
    const auto def = [](const char* name, FieldType type) {
        FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        return f;
    };
    p.fields = {def("ORDERCODE", FieldType::String), def("STATUS", FieldType::String),
                def("SEATCOUNT", FieldType::Integer), def("RECEIVABLES", FieldType::Float),
                def("ORDERTIME", FieldType::DateTime)};
    p.rows.reserve(count);
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < count; ++i) {
        p.rows.append({QStringLiteral("O%1").arg(i, 7, 10, QLatin1Char('0')),
                       i % 3 == 0 ? QStringLiteral("B") : QStringLiteral("A"),
                       QVariant::fromValue<qint64>(i % 11), (i % 97) * 12.5,
                       start.addSecs((i * 7919LL) % 8640000)});
    }
    return p;
}

void SetDataMoved(benchmark::State& state) {
    const DataPacket source = orders(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        DataPacket packet = source;
        packet.rows.detach();
        state.ResumeTiming();
        ClientDataSet ds;
        ds.SetData(std::move(packet));
        benchmark::DoNotOptimize(ds.RecordCount());
    }
}

void SetDataCopied(benchmark::State& state) {
    const DataPacket source = orders(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ClientDataSet ds;
        ds.SetData(source);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
}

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

void WalkAndRead(benchmark::State& state) {
    ClientDataSet ds;
    ds.SetData(orders(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        double total = 0;
        const Field money = ds.FieldByName("RECEIVABLES");
        for (ds.First(); !ds.Eof(); ds.Next())
            total += money.AsFloat();
        benchmark::DoNotOptimize(total);
    }
}

void PostIntoIndex(benchmark::State& state) {
    ClientDataSet ds;
    ds.SetData(orders(static_cast<int>(state.range(0))));
    ds.SetIndexFieldNames("ORDERCODE");
    int n = 0;
    for (auto _ : state) {
        ds.Append();
        ds.FieldByName("ORDERCODE").SetAsString(QStringLiteral("O%1").arg(n++ % 1000));
        ds.Post();
    }
}

} // namespace

BENCHMARK(SetDataMoved)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SetDataCopied)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterToggle)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexSwitch)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkAndRead)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PostIntoIndex)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

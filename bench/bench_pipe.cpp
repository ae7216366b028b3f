// Data pipe throughput: packets into a dataset against a plain query loop, and a
// master-detail fetch against one joined statement. Runs on a temporary SQLite
// file, and on PostgreSQL too when QEL_TEST_PG names a server.
#include "dataset/clientdataset.h"
#include "pipe/dbpipe.h"
#include "pipe/serverside.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <string>
#include <unistd.h>

using namespace qel;

namespace {

constexpr int kRows = 100000;
constexpr int kOrders = 10000;

struct BenchDatabase {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TosORBClient> client;
    QString dropName;

    explicit BenchDatabase(bool postgres) {
        client = std::make_unique<TosORBClient>();
        if (!postgres) {
            dir = std::make_unique<QTemporaryDir>();
            client->SetHost(dir->filePath("bench.db"));
            // The broker opens existing files only.
            QSqlDatabase create = QSqlDatabase::addDatabase("QSQLITE", "bench_create");
            create.setDatabaseName(dir->filePath("bench.db"));
            create.open();
            create.close();
        } else {
            TosORBClient admin;
            admin.SetHost(qEnvironmentVariable("QEL_TEST_PG"));
            dropName = "qel_bench_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
            execute(admin.database(), "create database " + dropName);
            ConnectionSettings s = admin.Settings();
            s.database = dropName;
            client->SetSettings(s);
        }
        fill();
    }
    ~BenchDatabase() {
        client.reset();
        if (!dropName.isEmpty()) {
            TosORBClient admin;
            admin.SetHost(qEnvironmentVariable("QEL_TEST_PG"));
            execute(admin.database(), "drop database if exists " + dropName + " with (force)");
        }
    }
    void fill() {
        QSqlDatabase& db = client->database();
        execute(db,
                "create table B_ROW (ID integer primary key, CODE varchar(8), CNAME varchar(64), "
                "AMOUNT integer, PRICE double precision, CREATETIME varchar(19))");
        execute(
            db,
            "create table B_ORDER (NODECODE varchar(2), ORDERCODE varchar(8), CNAME varchar(20), "
            "RECEIVABLES double precision, primary key (NODECODE, ORDERCODE))");
        execute(db, "create table B_DISCOUNT (NODECODE varchar(2), ORDERCODE varchar(8), "
                    "PRICELEVEL varchar(1), "
                    "SEATAMOUNT integer, PRICE double precision)");
        execute(db, "create index B_DISCOUNT_ORDER on B_DISCOUNT (NODECODE, ORDERCODE)");
        Transaction t(db);
        QSqlQuery row(db), order(db), discount(db);
        row.prepare("insert into B_ROW values (?, ?, ?, ?, ?, ?)");
        order.prepare("insert into B_ORDER values ('01', ?, ?, ?)");
        discount.prepare("insert into B_DISCOUNT values ('01', ?, ?, ?, ?)");
        QVariantList ids, codes, names, amounts, prices, times;
        for (int i = 0; i < kRows; ++i) {
            ids << i;
            codes << QString::number(i, 36);
            names << QStringLiteral("演出名称 %1").arg(i);
            amounts << i % 17;
            prices << (i % 500) * 1.5;
            times << "2026-12-18 19:30:00";
        }
        row.addBindValue(ids);
        row.addBindValue(codes);
        row.addBindValue(names);
        row.addBindValue(amounts);
        row.addBindValue(prices);
        row.addBindValue(times);
        row.execBatch();
        QVariantList ocodes, onames, orecv, dcodes, dlevels, damounts, dprices;
        for (int i = 0; i < kOrders; ++i) {
            const QString code = QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
            ocodes << code;
            onames << QStringLiteral("顾客%1").arg(i);
            orecv << 380.0;
            for (int level = 1; level <= 2; ++level) {
                dcodes << code;
                dlevels << QString::number(level);
                damounts << level;
                dprices << 180.0 * level;
            }
        }
        order.addBindValue(ocodes);
        order.addBindValue(onames);
        order.addBindValue(orecv);
        order.execBatch();
        discount.addBindValue(dcodes);
        discount.addBindValue(dlevels);
        discount.addBindValue(damounts);
        discount.addBindValue(dprices);
        discount.execBatch();
        t.commit();
    }
};

// Freed at the end of main: after it, Qt SQL's drivers are gone.
std::unique_ptr<BenchDatabase> g_databases[2];

BenchDatabase& database(bool postgres) {
    auto& slot = g_databases[postgres ? 1 : 0];
    if (!slot)
        slot = std::make_unique<BenchDatabase>(postgres);
    return *slot;
}

bool skipPostgres(benchmark::State& state, bool postgres) {
    if (postgres && qEnvironmentVariableIsEmpty("QEL_TEST_PG")) {
        state.SkipWithError("QEL_TEST_PG not set");
        return true;
    }
    return false;
}

const char* kRowSql = "select ID, CODE, CNAME, AMOUNT, PRICE, CREATETIME from B_ROW";

void PlainQueryLoop(benchmark::State& state) {
    const bool pg = state.range(0);
    if (skipPostgres(state, pg))
        return;
    QSqlDatabase& db = database(pg).client->database();
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(kRowSql);
        qint64 n = 0;
        while (q.next())
            for (int i = 0; i < 6; ++i)
                n += q.value(i).isValid();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void PipeIntoDataSet(benchmark::State& state) {
    const bool pg = state.range(0);
    if (skipPostgres(state, pg))
        return;
    TCADBPipe pipe(*database(pg).client);
    for (auto _ : state) {
        ClientDataSet cds;
        cds.SetData(pipe.GetData(QString(), kRowSql));
        benchmark::DoNotOptimize(cds.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void JoinedStatement(benchmark::State& state) {
    const bool pg = state.range(0);
    if (skipPostgres(state, pg))
        return;
    TCADBPipe pipe(*database(pg).client);
    for (auto _ : state) {
        const DataPacket p =
            pipe.GetData(QString(), "select o.NODECODE, o.ORDERCODE, o.CNAME, o.RECEIVABLES, "
                                    "d.PRICELEVEL, d.SEATAMOUNT, d.PRICE "
                                    "from B_ORDER o left join B_DISCOUNT d on d.NODECODE = "
                                    "o.NODECODE and d.ORDERCODE = o.ORDERCODE "
                                    "order by o.ORDERCODE, d.PRICELEVEL");
        benchmark::DoNotOptimize(p.rows.size());
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}

void MasterDetail(benchmark::State& state) {
    const bool pg = state.range(0);
    if (skipPostgres(state, pg))
        return;
    TCADBPipe pipe(*database(pg).client);
    for (auto _ : state) {
        const DataPacket p = pipe.GetMasterDetailData(
            QString(),
            "select NODECODE, ORDERCODE, CNAME, RECEIVABLES from B_ORDER order by ORDERCODE",
            "select PRICELEVEL, SEATAMOUNT, PRICE from B_DISCOUNT where NODECODE = :NodeCode and "
            "ORDERCODE = :OrderCode order by PRICELEVEL",
            "cdsDiscount");
        benchmark::DoNotOptimize(p.rows.size());
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}

} // namespace

BENCHMARK(PlainQueryLoop)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PipeIntoDataSet)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(JoinedStatement)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MasterDetail)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

namespace {

// The table, then each figure against its yardstick on each database.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                m_realTime[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const struct {
            const char *measured, *yardstick, *what;
            double aim;
        } ratios[] = {
            {"PipeIntoDataSet", "PlainQueryLoop",
             "GetData, 100,000 rows into a dataset / plain QSqlQuery loop", 1.5},
            {"MasterDetail", "JoinedStatement",
             "GetMasterDetailData, 10,000 orders / one joined statement", 2.0},
        };
        std::ostream& out = GetOutputStream();
        for (const auto& r : ratios) {
            for (const char* db : {"0", "1"}) {
                const std::string suffix = std::string("/postgres:") + db;
                const auto measured = m_realTime.find(r.measured + suffix);
                const auto yardstick = m_realTime.find(r.yardstick + suffix);
                if (measured == m_realTime.end() || yardstick == m_realTime.end() ||
                    yardstick->second <= 0)
                    continue;
                char line[200];
                std::snprintf(line, sizeof line, "%-10s %s: %.2fx (aim at most %.1fx)\n",
                              *db == '1' ? "PostgreSQL" : "SQLite", r.what,
                              measured->second / yardstick->second, r.aim);
                out << line;
            }
        }
    }

private:
    std::map<std::string, double> m_realTime;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto& db : g_databases)
        db.reset();
    benchmark::Shutdown();
    return 0;
}

// Data pipe throughput: packets into a dataset against a plain query loop, and a
// master-detail fetch against one joined statement. Runs on a temporary SQLite
// file, and on PostgreSQL too when QEL_TEST_PG names a server.
#include "dataset/clientdataset.h"
#include "pipe/dbpipe.h"
#include "pipe/serverside.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <string>

using namespace qel;

namespace {

// Times two pairs of jobs on the same generated tables, a pipe call against a bare query loop, on
// SQLite and on PostgreSQL. database() builds and fills one database per engine when a benchmark
// first asks for it, and later benchmarks read the same tables. They ask before their timed loop
// starts, so the filling is not measured. main pairs the results by benchmark name and frees the
// databases while the application object still lives.
constexpr int kRows = 100000;
// Each order gets two B_DISCOUNT rows, so the joined statement returns 20,000 rows for these
// 10,000 orders.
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
            // SQLite makes a missing file when it opens it, so this leaves an empty database at
            // the path the client was given.
            create.open();
            create.close();
        } else {
            TosORBClient admin;
            admin.SetHost(qEnvironmentVariable("QEL_TEST_PG"));
            // Id128 gives hex digits without braces or dashes, so the name can stand unquoted in
            // the SQL statements.
            dropName = "qel_bench_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
            execute(admin.database(), "create database " + dropName);
            ConnectionSettings s = admin.Settings();
            s.database = dropName;
            client->SetSettings(s);
        }
        fill();
    }
    // The client goes first: PostgreSQL does not drop a database from a connection to it, and the
    // SQLite file should be closed before dir removes it. dropName stays empty for SQLite, which
    // skips the server part.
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
        // The join and the detail statement both look up discounts by these two columns; the index
        // spares them a scan of 20,000 rows for an order.
        execute(db, "create index B_DISCOUNT_ORDER on B_DISCOUNT (NODECODE, ORDERCODE)");
        // One transaction around all the inserts; in autocommit mode every row would be a commit
        // of its own and the filling far slower.
        Transaction t(db);
        QSqlQuery row(db), order(db), discount(db);
        row.prepare("insert into B_ROW values (?, ?, ?, ?, ?, ?)");
        order.prepare("insert into B_ORDER values ('01', ?, ?, ?)");
        discount.prepare("insert into B_DISCOUNT values ('01', ?, ?, ?, ?)");
        QVariantList ids, codes, names, amounts, prices, times;
        for (int i = 0; i < kRows; ++i) {
            ids << i;
            // Base 36 keeps the code short: the last row, 99999, becomes "255r", well inside
            // varchar(8).
            codes << QString::number(i, 36);
            names << QStringLiteral("演出名称 %1").arg(i);
            amounts << i % 17;
            prices << (i % 500) * 1.5;
            times << "2026-12-18 19:30:00";
        }
        // Lists are bound in the order of the placeholders, and execBatch inserts one row per list
        // position, so the six lists must be equally long.
        row.addBindValue(ids);
        row.addBindValue(codes);
        row.addBindValue(names);
        row.addBindValue(amounts);
        row.addBindValue(prices);
        row.addBindValue(times);
        row.execBatch();
        QVariantList ocodes, onames, orecv, dcodes, dlevels, damounts, dprices;
        for (int i = 0; i < kOrders; ++i) {
            // Padded to eight digits, 42 becomes "00000042", so sorting by ORDERCODE as text gives
            // the numeric order too.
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

// Slot 0 is SQLite and slot 1 PostgreSQL. The reference holds until main resets the slot.
BenchDatabase& database(bool postgres) {
    auto& slot = g_databases[postgres ? 1 : 0];
    if (!slot)
        slot = std::make_unique<BenchDatabase>(postgres);
    return *slot;
}

// Must be asked before database(), which would otherwise try to reach a server with an empty
// setting. On true the caller returns without entering its timed loop.
bool skipPostgres(benchmark::State& state, bool postgres) {
    if (postgres && qEnvironmentVariableIsEmpty("QEL_TEST_PG")) {
        state.SkipWithError("QEL_TEST_PG not set");
        return true;
    }
    return false;
}

// Six columns: the inner loop of PlainQueryLoop counts to the same number and has to change with
// them.
const char* kRowSql = "select ID, CODE, CNAME, AMOUNT, PRICE, CREATETIME from B_ROW";

void PlainQueryLoop(benchmark::State& state) {
    const bool pg = state.range(0);
    if (skipPostgres(state, pg))
        return;
    QSqlDatabase& db = database(pg).client->database();
    for (auto _ : state) {
        QSqlQuery q(db);
        // Set before exec, so that Qt need not keep rows the loop has already passed.
        q.setForwardOnly(true);
        q.exec(kRowSql);
        // Fetching every value makes its conversion to QVariant part of the time. A full pass ends
        // at 600,000, six values for each of 100,000 rows.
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
        // A new dataset in each round, so making and freeing it both count.
        ClientDataSet cds;
        cds.SetData(pipe.GetData(QString(), kRowSql));
        benchmark::DoNotOptimize(cds.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Seven columns, as the loop in JoinedStatement expects. The left join would keep an order that
// has no discounts.
const char* kJoinedSql = "select o.NODECODE, o.ORDERCODE, o.CNAME, o.RECEIVABLES, "
                         "d.PRICELEVEL, d.SEATAMOUNT, d.PRICE "
                         "from B_ORDER o left join B_DISCOUNT d on d.NODECODE = "
                         "o.NODECODE and d.ORDERCODE = o.ORDERCODE "
                         "order by o.ORDERCODE, d.PRICELEVEL";

// The same orders with their details as one joined statement, run as a bare loop
// that reads every value.
void JoinedStatement(benchmark::State& state) {
    const bool pg = state.range(0);
    if (skipPostgres(state, pg))
        return;
    QSqlDatabase& db = database(pg).client->database();
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(kJoinedSql);
        qint64 n = 0;
        while (q.next())
            for (int i = 0; i < 7; ++i)
                n += q.value(i).isValid();
        benchmark::DoNotOptimize(n);
    }
    // Counted in orders, not in the 20,000 joined rows, so the rate compares directly with
    // MasterDetail.
    state.SetItemsProcessed(state.iterations() * kOrders);
}

// Stops at the packet and loads no dataset from it. The detail statement's parameters are named
// after the master's two key columns, differing only in case.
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

// ArgName and Arg build names such as "PlainQueryLoop/postgres:0"; main spells out the same
// strings, so a renamed function or argument must be changed there too.
BENCHMARK(PlainQueryLoop)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PipeIntoDataSet)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(JoinedStatement)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MasterDetail)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<bench::Ratio> ratios;
    for (const bool pg : {false, true}) {
        const std::string db = pg ? "PostgreSQL" : "SQLite";
        const std::string arg = pg ? "/postgres:1" : "/postgres:0";
        // The measured benchmark comes before its baseline, then the aim: at 1.2, a loop of 100 ms
        // allows the pipe 120 ms.
        ratios.push_back({"GetData, 100,000 rows into a dataset / bare QSqlQuery loop", db,
                          "PipeIntoDataSet" + arg, "PlainQueryLoop" + arg, 1.2});
        ratios.push_back({"GetMasterDetailData, 10,000 orders / one joined statement, bare loop",
                          db, "MasterDetail" + arg, "JoinedStatement" + arg, 1.2});
    }
    const int status = bench::runBenchmarks(argc, argv, ratios);
    for (auto& db : g_databases)
        db.reset();
    return status;
}

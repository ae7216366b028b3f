// The order desk's searches on a generated node: by order code and by password
// (index seeks: flat from 100,000 to 1,000,000 orders), and the detailed search over
// one busy day (about 5,000 orders) with its price breakdown and records, against
// the same order query run alone as one statement.
//
// Nodes are generated once per day and size and kept: SQLite files beside the
// benchmark (or in QEL_BENCH_CACHE), PostgreSQL databases on the QEL_TEST_PG server.
// QEL_BENCH_ORDERS replaces the large size (for a quick run: 100000).

#include "core/datetimetext.h"
#include "core/sqltext.h"
#include "pipe/broker.h"
#include "pipe/dbpipe.h"
#include "pipe/serverside.h"
#include "security.h"
#include "serverdb.h"
#include "Uorderhandlercommon.h"
#include "Uorderhandlerconsts.h"

#include "benchsupport.h"
#include "heapcounter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <set>

using namespace qel;
using namespace qel::orderdesk;

namespace {

// The password of the demo operators' login roles on benchmark nodes.
constexpr const char* kOperatorPassword = "qel-bench-operator";

// A variable that is unset, not a number, zero or negative gives 1,000,000. Registration and main
// both call this, so the names that main builds carry the size that was registered.
int largeSize() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QEL_BENCH_ORDERS", &ok);
    return ok && n > 0 ? n : 1000000;
}

// Names a node by everything its content depends on: the number of orders, the day its data is
// generated for, and the schema. A new day or a changed schema gives a new name, so an outdated
// node is not picked up again.
QString nodeTag(int orders) {
    return QStringLiteral("orders_%1_%2_%3")
        .arg(orders)
        .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
        .arg(server::schemaFingerprint());
}

// Opens a connection outside the broker, under a name of its own. The caller closes it and removes
// it by that name once its handles are gone. A failure to open throws with the server's text,
// which useNode turns into a skipped benchmark.
QSqlDatabase openRaw(const ConnectionSettings& s, const QString& name) {
    QSqlDatabase db = QSqlDatabase::addDatabase(
        s.dialect == Dialect::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
    if (s.dialect == Dialect::SQLite) {
        db.setDatabaseName(s.path);
    } else {
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setDatabaseName(s.database);
        db.setUserName(s.user);
    }
    if (!db.open())
        throw DatabaseError(s.url() + QStringLiteral(": ") + db.lastError().text());
    return db;
}

// Fills an empty database in dependent order: the schema, the demo data, then the orders. The
// settings must name the temporary database, since node() gives it its final name only after this
// returns.
void fill(const ConnectionSettings& s, int orders) {
    std::fprintf(stderr, "generating a node of %d orders on %s ...\n", orders,
                 s.dialect == Dialect::SQLite ? "SQLite" : "PostgreSQL");
    {
        // The block destroys the handle before the connection is removed below. On PostgreSQL,
        // closing it also matters to node(), because a database with open sessions cannot be
        // renamed.
        QSqlDatabase db = openRaw(s, QStringLiteral("bench_orders_fill"));
        server::installSchema(db, s.dialect);
        server::loadDemoData(db, s.dialect, QDate::currentDate());
        // As the database tool leaves it: PostgreSQL analysed, SQLite without
        // statistics (with them, SQLite builds a Bloom filter over the whole
        // breakdown table for every batch of a master-detail fetch).
        server::generateOrders(db, s.dialect, orders, QDate::currentDate());
        // Login roles exist on PostgreSQL alone. The password set here is the one useNode later
        // signs in with.
        if (s.dialect == Dialect::PostgreSQL)
            server::createOperatorsOfNode(db, QStringLiteral("01"),
                                          QLatin1String(kOperatorPassword));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_orders_fill"));
}

// The settings of a generated node, made on first use.
ConnectionSettings node(int orders, bool postgres) {
    // Remembers the nodes found or made in this process, so the file or server is asked once per
    // size and database kind, however often the library calls a benchmark.
    static std::map<std::pair<int, bool>, ConnectionSettings> nodes;
    const auto key = std::make_pair(orders, postgres);
    if (auto it = nodes.find(key); it != nodes.end())
        return it->second;
    ConnectionSettings s;
    if (!postgres) {
        QString folder = qEnvironmentVariable("QEL_BENCH_CACHE");
        if (folder.isEmpty())
            folder = QCoreApplication::applicationDirPath() + QStringLiteral("/orders-nodes");
        QDir().mkpath(folder);
        s.dialect = Dialect::SQLite;
        s.path = folder + QLatin1Char('/') + nodeTag(orders) + QStringLiteral(".db");
        if (!QFile::exists(s.path)) {
            // The node grows under a temporary name and is renamed when complete. A run broken off
            // halfway leaves a .part file, which the existence check above does not mistake for a
            // finished node.
            const QString part = s.path + QStringLiteral(".part");
            // Clears the rest of an interrupted run, so that the schema is installed into a new
            // file.
            QFile::remove(part);
            ConnectionSettings building = s;
            building.path = part;
            fill(building, orders);
            QFile::rename(part, s.path);
        }
    } else {
        const ConnectionSettings server =
            ConnectionSettings::fromUrl(qEnvironmentVariable("QEL_TEST_PG"));
        // Host, port and user are taken over from the test server's settings; only the database
        // name differs.
        s = server;
        // PostgreSQL folds unquoted names to lower case when it creates a database, but compares
        // the quoted text in the lookup below exactly. Without toLower, a capital letter in the
        // tag would keep the node from ever being found.
        s.database = QStringLiteral("qel_bench_") + nodeTag(orders).toLower();
        bool exists = false;
        {
            // Connects to the database named in QEL_TEST_PG, because a session cannot drop or
            // rename the database it is connected to.
            QSqlDatabase admin = openRaw(server, QStringLiteral("bench_orders_admin"));
            QSqlQuery q(admin);
            q.exec(
                QStringLiteral("select 1 from pg_database where datname = '%1'").arg(s.database));
            exists = q.next();
            if (!exists) {
                // The leftover goes before the new one is made, as create database fails on an
                // existing name. They are two separate statements because PostgreSQL refuses to
                // run either inside a transaction block.
                QSqlQuery(admin).exec(
                    QStringLiteral("drop database if exists %1_part").arg(s.database));
                QSqlQuery(admin).exec(QStringLiteral("create database %1_part").arg(s.database));
            }
            admin.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_orders_admin"));
        if (!exists) {
            ConnectionSettings building = s;
            building.database = s.database + QStringLiteral("_part");
            fill(building, orders);
            QSqlDatabase admin = openRaw(server, QStringLiteral("bench_orders_admin"));
            // Renaming is the last step, so the name that the lookup checks exists only for a node
            // that was filled without an error.
            QSqlQuery(admin).exec(
                QStringLiteral("alter database %1_part rename to %1").arg(s.database));
            admin.close();
            // Here the handle shares a scope with the removal, so it is emptied first; removing a
            // connection that still has a handle makes Qt warn.
            admin = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("bench_orders_admin"));
        }
    }
    // Reached only when nothing was thrown. After a failure there is no entry, and the next
    // benchmark tries the node again.
    nodes[key] = s;
    return s;
}

// The demo operator on node 01, the node for which fill() creates the operator roles. The owner
// code 01001 is also the one used by busyDay and printPlans.
TQELContext deskContext() {
    TQELContext c;
    c.NodeCode = QStringLiteral("01");
    c.GroupCode = QStringLiteral("01001");
    c.UserCode = QStringLiteral("demo");
    c.UserScope = QStringLiteral("A");
    c.OwnerCode = QStringLiteral("01001");
    c.OwnerGroup = QStringLiteral("01001");
    return c;
}

// Points the desk's units at a node, as its owner or (PostgreSQL) as the demo
// operator's own login role; false (and the benchmark skipped) when it cannot.
bool useNode(benchmark::State& state, int orders, bool postgres, bool asOperator = false) {
    // Checked before node(), which would otherwise try to connect with empty settings.
    if (postgres && qEnvironmentVariableIsEmpty("QEL_TEST_PG")) {
        state.SkipWithError("QEL_TEST_PG is not set");
        return false;
    }
    try {
        // A copy, so the operator's user and password set below do not reach the remembered
        // settings. The node itself is always made under the owner's settings, before the
        // operator's are put in.
        ConnectionSettings s = node(orders, postgres);
        if (asOperator) {
            s.user = server::operatorRole(QStringLiteral("01"), QStringLiteral("demo"));
            s.password = QLatin1String(kOperatorPassword);
        }
        // Benchmarks in a row on the same settings keep the open connection. On a change, the
        // desk's units are finalized and the broker is made inactive before it gets the new
        // settings, and it becomes active again before any search.
        if (ORB().Settings().url() != s.url()) {
            FinalizeOrderUnits();
            ORB().SetActive(false);
            ORB().SetSettings(s);
            ORB().SetActive(true);
        }
        _odrHContext = deskContext();
        return true;
    } catch (const Error& e) {
        // SkipWithError only marks the run; it does not leave the benchmark function. That is why
        // the callers return at once when they get false.
        state.SkipWithError(e.message().toStdString().c_str());
        return false;
    }
}

// Returns the first column of a query as texts, in row order. A null comes back as an empty text,
// so a caller that cannot use one must exclude nulls in its SQL, as BM_OrderByPassword does.
QStringList column(const QString& sql) {
    TCADBPipe pipe;
    const DataPacket p = pipe.GetData(QString(), sql);
    QStringList out;
    for (const QVariantList& row : p.rows)
        out << row.value(0).toString();
    return out;
}

// Order codes spread over the whole node, and passwords of paid orders among them.
QStringList sampleCodes(int orders) {
    // Spreads 500 codes evenly from the first order to the last. For 100,000 orders, i = 0 gives
    // G0000001, i = 1 gives G0000201 and i = 499 gives G0100000. The product is taken in qint64,
    // as an int would overflow above about 4.3 million orders.
    QStringList codes;
    for (int i = 0; i < 500; ++i)
        codes << QStringLiteral("G%1").arg(1 + qint64(i) * (orders - 1) / 499, 7, 10,
                                           QLatin1Char('0'));
    return codes;
}

void printPlans(int orders, bool postgres, const QString& code, const QString& password) {
    // The library may call a benchmark function several times while it settles the number of
    // iterations; the set lets each node's plans be printed once.
    static std::set<std::pair<int, bool>> printed;
    if (!printed.insert({orders, postgres}).second)
        return;
    const QString owner = QStringLiteral("01001");
    for (const QString& sql : {GetOrderInfoSQL(owner, code), GetOrderPSInfoSQL(owner, password)}) {
        std::fprintf(
            stderr, "plan (%s, %d orders), %s:\n", postgres ? "PostgreSQL" : "SQLite", orders,
            sql.contains(QLatin1String("ORDERPASSWORD")) ? "by password" : "by order code");
        // PostgreSQL returns its plan as lines in a single column. SQLite returns several columns,
        // so the readable one is looked up by its name, detail.
        if (postgres) {
            for (const QString& line : column(QStringLiteral("explain ") + sql))
                std::fprintf(stderr, "  %s\n", qPrintable(line));
        } else {
            TCADBPipe pipe;
            const DataPacket p =
                pipe.GetData(QString(), QStringLiteral("explain query plan ") + sql);
            const int detail = p.fieldIndex(QStringLiteral("detail"));
            for (const QVariantList& row : p.rows)
                std::fprintf(stderr, "  %s\n", qPrintable(row.value(detail).toString()));
        }
    }
}

// Goes through the sample codes in turn, so the searches touch the whole index rather than one
// page that stays cached.
void BM_OrderByCode(benchmark::State& state) {
    const int orders = int(state.range(0));
    const bool pg = state.range(1);
    if (!useNode(state, orders, pg))
        return;
    const QStringList codes = sampleCodes(orders);
    int i = 0;
    qint64 found = 0;
    for (auto _ : state) {
        const auto list =
            odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(codes[i++ % codes.size()]);
        found += list->Count();
    }
    // The average number of records per search. It shows at a glance whether the searches found
    // their orders, since a search that finds nothing would also be fast.
    state.counters["found/search"] = double(found) / double(state.iterations());
}

void BM_OrderByPassword(benchmark::State& state) {
    const int orders = int(state.range(0));
    const bool pg = state.range(1);
    if (!useNode(state, orders, pg))
        return;
    // The passwords are read from the node itself, for orders of status R among the sample codes,
    // before the loop starts.
    const QStringList passwords =
        column(QStringLiteral("select ORDERPASSWORD from QEL_ORDER_SHOW where ORDERSTATUS = 'R'"
                              " and ORDERPASSWORD is not null and ORDERCODE in (%1)")
                   .arg(codeList(sampleCodes(orders))));
    // Without this check, first() and the remainder by the list's size below would both fail on an
    // empty list.
    if (passwords.isEmpty()) {
        state.SkipWithError("no paid order among the sample");
        return;
    }
    // The code at position 250 lies near the middle of the node, G0050100 with 100,000 orders, so
    // the plan is shown for an ordinary value and not for either end.
    printPlans(orders, pg, sampleCodes(orders).at(250), passwords.first());
    int i = 0;
    qint64 found = 0;
    for (auto _ : state) {
        const auto list = odrHOrderInfoDataProvider().SearchOrderHandlerInfoExPS(
            passwords[i++ % passwords.size()]);
        found += list->Count();
    }
    state.counters["found/search"] = double(found) / double(state.iterations());
}

// Takes in the whole of today to the second. Nodes are generated for the current date and carry it
// in their names, so the window falls on days the node has data for. The desk's search and the
// bare queries all start from this condition, which keeps them comparable.
TOrderHandlerSearchCondition busyDay() {
    TOrderHandlerSearchCondition c;
    c.OwnerCode = QStringLiteral("01001");
    c.UserScope = QStringLiteral("A");
    c.IgnoreOrderTime = false;
    c.BeginOrderTime = QDateTime(QDate::currentDate(), QTime(0, 0));
    c.EndOrderTime = QDateTime(QDate::currentDate(), QTime(23, 59, 59));
    return c;
}

// The desk's detailed search: orders with their breakdown, turned into records.
void BM_DetailedDaySearch(benchmark::State& state) {
    const int orders = int(state.range(0));
    const bool pg = state.range(1);
    if (!useNode(state, orders, pg))
        return;
    const TOrderHandlerSearchCondition condition = busyDay();
    qint64 found = 0;
    // Each pass repeats the same search, so the count is overwritten, not summed. The result is a
    // temporary, and releasing it falls within the timed pass.
    for (auto _ : state)
        found = odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(condition)->Count();
    state.counters["records"] = double(found);
}

// The same two searches as the demo operator under row-level security (PostgreSQL).
void BM_OrderByCodeAsOperator(benchmark::State& state) {
    const int orders = int(state.range(0));
    // Fixed to PostgreSQL and to the operator's own login. The body otherwise equals
    // BM_OrderByCode, so the ratio of the two shows what the operator's rights cost.
    if (!useNode(state, orders, true, true))
        return;
    const QStringList codes = sampleCodes(orders);
    int i = 0;
    qint64 found = 0;
    for (auto _ : state)
        found += odrHOrderInfoDataProvider()
                     .SearchOrderHandlerInfoEx(codes[i++ % codes.size()])
                     ->Count();
    state.counters["found/search"] = double(found) / double(state.iterations());
}

// The counterpart of BM_DetailedDaySearch under the operator's login, with the same condition. Its
// records counter can be held against the owner's to see whether both found the same orders.
void BM_DetailedDaySearchAsOperator(benchmark::State& state) {
    const int orders = int(state.range(0));
    if (!useNode(state, orders, true, true))
        return;
    const TOrderHandlerSearchCondition condition = busyDay();
    qint64 found = 0;
    for (auto _ : state)
        found = odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(condition)->Count();
    state.counters["records"] = double(found);
}

// The same order query alone, bare: a plain QSqlQuery loop reading every value.
void BM_DayOrderQueryBare(benchmark::State& state) {
    const int orders = int(state.range(0));
    const bool pg = state.range(1);
    if (!useNode(state, orders, pg))
        return;
    const QString sql = GetOrderInfoSQL(busyDay());
    qint64 rows = 0;
    for (auto _ : state) {
        // Uses the broker's own connection, so both sides of the ratio run with the same driver
        // and session.
        QSqlQuery q(ORB().database());
        // Forward-only lets the driver drop rows already passed; otherwise the baseline would also
        // pay for keeping the result.
        q.setForwardOnly(true);
        q.exec(sql);
        const int columns = q.record().count();
        qint64 values = 0;
        rows = 0;
        while (q.next()) {
            ++rows;
            // Asks for every value, so the baseline includes the driver's conversion to QVariant.
            // Adding up isValid gives the reads a result that the compiler must keep.
            for (int i = 0; i < columns; ++i)
                values += q.value(i).isValid();
        }
        benchmark::DoNotOptimize(values);
    }
    state.counters["rows"] = double(rows);
}

// The heap the detailed search needs at its peak, its records kept (after a search
// that found one order, so that no earlier result is counted or freed on the way).
void BM_DaySearchHeap(benchmark::State& state) {
    const int orders = int(state.range(0));
    const bool pg = state.range(1);
    if (!useNode(state, orders, pg))
        return;
    const TOrderHandlerSearchCondition condition = busyDay();
    for (auto _ : state) {
        odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(sampleCodes(orders).first());
        // Counting starts here, after the small search, and is read below while the records are
        // still held.
        const bench::HeapPeak peak;
        const auto records = odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(condition);
        state.counters["heap_MiB"] = peak.addedMiB();
        benchmark::DoNotOptimize(records->Count());
    }
}

// The order query's rows kept by a bare QSqlQuery loop: the data held once.
void BM_DayQueryBareHeap(benchmark::State& state) {
    const int orders = int(state.range(0));
    const bool pg = state.range(1);
    if (!useNode(state, orders, pg))
        return;
    const QString sql = GetOrderInfoSQL(busyDay());
    for (auto _ : state) {
        // Starts before the list and the query are created, so the driver's own buffers count
        // towards the peak as well as the rows.
        const bench::HeapPeak peak;
        QList<QVariantList> rows;
        {
            QSqlQuery q(ORB().database());
            q.setForwardOnly(true);
            q.exec(sql);
            const int columns = q.record().count();
            while (q.next()) {
                QVariantList row;
                // Reserving the exact number of columns avoids spare capacity, which would raise
                // the baseline and flatter the ratio.
                row.reserve(columns);
                for (int i = 0; i < columns; ++i)
                    row.append(q.value(i));
                rows.append(std::move(row));
            }
        }
        // Read after the query is gone but while the rows are alive. What matters is the highest
        // point reached since the counter was made.
        state.counters["heap_MiB"] = peak.addedMiB();
        benchmark::DoNotOptimize(rows.size());
    }
}

// The same order query alone, as one statement into a packet.
void BM_DayOrderQueryAlone(benchmark::State& state) {
    const int orders = int(state.range(0));
    const bool pg = state.range(1);
    if (!useNode(state, orders, pg))
        return;
    const QString sql = GetOrderInfoSQL(busyDay());
    // The pipe is made once, outside the loop. The packet is a temporary, so both building and
    // releasing it are timed.
    TTPDBPipe pipe;
    qint64 rows = 0;
    for (auto _ : state)
        rows = pipe.GetData(QString(), sql).rows.size();
    state.counters["rows"] = double(rows);
}

// The order query with its breakdown as the transport carries it, without records.
void BM_DayMasterDetailFetch(benchmark::State& state) {
    const int orders = int(state.range(0));
    const bool pg = state.range(1);
    if (!useNode(state, orders, pg))
        return;
    const QString sql = GetOrderInfoSQL(busyDay());
    TTPDBPipe pipe;
    qint64 rows = 0;
    // Adds the breakdown query to the same order query. Set against BM_DayOrderQueryAlone it shows
    // the cost of the detail rows, and against BM_DetailedDaySearch the cost of turning them into
    // records.
    for (auto _ : state)
        rows = pipe.GetMasterDetailData(QString(), sql, GetOrderDiscountInfoSQL(),
                                        QStringLiteral("OrderDiscountDataSet"))
                   .rows.size();
    state.counters["rows"] = double(rows);
}

// Registers each size on SQLite first, then on PostgreSQL. The argument names become part of the
// benchmark's name, as in BM_OrderByCode/orders:100000/postgres:1, and main spells them the same
// way.
void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"orders", "postgres"});
    for (int pg : {0, 1})
        for (int n : {100000, largeSize()})
            b->Args({n, pg});
}

} // namespace

BENCHMARK(BM_OrderByCode)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrderByPassword)->Apply(sizes)->Unit(benchmark::kMicrosecond);
// A day's search takes far longer than a seek, so at least two seconds of running gives the
// average enough passes.
BENCHMARK(BM_DayOrderQueryAlone)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DayMasterDetailFetch)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DetailedDaySearch)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DayOrderQueryBare)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(2);
// One pass is enough, since the result is a heap figure rather than a time and each pass would
// overwrite the counter.
BENCHMARK(BM_DaySearchHeap)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DayQueryBareHeap)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
// These two have just the orders argument, because the database is always PostgreSQL. Their names
// therefore end without a postgres part, which the ratios in main take into account.
BENCHMARK(BM_OrderByCodeAsOperator)
    ->ArgName("orders")
    ->Arg(100000)
    ->Arg(largeSize())
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetailedDaySearchAsOperator)
    ->ArgName("orders")
    ->Arg(100000)
    ->Arg(largeSize())
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

int main(int argc, char** argv) {
    // The SQL drivers are plugins and the default node folder lies beside the program; both need
    // the application object to exist first.
    QCoreApplication app(argc, argv);
    const std::string large = std::to_string(largeSize());
    std::vector<bench::Ratio> ratios;
    for (const bool pg : {false, true}) {
        const std::string db = pg ? "PostgreSQL" : "SQLite";
        const std::string args = "/orders:" + large + (pg ? "/postgres:1" : "/postgres:0");
        // The aim allows the full search, with breakdown and records, 1.3 times the time of the
        // bare loop over the orders alone.
        ratios.push_back({"detailed one-day search, records and breakdown (1M-order node) / "
                          "the order query alone, bare loop",
                          db, "BM_DetailedDaySearch" + args, "BM_DayOrderQueryBare" + args, 1.3});
        // Names a counter at the end, so this pair is compared by heap_MiB and not by time.
        ratios.push_back({"its peak heap / the order query's rows kept by a bare loop", db,
                          "BM_DaySearchHeap" + args, "BM_DayQueryBareHeap" + args, 1.3,
                          "heap_MiB"});
    }
    ratios.push_back({"search by order code on PostgreSQL / the same on SQLite (1M orders)",
                      "PostgreSQL", "BM_OrderByCode/orders:" + large + "/postgres:1",
                      "BM_OrderByCode/orders:" + large + "/postgres:0", 1.5});
    // Ten times the orders with an aim of 1.2: an index seek hardly notices the growth, whereas a
    // scan of the table would come out near 10.
    ratios.push_back({"search by order code, 1M orders / 100,000 (flat)", "PostgreSQL",
                      "BM_OrderByCode/orders:" + large + "/postgres:1",
                      "BM_OrderByCode/orders:100000/postgres:1", 1.2});
    // Both sides run the same search on the same node and differ in the login alone, so an aim of
    // 1.1 leaves row-level security a tenth of the owner's time.
    ratios.push_back({"order search by code as an operator (row-level security) / as the owner",
                      "PostgreSQL", "BM_OrderByCodeAsOperator/orders:" + large,
                      "BM_OrderByCode/orders:" + large + "/postgres:1", 1.1});
    ratios.push_back({"detailed one-day search as an operator / as the owner", "PostgreSQL",
                      "BM_DetailedDaySearchAsOperator/orders:" + large,
                      "BM_DetailedDaySearch/orders:" + large + "/postgres:1", 1.1});
    // The status is kept until the order units have been finalized, which has to happen while the
    // application object still exists.
    const int status = qel::bench::runBenchmarks(argc, argv, ratios);
    FinalizeOrderUnits();
    return status;
}

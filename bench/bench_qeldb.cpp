// The large node of the benchmarks: how long generating 1,000,000 orders takes on
// SQLite (and on PostgreSQL when QEL_TEST_PG names a server), and how long the
// order desk's detailed search over the busiest day (about 5,000 orders) takes on it.
#include "core/datetimetext.h"
#include "pipe/connection.h"
#include "serverdb.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <vector>

using namespace qel;

namespace {

constexpr int kOrders = 1000000;

QSqlDatabase open(const ConnectionSettings& s, const QString& name) {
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
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(s.url()),
                     qPrintable(db.lastError().text()));
    return db;
}

// One generated node per dialect, kept for the search benchmark that follows.
struct Node {
    ConnectionSettings settings;
    std::unique_ptr<QTemporaryDir> dir;
    QString dropName;
    QSqlDatabase db;

    explicit Node(Dialect dialect) {
        if (dialect == Dialect::SQLite) {
            dir = std::make_unique<QTemporaryDir>();
            settings.path = dir->filePath(QStringLiteral("node.db"));
        } else {
            const ConnectionSettings server =
                ConnectionSettings::fromUrl(qEnvironmentVariable("QEL_TEST_PG"));
            dropName = QStringLiteral("qel_bench_node_") +
                       QUuid::createUuid().toString(QUuid::Id128).left(12);
            {
                QSqlDatabase admin = open(server, QStringLiteral("bench_admin"));
                QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE ") + dropName);
                admin.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
            settings = server;
            settings.database = dropName;
        }
        db = open(settings, QStringLiteral("bench_node_%1").arg(int(dialect)));
        server::installSchema(db, settings.dialect);
    }
    ~Node() {
        const QString name = db.connectionName();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        if (!dropName.isEmpty()) {
            const ConnectionSettings server =
                ConnectionSettings::fromUrl(qEnvironmentVariable("QEL_TEST_PG"));
            {
                QSqlDatabase admin = open(server, QStringLiteral("bench_admin"));
                QSqlQuery(admin).exec(
                    QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(dropName));
                admin.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
        }
    }
};

std::unique_ptr<Node> g_nodes[2];

void generate(benchmark::State& state, Dialect dialect) {
    if (dialect == Dialect::PostgreSQL && qEnvironmentVariableIsEmpty("QEL_TEST_PG")) {
        state.SkipWithError("QEL_TEST_PG is not set");
        return;
    }
    auto& node = g_nodes[int(dialect)];
    node = std::make_unique<Node>(dialect);
    for (auto _ : state)
        server::generateOrders(node->db, dialect, int(state.range(0)), QDate::currentDate());
    state.counters["orders/s"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsRate);
}

// The order desk's detailed search over today's creation window, as the desk sends it.
void searchBusyDay(benchmark::State& state, Dialect dialect) {
    auto& node = g_nodes[int(dialect)];
    if (!node) {
        state.SkipWithError("no generated node");
        return;
    }
    const QDate today = QDate::currentDate();
    const QString sql = QStringLiteral("select o.NODECODE, o.ORDERCODE, o.SaleClassCode, "
                                       "o.SectionCode, o.ORDERFROM, o.ProductCode, "
                                       "o.INVOICEHEAD, p.CNAME as PRODUCTNAME, "
                                       "p.PRODUCTOWNERGROUP, o.IsGift, o.MEMBERID, l.CNAME as "
                                       "PLACENAME, p.HAPPENTIME as PRODUCTHAPPENTIME, "
                                       "p.USERREGTYPE, s.CNAME as SALECLASSNAME, o.SEATCOUNT, "
                                       "o.RECEIVABLES, o.CREATEGROUP, o.CREATEUSER, o.CREATETIME "
                                       "as ORDERTIME, o.CLIENTTYPE, c.CNAME as "
                                       "CUSTOMERNAME, c.CELLPHONE as CUSTOMERCELLPHONE, c.Comment "
                                       "as ShippingComment, c.TEL as CUSTOMERTEL, "
                                       "c.CADDRESS as FETCHADDRESS, o.FETCHWAY, o.ORDERSTATUS, "
                                       "o.ORDERHANDLERUSER, o.ORDERHANDLERTIME, "
                                       "i.IDENTTYPENAME, i.CERTIFICATETYPE, c.IDENTCODE, "
                                       "o.PAYMODECODE, o.ISFeeMember, n.CHANNEL_NAME as "
                                       "ClientChannel, nc.CHANNEL_COM_NAME as ClientChannelCom, "
                                       "nm.NAME as ClientChannelComMan, ns.NAME as "
                                       "ClientSalesMan, o.FOREBOOKMONEY from QEL_ORDER_SHOW o left "
                                       "join QEL_PRODUCT p on o.NODECODE = "
                                       "p.NODECODE and o.PRODUCTCODE = p.PRODUCTCODE left join "
                                       "QEL_PLACE l on p.NODECODE = l.NODECODE and "
                                       "p.PLACECODE = l.PLACECODE left join QEL_GROUP g on "
                                       "o.NODECODE = g.NODECODE and o.CREATEGROUP = "
                                       "g.GROUPCODE left join QEL_SALECLASS s on o.NODECODE = "
                                       "s.NODECODE and o.PRODUCTCODE = s.PRODUCTCODE "
                                       "and o.SALECLASSCODE = s.SALECLASSCODE left join "
                                       "QEL_ORDER_CLIENT_SHOW c on o.NODECODE = c.NODECODE "
                                       "and o.ORDERCODE = c.ORDERCODE left join "
                                       "QEL_MEMBER_IDENTTYPE i on c.NODECODE = i.NODECODE and "
                                       "c.IDENTTYPEID = i.IDENTTYPEID left join QEL_CLIENT_CHANNEL "
                                       "n on c.CHANNEL_CODE = n.CHANNEL_CODE left "
                                       "join QEL_CLIENT_CHANNEL_COM nc on nc.CHANNEL_COM_CODE = "
                                       "c.CHANNEL_COM_CODE and nc.OWNERGROUP = "
                                       "'01001' left join QEL_CLIENT_CHANNEL_MAN nm on nm.ID = "
                                       "c.CHANNELMANID left join QEL_CLIENT_SALESMAN "
                                       "ns on ns.ID = c.SALESMANID where o.SEATCOUNT > 0 and "
                                       "o.CREATETIME >= '%1' and o.CREATETIME <= '%2'")
                            .arg(dayStartText(today), dayEndText(today));
    qint64 rows = 0;
    for (auto _ : state) {
        QSqlQuery q(node->db);
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            state.SkipWithError(qPrintable(q.lastError().text()));
            return;
        }
        rows = 0;
        while (q.next())
            ++rows;
    }
    state.counters["orders"] = double(rows);
    node.reset();
}

void BM_GenerateOrders_SQLite(benchmark::State& state) {
    generate(state, Dialect::SQLite);
}
void BM_SearchBusyDay_SQLite(benchmark::State& state) {
    searchBusyDay(state, Dialect::SQLite);
}
void BM_GenerateOrders_PostgreSQL(benchmark::State& state) {
    generate(state, Dialect::PostgreSQL);
}
void BM_SearchBusyDay_PostgreSQL(benchmark::State& state) {
    searchBusyDay(state, Dialect::PostgreSQL);
}

BENCHMARK(BM_GenerateOrders_SQLite)
    ->Arg(kOrders)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_SearchBusyDay_SQLite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_GenerateOrders_PostgreSQL)
    ->Arg(kOrders)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_SearchBusyDay_PostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The search runs on the node the generation made: one run of each, in order.
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1,
                const_cast<char*>("--benchmark_enable_random_interleaving=false"));
    args.insert(args.begin() + 1, const_cast<char*>("--benchmark_repetitions=1"));
    const int status = qel::bench::runBenchmarks(int(args.size()), args.data(), {});
    for (auto& node : g_nodes) // a node whose search was not run; before Qt SQL goes
        node.reset();
    return status;
}

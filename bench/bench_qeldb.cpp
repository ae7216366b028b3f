// Building the large node of the benchmarks (qeldb init --orders 1000000): generating
// its rows and indexes on SQLite and PostgreSQL, against the engine's own bulk load
// of the same rows and indexes (the sqlite3 tool's .import in one transaction; psql's
// \copy, that is COPY, and ANALYZE as the generator does). The rows are taken from a
// node generated once beforehand. QEL_BENCH_ORDERS replaces the size.

#include "pipe/connection.h"
#include "schema.h"
#include "serverdb.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <vector>

using namespace qel;

namespace {

// Times the order generator against the engine's own command line tool loading the same rows, each
// into a database made for that run. For the tool's side, rows() first generates a node, dumps its
// tables to CSV files and keeps them for later repetitions. BM_EngineBulkLoad then drops the
// secondary indexes, and its timed script loads the files and builds the indexes again. FreshNode
// makes and drops the databases outside the timing. The size falls back to 1,000,000 when the
// setting is missing, not a number or not positive.
int orderCount() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QEL_BENCH_ORDERS", &ok);
    return ok && n > 0 ? n : 1000000;
}

// The tables the generator fills, and those among them that take millions of rows
// (built without their secondary indexes, which come at the end).
const char* const kTables[] = {"QEL_PLACE",      "QEL_PRODUCT",           "QEL_SECTION_SHOW",
                               "QEL_FLOOR_SHOW", "QEL_PRICE_SHOW",        "QEL_SALECLASS",
                               "QEL_ORDER_SHOW", "QEL_ORDER_CLIENT_SHOW", "QEL_ORDER_DISCOUNT_SHOW",
                               "QEL_SEAT_SHOW",  "QEL_ROW_SHOW"};
// Each name here must also be in kTables, since only those tables are dumped and loaded; this list
// just decides whose indexes are dropped and rebuilt.
const char* const kBulkTables[] = {"QEL_ORDER_SHOW", "QEL_ORDER_CLIENT_SHOW",
                                   "QEL_ORDER_DISCOUNT_SHOW", "QEL_SEAT_SHOW", "QEL_ROW_SHOW"};

// A failed open is only reported, and the closed connection is returned. No password is set, so a
// server that wants one must get it through libpq's own means, such as PGPASSWORD. The caller has
// to remove the named connection again.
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

// Reports a failing statement and carries on; callers get no result to check.
void run(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
}

ConnectionSettings server() {
    return ConnectionSettings::fromUrl(qEnvironmentVariable("QEL_TEST_PG"));
}

// A fresh database with the schema: an SQLite file, or a PostgreSQL database dropped
// with the object.
struct FreshNode {
    // The default settings must stand for SQLite: the constructor sets only the path in that case,
    // yet open() and installSchema() go by settings.dialect.
    ConnectionSettings settings;
    QTemporaryDir dir;
    QString connection;
    QSqlDatabase db;

    explicit FreshNode(Dialect dialect) {
        // A unique name per object lets two nodes exist at once without one replacing the other's
        // connection in Qt's registry.
        connection = QStringLiteral("bench_node_") + QUuid::createUuid().toString(QUuid::Id128);
        if (dialect == Dialect::SQLite) {
            settings.path = dir.filePath(QStringLiteral("node.db"));
        } else {
            settings = server();
            settings.database = QStringLiteral("qel_bench_node_") +
                                QUuid::createUuid().toString(QUuid::Id128).left(12);
            // CREATE DATABASE needs a connection to a database that already exists, here the one
            // QEL_TEST_PG names.
            QSqlDatabase admin = open(server(), connection + QStringLiteral("_admin"));
            run(admin, QStringLiteral("CREATE DATABASE ") + settings.database);
            admin.close();
            // Qt wants no handle left on a connection when it is removed, so the variable is
            // emptied first. The destructor does the same with db.
            admin = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection + QStringLiteral("_admin"));
        }
        db = open(settings, connection);
        server::installSchema(db, settings.dialect);
    }
    // The node's own connection closes before the drop, which runs from the server's original
    // database; FORCE ends any other session still on it. For SQLite the file goes with dir,
    // destroyed after this body.
    ~FreshNode() {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        if (settings.dialect == Dialect::PostgreSQL) {
            QSqlDatabase admin = open(server(), connection + QStringLiteral("_admin"));
            run(admin,
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(settings.database));
            admin.close();
            admin = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection + QStringLiteral("_admin"));
        }
    }
    // What the engine's tools need to reach it.
    QStringList psqlArguments() const {
        return {QStringLiteral("-h"),
                settings.host,
                QStringLiteral("-p"),
                QString::number(settings.port),
                QStringLiteral("-U"),
                settings.user,
                QStringLiteral("-q"),
                QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"),
                settings.database};
    }
};

// Runs a tool with `script` on its standard input; false (and the reason on standard
// error) when it fails.
bool tool(const QString& program, const QStringList& arguments, const QByteArray& script) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    if (!p.waitForStarted(30000))
        return false;
    p.write(script);
    // Closing the input gives the tool its end of file. Without it sqlite3 or psql would wait for
    // more commands until the one hour limit below.
    p.closeWriteChannel();
    if (!p.waitForFinished(3600 * 1000) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return false;
    }
    return true;
}

// The generated rows of each table as CSV files, made once per dialect from a node
// generated for the purpose.
struct Rows {
    QTemporaryDir dir;
    bool ok = false;
    QString file(const char* table) const {
        return dir.filePath(QString::fromLatin1(table) + QStringLiteral(".csv"));
    }
};

std::unique_ptr<Rows> g_rows[2];

// A failure is remembered as well: the slot stays with ok false, and later calls return null
// without generating again. The pointer belongs to g_rows and holds until main resets it. The
// dialect's value is the index, so it must be 0 or 1.
const Rows* rows(Dialect dialect) {
    auto& slot = g_rows[int(dialect)];
    if (slot)
        return slot->ok ? slot.get() : nullptr;
    slot = std::make_unique<Rows>();
    std::fprintf(stderr, "generating %d orders on %s for their rows ...\n", orderCount(),
                 dialect == Dialect::SQLite ? "SQLite" : "PostgreSQL");
    FreshNode node(dialect);
    server::generateOrders(node.db, dialect, orderCount(), QDate::currentDate());
    // One script dumps all the tables, without header lines. \copy writes the files on the
    // client's side, so this also works with a server on another machine.
    QByteArray script;
    for (const char* table : kTables) {
        if (dialect == Dialect::SQLite)
            script += ".mode csv\n.output '" + slot->file(table).toUtf8() + "'\nSELECT * FROM " +
                      table + ";\n";
        else
            script += "\\copy " + QByteArray(table) + " TO '" + slot->file(table).toUtf8() +
                      "' WITH (FORMAT csv)\n";
    }
    slot->ok = dialect == Dialect::SQLite
                   ? tool(QStringLiteral("sqlite3"), {node.settings.path}, script)
                   : tool(QStringLiteral("psql"), node.psqlArguments(), script);
    return slot->ok ? slot.get() : nullptr;
}

bool skipPostgres(benchmark::State& state, Dialect dialect) {
    if (dialect == Dialect::PostgreSQL && qEnvironmentVariableIsEmpty("QEL_TEST_PG")) {
        state.SkipWithError("QEL_TEST_PG is not set");
        return true;
    }
    return false;
}

void BM_GenerateOrders(benchmark::State& state) {
    const Dialect dialect = state.range(0) ? Dialect::PostgreSQL : Dialect::SQLite;
    if (skipPostgres(state, dialect))
        return;
    // Made once per call, so a second iteration would start from a filled node;
    // BM_GenerateOrders_Args therefore fixes the count at one.
    FreshNode node(dialect); // made and dropped untimed
    for (auto _ : state)
        server::generateOrders(node.db, dialect, orderCount(), QDate::currentDate());
    // The rate divides by the elapsed time: 1,000,000 orders in 20 seconds show as 50,000 per
    // second.
    state.counters["orders/s"] =
        benchmark::Counter(double(orderCount()), benchmark::Counter::kIsRate);
}

void BM_EngineBulkLoad(benchmark::State& state) {
    const Dialect dialect = state.range(0) ? Dialect::PostgreSQL : Dialect::SQLite;
    if (skipPostgres(state, dialect))
        return;
    // Fetched before the timed loop, as the first call may have to generate a whole node.
    const Rows* source = rows(dialect);
    if (!source) {
        state.SkipWithError("the engine's tool could not dump the rows (sqlite3, psql)");
        return;
    }
    {
        FreshNode node(dialect); // made and dropped untimed
        // The generator's own start: the bulk tables without their secondary indexes.
        for (const char* table : kBulkTables)
            for (const server::IndexStatement& index : server::indexStatements(table))
                run(node.db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(index.name));
        QByteArray script;
        if (dialect == Dialect::SQLite)
            script += "PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\nBEGIN;\n";
        else
            script += "BEGIN;\n";
        for (const char* table : kTables) {
            // The tables exist already, so .import takes the first line as data, which fits files
            // without headers.
            if (dialect == Dialect::SQLite)
                script += ".import --csv '" + source->file(table).toUtf8() + "' " + table + "\n";
            else
                script += "\\copy " + QByteArray(table) + " FROM '" + source->file(table).toUtf8() +
                          "' WITH (FORMAT csv)\n";
        }
        script += "COMMIT;\n";
        // The indexes are built after the rows are in, which is cheaper than updating them for
        // each row, and their cost stays within the timed script.
        for (const char* table : kBulkTables)
            for (const server::IndexStatement& index : server::indexStatements(table))
                script += index.create.toUtf8() + ";\n";
        if (dialect == Dialect::PostgreSQL)
            script += "ANALYZE;\n";
        // The tool works on the database from its own process, so this connection lets go of it
        // first.
        node.db.close();
        bool ok = true;
        for (auto _ : state)
            ok = dialect == Dialect::SQLite
                     ? tool(QStringLiteral("sqlite3"), {node.settings.path}, script)
                     : tool(QStringLiteral("psql"), node.psqlArguments(), script);
        if (!ok)
            state.SkipWithError("the engine's tool failed");
    }
}

void BM_GenerateOrders_Args(benchmark::internal::Benchmark* b) {
    // Real time is needed because the work is done largely in other processes, the tool or the
    // PostgreSQL server, whose CPU time is not counted here.
    b->ArgName("postgres")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}

BENCHMARK(BM_GenerateOrders)->Apply(BM_GenerateOrders_Args);
BENCHMARK(BM_EngineBulkLoad)->Apply(BM_GenerateOrders_Args);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A million orders take a while: three repetitions unless told otherwise.
    std::vector<char*> args(argv, argv + argc);
    // Put ahead of the user's arguments, so a repetition count given on the command line is read
    // later and wins.
    if (qEnvironmentVariableIsEmpty("QEL_BENCH_REPETITIONS"))
        args.insert(args.begin() + 1, const_cast<char*>("--benchmark_repetitions=3"));
    std::vector<bench::Ratio> ratios;
    for (const bool pg : {false, true})
        ratios.push_back({"qeldb init --orders 1,000,000 / the engine's own bulk load of the same "
                          "rows and indexes",
                          pg ? "PostgreSQL" : "SQLite",
                          std::string("BM_GenerateOrders/postgres:") + (pg ? "1" : "0"),
                          std::string("BM_EngineBulkLoad/postgres:") + (pg ? "1" : "0"), 1.3});
    const int status = bench::runBenchmarks(int(args.size()), args.data(), ratios);
    // Deletes the dumped CSV files along with their temporary directories.
    for (auto& r : g_rows)
        r.reset();
    return status;
}

// The client's start to its first painted workspace (QELClient2 --demo --screenshot,
// which says when it first painted) against a bare Qt Widgets program showing one
// window, both on the offscreen platform, timed from their launch to that line.
#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QTemporaryDir& home() {
    static QTemporaryDir dir;
    return dir;
}

// Launches `program` and waits for its line saying it painted: the seconds that took
// (what the program does after is not counted); negative when it ends without one.
double untilPainted(const QString& program, const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QEL_HOME"), home().path());
    p.setProcessEnvironment(env);
    const auto start = std::chrono::steady_clock::now();
    p.start(program, arguments);
    QByteArray out;
    while (!out.contains("painted") && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const bool painted = out.contains("painted");
    p.waitForFinished(30000);
    return painted ? took.count() : -1;
}

const QStringList kClientArguments = {QStringLiteral("--demo"), QStringLiteral("--screenshot"),
                                      QStringLiteral("/dev/null")};

void BM_ClientFirstPaint(benchmark::State& state) {
    // The first start makes the demo installation: not what is measured.
    static const bool installed = untilPainted(QStringLiteral(QEL_CLIENT), kClientArguments) >= 0;
    if (!installed) {
        state.SkipWithError("the client did not paint");
        return;
    }
    for (auto _ : state) {
        const double seconds = untilPainted(QStringLiteral(QEL_CLIENT), kClientArguments);
        if (seconds < 0) {
            state.SkipWithError("the client did not paint");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_BareWindowFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = untilPainted(QStringLiteral(QEL_BARE_WINDOW), {});
        if (seconds < 0) {
            state.SkipWithError("the bare window did not paint");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

BENCHMARK(BM_ClientFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_BareWindowFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return qel::bench::runBenchmarks(
        argc, argv,
        {{"client start to the first painted workspace / a bare Qt Widgets program showing "
          "one window",
          "", "BM_ClientFirstPaint", "BM_BareWindowFirstPaint", 3.0}});
}

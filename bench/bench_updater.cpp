// Fetching a 200 MB pack from a loopback FTP server (pyftpdlib): the updater's FTP
// client and a whole update run, against the curl tool fetching the same file.
// The updater should need at most 1.1 times curl's time, and a signed run at most
// 1.1 times an unsigned one.
#include "ftpclient.h"
#include "packsignature.h"
#include "updateengine.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace qel::updater;

namespace {

// 209,715,200 bytes. This is a whole multiple of the 1 MiB block used to write the pack and of the
// 512 KiB piece used to hash, so both loops stop exactly at this size.
constexpr qint64 kPackSize = 200LL << 20;
const char* const kUser = "bench";
const char* const kPassword = "bench-password";

// Replaces the file's contents and ends the program if it cannot be opened or is written only in
// part. Permissions are set after closing, so they apply to existing files as well.
void writeText(const QString& path, const QByteArray& text, QFile::Permissions permissions) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        qFatal("%s: %s", qPrintable(path), qPrintable(f.errorString()));
    f.close();
    QFile::setPermissions(path, permissions);
}

// The server, its 200 MB pack and an installation pointing at it, made once.
struct Setup {
    QTemporaryDir root;
    QTemporaryDir home;
    QProcess server;
    int port = 0;
    QString netrc;
    QByteArray publicKey;
    QString signaturePath;
    std::map<int, QByteArray> signatures; // by version

    Setup() {
        // The server's root is the temporary folder, so clients see this as /pub/07. The last part
        // is the node code, which must match CODE in the QELClient.ini written below.
        const QString node = root.filePath(QStringLiteral("pub/07"));
        QDir().mkpath(node);
        QFile pack(node + QStringLiteral("/sysup1.zip"));
        if (!pack.open(QIODevice::WriteOnly))
            qFatal("cannot write the pack");
        QByteArray block(1 << 20, Qt::Uninitialized);
        // The content depends on the block number as well as the offset, so no two blocks are
        // alike: block 0 starts with 0, 7, 14 and block 1 with 31, 38, 45.
        for (qint64 written = 0; written < kPackSize; written += block.size()) {
            for (int i = 0; i < block.size(); ++i)
                block[i] = char((written >> 20) * 31 + i * 7);
            pack.write(block);
        }
        // Closing flushes the pack to disk before signFile() reads it back by name.
        pack.close();
        // Its signatures of both versions that hash while the bytes arrive; the runs
        // that check one put theirs beside the pack.
        const KeyPair keys = generateKeyPair();
        // The public key is kept as text for the settings file; the secret key is needed only for
        // the two signatures and goes away with the constructor.
        publicKey = encodeKeyText(keys.publicKey);
        signaturePath = pack.fileName() + QLatin1String(kSignatureSuffix);
        for (const int version : {2, 3})
            signatures[version] =
                signatureText(signFile(pack.fileName(), keys.secretKey, version), version);

        // The server's errors show up on the console, while its standard output stays piped for
        // the line with the port.
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(UPDATER_TEST_FTPSERVER), QStringLiteral("--root"), root.path(),
                      QStringLiteral("--user"), QLatin1String(kUser), QStringLiteral("--password"),
                      QLatin1String(kPassword), QStringLiteral("--quiet")});
        QByteArray out;
        const QDeadlineTimer deadline(30000);
        while (!out.contains('\n') && !deadline.hasExpired() && server.waitForReadyRead(1000))
            out += server.readAllStandardOutput();
        // The loop above collects up to a line break so that the number is complete: "PORT 2121"
        // followed by a line break gives 2121.
        if (!out.startsWith("PORT "))
            qFatal("the FTP server did not start (python3-pyftpdlib?)");
        port = out.mid(5).trimmed().toInt();

        // One login file serves both the updater's client and curl, so they log in the same way.
        // Only the owner may read it.
        netrc = home.filePath(QStringLiteral("updater.netrc"));
        writeText(netrc,
                  QByteArray("machine 127.0.0.1 login ") + kUser + " password " + kPassword + "\n",
                  QFile::ReadOwner | QFile::WriteOwner);
        writeText(home.filePath(QStringLiteral("QELClient.ini")),
                  "[NODE]\nSERVER=127.0.0.1\nCODE=07\n", QFile::ReadOwner | QFile::WriteOwner);
        // The patch and client programs are scripts that end at once, marked executable so that a
        // run can start one without adding work of its own.
        for (const char* program : {kPatchProgramName, kClientProgramName})
            writeText(home.filePath(QLatin1String(program)), "#!/bin/sh\nexit 0\n",
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~Setup() {
        // The body runs before the members are destroyed, so the server has been told to stop, and
        // is waited for, before its folders are removed.
        server.kill();
        server.waitForFinished(5000);
    }
    QString target() const { return home.filePath(QStringLiteral("download.zip")); }
    // signatureVersion 0: no signature checked.
    void writeSettings(bool passive, int signatureVersion) const {
        QByteArray text = "[Update]\nPort=" + QByteArray::number(port) +
                          "\nPassive=" + (passive ? "1" : "0") + "\n";
        // With a signature version the settings carry the public key; with 0 they allow unsigned
        // packs instead.
        text +=
            signatureVersion ? "PublicKey=" + publicKey + "\n" : QByteArray("AllowUnsigned=yes\n");
        writeText(home.filePath(QStringLiteral("updater.ini")), text,
                  QFile::ReadOwner | QFile::WriteOwner);
        // The old signature is removed first, so that an unsigned run does not find one left by a
        // signed run, and a signed run gets the version it asked for. Versions other than 2 and 3
        // would make at() throw.
        QFile::remove(signaturePath);
        if (signatureVersion)
            writeText(signaturePath, signatures.at(signatureVersion),
                      QFile::ReadOwner | QFile::WriteOwner);
    }
};

// The pack, keys and server are made on the first call and shared by the benchmarks that download.
// The server is stopped when the static object is destroyed at exit.
Setup& setup() {
    static Setup s;
    return s;
}

// A file that does not exist has size 0 and is reported as well. Callers use this after their
// loop, so it looks at the file from the last pass.
void checkSize(benchmark::State& state, const QString& path) {
    if (QFileInfo(path).size() != kPackSize)
        state.SkipWithError("the download is incomplete");
}

// The updater's FTP client: log in, change to the node folder, list, download, quit.
void BM_UpdaterDownload(benchmark::State& state) {
    Setup& s = setup();
    const bool passive = state.range(0) != 0;
    for (auto _ : state) {
        // Deleting the previous file is not timed, and each download starts without one.
        state.PauseTiming();
        QFile::remove(s.target());
        state.ResumeTiming();
        // The options are filled by position, so their order must follow the struct's declaration.
        // Constructing the client, logging in and quitting all count towards the time.
        FtpClient ftp({QStringLiteral("127.0.0.1"), s.port, s.netrc, passive, 60, false, {}});
        ftp.connectAndLogin();
        ftp.changeDirectory(QStringLiteral("/pub/07"));
        benchmark::DoNotOptimize(ftp.listDirectory());
        ftp.download(QStringLiteral("sysup1.zip"), s.target(), FtpClient::Mode::Fresh,
                     [](qint64 bytes) { benchmark::DoNotOptimize(bytes); });
        ftp.quit();
    }
    checkSize(state, s.target());
    state.SetBytesProcessed(state.iterations() * kPackSize);
}

// The same file by the curl tool (passive is its default; "-P -" is active mode).
void BM_CurlTool(benchmark::State& state) {
    Setup& s = setup();
    const bool passive = state.range(0) != 0;
    // In the address, "%2F" is an encoded slash that makes the FTP path absolute, as in the
    // updater's /pub/07. arg() replaces just the lowest marker, "%1", with the port; a second
    // arg() call would take the "%2" and break the path.
    QStringList args{QStringLiteral("-s"),
                     QStringLiteral("-S"),
                     QStringLiteral("--netrc-file"),
                     s.netrc,
                     QStringLiteral("-o"),
                     s.target(),
                     QStringLiteral("ftp://127.0.0.1:%1/%2Fpub/07/sysup1.zip").arg(s.port)};
    if (!passive)
        args << QStringLiteral("-P") << QStringLiteral("-");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(s.target());
        state.ResumeTiming();
        // Launching the tool is part of the time. Failing to start, taking longer than five
        // minutes or a non-zero exit code all end the benchmark with an error.
        QProcess curl;
        curl.start(QStringLiteral("curl"), args);
        if (!curl.waitForFinished(300000) || curl.exitCode() != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    checkSize(state, s.target());
    state.SetBytesProcessed(state.iterations() * kPackSize);
}

// A whole update run: settings, login, listing, download, signature check when a key
// is configured (signed: the signature's version), state file, patch program.
void BM_UpdateRun(benchmark::State& state) {
    Setup& s = setup();
    // The settings and the signature file are written once, before the loop: the first argument
    // picks passive mode, the second the signature version, with 0 for none.
    s.writeSettings(state.range(0) != 0, int(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        // The downloaded pack and the state file of the previous run are removed, untimed, so that
        // each run fetches the pack again.
        QDir(s.home.filePath(QStringLiteral("patch"))).removeRecursively();
        QFile::remove(s.home.filePath(QStringLiteral("update.ini")));
        state.ResumeTiming();
        UpdateEngine engine(s.home.path());
        // Any other outcome is an error; otherwise a run that ended early would pass as a fast
        // one.
        if (engine.run() != Outcome::PatchStarted) {
            state.SkipWithError("the run did not fetch the pack");
            break;
        }
    }
    checkSize(state, s.home.filePath(QStringLiteral("patch/sysup1.zip")));
    state.SetBytesProcessed(state.iterations() * kPackSize);
}

// The bare hash of the pack's bytes, as a signature of that version needs it: the
// floor of a signed run when the hash is slower than the line.
void BM_PackHash(benchmark::State& state) {
    const int version = int(state.range(0));
    // Filled once before timing and fed 400 times to reach the pack's size, so neither disk nor
    // network plays a part.
    QByteArray piece(512 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < piece.size(); ++i)
        piece[i] = char(i * 7);
    for (auto _ : state) {
        PackHasher hasher(version);
        for (qint64 done = 0; done < kPackSize; done += piece.size())
            hasher.add(piece.constData(), piece.size());
        // sign() completes the hash. The key pair is made anew in each pass, so that small cost is
        // part of the figure.
        benchmark::DoNotOptimize(hasher.sign(generateKeyPair().secretKey));
    }
    state.SetBytesProcessed(state.iterations() * kPackSize);
}

// Real time is used because much of the work is done by the server and by curl, outside this
// process, and would not show in its own CPU time. ArgName supplies the "passive:1" part of the
// names used in main().
BENCHMARK(BM_UpdaterDownload)
    ->ArgName("passive")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_CurlTool)
    ->ArgName("passive")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
// Each pair is the mode and the signature version, read as range(0) and range(1). The signed runs
// use active mode, so the unsigned {0, 0} run is the one to compare them with.
BENCHMARK(BM_UpdateRun)
    ->ArgNames({"passive", "signed"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 3})
    ->Args({0, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_PackHash)
    ->ArgName("version")
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return qel::bench::runBenchmarks(
        argc, argv,
        {{"updater download, 200 MB / the curl tool (passive)", "", "BM_UpdaterDownload/passive:1",
          "BM_CurlTool/passive:1", 1.1},
         {"updater download, 200 MB / the curl tool (active)", "", "BM_UpdaterDownload/passive:0",
          "BM_CurlTool/passive:0", 1.1},
         {"signed 200 MB pack / the same pack unsigned (update run)", "",
          "BM_UpdateRun/passive:0/signed:3", "BM_UpdateRun/passive:0/signed:0", 1.1},
         // Packs signed before: SHA-512, slower than the loopback line on most machines,
         // and one thread's work (its bare hash runs alone; in a run it shares the
         // machine with the download). Shown, not aimed at: new packs are signed in the
         // version above.
         {"signed pack, version 2 (SHA-512) / the same pack unsigned", "",
          "BM_UpdateRun/passive:0/signed:2", "BM_UpdateRun/passive:0/signed:0", 0},
         {"signed pack, version 2 / its bare SHA-512 (its floor when slower than the line)", "",
          "BM_UpdateRun/passive:0/signed:2", "BM_PackHash/version:2", 0},
         {"bare SHA-512 of 200 MB / the unsigned update run", "", "BM_PackHash/version:2",
          "BM_UpdateRun/passive:0/signed:0", 0},
         {"bare BLAKE2b-512 tree of 200 MB, one thread / the unsigned update run", "",
          "BM_PackHash/version:3", "BM_UpdateRun/passive:0/signed:0", 0}});
}

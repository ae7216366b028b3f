// The update run against a real FTP server on loopback, with stand-in patch and
// client programs: which pack is chosen, what is recorded, what is started.
#include "core/inifile.h"
#include "updatertestsupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <sys/socket.h>
#include <unistd.h>

using namespace qel::updater;
using namespace qel::updater::test;

namespace {

// Runs the engine in this process against loopback servers and checks what each run leaves: the
// packs in "patch", the entries in update.ini and the program started. A test usually puts packs
// on a server, points an Installation at it, writes a state or damages one thing, and calls
// runEngine(). The result goes through expectStarted(), which expects a single entry in the
// installation's start log. Tests that call it twice for one installation therefore delete
// started.log in between. Servers that cut or shorten transfers share their folder with a healthy
// one, so a second run can finish the work.
const QString kDistribution = QStringLiteral("Distribution");
const QString kDownload = QStringLiteral("Download");
// The engine runs inside the test program, so the process id it records under "course" has to be
// the test's own.
const QString kPid = QString::number(QCoreApplication::applicationPid());

// Exactly the one program that the outcome names was started, by the engine and for real.
void expectStarted(const Installation& home, const RunResult& r, Outcome outcome) {
    // Whatever is not PatchStarted counts as the client here, so pass only PatchStarted or
    // ClientStarted. Outcomes that start nothing are checked by hand in their own tests.
    const QString program =
        QLatin1String(outcome == Outcome::PatchStarted ? kPatchProgramName : kClientProgramName);
    EXPECT_EQ(r.outcome, outcome) << r.notes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.started, QStringList{program});
    EXPECT_EQ(home.startedLog(1), QStringList{program});
}

TEST(UpdateRun, FirstRunCreatesTheStateFileAndFetchesTheFirstSystemPack) {
    FtpTestServer server;
    const QByteArray pack = server.put(QStringLiteral("sysup1.zip"), randomBytes(300000));
    // A user pack is on offer as well, but the system pack goes first and a run hands over one
    // pack. pack1 is only noted with state 0, as the one to fetch later.
    server.put(QStringLiteral("pack1.zip"), randomBytes(100));
    Installation home;
    home.pointAt(server);

    const RunResult r = runEngine(home.path());

    expectStarted(home, r, Outcome::PatchStarted);
    EXPECT_EQ(home.patchFile(QStringLiteral("sysup1.zip")), pack);
    EXPECT_FALSE(home.hasPatchFile(QStringLiteral("pack1.zip")));
    EXPECT_EQ(home.state(kDistribution, QStringLiteral("name")), QStringLiteral("sysup1"));
    // Two different states: 0 here says that the pack is not applied yet, while SystemPackState 1
    // below says that it has been fetched.
    EXPECT_EQ(home.state(kDistribution, QStringLiteral("state")), QStringLiteral("0"));
    EXPECT_EQ(home.state(kDistribution, QStringLiteral("course")), kPid);
    EXPECT_EQ(home.state(kDownload, QStringLiteral("SystemPack")), QStringLiteral("sysup1"));
    EXPECT_EQ(home.state(kDownload, QStringLiteral("SystemPackState")), QStringLiteral("1"));
    EXPECT_EQ(home.state(kDownload, QStringLiteral("UserPack")), QStringLiteral("pack1"));
    EXPECT_EQ(home.state(kDownload, QStringLiteral("UserPackState")), QStringLiteral("0"));
    EXPECT_EQ(r.prompts, (QStringList{QStringLiteral("连接服务器"), QStringLiteral("连接成功"),
                                      QStringLiteral("下载补丁包: sysup1.zip")}));
    EXPECT_EQ(r.progressMaximum, pack.size());
    EXPECT_EQ(r.lastProgress, pack.size());
}

TEST(UpdateRun, FirstRunWithoutPacksRecordsTheFirstPacksAndStartsTheClient) {
    FtpTestServer server;
    Installation home;
    home.pointAt(server);

    const RunResult r = runEngine(home.path());

    expectStarted(home, r, Outcome::ClientStarted);
    // Even with nothing to fetch, the first run writes down where to begin, so a later run looks
    // for sysup1 and pack1 again.
    EXPECT_EQ(home.state(kDistribution, QStringLiteral("name")), QStringLiteral("sysup1"));
    EXPECT_EQ(home.state(kDistribution, QStringLiteral("course")), kPid);
    EXPECT_EQ(home.state(kDownload, QStringLiteral("SystemPack")), QStringLiteral("sysup1"));
    EXPECT_EQ(home.state(kDownload, QStringLiteral("UserPack")), QStringLiteral("pack1"));
    EXPECT_FALSE(home.hasPatchFile(QStringLiteral("sysup1.zip")));
}

struct ChoiceCase {
    const char* what;
    const char* state;       // update.ini before the run
    QStringList serverFiles; // in /pub/<node>/
    Outcome outcome;
    const char* fetched; // the file expected in "patch", or "" for none
    const char* packKey; // the Download key that records it
};

// GoogleTest finds this by its name and signature and uses it to print the parameter, which would
// otherwise appear as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.what;
}

class PackChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Runs one row of the table below: puts its files on the server, writes its state, runs the engine
// once, then checks the program started, the folder "patch" and, if a pack was due, the record of
// it.
TEST_P(PackChoice, FetchesTheRightPack) {
    const ChoiceCase& c = GetParam();
    FtpTestServer server;
    QMap<QString, QByteArray> content;
    // The sizes grow by 1000 bytes from file to file, so two packs of a case differ in length as
    // well as in content and cannot be mixed up.
    for (const QString& name : c.serverFiles)
        content[name] = server.put(name, randomBytes(4096 + int(content.size()) * 1000));
    Installation home;
    home.pointAt(server);
    home.writeState(QString::fromUtf8(c.state));

    const RunResult r = runEngine(home.path());

    expectStarted(home, r, c.outcome);
    const QString fetched = QString::fromUtf8(c.fetched);
    // Takes in the whole folder, so a second pack or a stray file fails the test too. A folder
    // that was never created gives an empty list.
    const QStringList inPatch = QDir(home.file(QStringLiteral("patch"))).entryList(QDir::Files);
    if (fetched.isEmpty()) {
        EXPECT_TRUE(inPatch.isEmpty()) << inPatch.join(QLatin1Char(' ')).toStdString();
        return;
    }
    EXPECT_EQ(inPatch, QStringList{fetched});
    EXPECT_EQ(home.patchFile(fetched), content.value(fetched));
    // Drops ".zip", since the state file records packs without it: "sysup4.zip" becomes "sysup4".
    const QString name = fetched.chopped(4);
    const QString key = QString::fromUtf8(c.packKey);
    EXPECT_EQ(home.state(kDistribution, QStringLiteral("name")), name);
    EXPECT_EQ(home.state(kDistribution, QStringLiteral("state")), QStringLiteral("0"));
    EXPECT_EQ(home.state(kDistribution, QStringLiteral("course")), kPid);
    EXPECT_EQ(home.state(kDownload, key), name);
    // Asks for "SystemPackSTATE" or "UserPackSTATE", while other tests ask for "SystemPackState",
    // so this lookup counts on key names being compared without regard to case.
    EXPECT_EQ(home.state(kDownload, key + QStringLiteral("STATE")), QStringLiteral("1"));
}

// Both packs are at state 1, so the engine looks for sysup4 first and, if that is not there, for
// pack13.
const char* const kAtSysup3 = "[Download]\nSystemPack=sysup3\nSystemPackState=1\n"
                              "UserPack=pack12\nUserPackState=1\n";

// State 0 asks for the named pack and state 1 for the next number, the system pack before the user
// pack. A report in Distribution with state 1 can only move this forward: sysup5 reported over
// sysup3 leads to sysup6, while sysup2 reported over sysup5 still leads to sysup6. A number that
// is not decimal ends the search, even if a matching file or a user pack is on the server.
INSTANTIATE_TEST_SUITE_P(
    UpdateRun, PackChoice,
    ::testing::Values(
        ChoiceCase{"state 1 moves to the next system pack",
                   kAtSysup3,
                   {"sysup3.zip", "sysup4.zip", "sysup5.zip", "pack13.zip"},
                   Outcome::PatchStarted,
                   "sysup4.zip",
                   "SystemPack"},
        ChoiceCase{"state 0 fetches the named system pack",
                   "[Download]\nSystemPack=sysup3\nSystemPackState=0\n",
                   {"sysup3.zip", "sysup4.zip"},
                   Outcome::PatchStarted,
                   "sysup3.zip",
                   "SystemPack"},
        ChoiceCase{"no system pack falls through to the next user pack",
                   kAtSysup3,
                   {"sysup3.zip", "pack12.zip", "pack13.zip"},
                   Outcome::PatchStarted,
                   "pack13.zip",
                   "UserPack"},
        ChoiceCase{"state 0 fetches the named user pack",
                   "[Download]\nSystemPack=sysup3\nSystemPackState=1\nUserPack=pack12\n"
                   "UserPackState=0\n",
                   {"pack12.zip", "pack13.zip"},
                   Outcome::PatchStarted,
                   "pack12.zip",
                   "UserPack"},
        ChoiceCase{"file names are compared exactly",
                   kAtSysup3,
                   {"Sysup4.zip", "PACK13.zip", "sysup4.zip.bak"},
                   Outcome::ClientStarted,
                   "",
                   ""},
        ChoiceCase{"no user pack starts the client",
                   kAtSysup3,
                   {"sysup3.zip", "pack12.zip"},
                   Outcome::ClientStarted,
                   "",
                   ""},
        ChoiceCase{"the patch program's report moves the system pack on",
                   "[Distribution]\nname=sysup5\nstate=1\ncourse=1\n[Download]\nSystemPack=sysup3\n"
                   "SystemPackState=0\n",
                   {"sysup3.zip", "sysup5.zip", "sysup6.zip"},
                   Outcome::PatchStarted,
                   "sysup6.zip",
                   "SystemPack"},
        ChoiceCase{"an older pack reported by the patch program moves nothing back",
                   "[Distribution]\nname=sysup2\nstate=1\ncourse=1\n[Download]\nSystemPack=sysup5\n"
                   "SystemPackState=1\n",
                   {"sysup2.zip", "sysup3.zip", "sysup6.zip"},
                   Outcome::PatchStarted,
                   "sysup6.zip",
                   "SystemPack"},
        ChoiceCase{"a damaged state file starts the client and fetches nothing",
                   "\x01\x02garbage\n[Dow",
                   {"sysup1.zip", "pack1.zip"},
                   Outcome::ClientStarted,
                   "",
                   ""},
        ChoiceCase{"a pack not yet applied is fetched again",
                   "[Distribution]\nname=pack2\nstate=0\n[Download]\nSystemPack=sysup3\n"
                   "SystemPackState=1\nUserPack=pack2\nUserPackState=1\n",
                   {"pack2.zip", "pack3.zip"},
                   Outcome::PatchStarted,
                   "pack2.zip",
                   "UserPack"},
        ChoiceCase{"keys are found without regard to case",
                   "[download]\nsystempack=sysup3\nSYSTEMPACKSTATE=1\n",
                   {"sysup4.zip"},
                   Outcome::PatchStarted,
                   "sysup4.zip",
                   "SystemPack"},
        ChoiceCase{"a user pack name in Download skips the system step",
                   "[Download]\nSystemPack=pack1\nSystemPackState=0\nUserPack=pack1\n"
                   "UserPackState=0\n",
                   {"pack1.zip.zip", "pack1.zip"},
                   Outcome::PatchStarted,
                   "pack1.zip",
                   "UserPack"},
        ChoiceCase{"a system pack number that is not decimal starts the client",
                   "[Download]\nSystemPack=sysupX\nSystemPackState=1\nUserPack=pack1\n"
                   "UserPackState=0\n",
                   {"sysup1.zip", "sysupX.zip", "sysupY.zip", "pack1.zip"},
                   Outcome::ClientStarted,
                   "",
                   ""},
        ChoiceCase{"a user pack number that is not decimal starts the client",
                   "[Download]\nSystemPack=sysup3\nSystemPackState=1\nUserPack=pack1a\n"
                   "UserPackState=1\n",
                   {"pack1.zip", "pack2.zip", "pack1a.zip"},
                   Outcome::ClientStarted,
                   "",
                   ""}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "state 1
        // moves" becomes "state_1_moves". Names must also be unique: two descriptions that differ
        // in punctuation alone would clash. The cast is needed because isalnum() is undefined for
        // negative values.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(UpdateRun, PartlyDownloadedPackIsResumed) {
    FtpTestServer server;
    const QByteArray pack = server.put(QStringLiteral("sysup4.zip"), randomBytes(1 << 20));
    const QString state = QString::fromUtf8(kAtSysup3);

    { // the true beginning of the pack: the result is byte-identical to the server's
        Installation home;
        home.pointAt(server);
        home.writeState(state);
        QDir().mkpath(home.file(QStringLiteral("patch")));
        // 400000 of 1048576 bytes are there already, so 648576 are left to fetch.
        writeFile(home.file(QStringLiteral("patch/sysup4.zip")), pack.left(400000));
        const RunResult r = runEngine(home.path());
        expectStarted(home, r, Outcome::PatchStarted);
        EXPECT_EQ(home.patchFile(QStringLiteral("sysup4.zip")), pack);
        // Progress counts the whole pack, including the bytes that were there before the run, so a
        // resumed transfer also ends at the full size.
        EXPECT_EQ(r.lastProgress, pack.size());
    }
    { // a marked beginning stays: only the rest came from the server
        Installation home;
        home.pointAt(server);
        home.writeState(state);
        QDir().mkpath(home.file(QStringLiteral("patch")));
        // Deliberately not the pack's beginning. If the engine fetched the pack from the start,
        // these bytes would be gone; that they survive proves that the transfer began at offset
        // 1000.
        const QByteArray marker(1000, 'M');
        writeFile(home.file(QStringLiteral("patch/sysup4.zip")), marker);
        expectStarted(home, runEngine(home.path()), Outcome::PatchStarted);
        EXPECT_EQ(home.patchFile(QStringLiteral("sysup4.zip")), marker + pack.mid(1000));
    }
    { // a pack already complete (fetched before, not yet applied) is handed over again
        Installation home;
        home.pointAt(server);
        home.writeState(state);
        QDir().mkpath(home.file(QStringLiteral("patch")));
        // Nothing is left to transfer here. The engine has to see this as a finished pack and
        // still start the patch program.
        writeFile(home.file(QStringLiteral("patch/sysup4.zip")), pack);
        expectStarted(home, runEngine(home.path()), Outcome::PatchStarted);
        EXPECT_EQ(home.patchFile(QStringLiteral("sysup4.zip")), pack);
    }
    { // a local file longer than the server's cannot be its beginning: fetched anew
        Installation home;
        home.pointAt(server);
        home.writeState(state);
        QDir().mkpath(home.file(QStringLiteral("patch")));
        // Ten bytes longer than the server's pack, so there is no offset to resume from and the
        // old content must be dropped as a whole.
        writeFile(home.file(QStringLiteral("patch/sysup4.zip")), randomBytes(pack.size() + 10));
        expectStarted(home, runEngine(home.path()), Outcome::PatchStarted);
        EXPECT_EQ(home.patchFile(QStringLiteral("sysup4.zip")), pack);
    }
}

TEST(UpdateRun, StateFileIsReplacedNeverRewrittenInPlace) {
    // A second name for the old file keeps the old content: the new state was written
    // beside it and renamed over it, so no moment existed with a half-written file.
    FtpTestServer server;
    server.put(QStringLiteral("sysup4.zip"), randomBytes(1000));
    Installation home;
    home.pointAt(server);
    home.writeState(QString::fromUtf8(kAtSysup3));
    const QString before = home.file(QStringLiteral("update.before"));
    // A hard link gives the same file a second name, so writing into update.ini in place would
    // show under both names. Both lie in the home folder because hard links cannot cross file
    // systems.
    ASSERT_EQ(::link(QFile::encodeName(home.file(QStringLiteral("update.ini"))).constData(),
                     QFile::encodeName(before).constData()),
              0);
    expectStarted(home, runEngine(home.path()), Outcome::PatchStarted);
    // The old name still leads to the old content, while the line below finds the new state under
    // update.ini.
    EXPECT_EQ(readFile(before), QByteArray(kAtSysup3));
    EXPECT_EQ(home.state(kDistribution, QStringLiteral("name")), QStringLiteral("sysup4"));
}

TEST(UpdateRun, PassiveModeFetchesTheSame) {
    FtpTestServer server;
    const QByteArray pack = server.put(QStringLiteral("sysup1.zip"), randomBytes(200000));
    Installation home;
    home.pointAt(server, {{QStringLiteral("Passive"), QStringLiteral("1")}});
    expectStarted(home, runEngine(home.path()), Outcome::PatchStarted);
    EXPECT_EQ(home.patchFile(QStringLiteral("sysup1.zip")), pack);
}

// pyftpdlib's TLS handler resets every TLS data connection that libcurl opens (the
// same with the curl tool), so these cases stop at the listing: what they check is
// the login over TLS, the certificate check and that plain FTP is never a fallback.
TEST(UpdateRun, FtpOverTlsChecksTheServerAndNeverFallsBackToPlainFtp) {
    FtpTestServer::Options options;
    options.tls = true;
    FtpTestServer secure(options);
    const QByteArray pack = secure.put(QStringLiteral("sysup4.zip"), randomBytes(3000));
    FtpTestServer plain;
    plain.put(QStringLiteral("sysup4.zip"), randomBytes(3000));
    struct Case {
        const char* what;
        const FtpTestServer& server;
        bool trusted;
        const char* failedStep; // nullptr: the pack arrives; else the note says where it stopped
    };
    const Case cases[] = {
        {"a trusted certificate: the pack is fetched over TLS", secure, true, nullptr},
        {"a certificate nobody vouches for is refused", secure, false, "connect to"},
        {"a server without TLS is refused, not used in the clear", plain, true, "connect to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installation home;
        QMap<QString, QString> settings{{QStringLiteral("FtpTls"), QStringLiteral("yes")},
                                        {QStringLiteral("Passive"), QStringLiteral("1")}};
        if (c.trusted)
            settings.insert(QStringLiteral("TlsCaFile"), secure.certificate());
        home.pointAt(c.server, settings);
        home.writeState(QString::fromUtf8(kAtSysup3));
        const RunResult r = runEngine(home.path());
        if (!c.failedStep) {
            expectStarted(home, r, Outcome::PatchStarted);
            EXPECT_EQ(home.patchFile(QStringLiteral("sysup4.zip")), pack);
            continue;
        }
        expectStarted(home, r, Outcome::ClientStarted);
        EXPECT_EQ(r.notes.filter(QLatin1String(c.failedStep)).size(), 1)
            << r.notes.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(home.hasPatchFile(QStringLiteral("sysup4.zip")));
    }
}

TEST(UpdateRun, ProxyOfTheEnvironmentIsNotUsed) {
    FtpTestServer server;
    const QByteArray pack = server.put(QStringLiteral("sysup1.zip"), randomBytes(20000));
    Installation home;
    home.pointAt(server);
    // Nothing listens on this port, so a run that did go through the proxy could not fetch the
    // pack.
    const QByteArray deadProxy = "http://127.0.0.1:" + QByteArray::number(closedPort());
    const std::vector<const char*> names = {"ftp_proxy", "all_proxy", "ALL_PROXY"};
    // The engine shares the test's environment, so the variables are set just around the run and
    // removed before the checks, or later tests would see them.
    for (const char* name : names)
        qputenv(name, deadProxy);
    const RunResult r = runEngine(home.path());
    for (const char* name : names)
        qunsetenv(name);
    expectStarted(home, r, Outcome::PatchStarted);
    EXPECT_EQ(home.patchFile(QStringLiteral("sysup1.zip")), pack);
}

TEST(UpdateRun, ConfigurationErrorStartsNothing) {
    const QString text = QString::fromUtf8(kConfigErrorText);
    struct Case {
        const char* what;
        // Builds the faulty installation from an empty one, so a case contains just what it sets
        // up itself.
        std::function<void(Installation&)> setUp;
    };
    const std::vector<Case> cases = {
        {"no client configuration file", [](Installation&) {}},
        {"empty SERVER", [](Installation& h) { h.writeClientConfig(QString()); }},
        {"a port that is no port",
         [](Installation& h) {
             // A good server is written first, so the port is the one thing wrong. The next two
             // cases work in the same way.
             h.writeClientConfig(QStringLiteral("127.0.0.1"));
             h.writeSettings({{QStringLiteral("Port"), QStringLiteral("21x")}});
         }},
        {"a public key that is no key",
         [](Installation& h) {
             h.writeClientConfig(QStringLiteral("127.0.0.1"));
             // A key that cannot be used must stop the run. Taking it for no key at all would turn
             // a mistyped setting into an unsigned installation.
             h.writeSettings({{QStringLiteral("PublicKey"), QStringLiteral("c2hvcnQ=")}});
         }},
        {"the client configuration named by the settings has no server",
         [](Installation& h) {
             h.writeClientConfig(QStringLiteral("127.0.0.1"));
             // other.ini does not exist, while QELClient.ini has a good server. The run must
             // follow the setting and not fall back to the usual file.
             h.writeSettings({{QStringLiteral("ClientConfig"), QStringLiteral("other.ini")}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installation home;
        c.setUp(home);
        const RunResult r = runEngine(home.path());
        EXPECT_EQ(r.outcome, Outcome::ConfigurationError);
        EXPECT_EQ(r.configurationErrors, QStringList{text});
        EXPECT_TRUE(r.started.isEmpty());
        // A usable configuration would make a first run create this file, so its absence shows
        // that the run stopped before it touched any state.
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("update.ini"))));
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("started.log"))));
    }
}

TEST(UpdateRun, ClientConfigSettingNamesTheFile) {
    FtpTestServer server;
    server.put(QStringLiteral("sysup1.zip"), randomBytes(1000));
    Installation home;
    home.pointAt(server, {{QStringLiteral("ClientConfig"), QStringLiteral("site.ini")}});
    // The file is moved, not copied, so the usual name is gone and the setting is the one way to
    // find the server.
    QFile::rename(home.file(QStringLiteral("QELClient.ini")),
                  home.file(QStringLiteral("site.ini")));
    expectStarted(home, runEngine(home.path()), Outcome::PatchStarted);
}

// A server that accepts the connection and then never says a word.
class SilentServer {
public:
    // Listens but never calls accept(). The kernel completes connections for a listening socket by
    // itself, so a client gets connected and then waits for a greeting that does not come.
    SilentServer() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname() reads the size of the buffer from this variable and writes the size used
        // back, so it needs a value before the call.
        socklen_t len = sizeof addr;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 4);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        // The port was left at 0 for bind(), which lets the system pick a free one, so the real
        // number is known only after getsockname(). It comes in network byte order.
        m_port = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

TEST(UpdateRun, FailuresStartTheClientAndRecordNothing) {
    FtpTestServer server;
    server.put(QStringLiteral("sysup4.zip"), randomBytes(100000));
    // The same pack in a second node folder, as bait for the last case: "../pub/08" put into
    // /pub/<node>/ leads to /pub/08/. If the engine followed it, the pack would be found and the
    // test would fail.
    server.put(QStringLiteral("sysup4.zip"), randomBytes(100000), QStringLiteral("08"));
    SilentServer silent;
    const QString state = QString::fromUtf8(kAtSysup3);
    struct Case {
        const char* what;
        std::function<void(Installation&)> setUp;
    };
    const std::vector<Case> cases = {
        {"wrong password",
         [&](Installation& h) {
             h.writeNetrc(QStringLiteral("127.0.0.1"), QStringLiteral("wrong"));
         }},
        {"no account file",
         [&](Installation& h) { QFile::remove(h.file(QStringLiteral("updater.netrc"))); }},
        {"unreachable server",
         [&](Installation& h) {
             h.writeSettings({{QStringLiteral("Port"), QString::number(closedPort())}});
         }},
        {"server that never answers",
         [&](Installation& h) {
             // The short timeout keeps the test quick; the silent server itself never ends the
             // wait.
             h.writeSettings({{QStringLiteral("Port"), QString::number(silent.port())},
                              {QStringLiteral("Timeout"), QStringLiteral("1")}});
         }},
        {"unknown host",
         [&](Installation& h) { h.writeClientConfig(QStringLiteral("no-such-host.invalid")); }},
        {"missing node folder",
         [&](Installation& h) {
             h.writeClientConfig(QStringLiteral("127.0.0.1"), QStringLiteral("99"));
         }},
        {"node code that leaves the node folders",
         [&](Installation& h) {
             h.writeClientConfig(QStringLiteral("127.0.0.1"), QStringLiteral("../pub/08"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installation home;
        home.pointAt(server);
        home.writeState(state);
        // Comes after a complete, working setup and spoils one thing in it, so the failure can be
        // put down to that one thing.
        c.setUp(home);
        const RunResult r = runEngine(home.path());
        expectStarted(home, r, Outcome::ClientStarted);
        // The client starts as if nothing had happened, so the notes are the place where the
        // failure shows.
        EXPECT_FALSE(r.notes.isEmpty());
        EXPECT_FALSE(home.hasPatchFile(QStringLiteral("sysup4.zip")));
        // The state has to read as it did before the run. Moving on to sysup4 here would make the
        // next run look for sysup5 and skip a pack that was never fetched.
        EXPECT_EQ(home.state(kDownload, QStringLiteral("SystemPack")), QStringLiteral("sysup3"));
        EXPECT_EQ(home.state(kDownload, QStringLiteral("SystemPackState")), QStringLiteral("1"));
        EXPECT_EQ(home.state(kDistribution, QStringLiteral("name")), QString());
    }
}

TEST(UpdateRun, DroppedTransferIsNotRecordedAndResumesNextTime) {
    FtpTestServer healthy;
    const QByteArray pack = healthy.put(QStringLiteral("sysup4.zip"), randomBytes(3 << 20));
    FtpTestServer::Options cut;
    cut.dropAfter = 1 << 20;
    cut.root = healthy.root();
    FtpTestServer dropping(cut);
    Installation home;
    home.pointAt(dropping);
    home.writeState(QString::fromUtf8(kAtSysup3));

    const RunResult dropped = runEngine(home.path());
    expectStarted(home, dropped, Outcome::ClientStarted);
    EXPECT_EQ(home.state(kDistribution, QStringLiteral("name")), QString());
    EXPECT_EQ(home.state(kDownload, QStringLiteral("SystemPack")), QStringLiteral("sysup3"));
    const QByteArray part = home.patchFile(QStringLiteral("sysup4.zip"));
    EXPECT_LT(part.size(), pack.size());
    // The part must be an exact beginning of the pack, because the next run adds to it without
    // fetching these bytes again.
    EXPECT_EQ(part, pack.left(part.size()));

    // The next run, with the line back up, continues where the first one stopped.
    QFile::remove(home.file(QStringLiteral("started.log")));
    // Changes just the port; the part in "patch" and the state stay, which is what the second run
    // builds on.
    home.writeSettings({{QStringLiteral("Port"), QString::number(healthy.port())}});
    expectStarted(home, runEngine(home.path()), Outcome::PatchStarted);
    EXPECT_EQ(home.patchFile(QStringLiteral("sysup4.zip")), pack);
    EXPECT_EQ(home.state(kDistribution, QStringLiteral("name")), QStringLiteral("sysup4"));
}

TEST(UpdateRun, TransferShorterThanTheListedSizeIsNotHandedOver) {
    // The server ends the transfer early but reports it complete.
    FtpTestServer healthy;
    const QByteArray pack = healthy.put(QStringLiteral("sysup4.zip"), randomBytes(1 << 20));
    FtpTestServer::Options cut;
    // 300000 of 1048576 bytes are sent and then reported as complete, so the size in the listing
    // is the one sign that 748576 are missing.
    cut.shortAfter = 300000;
    cut.root = healthy.root();
    FtpTestServer lying(cut);
    Installation home;
    home.pointAt(lying);
    home.writeState(QString::fromUtf8(kAtSysup3));

    const RunResult r = runEngine(home.path());
    expectStarted(home, r, Outcome::ClientStarted);
    EXPECT_EQ(home.state(kDistribution, QStringLiteral("name")), QString());
    // This 1 still belongs to sysup3 from the state written above and does not mean that sysup4
    // was recorded; the empty name shows that too.
    EXPECT_EQ(home.state(kDownload, QStringLiteral("SystemPackState")), QStringLiteral("1"));
    EXPECT_EQ(home.patchFile(QStringLiteral("sysup4.zip")), pack.left(300000))
        << "the part is kept for resuming";

    QFile::remove(home.file(QStringLiteral("started.log")));
    home.writeSettings({{QStringLiteral("Port"), QString::number(healthy.port())}});
    expectStarted(home, runEngine(home.path()), Outcome::PatchStarted);
    EXPECT_EQ(home.patchFile(QStringLiteral("sysup4.zip")), pack);
}

TEST(UpdateRun, UnreadableStateFileIsNotOverwritten) {
    FtpTestServer server;
    server.put(QStringLiteral("sysup1.zip"), randomBytes(1000));
    Installation home;
    home.pointAt(server);
    // A folder of this name exists but cannot be opened as a file. Taken for missing, it would
    // lead to a first run, which would fetch sysup1 and begin the record anew.
    QDir().mkpath(home.file(QStringLiteral("update.ini"))); // there, but no file to read
    expectStarted(home, runEngine(home.path()), Outcome::ClientStarted);
    EXPECT_TRUE(QFileInfo(home.file(QStringLiteral("update.ini"))).isDir());
    EXPECT_FALSE(home.hasPatchFile(QStringLiteral("sysup1.zip")));
}

TEST(UpdateRun, ClientThatCannotStartIsReported) {
    FtpTestServer server;
    Installation home;
    home.pointAt(server);
    // The server has no packs, so the client is the first and last choice. With its program gone,
    // nothing is left to start.
    QFile::remove(home.file(QLatin1String(kClientProgramName)));
    const RunResult r = runEngine(home.path());
    EXPECT_EQ(r.outcome, Outcome::StartFailed);
    EXPECT_TRUE(r.started.isEmpty());
}

TEST(UpdateRun, PatchProgramThatCannotStartFallsBackToTheClient) {
    FtpTestServer server;
    server.put(QStringLiteral("sysup1.zip"), randomBytes(1000));
    Installation home;
    home.pointAt(server);
    // The pack can still be fetched, but its program cannot be started, so the user has to get the
    // client after all.
    QFile::remove(home.file(QLatin1String(kPatchProgramName)));
    expectStarted(home, runEngine(home.path()), Outcome::ClientStarted);
}

TEST(UpdateRun, AccountFileReadableByOthersIsRefused) {
    FtpTestServer server;
    server.put(QStringLiteral("sysup1.zip"), randomBytes(1000));
    // Tries the two read permissions one at a time, so either of them alone must be enough for a
    // refusal.
    for (const QFile::Permission other : {QFile::ReadOther, QFile::ReadGroup}) {
        Installation home;
        home.pointAt(server);
        QFile::setPermissions(home.file(QStringLiteral("updater.netrc")),
                              QFile::ReadOwner | QFile::WriteOwner | other);
        const RunResult r = runEngine(home.path());
        // The note names the command that puts it right, and it must come once, not at every use
        // of the file.
        EXPECT_EQ(r.notes.filter(QStringLiteral("chmod 600")).size(), 1);
        expectStarted(home, r, Outcome::ClientStarted);
        EXPECT_FALSE(home.hasPatchFile(QStringLiteral("sysup1.zip")));
    }
}

TEST(UpdateRun, APackReplacedOnTheServerIsNotResumedOntoTheOldPart) {
    FtpTestServer healthy;
    const QByteArray old = healthy.put(QStringLiteral("sysup4.zip"), randomBytes(3 << 20));
    FtpTestServer::Options cut;
    cut.dropAfter = 1 << 20;
    cut.root = healthy.root();
    FtpTestServer dropping(cut);
    Installation home;
    home.pointAt(dropping);
    home.writeState(QString::fromUtf8(kAtSysup3));
    expectStarted(home, runEngine(home.path()), Outcome::ClientStarted);
    // Without a part from the first run, the second would simply fetch everything and the test
    // would prove nothing, so it stops here.
    ASSERT_GT(home.patchFile(QStringLiteral("sysup4.zip")).size(), 0);

    // The publisher replaces the pack with one of the same size before the next run.
    const QByteArray replacement =
        healthy.put(QStringLiteral("sysup4.zip"), randomBytes(old.size()));
    QFile served(QDir(healthy.root()).filePath(QStringLiteral("pub/07/sysup4.zip")));
    // setFileTime() works on an open file only, hence the opening although no content is written.
    ASSERT_TRUE(served.open(QIODevice::ReadWrite));
    // Two minutes ahead, so the time differs even in a listing that gives whole minutes. With the
    // size unchanged, the time is what tells the new pack from the old.
    ASSERT_TRUE(served.setFileTime(QDateTime::currentDateTime().addSecs(120),
                                   QFileDevice::FileModificationTime));
    served.close();
    QFile::remove(home.file(QStringLiteral("started.log")));
    home.writeSettings({{QStringLiteral("Port"), QString::number(healthy.port())}});
    expectStarted(home, runEngine(home.path()), Outcome::PatchStarted);
    // The old part with the new rest added would have the right length too, so the content is
    // compared as a whole.
    EXPECT_EQ(home.patchFile(QStringLiteral("sysup4.zip")), replacement);
}

TEST(UpdateRun, FilesThatExistButCannotBeReadAreReportedNotTakenForEmpty) {
    FtpTestServer server;
    server.put(QStringLiteral("sysup1.zip"), randomBytes(1000));
    for (const char* name : {"updater.ini", "QELClient.ini"}) {
        Installation home;
        home.pointAt(server);
        // The file has to go first, because mkpath() cannot create a folder where a file of that
        // name stands. A folder cannot be read as a file even by root, whom missing read
        // permission would not stop.
        QFile::remove(home.file(QLatin1String(name)));
        QDir().mkpath(home.file(QLatin1String(name)));
        const RunResult r = runEngine(home.path());
        EXPECT_EQ(r.outcome, Outcome::ConfigurationError) << name;
        EXPECT_TRUE(r.started.isEmpty()) << name;
        // The note must name the file at fault, and do so once; the outcome is the same for both
        // files and would not tell which one it was.
        EXPECT_EQ(r.notes.filter(QLatin1String(name)).size(), 1) << name;
    }
}

} // namespace

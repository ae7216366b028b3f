// Packs are handed over only with a good signature once a public key is configured;
// the keys and signatures come from the qelpack tool.
#include "packsignature.h"
#include "updatertestsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <sodium.h>

using namespace qel::updater;
using namespace qel::updater::test;

namespace {

// Checks the signing tool and the update engine together, with real key pairs, a loopback FTP
// server and throwaway installations. A Publisher makes its keys by running the tool in its own
// folder, then signs packs or hands out the secret key for older signature formats. The tests put
// pack and signature on the server, run the engine, and compare the outcome with the files in
// "patch" and the state left behind. The public key must be in the installation's settings before
// the run, and a signature must be made after the pack's final bytes are on disk.
struct Tool {
    int exitCode;
    QString out;
};

// Runs the tool to its end and returns its standard output followed by its standard error as one
// text, so a failed expectation can show both. A run longer than 30 seconds fails the test, but
// the function still returns, because EXPECT does not stop it.
Tool qelpack(const QStringList& args, const QString& workingDirectory) {
    QProcess p;
    p.setWorkingDirectory(workingDirectory);
    p.start(QStringLiteral(QELPACK_BINARY), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// A publisher's key pair made by "qelpack keygen"; the public key as updater.ini takes it.
struct Publisher {
    // Holds qelpack.key and qelpack.pub. The folder goes away with the Publisher, and secretKey()
    // and sign() read the key file anew at each call, so the object must outlive its last
    // signature.
    QTemporaryDir dir;
    QString publicKey;
    Publisher() {
        const Tool t = qelpack({QStringLiteral("keygen")}, dir.path());
        EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
        // When no printed line holds the key, value(0) gives an empty string instead of failing,
        // and the comparison with qelpack.pub below reports it.
        const QString line =
            t.out.split(QLatin1Char('\n')).filter(QStringLiteral("PublicKey=")).value(0);
        // Cuts at the first '=' only, so a key text that itself ends in '=' keeps its ending:
        // "PublicKey=abc=" gives "abc=".
        publicKey = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
        // The key is published in two ways, as printed text and as a file, and both must carry the
        // same text.
        EXPECT_EQ(publicKey.toLatin1(),
                  readFile(dir.filePath(QStringLiteral("qelpack.pub"))).trimmed());
    }
    // Gives the raw key bytes to the cases that sign inside the test process instead of through
    // the tool.
    QByteArray secretKey() const {
        return decodeKeyText(readFile(dir.filePath(QStringLiteral("qelpack.key"))), kSecretKeySize);
    }
    // Signs `file` with "qelpack sign"; returns the signature file's content.
    QByteArray sign(const QString& file) const {
        const Tool t =
            qelpack({QStringLiteral("sign"), file, dir.filePath(QStringLiteral("qelpack.key"))},
                    dir.path());
        EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
        // The tool writes the signature beside the file with ".sig" added to the full name:
        // sysup1.zip gives sysup1.zip.sig.
        return readFile(file + QLatin1String(".sig"));
    }
};

TEST(Qelpack, KeygenSignVerify) {
    Publisher publisher;
    const QFileInfo secret(publisher.dir.filePath(QStringLiteral("qelpack.key")));
    // The mask keeps just the group and other bits, so an empty result means that nobody but the
    // owner can read or write the secret key. The owner's own bits are not looked at.
    EXPECT_EQ(secret.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    // An existing key is never overwritten.
    EXPECT_NE(qelpack({QStringLiteral("keygen")}, publisher.dir.path()).exitCode, 0);

    const QString pack = publisher.dir.filePath(QStringLiteral("sysup1.zip"));
    writeFile(pack, randomBytes(5000));
    // Signs with the key file on disk, while the verification below uses the key text read before
    // the second keygen. Had that keygen replaced the pair, the two would no longer fit.
    publisher.sign(pack);
    EXPECT_EQ(qelpack({QStringLiteral("verify"), pack, publisher.publicKey}, publisher.dir.path())
                  .exitCode,
              0);
    // The same check with the key given as a file path, since verify takes the key in either form.
    EXPECT_EQ(qelpack({QStringLiteral("verify"), pack,
                       publisher.dir.filePath(QStringLiteral("qelpack.pub"))},
                      publisher.dir.path())
                  .exitCode,
              0);
    // New bytes of the same length under the old signature file: the size still fits, so the
    // refusal has to come from the content.
    writeFile(pack, randomBytes(5000));
    EXPECT_NE(qelpack({QStringLiteral("verify"), pack, publisher.publicKey}, publisher.dir.path())
                  .exitCode,
              0);
    // An unknown command has its own exit status, 2. For a failed verification the test asks only
    // for a status other than 0.
    EXPECT_EQ(qelpack({QStringLiteral("frobnicate")}, publisher.dir.path()).exitCode, 2);
}

TEST(SignedPacks, HandedOverOnlyWithAGoodSignature) {
    Publisher publisher;
    // Has a valid key pair too, but its public key is never put in the settings. Its signatures
    // are well formed and still have to be refused.
    Publisher stranger;
    QTemporaryDir work;
    // Signs with the right key over the wrong bytes, which shows that the signature is tied to the
    // pack and not just to the publisher.
    const auto signatureOfAnotherPack = [&] {
        const QString other = work.filePath(QStringLiteral("other.zip"));
        writeFile(other, randomBytes(3000));
        return publisher.sign(other);
    };

    struct Case {
        const char* what;
        // The signature on the server and the one left in "patch" by an earlier run,
        // each made from the pack's path; nothing when there is none.
        std::function<std::optional<QByteArray>(const QString& pack)> onServer;
        std::function<std::optional<QByteArray>(const QString& pack)> leftLocally;
        // Decides all the expectations at the end of the loop: the program started, the outcome,
        // the files in "patch" and the recorded state.
        bool accepted;
    };
    const auto none = [](const QString&) { return std::optional<QByteArray>(); };
    const auto good = [&](const QString& pack) { return std::optional(publisher.sign(pack)); };
    const std::vector<Case> cases = {
        {"good signature", good, none, true},
        // Packs signed before keep their signature files.
        {"good signature of version 2",
         [&](const QString& pack) {
             // The version goes to both calls, because the way of signing and the text written
             // around the signature have to agree.
             return std::optional(signatureText(signFile(pack, publisher.secretKey(), 2), 2));
         },
         none, true},
        {"good signature of version 1",
         [&](const QString& pack) {
             const QByteArray content = readFile(pack);
             const QByteArray secret = publisher.secretKey();
             // crypto_sign_detached writes up to crypto_sign_BYTES bytes straight into this
             // buffer, so it must have its full size beforehand. The length pointer may be null
             // because the signature has a fixed size.
             QByteArray plain(crypto_sign_BYTES, '\0');
             crypto_sign_detached(reinterpret_cast<unsigned char*>(plain.data()), nullptr,
                                  reinterpret_cast<const unsigned char*>(content.constData()),
                                  quint64(content.size()),
                                  reinterpret_cast<const unsigned char*>(secret.constData()));
             // In this format the file is the bare encoded signature and a newline, with no
             // version given, and it covers the pack's content directly.
             return std::optional(encodeKeyText(plain) + '\n');
         },
         none, true},
        {"good signature replaces a stale local one", good,
         [&](const QString&) { return std::optional(signatureOfAnotherPack()); }, true},
        {"no signature", none, none, false},
        {"no signature on the server, a good one left locally", none, good, false},
        {"signed by someone else",
         [&](const QString& pack) { return std::optional(stranger.sign(pack)); }, none, false},
        {"signature of another pack",
         [&](const QString&) { return std::optional(signatureOfAnotherPack()); }, none, false},
        {"garbage signature", [](const QString&) { return std::optional(QByteArray("hello\n")); },
         none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each case: one that still had the signature of the case before would
        // spoil the "no signature" cases.
        FtpTestServer server;
        const QByteArray pack = server.put(QStringLiteral("sysup1.zip"), randomBytes(50000));
        // The tool signs files, not bytes, so the pack is also written here. The signature it
        // leaves beside this copy stays in the work folder; only the returned bytes reach the
        // server or "patch".
        const QString packCopy = work.filePath(QStringLiteral("sysup1.zip"));
        writeFile(packCopy, pack);

        Installation home;
        home.pointAt(server, {{QStringLiteral("PublicKey"), publisher.publicKey}});
        // State 0 makes the engine fetch sysup1 itself and not its successor. It is also the value
        // that a refused pack has to leave untouched.
        home.writeState(QStringLiteral("[Download]\nSystemPack=sysup1\nSystemPackState=0\n"));
        if (const auto signature = c.onServer(packCopy))
            server.put(QStringLiteral("sysup1.zip.sig"), *signature);
        // Must be in place before the run: a good signature left here must not stand in for one
        // missing on the server, and a stale one must not spoil a good one.
        if (const auto signature = c.leftLocally(packCopy)) {
            QDir().mkpath(home.file(QStringLiteral("patch")));
            writeFile(home.file(QStringLiteral("patch/sysup1.zip.sig")), *signature);
        }

        const RunResult r = runEngine(home.path());
        const QString wanted = QLatin1String(c.accepted ? kPatchProgramName : kClientProgramName);
        EXPECT_EQ(r.started, QStringList{wanted});
        EXPECT_EQ(home.startedLog(1), QStringList{wanted});
        // The note about a missing public key, which the next test counts, has no place here, even
        // when the pack is refused.
        EXPECT_TRUE(r.notes.filter(QStringLiteral("PublicKey")).isEmpty());
        if (c.accepted) {
            EXPECT_EQ(r.outcome, Outcome::PatchStarted);
            EXPECT_EQ(home.patchFile(QStringLiteral("sysup1.zip")), pack);
            EXPECT_EQ(home.state(QStringLiteral("Distribution"), QStringLiteral("name")),
                      QStringLiteral("sysup1"));
        } else {
            EXPECT_EQ(r.outcome, Outcome::ClientStarted);
            // A refusal clears away both the pack and its signature, including a signature that
            // lay there before the run, so nothing is left for a later run to pick up.
            EXPECT_FALSE(home.hasPatchFile(QStringLiteral("sysup1.zip")));
            EXPECT_FALSE(home.hasPatchFile(QStringLiteral("sysup1.zip.sig")));
            EXPECT_EQ(home.state(QStringLiteral("Distribution"), QStringLiteral("name")),
                      QString());
            EXPECT_EQ(home.state(QStringLiteral("Download"), QStringLiteral("SystemPackState")),
                      QStringLiteral("0"));
        }
    }
}

TEST(SignedPacks, WithoutAKeyPacksAreRefusedUnlessUnsignedOnesAreAllowed) {
    FtpTestServer server;
    server.put(QStringLiteral("sysup1.zip"), randomBytes(2000));
    { // an installation without a key takes no pack at all
        Installation home;
        // There is no state file either, so the engine would go for sysup1 as on a first run. The
        // missing key alone has to stop it.
        home.pointAt(server, {{QStringLiteral("AllowUnsigned"), QStringLiteral("no")}});
        const RunResult r = runEngine(home.path());
        EXPECT_EQ(r.outcome, Outcome::ClientStarted);
        EXPECT_EQ(r.started, QStringList{QLatin1String(kClientProgramName)});
        EXPECT_EQ(r.notes.filter(QStringLiteral("PublicKey")).size(), 1);
        EXPECT_FALSE(home.hasPatchFile(QStringLiteral("sysup1.zip")));
        EXPECT_EQ(home.state(QStringLiteral("Distribution"), QStringLiteral("name")), QString());
    }
    { // unless it says so, and then it hears about it once a run
        Installation home;
        home.pointAt(server, {{QStringLiteral("AllowUnsigned"), QStringLiteral("yes")}});
        const RunResult r = runEngine(home.path());
        EXPECT_EQ(r.outcome, Outcome::PatchStarted);
        EXPECT_EQ(r.notes.filter(QStringLiteral("PublicKey")).size(), 1);
    }
    { // a switch that says neither is a configuration error, never a quiet yes
        Installation home;
        // Neither "yes" nor "no". The run must end as a configuration error and not fall back to
        // one of the two.
        home.pointAt(server, {{QStringLiteral("AllowUnsigned"), QStringLiteral("maybe")}});
        EXPECT_EQ(runEngine(home.path()).outcome, Outcome::ConfigurationError);
    }
}

TEST(SignedPacks, AResumedPackIsCheckedOverAllItsBytes) {
    Publisher publisher;
    FtpTestServer healthy;
    // 3 << 20 is 3145728 bytes, and the dropping server below is set to cut at 1 << 20, or
    // 1048576, so a good part of the pack is left for the second run.
    const QByteArray pack = healthy.put(QStringLiteral("sysup1.zip"), randomBytes(3 << 20));
    QTemporaryDir work;
    const QString packCopy = work.filePath(QStringLiteral("sysup1.zip"));
    writeFile(packCopy, pack);
    healthy.put(QStringLiteral("sysup1.zip.sig"), publisher.sign(packCopy));
    FtpTestServer::Options cut;
    cut.dropAfter = 1 << 20;
    // Both servers serve the same folder, so pack and signature are the same files whichever port
    // the installation is pointed at.
    cut.root = healthy.root();
    FtpTestServer dropping(cut);

    // Does two runs in one installation: the first is cut off, then the start of the part is
    // overwritten, then the second run resumes from the healthy server. It returns the second
    // result and the pack as left in "patch".
    const auto runWith = [&](const FtpTestServer& server, const QByteArray& beginning) {
        Installation home;
        home.pointAt(server, {{QStringLiteral("PublicKey"), publisher.publicKey}});
        home.writeState(QStringLiteral("[Download]\nSystemPack=sysup1\nSystemPackState=0\n"));
        const RunResult first = runEngine(home.path());
        EXPECT_EQ(first.outcome, Outcome::ClientStarted);
        // What an interrupted run left, made to begin with `beginning`.
        QByteArray part = home.patchFile(QStringLiteral("sysup1.zip"));
        EXPECT_GT(part.size(), 0);
        // Replaces as many bytes as it puts in, so the part keeps its length and the second run
        // continues at the same offset.
        part.replace(0, beginning.size(), beginning);
        writeFile(home.file(QStringLiteral("patch/sysup1.zip")), part);
        // Moves the installation to the healthy server by its port alone. The public key set above
        // has to stay in force, or the second run would check nothing.
        home.writeSettings({{QStringLiteral("Port"), QString::number(healthy.port())}});
        const RunResult second = runEngine(home.path());
        // The pack is read here because home, and the folder with it, does not outlive the lambda.
        return std::pair(second, home.patchFile(QStringLiteral("sysup1.zip")));
    };
    // The true beginning: the bytes already there and the rest make the signed pack.
    const auto [good, whole] = runWith(dropping, pack.left(10));
    EXPECT_EQ(good.outcome, Outcome::PatchStarted)
        << good.notes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(whole.size(), pack.size());
    EXPECT_EQ(whole, pack);
    // A beginning that is not the pack's fails the check, though the rest is.
    const auto [bad, dropped] = runWith(dropping, QByteArray(10, 'X'));
    EXPECT_EQ(bad.outcome, Outcome::ClientStarted);
    EXPECT_TRUE(dropped.isEmpty());
    EXPECT_EQ(bad.notes.filter(QStringLiteral("does not match")).size(), 1);
}

} // namespace

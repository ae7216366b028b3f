// Pack names, directory listings and pack signatures on their own.
#include "ftpclient.h"
#include "packnames.h"
#include "packsignature.h"
#include "updatertestsupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <sodium.h>

using namespace qel::updater;
using namespace qel::updater::test;

namespace {

// State "1" asks for the pack after the named one, "0" for the named one again, and other states
// give the name back without ".zip". An empty optional means that no next name can be formed.
TEST(PackNames, WantedFile) {
    struct Case {
        PackKind kind;
        const char* name;
        const char* state;
        std::optional<QString> wanted;
    };
    const std::optional<QString> none;
    // With state "1" the number is read and raised by one, so "sysup007" gives 8 and loses its
    // zeros. Signs, spaces and trailing letters are refused. 9223372036854775807 is the largest
    // signed 64-bit number and has no successor in that type. State "0" needs no number, so even
    // "sysupX" passes. For a user pack an empty name starts at pack1 in both states.
    const Case cases[] = {
        {PackKind::System, "sysup3", "1", QStringLiteral("sysup4.zip")},
        {PackKind::System, "sysup3", "0", QStringLiteral("sysup3.zip")},
        {PackKind::System, "sysup9", "1", QStringLiteral("sysup10.zip")},
        {PackKind::System, "sysup007", "1", QStringLiteral("sysup8.zip")},
        {PackKind::System, "sysup3", "2", QStringLiteral("sysup3")},
        {PackKind::System, "sysup3", "", QStringLiteral("sysup3")},
        {PackKind::System, "sysupX", "1", none},
        {PackKind::System, "sysup", "1", none},
        {PackKind::System, "sysup-3", "1", none},
        {PackKind::System, "sysup+3", "1", none},
        {PackKind::System, "sysup 3", "1", none},
        {PackKind::System, "sysup3x", "1", none},
        {PackKind::System, "sysup99999999999999999999", "1", none},
        {PackKind::System, "sysup9223372036854775807", "1", none},
        {PackKind::System, "sysupX", "0", QStringLiteral("sysupX.zip")},
        {PackKind::User, "pack12", "1", QStringLiteral("pack13.zip")},
        {PackKind::User, "pack12", "0", QStringLiteral("pack12.zip")},
        {PackKind::User, "", "1", QStringLiteral("pack1.zip")},
        {PackKind::User, "", "0", QStringLiteral("pack1.zip")},
        {PackKind::User, "packX", "1", none},
        {PackKind::User, "pack٣", "1", none}, // a digit, but not an ASCII one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.state);
        // Decoded as UTF-8 because one row holds a digit outside ASCII.
        EXPECT_EQ(wantedFile(c.kind, QString::fromUtf8(c.name), QString::fromUtf8(c.state)),
                  c.wanted);
    }
}

TEST(PackNames, RecordedNameDropsOnlyTheZipSuffix) {
    EXPECT_EQ(recordedName(QStringLiteral("sysup4.zip")), QStringLiteral("sysup4"));
    EXPECT_EQ(recordedName(QStringLiteral("sysup4")), QStringLiteral("sysup4"));
}

TEST(Listings, MlsdAndListLines) {
    // Of these five lines two remain: the current directory, the subdirectory and the name with a
    // path in it are dropped. The facts come in differing order and letter case, and the name is
    // what follows the first space, so "a b.zip" keeps its own.
    const QByteArray mlsd =
        "type=cdir;perm=el;modify=20261218141152; .\r\n"
        "type=dir;modify=20261218141152; sub\r\n"
        "modify=20261218141152;perm=r;size=3;type=file;unique=fe00g; a b.zip\r\n"
        "Type=File;Size=300000; sysup1.zip\r\n"
        "type=file;size=7; ../evil.zip\r\n";
    const QList<FtpEntry> m = parseMlsdListing(mlsd);
    // ASSERT rather than EXPECT: with fewer entries the indexing below would go out of range.
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].name, QStringLiteral("a b.zip"));
    EXPECT_EQ(m[0].size, 3);
    EXPECT_EQ(m[1].name, QStringLiteral("sysup1.zip"));
    EXPECT_EQ(m[1].size, 300000);

    // Unix and DOS styles in one listing. The "pack 2.zip" line has no group column and a year in
    // place of the time, so the size cannot be found by a fixed column count. The total, both
    // directories and the link are left out, which leaves three files.
    const QByteArray list =
        "total 3\r\n"
        "-rw-r--r--   1 root     root       300000 Dec 18 14:11 sysup1.zip\r\n"
        "drwxr-xr-x   2 root     root         4096 Dec 18 14:11 pack9.zip\r\n"
        "-rw-r--r--   1 ftp          12 Jan  2  2025 pack 2.zip\r\n"
        "lrwxrwxrwx   1 root     root            9 Dec 18 14:11 link.zip -> sysup1.zip\r\n"
        "12-18-26  02:11PM               123456 sysup2.zip\r\n"
        "12-18-26  02:11PM       <DIR>          folder\r\n";
    const QList<FtpEntry> l = parseListListing(list);
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0].name, QStringLiteral("sysup1.zip"));
    EXPECT_EQ(l[0].size, 300000);
    EXPECT_EQ(l[1].name, QStringLiteral("pack 2.zip"));
    EXPECT_EQ(l[1].size, 12);
    EXPECT_EQ(l[2].name, QStringLiteral("sysup2.zip"));
    EXPECT_EQ(l[2].size, 123456);
}

TEST(FtpClientSession, ListsAndDownloadsFromTheServer) {
    FtpTestServer server;
    const QByteArray pack = server.put(QStringLiteral("sysup1.zip"), randomBytes(70000));
    server.put(QStringLiteral("名 字.zip"), "x");
    QTemporaryDir local;
    Installation home;
    home.writeNetrc();

    FtpClient ftp({QStringLiteral("127.0.0.1"),
                   server.port(),
                   home.file(QStringLiteral("updater.netrc")),
                   false,
                   20,
                   false,
                   {}});
    ftp.connectAndLogin();
    // A refused change of directory throws but keeps the session usable: the next call goes over
    // the same connection.
    EXPECT_THROW(ftp.changeDirectory(QStringLiteral("/pub/nothing")), FtpError);
    ftp.changeDirectory(QStringLiteral("/pub/07"));
    QList<FtpEntry> entries = ftp.listDirectory();
    // Sorted so that the checks do not depend on the server's order; the ASCII name comes before
    // the Chinese one.
    std::sort(entries.begin(), entries.end(),
              [](const FtpEntry& a, const FtpEntry& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, QStringLiteral("sysup1.zip"));
    EXPECT_EQ(entries[0].size, pack.size());
    EXPECT_EQ(entries[1].name, QStringLiteral("名 字.zip"));

    const QString target = local.filePath(QStringLiteral("sysup1.zip"));
    // Keeps the last number the progress callback gave, which must be the size of the whole file.
    qint64 last = 0;
    ftp.download(QStringLiteral("sysup1.zip"), target, FtpClient::Mode::Fresh,
                 [&](qint64 bytes) { last = bytes; });
    EXPECT_EQ(readFile(target), pack);
    EXPECT_EQ(last, pack.size());
    // "Fresh" never overwrites a file that is there.
    EXPECT_THROW(ftp.download(QStringLiteral("sysup1.zip"), target, FtpClient::Mode::Fresh),
                 FtpError);
    const QString other = local.filePath(QStringLiteral("other.zip"));
    ftp.download(QStringLiteral("名 字.zip"), other, FtpClient::Mode::Fresh);
    EXPECT_EQ(readFile(other), QByteArray("x"));

    ftp.quit();
    EXPECT_FALSE(ftp.isOpen());
    EXPECT_THROW(ftp.listDirectory(), FtpError);
}

// Each pass signs one file and checks it in three ways that must agree: read whole by
// verifyFile(), fed to a PackHasher, and read back by a FollowingHasher.
TEST(PackSignatures, SignAndVerify) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sysup1.zip"));
    const KeyPair publisher = generateKeyPair();
    const KeyPair stranger = generateKeyPair();
    // Several pieces of the hashing read and leaves of the tree: whole ones only, and
    // a last one in part.
    for (const qint64 size : {3 * kHashLeafSize, 3 * kHashLeafSize + 12345})
        for (const int version : {2, 3}) {
            // For version 3 the sizes make three whole leaves, or three and a fourth of 12345
            // bytes. For version 2, read 512 KiB at a time, they make six pieces, or six and a
            // part.
            SCOPED_TRACE(testing::Message() << "version " << version << ", " << size << " bytes");
            writeFile(file, randomBytes(int(size)));
            const QByteArray content = readFile(file);
            const PackSignature signature{version, signFile(file, publisher.secretKey, version)};
            EXPECT_TRUE(verifyFile(file, signature, publisher.publicKey));
            EXPECT_FALSE(verifyFile(file, signature, stranger.publicKey));
            EXPECT_FALSE(verifyFile(file, {version, signFile(file, stranger.secretKey, version)},
                                    publisher.publicKey));
            PackSignature flipped = signature;
            // One bit changes and the length stays 64, so the refusal comes from the signature
            // check and not from the size check. Writing detaches the copy, and `signature` stays
            // good for the checks below.
            flipped.signature[5] = char(flipped.signature[5] ^ 1);
            EXPECT_FALSE(verifyFile(file, flipped, publisher.publicKey));
            // The same bytes fed in pieces as they arrive give the same verdict.
            PackHasher arriving(version);
            // 70001 does not divide a leaf, so pieces cross leaf borders. The fifteenth starts at
            // 980014: its first 68562 bytes fill the first leaf and the other 1439 begin the
            // second.
            for (qsizetype at = 0; at < content.size(); at += 70001)
                arriving.add(content.constData() + at, qMin<qsizetype>(70001, content.size() - at));
            EXPECT_TRUE(arriving.verify(signature.signature, publisher.publicKey));
            // And read back on a thread of its own while the file is written, after a part
            // already on disk.
            const QString part = dir.filePath(QStringLiteral("part%1.zip").arg(version));
            // 1000001 bytes are less than one leaf of 1048576, so the first leaf is made of bytes
            // from before and after the follower's start.
            writeFile(part, content.left(1000001));
            FollowingHasher follower(part, version);
            // Unbuffered, so that each write is in the file before grown() tells of it: the hasher
            // gives up when the file is shorter than the range it was told to read.
            QFile growing(part);
            ASSERT_TRUE(
                growing.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
            follower.grown(growing.size());
            for (qsizetype at = 1000001; at < content.size(); at += 65536) {
                growing.write(content.constData() + at,
                              qMin<qsizetype>(65536, content.size() - at));
                follower.grown(growing.size());
            }
            // Giving the final size is what lets the last, partly filled piece be hashed; until
            // then only whole pieces count as ready.
            EXPECT_TRUE(follower.verify(content.size(), signature.signature, publisher.publicKey));
            // A file shorter than the size it is checked at fails, rather than waiting.
            FollowingHasher shortOne(part, version);
            // The file holds content.size() bytes and is checked at one more. The worker that
            // takes the last piece sees the file end too early and marks the run as failed, which
            // wakes verify().
            shortOne.grown(content.size());
            EXPECT_FALSE(
                shortOne.verify(content.size() + 1, signature.signature, publisher.publicKey));
            // A signature of one version is none of another.
            for (const int other : {1, 2, 3}) {
                if (other == version)
                    continue;
                // The signature has the same 64 bytes in every version, so only what it covers
                // tells them apart: the file itself, its SHA-512 or the tree's root.
                EXPECT_FALSE(verifyFile(file, {other, signature.signature}, publisher.publicKey))
                    << other;
            }
            // The added byte lengthens the last leaf, or opens a fourth one after three whole
            // ones, and the size hashed into the root changes too.
            writeFile(part, content + "!");
            EXPECT_FALSE(verifyFile(part, signature, publisher.publicKey));
        }

    // An empty pack still has one leaf, of no bytes: leafCount(0) is 1, and PackHasher closes its
    // empty leaf as well. Both must do so, or signing and following would reach different roots.
    const QString empty = dir.filePath(QStringLiteral("empty.zip"));
    writeFile(empty, {});
    EXPECT_TRUE(verifyFile(empty, {3, signFile(empty, publisher.secretKey)}, publisher.publicKey));
    FollowingHasher nothing(empty, 3);
    EXPECT_TRUE(nothing.verify(0, signFile(empty, publisher.secretKey), publisher.publicKey));
    // A file that cannot be opened throws, so that callers can tell it from a signature that does
    // not match.
    EXPECT_THROW(verifyFile(dir.filePath(QStringLiteral("missing")),
                            {3, signFile(file, publisher.secretKey)}, publisher.publicKey),
                 qel::Error);
}

TEST(PackSignatures, SignatureFilesOfEveryVersion) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sysup1.zip"));
    writeFile(file, randomBytes(100000));
    const KeyPair publisher = generateKeyPair();

    // Version 3, as qelpack writes it now, and version 2 as it wrote it before.
    const QByteArray text = signatureText(signFile(file, publisher.secretKey));
    // The header is spelled out here instead of taken from the constant, so that a changed
    // constant, which would make existing signature files unreadable, fails the test.
    EXPECT_TRUE(text.startsWith("qelpack-signature 3 ed25519-blake2b512-tree\n"));
    // The version is given twice and must be the same: signatureText() only picks the header by it
    // and cannot tell how the signature was made.
    const QByteArray text2 = signatureText(signFile(file, publisher.secretKey, 2), 2);
    EXPECT_TRUE(text2.startsWith("qelpack-signature 2 ed25519ph\n"));
    for (const auto& [written, version] : {std::pair(text, 3), std::pair(text2, 2)}) {
        const auto read = readSignatureText(written);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->version, version);
        EXPECT_TRUE(verifyFile(file, *read, publisher.publicKey));
    }

    // Version 1, a bare line of a plain Ed25519 signature over the whole file, as
    // packs signed before carry it.
    const QByteArray content = readFile(file);
    // Made with libsodium directly, since signFile() throws for version 1.
    QByteArray plain(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(plain.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(content.constData()),
                         quint64(content.size()),
                         reinterpret_cast<const unsigned char*>(publisher.secretKey.constData()));
    // The final line break is trimmed away, and text with no other break is read as version 1.
    const auto v1 = readSignatureText(encodeKeyText(plain) + "\n");
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->version, 1);
    EXPECT_TRUE(verifyFile(file, *v1, publisher.publicKey));

    // In order: text that is not 64 bytes, an unknown version, a version 3 header with the
    // algorithm of version 2, and two headers with no signature. Once trimmed, a lone header has
    // no line break, so it is tried as a version 1 line and fails to decode.
    for (const QByteArray& bad :
         {QByteArray("hello\n"), QByteArray("qelpack-signature 4 x\n") + encodeKeyText(plain),
          QByteArray("qelpack-signature 3 ed25519ph\n") + encodeKeyText(plain),
          QByteArray("qelpack-signature 2 ed25519ph\n"),
          QByteArray("qelpack-signature 3 ed25519-blake2b512-tree\n")})
        EXPECT_FALSE(readSignatureText(bad)) << bad.constData();
}

TEST(PackSignatures, Version3IsTheTreeItsDescriptionGives) {
    // The signature of a pack of two leaves and three bytes with a fixed key, worked out
    // apart from this code (Python's hashlib.blake2b with the personal strings, and the
    // Ed25519 of its cryptography package).
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sysup1.zip"));
    // 2097155 bytes, so three leaves, the last of three bytes.
    QByteArray content(int(2 * kHashLeafSize + 3), Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char((i * 7) % 256);
    writeFile(file, content);
    // The seed is the bytes 1 to 32. A key pair made from a seed is the same on every run, and
    // Ed25519 signatures are deterministic, so the result can be compared as text.
    unsigned char seed[crypto_sign_SEEDBYTES];
    for (int i = 0; i < int(sizeof seed); ++i)
        seed[i] = static_cast<unsigned char>(i + 1);
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                             reinterpret_cast<unsigned char*>(secretKey.data()), seed);
    // This pins the format: another leaf size, personal string, fixed text or byte order of the
    // size gives another signature. Such a change would also make existing version 3 signatures
    // fail, so it needs a new version number, not a new value here.
    const QByteArray expected = "foeH8G/fMgCOthfmVAqnoIGd73DLi7BcuKT4w4Bt24ZrAwEP56ul6nrV6X2+"
                                "CFFiL0IG6asmgYZnipHoUnyrAQ==";
    EXPECT_EQ(encodeKeyText(signFile(file, secretKey)), expected);
    EXPECT_TRUE(verifyFile(file, {3, decodeKeyText(expected, kSignatureSize)}, publicKey));
}

TEST(PackSignatures, KeyText) {
    const KeyPair pair = generateKeyPair();
    const QByteArray text = encodeKeyText(pair.publicKey);
    EXPECT_EQ(decodeKeyText(" " + text + "\n", kPublicKeySize), pair.publicKey);
    // Good base64 of the wrong length is refused: 32 bytes where 64 are asked for.
    EXPECT_TRUE(decodeKeyText(text, kSecretKeySize).isEmpty());
    // Twenty characters decode without error, but to 15 bytes.
    EXPECT_TRUE(decodeKeyText(text.left(20), kPublicKeySize).isEmpty());
    // The text has 43 characters, what 32 bytes take without padding, so the asterisks and not the
    // length are at fault. The decoder is told to stop at such characters; by default Qt skips
    // them.
    EXPECT_TRUE(
        decodeKeyText("not*base64*at*all*not*base64*at*all*not*bas", kPublicKeySize).isEmpty());
}

} // namespace

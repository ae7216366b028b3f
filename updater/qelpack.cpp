// qelpack: keys and signatures for the people who publish update packs.
//
//   qelpack keygen [NAME]          writes NAME.key (secret, owner only) and NAME.pub
//   qelpack sign FILE [KEYFILE]    writes FILE.sig (version 3: Ed25519 over the BLAKE2b-512)
//   qelpack verify FILE PUBKEY     checks FILE.sig (any version) against a public key
//                                  (file or text)
//
// NAME defaults to "qelpack", KEYFILE to "qelpack.key".
#include "core/errors.h"
#include "packsignature.h"

#include <cstdio>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

using namespace qel::updater;

namespace {

// Returns the exit status 1, so that a caller can end with "return fail(...)"; usage() returns 2
// for a command line it cannot follow.
int fail(const QString& text) {
    std::fprintf(stderr, "qelpack: %s\n", text.toLocal8Bit().constData());
    return 1;
}

const char* const kUsageText =
    "usage: qelpack keygen [NAME]          writes NAME.key (secret) and NAME.pub\n"
    "       qelpack sign FILE [KEYFILE]    writes FILE.sig\n"
    "       qelpack verify FILE PUBKEY     checks FILE.sig\n"
    "NAME defaults to qelpack, KEYFILE to qelpack.key\n";

int usage() {
    std::fprintf(stderr, "%s", kUsageText);
    return 2;
}

// At most 4096 bytes are taken, plenty for a header and the 88 base64 characters of 64 bytes. A
// failed read gives empty bytes, which the callers then refuse as no key or no signature.
QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw qel::Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return file.read(4096);
}

// A new file only: an existing key is never overwritten.
void writeNewFile(const QString& path, const QByteArray& text, QFile::Permissions permissions) {
    QFile file(path);
    // NewOnly makes the open itself fail when the file exists, with no gap between a check and the
    // creation. The permissions are given at creation, so a secret key is not readable by others
    // even for a moment.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions))
        throw qel::Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // The flush brings out an error such as a full disk here; left to the destructor it would go
    // unnoticed.
    if (file.write(text + '\n') != text.size() + 1 || !file.flush())
        throw qel::Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
}

int keygen(const QString& name) {
    const KeyPair pair = generateKeyPair();
    const QByteArray publicText = encodeKeyText(pair.publicKey);
    // The secret key goes first: when NAME.key exists this throws, and NAME.pub is not touched.
    writeNewFile(name + QLatin1String(".key"), encodeKeyText(pair.secretKey),
                 QFile::ReadOwner | QFile::WriteOwner);
    writeNewFile(name + QLatin1String(".pub"), publicText,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    std::printf("Wrote %s.key (keep it secret) and %s.pub.\n"
                "Put this line in section [Update] of updater.ini:\nPublicKey=%s\n",
                qPrintable(name), qPrintable(name), publicText.constData());
    return 0;
}

int sign(const QString& file, const QString& keyFile) {
    // Only text of exactly 64 bytes passes, so a .pub file given by mistake (32 bytes) ends here.
    const QByteArray secret = decodeKeyText(readSmallFile(keyFile), kSecretKeySize);
    if (secret.isEmpty())
        return fail(QStringLiteral("%1 is not a secret key of qelpack keygen").arg(keyFile));
    const QByteArray signature = signFile(file, secret);
    // QSaveFile writes to a temporary file and renames it in commit(), so a failure leaves an
    // earlier signature file as it was.
    QSaveFile out(file + QLatin1String(kSignatureSuffix));
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1: %2").arg(out.fileName(), out.errorString()));
    // The result needs no check here: QSaveFile remembers a write error and commit() then fails.
    out.write(signatureText(signature));
    if (!out.commit())
        return fail(QStringLiteral("%1: %2").arg(out.fileName(), out.errorString()));
    std::printf("Wrote %s\n", qPrintable(out.fileName()));
    return 0;
}

int verify(const QString& file, const QString& publicKey) {
    // The argument is tried as key text first, 44 base64 characters for 32 bytes, and as a file
    // name only when that fails.
    QByteArray key = decodeKeyText(publicKey.toLatin1(), kPublicKeySize);
    if (key.isEmpty())
        key = decodeKeyText(readSmallFile(publicKey), kPublicKeySize);
    if (key.isEmpty())
        return fail(QStringLiteral("%1 is not a public key").arg(publicKey));
    const QString signatureFile = file + QLatin1String(kSignatureSuffix);
    const std::optional<PackSignature> signature = readSignatureText(readSmallFile(signatureFile));
    // The empty optional must be ruled out before it is dereferenced. A missing file throws
    // instead and is reported in main().
    if (!signature || !verifyFile(file, *signature, key))
        return fail(QStringLiteral("%1 does not match %2").arg(signatureFile, file));
    std::printf("%s: good signature\n", qPrintable(file));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 &&
        (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fprintf(stdout, "%s", kUsageText);
        return 0;
    }
    try {
        if (args.size() >= 1 && args.size() <= 2 && args[0] == QLatin1String("keygen"))
            return keygen(args.value(1, QStringLiteral("qelpack")));
        if (args.size() >= 2 && args.size() <= 3 && args[0] == QLatin1String("sign"))
            return sign(args[1], args.value(2, QStringLiteral("qelpack.key")));
        if (args.size() == 3 && args[0] == QLatin1String("verify"))
            return verify(args[1], args[2]);
    } catch (const qel::Error& e) {
        return fail(e.message());
    }
    // Reached by an unknown command or a wrong number of arguments.
    return usage();
}

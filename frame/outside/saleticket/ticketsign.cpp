/*
 * Signs the text of a ticket and checks it again, with Ed25519 from libsodium. Signing and
 * checking both build the message through signedPart, so the two sides always compare the same
 * bytes. Keys are stored as base64 text and go through loadKey, which checks their decoded size.
 * The signing and key functions throw Error on failure, while VerifyTicketText reports a bad
 * ticket through Valid.
 */
#include "ticketsign.h"

#include "core/errors.h"
#include "core/programfolder.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <sodium.h>

namespace qel::saleticket {

namespace {

// Part of the signed message and compared exactly on checking, so changing it makes
// VerifyTicketText refuse tickets already printed.
const QString kVersion = QStringLiteral("QELT1");
// Used for both encoding and decoding, which must agree. Without padding, the 64 signature bytes
// take 86 characters.
constexpr QByteArray::Base64Options kSignatureEncoding =
    QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

void initSodium() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and repeated calls do no harm.
    if (sodium_init() < 0)
        throw Error(QStringLiteral("签名库无法初始化"));
}

void writeNewFile(const QString& path, const QByteArray& text, QFile::Permissions permissions) {
    QFile file(path);
    // NewOnly makes the open fail if the file exists. The permissions go in with the open, so the
    // secret key does not first appear under wider default ones.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions))
        throw Error(QStringLiteral("%1：%2").arg(path, file.errorString()));
    // The extra byte is the newline. Flushing here brings out a write error that buffering would
    // otherwise hide until the file closes.
    if (file.write(text + '\n') != text.size() + 1 || !file.flush())
        throw Error(QStringLiteral("%1：%2").arg(path, file.errorString()));
}

QByteArray loadKey(const QString& path, int size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("票面签名密钥 %1 无法读取：%2").arg(path, file.errorString()));
    // Trimming removes the newline writeNewFile adds, and a stray character fails the decoding
    // instead of being skipped. A 64-byte secret key is 88 characters, well within the 4096 bytes
    // read.
    const auto decoded = QByteArray::fromBase64Encoding(file.read(4096).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        throw Error(QStringLiteral("票面签名密钥 %1 的内容不正确").arg(path));
    return decoded.decoded;
}

QString signedPart(const QString& node, const QString& order, const QString& seat) {
    return QStringList{kVersion, node, order, seat}.join(QLatin1Char('|'));
}

} // namespace

void GenerateTicketKeys(const QString& folder) {
    initSodium();
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
    const QDir dir(folder);
    writeNewFile(dir.filePath(QLatin1String(kTicketSecretKeyFile)), secretKey.toBase64(),
                 QFile::ReadOwner | QFile::WriteOwner);
    writeNewFile(dir.filePath(QLatin1String(kTicketPublicKeyFile)), publicKey.toBase64(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    sodium_memzero(secretKey.data(), size_t(secretKey.size()));
}

QByteArray LoadTicketSecretKey(const QString& path) {
    return loadKey(path.isEmpty() ? programFile(QLatin1String(kTicketSecretKeyFile)) : path,
                   crypto_sign_SECRETKEYBYTES);
}

QByteArray LoadTicketPublicKey(const QString& path) {
    return loadKey(path.isEmpty() ? programFile(QLatin1String(kTicketPublicKeyFile)) : path,
                   crypto_sign_PUBLICKEYBYTES);
}

QString SignedTicketText(const QByteArray& secretKey, const QString& nodeCode,
                         const QString& orderCode, const QString& seatCode) {
    // The separator must not occur inside a code: node "A|B" with order "C" would otherwise sign
    // the same text as node "A" with order "B|C".
    for (const QString& code : {nodeCode, orderCode, seatCode})
        if (code.contains(QLatin1Char('|')))
            throw Error(QStringLiteral("票面编码“%1”中不能有“|”").arg(code));
    // libsodium gets only a pointer and reads a fixed number of bytes, so the size has to be
    // checked before the call.
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        throw Error(QStringLiteral("票面签名密钥不正确"));
    initSodium();
    const QByteArray message = signedPart(nodeCode, orderCode, seatCode).toUtf8();
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         size_t(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return QString::fromUtf8(message) + QLatin1Char('|') +
           QString::fromLatin1(signature.toBase64(kSignatureEncoding));
}

TVerifiedTicket VerifyTicketText(const QByteArray& publicKey, const QString& text) {
    TVerifiedTicket ticket;
    const QStringList parts = text.trimmed().split(QLatin1Char('|'));
    if (parts.size() != 5 || parts[0] != kVersion || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return ticket;
    // The codes are filled in before the signature is checked, so a ticket with Valid false may
    // still carry them; callers must look at Valid first.
    ticket.NodeCode = parts[1];
    ticket.OrderCode = parts[2];
    ticket.SeatCode = parts[3];
    const auto signature = QByteArray::fromBase64Encoding(
        parts[4].toLatin1(), kSignatureEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != crypto_sign_BYTES || sodium_init() < 0)
        return ticket;
    const QByteArray message = signedPart(parts[1], parts[2], parts[3]).toUtf8();
    ticket.Valid =
        crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char*>(signature.decoded.constData()),
            reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
            reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
    return ticket;
}

} // namespace qel::saleticket

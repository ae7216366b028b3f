#include "packsignature.h"

#include "core/errors.h"

#include <QFile>
#include <sodium.h>

namespace qel::updater {

namespace {

void initSodium() {
    if (sodium_init() < 0)
        throw Error(QStringLiteral("libsodium cannot be initialised"));
}

// The file's bytes, mapped rather than read: packs can be hundreds of megabytes.
class MappedFile {
public:
    explicit MappedFile(const QString& path) : m_file(path) {
        if (!m_file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("%1: %2").arg(path, m_file.errorString()));
        if (m_file.size() > 0) {
            m_data = m_file.map(0, m_file.size());
            if (!m_data)
                throw Error(QStringLiteral("%1: %2").arg(path, m_file.errorString()));
        }
    }
    const unsigned char* data() const {
        static const unsigned char empty = 0;
        return m_data ? m_data : &empty;
    }
    unsigned long long size() const { return m_data ? quint64(m_file.size()) : 0; }

private:
    QFile m_file; // unmaps on close
    uchar* m_data = nullptr;
};

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

} // namespace

KeyPair generateKeyPair() {
    initSodium();
    KeyPair pair;
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char*>(pair.secretKey.data()));
    return pair;
}

QByteArray encodeKeyText(const QByteArray& raw) {
    return raw.toBase64();
}

QByteArray decodeKeyText(const QByteArray& text, int size) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return {};
    return decoded.decoded;
}

QByteArray signFile(const QString& path, const QByteArray& secretKey) {
    static_assert(kSignatureSize == crypto_sign_BYTES &&
                  kPublicKeySize == crypto_sign_PUBLICKEYBYTES &&
                  kSecretKeySize == crypto_sign_SECRETKEYBYTES);
    initSodium();
    if (secretKey.size() != kSecretKeySize)
        throw Error(QStringLiteral("not an Ed25519 secret key"));
    const MappedFile file(path);
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, file.data(),
                         file.size(), bytes(secretKey));
    return signature;
}

bool verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey) {
    initSodium();
    if (signature.size() != kSignatureSize || publicKey.size() != kPublicKeySize)
        return false;
    const MappedFile file(path);
    return crypto_sign_verify_detached(bytes(signature), file.data(), file.size(),
                                       bytes(publicKey)) == 0;
}

} // namespace qel::updater

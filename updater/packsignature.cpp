#include "packsignature.h"

#include "core/errors.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <QFile>
#include <thread>

namespace qel::updater {

namespace {

void initSodium() {
    if (sodium_init() < 0)
        throw Error(QStringLiteral("libsodium cannot be initialised"));
}

// The file's bytes, mapped rather than read: a version 1 signature covers the
// whole file at once, and packs can be hundreds of megabytes.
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

std::optional<PackSignature> readSignatureText(const QByteArray& text) {
    const QByteArray trimmed = text.trimmed();
    const qsizetype newline = trimmed.indexOf('\n');
    PackSignature result;
    if (newline >= 0 && trimmed.left(newline).trimmed() == kSignatureHeader) {
        result.version = 2;
        result.signature = decodeKeyText(trimmed.mid(newline + 1), kSignatureSize);
    } else if (newline < 0) {
        result.version = 1;
        result.signature = decodeKeyText(trimmed, kSignatureSize);
    }
    if (result.signature.isEmpty())
        return std::nullopt;
    return result;
}

QByteArray signatureText(const QByteArray& signature) {
    return QByteArray(kSignatureHeader) + '\n' + encodeKeyText(signature) + '\n';
}

PackHasher::PackHasher() {
    static_assert(kSignatureSize == crypto_sign_BYTES &&
                  kPublicKeySize == crypto_sign_PUBLICKEYBYTES &&
                  kSecretKeySize == crypto_sign_SECRETKEYBYTES);
    initSodium();
    crypto_sign_ed25519ph_init(&m_state);
}

void PackHasher::add(const char* data, qint64 size) {
    crypto_sign_ed25519ph_update(&m_state, reinterpret_cast<const unsigned char*>(data),
                                 quint64(size));
}

void PackHasher::addFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
        if (n == 0)
            return;
        add(buffer.constData(), n);
    }
}

QByteArray PackHasher::sign(const QByteArray& secretKey) {
    if (secretKey.size() != kSecretKeySize)
        throw Error(QStringLiteral("not an Ed25519 secret key"));
    if (m_done)
        throw Error(QStringLiteral("the hash of this pack was used already"));
    m_done = true;
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_ed25519ph_final_create(&m_state, reinterpret_cast<unsigned char*>(signature.data()),
                                       nullptr, bytes(secretKey));
    return signature;
}

bool PackHasher::verify(const QByteArray& signature, const QByteArray& publicKey) {
    if (m_done || signature.size() != kSignatureSize || publicKey.size() != kPublicKeySize)
        return false;
    m_done = true;
    // The libsodium call takes a non-const signature pointer; it only reads it.
    QByteArray copy = signature;
    return crypto_sign_ed25519ph_final_verify(
               &m_state, reinterpret_cast<unsigned char*>(copy.data()), bytes(publicKey)) == 0;
}

struct BackgroundHasher::Private {
    PackHasher hasher;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<QByteArray> pieces;
    bool finishing = false;
    std::thread worker;

    void run() {
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return !pieces.empty() || finishing; });
                if (pieces.empty())
                    return;
                piece = std::move(pieces.front());
                pieces.pop_front();
            }
            changed.notify_all();
            hasher.add(piece.constData(), piece.size());
        }
    }
    void finish() {
        {
            const std::lock_guard<std::mutex> guard(lock);
            finishing = true;
        }
        changed.notify_all();
        if (worker.joinable())
            worker.join();
    }
};

BackgroundHasher::BackgroundHasher() : d(std::make_unique<Private>()) {
    d->worker = std::thread([this] { d->run(); });
}

BackgroundHasher::~BackgroundHasher() {
    d->finish();
}

void BackgroundHasher::add(const char* data, qint64 size) {
    std::unique_lock<std::mutex> guard(d->lock);
    // A bounded queue: a hash slower than the line holds the download back a little
    // rather than the whole pack in memory.
    d->changed.wait(guard, [&] { return d->pieces.size() < 64; });
    d->pieces.emplace_back(data, qsizetype(size));
    guard.unlock();
    d->changed.notify_all();
}

void BackgroundHasher::addFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
        if (n == 0)
            return;
        add(buffer.constData(), n);
    }
}

bool BackgroundHasher::verify(const QByteArray& signature, const QByteArray& publicKey) {
    d->finish();
    return d->hasher.verify(signature, publicKey);
}

QByteArray signFile(const QString& path, const QByteArray& secretKey) {
    if (secretKey.size() != kSecretKeySize)
        throw Error(QStringLiteral("not an Ed25519 secret key"));
    PackHasher hasher;
    hasher.addFile(path);
    return hasher.sign(secretKey);
}

bool verifyFile(const QString& path, const PackSignature& signature, const QByteArray& publicKey) {
    initSodium();
    if (signature.signature.size() != kSignatureSize || publicKey.size() != kPublicKeySize)
        return false;
    if (signature.version == 2) {
        PackHasher hasher;
        hasher.addFile(path);
        return hasher.verify(signature.signature, publicKey);
    }
    const MappedFile file(path);
    return crypto_sign_verify_detached(bytes(signature.signature), file.data(), file.size(),
                                       bytes(publicKey)) == 0;
}

} // namespace qel::updater

#include "packsignature.h"

#include "core/errors.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <QFile>
#include <sodium.h>
#include <thread>
#include <vector>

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

// The pieces a hash reads or maps a file in: small enough to stay in the cache while
// they are hashed.
constexpr qsizetype kReadPiece = 512 * 1024;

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
    const QByteArray header = newline >= 0 ? trimmed.left(newline).trimmed() : QByteArray();
    if (header == kSignatureHeaderV3 || header == kSignatureHeaderV2) {
        result.version = header == kSignatureHeaderV3 ? 3 : 2;
        result.signature = decodeKeyText(trimmed.mid(newline + 1), kSignatureSize);
    } else if (newline < 0) {
        result.version = 1;
        result.signature = decodeKeyText(trimmed, kSignatureSize);
    }
    if (result.signature.isEmpty())
        return std::nullopt;
    return result;
}

QByteArray signatureText(const QByteArray& signature, int version) {
    if (version != 2 && version != 3)
        throw Error(QStringLiteral("no signature file of version %1").arg(version));
    return QByteArray(version == 3 ? kSignatureHeaderV3 : kSignatureHeaderV2) + '\n' +
           encodeKeyText(signature) + '\n';
}

namespace {

// What a version 3 signature covers: this text and the root of the pack's tree.
constexpr char kTreeTag[] = "qelpack-signature 3 blake2b-512 tree of the pack\n";
constexpr int kDigestSize = crypto_generichash_BYTES_MAX;

void initTreeHash(crypto_generichash_state* state, const char* personal) {
    unsigned char p[crypto_generichash_blake2b_PERSONALBYTES] = {};
    memcpy(p, personal, strlen(personal));
    crypto_generichash_blake2b_init_salt_personal(state, nullptr, 0, kDigestSize, nullptr, p);
}

// The digest of one leaf: a whole MiB of the pack, or what the last one holds.
QByteArray leafDigest(const char* data, qint64 size) {
    crypto_generichash_state state;
    initTreeHash(&state, "qelpack-leaf");
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(data), quint64(size));
    QByteArray digest(kDigestSize, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()), kDigestSize);
    return digest;
}

qint64 leafCount(qint64 size) {
    return size == 0 ? 1 : (size + kHashLeafSize - 1) / kHashLeafSize;
}

// What a version 3 signature signs, from the pack's size and its leaves in order.
QByteArray treeMessage(qint64 size, const QByteArray& leaves) {
    crypto_generichash_state state;
    initTreeHash(&state, "qelpack-root");
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<unsigned char>(quint64(size) >> (8 * i));
    crypto_generichash_update(&state, length, sizeof length);
    crypto_generichash_update(&state, bytes(leaves), quint64(leaves.size()));
    QByteArray message(kTreeTag);
    const qsizetype tag = message.size();
    message.resize(tag + kDigestSize);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(message.data() + tag),
                             kDigestSize);
    return message;
}

QByteArray signMessage(const QByteArray& message, const QByteArray& secretKey) {
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         bytes(message), quint64(message.size()), bytes(secretKey));
    return signature;
}

bool verifyMessage(const QByteArray& message, const QByteArray& signature,
                   const QByteArray& publicKey) {
    return signature.size() == kSignatureSize && publicKey.size() == kPublicKeySize &&
           crypto_sign_verify_detached(bytes(signature), bytes(message), quint64(message.size()),
                                       bytes(publicKey)) == 0;
}

} // namespace

struct PackHasher::Private {
    int version;
    bool done = false;
    crypto_sign_ed25519ph_state sha512; // version 2
    // Version 3: the leaf being filled and the digests of those before it.
    crypto_generichash_state leaf;
    qint64 leafFill = 0;
    QByteArray leaves;
    qint64 size = 0;

    void addToTree(const char* data, qint64 n) {
        size += n;
        while (n > 0) {
            if (leafFill == kHashLeafSize)
                nextLeaf();
            const qint64 take = qMin(n, kHashLeafSize - leafFill);
            crypto_generichash_update(&leaf, reinterpret_cast<const unsigned char*>(data),
                                      quint64(take));
            leafFill += take;
            data += take;
            n -= take;
        }
    }
    void nextLeaf() {
        const qsizetype at = leaves.size();
        leaves.resize(at + kDigestSize);
        crypto_generichash_final(&leaf, reinterpret_cast<unsigned char*>(leaves.data() + at),
                                 kDigestSize);
        initTreeHash(&leaf, "qelpack-leaf");
        leafFill = 0;
    }
    QByteArray message() {
        nextLeaf(); // the last one, whole or not (an empty pack has one empty leaf)
        return treeMessage(size, leaves);
    }
};

PackHasher::PackHasher(int version) : d(std::make_unique<Private>()) {
    static_assert(kSignatureSize == crypto_sign_BYTES &&
                  kPublicKeySize == crypto_sign_PUBLICKEYBYTES &&
                  kSecretKeySize == crypto_sign_SECRETKEYBYTES);
    if (version != 2 && version != 3)
        throw Error(QStringLiteral("no running hash for signatures of version %1").arg(version));
    initSodium();
    d->version = version;
    if (version == 2)
        crypto_sign_ed25519ph_init(&d->sha512);
    else
        initTreeHash(&d->leaf, "qelpack-leaf");
}

PackHasher::~PackHasher() = default;

void PackHasher::add(const char* data, qint64 size) {
    if (d->version == 3)
        d->addToTree(data, size);
    else
        crypto_sign_ed25519ph_update(&d->sha512, reinterpret_cast<const unsigned char*>(data),
                                     quint64(size));
}

void PackHasher::addFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    QByteArray buffer(kReadPiece, Qt::Uninitialized);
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
    if (d->done)
        throw Error(QStringLiteral("the hash of this pack was used already"));
    d->done = true;
    if (d->version == 3)
        return signMessage(d->message(), secretKey);
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_ed25519ph_final_create(
        &d->sha512, reinterpret_cast<unsigned char*>(signature.data()), nullptr, bytes(secretKey));
    return signature;
}

bool PackHasher::verify(const QByteArray& signature, const QByteArray& publicKey) {
    if (d->done || signature.size() != kSignatureSize || publicKey.size() != kPublicKeySize)
        return false;
    d->done = true;
    if (d->version == 3)
        return verifyMessage(d->message(), signature, publicKey);
    // The libsodium call takes a non-const signature pointer; it only reads it.
    QByteArray copy = signature;
    return crypto_sign_ed25519ph_final_verify(
               &d->sha512, reinterpret_cast<unsigned char*>(copy.data()), bytes(publicKey)) == 0;
}

// How many pieces a worker takes at once while the file grows.
constexpr qint64 kBatch = 8;

struct FollowingHasher::Private {
    Private(QString path, int version)
        : path(std::move(path)), version(version),
          piece(version == 3 ? kHashLeafSize : kReadPiece) {
        if (version == 2)
            sequential = std::make_unique<PackHasher>(2);
        else if (version != 3)
            throw Error(
                QStringLiteral("no running hash for signatures of version %1").arg(version));
    }

    const QString path;
    const int version;
    const qint64 piece; // what one worker takes at a time: a leaf, or the next bytes in order
    std::unique_ptr<PackHasher> sequential; // version 2, one worker
    QByteArray leaves;                      // version 3: the digests by leaf

    std::mutex lock;
    std::condition_variable changed;
    qint64 written = 0; // what the writer has put into the file
    qint64 end = -1;    // the size to hash, once verify() knows it
    qint64 next = 0;    // the first piece no worker has taken
    qint64 pieces = -1; // how many there are, once the end is known
    int sleeping = 0;
    int working = 0;
    bool failed = false;
    bool stopping = false;
    std::vector<std::thread> workers;

    // Under the lock: whether piece `i` is written whole (all are, at the end).
    bool ready(qint64 i) const { return end >= 0 ? i < pieces : (i + 1) * piece <= written; }
    bool finished() const { return failed || (pieces >= 0 && next >= pieces && working == 0); }

    void run() {
        QFile file(path);
        for (;;) {
            qint64 first = 0, count = 0;
            {
                std::unique_lock<std::mutex> guard(lock);
                ++sleeping;
                // A batch at a time while the file grows: fewer mappings, fewer wake-ups.
                changed.wait(guard, [&] {
                    return stopping || failed || ready(next + kBatch - 1) ||
                           (end >= 0 && next >= pieces) || (end >= 0 && ready(next));
                });
                --sleeping;
                if (stopping || failed || !ready(next))
                    return;
                first = next;
                while (count < kBatch && ready(first + count))
                    ++count;
                next += count;
                ++working;
            }
            const bool good = hashPieces(file, first, count);
            {
                const std::lock_guard<std::mutex> guard(lock);
                --working;
                failed = failed || !good;
            }
            changed.notify_all();
        }
    }
    // Pieces [first, first + count) of the file; false when it cannot be read (or is
    // shorter). They are mapped, not read: no copy out of the page cache.
    bool hashPieces(QFile& file, qint64 first, qint64 count) {
        const qint64 from = first * piece;
        const qint64 to = end >= 0 ? qMin(end, (first + count) * piece) : (first + count) * piece;
        if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
            return false;
        // A mapping past the end would fault when touched, not fail.
        if (file.size() < to)
            return false;
        static const char nothing = 0;
        uchar* mapped = to > from ? file.map(from, to - from) : nullptr;
        if (to > from && !mapped)
            return false;
        const char* data = mapped ? reinterpret_cast<const char*>(mapped) : &nothing;
        for (qint64 i = first; i < first + count; ++i) {
            const qint64 at = i * piece - from;
            const qint64 size = qMin(piece, to - from - at);
            if (sequential) {
                sequential->add(data + at, size);
                continue;
            }
            const QByteArray digest = leafDigest(data + at, size);
            const std::lock_guard<std::mutex> guard(lock);
            if (leaves.size() < (i + 1) * kDigestSize)
                leaves.resize(qsizetype((i + 1) * kDigestSize));
            memcpy(leaves.data() + i * kDigestSize, digest.constData(), kDigestSize);
        }
        if (mapped)
            file.unmap(mapped);
        return true;
    }
    void stop() {
        {
            const std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        changed.notify_all();
        for (std::thread& worker : workers)
            worker.join();
        workers.clear();
    }
};

namespace {

// Two keep up with a loopback line (some 1.7 GB/s of BLAKE2b); more only take the CPU
// from the download itself (measured: a signed run slower with four than with two).
int leafThreads() {
    return std::thread::hardware_concurrency() >= 4 ? 2 : 1;
}

} // namespace

FollowingHasher::FollowingHasher(const QString& path, int version)
    : d(std::make_unique<Private>(path, version)) {
    initSodium();
    const int threads = version == 3 ? leafThreads() : 1;
    for (int i = 0; i < threads; ++i)
        d->workers.emplace_back([this] { d->run(); });
}

FollowingHasher::~FollowingHasher() {
    d->stop();
}

void FollowingHasher::grown(qint64 size) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> guard(d->lock);
        // A worker waits, and the batch it waits for is written whole now.
        const qint64 batchEnd = (d->next + kBatch) * d->piece;
        wake = d->sleeping > 0 && size >= batchEnd && d->written < batchEnd;
        d->written = size;
    }
    if (wake)
        d->changed.notify_one();
}

bool FollowingHasher::verify(qint64 size, const QByteArray& signature,
                             const QByteArray& publicKey) {
    {
        std::unique_lock<std::mutex> guard(d->lock);
        d->end = size;
        d->pieces = d->version == 3 ? leafCount(size) : (size + d->piece - 1) / d->piece;
        d->changed.notify_all();
        d->changed.wait(guard, [&] { return d->finished(); });
        if (d->failed)
            return false;
    }
    d->stop();
    if (d->sequential)
        return d->sequential->verify(signature, publicKey);
    // Every leaf was hashed: the digests are exactly the pack's, in order.
    return d->leaves.size() == d->pieces * kDigestSize &&
           verifyMessage(treeMessage(size, d->leaves), signature, publicKey);
}

QByteArray signFile(const QString& path, const QByteArray& secretKey, int version) {
    if (secretKey.size() != kSecretKeySize)
        throw Error(QStringLiteral("not an Ed25519 secret key"));
    PackHasher hasher(version);
    hasher.addFile(path);
    return hasher.sign(secretKey);
}

bool verifyFile(const QString& path, const PackSignature& signature, const QByteArray& publicKey) {
    initSodium();
    if (signature.signature.size() != kSignatureSize || publicKey.size() != kPublicKeySize ||
        signature.version < 1 || signature.version > 3)
        return false;
    if (signature.version >= 2) {
        PackHasher hasher(signature.version);
        hasher.addFile(path);
        return hasher.verify(signature.signature, publicKey);
    }
    const MappedFile file(path);
    return crypto_sign_verify_detached(bytes(signature.signature), file.data(), file.size(),
                                       bytes(publicKey)) == 0;
}

} // namespace qel::updater

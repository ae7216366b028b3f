#pragma once

#include <memory>
#include <optional>
#include <QByteArray>
#include <QString>

namespace qel::updater {

// Ed25519 signatures of packs (libsodium). Keys travel as text: one line of
// standard base64, so they can be pasted into "updater.ini" or mailed.
inline constexpr int kPublicKeySize = 32;
inline constexpr int kSecretKeySize = 64;
inline constexpr int kSignatureSize = 64;
inline constexpr const char* kSignatureSuffix = ".sig";

// The signature file "<pack>.sig": a header line "qelpack-signature N ALGORITHM" and
// the base64 signature on the next line.
//  - Version 3 (what qelpack writes): "ed25519-blake2b512-tree", a plain Ed25519
//    signature over a BLAKE2b-512 tree of the pack: each MiB of it hashed on its own
//    (personal "qelpack-leaf"), then the pack's size (8 bytes, little-endian) and the
//    leaves' digests in order hashed (personal "qelpack-root"); what is signed is a
//    fixed text and that root. The leaves are hashed while the bytes arrive, on as
//    many threads as it takes to keep up with a fast line (SHA-512, and a single
//    BLAKE2b, are slower than a loopback download).
//  - Version 2: "ed25519ph", Ed25519ph over the pack's SHA-512; still read.
//  - Version 1: no header, the bare base64 line of a plain Ed25519 signature over the
//    whole file; still read.
inline constexpr int kSignatureVersion = 3;
inline constexpr const char* kSignatureHeaderV2 = "qelpack-signature 2 ed25519ph";
inline constexpr const char* kSignatureHeaderV3 = "qelpack-signature 3 ed25519-blake2b512-tree";
inline constexpr qint64 kHashLeafSize = 1 << 20;

struct PackSignature {
    int version = kSignatureVersion;
    QByteArray signature; // kSignatureSize raw bytes
};

struct KeyPair {
    QByteArray publicKey;
    QByteArray secretKey;
};

KeyPair generateKeyPair();

// One line of base64 (no line break).
QByteArray encodeKeyText(const QByteArray& raw);
// The raw bytes of a base64 text, or empty when it is not base64 of exactly `size`
// bytes. Surrounding white space is ignored.
QByteArray decodeKeyText(const QByteArray& text, int size);

// The content of a signature file of any version; nothing when it is none.
std::optional<PackSignature> readSignatureText(const QByteArray& text);
// A signature file's content (version 2 or 3).
QByteArray signatureText(const QByteArray& signature, int version = kSignatureVersion);

// The running hash of a pack for a version 2 or 3 signature: fed the bytes in order,
// then asked once.
class PackHasher {
public:
    explicit PackHasher(int version = kSignatureVersion);
    ~PackHasher();
    PackHasher(const PackHasher&) = delete;
    PackHasher& operator=(const PackHasher&) = delete;
    void add(const char* data, qint64 size);
    // Reads the file's bytes into the hash.
    void addFile(const QString& path);
    QByteArray sign(const QByteArray& secretKey);
    bool verify(const QByteArray& signature, const QByteArray& publicKey);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Hashes a file while another thread writes it: the writer says how far the file is
// written (grown), and threads of their own read the new bytes back (from the page
// cache, still warm) and hash them, from the file's first byte on: one for version 2,
// which hashes in order, several for the leaves of version 3. The writer copies
// nothing and never waits for the hash.
class FollowingHasher {
public:
    FollowingHasher(const QString& path, int version);
    ~FollowingHasher();
    FollowingHasher(const FollowingHasher&) = delete;
    FollowingHasher& operator=(const FollowingHasher&) = delete;
    // The file holds at least `size` bytes now.
    void grown(qint64 size);
    // Waits until the file's first `size` bytes are hashed, then checks the signature
    // once; false also when the file could not be read.
    bool verify(qint64 size, const QByteArray& signature, const QByteArray& publicKey);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Signs a file (version 2 or 3), reading it once in pieces; throws qel::Error when the
// file cannot be read or the key is no secret key.
QByteArray signFile(const QString& path, const QByteArray& secretKey,
                    int version = kSignatureVersion);
// Checks a file against a signature of any version; throws qel::Error when the file
// cannot be read, false for a signature that does not match.
bool verifyFile(const QString& path, const PackSignature& signature, const QByteArray& publicKey);

} // namespace qel::updater

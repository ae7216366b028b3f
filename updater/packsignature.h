#pragma once

#include <memory>
#include <optional>
#include <QByteArray>
#include <QString>
#include <sodium.h>

namespace qel::updater {

// Ed25519 signatures of packs (libsodium). Keys travel as text: one line of
// standard base64, so they can be pasted into "updater.ini" or mailed.
inline constexpr int kPublicKeySize = 32;
inline constexpr int kSecretKeySize = 64;
inline constexpr int kSignatureSize = 64;
inline constexpr const char* kSignatureSuffix = ".sig";

// The signature file "<pack>.sig". Version 2 (what qelpack writes) is a header line
// "qelpack-signature 2 ed25519ph" and the base64 signature over the pack's SHA-512
// (Ed25519ph), so a pack is checked while its bytes arrive. Version 1 is the bare
// base64 line of a plain Ed25519 signature over the whole file; it is still read.
inline constexpr const char* kSignatureHeader = "qelpack-signature 2 ed25519ph";

struct PackSignature {
    int version = 2;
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

// The content of a signature file of either version; nothing when it is neither.
std::optional<PackSignature> readSignatureText(const QByteArray& text);
// A version 2 signature file's content.
QByteArray signatureText(const QByteArray& signature);

// The running hash of a pack for a version 2 signature: fed the bytes in order,
// then asked once.
class PackHasher {
public:
    PackHasher();
    void add(const char* data, qint64 size);
    // Reads the file's bytes into the hash (the part of a pack already on disk).
    void addFile(const QString& path);
    QByteArray sign(const QByteArray& secretKey);
    bool verify(const QByteArray& signature, const QByteArray& publicKey);

private:
    crypto_sign_ed25519ph_state m_state;
    bool m_done = false;
};

// A PackHasher on a thread of its own: add() hands a copy of the bytes over and
// returns at once, so a download goes on receiving while its bytes are hashed.
class BackgroundHasher {
public:
    BackgroundHasher();
    ~BackgroundHasher();
    BackgroundHasher(const BackgroundHasher&) = delete;
    BackgroundHasher& operator=(const BackgroundHasher&) = delete;
    void add(const char* data, qint64 size);
    void addFile(const QString& path); // waits: the part already on disk comes first
    // Waits until every byte handed over is hashed, then checks the signature once.
    bool verify(const QByteArray& signature, const QByteArray& publicKey);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Signs a file (version 2), reading it once in pieces; throws qel::Error when the file
// cannot be read or the key is no secret key.
QByteArray signFile(const QString& path, const QByteArray& secretKey);
// Checks a file against a signature of either version; throws qel::Error when the
// file cannot be read, false for a signature that does not match.
bool verifyFile(const QString& path, const PackSignature& signature, const QByteArray& publicKey);

} // namespace qel::updater

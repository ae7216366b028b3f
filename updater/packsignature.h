#pragma once

#include <QByteArray>
#include <QString>

namespace qel::updater {

// Ed25519 signatures of packs (libsodium). Keys and signatures travel as text: one
// line of standard base64, so they can be pasted into "updater.ini" or mailed.
inline constexpr int kPublicKeySize = 32;
inline constexpr int kSecretKeySize = 64;
inline constexpr int kSignatureSize = 64;
inline constexpr const char* kSignatureSuffix = ".sig";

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

// Signs / checks the whole content of a file. Both throw qel::Error when the file
// cannot be read; verifyFile returns false for a signature that does not match.
QByteArray signFile(const QString& path, const QByteArray& secretKey);
bool verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

} // namespace qel::updater

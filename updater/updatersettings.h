#pragma once

#include <QByteArray>
#include <QString>

namespace qel::updater {

// The installation's settings of the updater, from "updater.ini" in the program
// folder, section "Update". Every key may be missing; the defaults make a plain
// installation work. The FTP account never appears here: it comes from a netrc file.
struct UpdaterSettings {
    QString clientConfigPath; // "ClientConfig", default "QELClient.ini"
    int port = 21;            // "Port"
    QString netrcPath;        // "Netrc", default "updater.netrc"
    QByteArray publicKey;     // "PublicKey": Ed25519 key of the pack publisher; empty: none
    // "AllowUnsigned": without a PublicKey packs are refused unless this says yes.
    bool allowUnsigned = false;
    bool tls = false;        // "FtpTls": FTP over TLS (AUTH TLS), required on every connection
    QString tlsCaFile;       // "TlsCaFile": certificates to trust instead of the system's
    bool passive = false;    // "Passive": passive-mode transfers instead of active mode
    int timeoutSeconds = 60; // "Timeout": connect, reply and stalled-transfer limit

    // Relative file names are taken from `folder`. Throws ConfigError for a value
    // that cannot be right (a port out of range, a key that is not a key).
    static UpdaterSettings load(const QString& folder);
};

inline constexpr const char* kSettingsFileName = "updater.ini";
inline constexpr const char* kSettingsSection = "Update";
inline constexpr const char* kDefaultNetrcName = "updater.netrc";

} // namespace qel::updater

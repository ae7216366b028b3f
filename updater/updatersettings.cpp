/*
 * Reads the updater's ini file into an UpdaterSettings, filling in defaults and resolving file
 * names against the program folder. Missing or blank keys take their defaults, while malformed
 * numbers, yes/no values and keys throw ConfigError, which ends the run before a connection is
 * made. Helpers for numbers, switches and paths apply these rules alike to the keys that use them.
 */
#include "updatersettings.h"

#include "core/errors.h"
#include "core/inifile.h"
#include "core/programfolder.h"
#include "packsignature.h"

#include <QDir>

namespace qel::updater {

namespace {

int readBoundedInteger(const IniFile& ini, const char* key, int defaultValue, int low, int high) {
    const QString text =
        ini.readString(QLatin1String(kSettingsSection), QLatin1String(key)).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt also fails on overflow. "Port=70000" parses but lies above 65535, so it throws as
    // well; a blank "Port=" gives 21.
    if (!ok || value < low || value > high)
        throw ConfigError(QStringLiteral("%1: %2=%3 is not a number from %4 to %5")
                              .arg(ini.path(), QLatin1String(key), text)
                              .arg(low)
                              .arg(high));
    return value;
}

} // namespace

UpdaterSettings UpdaterSettings::load(const QString& folder) {
    const QDir dir(folder);
    const IniFile ini(dir.filePath(QLatin1String(kSettingsFileName)));
    if (!ini.readable())
        throw ConfigError(ini.readError());
    const QString section = QLatin1String(kSettingsSection);
    UpdaterSettings s;
    // Spaces and case are ignored, so " Yes " counts as yes. Other words throw, so a mistyped
    // AllowUnsigned or FtpTls does not quietly pick a side.
    const auto yesNo = [&](const char* key) {
        const QString text = ini.readString(section, QLatin1String(key)).trimmed().toLower();
        if (text.isEmpty() || text == QLatin1String("no") || text == QLatin1String("0") ||
            text == QLatin1String("false"))
            return false;
        if (text == QLatin1String("yes") || text == QLatin1String("1") ||
            text == QLatin1String("true"))
            return true;
        throw ConfigError(QStringLiteral("%1: %2=%3 is neither yes nor no")
                              .arg(ini.path(), QLatin1String(key), text));
    };

    const auto pathSetting = [&](const char* key, const QString& defaultName) {
        const QString name = ini.readString(section, QLatin1String(key)).trimmed();
        // With folder /opt/app, "../keys/a" becomes /opt/keys/a; an absolute name is kept as it
        // is.
        return QDir::cleanPath(dir.filePath(name.isEmpty() ? defaultName : name));
    };
    s.clientConfigPath = pathSetting("ClientConfig", QLatin1String(kClientConfigName));
    s.netrcPath = pathSetting("Netrc", QLatin1String(kDefaultNetrcName));
    s.port = readBoundedInteger(ini, "Port", 21, 1, 65535);
    s.timeoutSeconds = readBoundedInteger(ini, "Timeout", 60, 1, 24 * 3600);
    s.passive = ini.readBool(section, QStringLiteral("Passive"), false);
    s.allowUnsigned = yesNo("AllowUnsigned");
    s.tls = yesNo("FtpTls");
    const QString caFile = ini.readString(section, QStringLiteral("TlsCaFile")).trimmed();
    // Left empty when unset: joining an empty name would give the folder itself.
    if (!caFile.isEmpty())
        s.tlsCaFile = QDir::cleanPath(dir.filePath(caFile));

    const QString key = ini.readString(section, QStringLiteral("PublicKey")).trimmed();
    if (!key.isEmpty()) {
        s.publicKey = decodeKeyText(key.toLatin1(), kPublicKeySize);
        // An undecodable key must not pass as an empty one, which ConnectServer takes to mean that
        // no key is set.
        if (s.publicKey.isEmpty())
            throw ConfigError(
                QStringLiteral("%1: PublicKey is not an Ed25519 public key").arg(ini.path()));
    }
    return s;
}

} // namespace qel::updater

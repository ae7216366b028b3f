#include "updateengine.h"

#include "core/inifile.h"
#include "packsignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace qel::updater {

namespace {

const QString kDistribution = QStringLiteral("Distribution");
const QString kDownload = QStringLiteral("Download");

QString executableName(const char* name) {
#ifdef Q_OS_WIN
    return QLatin1String(name) + QLatin1String(".exe");
#else
    return QLatin1String(name);
#endif
}

void saveOrThrow(const IniFile& ini) {
    QString error;
    if (!ini.save(&error))
        throw Error(QStringLiteral("%1 cannot be written: %2").arg(ini.path(), error));
}

} // namespace

UpdateEngine::UpdateEngine(QString programFolder, QObject* parent)
    : QObject(parent), m_folder(std::move(programFolder)) {}

UpdateEngine::~UpdateEngine() = default;

Outcome UpdateEngine::run() {
    // A step that started a program ends the run: exactly one program per run.
    m_started.clear();
    if (const auto done = ConnectServer())
        return *done;
    if (const auto done = UpdateSystemPack())
        return *done;
    return UpdateUserPack();
}

std::optional<Outcome> UpdateEngine::ConnectServer() {
    FProcessId = QString::number(QCoreApplication::applicationPid());
    try {
        m_settings = UpdaterSettings::load(m_folder);
    } catch (const ConfigError& e) {
        emit note(e.message());
        emit configurationError(QString::fromUtf8(kConfigErrorText));
        return Outcome::ConfigurationError;
    }
    const IniFile config(m_settings.clientConfigPath);
    const QString server = config.readString(QStringLiteral("NODE"), QStringLiteral("SERVER"));
    FNodeCode = config.readString(QStringLiteral("NODE"), QStringLiteral("CODE"));
    if (server.isEmpty()) {
        emit note(
            QStringLiteral("no SERVER in section NODE of %1").arg(m_settings.clientConfigPath));
        emit configurationError(QString::fromUtf8(kConfigErrorText));
        return Outcome::ConfigurationError;
    }
    if (m_settings.publicKey.isEmpty())
        emit note(QStringLiteral("warning: no PublicKey in %1: packs are handed to the patch "
                                 "program without a signature check")
                      .arg(QDir(m_folder).filePath(QLatin1String(kSettingsFileName))));
    checkAccountFile();

    emit promptChanged(QStringLiteral("连接服务器"));
    try {
        FTPClient =
            std::make_unique<FtpClient>(FtpOptions{server, m_settings.port, m_settings.netrcPath,
                                                   m_settings.passive, m_settings.timeoutSeconds});
        FTPClient->connectAndLogin();
    } catch (const Error& e) {
        return StartClient(e.message());
    }
    emit promptChanged(QStringLiteral("连接成功"));
    return std::nullopt;
}

void UpdateEngine::checkAccountFile() {
    const QFileInfo netrc(m_settings.netrcPath);
    if (netrc.exists() && (netrc.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
        emit note(QStringLiteral("warning: %1 holds the FTP password and others may read it "
                                 "(chmod 600)")
                      .arg(m_settings.netrcPath));
}

void UpdateEngine::copyDistributionToDownload(IniFile& state) {
    // The patch program reports through "Distribution"; "Download" is what we choose from.
    const QString name = state.readString(kDistribution, QStringLiteral("name"));
    const QString value =
        state.readString(kDistribution, QStringLiteral("state"), QStringLiteral("0"));
    QString key;
    if (name.startsWith(QLatin1Char('s')))
        key = QStringLiteral("SystemPack");
    else if (name.startsWith(QLatin1Char('p')))
        key = QStringLiteral("UserPack");
    else
        return;
    state.writeString(kDownload, key, name);
    state.writeString(kDownload, key + QLatin1String("State"), value);
    saveOrThrow(state);
}

std::optional<Outcome> UpdateEngine::UpdateSystemPack() {
    QString name;
    QString state;
    try {
        IniFile ini = loadState();
        if (ini.exists()) {
            copyDistributionToDownload(ini);
            name =
                ini.readString(kDownload, QStringLiteral("SystemPack"), QStringLiteral("sysup1"));
            state =
                ini.readString(kDownload, QStringLiteral("SystemPackState"), QStringLiteral("0"));
        } else {
            ini.writeString(kDistribution, QStringLiteral("course"), FProcessId);
            ini.writeString(kDistribution, QStringLiteral("name"), QStringLiteral("sysup1"));
            ini.writeString(kDistribution, QStringLiteral("state"), QStringLiteral("0"));
            ini.writeString(kDownload, QStringLiteral("SystemPack"), QStringLiteral("sysup1"));
            ini.writeString(kDownload, QStringLiteral("SystemPackState"), QStringLiteral("0"));
            ini.writeString(kDownload, QStringLiteral("UserPack"), QStringLiteral("pack1"));
            ini.writeString(kDownload, QStringLiteral("UserPackState"), QStringLiteral("0"));
            saveOrThrow(ini);
            name = QStringLiteral("sysup1");
            state = QStringLiteral("0");
        }
    } catch (const Error& e) {
        return StartClient(e.message());
    }
    if (!name.startsWith(QLatin1Char('s')))
        return std::nullopt;
    return fetchPack(PackKind::System, name, state, "SystemPack");
}

Outcome UpdateEngine::UpdateUserPack() {
    QString name;
    QString state;
    try {
        IniFile ini = loadState();
        if (ini.exists())
            copyDistributionToDownload(ini);
        name = ini.readString(kDownload, QStringLiteral("UserPack"));
        state = ini.readString(kDownload, QStringLiteral("UserPackState"), QStringLiteral("0"));
    } catch (const Error& e) {
        return StartClient(e.message());
    }
    if (const auto done = fetchPack(PackKind::User, name, state, "UserPack"))
        return *done;
    return StartClient(QStringLiteral("no pack to fetch"));
}

std::optional<Outcome> UpdateEngine::fetchPack(PackKind kind, const QString& name,
                                               const QString& state, const char* packKey) {
    try {
        FTPClient->changeDirectory(QLatin1String("/pub/") + FNodeCode);
        m_listing = FTPClient->listDirectory();
    } catch (const Error& e) {
        return StartClient(e.message());
    }
    const std::optional<QString> wanted = wantedFile(kind, name, state);
    if (!wanted)
        return StartClient(
            QStringLiteral("\"%1\" in %2 has no decimal pack number").arg(name, stateFile()));
    const auto entry = std::find_if(m_listing.cbegin(), m_listing.cend(),
                                    [&](const FtpEntry& e) { return e.name == *wanted; });
    if (entry == m_listing.cend())
        return std::nullopt;

    m_progressMaximum = entry->size;
    m_progressReported = -1;
    emit progressMaximumChanged(entry->size);
    reportProgress(0);
    try {
        Download(*wanted, entry->size);
        if (!checkSignature(*wanted))
            return StartClient(QString());
        return WriteAfterDownload(QLatin1String(packKey), *wanted);
    } catch (const Error& e) {
        return StartClient(e.message());
    }
}

void UpdateEngine::Download(const QString& fileName, qint64 serverSize) {
    const QString folder = QDir(m_folder).filePath(QLatin1String(kPatchFolderName));
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("%1 cannot be created").arg(folder));
    emit promptChanged(QStringLiteral("下载补丁包: ") + fileName);

    const QString local = patchFile(fileName);
    const QFileInfo present(local);
    FtpClient::Mode mode = FtpClient::Mode::Fresh;
    if (present.exists()) {
        // A local file longer than the server's is no beginning of it: fetch it anew.
        if (present.isFile() && serverSize >= 0 && present.size() > serverSize) {
            if (!QFile::remove(local))
                throw Error(QStringLiteral("%1 cannot be replaced").arg(local));
        } else {
            mode = FtpClient::Mode::Resume;
        }
    }
    FTPClient->download(fileName, local, mode, [this](qint64 bytes) { reportProgress(bytes); });

    if (!m_settings.publicKey.isEmpty()) {
        const QString signatureName = fileName + QLatin1String(kSignatureSuffix);
        const QString signatureFile = patchFile(signatureName);
        if (QFileInfo::exists(signatureFile) && !QFile::remove(signatureFile))
            throw Error(QStringLiteral("%1 cannot be replaced").arg(signatureFile));
        const bool listed = std::any_of(m_listing.cbegin(), m_listing.cend(),
                                        [&](const FtpEntry& e) { return e.name == signatureName; });
        if (listed)
            FTPClient->download(signatureName, signatureFile, FtpClient::Mode::Fresh);
    }
    FTPClient->quit();
}

bool UpdateEngine::checkSignature(const QString& fileName) {
    if (m_settings.publicKey.isEmpty())
        return true;
    const QString pack = patchFile(fileName);
    const QString signaturePath = patchFile(fileName + QLatin1String(kSignatureSuffix));
    QFile signatureFile(signaturePath);
    QString fault;
    if (!signatureFile.open(QIODevice::ReadOnly)) {
        fault = QStringLiteral("the server has no signature %1%2").arg(fileName, kSignatureSuffix);
    } else {
        const QByteArray signature = decodeKeyText(signatureFile.read(4096), kSignatureSize);
        signatureFile.close();
        if (signature.isEmpty() || !verifyFile(pack, signature, m_settings.publicKey))
            fault = QStringLiteral("the signature of %1 does not match").arg(fileName);
    }
    if (fault.isEmpty())
        return true;
    // Never hand over, nor keep for resuming, a pack we cannot vouch for.
    QFile::remove(pack);
    QFile::remove(signaturePath);
    emit note(fault + QLatin1String(": pack deleted"));
    return false;
}

Outcome UpdateEngine::WriteAfterDownload(const QString& packKey, const QString& fileName) {
    IniFile ini = loadState();
    const QString name = recordedName(fileName);
    ini.writeString(kDistribution, QStringLiteral("course"), FProcessId);
    ini.writeString(kDistribution, QStringLiteral("name"), name);
    ini.writeString(kDistribution, QStringLiteral("state"), QStringLiteral("0"));
    ini.writeString(kDownload, packKey, name);
    ini.writeString(kDownload, packKey + QLatin1String("state"), QStringLiteral("1"));
    saveOrThrow(ini);
    if (!startProgram(kPatchProgramName))
        throw Error(QStringLiteral("the patch program cannot be started"));
    return Outcome::PatchStarted;
}

Outcome UpdateEngine::StartClient(const QString& reason) {
    if (!reason.isEmpty())
        emit note(reason);
    if (FTPClient)
        FTPClient->quit();
    return startProgram(kClientProgramName) ? Outcome::ClientStarted : Outcome::StartFailed;
}

bool UpdateEngine::startProgram(const char* name) {
    const QString program = QDir(m_folder).filePath(executableName(name));
    if (!QProcess::startDetached(program, {}, m_folder)) {
        emit note(QStringLiteral("%1 cannot be started").arg(program));
        return false;
    }
    m_started << program;
    return true;
}

void UpdateEngine::reportProgress(qint64 bytes) {
    // About a thousand steps per transfer are plenty for a progress bar.
    const qint64 step = qMax<qint64>(1, m_progressMaximum / 1000);
    if (bytes == m_progressReported)
        return;
    if (m_progressReported >= 0 && bytes < m_progressMaximum && bytes - m_progressReported < step)
        return;
    m_progressReported = bytes;
    emit progressChanged(bytes);
}

IniFile UpdateEngine::loadState() const {
    // An unreadable state file must not be taken for an empty one and overwritten.
    IniFile ini(stateFile());
    if (!ini.reload())
        throw Error(QStringLiteral("%1 cannot be read").arg(ini.path()));
    return ini;
}

QString UpdateEngine::stateFile() const {
    return QDir(m_folder).filePath(QLatin1String(kUpdateStateName));
}

QString UpdateEngine::patchFile(const QString& fileName) const {
    return QDir(m_folder).filePath(QLatin1String(kPatchFolderName) + QLatin1Char('/') + fileName);
}

} // namespace qel::updater

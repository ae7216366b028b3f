/*
 * Carries out one update run as a chain of steps: read the settings, log in to the FTP server, try
 * the system pack, then the user pack. A step that returns an outcome ends the chain, and an empty
 * optional passes control on. ConnectServer has to come first, since it fills the settings, node
 * code and connection that the later steps share. A pack goes through fetchPack: signature,
 * transfer, check, state file, patch program. Errors thrown during the pack steps are caught there
 * and turned into a start of the client, while configuration errors start no program.
 */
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
const QString kResumeSection = QStringLiteral("Server");

// Gives "QELPatch.exe" on Windows and plain "QELPatch" elsewhere.
QString executableName(const char* name) {
#ifdef Q_OS_WIN
    return QLatin1String(name) + QLatin1String(".exe");
#else
    return QLatin1String(name);
#endif
}

// Turns a failed save into an Error, so the catch blocks of the steps handle it like a failed
// transfer and no step goes on with a state that was not stored.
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
    // Each step is tried only if the one before it returned nothing. A system pack found on the
    // server therefore ends the run, and user packs wait for a later one.
    if (const auto done = ConnectServer())
        return *done;
    if (const auto done = UpdateSystemPack())
        return *done;
    return UpdateUserPack();
}

std::optional<Outcome> UpdateEngine::ConnectServer() {
    // Written as "course" into the state file, both when it is first created and after each
    // accepted pack.
    FProcessId = QString::number(QCoreApplication::applicationPid());
    try {
        m_settings = UpdaterSettings::load(m_folder);
    } catch (const ConfigError& e) {
        emit note(e.message());
        emit configurationError(QString::fromUtf8(kConfigErrorText));
        return Outcome::ConfigurationError;
    }
    // The server address and node code come from the client's own configuration file, not from the
    // updater's settings. Without a server the run stops here as a configuration error; an empty
    // node code is not checked.
    const IniFile config(m_settings.clientConfigPath);
    if (!config.readable()) {
        emit note(config.readError());
        emit configurationError(QString::fromUtf8(kConfigErrorText));
        return Outcome::ConfigurationError;
    }
    const QString server = config.readString(QStringLiteral("NODE"), QStringLiteral("SERVER"));
    FNodeCode = config.readString(QStringLiteral("NODE"), QStringLiteral("CODE"));
    if (server.isEmpty()) {
        emit note(
            QStringLiteral("no SERVER in section NODE of %1").arg(m_settings.clientConfigPath));
        emit configurationError(QString::fromUtf8(kConfigErrorText));
        return Outcome::ConfigurationError;
    }
    const QString settingsFile = QDir(m_folder).filePath(QLatin1String(kSettingsFileName));
    // These checks come before the connection is made, so a run that would have to refuse its
    // packs, or whose account file is readable by others, goes to the client without contacting
    // the server.
    if (m_settings.publicKey.isEmpty() && !m_settings.allowUnsigned)
        return StartClient(QStringLiteral("no PublicKey in %1: packs cannot be checked and are "
                                          "refused (see the installer's guide: qelpack keygen; "
                                          "AllowUnsigned=yes takes unsigned packs)")
                               .arg(settingsFile));
    if (m_settings.publicKey.isEmpty())
        emit note(QStringLiteral("warning: no PublicKey in %1 and AllowUnsigned=yes: packs are "
                                 "handed to the patch program without a signature check")
                      .arg(settingsFile));
    if (const QString fault = accountFileFault(); !fault.isEmpty())
        return StartClient(fault);

    emit promptChanged(QStringLiteral("连接服务器"));
    try {
        FTPClient = std::make_unique<FtpClient>(
            FtpOptions{server, m_settings.port, m_settings.netrcPath, m_settings.passive,
                       m_settings.timeoutSeconds, m_settings.tls, m_settings.tlsCaFile});
        FTPClient->connectAndLogin();
    } catch (const Error& e) {
        return StartClient(e.message());
    }
    emit promptChanged(QStringLiteral("连接成功"));
    return std::nullopt;
}

QString UpdateEngine::accountFileFault() const {
    // The file holds the FTP password: one that others can read is not used.
    const QFileInfo netrc(m_settings.netrcPath);
    // Mode 0640 has the group read bit and is refused, 0600 passes. A file that does not exist
    // gives no fault here.
    if (netrc.exists() && (netrc.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
        return QStringLiteral("%1 holds the FTP password and others may read it: not used; "
                              "make it readable by its owner alone (chmod 600 %1)")
            .arg(m_settings.netrcPath);
    return {};
}

void UpdateEngine::copyDistributionToDownload(IniFile& state) {
    // The patch program reports through "Distribution"; "Download" is what we choose from.
    const QString name = state.readString(kDistribution, QStringLiteral("name"));
    const QString value =
        state.readString(kDistribution, QStringLiteral("state"), QStringLiteral("0"));
    QString key;
    PackKind kind;
    // The first letter decides the kind and so the key to update: "sysup4" goes to SystemPack,
    // "pack4" to UserPack. With another first letter, or no name, the state stays untouched and is
    // not saved.
    if (name.startsWith(QLatin1Char('s'))) {
        key = QStringLiteral("SystemPack");
        kind = PackKind::System;
    } else if (name.startsWith(QLatin1Char('p'))) {
        key = QStringLiteral("UserPack");
        kind = PackKind::User;
    } else {
        return;
    }
    // A pack older than the one recorded as current would be fetched and applied
    // again: the record only ever moves forward.
    const std::optional<qint64> reported = packNumber(kind, name);
    const std::optional<qint64> current = packNumber(kind, state.readString(kDownload, key));
    // With sysup6 recorded as current, a report of sysup4 is dropped because 4 < 6. An equal
    // number goes through, which is how the reported state of the current pack reaches "Download".
    // If either name has no number the comparison is skipped and the reported name is taken.
    if (reported && current && *reported < *current) {
        emit note(QStringLiteral("%1 reports %2, older than the current %3: kept at %3")
                      .arg(state.path(), name, state.readString(kDownload, key)));
        return;
    }
    state.writeString(kDownload, key, name);
    state.writeString(kDownload, key + QLatin1String("State"), value);
    saveOrThrow(state);
}

// Returns nothing when the user pack should be tried next: the recorded name is not a system pack,
// or fetchPack did not find the wanted file on the server.
std::optional<Outcome> UpdateEngine::UpdateSystemPack() {
    QString name;
    QString state;
    try {
        IniFile ini = loadState();
        if (ini.exists()) {
            // Every state file this program writes names the system pack; one that does
            // not is damaged, and starting over from the first pack would apply it again.
            if (!ini.valueExists(kDownload, QStringLiteral("SystemPack")))
                return StartClient(QStringLiteral("%1 is damaged (no [Download] SystemPack): "
                                                  "nothing is fetched; repair it")
                                       .arg(ini.path()));
            copyDistributionToDownload(ini);
            name =
                ini.readString(kDownload, QStringLiteral("SystemPack"), QStringLiteral("sysup1"));
            state =
                ini.readString(kDownload, QStringLiteral("SystemPackState"), QStringLiteral("0"));
        } else {
            // First run: both kinds start at their first pack with state 0. Saving before anything
            // is fetched means UpdateUserPack and WriteAfterDownload load a file that already has
            // both entries.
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
        // Loaded again instead of being handed over from UpdateSystemPack. Copying the same
        // "Distribution" entry a second time gives the same "Download" values, so the repeated
        // call does no harm.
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
        // An absolute path, so the second call, for the user pack, reaches the same folder from
        // wherever the first one left the connection. The listing is kept in m_listing because
        // fetchSignature searches it too.
        FTPClient->changeDirectory(QLatin1String("/pub/") + FNodeCode);
        m_listing = FTPClient->listDirectory();
    } catch (const Error& e) {
        return StartClient(e.message());
    }
    const std::optional<QString> wanted = wantedFile(kind, name, state);
    // Two kinds of "nothing" are kept apart: a name from which no file can be worked out ends the
    // run with the client, while a file the server does not list lets the next step follow.
    if (!wanted)
        return StartClient(
            QStringLiteral("\"%1\" in %2 has no decimal pack number").arg(name, stateFile()));
    const auto entry = std::find_if(m_listing.cbegin(), m_listing.cend(),
                                    [&](const FtpEntry& e) { return e.name == *wanted; });
    if (entry == m_listing.cend())
        return std::nullopt;

    m_progressMaximum = entry->size;
    // -1 means nothing reported yet, so the 0 below is sent. The maximum goes out before it
    // because the window scales progress values by it.
    m_progressReported = -1;
    emit progressMaximumChanged(entry->size);
    reportProgress(0);
    try {
        // The reason is empty because refusePack has already emitted its note; StartClient would
        // otherwise report twice.
        if (!Download(*entry) || !checkSignature(*wanted))
            return StartClient(QString());
        return WriteAfterDownload(QLatin1String(packKey), *wanted);
    } catch (const Error& e) {
        return StartClient(e.message());
    }
}

bool UpdateEngine::Download(const FtpEntry& entry) {
    const QString& fileName = entry.name;
    const QString folder = QDir(m_folder).filePath(QLatin1String(kPatchFolderName));
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("%1 cannot be created").arg(folder));
    emit promptChanged(QStringLiteral("下载补丁包: ") + fileName);
    if (!fetchSignature(fileName))
        return false;

    const QString local = patchFile(fileName);
    const QString recordFile = resumeRecord(fileName);
    const QFileInfo present(local);
    FtpClient::Mode mode = FtpClient::Mode::Fresh;
    if (present.exists()) {
        // A partial file continues only the pack it began: one replaced on the server
        // since (another size or time), or a local file longer than the server's, is
        // fetched anew. A partial file without a record (an older updater's) resumes.
        const IniFile record(recordFile);
        const bool replaced =
            record.exists() &&
            (record.readString(kResumeSection, QStringLiteral("Size")) !=
                 QString::number(entry.size) ||
             record.readString(kResumeSection, QStringLiteral("Modified")) != entry.modified);
        // Example with 1000 bytes on the server: a local file of 400 bytes with a matching record
        // is resumed, one of 1200 bytes is removed and fetched anew. A negative server size
        // switches off the length comparison, leaving the record alone to decide.
        if (replaced || (present.isFile() && entry.size >= 0 && present.size() > entry.size)) {
            if (!QFile::remove(local))
                throw Error(QStringLiteral("%1 cannot be replaced").arg(local));
        } else {
            mode = FtpClient::Mode::Resume;
        }
    }
    // Written after the old file is gone and before the transfer starts. An interrupted transfer
    // then leaves its bytes beside a record that describes them; written earlier, the record could
    // pair the old pack's bytes with the new pack's size and time.
    IniFile record(recordFile);
    record.writeString(kResumeSection, QStringLiteral("Size"), QString::number(entry.size));
    record.writeString(kResumeSection, QStringLiteral("Modified"), entry.modified);
    saveOrThrow(record);

    // A version 2 or 3 signature is checked on the bytes as they reach the file, from
    // the first one on disk.
    m_hasher.reset();
    FtpClient::Written written;
    // Stays without a hasher for version 1 signatures and when no key is set; checkSignature then
    // reads the whole file or skips the check. The callback uses m_hasher directly, so the hasher
    // must exist until download() returns.
    if (m_signature && m_signature->version >= 2) {
        m_hasher = std::make_unique<FollowingHasher>(local, m_signature->version);
        written = [this](qint64 bytes) { m_hasher->grown(bytes); };
    }
    FTPClient->download(
        fileName, local, mode, [this](qint64 bytes) { reportProgress(bytes); }, written);
    // The connection can end here: after Download, each path through fetchPack returns an outcome,
    // so no later step needs it.
    FTPClient->quit();
    return true;
}

bool UpdateEngine::fetchSignature(const QString& fileName) {
    // The signature comes before the pack: its version says how the pack is hashed
    // while it arrives, and a pack without one is not fetched at all.
    m_signature.reset();
    // Without a key m_signature stays empty. ConnectServer lets a run get this far without one
    // only if AllowUnsigned is set.
    if (m_settings.publicKey.isEmpty())
        return true;
    const QString signatureName = fileName + QLatin1String(kSignatureSuffix);
    const QString signatureFile = patchFile(signatureName);
    // An old signature is removed first, so the one read below is the one just fetched and not a
    // leftover of an earlier run.
    if (QFileInfo::exists(signatureFile) && !QFile::remove(signatureFile))
        throw Error(QStringLiteral("%1 cannot be replaced").arg(signatureFile));
    const bool listed = std::any_of(m_listing.cbegin(), m_listing.cend(),
                                    [&](const FtpEntry& e) { return e.name == signatureName; });
    if (!listed)
        return refusePack(fileName,
                          QStringLiteral("the server has no signature %1").arg(signatureName));
    FTPClient->download(signatureName, signatureFile, FtpClient::Mode::Fresh);
    QFile file(signatureFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: %2").arg(signatureFile, file.errorString()));
    // At most 4096 bytes are read, however long the server's file is.
    m_signature = readSignatureText(file.read(4096));
    if (!m_signature)
        return refusePack(fileName,
                          QStringLiteral("the signature of %1 does not match").arg(fileName));
    return true;
}

bool UpdateEngine::checkSignature(const QString& fileName) {
    if (m_settings.publicKey.isEmpty())
        return true;
    const QString pack = patchFile(fileName);
    // m_signature can be dereferenced here: with a key set, fetchSignature returned true only
    // after it had read a signature. The size passed to verify() is that of the finished file on
    // disk.
    const bool good = m_hasher ? m_hasher->verify(QFileInfo(pack).size(), m_signature->signature,
                                                  m_settings.publicKey)
                               : verifyFile(pack, *m_signature, m_settings.publicKey);
    m_hasher.reset();
    return good ||
           refusePack(fileName, QStringLiteral("the signature of %1 does not match").arg(fileName));
}

// Returns false in each case, so callers can return its result directly as their own refusal. It
// also serves before the pack is fetched, when what it deletes is a partial file from an earlier
// run.
bool UpdateEngine::refusePack(const QString& fileName, const QString& fault) {
    // Never hand over, nor keep for resuming, a pack we cannot vouch for.
    m_hasher.reset();
    QFile::remove(patchFile(fileName));
    QFile::remove(resumeRecord(fileName));
    QFile::remove(patchFile(fileName + QLatin1String(kSignatureSuffix)));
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
    // Saved before the patch program starts, so that program finds this pack named in the state
    // file. If saving fails, the Error reaches fetchPack and the client is started instead.
    saveOrThrow(ini);
    if (!startProgram(kPatchProgramName))
        throw Error(QStringLiteral("the patch program cannot be started"));
    return Outcome::PatchStarted;
}

Outcome UpdateEngine::StartClient(const QString& reason) {
    if (!reason.isEmpty())
        emit note(reason);
    // Null when the run ends before the connection was set up, for example for a missing key or an
    // account file that others can read.
    if (FTPClient)
        FTPClient->quit();
    return startProgram(kClientProgramName) ? Outcome::ClientStarted : Outcome::StartFailed;
}

bool UpdateEngine::startProgram(const char* name) {
    const QString program = QDir(m_folder).filePath(executableName(name));
    // Detached, so the program keeps running after the updater exits, with the program folder as
    // its working directory. Only a successful start is added to m_started.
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
    // For 50,000,000 bytes the step is 50,000: after 0, a report of 30,000 is held back and 60,000
    // goes out. A value at or above the maximum is not held back, so the bar reaches its end even
    // if the last piece is smaller than a step.
    if (m_progressReported >= 0 && bytes < m_progressMaximum && bytes - m_progressReported < step)
        return;
    m_progressReported = bytes;
    emit progressChanged(bytes);
}

IniFile UpdateEngine::loadState() const {
    // An unreadable state file must not be taken for an empty one and overwritten.
    IniFile ini(stateFile());
    if (!ini.readable())
        throw Error(ini.readError());
    return ini;
}

QString UpdateEngine::stateFile() const {
    return QDir(m_folder).filePath(QLatin1String(kUpdateStateName));
}

QString UpdateEngine::resumeRecord(const QString& fileName) const {
    // Beside a partial pack, hidden: the server's size and time of the pack it began.
    return patchFile(QLatin1Char('.') + fileName + QLatin1String(".resume"));
}

QString UpdateEngine::patchFile(const QString& fileName) const {
    return QDir(m_folder).filePath(QLatin1String(kPatchFolderName) + QLatin1Char('/') + fileName);
}

} // namespace qel::updater

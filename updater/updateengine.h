#pragma once

#include "core/inifile.h"
#include "ftpclient.h"
#include "packnames.h"
#include "packsignature.h"
#include "updatersettings.h"

#include <memory>
#include <optional>
#include <QObject>
#include <QStringList>

namespace qel::updater {

// How a run ended; also the exit status of `updater --batch`.
enum class Outcome {
    ClientStarted = 0,
    ConfigurationError = 2,
    StartFailed = 3, // the client program could not be started
    PatchStarted = 10,
};

inline constexpr const char* kUpdateStateName = "update.ini";
inline constexpr const char* kPatchFolderName = "patch";
inline constexpr const char* kPatchProgramName = "QELPatch";
inline constexpr const char* kClientProgramName = "QELClient2";
inline constexpr const char* kConfigErrorText = "配置文件错误，请联系管理员！";

// One update run: connect to the update server, fetch the next system or user pack,
// and start either the patch program or the client, exactly one of them. The window
// and the batch mode both drive this class; run() blocks, so the window calls it on a
// worker thread and shows what the signals report.
class UpdateEngine : public QObject {
    Q_OBJECT
public:
    explicit UpdateEngine(QString programFolder, QObject* parent = nullptr);
    ~UpdateEngine() override;

    Outcome run();

    // The programs this run started (full paths), for whoever needs to check.
    QStringList startedPrograms() const { return m_started; }

signals:
    void promptChanged(const QString& text);
    void progressMaximumChanged(qint64 bytes);
    void progressChanged(qint64 bytes);
    // Notes for standard error: why the client was started, unsafe settings.
    void note(const QString& text);
    // The installation is broken; `text` is for the user.
    void configurationError(const QString& text);

private:
    // Each step returns the outcome once a program was started (or the run must stop),
    // nothing when the next step is to follow.
    std::optional<Outcome> ConnectServer();
    std::optional<Outcome> UpdateSystemPack();
    Outcome UpdateUserPack();
    std::optional<Outcome> fetchPack(PackKind kind, const QString& name, const QString& state,
                                     const char* packKey);
    // False when the pack is refused before it is fetched (no usable signature).
    bool Download(const FtpEntry& entry);
    bool fetchSignature(const QString& fileName);
    bool checkSignature(const QString& fileName);
    bool refusePack(const QString& fileName, const QString& fault);
    Outcome WriteAfterDownload(const QString& packKey, const QString& fileName);
    Outcome StartClient(const QString& reason);

    void copyDistributionToDownload(IniFile& state);
    IniFile loadState() const;
    QString stateFile() const;
    QString patchFile(const QString& fileName) const;
    QString resumeRecord(const QString& fileName) const;
    bool startProgram(const char* name);
    QString accountFileFault() const;
    void reportProgress(qint64 bytes);

    const QString m_folder;
    UpdaterSettings m_settings;
    QString FProcessId;
    QString FNodeCode;
    std::unique_ptr<FtpClient> FTPClient;
    QList<FtpEntry> m_listing;
    qint64 m_progressMaximum = 0;
    qint64 m_progressReported = -1;
    QStringList m_started;
    // The pack's signature when one is checked, and the hash of its bytes so far.
    std::optional<PackSignature> m_signature;
    std::unique_ptr<FollowingHasher> m_hasher;
};

} // namespace qel::updater

#pragma once

#include "testsupport.h"
#include "updateengine.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qel::updater::test {

inline constexpr const char* kFtpUser = "qelupdate";
inline constexpr const char* kFtpPassword = "pa ss#word";
inline constexpr const char* kNode = "07";

// A real FTP server (pyftpdlib) on 127.0.0.1 and a free port, serving a temporary root.
class FtpTestServer {
public:
    struct Options {
        int dropAfter = 0;  // cut every download after this many bytes
        int shortAfter = 0; // end every download after this many bytes, as if complete
        int rate = 0;       // bytes a second, for downloads slow enough to watch
        QString root;       // serve this folder instead of a fresh one
        bool tls = false;   // FTP over TLS only, with a certificate of its own (certificate())
    };
    FtpTestServer();
    explicit FtpTestServer(Options options);
    ~FtpTestServer();

    int port() const { return m_port; }
    // The PEM file of the TLS server's self-signed certificate (and key).
    QString certificate() const { return m_tempRoot.filePath(QStringLiteral("server.pem")); }
    QString root() const { return m_rootPath; }
    // Puts a file into /pub/<node>/ and returns its content.
    QByteArray put(const QString& name, const QByteArray& content, const QString& node = kNode);

private:
    QTemporaryDir m_tempRoot;
    QString m_rootPath;
    QProcess m_process;
    int m_port = 0;
};

// A program folder of one test case (QEL_HOME points at it) with the stand-in patch
// program and client: both append their name to "started.log" there.
class Installation {
public:
    Installation();

    QString path() const { return m_folder.path(); }
    QString file(const QString& name) const { return m_folder.file(name); }

    void writeClientConfig(const QString& server, const QString& code = kNode);
    void writeNetrc(const QString& machine = QStringLiteral("127.0.0.1"),
                    const QString& password = kFtpPassword);
    // Settings in updater.ini, section "Update"; the port of the test server first.
    void writeSettings(const QMap<QString, QString>& values);
    void writeState(const QString& iniText); // update.ini as given
    // Ready to run against `server`: client configuration, account and port; unsigned
    // packs taken unless `settings` names PublicKey or AllowUnsigned.
    void pointAt(const FtpTestServer& server, QMap<QString, QString> settings = {});

    QString state(const QString& section, const QString& key) const; // from update.ini
    QByteArray patchFile(const QString& name) const;                 // empty when missing
    bool hasPatchFile(const QString& name) const;
    // Waits (bounded) until the stand-ins have written `count` lines, then returns them.
    QStringList startedLog(int count) const;

private:
    qel::test::ProgramFolder m_folder;
};

// What one engine run reported.
struct RunResult {
    Outcome outcome = Outcome::StartFailed;
    QStringList prompts;
    QStringList notes;
    QStringList configurationErrors;
    QStringList started; // program names without folder
    qint64 progressMaximum = -1;
    qint64 lastProgress = -1;
};
RunResult runEngine(const QString& folder);

QByteArray randomBytes(int size);
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& content);
// A loopback port where nothing listens.
int closedPort();

} // namespace qel::updater::test

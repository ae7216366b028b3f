#pragma once

#include "core/errors.h"

#include <functional>
#include <QList>
#include <QString>

namespace qel::updater {

// The update server could not be reached, refused us, or a command or transfer failed.
class FtpError : public Error {
public:
    FtpError(const QString& message, int replyCode) : Error(message), m_replyCode(replyCode) {}
    int replyCode() const { return m_replyCode; } // the server's last reply, 0 when none

private:
    int m_replyCode;
};

struct FtpOptions {
    QString host;
    int port = 21;
    QString netrcFile; // the account: "machine <host> login <name> password <secret>"
    bool passive = false;
    int timeoutSeconds = 60;
    bool tls = false; // AUTH TLS on the control connection, PROT P on the data ones
    QString caFile;   // certificates to trust (PEM); empty: the system's
};

struct FtpEntry {
    QString name;
    qint64 size = -1;
    QString modified; // as the listing gives it (MLSD "modify", or LIST's date columns)
};

// Reads the entries of a directory listing: MLSD lines, or LIST lines in the Unix or
// the DOS style. Only plain files are returned.
QList<FtpEntry> parseMlsdListing(const QByteArray& text);
QList<FtpEntry> parseListListing(const QByteArray& text);

// An FTP session on libcurl: one control connection, kept open from the login to
// quit(). Every call blocks and throws FtpError when it fails.
class FtpClient {
public:
    explicit FtpClient(FtpOptions options);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    void connectAndLogin();
    // An absolute directory ("/pub/07"); later listings and downloads work there.
    void changeDirectory(const QString& directory);
    QList<FtpEntry> listDirectory();

    enum class Mode {
        Resume, // continue after the bytes already in the local file
        Fresh,  // the local file must not exist yet
    };
    // Called with the bytes of the local file so far (resumed bytes included).
    using Progress = std::function<void(qint64 bytes)>;
    // Called after each piece is written, with the bytes of the local file so far
    // (they can be read back from it at once: the file is written unbuffered).
    using Written = std::function<void(qint64 bytes)>;
    void download(const QString& name, const QString& localPath, Mode mode,
                  const Progress& progress = {}, const Written& written = {});

    // Sends QUIT and closes the connection; later calls fail.
    void quit();
    bool isOpen() const { return m_curl != nullptr; }

private:
    struct Transfer;
    void prepare(const QByteArray& url);
    void perform(const QString& what);
    QByteArray urlOf(const QString& fileName) const;

    FtpOptions m_options;
    QByteArray m_baseUrl;   // ftp://host:port
    QByteArray m_directory; // encoded path of the current directory, with a leading "/%2F"
    QByteArray m_caFile;
    void* m_curl = nullptr;
    char m_errorBuffer[256] = {};
};

} // namespace qel::updater

/*
 * Drives one libcurl handle through login, folder change, listing and download, and parses the
 * listings the server sends. Every request follows the same path: prepare resets the handle and
 * sets the common options, the caller adds its own, and perform runs the request and turns a
 * libcurl error into an FtpError. The current folder is only an encoded path in m_directory that
 * becomes part of each URL, so changeDirectory has to succeed before a listing or download can
 * work there. After quit the handle is gone and prepare throws.
 */
#include "ftpclient.h"

#include "packnames.h"

#include <curl/curl.h>
#include <mutex>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace qel::updater {

namespace {

CURL* handle(void* p) {
    return static_cast<CURL*>(p);
}

// libcurl's global setup has to precede the first handle. call_once keeps it to one run per
// process, even when clients are constructed on several threads.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl aborts a transfer when the callback returns a count other than the one delivered, so the
// full size is returned.
size_t appendToBuffer(char* data, size_t size, size_t count, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(data, qsizetype(size * count));
    return size * count;
}

// Accepts both CRLF and LF line ends and drops empty lines: "a\r\n\r\nb" gives "a" and "b".
QList<QByteArray> lines(const QByteArray& text) {
    QList<QByteArray> result;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            result << line;
    }
    return result;
}

// Both parsers add entries through here, so a listed name with a path separator or control
// character is left out without an error.
void addEntry(QList<FtpEntry>& entries, const QString& name, qint64 size, const QString& modified) {
    if (isPlainFileName(name))
        entries << FtpEntry{name, size, modified};
}

} // namespace

QList<FtpEntry> parseMlsdListing(const QByteArray& text) {
    // "type=file;size=300000;modify=20261218141152; sysup1.zip": the facts end at the
    // first space, the name is everything after it.
    QList<FtpEntry> entries;
    for (const QByteArray& line : lines(text)) {
        const int space = line.indexOf(' ');
        if (space < 0)
            continue;
        bool isFile = false;
        // Stays -1 when the line has no size fact, which tells an unknown size from an empty file.
        qint64 size = -1;
        QString modified;
        // Facts may come in any order, and their names are compared in lower case.
        // "type=file;size=300000;" splits into three pieces; the last is empty, has no '=' and is
        // skipped.
        for (const QByteArray& fact : line.left(space).split(';')) {
            const int eq = fact.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray name = fact.left(eq).toLower();
            const QByteArray value = fact.mid(eq + 1);
            if (name == "type")
                isFile = value.toLower() == "file";
            else if (name == "size")
                size = value.toLongLong();
            else if (name == "modify")
                modified = QString::fromLatin1(value);
        }
        if (isFile)
            addEntry(entries, QString::fromUtf8(line.mid(space + 1)), size, modified);
    }
    return entries;
}

// The leading '-' admits regular files only, so directories ("d") and links ("l") do not match.
// The size is the number directly before the date: in the Unix sample the link count 1 is passed
// over because "owner" is no month and day. A DOS directory has "<DIR>" where the digits must
// stand and does not match either.
QList<FtpEntry> parseListListing(const QByteArray& text) {
    // "-rw-r--r--   1 owner group   300000 Dec 18 14:11 sysup1.zip" (the group may be
    // missing) and "12-18-26  02:11PM   300000 sysup1.zip".
    static const QRegularExpression unixLine(QStringLiteral(
        R"(^-\S*\s+.*?\s(\d+)\s+([A-Za-z]{3}\s+\d{1,2}\s+(?:\d{1,2}:\d{2}|\d{4}))\s(.+)$)"));
    static const QRegularExpression dosLine(QStringLiteral(
        R"(^(\d{1,2}-\d{1,2}-\d{2,4}\s+\d{1,2}:\d{2}\s*(?:[AaPp][Mm])?)\s+(\d+)\s+(.+)$)"));
    QList<FtpEntry> entries;
    for (const QByteArray& line : lines(text)) {
        const QString row = QString::fromUtf8(line);
        QRegularExpressionMatch m = unixLine.match(row);
        if (m.hasMatch()) {
            addEntry(entries, m.captured(3), m.captured(1).toLongLong(), m.captured(2));
            continue;
        }
        // The DOS style puts the date before the size, so captures 1 and 2 swap roles compared
        // with the Unix style.
        m = dosLine.match(row);
        if (m.hasMatch())
            addEntry(entries, m.captured(3), m.captured(2).toLongLong(), m.captured(1));
    }
    return entries;
}

// State for the two libcurl callbacks, which are static because libcurl takes plain function
// pointers and hands this object back as userdata. It lives on the stack of download, so its
// pointers are good only while that call runs; the reset in the next prepare removes them from the
// handle.
struct FtpClient::Transfer {
    QFile* file = nullptr;
    qint64 offset = 0;
    const Progress* progress = nullptr;
    const Written* written = nullptr;
    qint64 size = 0; // of the local file

    static size_t write(char* data, size_t size, size_t count, void* userdata) {
        auto* t = static_cast<Transfer*>(userdata);
        const qint64 n = qint64(size * count);
        // A short write, for example on a full disk, returns a count that differs from the one
        // delivered; libcurl then fails the request and perform throws.
        if (t->file->write(data, n) != n)
            return 0; // aborts the transfer
        t->size += n;
        if (t->written && *t->written)
            (*t->written)(t->size);
        return size_t(n);
    }
    // libcurl counts only the bytes of this transfer, so the resumed part is added: 1000 bytes on
    // disk and 500 received report 1500. Any result but 0 would abort the transfer.
    static int report(void* userdata, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
        auto* t = static_cast<Transfer*>(userdata);
        if (t->progress && *t->progress)
            (*t->progress)(t->offset + now);
        return 0;
    }
};

// The host is checked before the handle is created. A constructor that throws runs no destructor,
// so a handle made earlier would not be freed.
FtpClient::FtpClient(FtpOptions options) : m_options(std::move(options)) {
    initCurlOnce();
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(m_options.host, QUrl::StrictMode);
    url.setPort(m_options.port);
    if (m_options.host.trimmed().isEmpty() || !url.isValid() || !url.userInfo().isEmpty())
        throw FtpError(QStringLiteral("not a server name: \"%1\"").arg(m_options.host), 0);
    m_baseUrl = url.toEncoded();
    m_caFile = QFile::encodeName(m_options.caFile);
    m_curl = curl_easy_init();
    if (!m_curl)
        throw FtpError(QStringLiteral("libcurl cannot start a session"), 0);
}

FtpClient::~FtpClient() {
    quit();
}

// Must come first in every request, because the reset also discards options the caller has already
// set.
void FtpClient::prepare(const QByteArray& url) {
    if (!m_curl)
        throw FtpError(QStringLiteral("the connection to the server is closed"), 0);
    CURL* c = handle(m_curl);
    // Reset clears the options of the last request; the open connection stays.
    curl_easy_reset(c);
    // Emptied so that perform cannot quote a message left from an earlier request.
    m_errorBuffer[0] = '\0';
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process and
    // is unsuitable with threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Straight to the update server, whatever proxy the environment names.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    // Takes the account from the netrc file alone and ignores any login in the URL.
    curl_easy_setopt(c, CURLOPT_NETRC, long(CURL_NETRC_REQUIRED));
    const QByteArray netrc = QFile::encodeName(m_options.netrcFile);
    curl_easy_setopt(c, CURLOPT_NETRC_FILE, netrc.constData()); // copied by libcurl
    // Changes to the folder with one CWD for the whole path instead of one per segment.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    // "-" selects active mode with this machine's default address; a null pointer selects passive
    // mode.
    curl_easy_setopt(c, CURLOPT_FTPPORT, m_options.passive ? nullptr : "-");
    // No hanging forever on a dead server: the client must still start.
    const long timeout = m_options.timeoutSeconds;
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    // This option counts in milliseconds, the others in seconds: 60 becomes 60000.
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, timeout * 1000);
    // Together with the next option this ends a transfer that stays below one byte per second for
    // the timeout. The total duration has no limit, so a slow but moving download continues.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024);
    if (m_options.tls) {
        // Never falls back to plain FTP: the account and the packs stay encrypted.
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        if (!m_caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, m_caFile.constData());
    }
}

void FtpClient::perform(const QString& what) {
    const CURLcode rc = curl_easy_perform(handle(m_curl));
    if (rc == CURLE_OK)
        return;
    // Stays 0 when the server sent no reply. listDirectory relies on this code to decide whether
    // to try the second command.
    long reply = 0;
    curl_easy_getinfo(handle(m_curl), CURLINFO_RESPONSE_CODE, &reply);
    // The code says what failed; the buffer holds the first complaint of the request,
    // which can be an earlier, harmless one (active mode logs one on every transfer).
    QString detail = QString::fromUtf8(curl_easy_strerror(rc));
    const QString first = QString::fromUtf8(m_errorBuffer);
    if (!first.isEmpty() && first != detail)
        detail += QStringLiteral(" (%1)").arg(first);
    throw FtpError(QStringLiteral("%1: %2").arg(what, detail), int(reply));
}

// Encoding keeps characters such as '#' or '?' part of the name: "a b#.zip" becomes
// "a%20b%23.zip". Before changeDirectory has succeeded, m_directory is empty and the URL points
// into the login folder.
QByteArray FtpClient::urlOf(const QString& fileName) const {
    return m_baseUrl + m_directory + '/' + QUrl::toPercentEncoding(fileName);
}

void FtpClient::connectAndLogin() {
    if (!QFile::exists(m_options.netrcFile))
        throw FtpError(QStringLiteral("no FTP account: %1 is missing").arg(m_options.netrcFile), 0);
    prepare(m_baseUrl + '/');
    // Asks for no data, so the request only logs in; the handle keeps the connection for the next
    // one.
    curl_easy_setopt(handle(m_curl), CURLOPT_NOBODY, 1L);
    perform(QStringLiteral("connect to %1").arg(QString::fromUtf8(m_baseUrl)));
}

// "/pub/07" becomes "/%2Fpub/07". Empty segments are skipped, so doubled or trailing slashes do
// not matter, while "." and ".." are refused.
void FtpClient::changeDirectory(const QString& directory) {
    // "/%2F" makes the path absolute; each segment is encoded on its own.
    QByteArray path = "/%2F";
    const QStringList segments = directory.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < segments.size(); ++i) {
        if (!isPlainFileName(segments[i]))
            throw FtpError(QStringLiteral("not a folder name: \"%1\"").arg(directory), 0);
        path += (i ? "/" : "") + QUrl::toPercentEncoding(segments[i]);
    }
    prepare(m_baseUrl + path + '/');
    curl_easy_setopt(handle(m_curl), CURLOPT_NOBODY, 1L);
    perform(QStringLiteral("change to %1").arg(directory));
    // Stored only after the server accepted the folder; a failed change throws above and leaves
    // the previous folder in force.
    m_directory = path;
}

QList<FtpEntry> FtpClient::listDirectory() {
    QByteArray text;
    const auto list = [&](const char* command) {
        // Drops whatever a failed MLSD delivered, so that it cannot mix with the LIST output.
        text.clear();
        prepare(m_baseUrl + m_directory + '/');
        if (command)
            curl_easy_setopt(handle(m_curl), CURLOPT_CUSTOMREQUEST, command);
        curl_easy_setopt(handle(m_curl), CURLOPT_WRITEFUNCTION, &appendToBuffer);
        curl_easy_setopt(handle(m_curl), CURLOPT_WRITEDATA, &text);
        perform(QStringLiteral("list the folder"));
    };
    try {
        list("MLSD"); // exact names and sizes
        return parseMlsdListing(text);
    } catch (const FtpError& e) {
        // Replies 500 to 504 reject the command itself, so plain LIST is worth a try. Others, such
        // as 550 for a refused folder or 0 for a lost connection, would not be cured by it and go
        // to the caller.
        if (e.replyCode() < 500 || e.replyCode() > 504)
            throw;
    }
    list(nullptr); // the server does not know MLSD
    return parseListListing(text);
}

void FtpClient::download(const QString& name, const QString& localPath, Mode mode,
                         const Progress& progress, const Written& written) {
    QFile file(localPath);
    // Unbuffered: libcurl hands over large pieces, each goes to the file as it is.
    const QIODevice::OpenMode how = QIODevice::WriteOnly | QIODevice::Unbuffered |
                                    (mode == Mode::Resume ? QIODevice::Append : QIODevice::NewOnly);
    if (!file.open(how))
        throw FtpError(QStringLiteral("%1: %2").arg(localPath, file.errorString()), 0);
    // Append creates a missing file, so resuming without one starts at 0 and fetches everything.
    const qint64 offset = mode == Mode::Resume ? file.size() : 0;
    Transfer transfer{&file, offset, &progress, &written, offset};

    prepare(urlOf(name));
    CURL* c = handle(m_curl);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    // libcurl leaves progress calls off by default; without this, report would not run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::report);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    if (transfer.offset > 0)
        curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE, curl_off_t(transfer.offset));
    // When this throws, the bytes written so far stay in the local file, and a later call with
    // Mode::Resume continues after them.
    perform(QStringLiteral("download %1").arg(name));
    if (!file.flush())
        throw FtpError(QStringLiteral("%1: %2").arg(localPath, file.errorString()), 0);
    // Reports the final size once more, however long ago libcurl last called report.
    if (progress)
        progress(file.size());
}

// Clearing the pointer makes a second call do nothing, so the destructor may follow an explicit
// quit.
void FtpClient::quit() {
    if (m_curl) {
        curl_easy_cleanup(handle(m_curl)); // sends QUIT on the open connection
        m_curl = nullptr;
    }
}

} // namespace qel::updater

/*
 * Supplies the fixtures for tests that run the real UpdateEngine against a local FTP server. A
 * test puts packs into the FtpTestServer, lets an Installation write the configuration, account
 * and port into its own folder, and passes that folder to runEngine, which gathers the engine's
 * signals into a RunResult. Afterwards the Installation reads back what the run left on disk.
 * pointAt needs a constructed server, because the port is known only once the Python process has
 * reported it.
 */
#include "updatertestsupport.h"

#include "core/inifile.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <sys/socket.h>
#include <unistd.h>

namespace qel::updater::test {

FtpTestServer::FtpTestServer() : FtpTestServer(Options{}) {}

FtpTestServer::FtpTestServer(Options options)
    : m_rootPath(options.root.isEmpty() ? m_tempRoot.path() : options.root) {
    // Creates the root too if it is missing, so a caller may name a folder that does not exist
    // yet.
    QDir(m_rootPath).mkpath(QStringLiteral("pub/%1").arg(QLatin1String(kNode)));
    QStringList args{QStringLiteral(UPDATER_TEST_FTPSERVER),
                     QStringLiteral("--root"),
                     m_rootPath,
                     QStringLiteral("--user"),
                     QLatin1String(kFtpUser),
                     QStringLiteral("--password"),
                     QLatin1String(kFtpPassword)};
    if (options.dropAfter > 0)
        args << QStringLiteral("--drop-after") << QString::number(options.dropAfter);
    if (options.shortAfter > 0)
        args << QStringLiteral("--short-after") << QString::number(options.shortAfter);
    if (options.rate > 0)
        args << QStringLiteral("--rate") << QString::number(options.rate);
    // The PEM path lies in this object's own temporary folder, even when options.root names
    // another folder to serve.
    if (options.tls)
        args << QStringLiteral("--tls") << certificate();
    // Standard error goes straight to the test output, which leaves standard output to the port
    // line parsed below.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(10000))
        throw Error(QStringLiteral("the FTP test server does not start: ") +
                    m_process.errorString());
    // The server prints its port once it listens.
    const QDeadlineTimer deadline(30000);
    QByteArray out;
    // The line may arrive in pieces, so output is collected up to a newline. A server that exits
    // early ends the wait at once instead of using up the 30 seconds.
    while (!out.contains('\n') && !deadline.hasExpired() &&
           m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        out += m_process.readAllStandardOutput();
    }
    // Without a newline, indexOf gives -1 and left returns an empty array, so a half-received port
    // is refused rather than read as a shorter number.
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("PORT "))
        throw Error(QStringLiteral("the FTP test server did not report its port (python3-pyftpdlib "
                                   "installed?)"));
    // "PORT 40123" gives 40123: the prefix with its space is five characters.
    m_port = line.mid(5).toInt();
}

FtpTestServer::~FtpTestServer() {
    m_process.kill();
    // The process must be gone before the members are destroyed, since m_tempRoot then deletes the
    // folder it serves.
    m_process.waitForFinished(5000);
}

QByteArray FtpTestServer::put(const QString& name, const QByteArray& content, const QString& node) {
    const QString folder = QDir(m_rootPath).filePath(QStringLiteral("pub/") + node);
    QDir().mkpath(folder);
    writeFile(QDir(folder).filePath(name), content);
    return content;
}

Installation::Installation() {
    for (const char* program : {kPatchProgramName, kClientProgramName}) {
        const QString path = file(QLatin1String(program));
        // The script finds its folder from $0, so the log lands beside it whatever the working
        // directory. Each start appends one line, so repeated starts can be counted.
        writeFile(path, QStringLiteral("#!/bin/sh\necho %1 >> \"$(dirname \"$0\")/started.log\"\n")
                            .arg(QLatin1String(program))
                            .toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void Installation::writeClientConfig(const QString& server, const QString& code) {
    IniFile ini(file(QStringLiteral("QELClient.ini")));
    ini.writeString(QStringLiteral("NODE"), QStringLiteral("SERVER"), server);
    ini.writeString(QStringLiteral("NODE"), QStringLiteral("CODE"), code);
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("DRIVER"),
                    QStringLiteral("QSQLITE"));
    // A failed ASSERT leaves only this function; the caller carries on in a test already marked as
    // failed.
    ASSERT_TRUE(ini.save());
}

void Installation::writeNetrc(const QString& machine, const QString& password) {
    const QString path = file(QStringLiteral("updater.netrc"));
    // The quotes keep a password with a space or a #, such as kFtpPassword, in one piece.
    writeFile(path, QStringLiteral("machine %1\n  login %2\n  password \"%3\"\n")
                        .arg(machine, QLatin1String(kFtpUser), password)
                        .toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void Installation::writeSettings(const QMap<QString, QString>& values) {
    IniFile ini(file(QStringLiteral("updater.ini")));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.writeString(QStringLiteral("Update"), it.key(), it.value());
    ASSERT_TRUE(ini.save());
}

void Installation::writeState(const QString& iniText) {
    writeFile(file(QStringLiteral("update.ini")), iniText.toUtf8());
}

// The map is a copy, so the caller's stays unchanged. Port always replaces a given value, while
// Timeout is only filled in: {PublicKey: k} gains Port and Timeout=20 but no AllowUnsigned.
void Installation::pointAt(const FtpTestServer& server, QMap<QString, QString> settings) {
    writeClientConfig(QStringLiteral("127.0.0.1"));
    writeNetrc();
    settings.insert(QStringLiteral("Port"), QString::number(server.port()));
    if (!settings.contains(QStringLiteral("Timeout")))
        settings.insert(QStringLiteral("Timeout"), QStringLiteral("20"));
    // Cases about choosing and fetching packs take unsigned ones; those about
    // signatures give a key, and one case takes neither.
    if (!settings.contains(QStringLiteral("PublicKey")) &&
        !settings.contains(QStringLiteral("AllowUnsigned")))
        settings.insert(QStringLiteral("AllowUnsigned"), QStringLiteral("yes"));
    writeSettings(settings);
}

QString Installation::state(const QString& section, const QString& key) const {
    return IniFile(file(QStringLiteral("update.ini"))).readString(section, key);
}

// A missing file and an empty one look the same here; hasPatchFile tells them apart.
QByteArray Installation::patchFile(const QString& name) const {
    return readFile(file(QStringLiteral("patch/") + name));
}

bool Installation::hasPatchFile(const QString& name) const {
    return QFileInfo::exists(file(QStringLiteral("patch/") + name));
}

// The started programs write from processes of their own, hence the polling. After 15 seconds it
// returns whatever is there, so callers must check the number of lines; with a count of 0 it reads
// once and does not wait.
QStringList Installation::startedLog(int count) const {
    const QDeadlineTimer deadline(15000);
    QStringList lines;
    do {
        lines = QString::fromUtf8(readFile(file(QStringLiteral("started.log"))))
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() >= count)
            break;
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return lines;
}

RunResult runEngine(const QString& folder) {
    RunResult r;
    // Declared after r and so destroyed before it, because the connected lambdas write into r by
    // reference.
    UpdateEngine engine(folder);
    QObject::connect(&engine, &UpdateEngine::promptChanged,
                     [&](const QString& t) { r.prompts << t; });
    QObject::connect(&engine, &UpdateEngine::note, [&](const QString& t) { r.notes << t; });
    QObject::connect(&engine, &UpdateEngine::configurationError,
                     [&](const QString& t) { r.configurationErrors << t; });
    QObject::connect(&engine, &UpdateEngine::progressMaximumChanged,
                     [&](qint64 n) { r.progressMaximum = n; });
    QObject::connect(&engine, &UpdateEngine::progressChanged,
                     [&](qint64 n) { r.lastProgress = n; });
    // The connections come first, or signals emitted during the run would be lost. A progress
    // field still at -1 means that its signal never came.
    r.outcome = engine.run();
    for (const QString& program : engine.startedPrograms())
        r.started << QFileInfo(program).fileName();
    return r;
}

QByteArray randomBytes(int size) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    // fillRange writes whole 32-bit words, so this fills the remainder: for size 10, two words
    // cover bytes 0 to 7, and bytes 8 and 9 get the values 8 and 9.
    for (int i = size / 4 * 4; i < size; ++i)
        data[i] = char(i);
    return data;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces existing content but creates no folders; a failed open or a short write throws.
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw Error(QStringLiteral("%1: %2").arg(path, f.errorString()));
}

int closedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the kernel to pick a free one at bind; getsockname then reads it back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    // The port is in network byte order; unconverted, 8080 would read as 36895 on a little-endian
    // machine.
    return ntohs(addr.sin_port);
}

} // namespace qel::updater::test

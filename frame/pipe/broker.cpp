#include "broker.h"

#include "core/errors.h"
#include "core/inifile.h"
#include "core/programfolder.h"
#include "sidereader.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>

namespace qel {

namespace {
QString nextConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("qel_orb_%1").arg(counter.fetchAndAddRelaxed(1));
}
} // namespace

TosORBClient::TosORBClient() : m_connectionName(nextConnectionName()) {}

TosORBClient::~TosORBClient() {
    SetActive(false);
}

namespace {
// The password of the session's login, by connection URL: a worker thread's client
// copies only host and port (the URL) from ORB(), and the password never travels
// in that text.
QMutex sessionLock;
QHash<QString, QString>& sessionPasswords() {
    static QHash<QString, QString> passwords;
    return passwords;
}
} // namespace

void TosORBClient::SetHost(const QString& host) {
    const int port = m_settings.port;
    m_settings = ConnectionSettings::fromUrl(host);
    if (m_settings.dialect == Dialect::PostgreSQL &&
        !host.contains(QLatin1Char(':'), Qt::CaseSensitive))
        m_settings.port = port;
    takeSessionPassword();
}

void TosORBClient::takeSessionPassword() {
    if (m_settings.dialect != Dialect::PostgreSQL)
        return;
    const QMutexLocker lock(&sessionLock);
    m_settings.password = sessionPasswords().value(m_settings.url());
}

QString TosORBClient::Host() const {
    return m_settings.url();
}

void TosORBClient::SetPort(int port) {
    m_settings.port = port;
    takeSessionPassword();
}

int TosORBClient::Port() const {
    return m_settings.port;
}

void TosORBClient::SetSettings(const ConnectionSettings& settings) {
    m_settings = settings;
    if (this == &ORB() && settings.dialect == Dialect::PostgreSQL) {
        const QMutexLocker lock(&sessionLock);
        sessionPasswords().clear();
        if (!settings.password.isEmpty())
            sessionPasswords().insert(settings.url(), settings.password);
    }
}

ConnectionSettings TosORBClient::Settings() const {
    return m_settings;
}

Dialect TosORBClient::dialect() const {
    return m_settings.dialect;
}

void TosORBClient::SetActive(bool active) {
    if (!active) {
        m_side.reset();
        m_connection.reset();
        return;
    }
    if (Active())
        return;
    // The old connection goes first: its destructor removes the connection name
    // from Qt's list, and would take the new connection with it.
    m_connection.reset();
    m_connection = std::make_unique<DatabaseConnection>(m_settings, m_connectionName,
                                                        DatabaseConnection::OpenMode::MustExist);
    if (m_settings.dialect == Dialect::SQLite) {
        QSqlQuery pragma(m_connection->db());
        pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    }
}

bool TosORBClient::Active() const {
    return m_connection && !lost();
}

bool TosORBClient::lost() const {
    return !m_connection || connectionLost(m_connection->db());
}

QSqlDatabase& TosORBClient::database() {
    if (!Active())
        SetActive(true);
    return m_connection->db();
}

detail::SideReader* TosORBClient::sideReader() {
    if (m_settings.dialect != Dialect::PostgreSQL)
        return nullptr;
    if (m_side && (m_side->settings().url() != m_settings.url() ||
                   m_side->settings().password != m_settings.password))
        m_side.reset();
    if (!m_side)
        m_side = std::make_unique<detail::SideReader>(m_settings);
    return m_side.get();
}

TosORBClient& ORB() {
    // Never destroyed: Qt SQL's connection list may be gone by the time statics
    // die, so the connection is closed while the application object still lives.
    static TosORBClient* const client = [] {
        auto* c = new TosORBClient;
        qAddPostRoutine([] { ORB().SetActive(false); });
        return c;
    }();
    return *client;
}

void ConnectORBFromClientConfig() {
    const IniFile ini(clientConfigPath());
    const ConnectionSettings settings = ConnectionSettings::fromIni(ini);
    ORB().SetActive(false);
    ORB().SetSettings(settings);
    // A PostgreSQL node is reached only as the operator who logs in.
    if (settings.dialect == Dialect::SQLite)
        ORB().SetActive(true);
}

} // namespace qel

#include "broker.h"

#include "core/errors.h"
#include "core/inifile.h"
#include "core/programfolder.h"

#include <QAtomicInt>
#include <QCoreApplication>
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

TosORBClient::~TosORBClient() { SetActive(false); }

void TosORBClient::SetHost(const QString& host) {
    const int port = m_settings.port;
    m_settings = ConnectionSettings::fromUrl(host);
    if (m_settings.dialect == Dialect::PostgreSQL && !host.contains(QLatin1Char(':'), Qt::CaseSensitive))
        m_settings.port = port;
}

QString TosORBClient::Host() const { return m_settings.url(); }

void TosORBClient::SetPort(int port) { m_settings.port = port; }

int TosORBClient::Port() const { return m_settings.port; }

void TosORBClient::SetSettings(const ConnectionSettings& settings) { m_settings = settings; }

ConnectionSettings TosORBClient::Settings() const { return m_settings; }

Dialect TosORBClient::dialect() const { return m_settings.dialect; }

void TosORBClient::SetActive(bool active) {
    if (!active) {
        if (m_db.isValid()) {
            m_db.close();
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
        }
        return;
    }
    if (m_db.isValid() && m_db.isOpen())
        return;
    if (m_settings.dialect == Dialect::SQLite) {
        if (m_settings.path.isEmpty())
            throw DatabaseError(QStringLiteral("未配置数据库"));
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        m_db.setDatabaseName(m_settings.path);
        // Another workstation's write transaction may hold the lock for a moment.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READWRITE"));
    } else {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        m_db.setHostName(m_settings.host);
        m_db.setPort(m_settings.port);
        m_db.setDatabaseName(m_settings.database);
        m_db.setUserName(m_settings.user);
        m_db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    }
    if (!m_db.open()) {
        const QString reason = m_db.lastError().text();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw DatabaseError(QStringLiteral("无法连接数据库 %1: %2").arg(m_settings.url(), reason));
    }
    if (m_settings.dialect == Dialect::SQLite) {
        QSqlQuery pragma(m_db);
        pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    }
}

bool TosORBClient::Active() const { return m_db.isValid() && m_db.isOpen(); }

QSqlDatabase& TosORBClient::database() {
    if (!Active())
        SetActive(true);
    return m_db;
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
    ORB().SetActive(true);
}

} // namespace qel

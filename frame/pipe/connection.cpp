#include "connection.h"

#include "core/errors.h"
#include "core/inifile.h"
#include "core/programfolder.h"

#include <QDir>
#include <QSqlError>
#include <QUrl>

namespace qel {

namespace {
constexpr auto kSection = "DATABASE";
}

ConnectionSettings ConnectionSettings::fromUrl(const QString& url) {
    ConnectionSettings s;
    if (url.startsWith(QLatin1String("postgresql://")) || url.startsWith(QLatin1String("postgres://"))) {
        const QUrl u(url);
        s.dialect = Dialect::PostgreSQL;
        s.host = u.host();
        s.port = u.port(5432);
        s.user = u.userName();
        s.database = u.path().mid(1);
        return s;
    }
    s.dialect = Dialect::SQLite;
    s.path = url.startsWith(QLatin1String("sqlite:")) ? url.mid(7) : url;
    return s;
}

QString ConnectionSettings::url() const {
    if (dialect == Dialect::SQLite)
        return path;
    QUrl u;
    u.setScheme(QStringLiteral("postgresql"));
    u.setHost(host);
    u.setPort(port);
    u.setUserName(user);
    u.setPath(QLatin1Char('/') + database);
    return u.toString();
}

ConnectionSettings ConnectionSettings::fromIni(const IniFile& ini) {
    const QString section = QLatin1String(kSection);
    auto missing = [&](const char* key) {
        return ConfigError(QStringLiteral("配置文件 %1 缺少 [%2] %3").arg(ini.path(), section, QLatin1String(key)));
    };
    if (!ini.exists())
        throw ConfigError(QStringLiteral("找不到配置文件 %1").arg(ini.path()));
    const QString driver = ini.readString(section, QStringLiteral("Driver")).trimmed().toUpper();
    ConnectionSettings s;
    if (driver == QLatin1String("SQLITE")) {
        s.dialect = Dialect::SQLite;
        s.path = ini.readString(section, QStringLiteral("Path")).trimmed();
        if (s.path.isEmpty())
            throw missing("Path");
        if (QDir::isRelativePath(s.path))
            s.path = programFile(s.path);
        return s;
    }
    if (driver == QLatin1String("PSQL") || driver == QLatin1String("POSTGRESQL")) {
        s.dialect = Dialect::PostgreSQL;
        s.host = ini.readString(section, QStringLiteral("Host")).trimmed();
        s.database = ini.readString(section, QStringLiteral("Database")).trimmed();
        s.user = ini.readString(section, QStringLiteral("User")).trimmed();
        const QString port = ini.readString(section, QStringLiteral("Port"), QStringLiteral("5432")).trimmed();
        bool ok = false;
        s.port = port.toInt(&ok);
        if (!ok || s.port <= 0 || s.port > 65535)
            throw ConfigError(QStringLiteral("配置文件 %1 的 [%2] Port 无效: %3").arg(ini.path(), section, port));
        if (s.database.isEmpty())
            throw missing("Database");
        return s;
    }
    if (driver.isEmpty())
        throw missing("Driver");
    throw ConfigError(QStringLiteral("配置文件 %1 的 [%2] Driver 无效: %3 (应为 SQLITE 或 PSQL)")
                          .arg(ini.path(), section, driver));
}

DatabaseConnection::DatabaseConnection(const ConnectionSettings& settings, QString name, OpenMode mode)
    : m_name(std::move(name)) {
    if (settings.dialect == Dialect::SQLite) {
        if (settings.path.isEmpty())
            throw DatabaseError(QStringLiteral("未配置数据库"));
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(settings.path);
        // Another workstation's write transaction may hold the lock for a moment.
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
        if (mode == OpenMode::MustExist)
            options += QStringLiteral(";QSQLITE_OPEN_READWRITE");
        m_db.setConnectOptions(options);
    } else {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        m_db.setHostName(settings.host);
        m_db.setPort(settings.port);
        m_db.setDatabaseName(settings.database);
        m_db.setUserName(settings.user);
        m_db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    }
    if (!m_db.open()) {
        const QString reason = m_db.lastError().text();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw DatabaseError(QStringLiteral("无法连接数据库 %1: %2").arg(settings.url(), reason));
    }
}

DatabaseConnection::~DatabaseConnection() {
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void ConnectionSettings::writeTo(IniFile& ini) const {
    const QString section = QLatin1String(kSection);
    if (dialect == Dialect::SQLite) {
        ini.writeString(section, QStringLiteral("Driver"), QStringLiteral("SQLITE"));
        ini.writeString(section, QStringLiteral("Path"), path);
        return;
    }
    ini.writeString(section, QStringLiteral("Driver"), QStringLiteral("PSQL"));
    ini.writeString(section, QStringLiteral("Host"), host);
    ini.writeInteger(section, QStringLiteral("Port"), port);
    ini.writeString(section, QStringLiteral("Database"), database);
    ini.writeString(section, QStringLiteral("User"), user);
}

} // namespace qel

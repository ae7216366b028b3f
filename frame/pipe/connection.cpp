/*
 * Turns a URL or the client configuration into ConnectionSettings, opens a named Qt SQL connection
 * from them, and tells whether that connection is still usable. A new connection is kept only
 * after ensureStandardStrings has passed it; otherwise the constructor takes it out of Qt's list
 * again and throws. After a failed statement closeIfLost decides between an ordinary error and a
 * dropped session. The PostgreSQL work that Qt does not offer goes through the libpq handle
 * borrowed from the driver, and SQLite connections pass those checks without one.
 */
#include "connection.h"

#include "core/errors.h"
#include "core/inifile.h"
#include "core/programfolder.h"

#include <libpq-fe.h>
#include <QDir>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace qel {

namespace {
constexpr auto kSection = "DATABASE";

// A writer holds SQLite's lock for one short adapter call; waiting longer than
// this only freezes the screen, so the operator is told to retry instead.
constexpr int kSqliteBusyMilliseconds = 2000;

// Gives the driver's own libpq handle, or null when the connection is not a PostgreSQL one. The
// driver keeps ownership: the pointer must not be finished or kept beyond the connection.
PGconn* pgConnection(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver names the type by its struct ("pg_conn*"), PGconn being its typedef.
    const QByteArray type = handle.typeName();
    // The cast below is valid only for this type; the SQLite driver's handle holds a different
    // pointer and ends here.
    if (type != "pg_conn*" && type != "PGconn*")
        return nullptr;
    // The variant stores the pointer itself, so its data is a pointer to a PGconn pointer.
    return *static_cast<PGconn* const*>(handle.constData());
}
} // namespace

void ensureStandardStrings(QSqlDatabase& db) {
    if (db.driverName() != QLatin1String("QPSQL"))
        return;
    QSqlQuery q(db);
    // Asks the server for the value in force instead of relying on the startup option. A setting
    // that cannot be read refuses the connection just as "off" does.
    if (!q.exec(QStringLiteral("SHOW standard_conforming_strings")) || !q.next())
        throw DatabaseError(
            QStringLiteral("无法检查数据库连接的设置: %1").arg(q.lastError().text()));
    // With it off, a backslash in a value would escape the quote that ends it.
    if (q.value(0).toString().compare(QLatin1String("on"), Qt::CaseInsensitive) != 0)
        throw DatabaseError(QStringLiteral("数据库连接的 standard_conforming_strings 未开启，"
                                           "为安全起见拒绝使用此连接"));
}

bool connectionLost(const QSqlDatabase& db) {
    if (!db.isValid() || !db.isOpen())
        return true;
    PGconn* conn = pgConnection(db);
    // PQstatus reports what libpq already knows and sends nothing, so a dropped server may show
    // only after a statement has failed. An open SQLite connection has no handle here and counts
    // as not lost.
    return conn && PQstatus(conn) == CONNECTION_BAD;
}

QString scramVerifier(const QSqlDatabase& db, const QString& role, const QString& password) {
    PGconn* conn = pgConnection(db);
    if (!conn)
        throw DatabaseError(QStringLiteral("只有 PostgreSQL 连接才能计算口令校验值"));
    // Held in a variable, not a temporary, so that these bytes can be overwritten once the
    // verifier exists. The caller's QString is left as it is.
    QByteArray secret = password.toUtf8();
    char* verifier =
        PQencryptPasswordConn(conn, secret.constData(), role.toUtf8().constData(), "scram-sha-256");
    secret.fill('\0');
    if (!verifier)
        throw DatabaseError(QStringLiteral("无法计算口令校验值: %1")
                                .arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
    // Copied before the buffer is released. libpq allocated it, so PQfreemem has to free it.
    const QString result = QString::fromLatin1(verifier);
    PQfreemem(verifier);
    return result;
}

bool closeIfLost(const QSqlDatabase& db, const QSqlError& error) {
    // A terminated session reports its SQLSTATE before libpq notices the closed
    // socket; closing it here makes the broker open a new connection next time.
    const QString state = error.nativeErrorCode();
    // Class 08 covers connection failures, and the 57P codes a shutdown, a crash or a server not
    // yet accepting sessions. A unique violation (23505) matches none of them, so on a live
    // connection the function returns false and leaves it open.
    const bool told = db.driverName() == QLatin1String("QPSQL") &&
                      (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
                       state == QLatin1String("57P02") || state == QLatin1String("57P03"));
    if (!told && !connectionLost(db))
        return false;
    // Copies of a QSqlDatabase share one connection, so closing this copy closes the caller's,
    // which is const here.
    QSqlDatabase(db).close();
    return true;
}

ConnectionSettings ConnectionSettings::fromUrl(const QString& url) {
    ConnectionSettings s;
    if (url.startsWith(QLatin1String("postgresql://")) ||
        url.startsWith(QLatin1String("postgres://"))) {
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

// Leaves the password out, so the text can appear in error messages. TosORBClient also keys its
// session passwords by it: a change in the format must affect storing and looking up alike.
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
    // Only builds the error; the places that use it throw.
    auto missing = [&](const char* key) {
        return ConfigError(QStringLiteral("配置文件 %1 缺少 [%2] %3")
                               .arg(ini.path(), section, QLatin1String(key)));
    };
    if (!ini.exists())
        throw ConfigError(QStringLiteral("找不到配置文件 %1").arg(ini.path()));
    if (!ini.readable())
        throw ConfigError(ini.readError());
    const QString driver = ini.readString(section, QStringLiteral("Driver")).trimmed().toUpper();
    ConnectionSettings s;
    if (driver == QLatin1String("SQLITE")) {
        s.dialect = Dialect::SQLite;
        s.path = ini.readString(section, QStringLiteral("Path")).trimmed();
        if (s.path.isEmpty())
            throw missing("Path");
        // Tied to the program folder, so the database found does not depend on the current
        // directory.
        if (QDir::isRelativePath(s.path))
            s.path = programFile(s.path);
        return s;
    }
    if (driver == QLatin1String("PSQL") || driver == QLatin1String("POSTGRESQL")) {
        s.dialect = Dialect::PostgreSQL;
        s.host = ini.readString(section, QStringLiteral("Host")).trimmed();
        s.database = ini.readString(section, QStringLiteral("Database")).trimmed();
        s.user = ini.readString(section, QStringLiteral("User")).trimmed();
        const QString port =
            ini.readString(section, QStringLiteral("Port"), QStringLiteral("5432")).trimmed();
        bool ok = false;
        s.port = port.toInt(&ok);
        // Without a Port key the text is "5432". "abc" fails the conversion and "70000" the range;
        // the message quotes the text as it was read.
        if (!ok || s.port <= 0 || s.port > 65535)
            throw ConfigError(
                QStringLiteral("配置文件 %1 的 [%2] Port 无效: %3").arg(ini.path(), section, port));
        // Of the PostgreSQL keys only Database is required here; an empty Host or User is
        // accepted.
        if (s.database.isEmpty())
            throw missing("Database");
        return s;
    }
    if (driver.isEmpty())
        throw missing("Driver");
    throw ConfigError(QStringLiteral("配置文件 %1 的 [%2] Driver 无效: %3 (应为 SQLITE 或 PSQL)")
                          .arg(ini.path(), section, driver));
}

DatabaseConnection::DatabaseConnection(const ConnectionSettings& settings, QString name,
                                       OpenMode mode)
    : m_name(std::move(name)) {
    if (settings.dialect == Dialect::SQLite) {
        // Checked before addDatabase, while there is no registered connection to undo.
        if (settings.path.isEmpty())
            throw DatabaseError(QStringLiteral("未配置数据库"));
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(settings.path);
        // Another workstation's write transaction may hold the lock for a moment.
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyMilliseconds);
        if (mode == OpenMode::MustExist)
            options += QStringLiteral(";QSQLITE_OPEN_READWRITE");
        m_db.setConnectOptions(options);
    } else {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        m_db.setHostName(settings.host);
        m_db.setPort(settings.port);
        m_db.setDatabaseName(settings.database);
        m_db.setUserName(settings.user);
        if (!settings.password.isEmpty())
            m_db.setPassword(settings.password);
        // The quoting helper doubles quotes and nothing else, which is safe only
        // while backslashes are plain characters: the startup option wins over
        // PGOPTIONS and over ALTER ROLE/DATABASE ... SET.
        m_db.setConnectOptions(
            QStringLiteral("connect_timeout=10;options='-c standard_conforming_strings=on'"));
    }
    // A constructor that throws gets no destructor call, so the failure paths clean up through
    // this. m_db is emptied first because Qt expects no copy of a connection to remain when its
    // name is removed.
    const auto discard = [&] {
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    };
    if (!m_db.open()) {
        // Read before discard, which replaces m_db and its last error with it.
        const QString reason = m_db.lastError().text();
        discard();
        throw DatabaseError(QStringLiteral("无法连接数据库 %1: %2").arg(settings.url(), reason));
    }
    try {
        ensureStandardStrings(m_db);
    } catch (...) {
        // The connection is already open at this point, so it is closed before its name is
        // removed.
        m_db.close();
        discard();
        throw;
    }
}

// Keeps the same order as the failure path: close, let go of the handle, then remove the name.
// Copies of db() held elsewhere must be gone by then.
DatabaseConnection::~DatabaseConnection() {
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

// Writes the keys that fromIni reads, without the password, and leaves saving the file to the
// caller. Keys of the other dialect stay in the section; fromIni ignores them because Driver
// decides which ones it reads.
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

#include "clientconfig.h"

#include "core/errors.h"
#include "core/inifile.h"
#include "core/programfolder.h"
#include "serverdb.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

namespace qel::host {

namespace {
const QString kNode = QStringLiteral("NODE");
const QString kDemo = QStringLiteral("DEMO");
const QString kDemoDatabase = QStringLiteral("demo.db");

// Builds the demo database beside the final name and renames it into place, so
// an interrupted first start never leaves half a database that looks finished.
void createDemoDatabase(const QString& path) {
    const QString building = path + QStringLiteral(".part");
    QFile::remove(building);
    const QString connection =
        QStringLiteral("demo_install_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(building);
        if (!db.open())
            throw DatabaseError(
                QStringLiteral("无法创建演示数据库 %1: %2").arg(building, db.lastError().text()));
        try {
            server::installSchema(db, Dialect::SQLite);
            server::loadDemoData(db, Dialect::SQLite, QDate::currentDate());
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            QFile::remove(building);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!QFile::rename(building, path))
        throw ConfigError(QStringLiteral("无法写入演示数据库 %1").arg(path));
}
} // namespace

ClientConfig ClientConfig::load(const QString& path) {
    const IniFile ini(path);
    if (!ini.exists())
        throw ConfigError(QStringLiteral("找不到客户端配置文件 %1").arg(path));
    if (!ini.readable())
        throw ConfigError(ini.readError());
    ClientConfig c;
    c.path = path;
    c.database = ConnectionSettings::fromIni(ini);
    c.nodeCode = ini.readString(kNode, QStringLiteral("CODE")).trimmed();
    if (c.nodeCode.isEmpty())
        throw ConfigError(QStringLiteral("配置文件 %1 缺少 [NODE] CODE").arg(path));
    if (c.nodeCode.size() > 2)
        throw ConfigError(QStringLiteral("配置文件 %1 的 [NODE] CODE 无效: %2 (应为两位节点代码)")
                              .arg(path, c.nodeCode));
    if (c.database.dialect == Dialect::SQLite && !QFileInfo::exists(c.database.path))
        throw ConfigError(QStringLiteral("配置文件 %1 的 [DATABASE] Path 指向的数据库不存在: %2")
                              .arg(path, c.database.path));
    // A login without password is for the embedded demo database only: a [DEMO]
    // section added to the configuration of a central server must not open it to
    // whoever can edit this file.
    c.demoInstallation = ini.sectionExists(kDemo) && c.database.dialect == Dialect::SQLite;
    c.demoUser = ini.readString(kDemo, QStringLiteral("USER"), QStringLiteral("demo")).trimmed();
    return c;
}

void ensureDemoInstallation() {
    const QString configPath = clientConfigPath();
    if (!QFileInfo::exists(configPath)) {
        IniFile ini(configPath);
        ConnectionSettings demo;
        demo.dialect = Dialect::SQLite;
        demo.path = kDemoDatabase;
        demo.writeTo(ini);
        ini.writeString(kNode, QStringLiteral("SERVER"), QString());
        ini.writeString(kNode, QStringLiteral("CODE"), QStringLiteral("01"));
        ini.writeString(kDemo, QStringLiteral("USER"), QStringLiteral("demo"));
        QString error;
        if (!ini.save(&error))
            throw ConfigError(
                QStringLiteral("无法写入客户端配置文件 %1: %2").arg(configPath, error));
    }
    // Only a demo installation gets its database made: a production configuration
    // whose database file is missing is an error to report, not to paper over.
    const IniFile ini(configPath);
    if (!ini.sectionExists(kDemo))
        return;
    const ConnectionSettings settings = ConnectionSettings::fromIni(ini);
    if (settings.dialect == Dialect::SQLite && !QFileInfo::exists(settings.path))
        createDemoDatabase(settings.path);
}

} // namespace qel::host

#pragma once

#include <QString>

namespace qel {

class IniFile;

enum class Dialect { SQLite, PostgreSQL };

// Where the database is: an SQLite file, or a PostgreSQL server. No password is
// ever kept here; libpq takes it from ~/.pgpass or PGPASSWORD as always.
struct ConnectionSettings {
    Dialect dialect = Dialect::SQLite;
    QString path;      // SQLite file (relative paths are taken from the program folder)
    QString host;      // PostgreSQL
    int port = 5432;
    QString database;
    QString user;

    // "postgresql://user@host:port/db" or an SQLite file path.
    static ConnectionSettings fromUrl(const QString& url);
    QString url() const;

    // Section "DATABASE" of the client configuration: Driver (SQLITE or PSQL),
    // Path, Host, Port, Database, User. Throws ConfigError naming file and key.
    static ConnectionSettings fromIni(const IniFile& ini);
    void writeTo(IniFile& ini) const;
};

} // namespace qel

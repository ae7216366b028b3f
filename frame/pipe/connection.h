#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace qel {

class IniFile;

enum class Dialect { SQLite, PostgreSQL };

// Where the database is: an SQLite file, or a PostgreSQL server. No password is
// ever kept here; libpq takes it from ~/.pgpass or PGPASSWORD as always.
struct ConnectionSettings {
    Dialect dialect = Dialect::SQLite;
    QString path; // SQLite file (relative paths are taken from the program folder)
    QString host; // PostgreSQL
    int port = 5432;
    QString database;
    QString user;
    // The operator's password for this session only: kept in memory (so that a
    // dropped connection can be opened again), never written, logged or shown.
    QString password;

    // "postgresql://user@host:port/db" or an SQLite file path.
    static ConnectionSettings fromUrl(const QString& url);
    QString url() const;

    // Section "DATABASE" of the client configuration: Driver (SQLITE or PSQL),
    // Path, Host, Port, Database, User. Throws ConfigError naming file and key.
    static ConnectionSettings fromIni(const IniFile& ini);
    void writeTo(IniFile& ini) const;
};

// One named Qt SQL connection, open for the object's lifetime and removed from
// Qt's list of connections with it. Throws DatabaseError with the driver's reason.
class DatabaseConnection {
public:
    enum class OpenMode {
        CreateIfMissing, // an SQLite file that does not exist yet is created
        MustExist,       // an absent SQLite file is an error, never a new empty database
    };
    DatabaseConnection(const ConnectionSettings& settings, QString name,
                       OpenMode mode = OpenMode::CreateIfMissing);
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    QSqlDatabase& db() { return m_db; }
    const QString& name() const { return m_name; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// Refuses (DatabaseError) a PostgreSQL connection on which backslashes escape
// quotes: every value is quoted by doubling quotes alone. Nothing on SQLite.
void ensureStandardStrings(QSqlDatabase& db);

// The SCRAM-SHA-256 verifier of `password` for PostgreSQL role `role`, computed by
// libpq on this side (PQencryptPasswordConn), so that only the verifier travels in a
// statement. Throws DatabaseError on SQLite or when libpq cannot compute it.
QString scramVerifier(const QSqlDatabase& db, const QString& role, const QString& password);

// True when the connection is closed or the server dropped it (a restart, a
// killed backend): it must be opened again before the next statement.
bool connectionLost(const QSqlDatabase& db);
// After a failed statement: when `error` or the connection says the server
// dropped it, closes the connection (so that it is opened again) and returns true.
bool closeIfLost(const QSqlDatabase& db, const QSqlError& error);

} // namespace qel

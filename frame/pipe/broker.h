#pragma once

#include "connection.h"
#include "core/errors.h"

#include <memory>
#include <QSqlDatabase>
#include <QString>
#include <utility>

namespace qel {

namespace detail {
class SideReader;
}

// The broker client: one database connection. ORB() is the process-wide client,
// used on the user-interface thread. A worker thread creates its own client,
// copies host and port from ORB() and activates it; its connection belongs to
// that thread alone. The "host" is the connection URL (ConnectionSettings::url).
class TosORBClient {
public:
    TosORBClient();
    ~TosORBClient();
    TosORBClient(const TosORBClient&) = delete;
    TosORBClient& operator=(const TosORBClient&) = delete;

    void SetHost(const QString& host);
    QString Host() const;
    void SetPort(int port);
    int Port() const;
    void SetSettings(const ConnectionSettings& settings);
    ConnectionSettings Settings() const;

    // Opens (true) or closes (false) the connection; throws DatabaseError with the
    // driver's message when the database cannot be reached.
    void SetActive(bool active);
    bool Active() const;

    // The open connection; activates the client on first use and opens it again
    // when the server dropped it (a restart), under the same name.
    QSqlDatabase& database();
    Dialect dialect() const;
    // A second connection of the same login for reads beside the first (PostgreSQL;
    // nullptr on SQLite), opened at its first read and closed with the first.
    detail::SideReader* sideReader();

    // Runs a read; when it fails because the server dropped the connection, once
    // more on a new one. Reads change nothing, so running one again is harmless;
    // writes are never repeated (their error says the connection was lost).
    template <class Read>
    auto retryingRead(Read read) -> decltype(read(std::declval<QSqlDatabase&>())) {
        try {
            return read(database());
        } catch (const ConnectionLostError&) {
        } catch (const DatabaseError&) {
            if (!lost())
                throw;
        }
        SetActive(false);
        return read(database());
    }

private:
    bool lost() const;
    void takeSessionPassword();

    ConnectionSettings m_settings;
    QString m_connectionName;
    std::unique_ptr<DatabaseConnection> m_connection;
    std::unique_ptr<detail::SideReader> m_side;
};

// The process-wide broker client. The host points it at the database of the
// client configuration; tests point it at their own database.
TosORBClient& ORB();

// Points ORB() at the database named by the client configuration file
// (QELClient.ini in the program folder) and opens an SQLite one; a PostgreSQL one
// is opened by the login, as the operator's role. Throws ConfigError or DatabaseError.
void ConnectORBFromClientConfig();

} // namespace qel

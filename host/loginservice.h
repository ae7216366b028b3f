#pragma once

#include "core/context.h"

#include <optional>
#include <QString>

namespace qel {
class TosORBClient;
}

namespace qel::host {

// Who is logged in: the context handed to the snap-ins and what the status bar shows.
struct Session {
    TQELContext context;
    QString groupName;
};

// Checks a user's password against QEL_USER.PASSWORDHASH (libsodium
// crypto_pwhash_str) and builds the login context from QEL_USER and QEL_GROUP.
// The password is never kept, logged or shown: it is wiped after the check.
class LoginService {
public:
    explicit LoginService(TosORBClient& client);

    // The session when the user exists on the node, is valid and the password
    // matches its hash; nothing otherwise (an empty hash never matches). Throws
    // DatabaseError when the database cannot be asked.
    std::optional<Session> authenticate(const QString& nodeCode, const QString& userCode,
                                        QString password);

    // The session of a valid user without a password check (the demo operator of
    // a demo installation); nothing when there is no such valid user.
    std::optional<Session> sessionFor(const QString& nodeCode, const QString& userCode);

private:
    struct UserRow;
    std::optional<UserRow> findUser(const QString& nodeCode, const QString& userCode);
    Session sessionOf(const UserRow& user);

    TosORBClient& m_client;
};

struct ClientConfig;
// The passwordless session of --demo: only on a demo installation (its client
// configuration has the "DEMO" section), for its demo user. Nothing elsewhere.
std::optional<Session> demoSession(const ClientConfig& config, LoginService& service);

// A salted, slow hash of the password for QEL_USER.PASSWORDHASH (interactive
// limits unless given). Throws Error when libsodium runs out of memory.
QString hashPassword(const QString& password, unsigned long long opsLimit = 0, size_t memLimit = 0);

} // namespace qel::host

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

// Logs a user in and builds the login context from QEL_USER and QEL_GROUP. On
// PostgreSQL the broker connects as the operator's own login role with the typed
// password and the server decides; on the embedded SQLite database the password is
// checked against QEL_USER.PASSWORDHASH (libsodium crypto_pwhash_str), and repeated
// failures for a user code are slowed down by a counter kept in the database. Every
// refusal takes the same time. The password is never logged or shown, nor kept
// except in the broker's memory for opening a dropped connection again.
class LoginService {
public:
    explicit LoginService(TosORBClient& client);

    // The session when the user exists on the node, is valid and the password
    // is right; nothing otherwise (an empty hash never matches), no sooner than
    // failureTime() after the call began. Throws DatabaseError when the database
    // cannot be reached, Error while a user code must wait after repeated failures.
    std::optional<Session> authenticate(const QString& nodeCode, const QString& userCode,
                                        QString password);

    // The session of a valid user without a password check (the demo operator of
    // a demo installation); nothing when there is no such valid user.
    std::optional<Session> sessionFor(const QString& nodeCode, const QString& userCode);

    // How long every refusal takes (the default is above the cost of a hash check).
    void setFailureTime(int milliseconds) { m_failureTime = milliseconds; }
    int failureTime() const { return m_failureTime; }

    static constexpr int kFreeFailures = 5;
    static constexpr int kMaxDelaySeconds = 300;
    // The wait after `failures` failures in a row: none for the first kFreeFailures,
    // then 1, 2, 4 ... seconds, at most kMaxDelaySeconds.
    static int delaySeconds(int failures);

private:
    struct UserRow;
    static bool isUserCode(const QString& nodeCode, const QString& code);
    static bool isRefusedLogin(const QString& reason);
    static QByteArray dummyHash();
    std::optional<Session> authenticateOnServer(const QString& nodeCode, const QString& code,
                                                const QString& password);
    void waitOutRepeatedFailures(const QString& nodeCode, const QString& code);
    void recordFailure(const QString& nodeCode, const QString& code);
    void clearFailures(const QString& nodeCode, const QString& code);
    std::optional<UserRow> findUser(const QString& nodeCode, const QString& userCode);
    Session sessionOf(const UserRow& user);

    TosORBClient& m_client;
    int m_failureTime = 400;
};

struct ClientConfig;
// The passwordless session of --demo: only on a demo installation (its client
// configuration has the "DEMO" section), for its demo user. Nothing elsewhere.
std::optional<Session> demoSession(const ClientConfig& config, LoginService& service);

// A salted, slow hash of the password for QEL_USER.PASSWORDHASH (interactive
// limits unless given). Throws Error when libsodium runs out of memory.
QString hashPassword(const QString& password, unsigned long long opsLimit = 0, size_t memLimit = 0);

} // namespace qel::host

#include "loginservice.h"

#include "clientconfig.h"
#include "core/datetimetext.h"
#include "core/errors.h"
#include "core/sqltext.h"
#include "pipe/broker.h"
#include "pipe/serverside.h"
#include "security.h"

#include <algorithm>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <sodium.h>

namespace qel::host {

namespace {

constexpr int kNodeCodeWidth = 2;
constexpr int kUserCodeWidth = 8;

void ensureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error(QStringLiteral("无法初始化密码校验 (libsodium)"));
}

// Wipes a password buffer on every way out.
struct WipedBytes {
    QByteArray bytes;
    ~WipedBytes() {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
};

QString column(const DataPacket& p, const QVariantList& row, const char* name) {
    return row.value(p.fieldIndex(QLatin1String(name))).toString().trimmed();
}

bool isValidFlag(const QString& flag) {
    const QString f = flag.toUpper();
    return f == QLatin1String("Y") || f == QLatin1String("1") || f == QLatin1String("T");
}

} // namespace

struct LoginService::UserRow {
    QString nodeCode, groupCode, userCode, userName, userScope, passwordHash;
    bool valid = false;
    QString groupName, ownerCode, ownerGroup, domainCode;
};

LoginService::LoginService(TosORBClient& client) : m_client(client) {}

bool LoginService::isUserCode(const QString& nodeCode, const QString& code) {
    // Codes are as wide as their columns: anything longer names no user, and never
    // reaches the database.
    return !nodeCode.isEmpty() && nodeCode.size() <= kNodeCodeWidth && !code.isEmpty() &&
           code.size() <= kUserCodeWidth && isStorableText(code) && isStorableText(nodeCode);
}

std::optional<LoginService::UserRow> LoginService::findUser(const QString& nodeCode,
                                                            const QString& userCode) {
    const QString code = userCode.trimmed();
    if (!isUserCode(nodeCode, code))
        return std::nullopt;
    // On PostgreSQL the server checked the password and no operator may read a hash.
    const bool withHash = m_client.dialect() == Dialect::SQLite;
    const QString sql =
        QStringLiteral("SELECT U.NODECODE, U.GROUPCODE, U.USERCODE, U.CNAME, U.USERSCOPE,%1"
                       " U.ISVALID, G.CNAME AS GROUPNAME, G.OWNERCODE,"
                       " G.OWNERGROUP, G.DOMAINCODE"
                       " FROM QEL_USER U LEFT JOIN QEL_GROUP G"
                       " ON G.NODECODE = U.NODECODE AND G.GROUPCODE = U.GROUPCODE"
                       " WHERE U.NODECODE = :node AND U.USERCODE = :user")
            .arg(withHash ? QStringLiteral(" U.PASSWORDHASH,") : QString());
    QSqlQuery q = execute(m_client.database(), sql,
                          {{QStringLiteral("node"), nodeCode}, {QStringLiteral("user"), code}});
    const DataPacket p = queryPacket(q);
    if (p.rows.isEmpty())
        return std::nullopt;
    const QVariantList& r = p.rows.first();
    UserRow u;
    u.nodeCode = column(p, r, "NODECODE");
    u.groupCode = column(p, r, "GROUPCODE");
    u.userCode = column(p, r, "USERCODE");
    u.userName = column(p, r, "CNAME");
    u.userScope = column(p, r, "USERSCOPE");
    if (withHash)
        u.passwordHash = column(p, r, "PASSWORDHASH");
    u.valid = isValidFlag(column(p, r, "ISVALID"));
    u.groupName = column(p, r, "GROUPNAME");
    u.ownerCode = column(p, r, "OWNERCODE");
    u.ownerGroup = column(p, r, "OWNERGROUP");
    u.domainCode = column(p, r, "DOMAINCODE");
    return u;
}

Session LoginService::sessionOf(const UserRow& u) {
    Session s;
    s.context.NodeCode = u.nodeCode;
    s.context.GroupCode = u.groupCode;
    s.context.UserCode = u.userCode;
    s.context.UserScope = u.userScope;
    s.context.UserName = u.userName;
    s.context.OwnerCode = u.ownerCode;
    s.context.OwnerGroup = u.ownerGroup;
    s.context.DomainCode = u.domainCode;
    s.groupName = u.groupName;
    return s;
}

std::optional<Session> LoginService::authenticate(const QString& nodeCode, const QString& userCode,
                                                  QString password) {
    WipedBytes secret{password.toUtf8()};
    const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Every refusal takes as long as the slowest: how fast the answer comes must not
    // tell a wrong password from an unknown, disabled or password-less user.
    const auto refuse = [&]() -> std::optional<Session> {
        const qint64 left = m_failureTime - started.elapsed();
        if (left > 0)
            QThread::msleep(quint64(left));
        return std::nullopt;
    };
    const QString code = userCode.trimmed();
    if (m_client.dialect() == Dialect::PostgreSQL) {
        const auto session = authenticateOnServer(nodeCode, code, password);
        password.fill(QLatin1Char('\0'));
        password.clear();
        return session ? session : refuse();
    }
    password.fill(QLatin1Char('\0'));
    password.clear();
    ensureSodium();
    if (isUserCode(nodeCode, code))
        waitOutRepeatedFailures(nodeCode, code);
    const auto user = findUser(nodeCode, code);
    const bool hashed = user && user->valid && !user->passwordHash.isEmpty();
    // An unknown user's password is checked against a hash of nothing, so the
    // check costs the same either way.
    const QByteArray hash = hashed ? user->passwordHash.toLatin1() : dummyHash();
    const bool matches = crypto_pwhash_str_verify(hash.constData(), secret.bytes.constData(),
                                                  size_t(secret.bytes.size())) == 0;
    if (!hashed || !matches) {
        if (isUserCode(nodeCode, code))
            recordFailure(nodeCode, code);
        return refuse();
    }
    clearFailures(nodeCode, code);
    return sessionOf(*user);
}

std::optional<Session> LoginService::authenticateOnServer(const QString& nodeCode,
                                                          const QString& code,
                                                          const QString& password) {
    if (!isUserCode(nodeCode, code) || password.isEmpty())
        return std::nullopt;
    // The operator's own login role; PostgreSQL checks the password (SCRAM) and
    // answers a wrong one, an unknown role and a role without a password alike.
    ConnectionSettings settings = m_client.Settings();
    settings.user = server::operatorRole(nodeCode, code);
    settings.password = password;
    m_client.SetActive(false);
    m_client.SetSettings(settings);
    try {
        m_client.SetActive(true);
    } catch (const DatabaseError& e) {
        settings.password.clear();
        m_client.SetSettings(settings);
        if (isRefusedLogin(e.message()))
            return std::nullopt;
        throw;
    }
    const auto user = findUser(nodeCode, code);
    if (!user || !user->valid) {
        m_client.SetActive(false);
        settings.password.clear();
        m_client.SetSettings(settings);
        return std::nullopt;
    }
    return sessionOf(*user);
}

bool LoginService::isRefusedLogin(const QString& reason) {
    // What libpq says when the server refused the credentials (not when it could
    // not be reached).
    for (const char* text :
         {"password authentication failed", "authentication failed", "no password supplied",
          "28P01", "28000", "does not exist", "not permitted to log in"})
        if (reason.contains(QLatin1String(text), Qt::CaseInsensitive))
            return true;
    return false;
}

QByteArray LoginService::dummyHash() {
    static const QByteArray hash = [] {
        char out[crypto_pwhash_STRBYTES];
        const char nothing[] = "";
        if (crypto_pwhash_str(out, nothing, 0, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
            throw Error(QStringLiteral("无法计算密码散列 (内存不足)"));
        return QByteArray(out);
    }();
    return hash;
}

// Failures are counted per typed user code (known or not, so a lock-out tells
// nothing about who exists) in the database; after kFreeFailures in a row each
// further try waits a doubling delay, up to kMaxDelaySeconds.
int LoginService::delaySeconds(int failures) {
    if (failures < kFreeFailures)
        return 0;
    return int(
        std::min<qint64>(kMaxDelaySeconds, qint64(1) << std::min(failures - kFreeFailures, 20)));
}

void LoginService::waitOutRepeatedFailures(const QString& nodeCode, const QString& code) {
    QSqlQuery q = execute(m_client.database(),
                          QStringLiteral("SELECT FAILURES, LASTFAILURE FROM QEL_LOGIN_FAILURE "
                                         "WHERE NODECODE = :node AND USERCODE = :user"),
                          {{QStringLiteral("node"), nodeCode}, {QStringLiteral("user"), code}});
    if (!q.next())
        return;
    const int delay = delaySeconds(q.value(0).toInt());
    const QDateTime last = parseDateTimeText(q.value(1).toString());
    const qint64 wait =
        last.isValid() ? QDateTime::currentDateTime().secsTo(last.addSecs(delay)) : 0;
    if (delay > 0 && wait > 0)
        throw Error(QStringLiteral("登录失败次数过多，请 %1 秒后再试").arg(wait));
}

void LoginService::recordFailure(const QString& nodeCode, const QString& code) {
    QSqlDatabase& db = m_client.database();
    Transaction transaction(db);
    const QVariantMap key{{QStringLiteral("node"), nodeCode},
                          {QStringLiteral("user"), code},
                          {QStringLiteral("now"), dateTimeText(QDateTime::currentDateTime())}};
    QSqlQuery update =
        execute(db,
                QStringLiteral("UPDATE QEL_LOGIN_FAILURE SET FAILURES = FAILURES + 1,"
                               " LASTFAILURE = :now WHERE NODECODE = :node AND "
                               "USERCODE = :user"),
                key);
    if (update.numRowsAffected() == 0)
        execute(db,
                QStringLiteral("INSERT INTO QEL_LOGIN_FAILURE (NODECODE, USERCODE, FAILURES, "
                               "LASTFAILURE) VALUES (:node, :user, 1, :now)"),
                key);
    transaction.commit();
}

void LoginService::clearFailures(const QString& nodeCode, const QString& code) {
    execute(
        m_client.database(),
        QStringLiteral("DELETE FROM QEL_LOGIN_FAILURE WHERE NODECODE = :node AND USERCODE = :user"),
        {{QStringLiteral("node"), nodeCode}, {QStringLiteral("user"), code}});
}

std::optional<Session> LoginService::sessionFor(const QString& nodeCode, const QString& userCode) {
    const auto user = findUser(nodeCode, userCode);
    if (!user || !user->valid)
        return std::nullopt;
    return sessionOf(*user);
}

std::optional<Session> demoSession(const ClientConfig& config, LoginService& service) {
    if (!config.demoInstallation || config.demoUser.isEmpty())
        return std::nullopt;
    return service.sessionFor(config.nodeCode, config.demoUser);
}

QString hashPassword(const QString& password, unsigned long long opsLimit, size_t memLimit) {
    ensureSodium();
    WipedBytes secret{password.toUtf8()};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, secret.bytes.constData(), size_t(secret.bytes.size()),
                          opsLimit ? opsLimit : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          memLimit ? memLimit : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(QStringLiteral("无法计算密码散列 (内存不足)"));
    return QString::fromLatin1(out);
}

} // namespace qel::host

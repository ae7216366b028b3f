#include "loginservice.h"

#include "clientconfig.h"
#include "core/errors.h"
#include "core/sqltext.h"
#include "pipe/serverside.h"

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

std::optional<LoginService::UserRow> LoginService::findUser(const QString& nodeCode,
                                                            const QString& userCode) {
    // Codes are as wide as their columns: anything longer names no user, and never
    // reaches the database.
    const QString code = userCode.trimmed();
    if (nodeCode.isEmpty() || nodeCode.size() > kNodeCodeWidth || code.isEmpty() ||
        code.size() > kUserCodeWidth || !isStorableText(code))
        return std::nullopt;
    const QString sql =
        QStringLiteral("SELECT U.NODECODE, U.GROUPCODE, U.USERCODE, U.CNAME, U.USERSCOPE,"
                       " U.PASSWORDHASH, U.ISVALID, G.CNAME AS GROUPNAME, G.OWNERCODE,"
                       " G.OWNERGROUP, G.DOMAINCODE"
                       " FROM QEL_USER U LEFT JOIN QEL_GROUP G"
                       " ON G.NODECODE = U.NODECODE AND G.GROUPCODE = U.GROUPCODE"
                       " WHERE U.NODECODE = :node AND U.USERCODE = :user");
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
    password.clear();
    ensureSodium();
    const auto user = findUser(nodeCode, userCode);
    if (!user || !user->valid || user->passwordHash.isEmpty())
        return std::nullopt;
    const QByteArray hash = user->passwordHash.toLatin1();
    if (crypto_pwhash_str_verify(hash.constData(), secret.bytes.constData(),
                                 size_t(secret.bytes.size())) != 0)
        return std::nullopt;
    return sessionOf(*user);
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

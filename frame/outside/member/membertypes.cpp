/*
 * Holds the member system's context and supplies the customer and certificate types. Customer
 * types are fixed here, while certificate types are read through a TCADBPipe for the context's
 * node and cached until the node changes or the cache is reset.
 */
#include "membertypes.h"

#include "core/sqltext.h"
#include "pipe/dbpipe.h"

namespace qel::member {

TQELContext _QELContext;

const TCustomerTypeInfoArr_KRV& _GetCustomerTypeInfoArr_KRV() {
    static const TCustomerTypeInfoArr_KRV types = {
        {QStringLiteral("2"), QStringLiteral("渠道商")},
        {QStringLiteral("1"), QStringLiteral("会员")},
        {QStringLiteral("3"), QStringLiteral("散客")},
    };
    return types;
}

QString GetCustomerTypeDisplayName(const QString& code) {
    if (code.isEmpty())
        return {};
    if (code == QLatin1String("1"))
        return QStringLiteral("会员");
    // Any other non-empty code, "2" as well as an unknown "7", falls through to the last name.
    if (code == QLatin1String("3"))
        return QStringLiteral("散客");
    return QStringLiteral("渠道商");
}

namespace {
struct CertificateCache {
    // Tells a node without any types, which is cached too, from one not yet read.
    bool loaded = false;
    QString nodeCode;
    TCertificateTypeInfoArr_KRV types;
};
CertificateCache& certificateCache() {
    static CertificateCache cache;
    return cache;
}
} // namespace

// The reference points into the cache, so a reload or reset changes what the caller sees.
const TCertificateTypeInfoArr_KRV& _GetCertificateTypeInfoArr_KRV() {
    CertificateCache& cache = certificateCache();
    if (cache.loaded && cache.nodeCode == _QELContext.NodeCode)
        return cache.types;
    TCADBPipe pipe;
    const DataPacket packet = pipe.GetData(
        _QELContext.AsString(),
        QStringLiteral(
            "select IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE from QEL_MEMBER_IDENTTYPE"
            " where NODECODE = %1 order by IDENTTYPEID")
            .arg(sqlLiteral(_QELContext.NodeCode)));
    const int id = packet.fieldIndex(QStringLiteral("IDENTTYPEID"));
    const int name = packet.fieldIndex(QStringLiteral("IDENTTYPENAME"));
    const int type = packet.fieldIndex(QStringLiteral("CERTIFICATETYPE"));
    TCertificateTypeInfoArr_KRV types;
    for (const QVariantList& row : packet.rows)
        types.append({row.at(type).toString(), row.at(name).toString(), row.at(id).toInt()});
    // Replaced after the read has succeeded, so a throwing query leaves the cache unchanged.
    cache.types = std::move(types);
    cache.nodeCode = _QELContext.NodeCode;
    cache.loaded = true;
    return cache.types;
}

void ResetCertificateTypes_KRV() {
    certificateCache() = CertificateCache();
}

} // namespace qel::member

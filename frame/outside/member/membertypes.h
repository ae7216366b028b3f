#pragma once

// The member system's customer and certificate types, as the order desk and the
// ticket collection use them. One instance per process, used on the UI thread.

#include "core/context.h"

#include <QList>
#include <QString>

namespace qel::member {

struct TCustomerTypeInfoRecord_KRV {
    QString Code; // QEL_ORDER_SHOW.CLIENTTYPE
    QString Name;
};
using TCustomerTypeInfoArr_KRV = QList<TCustomerTypeInfoRecord_KRV>;

struct TCertificateTypeInfoRecord_KRV {
    QString CertificateType; // QEL_MEMBER_IDENTTYPE.CERTIFICATETYPE
    QString IdentTypeName;
    qint32 IdentTypeID = -1;
};
using TCertificateTypeInfoArr_KRV = QList<TCertificateTypeInfoRecord_KRV>;

// The member system's own context: callers copy theirs into it before a call.
extern TQELContext _QELContext;

// Channel customer first (the desk's search enables the channel lists for the
// first type), then member and walk-in customer.
const TCustomerTypeInfoArr_KRV& _GetCustomerTypeInfoArr_KRV();
// "会员" for 1, "散客" for 3, "渠道商" for any other code, empty for an empty code.
QString GetCustomerTypeDisplayName(const QString& code);

// Identity types of the context's node in IDENTTYPEID order, read from
// QEL_MEMBER_IDENTTYPE once per node. Throws DatabaseError when the read fails.
const TCertificateTypeInfoArr_KRV& _GetCertificateTypeInfoArr_KRV();
// Forgets the loaded identity types (the next call reads them again).
void ResetCertificateTypes_KRV();

} // namespace qel::member

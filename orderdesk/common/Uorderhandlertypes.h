#pragma once

// Records and enumerations shared by every part of the order desk (and by the
// order review's build of the order units). Free of I/O and state.

#include <QDateTime>
#include <QList>
#include <QString>

namespace qel::orderdesk {

// Kind of a column of the column catalogue and of the export dataset.
enum TFieldType { ftStr, ftInt, ftFlo, ftTime, ftFMTBCD };

struct TShippingWayTypeInfoRecord {
    QString Code;
    QString Name;
};
struct TOrderFromTypeInfoRecord {
    QString Code;
    QString Name;
};
struct TOrderStatusTypeInfoRecord {
    QString Code;
    QString Name;
};
using TShippingWayTypeInfoArr = QList<TShippingWayTypeInfoRecord>;
using TOrderFromTypeInfoArr = QList<TOrderFromTypeInfoRecord>;
using TOrderStatusTypeInfoArr = QList<TOrderStatusTypeInfoRecord>;

struct TProductClassItem {
    QString Code;
    QString Name;
};
struct TPlaceItem {
    QString Code;
    QString Name;
};
struct TSectionItem {
    QString Code;
    QString Name;
};
struct TFloorItem {
    QString Code;
    QString Name;
};
struct TRowItem {
    QString Code;
    QString Name;
};
struct TPayModeItem {
    QString Code;
    QString Name;
};
struct TCreditCompanyItem {
    QString Code;
    QString Name;
};

// One show found by the show search.
struct TProductItem {
    QString Code;
    QString Name;
    QString PlaceName;
    QDateTime HappenTime;
};

// The detailed order search. A set skip flag leaves its clause out; a fresh
// condition skips every clause, so only the group scope restricts it.
struct TOrderHandlerSearchCondition {
    QString ProductCodes; // quoted and comma-separated, ready for an in-list
    QString CustomerType;
    QString OrderStatus;
    QString OrderFrom;
    QString CustomerName;
    QString Tel;
    QString CellPhone;
    QString IdentCode;
    QString CertificateType;
    QString UserScope;
    QString OwnerCode;
    QString ScopeGroupCode;
    QDateTime BeginOrderTime;
    QDateTime EndOrderTime;
    QDateTime BeginFailDate; // only the date counts
    QDateTime EndFailDate;
    QString MemberCardNo;
    QString ChannelComCode;
    QString ChannelCode;
    QString Comment;
    bool IgnoreProduct = true;
    bool IgnoreCustomerType = true;
    bool IgnoreOrderStatus = true;
    bool IgnoreOrderFrom = true;
    bool IgnoreCustomerName = true;
    bool IgnoreTel = true;
    bool IgnoreCellPhone = true;
    bool IgnoreIdentity = true;
    bool IgnoreOrderTime = true;
    bool IgnoreFailTime = true;
    bool IgnoreMemberCardNo = true;
    bool IgnoreChannelCom = true;
    bool IgnoreChannel = true;
    bool IgnoreComment = true;
    // Negative: the whole owner organisation, 0: own group only, positive: every group.
    qint32 OtherGroupScope = 0;
};

} // namespace qel::orderdesk

#pragma once

#include "dataset/datapacket.h"
#include "pipe/broker.h"

#include <QDateTime>
#include <QString>

namespace qel {

// The window in which a collected order may have its source reassigned: from two
// days before `now` to `now`, as "YYYY-MM-DD hh:nn:ss" texts.
struct CollectionWindow {
    QString from;
    QString to;
};
CollectionWindow recentCollectionWindow(const QDateTime& now = QDateTime::currentDateTime());

// The order-source area of the server: the channels, their companies and
// representatives, the sales representatives, and the reassignment of a
// collected order to them. Context string first, one transaction per call.
class TCAUpdateOrder {
public:
    explicit TCAUpdateOrder(TosORBClient& client = ORB());

    // CHANNEL_CODE, CHANNEL_NAME of every channel, by code.
    DataPacket GetChannel(const QString& context);
    // CHANNEL_COM_CODE, CHANNEL_COM_NAME, CHANNEL_CODE, OWNERGROUP, by code; an
    // empty channel or owner group restricts nothing.
    DataPacket GetChannelCom(const QString& context, const QString& channelCode,
                             const QString& ownerGroup);
    // ID, NAME, CHANNEL_COM_CODE, by ID; an empty company restricts nothing.
    DataPacket GetChannelMen(const QString& context, const QString& channelComCode);
    // ID, NAME of the sales representatives of `ownerGroup`, by ID.
    DataPacket GetSalesMen(const QString& context, const QString& ownerGroup);

    // Reassigns one order: the change set holds one row with ORDERCODE,
    // CHANNEL_CODE, CHANNEL_COM_CODE, SALESMANID, CHANNELMANID and UpdateNo (the
    // order's update number after this change). In one transaction it refuses
    // (false, RefusalReason() says why, nothing stored) a user without the right
    // UPDATEORDERCLIENT, an order of another node or none, one reassigned before,
    // one not collected or collected outside recentCollectionWindow(), and choices
    // that do not belong together or to the login's owner group. True when exactly
    // that order was changed. A malformed change set or a database fault throws
    // DatabaseError, also with nothing stored.
    bool SetOrder(const QString& context, const ChangeSet& orderClient);
    const QString& RefusalReason() const { return m_refusal; }

private:
    bool refuse(const QString& reason);

    TosORBClient& m_client;
    QString m_refusal;
};

} // namespace qel

#pragma once

#include "dataset/datapacket.h"
#include "pipe/broker.h"

#include <QString>

namespace qel {

// The merchandise area of the server: classes, and (with the stock module) items
// and their stock additions. Every operation takes the caller's context string
// first and works inside the context's node and owner, in one transaction.
class TCASell {
public:
    explicit TCASell(TosORBClient& client = ORB());

    // The node's merchandise classes of the context's owner, by code: NODECODE,
    // SELLCLASSCODE, CNAME, ENAME, CREATEUSER, CREATETIME, DESCRIPTION, OWNERCODE.
    DataPacket GetSellClass(const QString& context);

    // Stores a change log of classes. False, with nothing stored, when a class
    // code is taken; DatabaseError for every other fault (nothing stored either).
    bool SetSellClass(const QString& context, const ChangeSet& delta);

    // Items (GetSell, SetSell) come here with the stock module.

private:
    TosORBClient& m_client;
};

} // namespace qel

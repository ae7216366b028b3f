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

    // The node's merchandise items of the context's owner, by code: NODECODE,
    // SELLCODE, SELLCLASSCODE, CNAME, ENAME, AMOUNT, PRICE, TOTALAMOUNT, CREATEUSER,
    // CREATETIME, OWNERCODE, CHANGETIME.
    DataPacket GetSell(const QString& context);

    // Stores a change log of items ("Insert", "Edit" or "Del") together with the
    // stock-addition record `stockUp` (rows of NODECODE, SELLCODE, SELLCLASSCODE,
    // AMOUNT, PRICE, CREATETIME, ...; not stored for "Del"), in one transaction. "Del"
    // removes the items' stock history of the node with them. False, with nothing
    // stored, when an item code is taken or an item to delete has open or paid sale
    // lines; DatabaseError for every other fault (nothing stored either).
    bool SetSell(const QString& context, const ChangeSet& items, const DataPacket& stockUp,
                 const QString& mode);
    // "OldInsert": `additions` holds rows of SELLCODE, SELLCLASSCODE, AMOUNT and
    // CHANGETIME; each item's stock and total grow by AMOUNT on the server (so a
    // sale made meanwhile is not overwritten). False, with nothing stored, when an
    // item is no longer there.
    bool SetSell(const QString& context, const DataPacket& additions, const DataPacket& stockUp,
                 const QString& mode);

private:
    TosORBClient& m_client;
};

} // namespace qel

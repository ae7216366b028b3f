#pragma once

#include "dataset/datapacket.h"
#include "pipe/broker.h"

#include <QString>

namespace qel {

// The sale side's show search.
class TCASaleSearchShow {
public:
    explicit TCASaleSearchShow(TosORBClient& client = ORB());

    // The context node's performances on sale (status 5 or 6; no venue rentals)
    // matching the one row of `condition`: FROMDATE and TODATE (whole days, either
    // may be empty), PLACECODE, PRODUCTCLASSCODE and CITYCODE (of the venue), each
    // empty for no restriction; TRADESHOW is carried but restricts nothing. Columns
    // PRODUCTCODE, PLACECODE, HAPPENTIME, CNAME, ENAME, ISREGIE, PLACEGROUP,
    // CREATEGROUP, PRODUCTCLASSCODE, PRODUCTINTRO, USERREGTYPE, POINTEDENTREPRENEUR,
    // PRODUCTOWNERGROUP, by performance time and code.
    DataPacket SearchProduct(const QString& context, const DataPacket& condition);

private:
    TosORBClient& m_client;
};

} // namespace qel

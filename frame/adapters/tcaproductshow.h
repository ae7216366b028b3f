#pragma once

#include "dataset/datapacket.h"
#include "pipe/broker.h"

#include <QString>

namespace qel {

// The show area of the server: the reference lists a show search chooses from.
// Context string first; reads only.
class TCAProductShow {
public:
    explicit TCAProductShow(TosORBClient& client = ORB());

    // PRODUCTCLASSCODE, CNAME, ENAME of the context node's show classes, by code.
    DataPacket GetProductClassBrief(const QString& context);
    // PLACECODE, CNAME, ENAME, CITYCODE of the context node's venues, by code; with
    // `validOnly` only those whose ISVALID is "Y".
    DataPacket GetValidPlaceBrief(const QString& context, bool validOnly);

private:
    TosORBClient& m_client;
};

} // namespace qel

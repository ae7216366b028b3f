#pragma once

#include "dataset/datapacket.h"
#include "pipe/broker.h"

#include <QString>

namespace qel {

// The report area of the server: the reference lists the report screens choose
// from. Context string first; reads only.
class TCAReportLibrary {
public:
    explicit TCAReportLibrary(TosORBClient& client = ORB());

    // The user groups of the context's node, by code: NODECODE, GROUPCODE, CNAME,
    // OWNERCODE. Kind "1": the groups of the login's owner organisation (OWNERGROUP);
    // kind "2": every group of the node (the caller narrows them to the login's
    // scope). DatabaseError for any other kind.
    DataPacket GetGroupBrief(const QString& context, const QString& kind);

private:
    TosORBClient& m_client;
};

} // namespace qel

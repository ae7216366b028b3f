#pragma once

#include "dataset/datapacket.h"
#include "pipe/broker.h"

#include <QString>

namespace qel {

// The seats of a show as the box office sees them. Context string first; the
// node comes from it.
class TCAFreeSaleShow {
public:
    explicit TCAFreeSaleShow(TosORBClient& client = ORB());

    // Every seat of the show's section with its status and order: SEATCODE,
    // PRODUCTCODE, SECTIONCODE, FLOORNO, ROWNO, SEATNO, STATUS, KIND, PRICELEVEL, X,
    // Y, ORDERCODE, SECTIONNAME, FLOORNAME, ROWNAME, SELECTED (empty; the seat map
    // marks the seats it gathers there); by price level, floor, row and seat number.
    DataPacket GetSeat(const QString& context, const QString& sectionCode,
                       const QString& productCode);

private:
    TosORBClient& m_client;
};

} // namespace qel

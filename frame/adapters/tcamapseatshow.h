#pragma once

#include "dataset/datapacket.h"
#include "pipe/broker.h"

#include <QString>

namespace qel {

// What a seat map draws besides the seats: the show's price levels and the layout
// of its sections. Context string first; the node comes from it.
class TCAMapSeatShow {
public:
    explicit TCAMapSeatShow(TosORBClient& client = ORB());

    // PRICELEVEL, PRICE, TOTALSEATS, PRICEMARK of the show, by level.
    DataPacket GetPrice(const QString& context, const QString& productCode);
    // SECTIONCODE, CNAME and FLOORS of the show's section (every section of the
    // show when `sectionCode` is empty): FLOORS holds FLOORNO, NAME and ROWS,
    // ROWS holds ROWNO, NAME; floors and rows in number order.
    DataPacket GetSection(const QString& context, const QString& productCode,
                          const QString& sectionCode);

private:
    TosORBClient& m_client;
};

} // namespace qel

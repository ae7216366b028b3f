#pragma once

#include "dataset/datapacket.h"
#include "pipe/broker.h"

#include <QString>

namespace qel {

// Taking seats back from an order on the server: an order's seats and their sale
// information, and the split of a reserved order. Context string first; the node
// comes from it.
class TCABackGroundReclaim {
public:
    explicit TCABackGroundReclaim(TosORBClient& client = ORB());

    // The order's seats, laid out as TCAFreeSaleShow::GetSeat gives them.
    DataPacket GetOrderSeatsByOrderCode(const QString& context, const QString& orderCode);
    // SEATCODE, STATUS, PRICELEVEL, PRICE (the level's face price), TICKETPRICE,
    // DISCOUNT (from the order's price breakdown), SALEGROUP, SALEUSER, SALETIME of
    // the order's seats.
    DataPacket GetReclaimSeatInfo(const QString& context, const QString& orderCode);

    // Moves the seats of `seatCodes` (quoted codes joined by commas) out of the
    // reserved order of `orderData` (its QEL_ORDER_SHOW row) into a new order and
    // returns the new order's code. `seatData` holds one row per seat (SEATCODE,
    // PRICELEVEL, ...), `countAndMoneyData` one row per price level group
    // (PriceLevel, ReclaimCount, ReclaimMoney). The new order is a copy of the
    // original with its customer row, the moved seats, their count and money and
    // their share of the price breakdown; the original keeps the rest, and its
    // deposit as far as its new amount due covers it. One transaction: the order
    // and its seats are locked and checked inside it, so two workstations splitting
    // the same seats at once move them once. "N", with nothing changed, when the
    // order is no longer reserved as sent, a seat is not (or no longer) one of its
    // reserved seats, every seat would move, or the counts and money do not match
    // the seats and the breakdown. A server fault throws DatabaseError.
    QString OrderHandlerSplit(const QString& context, const QString& seatCodes,
                              const DataPacket& orderData, const DataPacket& seatData,
                              const DataPacket& countAndMoneyData);

private:
    TosORBClient& m_client;
};

} // namespace qel

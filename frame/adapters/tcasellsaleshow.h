#pragma once

#include "dataset/datapacket.h"
#include "pipe/broker.h"

#include <QString>

namespace qel {

// The merchandise counter of the server. A basket lives on the server as the open
// lines (ISPAYED 1) of the clerk: each new line reserves its stock at once, a
// cancelled line (ISPAYED 3) gives it back, and the payment closes the open lines
// with one sale row (ISPAYED 2). Every write runs in one transaction; the stock and
// line checks are part of the statements that change them, so that two
// workstations selling the last items or paying the same basket at the same moment
// cannot both succeed. A line the columns cannot hold (quantity or discount beyond a
// small integer, negative money) is refused with a DatabaseError before anything is
// stored; money is stored to two decimals. Context string first; node, owner and
// clerk come from it.
class TCASellSaleShow {
public:
    explicit TCASellSaleShow(TosORBClient& client = ORB());

    // SELLCLASSCODE, CNAME of the node's classes, by code.
    DataPacket GetSellClassData(const QString& context);
    // SELLCLASSCODE, SELLCODE, CNAME, PRICE, AMOUNT (stock still available) of
    // every item of the node, sold-out ones included (the basket names its lines
    // from this list).
    DataPacket GetAllSellData(const QString& context);
    // The clerk's lines in state `isPayed` ("1": the open basket), oldest first:
    // NODECODE, SELLSALECODE, ORDERCODE, SELLCLASSCODE, SELLCODE, AMOUNT, MONEY,
    // PRICE, DISCOUNT, PKID, ISPAYED, CREATEGROUP, CREATEUSER, CREATETIME.
    DataPacket GetSellSaleDiscountData(const QString& context, const QString& isPayed);

    // Stores the one new line of `delta` and reserves its quantity. The code of the
    // new line; "-1" when the stock is too small or the item is gone; empty when
    // the delta holds no storable line.
    QString InsertSellSaleDiscountData(const QString& context, const ChangeSet& delta);
    // Cancels the open lines that `delta` sets to ISPAYED 3 and gives their stock
    // back. 0 when stored; 1 when a line is not open (any more), nothing stored.
    int DeleteSellSaleDiscountData(const QString& context, const ChangeSet& delta);
    // Changes the open line of `delta` to `amount` (with its new DISCOUNT and
    // MONEY) and reserves or gives back the difference. 0 stored, -1 stock too
    // small, 1 item (or line) gone; nothing stored unless 0.
    int ModifySellSaleDiscountData(const QString& context, int amount, const ChangeSet& delta);
    // The payment: `orderData` holds the one sale row (AMOUNT, RECEIVABLES,
    // PAYMODECODE), `linesData` the basket; its open lines (ISPAYED 1) are closed
    // with a new sale code (never one another payment got) and their MONEY and
    // DISCOUNT as sent, money rounded to two decimals. 0 when stored; with nothing
    // stored: 1 when a line is no longer open as sent (paid, cancelled or changed at
    // another counter), 2 when the totals do not match the lines, 3 when the pay mode
    // is not offered for merchandise.
    int SetSellSaleAndDiscountData(const QString& context, const DataPacket& orderData,
                                   const DataPacket& linesData);

private:
    TosORBClient& m_client;
};

} // namespace qel

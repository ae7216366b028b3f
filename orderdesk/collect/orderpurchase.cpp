/*
 * Turns an order into the mostly textual purchase record that the member system takes, with one
 * helper for number texts and one that tells whether the order has a member. The record is built
 * in one walk over the seats for the price-level lines, total and discount, followed by a copy of
 * the order's own fields. It does not ask whether there is a member; that is left to the caller.
 */
#include "orderpurchase.h"

#include "core/datetimetext.h"

namespace qel::orderdesk {

QString FormatFloat0Dot2(double value) {
    QString text = QString::number(value, 'f', 2);
    // Two decimals were asked for, so a point stops the loop before it reaches the whole part:
    // "100.00" becomes "100." and then "100", "12.50" becomes "12.5".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative such as -0.001 is formatted "-0.00" and stripped to "-0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

bool OrderHasMember(const TodrHOrderInfoRecord& order) {
    return !order.MemberID.isEmpty() && order.MemberID != QLatin1String("-1");
}

member::TMemberInfoRecord_SKRV MemberPurchaseRecord(TodrHOrderInfoRecord& order) {
    const auto timeText = [](const QDateTime& value) {
        return value.isValid() ? dateTimeText(value) : QString();
    };
    member::TMemberInfoRecord_SKRV record;
    double ticketTotal = 0;
    QStringList levels;
    for (const auto& seat : order.GetSeatInfo()) {
        // The seat amount stands for the whole price level: two seats of one level, each with
        // amount 2 and price 100, must add 200 once, not 400.
        if (seat->SeatAmount <= 0 || levels.contains(seat->PriceLevel))
            continue;
        levels << seat->PriceLevel;
        record.TicketList.append({seat->PriceLevel, FormatFloat0Dot2(seat->Price),
                                  QString::number(seat->SeatAmount),
                                  FormatFloat0Dot2(seat->TotalPrice)});
        ticketTotal += seat->SeatAmount * seat->Price;
        record.Discount = QString::number(seat->Discount);
    }
    record.OrderHandlerTime = timeText(order.OrderHandlerTime);
    record.TicketTotal = FormatFloat0Dot2(ticketTotal);
    record.Receivables = FormatFloat0Dot2(order.Receivables);
    record.PayModeName = GetPayModeDisplayName(order.OrderFrom.Code, order.PayModeCode);
    record.MemberID = order.MemberID;
    record.ShippingWayCode = order.ShippingWay.Code;
    record.ShippingAddress = order.FetchAddress;
    record.CustomerName = order.CustomerName;
    record.CellPhone = order.CustomerCellPhone;
    record.ShippingComment = order.ShippingComment;
    record.OrderHandlerUser = order.OrderHandlerUser;
    record.ProductCode = order.ProductCode;
    record.ProductName = order.ProductName;
    record.ProductHappenTime = timeText(order.ProductHappenTime);
    record.PlaceName = order.PlaceName;
    record.OrderCode = order.OrderCode;
    record.OrderSource = QStringLiteral("O");
    record.SaleClassName = order.SaleClassName;
    record.InvoiceHead = order.InvoiceHead;
    return record;
}

} // namespace qel::orderdesk

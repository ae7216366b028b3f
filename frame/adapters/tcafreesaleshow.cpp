/*
 * Reads the seats of one section of one show by handing a condition and its three bound values to
 * the shared seat query.
 */
#include "tcafreesaleshow.h"

#include "adaptersupport.h"
#include "seatrows.h"

namespace qel {

TCAFreeSaleShow::TCAFreeSaleShow(TosORBClient& client) : m_client(client) {}

DataPacket TCAFreeSaleShow::GetSeat(const QString& context, const QString& sectionCode,
                                    const QString& productCode) {
    // The s. prefix must match the alias seatRows gives the seat table. All three parts are
    // required.
    return adapters::seatRows(m_client.database(),
                              QStringLiteral("s.NODECODE = :node AND s.PRODUCTCODE = :product "
                                             "AND s.SECTIONCODE = :section"),
                              {{QStringLiteral("node"), adapters::contextOf(context).NodeCode},
                               {QStringLiteral("product"), productCode},
                               {QStringLiteral("section"), sectionCode}});
}

} // namespace qel

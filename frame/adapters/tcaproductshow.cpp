/*
 * Runs two reference queries limited to the context's node and fits each result to a fixed layout.
 */
#include "tcaproductshow.h"

#include "adaptersupport.h"
#include "pipe/serverside.h"

namespace qel {

namespace {

using adapters::column;
using adapters::Layout;

// Names the same columns in the same order as the select list in GetProductClassBrief; a column
// added to one belongs in the other.
const Layout& productClassLayout() {
    static const Layout layout = {
        column(QStringLiteral("PRODUCTCLASSCODE"), FieldType::String, 8),
        column(QStringLiteral("CNAME"), FieldType::String, 32),
        column(QStringLiteral("ENAME"), FieldType::String, 32),
    };
    return layout;
}

const Layout& placeLayout() {
    static const Layout layout = {
        column(QStringLiteral("PLACECODE"), FieldType::String, 5),
        column(QStringLiteral("CNAME"), FieldType::String, 64),
        column(QStringLiteral("ENAME"), FieldType::String, 64),
        column(QStringLiteral("CITYCODE"), FieldType::String, 8),
    };
    return layout;
}

} // namespace

TCAProductShow::TCAProductShow(TosORBClient& client) : m_client(client) {}

DataPacket TCAProductShow::GetProductClassBrief(const QString& context) {
    QSqlQuery q =
        execute(m_client.database(),
                QStringLiteral("SELECT PRODUCTCLASSCODE, CNAME, ENAME FROM QEL_PRODUCTCLASS"
                               " WHERE NODECODE = :node ORDER BY PRODUCTCLASSCODE"),
                {{QStringLiteral("node"), adapters::contextOf(context).NodeCode}});
    return adapters::conform(queryPacket(q), productClassLayout());
}

DataPacket TCAProductShow::GetValidPlaceBrief(const QString& context, bool validOnly) {
    // The marker takes either nothing or a whole extra condition with its leading space, giving
    // "NODECODE = :node AND ISVALID = 'Y' ORDER BY PLACECODE" when validOnly is set. Both texts
    // are literals, so no caller's text enters the statement. With the condition on, a venue whose
    // ISVALID is null is left out as well.
    QSqlQuery q = execute(m_client.database(),
                          QStringLiteral("SELECT PLACECODE, CNAME, ENAME, CITYCODE FROM QEL_PLACE"
                                         " WHERE NODECODE = :node%1 ORDER BY PLACECODE")
                              .arg(validOnly ? QStringLiteral(" AND ISVALID = 'Y'") : QString()),
                          {{QStringLiteral("node"), adapters::contextOf(context).NodeCode}});
    return adapters::conform(queryPacket(q), placeLayout());
}

} // namespace qel

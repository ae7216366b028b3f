#include "tcasell.h"

#include "adaptersupport.h"
#include "pipe/serverside.h"

namespace qel {

namespace {

using adapters::column;
using adapters::Layout;

const QString kSellClassTable = QStringLiteral("QEL_SELL_CLASS_SHOW");

const Layout& sellClassLayout() {
    static const Layout layout = {
        column(QStringLiteral("NODECODE"), FieldType::String, 2),
        column(QStringLiteral("SELLCLASSCODE"), FieldType::String, 4),
        column(QStringLiteral("CNAME"), FieldType::String, 20),
        column(QStringLiteral("ENAME"), FieldType::String, 20),
        column(QStringLiteral("CREATEUSER"), FieldType::String, 8),
        column(QStringLiteral("CREATETIME"), FieldType::DateTime),
        column(QStringLiteral("DESCRIPTION"), FieldType::String, 255),
        column(QStringLiteral("OWNERCODE"), FieldType::String, 5),
    };
    return layout;
}

// Node and owner come from the context, never from the rows sent: they restrict
// what a change may touch and are written into every new row.
QVariantMap sellClassScope(const TQELContext& ctx) {
    return {{QStringLiteral("NODECODE"), ctx.NodeCode},
            {QStringLiteral("OWNERCODE"), ctx.GetOwnerCode()}};
}

// The items (QEL_SELL_SHOW) and stock additions (QEL_SELL_UP_SHOW) of GetSell and
// SetSell get their layouts and scope here, beside the classes'.

} // namespace

TCASell::TCASell(TosORBClient& client) : m_client(client) {}

DataPacket TCASell::GetSellClass(const QString& context) {
    const TQELContext ctx = adapters::contextOf(context);
    QSqlQuery q = execute(
        m_client.database(),
        QStringLiteral("SELECT NODECODE, SELLCLASSCODE, CNAME, ENAME, CREATEUSER, "
                       "CREATETIME, DESCRIPTION, OWNERCODE FROM %1 "
                       "WHERE NODECODE = :node AND OWNERCODE = :owner "
                       "ORDER BY SELLCLASSCODE")
            .arg(kSellClassTable),
        {{QStringLiteral("node"), ctx.NodeCode}, {QStringLiteral("owner"), ctx.GetOwnerCode()}});
    return adapters::conform(queryPacket(q), sellClassLayout());
}

bool TCASell::SetSellClass(const QString& context, const ChangeSet& delta) {
    if (delta.isEmpty())
        return true;
    adapters::checkWidths(delta, sellClassLayout());
    const TQELContext ctx = adapters::contextOf(context);
    QSqlDatabase& db = m_client.database();
    return adapters::storeAllOrNothing(db, [&] {
        applyChangeSet(db, delta, kSellClassTable,
                       {QStringLiteral("NODECODE"), QStringLiteral("SELLCLASSCODE")},
                       sellClassScope(ctx));
    });
}

// GetSell and SetSell (items with their stock additions, one transaction) follow
// here with the stock module.

} // namespace qel

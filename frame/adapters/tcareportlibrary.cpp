/*
 * Lists the user groups of the context's node in code order, either all of them or only those of
 * the context's owner group, depending on the kind asked for.
 */
#include "tcareportlibrary.h"

#include "adaptersupport.h"
#include "core/errors.h"
#include "pipe/serverside.h"

namespace qel {

namespace {

using adapters::column;
using adapters::Layout;

const Layout& groupBriefLayout() {
    static const Layout layout = {
        column(QStringLiteral("NODECODE"), FieldType::String, 2),
        column(QStringLiteral("GROUPCODE"), FieldType::String, 5),
        column(QStringLiteral("CNAME"), FieldType::String, 64),
        column(QStringLiteral("OWNERCODE"), FieldType::String, 5),
    };
    return layout;
}

} // namespace

TCAReportLibrary::TCAReportLibrary(TosORBClient& client) : m_client(client) {}

DataPacket TCAReportLibrary::GetGroupBrief(const QString& context, const QString& kind) {
    const TQELContext ctx = adapters::contextOf(context);
    QString sql = QStringLiteral(
        "SELECT NODECODE, GROUPCODE, CNAME, OWNERCODE FROM QEL_GROUP WHERE NODECODE = :node");
    QVariantMap values{{QStringLiteral("node"), ctx.NodeCode}};
    // Kind "1" adds the condition and its value together, so each placeholder has its binding.
    // Kind "2" leaves the statement as it is and lists the whole node.
    if (kind == QLatin1String("1")) {
        sql += QStringLiteral(" AND OWNERGROUP = :owner");
        values.insert(QStringLiteral("owner"), ctx.OwnerGroup);
    } else if (kind != QLatin1String("2")) {
        // Any other kind, an empty one included, stops here before the query runs, so a mistyped
        // kind cannot widen the list to every group.
        throw DatabaseError(QStringLiteral("未知的用户组类别：%1").arg(kind));
    }
    QSqlQuery q = execute(m_client.database(), sql + QStringLiteral(" ORDER BY GROUPCODE"), values);
    return adapters::conform(queryPacket(q), groupBriefLayout());
}

} // namespace qel

/*
 * Reads and stores the pay modes and a node's offers of them. The reads are sorted queries fitted
 * to fixed layouts. SetPay and SetPayDisplay both go through SetPayAndDisplay with the other
 * change set empty, so the width checks, the transaction and the write order are kept in one
 * place.
 */
#include "tcapay.h"

#include "adaptersupport.h"
#include "pipe/serverside.h"

namespace qel {

namespace {

using adapters::column;
using adapters::Layout;

const QString kPayTable = QStringLiteral("QEL_PAYMODE");
const QString kPayDisplayTable = QStringLiteral("QEL_PAYMODE_DISPLAY");

// Shapes what GetPay returns and also gives the limits checked before storing, so a column widened
// in the database must be widened here as well.
const Layout& payLayout() {
    static const Layout layout = {
        column(QStringLiteral("PAYMODECODE"), FieldType::String, 1),
        column(QStringLiteral("CNAME"), FieldType::String, 16),
        column(QStringLiteral("ENAME"), FieldType::String, 16),
        column(QStringLiteral("DISPLAY"), FieldType::String, 2),
    };
    return layout;
}

const Layout& payDisplayLayout() {
    static const Layout layout = {
        column(QStringLiteral("NODECODE"), FieldType::String, 2),
        column(QStringLiteral("PAYMODECODE"), FieldType::String, 1),
        column(QStringLiteral("ACTIONMODULE"), FieldType::String, 2),
        column(QStringLiteral("ISPRINTNOTE"), FieldType::String, 1),
    };
    return layout;
}

} // namespace

TCAPay::TCAPay(TosORBClient& client) : m_client(client) {}

DataPacket TCAPay::GetPay(const QString& /*context: pay modes belong to every node*/) {
    QSqlQuery q = execute(m_client.database(),
                          QStringLiteral("SELECT PAYMODECODE, CNAME, ENAME, DISPLAY FROM %1 "
                                         "ORDER BY DISPLAY, PAYMODECODE")
                              .arg(kPayTable));
    return adapters::conform(queryPacket(q), payLayout());
}

DataPacket TCAPay::GetPayDisplay(const QString& context) {
    const TQELContext ctx = adapters::contextOf(context);
    // The table name is put in by arg because a placeholder can stand only for a value; the node
    // code is bound.
    QSqlQuery q = execute(m_client.database(),
                          QStringLiteral("SELECT NODECODE, PAYMODECODE, ACTIONMODULE, ISPRINTNOTE "
                                         "FROM %1 WHERE NODECODE = :node "
                                         "ORDER BY PAYMODECODE, ACTIONMODULE")
                              .arg(kPayDisplayTable),
                          {{QStringLiteral("node"), ctx.NodeCode}});
    return adapters::conform(queryPacket(q), payDisplayLayout());
}

bool TCAPay::SetPay(const QString& context, const ChangeSet& delta) {
    return SetPayAndDisplay(context, delta, {});
}

bool TCAPay::SetPayDisplay(const QString& context, const ChangeSet& delta) {
    return SetPayAndDisplay(context, {}, delta);
}

bool TCAPay::SetPayAndDisplay(const QString& context, const ChangeSet& payDelta,
                              const ChangeSet& displayDelta) {
    // Nothing to store counts as success and returns before the context is read or a transaction
    // begins.
    if (payDelta.isEmpty() && displayDelta.isEmpty())
        return true;
    // Both change sets are checked before the transaction begins, so a value too wide in the
    // second is found before the first is written.
    adapters::checkWidths(payDelta, payLayout());
    adapters::checkWidths(displayDelta, payDisplayLayout());
    const TQELContext ctx = adapters::contextOf(context);
    QSqlDatabase& db = m_client.database();
    return adapters::storeAllOrNothing(db, [&] {
        // New pay modes first, their offers after; a deleted pay mode's offers go
        // with it in the same order the screen deleted them.
        applyChangeSet(db, payDelta, kPayTable, {QStringLiteral("PAYMODECODE")});
        // The key needs all three columns because a node can offer one pay mode in several
        // modules: mode "1" in "01" and in "02" are two rows. The context's node code is passed
        // along for NODECODE, a column pay modes do not have.
        applyChangeSet(db, displayDelta, kPayDisplayTable,
                       {QStringLiteral("NODECODE"), QStringLiteral("PAYMODECODE"),
                        QStringLiteral("ACTIONMODULE")},
                       {{QStringLiteral("NODECODE"), ctx.NodeCode}});
    });
}

} // namespace qel

/*
 * Reads and stores merchandise classes, items and stock additions for the node and owner of the
 * caller's context. The two getters run one SELECT each and fit the result to a fixed layout. The
 * setters check what they were sent, then write inside one transaction, so that an item's stock
 * and its addition records change together or not at all. The mode text picks the path: a change
 * set is applied to the items, a deletion also clears their stock history, and an addition raises
 * the stock figures in place.
 */
#include "tcasell.h"

#include "adaptersupport.h"
#include "core/datetimetext.h"
#include "pipe/serverside.h"

#include <QDateTime>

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

const QString kSellTable = QStringLiteral("QEL_SELL_SHOW");
const QString kSellUpTable = QStringLiteral("QEL_SELL_UP_SHOW");

const Layout& sellLayout() {
    static const Layout layout = {
        column(QStringLiteral("NODECODE"), FieldType::String, 2),
        column(QStringLiteral("SELLCODE"), FieldType::String, 8),
        column(QStringLiteral("SELLCLASSCODE"), FieldType::String, 8),
        column(QStringLiteral("CNAME"), FieldType::String, 20),
        column(QStringLiteral("ENAME"), FieldType::String, 20),
        column(QStringLiteral("AMOUNT"), FieldType::Integer),
        column(QStringLiteral("PRICE"), FieldType::Float),
        column(QStringLiteral("TOTALAMOUNT"), FieldType::Integer),
        column(QStringLiteral("CREATEUSER"), FieldType::String, 8),
        column(QStringLiteral("CREATETIME"), FieldType::DateTime),
        column(QStringLiteral("OWNERCODE"), FieldType::String, 5),
        column(QStringLiteral("CHANGETIME"), FieldType::DateTime),
    };
    return layout;
}

// Items, like classes, belong to the context's node and owner.
QVariantMap sellScope(const TQELContext& ctx) {
    return sellClassScope(ctx);
}

// The stock column of an addition record is a small integer on both databases.
constexpr qint64 kMaxStockAmount = 32767;
constexpr qint64 kMinStockAmount = -32768;

QVariant valueOf(const DataPacket& packet, const QVariantList& row, const char* name) {
    return adapters::valueOf(packet.fields, row, QString::fromLatin1(name));
}

QString textOf(const DataPacket& packet, const QVariantList& row, const char* name) {
    return valueOf(packet, row, name).toString().trimmed();
}

// Gives the row's AMOUNT as a number, or throws when it is not a number or does not fit the
// column: 40000 is refused, while -5 passes, since the lower limit is -32768. Callers run it
// inside their transaction, so a bad row also undoes the rows written before it.
qint64 amountOf(const DataPacket& packet, const QVariantList& row) {
    bool ok = false;
    const qint64 amount = valueOf(packet, row, "AMOUNT").toLongLong(&ok);
    if (!ok || amount < kMinStockAmount || amount > kMaxStockAmount)
        throw DatabaseError(QStringLiteral("库存数量 %1 超出范围（%2 至 %3）")
                                .arg(valueOf(packet, row, "AMOUNT").toString())
                                .arg(kMinStockAmount)
                                .arg(kMaxStockAmount));
    return amount;
}

// A date-time of the packet as the columns hold it; now when the row has none.
QString timeTextOf(const DataPacket& packet, const QVariantList& row, const char* name) {
    const QDateTime time = valueOf(packet, row, name).toDateTime();
    return dateTimeText(time.isValid() ? time : QDateTime::currentDateTime());
}

// One row per stock addition. Who added it and for which node and owner come from
// the context, not from the rows sent.
void storeStockUp(QSqlDatabase& db, const TQELContext& ctx, const DataPacket& stockUp) {
    // Opens no transaction of its own and relies on the one its caller holds. A packet without
    // rows stores nothing, which is how an item can be edited without adding stock.
    for (const QVariantList& row : stockUp.rows) {
        execute(db,
                QStringLiteral("INSERT INTO %1 (NODECODE, SELLCODE, SELLCLASSCODE, AMOUNT, PRICE, "
                               "OWNERCODE, GROUPCODE, CREATUSER, CREATETIME) VALUES (:node, "
                               ":code, :class, :amount, :price, :owner, :grp, :usr, :time)")
                    .arg(kSellUpTable),
                {{QStringLiteral("node"), ctx.NodeCode},
                 {QStringLiteral("code"), textOf(stockUp, row, "SELLCODE")},
                 {QStringLiteral("class"), textOf(stockUp, row, "SELLCLASSCODE")},
                 {QStringLiteral("amount"), amountOf(stockUp, row)},
                 {QStringLiteral("price"), valueOf(stockUp, row, "PRICE")},
                 {QStringLiteral("owner"), ctx.GetOwnerCode()},
                 {QStringLiteral("grp"), ctx.GroupCode},
                 {QStringLiteral("usr"), ctx.UserCode},
                 {QStringLiteral("time"), timeTextOf(stockUp, row, "CREATETIME")}});
    }
}

// Deletes the items of `items` with their stock history, all or nothing. The item
// rows go first: a sale of them at that moment waits for this transaction and then
// finds no item, while one that came first shows as a line here. False, with nothing
// deleted, when an item has an open (stock reserved) or paid line.
bool deleteItems(QSqlDatabase& db, const TQELContext& ctx, const ChangeSet& items) {
    Transaction transaction(db);
    applyChangeSet(db, items, kSellTable, {QStringLiteral("NODECODE"), QStringLiteral("SELLCODE")},
                   sellScope(ctx));
    // The change set may hold inserted or modified rows too; applyChangeSet has been given them
    // above, and just the deleted ones need the sale check and the history clean-up.
    for (const ChangeRow& row : items.rows) {
        if (row.change != RowChange::Deleted)
            continue;
        // A deleted row is identified by its original values, the ones the client loaded. The code
        // is trimmed so that padding does not keep it from matching the stored lines.
        const QVariantMap key = {
            {QStringLiteral("node"), ctx.NodeCode},
            {QStringLiteral("code"),
             adapters::valueOf(items.fields, row.original, QStringLiteral("SELLCODE"))
                 .toString()
                 .trimmed()}};
        // States 1 and 2 are the open and paid lines, which still refer to the item. A cancelled
        // line has state 3, has already given its stock back and does not block the deletion.
        QSqlQuery lines = execute(db,
                                  QStringLiteral("SELECT COUNT(*) FROM QEL_SELL_SALE_DISCOUNT_SHOW "
                                                 "WHERE NODECODE = :node AND SELLCODE = :code "
                                                 "AND ISPAYED IN (1, 2)"),
                                  key);
        // A count that cannot be read blocks the deletion just as a found line does. One blocked
        // item undoes the whole set, including items already handled in earlier rounds of the
        // loop.
        if (!lines.next() || lines.value(0).toInt() > 0)
            return false; // rolls back
        // Ends the SELECT so that its result is released before the DELETE runs on the same
        // connection.
        lines.finish();
        // The history of the item whatever class it had when stock was added.
        execute(db,
                QStringLiteral("DELETE FROM %1 WHERE NODECODE = :node AND SELLCODE = :code")
                    .arg(kSellUpTable),
                key);
    }
    transaction.commit();
    return true;
}

// Insert, Edit and Del belong to the SetSell that takes a change set, OldInsert to the one that
// takes additions. Each overload throws on the other's modes, so a call with the wrong kind of
// packet stores nothing.
const QString kModeInsert = QStringLiteral("Insert");
const QString kModeEdit = QStringLiteral("Edit");
const QString kModeAddStock = QStringLiteral("OldInsert");
const QString kModeDelete = QStringLiteral("Del");

} // namespace

TCASell::TCASell(TosORBClient& client) : m_client(client) {}

DataPacket TCASell::GetSellClass(const QString& context) {
    const TQELContext ctx = adapters::contextOf(context);
    // Node and owner are both part of the condition, so classes of another owner at the same node
    // stay out of the list.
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
    // An empty change log counts as stored, without reading the context or touching the database.
    if (delta.isEmpty())
        return true;
    // Widths are checked against the layout that GetSellClass returns, before any row is written;
    // a column widened in the table has to be widened there too.
    adapters::checkWidths(delta, sellClassLayout());
    const TQELContext ctx = adapters::contextOf(context);
    QSqlDatabase& db = m_client.database();
    // The result is passed straight to the caller, which sees false for a class code already
    // taken. The scope given to applyChangeSet keeps the changes within the context's node and
    // owner.
    return adapters::storeAllOrNothing(db, [&] {
        applyChangeSet(db, delta, kSellClassTable,
                       {QStringLiteral("NODECODE"), QStringLiteral("SELLCLASSCODE")},
                       sellClassScope(ctx));
    });
}

DataPacket TCASell::GetSell(const QString& context) {
    const TQELContext ctx = adapters::contextOf(context);
    QSqlQuery q = execute(
        m_client.database(),
        QStringLiteral("SELECT NODECODE, SELLCODE, SELLCLASSCODE, CNAME, ENAME, AMOUNT, PRICE, "
                       "TOTALAMOUNT, CREATEUSER, CREATETIME, OWNERCODE, CHANGETIME FROM %1 "
                       "WHERE NODECODE = :node AND OWNERCODE = :owner ORDER BY SELLCODE")
            .arg(kSellTable),
        {{QStringLiteral("node"), ctx.NodeCode}, {QStringLiteral("owner"), ctx.GetOwnerCode()}});
    return adapters::conform(queryPacket(q), sellLayout());
}

bool TCASell::SetSell(const QString& context, const ChangeSet& items, const DataPacket& stockUp,
                      const QString& mode) {
    // The mode is checked before anything else, so an unknown one has no effect. Insert and Edit
    // share the same path below, because each row of the change set carries its own kind of
    // change; just Del branches off.
    if (mode != kModeInsert && mode != kModeEdit && mode != kModeDelete)
        throw DatabaseError(QStringLiteral("未知的保存方式：%1").arg(mode));
    adapters::checkWidths(items, sellLayout());
    const TQELContext ctx = adapters::contextOf(context);
    QSqlDatabase& db = m_client.database();
    // A deletion adds no stock: whatever record the client still holds is not stored
    // again.
    if (mode == kModeDelete)
        return deleteItems(db, ctx, items);
    // Items and additions are written in one unit. If storeStockUp throws on an amount out of
    // range, the item changes made just before it are undone as well.
    return adapters::storeAllOrNothing(db, [&] {
        applyChangeSet(db, items, kSellTable,
                       {QStringLiteral("NODECODE"), QStringLiteral("SELLCODE")}, sellScope(ctx));
        storeStockUp(db, ctx, stockUp);
    });
}

// Adds stock to existing items by letting the database do the sum, then records the additions.
// Only the two figures and CHANGETIME change; name, price and the other columns stay as stored.
bool TCASell::SetSell(const QString& context, const DataPacket& additions,
                      const DataPacket& stockUp, const QString& mode) {
    if (mode != kModeAddStock)
        throw DatabaseError(QStringLiteral("未知的保存方式：%1").arg(mode));
    const TQELContext ctx = adapters::contextOf(context);
    QSqlDatabase& db = m_client.database();
    Transaction transaction(db);
    for (const QVariantList& row : additions.rows) {
        const qint64 amount = amountOf(additions, row);
        // With AMOUNT 20 and TOTALAMOUNT 100, an addition of 5 gives 25 and 105. COALESCE lets a
        // NULL figure count as 0; without it the sum would be NULL. Reading the figures first and
        // writing back a result would lose a sale made in between.
        QSqlQuery q = execute(
            db,
            QStringLiteral("UPDATE %1 SET AMOUNT = COALESCE(AMOUNT, 0) + :amount, "
                           "TOTALAMOUNT = COALESCE(TOTALAMOUNT, 0) + :amount, CHANGETIME = :time "
                           "WHERE NODECODE = :node AND OWNERCODE = :owner AND SELLCODE = :code "
                           "AND SELLCLASSCODE = :class")
                .arg(kSellTable),
            {{QStringLiteral("amount"), amount},
             {QStringLiteral("time"), timeTextOf(additions, row, "CHANGETIME")},
             {QStringLiteral("node"), ctx.NodeCode},
             {QStringLiteral("owner"), ctx.GetOwnerCode()},
             {QStringLiteral("code"), textOf(additions, row, "SELLCODE")},
             {QStringLiteral("class"), textOf(additions, row, "SELLCLASSCODE")}});
        // The class is part of the condition, so an item moved to another class since the client
        // loaded it counts as gone too. Leaving here also undoes the additions made for earlier
        // rows.
        if (q.numRowsAffected() != 1)
            return false; // the item is gone: the transaction rolls back
    }
    // The records follow once every item has been raised, so no history remains for an addition
    // that failed.
    storeStockUp(db, ctx, stockUp);
    transaction.commit();
    return true;
}

} // namespace qel

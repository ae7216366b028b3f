/*
 * Sells merchandise at the counter: it lists classes, items and the clerk's lines, and takes a
 * line from open to paid or cancelled. Adding a line reserves its quantity from the item's stock
 * at once; changing the line moves just the difference, and cancelling gives the quantity back.
 * Payment leaves the stock alone, marks the lines paid under a new sale code and stores one sale
 * row. Each writing method runs in its own transaction and commits as its last step, so an early
 * return or an exception leaves stock and lines as they were.
 */
#include "tcasellsaleshow.h"

#include "adaptersupport.h"
#include "core/datetimetext.h"
#include "core/rounding.h"
#include "pipe/serverside.h"

#include <cmath>
#include <optional>
#include <QDateTime>

namespace qel {

namespace {

using adapters::column;
using adapters::Layout;
using adapters::valueOf;

const QString kItemTable = QStringLiteral("QEL_SELL_SHOW");
const QString kLineTable = QStringLiteral("QEL_SELL_SALE_DISCOUNT_SHOW");
const QString kSaleTable = QStringLiteral("QEL_SELL_SALE_SHOW");

// The ISPAYED states of a line. A line starts as 1 and moves to 2 by payment or to 3 by
// cancellation; the updates here require state 1, so neither end state is left again.
constexpr int kOpen = 1;
constexpr int kPaid = 2;
constexpr int kCancelled = 3;

const Layout& classLayout() {
    static const Layout layout = {
        column(QStringLiteral("SELLCLASSCODE"), FieldType::String, 8),
        column(QStringLiteral("CNAME"), FieldType::String, 20),
    };
    return layout;
}

const Layout& itemLayout() {
    static const Layout layout = {
        column(QStringLiteral("SELLCLASSCODE"), FieldType::String, 8),
        column(QStringLiteral("SELLCODE"), FieldType::String, 8),
        column(QStringLiteral("CNAME"), FieldType::String, 20),
        column(QStringLiteral("PRICE"), FieldType::Float),
        column(QStringLiteral("AMOUNT"), FieldType::Integer),
    };
    return layout;
}

const Layout& lineLayout() {
    static const Layout layout = {
        column(QStringLiteral("NODECODE"), FieldType::String, 2),
        column(QStringLiteral("SELLSALECODE"), FieldType::String, 8),
        column(QStringLiteral("ORDERCODE"), FieldType::String, 8),
        column(QStringLiteral("SELLCLASSCODE"), FieldType::String, 8),
        column(QStringLiteral("SELLCODE"), FieldType::String, 8),
        column(QStringLiteral("AMOUNT"), FieldType::Integer),
        column(QStringLiteral("MONEY"), FieldType::Float),
        column(QStringLiteral("PRICE"), FieldType::Float),
        column(QStringLiteral("DISCOUNT"), FieldType::Integer),
        column(QStringLiteral("PKID"), FieldType::Integer),
        column(QStringLiteral("ISPAYED"), FieldType::Integer),
        column(QStringLiteral("CREATEGROUP"), FieldType::String, 5),
        column(QStringLiteral("CREATEUSER"), FieldType::String, 8),
        column(QStringLiteral("CREATETIME"), FieldType::DateTime),
    };
    return layout;
}

// A line as the client sent it, with its code as loaded (the key) and its new values.
struct SentLine {
    QString orderCode;
    QString sellCode;
    QString classCode;
    int amount = 0;
    int discount = 100;
    double price = 0;
    double money = 0;
    int isPayed = 0;
};

// Reads one line from two rows: the order code from keyRow, the new values from row. For a
// modified row these are the original and the current version, so the stored line is found by the
// code it was loaded with; callers without an original pass the same row twice.
SentLine sentLine(const QList<FieldDef>& fields, const QVariantList& keyRow,
                  const QVariantList& row) {
    const auto get = [&](const char* name) { return valueOf(fields, row, QLatin1String(name)); };
    SentLine line;
    line.orderCode = valueOf(fields, keyRow, QStringLiteral("ORDERCODE")).toString().trimmed();
    line.sellCode = get("SELLCODE").toString();
    line.classCode = get("SELLCLASSCODE").toString();
    line.amount = get("AMOUNT").toInt();
    // A missing discount means the full price, 100 %, whereas a sent 0 is kept as 0.
    line.discount = get("DISCOUNT").isNull() ? 100 : get("DISCOUNT").toInt();
    line.price = get("PRICE").toDouble();
    line.money = get("MONEY").toDouble();
    line.isPayed = get("ISPAYED").toInt();
    return line;
}

// The line columns AMOUNT and DISCOUNT are small integers on both databases.
constexpr int kMaxSmallInt = 32767;

// Refuses, before anything is stored, a line the columns cannot hold or no till
// would charge: a quantity outside 1..32767, a discount outside 0..32767 %, a price or
// money that is negative or no number. Money is kept to two decimals.
SentLine checked(SentLine line) {
    if (line.amount < 1 || line.amount > kMaxSmallInt)
        throw DatabaseError(
            QStringLiteral("购买数量 %1 超出范围（1 至 %2）").arg(line.amount).arg(kMaxSmallInt));
    if (line.discount < 0 || line.discount > kMaxSmallInt)
        throw DatabaseError(
            QStringLiteral("折扣 %1% 超出范围（0 至 %2%）").arg(line.discount).arg(kMaxSmallInt));
    if (!std::isfinite(line.price) || line.price < 0)
        throw DatabaseError(QStringLiteral("单价 %1 无效").arg(line.price));
    // Rounding comes before the test, so the value tested is the one stored. The line's money is
    // taken as sent and is not computed from price, quantity and discount.
    line.money = round2(line.money);
    if (!std::isfinite(line.money) || line.money < 0)
        throw DatabaseError(QStringLiteral("购买金额 %1 无效").arg(line.money));
    // Negative zero compares equal to 0 and passes the test above; assigning a plain 0 drops its
    // sign.
    if (line.money == 0)
        line.money = 0; // no "-0"
    return line;
}

struct Scope {
    QString node;
    QString owner;
    QString group;
    QString user;
};

// Node, owner, group and user come from the context alone, so the values a client puts in those
// columns of its rows have no effect.
Scope scopeOf(const QString& context) {
    const TQELContext ctx = adapters::contextOf(context);
    return {ctx.NodeCode, ctx.GetOwnerCode(), ctx.GroupCode, ctx.UserCode};
}

// The four names must match the placeholders of kItemWhere. Callers add their own values, such as
// the quantity, to the map returned.
QVariantMap itemKey(const Scope& scope, const QString& sellCode, const QString& classCode) {
    return {{QStringLiteral("node"), scope.node},
            {QStringLiteral("owner"), scope.owner},
            {QStringLiteral("sell"), sellCode},
            {QStringLiteral("cls"), classCode}};
}

const QString kItemWhere =
    QStringLiteral("NODECODE = :node AND OWNERCODE = :owner AND SELLCODE = :sell "
                   "AND SELLCLASSCODE = :cls");

// Tells whether the item is still there under this node, owner and class, whatever its stock.
// ModifySellSaleDiscountData needs it because a change that reserves nothing would otherwise not
// notice a deleted item.
bool itemExists(QSqlDatabase& db, const Scope& scope, const QString& sellCode,
                const QString& classCode) {
    QSqlQuery q =
        execute(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(kItemTable, kItemWhere),
                itemKey(scope, sellCode, classCode));
    return q.next() && q.value(0).toInt() > 0;
}

// Takes `quantity` off the item's stock when that much is left; the check and the
// change are one statement, so a concurrent sale of the same items waits for this
// one and then sees what it left.
bool reserve(QSqlDatabase& db, const Scope& scope, const QString& sellCode,
             const QString& classCode, int quantity) {
    QVariantMap values = itemKey(scope, sellCode, classCode);
    values.insert(QStringLiteral("n"), quantity);
    // The same quantity is bound under two names, once to subtract and once to test. With 5 in
    // stock a request for 5 leaves 0, and a request for 6 matches no row and changes nothing.
    values.insert(QStringLiteral("left"), quantity);
    QSqlQuery q =
        execute(db,
                QStringLiteral("UPDATE %1 SET AMOUNT = AMOUNT - :n WHERE %2 AND AMOUNT >= :left")
                    .arg(kItemTable, kItemWhere),
                values);
    // False covers both too little stock and an item that does not exist; the two cases are not
    // told apart.
    return q.numRowsAffected() == 1;
}

// Gives `quantity` back to the item's stock; false when the item is gone.
bool giveBack(QSqlDatabase& db, const Scope& scope, const QString& sellCode,
              const QString& classCode, int quantity) {
    QVariantMap values = itemKey(scope, sellCode, classCode);
    values.insert(QStringLiteral("n"), quantity);
    QSqlQuery q = execute(
        db,
        QStringLiteral("UPDATE %1 SET AMOUNT = AMOUNT + :n WHERE %2").arg(kItemTable, kItemWhere),
        values);
    return q.numRowsAffected() == 1;
}

// The clerk's open line of that code as the server holds it.
struct StoredLine {
    QString sellCode;
    QString classCode;
    int amount = 0;
};

// Finds a line by node, code and clerk, and just while it is open. The reads and the later updates
// share this text, so a line that has been paid or cancelled, or belongs to another user, looks
// like a missing one. lineKey supplies the three bound values.
const QString kOpenLineWhere =
    QStringLiteral("NODECODE = :node AND ORDERCODE = :code AND CREATEUSER = :user "
                   "AND ISPAYED = %1")
        .arg(kOpen);

QVariantMap lineKey(const Scope& scope, const QString& orderCode) {
    return {{QStringLiteral("node"), scope.node},
            {QStringLiteral("code"), orderCode},
            {QStringLiteral("user"), scope.user}};
}

// Locked until the transaction ends (SQLite's writer holds the whole database
// already): a change and a cancel of the same line take the line before its item,
// so they wait for each other instead of deadlocking, and read what they then change.
std::optional<StoredLine> openLine(QSqlDatabase& db, Dialect dialect, const Scope& scope,
                                   const QString& code) {
    // On SQLite the third marker becomes empty text, because that database has no FOR UPDATE
    // clause. Call this inside the transaction that makes the change, since the lock ends with it.
    QSqlQuery q = execute(
        db,
        QStringLiteral("SELECT SELLCODE, SELLCLASSCODE, AMOUNT FROM %1 WHERE %2%3")
            .arg(kLineTable, kOpenLineWhere,
                 dialect == Dialect::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString()),
        lineKey(scope, code));
    if (!q.next())
        return std::nullopt;
    return StoredLine{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt()};
}

QString nowText() {
    return dateTimeText(QDateTime::currentDateTime());
}

// Sale codes are 'S' and seven digits from the code source: a sequence on
// PostgreSQL, which never hands out a number twice; on SQLite a counter row, advanced
// inside this transaction, which holds the write lock until it ends.
const QString kSaleCodeSource = QStringLiteral("QEL_SELL_SALE_SEQ");

// Returns the next code, for example S0000042 for number 42. On PostgreSQL a number drawn by a
// payment that then rolls back is lost, so gaps can occur; the SQLite counter goes back with its
// transaction.
QString nextSaleCode(QSqlDatabase& db, Dialect dialect) {
    qint64 number = 0;
    if (dialect == Dialect::PostgreSQL) {
        QSqlQuery q = execute(db, QStringLiteral("SELECT nextval('%1')").arg(kSaleCodeSource));
        number = q.next() ? q.value(0).toLongLong() : 0;
    } else {
        execute(db, QStringLiteral("UPDATE %1 SET LASTNO = LASTNO + 1").arg(kSaleCodeSource));
        // Reads the number back after raising it. The update already holds the write lock, so no
        // other connection can raise the counter between the two statements.
        QSqlQuery q = execute(db, QStringLiteral("SELECT LASTNO FROM %1").arg(kSaleCodeSource));
        number = q.next() ? q.value(0).toLongLong() : 0;
    }
    // Zero stands for no number obtained, for instance when the counter table has no row; throwing
    // here keeps S0000000 from being handed out.
    if (number <= 0)
        throw DatabaseError(QStringLiteral("卖品销售编号无法取得"));
    return QStringLiteral("S%1").arg(number, 7, 10, QLatin1Char('0'));
}

// Moves the code source past the highest sale code stored.
void catchUpSaleCodes(QSqlDatabase& db, Dialect dialect) {
    // SUBSTR from position 2 drops the leading S, so S0000120 counts as 120, and COALESCE gives 0
    // when no sale is stored yet.
    const QString highest =
        QStringLiteral("(SELECT COALESCE(MAX(CAST(SUBSTR(SELLSALECODE, 2) AS INTEGER)), 0) "
                       "FROM %1 WHERE SELLSALECODE LIKE 'S%')")
            .arg(kSaleTable);
    // The source moves forward only: with 120 as the highest stored number, a counter at 117 goes
    // to 120 and one at 130 stays there. The next code is then S0000121 or S0000131.
    if (dialect == Dialect::PostgreSQL)
        execute(db, QStringLiteral("SELECT setval('%1', GREATEST(%2, (SELECT last_value FROM %1)))")
                        .arg(kSaleCodeSource.toLower(), highest));
    else
        execute(
            db,
            QStringLiteral("UPDATE %1 SET LASTNO = MAX(LASTNO, %2)").arg(kSaleCodeSource, highest));
}

// The tolerance for comparing sums of money, half of the smallest step at two decimals. Amounts
// that really differ by 0.01 are told apart, while the tiny errors of adding doubles are not.
constexpr double kCent = 0.005;

// Why a payment was refused.
constexpr int kLineNotOpen = 1;
constexpr int kTotalsDiffer = 2;
constexpr int kPayModeNotOffered = 3;

} // namespace

TCASellSaleShow::TCASellSaleShow(TosORBClient& client) : m_client(client) {}

DataPacket TCASellSaleShow::GetSellClassData(const QString& context) {
    const Scope scope = scopeOf(context);
    QSqlQuery q =
        execute(m_client.database(),
                QStringLiteral("SELECT SELLCLASSCODE, CNAME FROM QEL_SELL_CLASS_SHOW "
                               "WHERE NODECODE = :node AND OWNERCODE = :owner "
                               "ORDER BY SELLCLASSCODE"),
                {{QStringLiteral("node"), scope.node}, {QStringLiteral("owner"), scope.owner}});
    return adapters::conform(queryPacket(q), classLayout());
}

// Items with no stock left are listed too, with their AMOUNT, because the query filters by node
// and owner alone.
DataPacket TCASellSaleShow::GetAllSellData(const QString& context) {
    const Scope scope = scopeOf(context);
    QSqlQuery q =
        execute(m_client.database(),
                QStringLiteral("SELECT SELLCLASSCODE, SELLCODE, CNAME, PRICE, AMOUNT "
                               "FROM %1 WHERE NODECODE = :node AND OWNERCODE = :owner "
                               "ORDER BY SELLCLASSCODE, SELLCODE")
                    .arg(kItemTable),
                {{QStringLiteral("node"), scope.node}, {QStringLiteral("owner"), scope.owner}});
    return adapters::conform(queryPacket(q), itemLayout());
}

// Returns just the lines made by the context's own user, in the order they were added. The state
// comes as text; text that is no number becomes 0, which none of the line states uses.
DataPacket TCASellSaleShow::GetSellSaleDiscountData(const QString& context,
                                                    const QString& isPayed) {
    const Scope scope = scopeOf(context);
    QSqlQuery q = execute(
        m_client.database(),
        QStringLiteral("SELECT NODECODE, SELLSALECODE, ORDERCODE, SELLCLASSCODE, SELLCODE, "
                       "AMOUNT, MONEY, PRICE, DISCOUNT, PKID, ISPAYED, CREATEGROUP, CREATEUSER, "
                       "CREATETIME FROM %1 WHERE NODECODE = :node AND CREATEUSER = :user "
                       "AND ISPAYED = :state ORDER BY PKID")
            .arg(kLineTable),
        {{QStringLiteral("node"), scope.node},
         {QStringLiteral("user"), scope.user},
         {QStringLiteral("state"), isPayed.toInt()}});
    return adapters::conform(queryPacket(q), lineLayout());
}

QString TCASellSaleShow::InsertSellSaleDiscountData(const QString& context,
                                                    const ChangeSet& delta) {
    // Just inserted rows count, and there must be exactly one, because the method can return just
    // one line code. Other kinds of change in the set are passed over.
    QList<const ChangeRow*> inserted;
    for (const ChangeRow& row : delta.rows)
        if (row.change == RowChange::Inserted)
            inserted.append(&row);
    if (inserted.size() != 1)
        return QString();
    adapters::checkWidths(delta, lineLayout());
    // A new line has no loaded code yet, so the current row serves as key row too. The order code
    // it may carry is not used; the server makes one below.
    const SentLine sent = sentLine(delta.fields, inserted[0]->current, inserted[0]->current);
    // A quantity of zero or less, or a missing item code, gives an empty result. This comes before
    // checked(), which would throw for the quantity instead.
    if (sent.amount <= 0 || sent.sellCode.isEmpty())
        return QString();
    const SentLine line = checked(sent);
    const Scope scope = scopeOf(context);
    QSqlDatabase& db = m_client.database();

    Transaction transaction(db);
    // Stock is reserved before the line is written, so an open line has its quantity taken off the
    // item. The result "-1" tells the caller that the stock did not suffice or the item is gone.
    if (!reserve(db, scope, line.sellCode, line.classCode, line.amount))
        return QStringLiteral("-1"); // rolls back
    // SELLSALECODE stays NULL until the line is paid. TempCode fills ORDERCODE for the moment,
    // because the real code is built from PKID, which the database assigns during this very insert
    // and hands back through RETURNING.
    QSqlQuery insert = execute(
        db,
        QStringLiteral("INSERT INTO %1 (NODECODE, SELLSALECODE, ORDERCODE, SELLCODE, "
                       "SELLCLASSCODE, AMOUNT, PRICE, DISCOUNT, MONEY, ISPAYED, CREATEGROUP, "
                       "CREATEUSER, CREATETIME) VALUES (:node, NULL, :code, :sell, :cls, :amount, "
                       ":price, :discount, :money, %2, :grp, :user, :time) RETURNING PKID")
            .arg(kLineTable)
            .arg(kOpen),
        {{QStringLiteral("node"), scope.node},
         {QStringLiteral("code"), QStringLiteral("TempCode")},
         {QStringLiteral("sell"), line.sellCode},
         {QStringLiteral("cls"), line.classCode},
         {QStringLiteral("amount"), line.amount},
         {QStringLiteral("price"), line.price},
         {QStringLiteral("discount"), line.discount},
         {QStringLiteral("money"), line.money},
         {QStringLiteral("grp"), scope.group},
         {QStringLiteral("user"), scope.user},
         {QStringLiteral("time"), nowText()}});
    const qint64 pkid = insert.next() ? insert.value(0).toLongLong() : 0;
    // Closes the insert's result before the next statement changes the same row on this
    // connection.
    insert.finish();
    if (pkid <= 0)
        throw DatabaseError(QStringLiteral("新卖品记录没有得到编号"));
    // The line key is unique, so the code made from it is too.
    const QString code = QStringLiteral("L%1").arg(pkid, 7, 10, QLatin1Char('0'));
    // PKID 42 gives L0000042. Both statements are in one transaction, so other connections do not
    // see the line under its temporary code.
    execute(db,
            QStringLiteral("UPDATE %1 SET ORDERCODE = :code WHERE PKID = :pkid").arg(kLineTable),
            {{QStringLiteral("code"), code}, {QStringLiteral("pkid"), pkid}});
    transaction.commit();
    return code;
}

// Cancels lines and removes no rows: a line stays in the table with state 3 and its stock goes
// back to the item. Returns 0 when every requested cancellation was made and there was at least
// one, otherwise 1 with nothing changed.
int TCASellSaleShow::DeleteSellSaleDiscountData(const QString& context, const ChangeSet& delta) {
    const Scope scope = scopeOf(context);
    QSqlDatabase& db = m_client.database();
    Transaction transaction(db);
    int cancelled = 0;
    for (const ChangeRow& row : delta.rows) {
        if (row.change != RowChange::Modified)
            continue;
        // The code comes from the original row and the wanted state from the current one. A
        // modified row that does not ask for state 3 is skipped and does not count as a failure.
        const SentLine line = sentLine(delta.fields, row.original, row.current);
        if (line.isPayed != kCancelled)
            continue;
        const std::optional<StoredLine> stored =
            openLine(db, m_client.dialect(), scope, line.orderCode);
        // One line that is no longer open ends the call, and the transaction takes back the
        // cancellations of the rows before it.
        if (!stored)
            return 1;
        // The line as read and locked: what a second workstation did to it first is
        // seen here, so the stock given back is what the line held.
        QVariantMap values = lineKey(scope, line.orderCode);
        // The quantity read becomes part of the condition, so the line is cancelled just if it
        // still holds what is about to be given back.
        values.insert(QStringLiteral("amount"), stored->amount);
        QSqlQuery q = execute(db,
                              QStringLiteral("UPDATE %1 SET ISPAYED = %2 WHERE %3 "
                                             "AND AMOUNT = :amount")
                                  .arg(kLineTable)
                                  .arg(kCancelled)
                                  .arg(kOpenLineWhere),
                              values);
        if (q.numRowsAffected() != 1)
            return 1;
        // The stock of an item deleted meanwhile has nowhere to go back to.
        giveBack(db, scope, stored->sellCode, stored->classCode, stored->amount);
        ++cancelled;
    }
    // Without any request to cancel there is nothing to commit, and the caller is told so with 1.
    if (cancelled == 0)
        return 1;
    transaction.commit();
    return 0;
}

// Changes quantity, discount and money of an open line and adjusts the stock by the difference.
// Returns 0 when stored, -1 when the stock does not cover the increase, and 1 when no row was
// modified, the line is not open or its item is gone.
int TCASellSaleShow::ModifySellSaleDiscountData(const QString& context, int amount,
                                                const ChangeSet& delta) {
    const ChangeRow* changed = nullptr;
    // The loop does not stop at the first match, so with several modified rows the last one is
    // used.
    for (const ChangeRow& row : delta.rows)
        if (row.change == RowChange::Modified)
            changed = &row;
    if (!changed)
        return 1;
    if (amount <= 0)
        throw DatabaseError(QStringLiteral("购买数量必须大于0"));
    SentLine line = sentLine(delta.fields, changed->original, changed->current);
    // The amount argument replaces the row's own AMOUNT before the checks, so the limits apply to
    // the quantity that will be stored.
    line.amount = amount;
    line = checked(line);
    const Scope scope = scopeOf(context);
    QSqlDatabase& db = m_client.database();

    Transaction transaction(db);
    // The line is locked and read before any stock moves. Item, class and old quantity are then
    // taken from the stored line, not from the row sent, so the stock change goes to the item that
    // was reserved.
    const std::optional<StoredLine> stored =
        openLine(db, m_client.dialect(), scope, line.orderCode);
    if (!stored || !itemExists(db, scope, stored->sellCode, stored->classCode))
        return 1;
    // From 3 to 5, more is 2 and two further pieces are reserved; from 3 to 2 it is -1 and one
    // goes back. At 0 the stock is untouched and just discount and money can change.
    const int more = amount - stored->amount;
    if (more > 0 && !reserve(db, scope, stored->sellCode, stored->classCode, more))
        return -1;
    if (more < 0)
        giveBack(db, scope, stored->sellCode, stored->classCode, -more);
    // Item, class and price of the line are not part of the update and stay as they were when it
    // was added.
    QVariantMap values = lineKey(scope, line.orderCode);
    values.insert(QStringLiteral("amount"), amount);
    values.insert(QStringLiteral("old"), stored->amount);
    values.insert(QStringLiteral("discount"), line.discount);
    values.insert(QStringLiteral("money"), line.money);
    QSqlQuery q = execute(db,
                          QStringLiteral("UPDATE %1 SET AMOUNT = :amount, DISCOUNT = :discount, "
                                         "MONEY = :money WHERE %2 AND AMOUNT = :old")
                              .arg(kLineTable, kOpenLineWhere),
                          values);
    // When the line no longer matches, leaving without a commit also takes back the stock moved
    // above.
    if (q.numRowsAffected() != 1)
        return 1;
    transaction.commit();
    return 0;
}

// Pays the clerk's open lines as one sale. The sent figures are checked against each other first,
// without the database; then one transaction checks the pay mode, draws a sale code, marks the
// lines and writes the sale row. Returns 0 when paid, otherwise a refusal code with nothing
// stored.
int TCASellSaleShow::SetSellSaleAndDiscountData(const QString& context, const DataPacket& orderData,
                                                const DataPacket& linesData) {
    if (orderData.rows.size() != 1)
        return 1;
    const QVariantList& order = orderData.rows.first();
    const int orderAmount = valueOf(orderData.fields, order, QStringLiteral("AMOUNT")).toInt();
    const double receivables =
        valueOf(orderData.fields, order, QStringLiteral("RECEIVABLES")).toDouble();
    const QString payMode =
        valueOf(orderData.fields, order, QStringLiteral("PAYMODECODE")).toString();
    QList<SentLine> lines;
    for (const QVariantList& row : linesData.rows) {
        const SentLine line = sentLine(linesData.fields, row, row);
        // Lines sent in another state are left out of the payment and of the totals below. An open
        // line with values out of range throws.
        if (line.isPayed == kOpen)
            lines.append(checked(line));
    }
    if (lines.isEmpty())
        return kLineNotOpen;
    int amount = 0;
    double money = 0;
    // Adds up what the lines say, to be compared with the order row: quantities 2 and 1 with money
    // 19.99 and 5.01 need an order of 3 and 25.00. The quantity must match exactly, the money
    // within kCent.
    for (const SentLine& line : lines) {
        amount += line.amount;
        money += line.money;
    }
    if (amount != orderAmount || std::abs(money - receivables) >= kCent)
        return kTotalsDiffer;
    const double receivablesStored = round2(receivables);
    const Scope scope = scopeOf(context);
    QSqlDatabase& db = m_client.database();

    // The code source never gives two payments the same code; a code stored by other
    // means meanwhile makes the source catch up, and the payment is tried again.
    for (int attempt = 0;; ++attempt) {
        try {
            Transaction transaction(db);
            // The pay mode must be displayed for this node in the module named here. The check
            // comes before the code is drawn, so a refused mode uses up no number of the sequence.
            QSqlQuery offered = execute(
                db,
                QStringLiteral("SELECT COUNT(*) FROM QEL_PAYMODE_DISPLAY WHERE NODECODE = :node "
                               "AND PAYMODECODE = :mode AND ACTIONMODULE = '01'"),
                {{QStringLiteral("node"), scope.node}, {QStringLiteral("mode"), payMode}});
            if (!offered.next() || offered.value(0).toInt() == 0)
                return kPayModeNotOffered;
            offered.finish();
            const QString saleCode = nextSaleCode(db, m_client.dialect());
            // Payment touches no stock, since the quantity was taken when the line was added or
            // changed. AMOUNT is just compared: a line altered at another workstation matches no
            // row. A line sent twice fails the same way, because its first update has already
            // moved it to state 2.
            for (const SentLine& line : lines) {
                QVariantMap values = lineKey(scope, line.orderCode);
                values.insert(QStringLiteral("sale"), saleCode);
                values.insert(QStringLiteral("amount"), line.amount);
                values.insert(QStringLiteral("discount"), line.discount);
                values.insert(QStringLiteral("money"), line.money);
                QSqlQuery q =
                    execute(db,
                            QStringLiteral("UPDATE %1 SET SELLSALECODE = :sale, ISPAYED = %2, "
                                           "DISCOUNT = :discount, MONEY = :money WHERE %3 "
                                           "AND AMOUNT = :amount")
                                .arg(kLineTable)
                                .arg(kPaid)
                                .arg(kOpenLineWhere),
                            values);
                if (q.numRowsAffected() != 1)
                    return kLineNotOpen; // paid, cancelled or changed elsewhere: rolls back
            }
            // The sale row carries the same code as its lines, with the order's quantity and the
            // rounded total. A duplicate key raised here undoes the line updates too, so the next
            // attempt finds the lines open again.
            execute(db,
                    QStringLiteral("INSERT INTO %1 (NODECODE, SELLSALECODE, AMOUNT, RECEIVABLES, "
                                   "PAYMODECODE, CREATEGROUP, CREATEUSER, CREATETIME) VALUES "
                                   "(:node, :sale, :amount, :money, :mode, :grp, :user, :time)")
                        .arg(kSaleTable),
                    {{QStringLiteral("node"), scope.node},
                     {QStringLiteral("sale"), saleCode},
                     {QStringLiteral("amount"), orderAmount},
                     {QStringLiteral("money"), receivablesStored},
                     {QStringLiteral("mode"), payMode},
                     {QStringLiteral("grp"), scope.group},
                     {QStringLiteral("user"), scope.user},
                     {QStringLiteral("time"), nowText()}});
            transaction.commit();
            return 0;
        } catch (const DuplicateKeyError&) {
            // Attempts count from 0, so the third duplicate is passed on to the caller.
            if (attempt >= 2)
                throw;
            // The transaction object was destroyed on leaving the try block, so this runs outside
            // the failed transaction. That matters on PostgreSQL, which accepts no further
            // statements in a transaction after an error, and it keeps the advance from being
            // rolled back with the payment.
            catchUpSaleCodes(db, m_client.dialect());
        }
    }
}

} // namespace qel

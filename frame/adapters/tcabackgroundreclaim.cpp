/*
 * Lists the seats of an order and splits some of them off into a new order. For a split,
 * readRequest checks the client's data without touching the database; splitInside then locks and
 * rechecks the stored order, copies its records under a new code, moves the seats and reduces the
 * old order, all in one transaction. A refusal from either check reaches the caller as "N", a
 * success as the new order code. A duplicate key undoes the attempt and starts it again with a
 * freshly chosen code.
 */
#include "tcabackgroundreclaim.h"

#include "adaptersupport.h"
#include "core/rounding.h"
#include "core/sqltext.h"
#include "pipe/serverside.h"
#include "seatrows.h"

#include <cmath>
#include <map>
#include <optional>
#include <QSqlField>
#include <QSqlRecord>
#include <set>

namespace qel {

namespace {

using adapters::column;
using adapters::Layout;
using adapters::valueOf;

// Slack for comparing sums of doubles, half of the last decimal kept: against a stored 100.00 a
// share of 100.004 passes and one of 100.01 is refused.
constexpr double kCent = 0.005;
// The number of transactions tried in all before OrderHandlerSplit lets the duplicate key error
// through.
constexpr int kCodeAttempts = 5;

const Layout& seatInfoLayout() {
    static const Layout layout = {
        column(QStringLiteral("SEATCODE"), FieldType::Integer),
        column(QStringLiteral("STATUS"), FieldType::String, 1),
        column(QStringLiteral("PRICELEVEL"), FieldType::String, 1),
        column(QStringLiteral("PRICE"), FieldType::Float),
        column(QStringLiteral("TICKETPRICE"), FieldType::Float),
        column(QStringLiteral("DISCOUNT"), FieldType::Float),
        column(QStringLiteral("SALEGROUP"), FieldType::String, 5),
        column(QStringLiteral("SALEUSER"), FieldType::String, 8),
        column(QStringLiteral("SALETIME"), FieldType::DateTime),
    };
    return layout;
}

// What the client asked for, read and checked before the database is touched.
struct SplitRequest {
    QString orderCode;
    QString productCode;
    qint64 seatCount = 0;
    std::set<qint64> seats;
    // countPerLevel and moneyPerLevel are filled in the same step and so have the same keys, which
    // splitInside relies on when it looks up a level's money.
    std::map<QString, qint64> countPerLevel;
    std::map<QString, double> moneyPerLevel;
};

// Goes by way of text, so the number 12 and the text " 12 " both give 12, while null, empty text
// and 12.5 give no value.
std::optional<qint64> wholeNumber(const QVariant& value) {
    bool ok = false;
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Gives up at the first thing that does not hold, so a returned request is complete. It shows that
// the client's data agree with each other, not that they agree with the database; that is left to
// splitInside.
std::optional<SplitRequest> readRequest(const QString& seatCodes, const DataPacket& order,
                                        const DataPacket& seatData, const DataPacket& counts) {
    if (order.rows.size() != 1)
        return std::nullopt;
    SplitRequest r;
    const QVariantList& row = order.rows.first();
    r.orderCode = valueOf(order.fields, row, QStringLiteral("ORDERCODE")).toString().trimmed();
    r.productCode = valueOf(order.fields, row, QStringLiteral("PRODUCTCODE")).toString().trimmed();
    const auto seatCount = wholeNumber(valueOf(order.fields, row, QStringLiteral("SEATCOUNT")));
    if (r.orderCode.isEmpty() || r.productCode.isEmpty() || !seatCount)
        return std::nullopt;
    r.seatCount = *seatCount;

    const std::optional<QStringList> codes = parseCodeList(seatCodes);
    if (!codes || codes->isEmpty())
        return std::nullopt;
    for (const QString& text : *codes) {
        const auto code = wholeNumber(text);
        // The insertion fails for a code already in the set, so a list naming a seat twice is
        // refused and not quietly shortened.
        if (!code || !r.seats.insert(*code).second)
            return std::nullopt;
    }
    // The seat rows name the same seats, each once.
    std::set<qint64> rows;
    for (const QVariantList& seat : seatData.rows) {
        const auto code = wholeNumber(valueOf(seatData.fields, seat, QStringLiteral("SEATCODE")));
        if (!code || !rows.insert(*code).second)
            return std::nullopt;
    }
    // Compares as sets, so order does not matter: codes 1, 2 match rows 2, 1 but not rows 1, 2, 3.
    if (rows != r.seats)
        return std::nullopt;

    for (const QVariantList& group : counts.rows) {
        const QString level =
            valueOf(counts.fields, group, QStringLiteral("PriceLevel")).toString().trimmed();
        const auto n = wholeNumber(valueOf(counts.fields, group, QStringLiteral("ReclaimCount")));
        bool ok = false;
        const double money =
            valueOf(counts.fields, group, QStringLiteral("ReclaimMoney")).toDouble(&ok);
        // The finiteness test is needed besides the sign test, because a NaN is not less than 0
        // and would pass it.
        if (level.isEmpty() || !n || *n <= 0 || !ok || !std::isfinite(money) || money < 0)
            return std::nullopt;
        // Rows of the same level add up: 2 seats for 100 and 1 seat for 50 become 3 seats for 150.
        r.countPerLevel[level] += *n;
        r.moneyPerLevel[level] += money;
    }
    return r;
}

// Thrown inside the transaction when the stored state refuses the split.
struct Refused {};

double numberOf(const QVariant& value) {
    return value.isNull() ? 0.0 : value.toDouble();
}

// The next order code: one above the highest eight-digit code of any node, so that
// a code never names two orders however the statements look orders up.
QString nextOrderCode(QSqlDatabase& db) {
    // With the length fixed at eight, comparing as text orders digits the way numbers do. A code
    // such as '8A000000' also passes the comparison, so several rows are read and the first that
    // is wholly numeric is taken. Two transactions may still arrive at the same code; the retry in
    // OrderHandlerSplit is there for that.
    QSqlQuery q = execute(db, QStringLiteral("SELECT ORDERCODE FROM QEL_ORDER_SHOW "
                                             "WHERE LENGTH(ORDERCODE) = 8 AND ORDERCODE >= "
                                             "'10000000' AND ORDERCODE <= '99999999' "
                                             "ORDER BY ORDERCODE DESC LIMIT 50"));
    // Without a usable code in the table, the first code handed out is 10000001.
    qint64 last = 10000000;
    while (q.next()) {
        bool ok = false;
        const qint64 code = q.value(0).toString().toLongLong(&ok);
        if (ok && code >= 10000000) {
            last = code;
            break;
        }
    }
    // One more would need nine digits, which the query above would no longer find.
    if (last >= 99999999)
        throw DatabaseError(QStringLiteral("订单编号已用完，无法生成新订单"));
    return QString::number(last + 1);
}

// Inserts `record` (a row read from `table`) with the values of `changed` put in.
void insertCopy(QSqlDatabase& db, const QString& table, const QSqlRecord& record,
                const QVariantMap& changed) {
    // Copies the columns by position, so columns this code never names are carried over too.
    // Placeholders are called v0, v1 and so on, independent of the column names, and the values
    // are bound; the table and column names go into the SQL text as they are.
    QStringList names;
    QStringList placeholders;
    QVariantMap values;
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        const QString slot = QStringLiteral("v%1").arg(i);
        names << name;
        placeholders << QLatin1Char(':') + slot;
        QVariant value = record.value(i);
        // Names are matched without regard to case, since PostgreSQL reports them in lower case. A
        // key that matches no column has no effect.
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                value = it.value();
        values.insert(slot, value);
    }
    execute(
        db,
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
        values);
}

// One price level of the order's stored breakdown. The whole record is kept because insertCopy
// needs it for the new order's row.
struct StoredLevel {
    qint64 seats = 0;
    double total = 0;
    QSqlRecord record;
};

// Expects an open transaction and returns the new order's code. The checks on order, seats and
// money come before the first write, but the later updates can refuse as well, so a Refused must
// reach the caller and undo the transaction; catching it in here would leave half a split.
QString splitInside(QSqlDatabase& db, Dialect dialect, const QString& node, const SplitRequest& r) {
    // The clause is added for PostgreSQL alone; SQLite's grammar has no FOR UPDATE.
    const QString lock = dialect == Dialect::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
    const QVariantMap key = {{QStringLiteral("node"), node},
                             {QStringLiteral("order"), r.orderCode}};

    // The order first, then its seats and breakdown: every writer takes them in
    // this order, so a second workstation waits here and then sees what this one left.
    QSqlQuery orderQuery =
        execute(db,
                QStringLiteral(
                    "SELECT * FROM QEL_ORDER_SHOW WHERE NODECODE = :node AND ORDERCODE = :order") +
                    lock,
                key);
    if (!orderQuery.next())
        throw Refused{};
    const QSqlRecord order = orderQuery.record();
    const qint64 seatCount = order.value(QStringLiteral("SEATCOUNT")).toLongLong();
    // The stored seat count must equal the one the client sent, so a request based on an outdated
    // view of the order is refused.
    if (order.value(QStringLiteral("ORDERSTATUS")).toString() != QLatin1String("B") ||
        order.value(QStringLiteral("PRODUCTCODE")).toString().trimmed() != r.productCode ||
        seatCount != r.seatCount)
        throw Refused{};

    std::map<qint64, QString> levelOf; // the order's reserved seats
    // Counts every seat of the order, whereas levelOf takes just those in status B or G. A seat in
    // another status thus counts towards the order's size but cannot be moved.
    qint64 orderSeats = 0;
    {
        QSqlQuery q =
            execute(db,
                    QStringLiteral("SELECT SEATCODE, STATUS, PRICELEVEL FROM QEL_SEAT_SHOW "
                                   "WHERE NODECODE = :node AND ORDERCODE = :order") +
                        lock,
                    key);
        while (q.next()) {
            ++orderSeats;
            const QString status = q.value(1).toString();
            if (status == QLatin1String("B") || status == QLatin1String("G"))
                levelOf[q.value(0).toLongLong()] = q.value(2).toString();
        }
    }
    const qint64 moving = qint64(r.seats.size());
    // At least one seat has to stay behind: of 3 seats, 2 can move but not 3. This is tested
    // against both the seat rows found and the count stored in the order.
    if (moving >= orderSeats || moving >= seatCount)
        throw Refused{};
    std::map<QString, qint64> movingPerLevel;
    for (qint64 seat : r.seats) {
        const auto found = levelOf.find(seat);
        if (found == levelOf.end())
            throw Refused{};
        ++movingPerLevel[found->second];
    }
    // The maps must agree in levels and numbers, so a level the client left out or added is
    // refused too. From here on every level in movingPerLevel is also a key of moneyPerLevel, and
    // at() cannot fail.
    if (movingPerLevel != r.countPerLevel)
        throw Refused{};

    std::map<QString, StoredLevel> breakdown;
    {
        QSqlQuery q = execute(db,
                              QStringLiteral("SELECT * FROM QEL_ORDER_DISCOUNT_SHOW "
                                             "WHERE NODECODE = :node AND ORDERCODE = :order") +
                                  lock,
                              key);
        while (q.next()) {
            const QSqlRecord rec = q.record();
            StoredLevel& level = breakdown[rec.value(QStringLiteral("PRICELEVEL")).toString()];
            level.seats = rec.value(QStringLiteral("SEATAMOUNT")).toLongLong();
            level.total = numberOf(rec.value(QStringLiteral("TOTALPRICE")));
            level.record = rec;
        }
    }
    double money = 0;
    for (const auto& [level, n] : movingPerLevel) {
        const auto stored = breakdown.find(level);
        const double share = r.moneyPerLevel.at(level);
        // A level must have a breakdown row that covers both the seats and the money taken from
        // it; otherwise the reduction further down would go below zero.
        if (stored == breakdown.end() || stored->second.seats < n ||
            share > stored->second.total + kCent)
            throw Refused{};
        money += share;
    }
    money = round2(money);
    const double receivables = numberOf(order.value(QStringLiteral("RECEIVABLES")));
    if (money > receivables + kCent)
        throw Refused{};
    // The old order keeps as much of the deposit as it still owes, and the rest moves. With 300
    // receivable, 250 deposit and 100 split off, 200 is left, 200 of the deposit stays and 50 goes
    // along; with a deposit of 150, all of it stays. The lower bound of 0 absorbs the slack
    // allowed above.
    const double left = std::max(0.0, round2(receivables - money));
    const double deposit = numberOf(order.value(QStringLiteral("FOREBOOKMONEY")));
    const double keptDeposit = std::min(deposit, left);
    const double movedDeposit = round2(deposit - keptDeposit);

    const QString newCode = nextOrderCode(db);
    // Copies the record as it was read at the start, so the new order takes over status and
    // product; code, seat count and money are replaced.
    insertCopy(db, QStringLiteral("QEL_ORDER_SHOW"), order,
               {{QStringLiteral("ORDERCODE"), newCode},
                {QStringLiteral("SEATCOUNT"), moving},
                {QStringLiteral("RECEIVABLES"), money},
                {QStringLiteral("FOREBOOKMONEY"), movedDeposit}});
    {
        QSqlQuery q = execute(db,
                              QStringLiteral("SELECT * FROM QEL_ORDER_CLIENT_SHOW "
                                             "WHERE NODECODE = :node AND ORDERCODE = :order"),
                              key);
        // The client record is optional: an order without one is split all the same.
        if (q.next())
            insertCopy(db, QStringLiteral("QEL_ORDER_CLIENT_SHOW"), q.record(),
                       {{QStringLiteral("ORDERCODE"), newCode}});
    }

    for (const auto& [level, n] : movingPerLevel) {
        const StoredLevel& stored = breakdown.at(level);
        const double share = round2(r.moneyPerLevel.at(level));
        // The copy is made from the record in memory, so it does not matter that the old row is
        // deleted or reduced next.
        insertCopy(db, QStringLiteral("QEL_ORDER_DISCOUNT_SHOW"), stored.record,
                   {{QStringLiteral("ORDERCODE"), newCode},
                    {QStringLiteral("SEATAMOUNT"), n},
                    {QStringLiteral("TOTALPRICE"), share}});
        QVariantMap values = key;
        values.insert(QStringLiteral("level"), level);
        // A level that gives up all its seats loses its row, so no breakdown row with 0 seats
        // remains. Otherwise it is reduced: 4 seats for 400 less 1 seat for 100 leaves 3 for 300.
        if (stored.seats == n) {
            execute(db,
                    QStringLiteral("DELETE FROM QEL_ORDER_DISCOUNT_SHOW WHERE NODECODE = :node "
                                   "AND ORDERCODE = :order AND PRICELEVEL = :level"),
                    values);
        } else {
            values.insert(QStringLiteral("seats"), stored.seats - n);
            values.insert(QStringLiteral("total"), std::max(0.0, round2(stored.total - share)));
            execute(db,
                    QStringLiteral("UPDATE QEL_ORDER_DISCOUNT_SHOW SET SEATAMOUNT = :seats, "
                                   "TOTALPRICE = :total WHERE NODECODE = :node "
                                   "AND ORDERCODE = :order AND PRICELEVEL = :level"),
                    values);
        }
    }

    for (qint64 seat : r.seats) {
        QSqlQuery q = execute(db,
                              QStringLiteral("UPDATE QEL_SEAT_SHOW SET ORDERCODE = :new "
                                             "WHERE NODECODE = :node AND SEATCODE = :seat "
                                             "AND ORDERCODE = :order AND STATUS IN ('B', 'G')"),
                              {{QStringLiteral("new"), newCode},
                               {QStringLiteral("node"), node},
                               {QStringLiteral("seat"), seat},
                               {QStringLiteral("order"), r.orderCode}});
        // The statement repeats order and status in its condition, so a seat that no longer fits
        // changes no row, and the whole split is given up.
        if (q.numRowsAffected() != 1)
            throw Refused{};
    }

    // Status and old seat count are tested once more in the statement itself, so the order is
    // reduced only if it still is as it was read, even where no row lock was taken.
    QSqlQuery update = execute(
        db,
        QStringLiteral("UPDATE QEL_ORDER_SHOW SET SEATCOUNT = :left, RECEIVABLES = :money, "
                       "FOREBOOKMONEY = :deposit WHERE NODECODE = :node AND ORDERCODE = :order "
                       "AND ORDERSTATUS = 'B' AND SEATCOUNT = :count"),
        {{QStringLiteral("left"), seatCount - moving},
         {QStringLiteral("money"), left},
         {QStringLiteral("deposit"), keptDeposit},
         {QStringLiteral("node"), node},
         {QStringLiteral("order"), r.orderCode},
         {QStringLiteral("count"), seatCount}});
    if (update.numRowsAffected() != 1)
        throw Refused{};
    return newCode;
}

} // namespace

TCABackGroundReclaim::TCABackGroundReclaim(TosORBClient& client) : m_client(client) {}

DataPacket TCABackGroundReclaim::GetOrderSeatsByOrderCode(const QString& context,
                                                          const QString& orderCode) {
    // An order without seats, or an unknown one, gives a packet with the full layout and no rows.
    return adapters::seatRows(m_client.database(),
                              QStringLiteral("s.NODECODE = :node AND s.ORDERCODE = :order"),
                              {{QStringLiteral("node"), adapters::contextOf(context).NodeCode},
                               {QStringLiteral("order"), orderCode}});
}

DataPacket TCABackGroundReclaim::GetReclaimSeatInfo(const QString& context,
                                                    const QString& orderCode) {
    // PRICE comes from the product's price list, TICKETPRICE and DISCOUNT from the order's own
    // breakdown. The left joins keep a seat that lacks either, with nulls in those columns.
    QSqlQuery q = execute(
        m_client.database(),
        QStringLiteral(
            "SELECT s.SEATCODE, s.STATUS, s.PRICELEVEL, p.PRICE, d.TICKETPRICE, d.DISCOUNT, "
            "s.SALEGROUP, s.SALEUSER, s.SALETIME FROM QEL_SEAT_SHOW s "
            "LEFT JOIN QEL_PRICE_SHOW p ON p.NODECODE = s.NODECODE "
            "AND p.PRODUCTCODE = s.PRODUCTCODE AND p.PRICELEVEL = s.PRICELEVEL "
            "LEFT JOIN QEL_ORDER_DISCOUNT_SHOW d ON d.NODECODE = s.NODECODE "
            "AND d.ORDERCODE = s.ORDERCODE AND d.PRICELEVEL = s.PRICELEVEL "
            "WHERE s.NODECODE = :node AND s.ORDERCODE = :order "
            "ORDER BY s.PRICELEVEL, s.FLOORNO, s.ROWNO, s.SEATNO"),
        {{QStringLiteral("node"), adapters::contextOf(context).NodeCode},
         {QStringLiteral("order"), orderCode}});
    return adapters::conform(queryPacket(q), seatInfoLayout());
}

QString TCABackGroundReclaim::OrderHandlerSplit(const QString& context, const QString& seatCodes,
                                                const DataPacket& orderData,
                                                const DataPacket& seatData,
                                                const DataPacket& countAndMoneyData) {
    const std::optional<SplitRequest> request =
        readRequest(seatCodes, orderData, seatData, countAndMoneyData);
    // Malformed data get the same answer as a refusal by the stored state, so the caller cannot
    // tell the two apart.
    if (!request)
        return QStringLiteral("N");
    const QString node = adapters::contextOf(context).NodeCode;
    QSqlDatabase& db = m_client.database();
    // The loop has no condition of its own and ends by a return or an exception; a database error
    // other than a duplicate key leaves on the first attempt.
    for (int attempt = 1;; ++attempt) {
        try {
            // Each attempt needs a new transaction, because PostgreSQL accepts no further
            // statements in one where a statement has failed. The order is read and checked afresh
            // as well, so a repeated attempt can end in a refusal.
            Transaction transaction(db);
            const QString code = splitInside(db, m_client.dialect(), node, *request);
            transaction.commit();
            return code;
        } catch (const Refused&) {
            return QStringLiteral("N");
        } catch (const DuplicateKeyError&) {
            // Another workstation took the same new code meanwhile: start again.
            if (attempt >= kCodeAttempts)
                throw;
        }
    }
}

} // namespace qel

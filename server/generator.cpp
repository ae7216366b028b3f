// A large node for benchmarks: one show a day for a year around `today` in a big
// hall, and `orders` orders spread over that year, about 5,000 of them created on
// `today` itself. Only the seats that orders hold are written.

#include "serverdb.h"

#include "batchinsert.h"
#include "demorandom.h"
#include "schema.h"
#include "sqlexec.h"

#include <array>
#include <cmath>
#include <map>
#include <QDate>
#include <QSqlQuery>

namespace qel::server {

namespace {

// Fills a database with a year of repeatable synthetic ticket sales for load tests.
// generateOrders() prepares the database for bulk writing and drives a Generator, whose shows()
// must run before orders(): it writes the hall and the shows and sizes the seat counters that
// orders then advance. orders() works in batches with a transaction for each, and batch() derives
// the day, show, seats, status and client of an order from one random stream. The random state,
// seat counters and last seat code live in the Generator, so they carry on from batch to batch.
const QString kNode = QStringLiteral("01");
// Shows and orders count from the same day, so a show's index is its day minus kFirstDay: today's
// show has index 182.
constexpr int kFirstDay = -182;   // shows and orders start half a year back
constexpr int kOrderDays = 365;   // days on which orders are created
constexpr int kPeakOrders = 5000; // orders created on today
constexpr int kLeadDays = 30;     // an order is for a show within this many days
constexpr int kSections = 4;
constexpr int kSeatsPerRow = 40;
constexpr int kOrdersPerCommit = 50000;
constexpr std::array<double, 5> kPrices = {680, 480, 380, 280, 120};

// shows() and batch() both build the code here, so an order names a product that exists. Index 182
// gives GP000182.
QString productCode(int index) {
    return QStringLiteral("GP%1").arg(index, 6, 10, QLatin1Char('0'));
}
// The show's index is part of the code because floor and row records carry no product code;
// without it the sections of two shows would clash. Product 12, section 0 gives G0001201.
QString sectionCode(int product, int section) {
    return QStringLiteral("G%1%2")
        .arg(product, 5, 10, QLatin1Char('0'))
        .arg(section + 1, 2, 10, QLatin1Char('0'));
}

// Day (relative to today) on which order `index` was created.
int creationDay(int index, int orders) {
    // With no more than kPeakOrders orders, every order falls on today and the spreading below is
    // not reached.
    const int peak = std::min(orders, kPeakOrders);
    if (index < peak)
        return 0;
    // Spreads the remaining orders evenly over 364 days, k running from 0 to 363. With 10,000
    // orders, index 7499 gives k = 181 and day -1; index 7500 gives k = 182, day 0, which the next
    // step moves to 1. The product is taken in 64 bits because it would overflow an int at about
    // 5.9 million orders.
    const qint64 k = qint64(index - peak) * (kOrderDays - 1) / std::max(1, orders - peak);
    const int day = kFirstDay + int(k);
    return day >= 0 ? day + 1 : day; // today already holds the peak
}

// "YYYY-MM-DD hh:nn:ss" of a day relative to today and a second of that day (which
// may run past midnight); QDateTime's local-time arithmetic is too slow for millions.
class StampText {
public:
    explicit StampText(const QDate& today) : m_today(today) {}
    QString operator()(int day, int second) {
        // Whole days in `second` move to the date first: day 0 with second 90000 becomes day 1,
        // 01:00:00. `second` must not be negative, or the digits below come out wrong.
        day += second / 86400;
        second %= 86400;
        // The map makes an empty entry for a day it has not seen, so the slow date formatting runs
        // once per day and later calls copy the text, trailing space included.
        QString& date = m_days[day];
        if (date.isEmpty())
            date = m_today.addDays(day).toString(QStringLiteral("yyyy-MM-dd "));
        QString out = date;
        // Second 70200 splits into 19, 30 and 0, written as 19:30:00.
        const int parts[3] = {second / 3600, second / 60 % 60, second % 60};
        for (int i = 0; i < 3; ++i) {
            if (i)
                out += QLatin1Char(':');
            out += QChar(u'0' + parts[i] / 10);
            out += QChar(u'0' + parts[i] % 10);
        }
        return out;
    }

private:
    QDate m_today;
    std::map<int, QString> m_days;
};

class Generator {
public:
    Generator(QSqlDatabase& db, Dialect dialect, const QDate& today)
        : m_db(db), m_dialect(dialect), m_today(today), m_stamp(today), m_random(4711) {
        // Every order names its show and section several times; made once, not per order.
        for (int p = 0; p < productCount(); ++p) {
            m_productCodes.push_back(productCode(p));
            for (int s = 0; s < kSections; ++s)
                m_sectionCodes.push_back(sectionCode(p, s));
        }
    }

    // Writes the hall and, per show, its sections, floors, prices and sale classes. The inserters
    // are local, so they are gone before the caller commits. Seats and row names are left to
    // batch(), which writes them as orders take them.
    void shows() {
        BatchInserter places(m_db, m_dialect, QStringLiteral("QEL_PLACE"),
                             {"NODECODE", "PLACECODE", "CNAME", "ENAME", "CITYCODE", "ISVALID"});
        places.add({kNode, QStringLiteral("G0001"), QStringLiteral("万人体育馆"),
                    QStringLiteral("Arena"), QStringLiteral("110000"), QStringLiteral("Y")});
        BatchInserter products(m_db, m_dialect, QStringLiteral("QEL_PRODUCT"),
                               {"NODECODE", "PRODUCTCODE", "CNAME", "HAPPENTIME", "PLACECODE",
                                "PRODUCTCLASSCODE", "DOMAINCODE", "STATUS", "PRODUCTOWNERGROUP",
                                "ISREGIE", "USERREGTYPE", "PRODUCTTYPE", "CREATEGROUP",
                                "CREATEUSER", "CREATETIME"});
        BatchInserter sections(m_db, m_dialect, QStringLiteral("QEL_SECTION_SHOW"),
                               {"NODECODE", "PRODUCTCODE", "SECTIONCODE", "CNAME"});
        BatchInserter floors(m_db, m_dialect, QStringLiteral("QEL_FLOOR_SHOW"),
                             {"NODECODE", "SECTIONCODE", "FLOORNO", "NAME"});
        BatchInserter prices(m_db, m_dialect, QStringLiteral("QEL_PRICE_SHOW"),
                             {"NODECODE", "PRODUCTCODE", "PRICELEVEL", "PRICE", "PRICEMARK"});
        BatchInserter saleClasses(m_db, m_dialect, QStringLiteral("QEL_SALECLASS"),
                                  {"NODECODE", "PRODUCTCODE", "SALECLASSCODE", "CNAME", "TICKETNUM",
                                   "DISCOUNT", "ISSUITE", "ISVALID"});
        // Indexed by section number, so it needs as many names as kSections.
        static const std::array<const char*, kSections> names = {"内场A区", "内场B区", "看台东区",
                                                                 "看台西区"};
        for (int p = 0; p < productCount(); ++p) {
            const QString code = productCode(p);
            const int day = kFirstDay + p;
            // A show starts at 19:30. Status is 6 for days before today and 5 from today on. The
            // creation time is the same for all shows, 30 days before the first one, and so
            // earlier than any order.
            products.add({kNode, code, QStringLiteral("巡演第%1场").arg(p + 1),
                          m_stamp(day, 19 * 3600 + 30 * 60), QStringLiteral("G0001"),
                          QStringLiteral("02"), QStringLiteral("01"), day < 0 ? 6 : 5,
                          QStringLiteral("01001"), QStringLiteral("N"), QStringLiteral("0"),
                          QStringLiteral("1"), QStringLiteral("01001"), QStringLiteral("demo"),
                          m_stamp(kFirstDay - 30, 9 * 3600)});
            for (int s = 0; s < kSections; ++s) {
                sections.add({kNode, code, sectionCode(p, s), QString::fromUtf8(names[size_t(s)])});
                floors.add({kNode, sectionCode(p, s), 1, QStringLiteral("一层")});
            }
            // Levels count from 1 but kPrices from 0. batch() looks prices up with the same shift,
            // so an order's price agrees with the price list of its show.
            for (int level = 1; level <= 5; ++level)
                prices.add({kNode, code, QString::number(level), kPrices[size_t(level - 1)],
                            QStringLiteral("%1元").arg(kPrices[size_t(level - 1)])});
            // The two sale classes batch() refers to: 01 at the full price and 03 at 80 percent.
            // The rate is repeated there as the factor 0.8 and the value 80.0; change them
            // together.
            saleClasses.add({kNode, code, QStringLiteral("01"), QStringLiteral("正价"), 1, 100.0,
                             QStringLiteral("N"), QStringLiteral("Y")});
            saleClasses.add({kNode, code, QStringLiteral("03"), QStringLiteral("学生票 八折"), 1,
                             80.0, QStringLiteral("N"), QStringLiteral("Y")});
        }
        // One counter per section of each show, holding how many seat positions are used up,
        // skipped ones included. batch() indexes this vector without a check, so orders() cannot
        // run before this line has.
        m_nextSeat.assign(size_t(productCount() * kSections), 0);
    }

    // Commits after kOrdersPerCommit orders, which bounds the size of a transaction: 120,000
    // orders go in as 50,000, 50,000 and 20,000. A count of 0 does nothing.
    void orders(int count) {
        int done = 0;
        while (done < count) {
            const int end = std::min(count, done + kOrdersPerCommit);
            Transaction transaction(m_db);
            // The full count goes along with the batch limits because creationDay() spreads orders
            // over the whole run, not over one batch. The inserters in batch() are destroyed on
            // its return, ahead of the commit.
            batch(done, end, count);
            transaction.commit();
            done = end;
        }
    }

private:
    // 396 shows, enough for the latest order: creation day 182 plus 30 days of lead is index 182 +
    // 182 + 30 = 394. Raising kLeadDays or kOrderDays keeps this bound, since both are counted
    // here.
    static int productCount() { return kOrderDays + kLeadDays + 1; }

    void batch(int first, int end, int total) {
        const int rows = m_dialect == Dialect::PostgreSQL ? 20000 : 1;
        BatchInserter orderTable(
            m_db, m_dialect, QStringLiteral("QEL_ORDER_SHOW"),
            {"NODECODE",    "ORDERCODE",     "PRODUCTCODE",      "SALECLASSCODE",
             "SECTIONCODE", "ORDERFROM",     "ORDERSTATUS",      "CLIENTTYPE",
             "FETCHWAY",    "ISGIFT",        "ISSUITE",          "SEATCOUNT",
             "RECEIVABLES", "FOREBOOKMONEY", "PAYMODECODE",      "CREATEGROUP",
             "CREATEUSER",  "CREATETIME",    "ORDERHANDLERUSER", "ORDERHANDLERTIME",
             "FAILTIME",    "ORDERPASSWORD", "SYSTEMBOOKING",    "ISAPPROVE"},
            rows, BatchInserter::Mode::Overlapped);
        BatchInserter clients(m_db, m_dialect, QStringLiteral("QEL_ORDER_CLIENT_SHOW"),
                              {"NODECODE", "ORDERCODE", "PRODUCTCODE", "CNAME", "TEL", "CELLPHONE",
                               "CADDRESS", "IDENTTYPEID", "IDENTCODE", "CHANNEL_CODE",
                               "CHANNEL_COM_CODE", "CHANNELMANID", "SALESMANID", "ISCHANNELCOM",
                               "UPDATENO"},
                              rows, BatchInserter::Mode::Overlapped);
        BatchInserter discounts(m_db, m_dialect, QStringLiteral("QEL_ORDER_DISCOUNT_SHOW"),
                                {"NODECODE", "ORDERCODE", "PRICELEVEL", "SEATAMOUNT", "PRICE",
                                 "TICKETPRICE", "DISCOUNT", "TOTALPRICE"},
                                rows, BatchInserter::Mode::Overlapped);
        BatchInserter seats(m_db, m_dialect, QStringLiteral("QEL_SEAT_SHOW"),
                            {"NODECODE", "PRODUCTCODE", "SECTIONCODE", "FLOORNO", "ROWNO",
                             "SEATCODE", "SEATNO", "STATUS", "KIND", "PRICELEVEL", "X", "Y",
                             "ORDERCODE"},
                            rows, BatchInserter::Mode::Overlapped);
        BatchInserter rowNames(m_db, m_dialect, QStringLiteral("QEL_ROW_SHOW"),
                               {"NODECODE", "SECTIONCODE", "FLOORNO", "ROWNO", "NAME"}, rows,
                               BatchInserter::Mode::Overlapped);

        for (int i = first; i < end; ++i) {
            const QString code = QStringLiteral("G%1").arg(i + 1, 7, 10, QLatin1Char('0'));
            const int day = creationDay(i, total);
            const int created = m_random.range(8 * 3600, 22 * 3600 - 1); // second of `day`
            const int product = day - kFirstDay + m_random.range(1, kLeadDays);
            const int section = m_random.range(0, kSections - 1);
            const int count = m_random.range(1, 4);
            const QString& productText = m_productCodes[size_t(product)];
            const QString& sectionText = m_sectionCodes[size_t(product * kSections + section)];

            // Neighbouring seats in one row of the section.
            int& next = m_nextSeat[size_t(product * kSections + section)];
            if (next % kSeatsPerRow + count > kSeatsPerRow)
                next += kSeatsPerRow - next % kSeatsPerRow;
            const int row = next / kSeatsPerRow + 1;
            if (next % kSeatsPerRow == 0)
                rowNames.add({kNode, sectionText, 1, row, QStringLiteral("%1排").arg(row)});
            const int firstSeatNo = next % kSeatsPerRow + 1;
            next += count;

            const int levelNo = std::min(5, 1 + (row - 1) / 4);
            const QString level = QString::number(levelNo);
            const bool student = m_random.chance(10);
            const double price = kPrices[size_t(levelNo - 1)];
            const double ticketPrice = student ? price * 0.8 : price;
            const double totalPrice = std::nearbyint(ticketPrice * count * 100.0) / 100.0;

            const bool online = m_random.chance(40);
            const bool fresh = day >= -2;
            QString status;
            const int roll = m_random.range(1, 100);
            if (online)
                status = roll <= 30   ? QStringLiteral("N")
                         : roll <= 75 ? QStringLiteral("A")
                         : roll <= 90 ? QStringLiteral("R")
                                      : QStringLiteral("U");
            else
                status = roll <= (fresh ? 50 : 15) ? QStringLiteral("B")
                         : roll <= 80              ? QStringLiteral("A")
                         : roll <= 90              ? QStringLiteral("R")
                                                   : QStringLiteral("C");
            const bool collected = status == QLatin1String("A");
            const bool cancelled = status == QLatin1String("C") || status == QLatin1String("U");
            const int clientRoll = m_random.range(1, 100);
            const QString clientType = clientRoll <= 20   ? QStringLiteral("1")
                                       : clientRoll <= 70 ? QStringLiteral("3")
                                                          : QStringLiteral("2");
            const bool channel = clientType == QLatin1String("2");
            const QString fetchWay = QString::number(m_random.chance(70) ? 1 : 2);
            const int handled = created + m_random.range(600, 7200);

            orderTable.add(
                {kNode,
                 code,
                 productText,
                 student ? QStringLiteral("03") : QStringLiteral("01"),
                 sectionText,
                 online ? QStringLiteral("3") : QStringLiteral("2"),
                 status,
                 clientType,
                 fetchWay,
                 QStringLiteral("N"),
                 QStringLiteral("N"),
                 count,
                 totalPrice,
                 0.0,
                 clientType == QLatin1String("1") ? QStringLiteral("X") : QStringLiteral("A"),
                 online ? QStringLiteral("01004") : QStringLiteral("01003"),
                 online ? QStringLiteral("web") : QStringLiteral("lina"),
                 m_stamp(day, created),
                 collected ? QVariant(QStringLiteral("zhangwei")) : QVariant(),
                 collected ? QVariant(m_stamp(day, handled)) : QVariant(),
                 m_stamp(day + 3, created),
                 status == QLatin1String("R") ? QVariant(m_random.digits(6)) : QVariant(),
                 online ? QStringLiteral("N") : QStringLiteral("Y"),
                 fresh && m_random.chance(30) ? QVariant(QStringLiteral("Y")) : QVariant()});
            const int identType = m_random.chance(60) ? 1 : 0;
            clients.add(
                {kNode, code, productText, demoPersonName(m_random),
                 m_random.chance(40) ? QVariant(demoTelephone(m_random)) : QVariant(),
                 demoCellPhone(m_random),
                 fetchWay == QLatin1String("2") ? QVariant(demoAddress(m_random)) : QVariant(),
                 identType ? QVariant(identType) : QVariant(),
                 identType ? QVariant(demoIdentityCode(m_random, identType)) : QVariant(),
                 channel ? QVariant(QStringLiteral("01")) : QVariant(),
                 channel ? QVariant(QStringLiteral("C0000001")) : QVariant(),
                 channel ? QVariant(1) : QVariant(), channel ? QVariant(1) : QVariant(),
                 channel ? QStringLiteral("Y") : QStringLiteral("N"), 0});
            discounts.add({kNode, code, level, count, price, ticketPrice, student ? 80.0 : 100.0,
                           totalPrice});
            if (cancelled)
                continue; // its seats went back on sale
            for (int k = 0; k < count; ++k) {
                const int seatNo = firstSeatNo + k;
                seats.add({kNode, productText, sectionText, 1, row, ++m_seatCode, seatNo,
                           collected ? QStringLiteral("S") : QStringLiteral("B"),
                           QStringLiteral("N"), level, seatNo * 2, row * 2, code});
            }
        }
    }

    QSqlDatabase& m_db;
    Dialect m_dialect;
    QDate m_today;
    StampText m_stamp;
    DemoRandom m_random;
    std::vector<int> m_nextSeat;
    std::vector<QString> m_productCodes;
    std::vector<QString> m_sectionCodes; // product * kSections + section
    int m_seatCode = 10000000;
};

// The tables that take millions of rows: their secondary indexes are built once at
// the end, which is much faster than keeping them up to date row by row.
const char* const kBulkTables[] = {"QEL_ORDER_SHOW", "QEL_ORDER_CLIENT_SHOW",
                                   "QEL_ORDER_DISCOUNT_SHOW", "QEL_SEAT_SHOW", "QEL_ROW_SHOW"};

// Drops by the names from the schema; IF EXISTS lets it pass over an index that is not there.
void dropBulkIndexes(QSqlDatabase& db) {
    for (const char* table : kBulkTables)
        for (const IndexStatement& index : indexStatements(table))
            exec(db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(index.name));
}

// IF NOT EXISTS makes this repeatable: when building fails halfway, the error path of
// generateOrders() calls it again and the finished indexes are skipped.
void createBulkIndexes(QSqlDatabase& db) {
    for (const char* table : kBulkTables)
        for (const IndexStatement& index : indexStatements(table))
            exec(db, QString(index.create)
                         .replace(QLatin1String("CREATE INDEX"),
                                  QLatin1String("CREATE INDEX IF NOT EXISTS")));
}

} // namespace

// Expects an installed schema. On failure it restores indexes and settings as far as it can and
// passes the exception on; batches already committed stay in the database.
void generateOrders(QSqlDatabase& db, Dialect dialect, int orders, const QDate& today) {
    // Nothing of a half-generated node is worth keeping, so SQLite may skip its
    // journal while the rows go in.
    if (dialect == Dialect::SQLite) {
        // SQLite cannot change these settings inside a transaction, so they come before the first
        // one. With the journal off it cannot roll back either, which means a database left by a
        // failed run has to be built anew.
        exec(db, QStringLiteral("PRAGMA journal_mode=OFF"));
        exec(db, QStringLiteral("PRAGMA synchronous=OFF"));
    }
    dropBulkIndexes(db);
    try {
        Generator generator(db, dialect, today);
        {
            // The block ends this transaction before orders() opens its own.
            Transaction transaction(db);
            generator.shows();
            transaction.commit();
        }
        generator.orders(orders);
        createBulkIndexes(db);
    } catch (...) {
        createBulkIndexes(db);
        if (dialect == Dialect::SQLite) {
            // Run through QSqlQuery directly, whose exec() reports failure by its return value, so
            // that the exception in flight is the one the caller sees.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
        }
        throw;
    }
    if (dialect == Dialect::SQLite) {
        exec(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
        exec(db, QStringLiteral("PRAGMA synchronous=FULL"));
    } else {
        // Gives PostgreSQL's planner fresh statistics; without them its first plans would rest on
        // the tables as they were before the load.
        exec(db, QStringLiteral("ANALYZE"));
    }
}

} // namespace qel::server

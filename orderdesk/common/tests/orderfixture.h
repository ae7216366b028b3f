/*
 * Builds one known show, its seating plan and a handful of orders through plain SQL, so that tests
 * can compare what the order code returns with rows they know. addFixture passes each order to
 * insertOrder, which turns C++ values into SQL literals and hands them to insert and exec; the
 * first statement that fails throws and stops the setup. Times are counted from today, so the rows
 * keep their distance from the current date whenever the tests run. Seats are not part of
 * addFixture: a case that needs them calls insertSeat after it. For comparing results, orderCodes
 * and codes give both sides as sets, which PrintTo makes readable.
 */
#pragma once

// Orders of a show of our own ("ZP000001"), added to the demo node so that each
// case knows exactly which rows its condition must find.

#include "core/context.h"
#include "core/datetimetext.h"
#include "core/errors.h"
#include "dataset/datapacket.h"
#include "pipe/dbpipe.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <set>

namespace ordertest {

// The bare code, for lit() and for comparisons in C++.
inline const QString kShow = QStringLiteral("ZP000001");
// The same code already in SQL quotes, ready to stand inside "in (...)". It must change together
// with kShow, and passing it to lit() would quote it twice.
inline const QString kShowList = QStringLiteral("'ZP000001'");

// The exception carries both the statement and the driver's message, so a refused row shows up
// where it was written and not later as a wrong count.
inline void exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw qel::DatabaseError(sql + QStringLiteral(": ") + q.lastError().text());
}

// Inserts one row; values are SQL literals or NULL as written.
inline void insert(QSqlDatabase& db, const char* table, const QStringList& columns,
                   const QStringList& values) {
    // One arg() call with three arguments replaces all markers in a single pass, so a value that
    // itself holds "%2" stays as it is; chained arg() calls would replace it. Columns and values
    // are paired by position alone.
    exec(db, QStringLiteral("insert into %1 (%2) values (%3)")
                 .arg(QLatin1String(table), columns.join(QLatin1Char(',')),
                      values.join(QLatin1Char(','))));
}

// Doubles the quotes inside the text: O'Brien becomes 'O''Brien'. The copy is needed because
// replace() changes the string it is called on. A null string comes out as '', not as NULL.
inline QString lit(const QString& v) {
    return QLatin1Char('\'') + QString(v).replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}
// Only a null QString, such as a field never set, becomes NULL; an empty string that is not null
// still gives ''.
inline QString litOrNull(const QString& v) {
    return v.isNull() ? QStringLiteral("NULL") : lit(v);
}

// One order of the fixture; a field left out keeps its default.
struct FixtureOrder {
    // Ties the order row to its client, breakdown and seat rows. The default would be written as
    // empty text, so each order has to set it.
    QString code{};
    QString from = QStringLiteral("2");
    QString status = QStringLiteral("B");
    QString clientType = QStringLiteral("3");
    QString fetchWay = QStringLiteral("1");
    QString group = QStringLiteral("01003");
    QString user = QStringLiteral("lina");
    // Written with lit(), so leaving it out would store empty text and not NULL.
    QString created{};
    // Left out, it is stored as NULL, as for Z0000007.
    QString failTime{};
    QString password{};
    QString systemBooking = QStringLiteral("Y");
    QString memberCard{};
    QString payMode = QStringLiteral("A");
    // Stored as given, not added up from the breakdown rows; whoever adds breakdowns keeps the two
    // in step.
    int seatCount = 2;
    // Also independent of the breakdown. 640 is what the levels of Z0000001 come to: 2 x 180 + 1 x
    // 280.
    double receivables = 640;
    // client
    QString name{};
    QString tel{};
    QString cellPhone{};
    QString comment{};
    QString identType{}; // id as text, empty: none
    QString identCode{};
    // Also decides ISCHANNELCOM: a null channel gives 'N', any other value 'Y'.
    QString channel{};
    QString channelCom{};
};

// Date and time as text, offset in days from today: day(-1, "09:00:00") is yesterday at nine. The
// time is appended unchecked, so it must be written in full as hh:mm:ss.
inline QString day(int offset, const char* time) {
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd")) +
           QLatin1Char(' ') + QLatin1String(time);
}

// Writes the order row and then, unless withClient is false, its client row under the same node,
// order and show. Invoice head and address are made from the order code, so a test can tell from
// the value which order it was read from.
inline void insertOrder(QSqlDatabase& db, const FixtureOrder& o, bool withClient = true) {
    // The two lists match by position: a column added here needs its value at the same place in
    // the second list.
    insert(db, "QEL_ORDER_SHOW",
           {"NODECODE",      "ORDERCODE",     "PRODUCTCODE", "SALECLASSCODE", "SECTIONCODE",
            "ORDERFROM",     "ORDERSTATUS",   "CLIENTTYPE",  "FETCHWAY",      "ISGIFT",
            "MEMBERCARDNO",  "SEATCOUNT",     "RECEIVABLES", "FOREBOOKMONEY", "PAYMODECODE",
            "ISFEEMEMBER",   "CREATEGROUP",   "CREATEUSER",  "CREATETIME",    "FAILTIME",
            "ORDERPASSWORD", "SYSTEMBOOKING", "INVOICEHEAD"},
           {lit("01"),
            lit(o.code),
            lit(kShow),
            lit("01"),
            lit("ZS01"),
            lit(o.from),
            lit(o.status),
            lit(o.clientType),
            lit(o.fetchWay),
            lit("N"),
            litOrNull(o.memberCard),
            QString::number(o.seatCount),
            QString::number(o.receivables),
            QStringLiteral("0"),
            lit(o.payMode),
            lit("N"),
            lit(o.group),
            lit(o.user),
            lit(o.created),
            litOrNull(o.failTime),
            litOrNull(o.password),
            lit(o.systemBooking),
            lit(QStringLiteral("发票") + o.code)});
    if (!withClient)
        return;
    // identType goes in without quotes, so it must be a number written as text; an empty one
    // becomes NULL.
    insert(db, "QEL_ORDER_CLIENT_SHOW",
           {"NODECODE", "ORDERCODE", "PRODUCTCODE", "CNAME", "TEL", "CELLPHONE", "CADDRESS",
            "COMMENT", "IDENTTYPEID", "IDENTCODE", "CHANNEL_CODE", "CHANNEL_COM_CODE",
            "ISCHANNELCOM", "UPDATENO"},
           {lit("01"), lit(o.code), lit(kShow), litOrNull(o.name), litOrNull(o.tel),
            litOrNull(o.cellPhone), lit(QStringLiteral("地址") + o.code), litOrNull(o.comment),
            o.identType.isEmpty() ? QStringLiteral("NULL") : o.identType, litOrNull(o.identCode),
            litOrNull(o.channel), litOrNull(o.channelCom), lit(o.channel.isNull() ? "N" : "Y"),
            QStringLiteral("0")});
}

// One price level of an order, sold at full price: the total is price times seats, so 180 and 2
// give 360. QString::number writes a double with six significant digits, so prices and totals must
// fit in that.
inline void insertBreakdown(QSqlDatabase& db, const QString& order, const QString& level, int seats,
                            double price) {
    insert(db, "QEL_ORDER_DISCOUNT_SHOW",
           {"NODECODE", "ORDERCODE", "PRICELEVEL", "SEATAMOUNT", "PRICE", "TICKETPRICE", "DISCOUNT",
            "TOTALPRICE"},
           {lit("01"), lit(order), lit(level), QString::number(seats), QString::number(price),
            QString::number(price), QStringLiteral("100"), QString::number(price * seats)});
}

// Places a seat on floor 1 of the fixture's section. addFixture creates rows 1 and 2 only, so
// another row number would have no row name to join to, and level should be one that the order has
// a breakdown for.
inline void insertSeat(QSqlDatabase& db, const QString& order, int seatCode, int row, int seatNo,
                       const QString& level, int x, int y) {
    insert(db, "QEL_SEAT_SHOW",
           {"NODECODE", "PRODUCTCODE", "SECTIONCODE", "FLOORNO", "ROWNO", "SEATCODE", "SEATNO",
            "STATUS", "KIND", "PRICELEVEL", "X", "Y", "ORDERCODE"},
           {lit("01"), lit(kShow), lit("ZS01"), QStringLiteral("1"), QString::number(row),
            QString::number(seatCode), QString::number(seatNo), lit("B"), lit("N"), lit(level),
            QString::number(x), QString::number(y), lit(order)});
}

// The show, its section, floor and rows, and these orders:
//  Z0000001 call centre, unhandled, walk-in 张三 with identity 01, two price levels
//  Z0000002 call centre but not a system booking (SYSTEMBOOKING 'N'), group 01002
//  Z0000003 online, status N, Tom O'Brien, expires at the last second of day +3
//  Z0000004 call centre, status N (never listed by the desk)
//  Z0000005 call centre, paid, password 654321, channel customer of group 02001
//  Z0000006 call centre, unhandled, the same password, a backslash in its comment
//  Z0000007 no seats (never listed)
inline void addFixture(QSqlDatabase& db) {
    // The start lies five days ahead, which keeps the show inside a search range around today.
    insert(db, "QEL_PRODUCT",
           {"NODECODE", "PRODUCTCODE", "CNAME", "HAPPENTIME", "PLACECODE", "PRODUCTCLASSCODE",
            "DOMAINCODE", "STATUS", "PRODUCTOWNERGROUP", "USERREGTYPE", "PRODUCTTYPE"},
           {lit("01"), lit(kShow), lit("测试专场"), lit(day(5, "19:30:00")), lit("P0001"),
            lit("01"), lit("01"), QStringLiteral("5"), lit("01001"), lit("0"), lit("1")});
    // insertOrder writes this sale class code into each order, so the name has to exist here.
    insert(db, "QEL_SALECLASS",
           {"NODECODE", "PRODUCTCODE", "SALECLASSCODE", "CNAME", "TICKETNUM", "ISVALID"},
           {lit("01"), lit(kShow), lit("01"), lit("正价"), QStringLiteral("1"), lit("Y")});
    // ZS01 is the section that insertOrder and insertSeat write as a constant.
    insert(db, "QEL_SECTION_SHOW", {"NODECODE", "PRODUCTCODE", "SECTIONCODE", "CNAME"},
           {lit("01"), lit(kShow), lit("ZS01"), lit("测试池座")});
    insert(db, "QEL_FLOOR_SHOW", {"NODECODE", "SECTIONCODE", "FLOORNO", "NAME"},
           {lit("01"), lit("ZS01"), QStringLiteral("1"), lit("一层")});
    // Gives the rows the names "1排" and "2排", which a seat finds by section, floor and row number.
    for (int row = 1; row <= 2; ++row)
        insert(db, "QEL_ROW_SHOW", {"NODECODE", "SECTIONCODE", "FLOORNO", "ROWNO", "NAME"},
               {lit("01"), lit("ZS01"), QStringLiteral("1"), QString::number(row),
                lit(QStringLiteral("%1排").arg(row))});

    // Designated initialisers must follow the order in which FixtureOrder declares its fields. The
    // underscore in the comment matters: in an SQL "like" pattern it stands for any one character,
    // so an unescaped search for "送票_前" would also find the "送票X前" of Z0000005. The order expires
    // at the first second of day +3, Z0000003 at the last second of the same day, which marks both
    // ends of that day.
    const FixtureOrder o1{.code = QStringLiteral("Z0000001"),
                          .created = day(0, "10:00:05"),
                          .failTime = day(3, "00:00:00"),
                          .seatCount = 3,
                          .name = QStringLiteral("张三"),
                          .tel = QStringLiteral("010-11111111"),
                          .cellPhone = QStringLiteral("13800000001"),
                          .comment = QStringLiteral("送票_前电话"),
                          .identType = QStringLiteral("1"),
                          .identCode = QStringLiteral("110101199001011234")};
    insertOrder(db, o1);
    // The seats of the levels add up to the order's seatCount: 2 + 1 + 0 = 3.
    insertBreakdown(db, o1.code, QStringLiteral("1"), 2, 180);
    insertBreakdown(db, o1.code, QStringLiteral("2"), 1, 280);
    insertBreakdown(db, o1.code, QStringLiteral("3"), 0, 80); // no seats: not described

    // Has a creator and group of its own, so that conditions on either can tell it from the orders
    // that keep the defaults.
    const FixtureOrder o2{.code = QStringLiteral("Z0000002"),
                          .group = QStringLiteral("01002"),
                          .user = QStringLiteral("zhangwei"),
                          .created = day(-1, "09:00:00"),
                          .failTime = day(10, "00:00:00"),
                          .systemBooking = QStringLiteral("N"),
                          .name = QStringLiteral("李四")};
    insertOrder(db, o2);

    // The name holds a quote and the comment a percent sign, the "like" wildcard for any run of
    // characters; a search has to take both as plain text.
    const FixtureOrder o3{.code = QStringLiteral("Z0000003"),
                          .from = QStringLiteral("3"),
                          .status = QStringLiteral("N"),
                          .fetchWay = QStringLiteral("2"),
                          .group = QStringLiteral("01004"),
                          .user = QStringLiteral("web"),
                          .created = day(-1, "11:00:00"),
                          .failTime = day(3, "23:59:59"),
                          .systemBooking = QStringLiteral("N"),
                          .payMode = QStringLiteral("B"),
                          .name = QStringLiteral("Tom O'Brien"),
                          .comment = QStringLiteral("50% off")};
    insertOrder(db, o3);

    // Has the same status as the online order Z0000003 but keeps the default source 2, so the pair
    // shows that a rule looks at source and status together.
    const FixtureOrder o4{.code = QStringLiteral("Z0000004"),
                          .status = QStringLiteral("N"),
                          .created = day(-1, "12:00:00"),
                          .failTime = day(10, "00:00:00"),
                          .name = QStringLiteral("王五")};
    insertOrder(db, o4);

    // Shares its password with Z0000006 but not its status, so a password search that forgot the
    // status would return two orders.
    const FixtureOrder o5{.code = QStringLiteral("Z0000005"),
                          .status = QStringLiteral("R"),
                          .clientType = QStringLiteral("4"),
                          .group = QStringLiteral("02001"),
                          .user = QStringLiteral("liuyang"),
                          .created = day(-2, "15:00:00"),
                          .failTime = day(4, "00:00:00"),
                          .password = QStringLiteral("654321"),
                          .memberCard = QStringLiteral("8800999"),
                          .payMode = QStringLiteral("G"),
                          .name = QStringLiteral("赵六"),
                          .comment = QStringLiteral("送票X前"),
                          .channel = QStringLiteral("01"),
                          .channelCom = QStringLiteral("ZC000001")};
    insertOrder(db, o5);
    // The order stores only the company's code; this row supplies the name that belongs to it.
    insert(db, "QEL_CLIENT_CHANNEL_COM",
           {"CHANNEL_COM_CODE", "CHANNEL_COM_NAME", "CHANNEL_CODE", "OWNERGROUP"},
           {lit("ZC000001"), lit("测试旅行社"), lit("01"), lit("01001")});

    // The doubled backslash is C++ spelling; the stored comment holds a single one, a character
    // that PostgreSQL's "like" treats as an escape unless told otherwise.
    const FixtureOrder o6{.code = QStringLiteral("Z0000006"),
                          .created = day(-2, "16:00:00"),
                          .failTime = day(10, "00:00:00"),
                          .password = QStringLiteral("654321"),
                          .name = QStringLiteral("孙七"),
                          .comment = QStringLiteral("C:\\票")};
    insertOrder(db, o6);

    // Status, source and group keep their defaults, so the seat count of zero is what sets it
    // apart from orders that are listed.
    const FixtureOrder o7{.code = QStringLiteral("Z0000007"),
                          .created = day(-2, "17:00:00"),
                          .seatCount = 0,
                          .name = QStringLiteral("周八")};
    insertOrder(db, o7);
}

// A login on node 01, where the fixture's rows live. user fills both code and name, and owner
// fills both owner fields; group may differ from owner, as with group 02002 under owner 02001.
inline qel::TQELContext demoContext(const QString& user = QStringLiteral("demo"),
                                    const QString& group = QStringLiteral("01001"),
                                    const QString& scope = QStringLiteral("A"),
                                    const QString& owner = QStringLiteral("01001")) {
    qel::TQELContext c;
    c.NodeCode = QStringLiteral("01");
    c.GroupCode = group;
    c.UserCode = user;
    c.UserScope = scope;
    c.OwnerGroup = owner;
    c.OwnerCode = owner;
    c.DomainCode = QStringLiteral("01");
    c.UserName = user;
    return c;
}

// The order codes a statement returns, as a set.
inline std::set<QString> orderCodes(const QString& sql) {
    // The statement must select a column named ORDERCODE, since the codes are picked by that name
    // and not by position.
    qel::TCADBPipe pipe;
    const qel::DataPacket packet = pipe.GetData(QString(), sql);
    const int at = packet.fieldIndex(QStringLiteral("ORDERCODE"));
    // A set drops order and repeats: it shows which orders a condition finds, not how often a join
    // returned one.
    std::set<QString> codes;
    for (const QVariantList& row : packet.rows)
        codes.insert(row.value(at).toString());
    return codes;
}

// The expected side, written as codes({"Z0000001", "Z0000003"}). Latin-1 is enough because order
// codes are plain ASCII.
inline std::set<QString> codes(std::initializer_list<const char*> list) {
    std::set<QString> out;
    for (const char* c : list)
        out.insert(QString::fromLatin1(c));
    return out;
}

} // namespace ordertest

// Readable sets in failure messages.
inline void PrintTo(const std::set<QString>& set, std::ostream* os) {
    // The function stands outside ordertest because googletest finds PrintTo through the
    // namespaces of the argument's type, and QString belongs to the global one. The set is sorted,
    // so two printed sets can be compared by eye.
    QStringList items(set.begin(), set.end());
    *os << "{" << items.join(QLatin1Char(',')).toStdString() << "}";
}

// The server database on SQLite and PostgreSQL: the tables and widths the modules
// rely on, the demo node's consistency, the statements the modules send, the order
// generator and the qeldb tool.

#include "batchinsert.h"
#include "core/datetimetext.h"
#include "core/errors.h"
#include "schema.h"
#include "security.h"
#include "serverdb.h"
#include "testsupport.h"
#include "Uorderhandlerconsts.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <QDateTime>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <tuple>

using qel::Dialect;
using qel::test::TestDatabase;

namespace {

// Builds databases through the schema, the demo loader, the order generator and the qeldb program,
// then queries them to see whether the result holds together. A test creates its own TestDatabase,
// with tables only, with demo data or empty, and reads it through number(), rowCount() or
// orderCodes(); the qeldb test starts the real program with qeldb() and looks at its result
// through Peek. Expected values come from the schema definitions, from the column list below or
// from a second, simpler query. Much of the data is dated relative to the current day, so date
// conditions are worked out at run time.
QString dayText(int offset) {
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}
// Date-times are stored and compared as text. That works because the year comes first and every
// part has a fixed width, so alphabetical order is also time order.
QString nowText() {
    return qel::dateTimeText(QDateTime::currentDateTime());
}
// Counts elapsed time, not calendar days: 48 hours is 172800 seconds back from now.
QString hoursAgoText(int hours) {
    return qel::dateTimeText(QDateTime::currentDateTime().addSecs(-3600 * hours));
}

// Runs a statement and counts its rows; a refused statement fails the test with
// the driver's message.
int rowCount(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    // Rows are only stepped over once, so the driver need not keep earlier ones for going back.
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        ADD_FAILURE() << qPrintable(sql) << "\n" << qPrintable(q.lastError().text());
        // No real count is negative, so a comparison made with this result fails as well.
        return -1;
    }
    int n = 0;
    while (q.next())
        ++n;
    return n;
}

// A NULL result reads as 0, so a query for which that would hide a difference needs its own
// COALESCE or null check.
qint64 number(QSqlDatabase& db, const QString& sql) {
    return qel::test::scalar(db, sql).toLongLong();
}

// Column types as the catalog reports them, in one spelling for both databases:
// "varchar(8)", "integer", "smallint", "float", "text".
std::map<QString, QString> catalogColumns(QSqlDatabase& db, Dialect dialect, const QString& table) {
    // Keys are upper-case column names, as in kExpectedColumns. A table the catalog does not know
    // leaves the map empty.
    std::map<QString, QString> columns;
    QSqlQuery q(db);
    if (dialect == Dialect::SQLite) {
        EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)));
        while (q.next()) {
            // In the rows of table_info, value 1 is the column name and value 2 the type as it was
            // declared. SQLite keeps the declared spelling, so its case is levelled here.
            QString type = q.value(2).toString().toLower();
            if (type == QLatin1String("real"))
                type = QStringLiteral("float");
            columns[q.value(1).toString().toUpper()] = type;
        }
    } else {
        // PostgreSQL folds unquoted names to lower case, so the table must be looked up that way;
        // the column names are turned back to upper case when they are stored in the map.
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT column_name, data_type, character_maximum_length "
                                          "FROM information_schema.columns WHERE table_name = '%1'")
                               .arg(table.toLower())));
        while (q.next()) {
            const QString type = q.value(1).toString();
            // Starts as the catalog's own word, so "integer", "smallint" and "text" pass through
            // unchanged. "character varying" with a length of 8 becomes "varchar(8)".
            QString spelled = type;
            if (type == QLatin1String("character varying"))
                spelled = QStringLiteral("varchar(%1)").arg(q.value(2).toInt());
            else if (type == QLatin1String("double precision"))
                spelled = QStringLiteral("float");
            columns[q.value(0).toString().toUpper()] = spelled;
        }
    }
    return columns;
}

// The tables and columns the modules name, with the widths their datasets give.
// tN: text of width N; t: text of any width; i: integer; s: small integer;
// f: floating point; d: date-time text.
const std::vector<std::pair<const char*, const char*>> kExpectedColumns = {
    {"QEL_USER", "NODECODE t2, GROUPCODE t5, USERCODE t8, CNAME t20, USERSCOPE t1, PASSWORDHASH "
                 "t255, ISVALID t1"},
    {"QEL_GROUP", "NODECODE t2, GROUPCODE t5, CNAME t, OWNERCODE t5, OWNERGROUP t5, DOMAINCODE t"},
    {"QEL_PRIVILEGE",
     "NODECODE t2, SUBJECTTYPE t1, SUBJECTCODE t8, MODULECODE t2, PRIVCODE t32, PRIVVALUE t16"},
    {"QEL_OBJECT_PROPERTY_SHOW", "OBJECTTYPE t1, OBJECTCODE t, OBJECTPROPERTY t"},
    {"QEL_SYSINFO_SHOW", "CUSTOMMODULE t, ISVALID t1"},
    {"QEL_TAX_RATE", "TAX_RATE f"},
    {"QEL_PLACE", "NODECODE t2, PLACECODE t5, CNAME t64, ENAME t, CITYCODE t8"},
    {"QEL_PLACE_CITY", "NODECODE t2, CITYCODE t8, CNAME t"},
    {"QEL_PRODUCTCLASS", "NODECODE t2, PRODUCTCLASSCODE t8, CNAME t, ENAME t"},
    {"QEL_PRODUCT", "NODECODE t2, PRODUCTCODE t8, CNAME t128, ENAME t, HAPPENTIME d, PLACECODE t5, "
                    "PRODUCTCLASSCODE t8, MAPCODE t, DOMAINCODE t, STATUS s, PRODUCTOWNERGROUP t5, "
                    "CREATEGROUP t5, USERREGTYPE t1, PRODUCTTYPE t1, PRODUCTRENTFEE f, ISREGIE t1, "
                    "PLACEGROUP t5, POINTEDENTREPRENEUR t5, PRODUCTINTRO t"},
    {"QEL_SECTION_SHOW", "NODECODE t2, PRODUCTCODE t8, SECTIONCODE t8, CNAME t20"},
    {"QEL_FLOOR_SHOW", "SECTIONCODE t8, FLOORNO s, NAME t20"},
    {"QEL_ROW_SHOW", "SECTIONCODE t8, FLOORNO s, ROWNO s, NAME t20"},
    {"QEL_SEAT_SHOW",
     "NODECODE t2, PRODUCTCODE t8, ORDERCODE t8, SECTIONCODE t8, FLOORNO s, ROWNO s, "
     "SEATCODE i, SEATNO s, STATUS t1, PRICELEVEL t1, X s, Y s"},
    {"QEL_PRICE_SHOW",
     "NODECODE t2, PRODUCTCODE t8, PRICELEVEL t1, PRICE f, PRICEMARK t, TOTALSEATS i"},
    {"QEL_SALECLASS", "NODECODE t2, PRODUCTCODE t8, SALECLASSCODE t8, CNAME t64, TICKETNUM i"},
    {"QEL_SALECLASSLEVEL",
     "PRODUCTCODE t8, SALECLASSCODE t8, PRICELEVEL t1, TOTALPRICES f, DISCOUNT f, GIFTNUM i"},
    {"QEL_ORDER_SHOW",
     "NODECODE t2, ORDERCODE t8, PRODUCTCODE t8, SALECLASSCODE t8, SECTIONCODE t8, "
     "ORDERFROM t1, ORDERSTATUS t1, CLIENTTYPE t1, FETCHWAY t1, INVOICEHEAD t64, "
     "ISGIFT t1, ISSUITE t1, MEMBERID i, MEMBERCARDNO t, SEATCOUNT i, RECEIVABLES f, "
     "FOREBOOKMONEY f, PAYMODECODE t1, PAYEEGROUP t5, ISFEEMEMBER t5, CREATEGROUP t5, "
     "CREATEUSER t8, CREATETIME d, ORDERHANDLERUSER t8, ORDERHANDLERTIME d, FAILTIME d, "
     "ORDERPASSWORD t, SYSTEMBOOKING t1, ISAPPROVE t1, APPROVEGROUP t5, APPROVEUSER t8"},
    {"QEL_ORDER_CLIENT_SHOW",
     "NODECODE t2, ORDERCODE t8, PRODUCTCODE t8, CNAME t20, TEL t24, CELLPHONE t24, "
     "CADDRESS t100, COMMENT t128, IDENTTYPEID i, IDENTCODE t32, CHANNEL_CODE t5, "
     "CHANNEL_COM_CODE t8, CHANNELMANID i, SALESMANID i, ISCHANNELCOM t1, UPDATENO s"},
    {"QEL_ORDER_DISCOUNT_SHOW", "NODECODE t2, ORDERCODE t8, PRICELEVEL t1, SEATAMOUNT i, PRICE f, "
                                "TICKETPRICE f, DISCOUNT f, TOTALPRICE f"},
    {"QEL_REPORT_SHOW",
     "NODECODE t2, PRODUCTCODE t8, ORDERCODE t8, SALECLASSCODE t8, PRICELEVEL t1, "
     "SALESORT t2, AMOUNT i, PRICE f, ISPLACERESERVE t1, ACCOUNTUSER t8, "
     "ACCOUNTGROUP t5, ACCOUNTTIME d"},
    {"QEL_MEMBER_IDENTTYPE", "NODECODE t2, IDENTTYPEID i, IDENTTYPENAME t32, CERTIFICATETYPE t32"},
    {"QEL_MEMBER_CUSTOMERTYPE", "NODECODE t2, CUSTOMERTYPEID i, CUSTOMERTYPENAME t32"},
    {"QEL_CLIENT_CHANNEL", "CHANNEL_CODE t5, CHANNEL_NAME t64"},
    {"QEL_CLIENT_CHANNEL_COM",
     "CHANNEL_COM_CODE t8, CHANNEL_COM_NAME t128, CHANNEL_CODE t5, OWNERGROUP t5"},
    {"QEL_CLIENT_CHANNEL_MAN", "ID i, NAME t32, CHANNEL_COM_CODE t8"},
    {"QEL_CLIENT_SALESMAN", "ID i, NAME t20, OWNERGROUP t5"},
    {"QEL_CREDIT_COMPONY", "NODECODE t2, OWNERCODE t5, ISVALID t1, COMPONY_CODE t, COMPONY_NAME t"},
    {"QEL_PAYMODE", "PAYMODECODE t1, CNAME t16, ENAME t16, DISPLAY t2"},
    {"QEL_PAYMODE_DISPLAY", "NODECODE t2, PAYMODECODE t1, ACTIONMODULE t2, ISPRINTNOTE t1"},
    {"QEL_SELL_CLASS_SHOW", "NODECODE t2, SELLCLASSCODE t4, CNAME t20, ENAME t20, CREATEUSER t8, "
                            "CREATETIME d, DESCRIPTION t255, OWNERCODE t5"},
    {"QEL_SELL_SHOW",
     "NODECODE t2, SELLCODE t8, SELLCLASSCODE t8, CNAME t20, ENAME t20, AMOUNT i, PRICE f, "
     "TOTALAMOUNT i, CREATEUSER t8, CREATETIME d, OWNERCODE t5, CHANGETIME d"},
    {"QEL_SELL_UP_SHOW",
     "ID i, NODECODE t2, SELLCODE t8, SELLCLASSCODE t8, AMOUNT s, PRICE f, OWNERCODE t5, "
     "CREATUSER t8, CREATETIME d, GROUPCODE t"},
    {"QEL_SELL_SALE_SHOW",
     "NODECODE t2, SELLSALECODE t8, AMOUNT i, RECEIVABLES f, PAYMODECODE t1, CREATETIME d"},
    {"QEL_SELL_SALE_DISCOUNT_SHOW",
     "PKID i, NODECODE t2, SELLSALECODE t8, ORDERCODE t8, SELLCODE t8, "
     "SELLCLASSCODE t8, AMOUNT s, PRICE f, DISCOUNT s, MONEY f, ISPAYED i, "
     "CREATEGROUP t5, CREATEUSER t8, CREATETIME d"},
};

bool typeMatches(const QString& expected, const QString& actual, Dialect dialect) {
    // The bare "t" has to be tested before the prefix test below, which would otherwise take it
    // for a text with an empty width and look for "varchar()".
    if (expected == QLatin1String("t"))
        return actual.startsWith(QLatin1String("varchar")) || actual == QLatin1String("text");
    // "t20" loses its first letter and becomes "varchar(20)". The width must match exactly, so a
    // wider column fails too.
    if (expected.startsWith(QLatin1Char('t')))
        return actual == QStringLiteral("varchar(%1)").arg(expected.mid(1));
    // Date-time text takes 19 characters, as in 2026-03-13 00:00:00.
    if (expected == QLatin1String("d"))
        return actual == QLatin1String("varchar(19)");
    if (expected == QLatin1String("i"))
        return actual == QLatin1String("integer");
    // The SQLite tables declare small integers as plain integer, so on that database "s" and "i"
    // accept the same type.
    if (expected == QLatin1String("s"))
        return actual ==
               (dialect == Dialect::SQLite ? QLatin1String("integer") : QLatin1String("smallint"));
    if (expected == QLatin1String("f"))
        return actual == QLatin1String("float");
    // An unknown type code matches nothing, so a slip in kExpectedColumns shows up as a failure.
    return false;
}

TEST(ServerSchema, EveryTableHasTheColumnsTheModulesNameAtTheirWidths) {
    TestDatabase t(TestDatabase::Schema);
    // Only listed columns are looked up. A column that exists in the database but not in the list
    // goes unreported.
    for (const auto& [table, spec] : kExpectedColumns) {
        const auto columns = catalogColumns(t.db(), t.dialect(), QString::fromLatin1(table));
        ASSERT_FALSE(columns.empty()) << table << " is missing";
        // The separator is a comma followed by a space. Where a list is spread over several string
        // literals, the joined text must keep that space, or two columns run together into one
        // item.
        for (const QString& item : QString::fromLatin1(spec).split(QStringLiteral(", "))) {
            const QString name = item.section(QLatin1Char(' '), 0, 0);
            const QString expected = item.section(QLatin1Char(' '), 1, 1);
            const auto found = columns.find(name);
            if (found == columns.end()) {
                ADD_FAILURE() << table << "." << qPrintable(name) << " is missing";
                // Goes on with the next column, so one run reports everything that is absent or
                // has the wrong type.
                continue;
            }
            EXPECT_TRUE(typeMatches(expected, found->second, t.dialect()))
                << table << "." << qPrintable(name) << " is " << qPrintable(found->second)
                << ", expected " << qPrintable(expected);
        }
    }
}

TEST(ServerSchema, RowsAddedWithoutAKeyGetFreshKeysAfterTheDemoData) {
    // On PostgreSQL, rows stored with explicit keys do not advance the sequence behind a serial
    // column. After such a load the next generated key could repeat an existing one, which is why
    // this test starts from the demo data and not from empty tables.
    TestDatabase t(TestDatabase::Demo);
    for (const qel::server::TableDef& table : qel::server::schemaTables()) {
        // Finds the table's first serial column. Tables without one have no generated key and are
        // passed over.
        const auto serial =
            std::find_if(table.columns.begin(), table.columns.end(), [](const auto& c) {
                return c.type.kind == qel::server::ColumnKind::Serial;
            });
        if (serial == table.columns.end())
            continue;
        // The insert has to name some column other than the key: the second if the key comes
        // first, otherwise the first. It is filled with NULL, so that column must accept NULL in
        // every table with a serial key.
        const QString other =
            QLatin1String(table.columns[serial == table.columns.begin() ? 1 : 0].name);
        const QString key = QLatin1String(serial->name);
        // MAX over an empty table is NULL. COALESCE makes it 0, so the first generated key has to
        // be at least 1.
        const qint64 before = number(
            t.db(), QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2").arg(key, table.name));
        QSqlQuery q(t.db());
        ASSERT_TRUE(
            q.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (NULL)").arg(table.name, other)))
            << table.name << ": " << qPrintable(q.lastError().text());
        // The new row is the only change since `before` was read, so a larger maximum can only be
        // its key.
        EXPECT_GT(number(t.db(), QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table.name)),
                  before)
            << table.name;
    }
}

TEST(ServerSchema, BulkInsertKeepsEveryValueIntact) {
    TestDatabase t(TestDatabase::Schema);
    // Texts that quoting, array syntax or bulk-load syntax could misread: a single quote, a
    // trailing backslash, braces, the word NULL, a literal \N, control characters. The empty text
    // must come back empty and not turn into NULL.
    const std::vector<QString> awkward = {QStringLiteral("O'Brien"),
                                          QStringLiteral("say \"hi\""),
                                          QStringLiteral("back\\slash\\"),
                                          QStringLiteral("{a,b}"),
                                          QStringLiteral("NULL"),
                                          QStringLiteral("\\N"),
                                          QStringLiteral(""),
                                          QStringLiteral("  "),
                                          QStringLiteral("演出《雷雨》，二层"),
                                          QStringLiteral("line\nbreak"),
                                          QStringLiteral("tab\there\rreturn"),
                                          QStringLiteral("'; drop table x; --")};
    using Mode = qel::server::BatchInserter::Mode;
    // Both modes write the same twelve values into the same table. The prefix keeps their product
    // codes apart, so each round reads back only its own rows.
    for (const auto& [mode, prefix] : {std::pair{Mode::Waiting, "A"}, {Mode::Overlapped, "B"}}) {
        {
            // Small batches, so that several statements go out.
            qel::server::BatchInserter insert(
                t.db(), t.dialect(), QStringLiteral("QEL_PRODUCT"),
                {"NODECODE", "PRODUCTCODE", "CNAME", "STATUS", "PRODUCTRENTFEE", "PRODUCTINTRO"}, 3,
                mode);
            // The index is padded to two characters, "A 9" and then "A10", and the read below
            // counts on ORDER BY returning the rows in this order. Odd rows carry a number and a
            // NULL text, even rows the reverse, so NULLs and values are mixed within every batch.
            // STATUS runs from -3 to 8 and so covers negative values and zero.
            for (size_t i = 0; i < awkward.size(); ++i)
                insert.add({QStringLiteral("01"), QStringLiteral("%1%2").arg(prefix).arg(i, 2),
                            awkward[i], int(i) - 3,
                            i % 2 ? QVariant(0.1 * double(i) + 1e-9) : QVariant(),
                            i % 2 ? QVariant() : QVariant(awkward[i])});
        }
        // The inserter's block has ended by now. Its destructor has run, so rows still waiting in
        // it or on their way are expected to be in the table.
        QSqlQuery q(t.db());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT CNAME, STATUS, PRODUCTRENTFEE, PRODUCTINTRO "
                                          "FROM QEL_PRODUCT WHERE PRODUCTCODE LIKE '%1%' "
                                          "ORDER BY PRODUCTCODE")
                               .arg(prefix)));
        for (size_t i = 0; i < awkward.size(); ++i) {
            ASSERT_TRUE(q.next());
            // A NULL also turns into an empty string in toString(), so without this check an empty
            // text stored as NULL would pass the comparison that follows.
            EXPECT_FALSE(q.value(0).isNull()) << i;
            EXPECT_EQ(q.value(0).toString(), awkward[i]) << i;
            EXPECT_EQ(q.value(1).toInt(), int(i) - 3);
            if (i % 2) {
                // The added 1e-9 gives the number digits that a shortened decimal text would lose:
                // row 3 holds 0.300000001.
                EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 0.1 * double(i) + 1e-9);
                EXPECT_TRUE(q.value(3).isNull());
            } else {
                EXPECT_TRUE(q.value(2).isNull());
                EXPECT_EQ(q.value(3).toString(), awkward[i]);
            }
        }
        // One more row would mean that a batch was sent twice.
        EXPECT_FALSE(q.next());
    }
}

TEST(ServerSchema, BulkInsertReportsARefusedRowAndLeavesTheConnectionUsable) {
    TestDatabase t(TestDatabase::Schema);
    using Mode = qel::server::BatchInserter::Mode;
    // A key given twice, in the first batch (later batches are on their way when the
    // refusal comes back) or in the last.
    constexpr int kRows = 5000;
    const std::vector<std::tuple<Mode, int>> cases = {{Mode::Waiting, 1},
                                                      {Mode::Waiting, kRows},
                                                      {Mode::Overlapped, 1},
                                                      {Mode::Overlapped, kRows}};
    for (const auto& [mode, twiceAt] : cases) {
        const auto label = ::testing::Message() << "mode " << int(mode) << ", twice at " << twiceAt;
        QString refusal;
        try {
            qel::server::BatchInserter insert(
                t.db(), t.dialect(), QStringLiteral("QEL_ROW_SHOW"),
                {"NODECODE", "SECTIONCODE", "FLOORNO", "ROWNO", "NAME"}, 2000, mode);
            for (int i = 0; i <= kRows; ++i)
                insert.add({QStringLiteral("01"), QStringLiteral("S1"), 1, i < twiceAt ? i : i - 1,
                            i == twiceAt ? QStringLiteral("twice") : QStringLiteral("once")});
            insert.flush();
        } catch (const qel::DatabaseError& e) {
            refusal = e.message();
        }
        EXPECT_TRUE(refusal.contains(QLatin1String("QEL_ROW_SHOW")))
            << label << ": " << qPrintable(refusal);
        QSqlQuery q(t.db());
        ASSERT_TRUE(
            q.exec(QStringLiteral("SELECT COUNT(*) FROM QEL_ROW_SHOW WHERE NAME = 'twice'")))
            << label << ": " << qPrintable(q.lastError().text());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0) << label;
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM QEL_ROW_SHOW"))) << label;
    }
}

// ---------------------------------------------------------------- the demo node

TEST(DemoData, IsConsistent) {
    TestDatabase t(TestDatabase::Demo);
    QSqlDatabase& db = t.db();
    // Each query counts the rows that break a rule, so 0 passes and a failure prints how many
    // there are. Together they fix how seats follow orders: 'C' and 'U' orders hold none, 'A'
    // orders hold seats marked 'S', and 'B', 'N' and 'R' orders hold seats marked 'B' or 'G'. Sums
    // of money may differ by up to 0.005, because they are added up in floating point. The bound
    // for future orders is the start of today, so an order from earlier today counts as well.
    const std::vector<std::pair<const char*, QString>> zeroes = {
        {"orders without exactly one client row",
         "SELECT COUNT(*) FROM QEL_ORDER_SHOW o WHERE (SELECT COUNT(*) FROM QEL_ORDER_CLIENT_SHOW "
         "c "
         "WHERE c.NODECODE = o.NODECODE AND c.ORDERCODE = o.ORDERCODE) <> 1"},
        {"live orders whose seat count differs from their seats",
         "SELECT COUNT(*) FROM QEL_ORDER_SHOW o WHERE o.ORDERSTATUS NOT IN ('C','U') AND "
         "o.SEATCOUNT <> "
         "(SELECT COUNT(*) FROM QEL_SEAT_SHOW s WHERE s.NODECODE = o.NODECODE AND s.ORDERCODE = "
         "o.ORDERCODE)"},
        {"cancelled orders still holding seats",
         "SELECT COUNT(*) FROM QEL_SEAT_SHOW s JOIN QEL_ORDER_SHOW o ON o.ORDERCODE = s.ORDERCODE "
         "WHERE o.ORDERSTATUS IN ('C','U')"},
        {"seats outside their order's show or section",
         "SELECT COUNT(*) FROM QEL_SEAT_SHOW s JOIN QEL_ORDER_SHOW o ON o.NODECODE = s.NODECODE "
         "AND "
         "o.ORDERCODE = s.ORDERCODE WHERE s.PRODUCTCODE <> o.PRODUCTCODE OR s.SECTIONCODE <> "
         "o.SECTIONCODE"},
        {"seats with a status that does not fit their order",
         "SELECT COUNT(*) FROM QEL_SEAT_SHOW s LEFT JOIN QEL_ORDER_SHOW o ON o.ORDERCODE = "
         "s.ORDERCODE "
         "WHERE (o.ORDERCODE IS NULL AND s.STATUS <> 'F') OR (o.ORDERSTATUS = 'A' AND s.STATUS <> "
         "'S') "
         "OR (o.ORDERSTATUS IN ('B','N','R') AND s.STATUS NOT IN ('B','G'))"},
        {"orders whose breakdown does not add up", "SELECT COUNT(*) FROM QEL_ORDER_SHOW o WHERE "
                                                   "o.SEATCOUNT <> (SELECT SUM(d.SEATAMOUNT) FROM "
                                                   "QEL_ORDER_DISCOUNT_SHOW d WHERE d.ORDERCODE = "
                                                   "o.ORDERCODE) OR ABS(o.RECEIVABLES - (SELECT "
                                                   "SUM(d.TOTALPRICE) FROM QEL_ORDER_DISCOUNT_SHOW "
                                                   "d WHERE d.ORDERCODE = o.ORDERCODE)) > 0.005"},
        {"breakdown prices that are not the show's face price",
         "SELECT COUNT(*) FROM QEL_ORDER_DISCOUNT_SHOW d JOIN QEL_ORDER_SHOW o ON o.ORDERCODE = "
         "d.ORDERCODE "
         "LEFT JOIN QEL_PRICE_SHOW p ON p.PRODUCTCODE = o.PRODUCTCODE AND p.PRICELEVEL = "
         "d.PRICELEVEL "
         "WHERE p.PRICE IS NULL OR p.PRICE <> d.PRICE"},
        {"collected orders whose ledger rows differ from their seats",
         "SELECT COUNT(*) FROM QEL_ORDER_SHOW o WHERE o.ORDERSTATUS = 'A' AND o.SEATCOUNT <> "
         "(SELECT "
         "SUM(r.AMOUNT) FROM QEL_REPORT_SHOW r WHERE r.ORDERCODE = o.ORDERCODE AND "
         "r.ISPLACERESERVE = 'N')"},
        {"ledger rows of orders that were not collected",
         "SELECT COUNT(*) FROM QEL_REPORT_SHOW r JOIN QEL_ORDER_SHOW o ON o.ORDERCODE = "
         "r.ORDERCODE "
         "WHERE o.ORDERSTATUS <> 'A'"},
        {"paid orders without a password",
         "SELECT COUNT(*) FROM QEL_ORDER_SHOW WHERE ORDERSTATUS = 'R' "
         "AND (ORDERPASSWORD IS NULL OR ORDERPASSWORD = '')"},
        {"orders created in the future",
         QStringLiteral("SELECT COUNT(*) FROM QEL_ORDER_SHOW WHERE CREATETIME > '%1' OR "
                        "ORDERHANDLERTIME > '%1'")
             .arg(qel::dayStartText(QDate::currentDate()))},
        {"items whose stock differs from additions minus sales",
         "SELECT COUNT(*) FROM QEL_SELL_SHOW s WHERE s.TOTALAMOUNT <> (SELECT SUM(u.AMOUNT) FROM "
         "QEL_SELL_UP_SHOW u WHERE u.SELLCODE = s.SELLCODE) OR s.AMOUNT <> s.TOTALAMOUNT - (SELECT "
         "COALESCE(SUM(d.AMOUNT), 0) FROM QEL_SELL_SALE_DISCOUNT_SHOW d WHERE d.SELLCODE = "
         "s.SELLCODE "
         "AND d.ISPAYED IN (1, 2))"},
        {"sales whose lines do not add up",
         "SELECT COUNT(*) FROM QEL_SELL_SALE_SHOW s WHERE s.AMOUNT <> (SELECT SUM(d.AMOUNT) FROM "
         "QEL_SELL_SALE_DISCOUNT_SHOW d WHERE d.SELLSALECODE = s.SELLSALECODE) OR "
         "ABS(s.RECEIVABLES - "
         "(SELECT SUM(d.MONEY) FROM QEL_SELL_SALE_DISCOUNT_SHOW d WHERE d.SELLSALECODE = "
         "s.SELLSALECODE)) > 0.005"},
        {"users of a group that does not exist",
         "SELECT COUNT(*) FROM QEL_USER u LEFT JOIN QEL_GROUP g ON g.NODECODE = u.NODECODE AND "
         "g.GROUPCODE = u.GROUPCODE WHERE g.GROUPCODE IS NULL"},
        {"pay modes not offered in all three modules",
         "SELECT COUNT(*) FROM QEL_PAYMODE p WHERE (SELECT COUNT(*) FROM QEL_PAYMODE_DISPLAY d "
         "WHERE "
         "d.PAYMODECODE = p.PAYMODECODE AND d.ACTIONMODULE IN ('01','02','03')) <> 3"},
        {"channel customers without a channel, or walk-ins with one",
         "SELECT COUNT(*) FROM QEL_ORDER_CLIENT_SHOW c JOIN QEL_ORDER_SHOW o ON o.ORDERCODE = "
         "c.ORDERCODE "
         "WHERE (o.CLIENTTYPE IN ('1','3')) <> (c.ISCHANNELCOM = 'N') OR (c.ISCHANNELCOM = 'Y' AND "
         "c.CHANNEL_COM_CODE IS NULL)"},
    };
    for (const auto& [what, sql] : zeroes)
        EXPECT_EQ(number(db, sql), 0) << what;

    // Every value a module tests for is there.
    const std::vector<std::pair<const char*, QString>> present = {
        {"users of scope A",
         "SELECT COUNT(*) FROM QEL_USER WHERE USERSCOPE = 'A' AND ISVALID = 'Y'"},
        {"users of scope C",
         "SELECT COUNT(*) FROM QEL_USER WHERE USERSCOPE = 'C' AND ISVALID = 'Y'"},
        {"users of scope G",
         "SELECT COUNT(*) FROM QEL_USER WHERE USERSCOPE = 'G' AND ISVALID = 'Y'"},
        {"users of scope N",
         "SELECT COUNT(*) FROM QEL_USER WHERE USERSCOPE = 'N' AND ISVALID = 'Y'"},
        {"the demo operator",
         "SELECT COUNT(*) FROM QEL_USER WHERE USERCODE = 'demo' AND USERSCOPE = 'A'"},
        {"fixed pay modes G, X, K",
         "SELECT COUNT(*) - 2 FROM QEL_PAYMODE WHERE PAYMODECODE IN ('G','X','K')"},
        {"call-centre orders booked by the system",
         "SELECT COUNT(*) FROM QEL_ORDER_SHOW WHERE ORDERFROM = '2' AND SYSTEMBOOKING = 'Y'"},
        {"online orders", "SELECT COUNT(*) FROM QEL_ORDER_SHOW WHERE ORDERFROM = '3'"},
        {"two batches of 20 and more on the review's list of the last 48 hours",
         QStringLiteral("SELECT COUNT(*) - 40 FROM QEL_ORDER_SHOW WHERE ISAPPROVE = 'Y' AND "
                        "ORDERSTATUS IN ('A', 'B') AND SEATCOUNT > 0 AND CREATETIME >= '%1' "
                        "AND CREATETIME <= '%2'")
             .arg(hoursAgoText(48), nowText())},
        {"orders collected in the last 48 hours",
         QStringLiteral("SELECT COUNT(*) FROM QEL_ORDER_SHOW WHERE ORDERSTATUS = 'A' AND "
                        "ORDERHANDLERTIME >= '%1' AND ORDERHANDLERTIME <= '%2'")
             .arg(hoursAgoText(48), nowText())},
        {"orders expiring from today on",
         QStringLiteral("SELECT COUNT(*) FROM QEL_ORDER_SHOW WHERE "
                        "ORDERSTATUS = 'B' AND FAILTIME >= '%1'")
             .arg(nowText())},
        {"orders expired before today", QStringLiteral("SELECT COUNT(*) FROM QEL_ORDER_SHOW WHERE "
                                                       "FAILTIME < '%1'")
                                            .arg(qel::dayStartText(QDate::currentDate()))},
        {"orders over more than one price level", "SELECT COUNT(*) FROM QEL_ORDER_SHOW o WHERE "
                                                  "(SELECT COUNT(*) FROM QEL_ORDER_DISCOUNT_SHOW d "
                                                  "WHERE d.ORDERCODE = o.ORDERCODE) > 1"},
        {"package orders with gift seats", "SELECT COUNT(*) FROM QEL_SEAT_SHOW WHERE STATUS = 'G'"},
        {"a venue rental with its fee",
         "SELECT COUNT(*) FROM QEL_PRODUCT WHERE PRODUCTTYPE = '2' AND PRODUCTRENTFEE > 0"},
        {"shows not on sale", "SELECT COUNT(*) FROM QEL_PRODUCT WHERE STATUS NOT IN (5, 6)"},
        {"seats held back for the house",
         "SELECT COUNT(*) FROM QEL_REPORT_SHOW WHERE ISPLACERESERVE = 'Y'"},
        {"open basket lines", "SELECT COUNT(*) FROM QEL_SELL_SALE_DISCOUNT_SHOW WHERE ISPAYED = 1"},
        {"an item that was never sold", "SELECT COUNT(*) FROM QEL_SELL_SHOW s WHERE NOT EXISTS "
                                        "(SELECT 1 FROM QEL_SELL_SALE_DISCOUNT_SHOW d "
                                        "WHERE d.SELLCODE = s.SELLCODE)"},
        {"users who must give name and phone",
         "SELECT COUNT(*) - 1 FROM QEL_PRIVILEGE WHERE PRIVCODE IN ('MUSTNAME','MUSTPHONE') AND "
         "PRIVVALUE = 'Y'"},
        {"a user who may view no order source",
         "SELECT COUNT(*) - 1 FROM QEL_PRIVILEGE WHERE SUBJECTTYPE = 'U' AND PRIVCODE IN "
         "('VIEWORDERS2','VIEWORDERS3') AND PRIVVALUE = 'N'"},
        {"owner organisations beyond the first",
         "SELECT COUNT(DISTINCT OWNERCODE) - 2 FROM QEL_GROUP"},
    };
    // The test is always "more than 0"; queries that need a higher minimum subtract it first.
    // COUNT(*) - 40 asks for at least 41 orders, COUNT(*) - 2 over the codes G, X and K asks for
    // all three, and COUNT(*) - 1 asks for at least two rows.
    for (const auto& [what, sql] : present)
        EXPECT_GT(number(db, sql), 0) << "no " << what;

    for (const char* values : {"ORDERSTATUS", "ORDERFROM", "FETCHWAY", "CLIENTTYPE"}) {
        // The lists are in sorted order because the query sorts its result. CLIENTTYPE has no test
        // of its own and takes the last branch, so another column added to the loop needs its own
        // branch before that one.
        const QStringList expected =
            QString::fromLatin1(qstrcmp(values, "ORDERSTATUS") == 0 ? "A,B,C,N,R,U"
                                : qstrcmp(values, "ORDERFROM") == 0 ? "2,3"
                                : qstrcmp(values, "FETCHWAY") == 0  ? "1,2,3"
                                                                    : "1,2,3,4")
                .split(QLatin1Char(','));
        QStringList found;
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(
            QStringLiteral("SELECT DISTINCT %1 FROM QEL_ORDER_SHOW ORDER BY %1").arg(values)));
        while (q.next())
            found << q.value(0).toString();
        // Compares the full lists, so a value nobody expects fails just as a missing one does. A
        // NULL would show up as an extra empty entry.
        EXPECT_EQ(found, expected) << values;
    }
}

TEST(DemoData, TextFitsItsColumns) {
    // PostgreSQL refuses a value that is too long; SQLite keeps it, so check.
    TestDatabase t(TestDatabase::Demo);
    for (const qel::server::TableDef& table : qel::server::schemaTables()) {
        for (const qel::server::ColumnDef& column : table.columns) {
            // Only text and date-time columns have a width to check; numbers and serial keys are
            // left out.
            if (column.type.kind != qel::server::ColumnKind::Text &&
                column.type.kind != qel::server::ColumnKind::DateTime)
                continue;
            // A Text column carries its own width. A DateTime column has the fixed 19 characters
            // that the catalog check also expects.
            const int width =
                column.type.kind == qel::server::ColumnKind::Text ? column.type.width : 19;
            // LENGTH counts characters, not bytes, in both databases, so a Chinese character
            // counts as one. For a NULL it gives NULL, which the comparison leaves uncounted.
            EXPECT_EQ(number(t.db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE LENGTH(%2) > %3")
                                         .arg(table.name, column.name)
                                         .arg(width)),
                      0)
                << table.name << "." << column.name;
        }
    }
    // Here a shorter text is wrong too: comparing dates as strings works only while every value is
    // written out in full.
    EXPECT_EQ(number(t.db(),
                     "SELECT COUNT(*) FROM QEL_ORDER_SHOW WHERE LENGTH(CREATETIME) <> 19 OR "
                     "LENGTH(FAILTIME) <> 19"),
              0);
}

TEST(DemoData, UsersGetThePasswordOfTheEnvironmentOnly) {
    // Starts with bare tables because the password is taken up during the load, so the load has to
    // happen between setting and clearing the variable.
    TestDatabase t(TestDatabase::Schema);
    qputenv("QEL_DEMO_PASSWORD", "demo-secret");
    qel::server::loadDemoData(t.db(), t.dialect(), QDate::currentDate());
    // The environment belongs to the whole process. If the variable stayed set, demo data loaded
    // by later tests, and by the qeldb programs they start, would have passwords.
    qunsetenv("QEL_DEMO_PASSWORD");
    QSqlQuery q(t.db());
    ASSERT_TRUE(q.exec("SELECT USERCODE, PASSWORDHASH FROM QEL_USER"));
    int users = 0;
    while (q.next()) {
        ++users;
        const QString hash = q.value(1).toString();
        // The stored text names its hash method at the start, so this prefix also shows that the
        // password was not stored as it is.
        EXPECT_TRUE(hash.startsWith(QLatin1String("$argon2"))) << qPrintable(q.value(0).toString());
        EXPECT_TRUE(qel::server::verifyPassword(hash, QStringLiteral("demo-secret")));
        EXPECT_FALSE(qel::server::verifyPassword(hash, QStringLiteral("demo")));
    }
    // Without this count an empty table would pass, since the loop's checks would never run.
    EXPECT_EQ(users, 9);
    // A user without a stored hash must not get in with an empty password.
    EXPECT_FALSE(qel::server::verifyPassword(QString(), QString()));
}

TEST(DemoData, IsTheSameOnEveryLoad) {
    // A fixed day keeps the expected dates independent of the day the test runs on.
    const QDate day(2026, 3, 14);
    // Loads the demo data into the given database and turns each order, joined with its client
    // row, into one line of text. The sort by order code makes the lists of two databases
    // comparable line by line.
    auto fingerprint = [&](TestDatabase& t) {
        qel::server::loadDemoData(t.db(), t.dialect(), day);
        QSqlQuery q(t.db());
        EXPECT_TRUE(
            q.exec("SELECT o.ORDERCODE, o.ORDERSTATUS, o.CREATETIME, o.RECEIVABLES, c.CNAME, "
                   "c.CELLPHONE FROM QEL_ORDER_SHOW o JOIN QEL_ORDER_CLIENT_SHOW c ON "
                   "c.ORDERCODE = o.ORDERCODE ORDER BY o.ORDERCODE"));
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString())
                        .arg(q.value(3).toDouble())
                        .arg(q.value(4).toString(), q.value(5).toString());
        return rows;
    };
    TestDatabase first(TestDatabase::Schema), second(TestDatabase::Schema);
    const QStringList a = fingerprint(first);
    EXPECT_EQ(a.size(), 248);
    // The loader runs again on a second database. Any random choice that is not repeated exactly,
    // or any use of the clock in place of `day`, would make the lists differ.
    EXPECT_EQ(a, fingerprint(second));
    EXPECT_TRUE(a.join(QLatin1Char('\n')).contains(QStringLiteral("2026-03-13 ")))
        << "recent orders follow the given day";
}

// ---------------------------------------------------------------- module statements

// The order query that every order search sends, as the order units build it, with
// `where` appended after the base condition.
QString orderQuery(const QString& ownerCode, const QString& where) {
    // Plain concatenation: `where` has to begin with a space and "and", or be empty.
    return qel::orderdesk::GetOrderBaseSQL(ownerCode) + where;
}

QStringList orderCodes(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        // The condition under test stands at the end of a long query, so the last 300 characters
        // show the part that differs between cases.
        ADD_FAILURE() << qPrintable(sql.right(300)) << "\n" << qPrintable(q.lastError().text());
        return {};
    }
    QStringList codes;
    // Found by name because the order query and the plain query have different column lists.
    // QSqlRecord ignores case here, so ORDERCODE matches as well.
    const int column = q.record().indexOf(QStringLiteral("ordercode"));
    while (q.next())
        codes << q.value(column).toString();
    // Sorting makes the row order of the two queries irrelevant. Duplicates are kept on purpose: a
    // join that returned an order twice would make the lists differ.
    codes.sort();
    return codes;
}

TEST(OrderQuery, RunsUnchangedAndFindsTheDemoOrders) {
    TestDatabase t(TestDatabase::Demo);
    QSqlDatabase& db = t.db();
    // Each detailed condition against the same rows found the plain way.
    const QString yesterdayStart = dayText(-1) + QStringLiteral(" 00:00:00");
    const QString yesterdayEnd = dayText(-1) + QStringLiteral(" 23:59:59");
    // Each case holds a label, the condition in the terms of the joined order query, and the same
    // question put to the order table alone. The wording differs where it can. An expiry up to
    // 23:59:59 on day 3 is written on the plain side as earlier than day 4, which selects the same
    // rows because the text stops at seconds. ORDERSTATUS without an alias must stay unambiguous
    // among all the joined tables.
    const std::vector<std::tuple<const char*, QString, QString>> cases = {
        {"order time window",
         QStringLiteral(" and o.CREATETIME >= '%1' and o.CREATETIME <= '%2'")
             .arg(yesterdayStart, yesterdayEnd),
         QStringLiteral("CREATETIME >= '%1' and CREATETIME <= '%2'")
             .arg(yesterdayStart, yesterdayEnd)},
        {"expiry window of whole days",
         QStringLiteral(" and o.FAILTIME >= '%1 00:00:00' and o.FAILTIME <= '%2 23:59:59'")
             .arg(dayText(0), dayText(3)),
         QStringLiteral("FAILTIME >= '%1' and FAILTIME < '%2'").arg(dayText(0), dayText(4))},
        {"status without alias and call-centre source",
         " and ORDERSTATUS = 'B' and o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y'",
         "ORDERSTATUS = 'B' and ORDERFROM = '2' and SYSTEMBOOKING = 'Y'"},
        {"show list", " and o.PRODUCTCODE in ('PD000004','PD000005')",
         "PRODUCTCODE in ('PD000004','PD000005')"},
        {"customer type", " and o.CLIENTTYPE = '1'", "CLIENTTYPE = '1'"},
        {"customer name with an apostrophe", " and c.CNAME = 'Tom O''Brien'",
         "ORDERCODE in (select ORDERCODE from QEL_ORDER_CLIENT_SHOW where CNAME = 'Tom O''Brien')"},
        {"comment pattern", " and c.comment like '%需要发票%'",
         "ORDERCODE in (select ORDERCODE from QEL_ORDER_CLIENT_SHOW where COMMENT = '需要发票')"},
        {"identity", " and i.CERTIFICATETYPE = '01' and c.IDENTCODE like '1101%'",
         "ORDERCODE in (select ORDERCODE from QEL_ORDER_CLIENT_SHOW where IDENTTYPEID = 1)"},
        {"channel company", " and c.CHANNEL_COM_CODE = 'C0000001' and c.CHANNEL_CODE = '01'",
         "ORDERCODE in (select ORDERCODE from QEL_ORDER_CLIENT_SHOW where CHANNEL_COM_CODE = "
         "'C0000001')"},
        {"group scope of the owner organisation",
         " and ( g.OWNERCODE = '02001' or g.GroupCode = '02001' )",
         "CREATEGROUP in ('02001','02002')"},
        {"own group", " and o.CREATEGROUP = '01003'", "CREATEGROUP = '01003'"},
        {"password of a paid order",
         " and o.ORDERSTATUS = 'R' and o.ORDERPASSWORD = (select min(ORDERPASSWORD) "
         "from QEL_ORDER_SHOW where ORDERSTATUS = 'R')",
         "ORDERPASSWORD = (select min(ORDERPASSWORD) from QEL_ORDER_SHOW where ORDERSTATUS = 'R')"},
    };
    for (const auto& [what, where, plain] : cases) {
        // The plain side asks for SEATCOUNT > 0 in every case, so orders without seats are not
        // expected from the order query either.
        const QStringList expected = orderCodes(
            db, QStringLiteral("select ORDERCODE from QEL_ORDER_SHOW where SEATCOUNT > 0 and ") +
                    plain);
        // Two empty lists would be equal and prove nothing, so the demo data must contain a match
        // for every case.
        EXPECT_FALSE(expected.isEmpty()) << what << ": the demo node has no such order";
        EXPECT_EQ(orderCodes(db, orderQuery(QStringLiteral("01001"), where)), expected) << what;
    }

    // The joined columns of one channel order with an identity document.
    QSqlQuery q(db);
    // Insists on an identity type, a channel contact and a salesman, so that each joined name
    // checked below has a row to come from.
    ASSERT_TRUE(q.exec(orderQuery(
        QStringLiteral("01001"),
        QStringLiteral(" and c.CHANNEL_COM_CODE = 'C0000001' and c.IDENTTYPEID is not null "
                       "and c.CHANNELMANID is not null and c.SALESMANID is not null"))));
    ASSERT_TRUE(q.next()) << "no channel order of company C0000001 with an identity document";
    const QSqlRecord r = q.record();
    // Looks up the position in the saved record but reads the value from the query's current row.
    // It therefore follows q when q moves on or runs another statement.
    auto value = [&](const char* name) {
        return q.value(r.indexOf(QLatin1String(name))).toString();
    };
    EXPECT_EQ(value("ClientChannelCom"), QStringLiteral("中国国际旅行社"));
    EXPECT_EQ(value("ClientChannel"), QStringLiteral("旅行社"));
    EXPECT_EQ(value("IDENTTYPENAME"),
              qel::test::scalar(
                  db, QStringLiteral("select i.IDENTTYPENAME from QEL_MEMBER_IDENTTYPE i join "
                                     "QEL_ORDER_CLIENT_SHOW c on c.IDENTTYPEID = i.IDENTTYPEID "
                                     "where c.ORDERCODE = '%1'")
                          .arg(value("ORDERCODE")))
                  .toString());
    // The comparison above would also hold if both names were empty.
    EXPECT_FALSE(value("IDENTTYPENAME").isEmpty());
    EXPECT_FALSE(value("ClientChannelComMan").isEmpty());
    EXPECT_FALSE(value("ClientSalesMan").isEmpty());
    EXPECT_FALSE(value("PRODUCTNAME").isEmpty());
    EXPECT_FALSE(value("PLACENAME").isEmpty());
    EXPECT_FALSE(value("SALECLASSNAME").isEmpty());
    EXPECT_EQ(value("PRODUCTHAPPENTIME").size(), 19);
    // Another organisation does not see this company's name.
    ASSERT_TRUE(
        q.exec(orderQuery(QStringLiteral("02001"),
                          QStringLiteral(" and o.ORDERCODE = '%1'").arg(value("ORDERCODE")))));
    ASSERT_TRUE(q.next());
    // The order itself is still returned to the other organisation; only the company name is
    // empty. The ownership condition therefore has to blank the name without dropping the row.
    EXPECT_TRUE(q.value(q.record().indexOf(QStringLiteral("ClientChannelCom"))).isNull());
}

// ---------------------------------------------------------------- the generator

TEST(Generator, BuildsALargeNodeWithABusyDay) {
    TestDatabase t(TestDatabase::Schema);
    QSqlDatabase& db = t.db();
    const QDate today = QDate::currentDate();
    // Today must get 5000 of these, as checked below. The other 1500 have to fall on enough days
    // for more than 300 different dates in all.
    constexpr int kOrders = 6500;
    qel::server::generateOrders(db, t.dialect(), kOrders, today);

    EXPECT_EQ(number(db, "SELECT COUNT(*) FROM QEL_ORDER_SHOW"), kOrders);
    EXPECT_EQ(number(db, "SELECT COUNT(*) FROM QEL_ORDER_CLIENT_SHOW"), kOrders);
    const QString todayWindow = QStringLiteral(" and o.CREATETIME >= '%1' and o.CREATETIME <= '%2'")
                                    .arg(qel::dayStartText(today), qel::dayEndText(today));
    // Goes through the full order query, so the exact count also shows that none of its joins
    // drops an order or returns it twice.
    EXPECT_EQ(rowCount(db, orderQuery(QStringLiteral("01001"), todayWindow)), 5000);
    // The first ten characters of the text are the date without the time.
    EXPECT_GT(number(db, "SELECT COUNT(DISTINCT SUBSTR(CREATETIME, 1, 10)) FROM QEL_ORDER_SHOW"),
              300);
    // As in the demo data, 'C' and 'U' orders are left out because they no longer hold the seats
    // they were made for.
    EXPECT_EQ(
        number(db, "SELECT COUNT(*) FROM QEL_ORDER_SHOW o WHERE o.ORDERSTATUS NOT IN ('C','U') AND "
                   "o.SEATCOUNT <> (SELECT COUNT(*) FROM QEL_SEAT_SHOW s WHERE s.ORDERCODE = "
                   "o.ORDERCODE)"),
        0);
    EXPECT_EQ(
        number(db,
               "SELECT COUNT(*) FROM QEL_ORDER_SHOW o WHERE ABS(o.RECEIVABLES - (SELECT "
               "SUM(d.TOTALPRICE) FROM QEL_ORDER_DISCOUNT_SHOW d WHERE d.ORDERCODE = o.ORDERCODE)) "
               "> 0.005 OR o.SEATCOUNT <> (SELECT SUM(d.SEATAMOUNT) FROM QEL_ORDER_DISCOUNT_SHOW d "
               "WHERE d.ORDERCODE = o.ORDERCODE)"),
        0);
    EXPECT_EQ(
        number(
            db,
            "SELECT COUNT(*) FROM (SELECT SECTIONCODE, ROWNO, SEATNO FROM QEL_SEAT_SHOW GROUP BY "
            "SECTIONCODE, ROWNO, SEATNO HAVING COUNT(*) > 1) x"),
        0)
        << "two orders hold the same seat";
    // The left join keeps seats without a matching row, so a NULL name covers both a missing row
    // and a row that has no name.
    EXPECT_EQ(
        number(db,
               "SELECT COUNT(*) FROM QEL_SEAT_SHOW s LEFT JOIN QEL_ROW_SHOW r ON r.SECTIONCODE = "
               "s.SECTIONCODE AND r.ROWNO = s.ROWNO WHERE r.NAME IS NULL"),
        0)
        << "seats in rows without a name";
    // A missing show and a show without a time both give a NULL here. The other test compares the
    // two texts as times, so a show must not begin before its order was made.
    EXPECT_EQ(
        number(db,
               "SELECT COUNT(*) FROM QEL_ORDER_SHOW o LEFT JOIN QEL_PRODUCT p ON p.PRODUCTCODE = "
               "o.PRODUCTCODE WHERE p.HAPPENTIME IS NULL OR p.HAPPENTIME < o.CREATETIME"),
        0)
        << "orders for shows that do not exist or are already over";

    // The indexes dropped for the load are back.
    qint64 expectedIndexes = 0;
    // Summed from the schema definitions, so an index added there is expected here without
    // changing this test.
    for (const auto& table : qel::server::schemaTables())
        expectedIndexes += qint64(table.indexes.size());
    // The IX prefix separates the schema's own indexes from those the database makes for its keys.
    // PostgreSQL stores the unquoted names in lower case and its LIKE is case-sensitive, hence the
    // different pattern.
    const QString indexCount =
        t.dialect() == Dialect::SQLite
            ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                             "AND name LIKE 'IX%'")
            : QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname LIKE 'ix%'");
    EXPECT_EQ(number(db, indexCount), expectedIndexes);
}

// ---------------------------------------------------------------- qeldb

struct ToolRun {
    // The program's own code, or -1 if it did not start or crashed. A check for 1 therefore means
    // that qeldb itself reported a failure.
    int exitCode;
    QString out;
    QString err;
};

// Runs the built qeldb program as a user would and waits up to two minutes for it. `input` is what
// the program reads from its standard input, such as a password line.
ToolRun qeldb(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(QELDB_PATH), args);
    if (!p.waitForStarted())
        return {-1, {}, QStringLiteral("qeldb did not start")};
    p.write(input);
    // Closing the channel signals the end of input. A command that reads more than it was given
    // then stops at once instead of waiting for the timeout.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A connection to what qeldb built, for reading it back.
class Peek {
public:
    // Qt keeps connections in a register by name, so a fresh UUID stops one Peek from replacing
    // another or a test database's connection.
    explicit Peek(const qel::ConnectionSettings& s) : m_name(QUuid::createUuid().toString()) {
        m_db = QSqlDatabase::addDatabase(s.dialect == Dialect::SQLite ? QStringLiteral("QSQLITE")
                                                                      : QStringLiteral("QPSQL"),
                                         m_name);
        if (s.dialect == Dialect::SQLite) {
            m_db.setDatabaseName(s.path);
        } else {
            m_db.setHostName(s.host);
            m_db.setPort(s.port);
            m_db.setDatabaseName(s.database);
            m_db.setUserName(s.user);
        }
        // ASSERT cannot be used in a constructor because it returns a value-less statement from
        // the function, so a failed open is recorded and the queries that follow fail too.
        EXPECT_TRUE(m_db.open()) << qPrintable(m_db.lastError().text());
    }
    ~Peek() {
        m_db.close();
        // Lets go of the last handle before the name is removed; Qt warns and leaves queries
        // broken if a connection is still in use at that point. Queries on db() must not outlive
        // the Peek either.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

TEST(Qeldb, RefusesToOverwriteAndReplacesWithForce) {
    // SQLite: a file that does not exist yet; PostgreSQL: an empty database.
    QTemporaryDir dir;
    std::unique_ptr<TestDatabase> target;
    QString url;
    if (qel::test::usingPostgres()) {
        target = std::make_unique<TestDatabase>(TestDatabase::Empty);
        url = target->url();
    } else {
        url = dir.filePath(QStringLiteral("node.db"));
    }
    const qel::ConnectionSettings settings = qel::ConnectionSettings::fromUrl(url);

    ToolRun run = qeldb({"init", url, "--demo"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    {
        Peek peek(settings);
        EXPECT_EQ(number(peek.db(), "SELECT COUNT(*) FROM QEL_ORDER_SHOW"), 248);
        qel::test::scalar(
            peek.db(),
            "INSERT INTO QEL_GROUP (NODECODE, GROUPCODE, CNAME) VALUES ('01', 'ZZ999', 'marker')");
    }

    run = qeldb({"init", url, "--demo"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("--force"))) << qPrintable(run.err);
    {
        Peek peek(settings);
        EXPECT_EQ(number(peek.db(), "SELECT COUNT(*) FROM QEL_GROUP WHERE GROUPCODE = 'ZZ999'"), 1)
            << "a refused init changed the database";
    }

    // Operators: added, given a password from stdin, removed; the password is stored
    // only as a hash (SQLite) or a SCRAM verifier of the server (PostgreSQL). A user
    // code of this test's own: login roles are shared by the server's databases.
    run = qeldb({"useradd", url, "01", "qdbtest", "--group", "01001", "--scope", "G"},
                "correct horse\n");
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    run = qeldb({"passwd", url, "01", "qdbtest"}, "battery staple\n");
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    {
        Peek peek(settings);
        EXPECT_EQ(qel::test::scalar(peek.db(), "SELECT USERSCOPE FROM QEL_USER WHERE USERCODE = "
                                               "'qdbtest'")
                      .toString(),
                  "G");
        if (settings.dialect == qel::Dialect::SQLite) {
            const QString hash =
                qel::test::scalar(peek.db(),
                                  "SELECT PASSWORDHASH FROM QEL_USER WHERE USERCODE = 'qdbtest'")
                    .toString();
            EXPECT_FALSE(hash.contains(QLatin1String("battery staple")));
            EXPECT_TRUE(qel::server::verifyPassword(hash, QStringLiteral("battery staple")));
            EXPECT_FALSE(qel::server::verifyPassword(hash, QStringLiteral("correct horse")));
        } else {
            qel::ConnectionSettings login = settings;
            login.user = qel::server::operatorRole("01", "qdbtest");
            login.password = QStringLiteral("battery staple");
            EXPECT_NO_THROW(qel::DatabaseConnection(login, QStringLiteral("qdbtest_login")));
            login.password = QStringLiteral("correct horse");
            EXPECT_THROW(qel::DatabaseConnection(login, QStringLiteral("qdbtest_old")),
                         qel::DatabaseError);
        }
        EXPECT_TRUE(qel::test::scalar(peek.db(),
                                      "SELECT PASSWORDHASH FROM QEL_USER WHERE USERCODE = 'lina'")
                        .toString()
                        .isEmpty())
            << "without QEL_DEMO_PASSWORD the demo users have no password";
    }
    // The node is part of the user: the same code on another node is not touched.
    {
        Peek peek(settings);
        qel::test::scalar(peek.db(), "INSERT INTO QEL_USER (NODECODE, GROUPCODE, USERCODE, CNAME,"
                                     " USERSCOPE, ISVALID) VALUES ('02', '02001', 'qdbtest', 'x',"
                                     " 'N', 'Y')");
    }
    EXPECT_EQ(qeldb({"passwd", url, "02", "qdbtest"}, "x\n").exitCode,
              settings.dialect == qel::Dialect::SQLite ? 0 : 1)
        << "node 02's qdbtest has no login role yet";
    if (settings.dialect == qel::Dialect::SQLite) {
        Peek peek(settings);
        EXPECT_TRUE(qel::server::verifyPassword(
            qel::test::scalar(peek.db(), "SELECT PASSWORDHASH FROM QEL_USER WHERE NODECODE = '01' "
                                         "AND USERCODE = 'qdbtest'")
                .toString(),
            QStringLiteral("battery staple")))
            << "node 02's passwd changed node 01's user";
    }
    EXPECT_EQ(qeldb({"passwd", url, "01", "nobody"}, "x\n").exitCode, 1);
    EXPECT_EQ(qeldb({"passwd", url, "01", "lina"}, "\n").exitCode, 1)
        << "an empty password was accepted";
    EXPECT_EQ(qeldb({"useradd", url, "01", "qdbnew"}, "x\n").exitCode, 1) << "no group given";
    run = qeldb({"userdel", url, "01", "qdbtest"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    {
        Peek peek(settings);
        EXPECT_EQ(qel::test::scalar(peek.db(), "SELECT ISVALID FROM QEL_USER WHERE NODECODE = '01' "
                                               "AND USERCODE = 'qdbtest'")
                      .toString(),
                  "N");
        EXPECT_EQ(qel::test::scalar(peek.db(), "SELECT ISVALID FROM QEL_USER WHERE NODECODE = '02' "
                                               "AND USERCODE = 'qdbtest'")
                      .toString(),
                  "Y");
        if (settings.dialect == qel::Dialect::PostgreSQL) {
            EXPECT_FALSE(qel::test::scalar(peek.db(), "SELECT 1 FROM pg_roles WHERE rolname = "
                                                      "'qel_01_qdbtest'")
                             .isValid());
        }
    }

    run = qeldb({"init", url, "--force"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    {
        Peek peek(settings);
        EXPECT_EQ(number(peek.db(), "SELECT COUNT(*) FROM QEL_GROUP"), 0);
        EXPECT_EQ(number(peek.db(), "SELECT COUNT(*) FROM QEL_ORDER_SHOW"), 0);
    }
    run = qeldb({"check", url});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    for (const auto& table : qel::server::schemaTables())
        EXPECT_TRUE(run.out.contains(QLatin1String(table.name))) << table.name;
    run = qeldb({"init", url, "--force", "--orders", "120"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    {
        Peek peek(settings);
        EXPECT_EQ(number(peek.db(), "SELECT COUNT(*) FROM QEL_ORDER_SHOW"), 120);
        EXPECT_EQ(number(peek.db(), "SELECT COUNT(*) FROM QEL_ORDER_CLIENT_SHOW"), 120);
    }

    // What no command can open is refused, naming the database the user gave.
    QFile junk(dir.filePath(QStringLiteral("junk.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("plain text, no database");
    junk.close();
    struct Refusal {
        QStringList args;
        const char* said;
    };
    for (const Refusal& r : std::vector<Refusal>{
             {{"check", "mysql://u@host/db"}, "不支持的数据库地址 mysql://u@host/db"},
             {{"init", "postgresql://u@localhost:99999/db"}, "无效"},
             {{"check", "postgresql://u@localhost:abc/db"}, "无效"},
             {{"init", "postgresql://u@127.0.0.1:1/wanted"}, "postgresql://u@127.0.0.1:1/wanted"},
             {{"check", dir.filePath(QStringLiteral("junk.db"))}, "不是 SQLite 数据库文件"},
         }) {
        const ToolRun refused = qeldb(r.args);
        EXPECT_EQ(refused.exitCode, 1) << qPrintable(r.args.join(' '));
        EXPECT_TRUE(refused.err.contains(QString::fromUtf8(r.said))) << qPrintable(refused.err);
        EXPECT_FALSE(refused.err.contains(QLatin1String("/postgres"))) << qPrintable(refused.err);
    }
    run = qeldb({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QLatin1String("qeldb demo"))) << qPrintable(run.out);

    EXPECT_NE(qeldb({"init"}).exitCode, 0);
    EXPECT_NE(qeldb({"init", url, "--orders", "many"}).exitCode, 0);
    EXPECT_EQ(qeldb({"check", dir.filePath(QStringLiteral("missing.db"))}).exitCode, 1);
}

} // namespace

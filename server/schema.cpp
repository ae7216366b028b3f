/*
 * Holds the whole database layout as plain data and turns it into SQL for PostgreSQL or SQLite.
 * buildTables lists the tables with neutral column kinds, and schemaTables keeps that list for the
 * life of the program. schemaDdl walks it, has columnDdl spell out the columns for the chosen
 * dialect and indexStatements add the indexes, then appends the code counters. The statements come
 * back as ordered text; nothing here runs them. The same list also steers installSecurity, which
 * derives grants and row policies from table and column names, so an edit to the data can change
 * access rights as well as storage.
 */
#include "schema.h"

namespace qel::server {

namespace {

// The width ends up in VARCHAR(n). PostgreSQL refuses a longer value, while SQLite takes the
// number as a declaration and does not measure the text.
constexpr ColumnType text(int width) {
    return {ColumnKind::Text, width};
}
// Width keeps its default of 0 here and in the kinds below, because columnDdl reads it for Text
// alone.
constexpr ColumnType integer() {
    return {ColumnKind::Integer};
}
constexpr ColumnType smallint() {
    return {ColumnKind::SmallInt};
}
constexpr ColumnType real() {
    return {ColumnKind::Float};
}
// Times are kept as text in both dialects, so comparisons, BETWEEN and ORDER BY work on
// characters. They follow time order only while every writer uses one fixed format that sorts as
// text.
constexpr ColumnType datetime() {
    return {ColumnKind::DateTime};
}
constexpr ColumnType memo() {
    return {ColumnKind::Memo};
}
// A table with this column must leave its primaryKey empty, as QEL_REPORT_SHOW does: columnDdl
// already writes PRIMARY KEY beside the column, and both databases refuse a table with two primary
// keys. For the same reason a table can have one such column at most.
constexpr ColumnType serial() {
    return {ColumnKind::Serial};
}

// Widths of the codes every table shares.
constexpr ColumnType nodeCode = text(2);
// QEL_PRIVILEGE.SUBJECTCODE holds either a group code or a user code, depending on SUBJECTTYPE,
// and is 8 wide. Neither this width nor that of userCode can grow past 8 without widening that
// column too.
constexpr ColumnType groupCode = text(5);
// installSecurity writes the user and node widths out again, as VARCHAR(8) and VARCHAR(2), when it
// creates QEL_OPERATOR_ROLE. A change here has to be made there as well, or PostgreSQL will refuse
// to map an operator with a longer code.
constexpr ColumnType userCode = text(8);
// Tables refer to each other by equal codes only, since no foreign key is declared. Sharing the
// constant keeps both sides of such a join at the same width.
constexpr ColumnType orderCode = text(8);
constexpr ColumnType productCode = text(8);
// One character of text, not a boolean. Some columns hold Y or N, such as ISVALID, but others hold
// a code: SUBJECTTYPE is compared with U and G, ORDERFROM with 2, and PAYMODECODE with G and K.
constexpr ColumnType flag = text(1);

// Table names must be upper case, because installNodeAccess compares them with UPPER(tablename) to
// see which policies exist; a lower-case name would look missing and its policy would be created
// twice. A NODECODE column puts a table under row security per node, so adding or removing one
// changes who sees its rows. Operators get SELECT on a new table by default, QEL_LOGIN_FAILURE
// being the exception, but may write to it only if operatorWrittenTables names it. In QEL_USER
// every column except PASSWORDHASH becomes readable to them, including one added later.
std::vector<TableDef> buildTables() {
    // Each entry gives name, columns, primary key and indexes, in that order. The index part has
    // three brace levels: the list, one index, and its columns. QEL_USER therefore gets two
    // indexes, one on NODECODE with GROUPCODE and one on USERCODE alone. Order counts within a key
    // or index, since a search on a later column alone cannot seek by the leading one. The order
    // of the tables is free, as none refers to another in its DDL.
    return {
        // Organisation and system.
        {"QEL_USER",
         {{"NODECODE", nodeCode},
          {"GROUPCODE", groupCode},
          {"USERCODE", userCode},
          {"CNAME", text(20)},
          {"ENAME", text(32)},
          {"USERSCOPE", flag},
          {"PASSWORDHASH", text(255)},
          {"ISVALID", flag},
          {"CREATETIME", datetime()}},
         {"NODECODE", "USERCODE"},
         {{{"NODECODE", "GROUPCODE"}}, {{"USERCODE"}}}},
        // Login failures in a row per typed user code, for the embedded database's
        // login (a PostgreSQL node's server checks passwords itself).
        {"QEL_LOGIN_FAILURE",
         {{"NODECODE", nodeCode},
          {"USERCODE", userCode},
          {"FAILURES", integer()},
          {"LASTFAILURE", datetime()}},
         {"NODECODE", "USERCODE"},
         {}},
        {"QEL_GROUP",
         {{"NODECODE", nodeCode},
          {"GROUPCODE", groupCode},
          {"CNAME", text(64)},
          {"OWNERCODE", groupCode},
          {"OWNERGROUP", groupCode},
          {"DOMAINCODE", text(8)}},
         {"NODECODE", "GROUPCODE"},
         {{{"NODECODE", "OWNERCODE"}}}},
        {"QEL_PRIVILEGE",
         {{"NODECODE", nodeCode},
          {"SUBJECTTYPE", flag},
          {"SUBJECTCODE", text(8)},
          {"MODULECODE", text(2)},
          {"PRIVCODE", text(32)},
          {"PRIVVALUE", text(16)}},
         {"NODECODE", "SUBJECTTYPE", "SUBJECTCODE", "MODULECODE", "PRIVCODE"},
         {}},
        {"QEL_OBJECT_PROPERTY_SHOW",
         {{"NODECODE", nodeCode},
          {"OBJECTTYPE", flag},
          {"OBJECTCODE", text(8)},
          {"OBJECTPROPERTY", text(16)}},
         {"NODECODE", "OBJECTTYPE", "OBJECTCODE", "OBJECTPROPERTY"},
         {{{"OBJECTTYPE", "OBJECTCODE"}}}},
        // Switches are system-wide: the statements read them without a node.
        {"QEL_SYSINFO_SHOW",
         {{"CUSTOMMODULE", text(32)}, {"ISVALID", flag}, {"DESCRIPTION", text(128)}},
         {"CUSTOMMODULE"},
         {}},
        // One row, read as a scalar subquery.
        {"QEL_TAX_RATE", {{"TAX_RATE", real()}, {"DESCRIPTION", text(64)}}, {}, {}},

        // Venues and shows.
        {"QEL_PLACE",
         {{"NODECODE", nodeCode},
          {"PLACECODE", text(5)},
          {"CNAME", text(64)},
          {"ENAME", text(64)},
          {"CITYCODE", text(8)},
          {"ADDRESS", text(100)},
          {"ISVALID", flag}},
         {"NODECODE", "PLACECODE"},
         {}},
        {"QEL_PLACE_CITY",
         {{"NODECODE", nodeCode}, {"CITYCODE", text(8)}, {"CNAME", text(32)}},
         {"NODECODE", "CITYCODE"},
         {}},
        {"QEL_PRODUCTCLASS",
         {{"NODECODE", nodeCode},
          {"PRODUCTCLASSCODE", text(8)},
          {"CNAME", text(32)},
          {"ENAME", text(32)}},
         {"NODECODE", "PRODUCTCLASSCODE"},
         {}},
        // STATUS is a number: the statements test it both with in ('5','6') and
        // with between 5 and 6, which only a numeric column answers on both databases.
        {"QEL_PRODUCT",
         {{"NODECODE", nodeCode},
          {"PRODUCTCODE", productCode},
          {"CNAME", text(128)},
          {"ENAME", text(128)},
          {"HAPPENTIME", datetime()},
          {"PLACECODE", text(5)},
          {"PRODUCTCLASSCODE", text(8)},
          {"MAPCODE", text(8)},
          {"DOMAINCODE", text(8)},
          {"STATUS", smallint()},
          {"PRODUCTOWNERGROUP", groupCode},
          {"PLACEGROUP", groupCode},
          {"POINTEDENTREPRENEUR", groupCode},
          {"ISREGIE", flag},
          {"USERREGTYPE", flag},
          {"PRODUCTTYPE", flag},
          {"PRODUCTRENTFEE", real()},
          {"PRODUCTINTRO", memo()},
          {"CREATEGROUP", groupCode},
          {"CREATEUSER", userCode},
          {"CREATETIME", datetime()}},
         {"NODECODE", "PRODUCTCODE"},
         {{{"NODECODE", "HAPPENTIME"}}}},
        {"QEL_SECTION_SHOW",
         {{"NODECODE", nodeCode},
          {"PRODUCTCODE", productCode},
          {"SECTIONCODE", text(8)},
          {"CNAME", text(20)},
          {"ENAME", text(32)}},
         {"NODECODE", "PRODUCTCODE", "SECTIONCODE"},
         {{{"SECTIONCODE"}}}},
        {"QEL_FLOOR_SHOW",
         {{"NODECODE", nodeCode},
          {"SECTIONCODE", text(8)},
          {"FLOORNO", smallint()},
          {"NAME", text(20)}},
         {"NODECODE", "SECTIONCODE", "FLOORNO"},
         {{{"SECTIONCODE", "FLOORNO"}}}},
        {"QEL_ROW_SHOW",
         {{"NODECODE", nodeCode},
          {"SECTIONCODE", text(8)},
          {"FLOORNO", smallint()},
          {"ROWNO", smallint()},
          {"NAME", text(20)}},
         {"NODECODE", "SECTIONCODE", "FLOORNO", "ROWNO"},
         {{{"SECTIONCODE", "FLOORNO", "ROWNO"}}}},
        {"QEL_SEAT_SHOW",
         {{"NODECODE", nodeCode},
          {"PRODUCTCODE", productCode},
          {"SECTIONCODE", text(8)},
          {"FLOORNO", smallint()},
          {"ROWNO", smallint()},
          {"SEATCODE", integer()},
          {"SEATNO", smallint()},
          {"STATUS", flag},
          {"KIND", flag},
          {"PRICELEVEL", flag},
          {"X", smallint()},
          {"Y", smallint()},
          {"ORDERCODE", orderCode},
          {"SALEGROUP", groupCode},
          {"SALEUSER", userCode},
          {"SALETIME", datetime()}},
         {"NODECODE", "SEATCODE"},
         {{{"NODECODE", "ORDERCODE"}}, {{"ORDERCODE"}}, {{"SECTIONCODE", "PRODUCTCODE"}}}},
        {"QEL_PRICE_SHOW",
         {{"NODECODE", nodeCode},
          {"PRODUCTCODE", productCode},
          {"PRICELEVEL", flag},
          {"PRICE", real()},
          {"PRICEMARK", text(16)},
          {"TOTALSEATS", integer()}},
         {"NODECODE", "PRODUCTCODE", "PRICELEVEL"},
         {}},
        {"QEL_SALECLASS",
         {{"NODECODE", nodeCode},
          {"PRODUCTCODE", productCode},
          {"SALECLASSCODE", text(8)},
          {"CNAME", text(64)},
          {"TICKETNUM", integer()},
          {"DISCOUNT", real()},
          {"ISSUITE", flag},
          {"ISVALID", flag}},
         {"NODECODE", "PRODUCTCODE", "SALECLASSCODE"},
         {}},
        // TOTALPRICES and GIFTNUM stay NULL where a package rule does not use them.
        {"QEL_SALECLASSLEVEL",
         {{"NODECODE", nodeCode},
          {"PRODUCTCODE", productCode},
          {"SALECLASSCODE", text(8)},
          {"PRICELEVEL", flag},
          {"TOTALPRICES", real()},
          {"DISCOUNT", real()},
          {"GIFTNUM", integer()}},
         {"NODECODE", "PRODUCTCODE", "SALECLASSCODE", "PRICELEVEL"},
         {}},

        // Orders and sales. The order statements filter on order code, password and
        // times without naming the node, so those indexes lead with the column itself.
        {"QEL_ORDER_SHOW",
         {{"NODECODE", nodeCode},
          {"ORDERCODE", orderCode},
          {"PRODUCTCODE", productCode},
          {"SALECLASSCODE", text(8)},
          {"SECTIONCODE", text(8)},
          {"ORDERFROM", flag},
          {"ORDERSTATUS", flag},
          {"CLIENTTYPE", flag},
          {"FETCHWAY", flag},
          {"INVOICEHEAD", text(64)},
          {"ISGIFT", flag},
          {"ISSUITE", flag},
          {"MEMBERID", integer()},
          {"MEMBERCARDNO", text(32)},
          {"SEATCOUNT", integer()},
          {"RECEIVABLES", real()},
          {"FOREBOOKMONEY", real()},
          {"PAYMODECODE", flag},
          {"PAYEEGROUP", groupCode},
          {"ISFEEMEMBER", text(5)},
          {"CREATEGROUP", groupCode},
          {"CREATEUSER", userCode},
          {"CREATETIME", datetime()},
          {"ORDERHANDLERGROUP", groupCode},
          {"ORDERHANDLERUSER", userCode},
          {"ORDERHANDLERTIME", datetime()},
          {"FAILTIME", datetime()},
          {"ORDERPASSWORD", text(16)},
          {"SYSTEMBOOKING", flag},
          {"ISAPPROVE", flag},
          {"APPROVEGROUP", groupCode},
          {"APPROVEUSER", userCode},
          {"APPROVETIME", datetime()}},
         {"NODECODE", "ORDERCODE"},
         {{{"ORDERCODE"}},
          {{"ORDERPASSWORD"}},
          {{"CREATETIME"}},
          {{"FAILTIME"}},
          {{"ORDERHANDLERTIME"}},
          {{"PRODUCTCODE", "ORDERSTATUS"}},
          {{"CREATEUSER"}}}},
        {"QEL_ORDER_CLIENT_SHOW",
         {{"NODECODE", nodeCode},
          {"ORDERCODE", orderCode},
          {"PRODUCTCODE", productCode},
          {"CNAME", text(20)},
          {"TEL", text(24)},
          {"CELLPHONE", text(24)},
          {"CADDRESS", text(100)},
          {"COMMENT", text(128)},
          {"IDENTTYPEID", integer()},
          {"IDENTCODE", text(32)},
          {"CHANNEL_CODE", text(5)},
          {"CHANNEL_COM_CODE", text(8)},
          {"CHANNELMANID", integer()},
          {"SALESMANID", integer()},
          {"ISCHANNELCOM", flag},
          {"UPDATENO", smallint()}},
         {"NODECODE", "ORDERCODE"},
         {{{"ORDERCODE"}}, {{"CNAME"}}, {{"TEL"}}, {{"CELLPHONE"}}, {{"IDENTCODE"}}}},
        {"QEL_ORDER_DISCOUNT_SHOW",
         {{"NODECODE", nodeCode},
          {"ORDERCODE", orderCode},
          {"PRICELEVEL", flag},
          {"SEATAMOUNT", integer()},
          {"PRICE", real()},
          {"TICKETPRICE", real()},
          {"DISCOUNT", real()},
          {"TOTALPRICE", real()}},
         {"NODECODE", "ORDERCODE", "PRICELEVEL"},
         {{{"ORDERCODE", "PRICELEVEL"}}}},
        {"QEL_REPORT_SHOW",
         {{"ID", serial()},
          {"NODECODE", nodeCode},
          {"PRODUCTCODE", productCode},
          {"ORDERCODE", orderCode},
          {"SALECLASSCODE", text(8)},
          {"PRICELEVEL", flag},
          {"SALESORT", text(2)},
          {"AMOUNT", integer()},
          {"PRICE", real()},
          {"PAYMODECODE", flag},
          {"ISPLACERESERVE", flag},
          {"ACCOUNTUSER", userCode},
          {"ACCOUNTGROUP", groupCode},
          {"ACCOUNTTIME", datetime()}},
         {},
         {{{"NODECODE", "PRODUCTCODE"}}, {{"NODECODE", "ACCOUNTTIME"}}, {{"ORDERCODE"}}}},

        // Customers, channels and payment.
        {"QEL_MEMBER_IDENTTYPE",
         {{"NODECODE", nodeCode},
          {"IDENTTYPEID", integer()},
          {"IDENTTYPENAME", text(32)},
          {"CERTIFICATETYPE", text(32)}},
         {"NODECODE", "IDENTTYPEID"},
         {}},
        {"QEL_MEMBER_CUSTOMERTYPE",
         {{"NODECODE", nodeCode}, {"CUSTOMERTYPEID", integer()}, {"CUSTOMERTYPENAME", text(32)}},
         {"NODECODE", "CUSTOMERTYPEID"},
         {}},
        {"QEL_CLIENT_CHANNEL",
         {{"CHANNEL_CODE", text(5)}, {"CHANNEL_NAME", text(64)}},
         {"CHANNEL_CODE"},
         {}},
        {"QEL_CLIENT_CHANNEL_COM",
         {{"CHANNEL_COM_CODE", text(8)},
          {"CHANNEL_COM_NAME", text(128)},
          {"CHANNEL_CODE", text(5)},
          {"OWNERGROUP", groupCode}},
         {"CHANNEL_COM_CODE", "OWNERGROUP"},
         {{{"CHANNEL_CODE"}}}},
        {"QEL_CLIENT_CHANNEL_MAN",
         {{"ID", serial()}, {"NAME", text(32)}, {"CHANNEL_COM_CODE", text(8)}, {"TEL", text(24)}},
         {},
         {{{"CHANNEL_COM_CODE"}}}},
        {"QEL_CLIENT_SALESMAN",
         {{"ID", serial()}, {"NAME", text(20)}, {"OWNERGROUP", groupCode}, {"TEL", text(24)}},
         {},
         {{{"OWNERGROUP"}}}},
        {"QEL_CREDIT_COMPONY",
         {{"NODECODE", nodeCode},
          {"COMPONY_CODE", text(8)},
          {"COMPONY_NAME", text(64)},
          {"OWNERCODE", groupCode},
          {"ISVALID", flag}},
         {"NODECODE", "COMPONY_CODE"},
         {}},
        {"QEL_PAYMODE",
         {{"PAYMODECODE", flag}, {"CNAME", text(16)}, {"ENAME", text(16)}, {"DISPLAY", text(2)}},
         {"PAYMODECODE"},
         {}},
        {"QEL_PAYMODE_DISPLAY",
         {{"NODECODE", nodeCode},
          {"PAYMODECODE", flag},
          {"ACTIONMODULE", text(2)},
          {"ISPRINTNOTE", flag}},
         {"NODECODE", "PAYMODECODE", "ACTIONMODULE"},
         {}},

        // The sale-ticket core: payments taken when an order is collected, the
        // tickets printed (one row per seat, written before the ticket is printed so
        // that none is printed twice), and the ticket faces of the node (a show's or
        // a section's own, else the node's; PRODUCTCODE and SECTIONCODE empty for
        // every show or section).
        {"QEL_ORDER_PAY",
         {{"ID", serial()},
          {"NODECODE", nodeCode},
          {"ORDERCODE", orderCode},
          {"PAYMODECODE", flag},
          {"COMPONY_CODE", text(8)},
          {"MEMBERID", integer()},
          {"AMOUNT", real()},
          {"PAYGROUP", groupCode},
          {"PAYUSER", userCode},
          {"PAYTIME", datetime()}},
         {},
         {{{"NODECODE", "ORDERCODE"}}}},
        {"QEL_TICKET_PRINT",
         {{"NODECODE", nodeCode},
          {"ORDERCODE", orderCode},
          {"SEATCODE", integer()},
          {"FACECODE", text(8)},
          {"PRINTUSER", userCode},
          {"PRINTTIME", datetime()}},
         {"NODECODE", "ORDERCODE", "SEATCODE"},
         {}},
        {"QEL_TICKET_FACE",
         {{"NODECODE", nodeCode},
          {"FACECODE", text(8)},
          {"CNAME", text(32)},
          {"PRODUCTCODE", productCode},
          {"SECTIONCODE", text(8)},
          {"TITLE", text(64)},
          {"PAPERWIDTH", real()},
          {"PAPERHEIGHT", real()}},
         {"NODECODE", "FACECODE"},
         {}},

        // The member system: members with their stored-value balance, and the
        // purchases recorded for them (one record per order, its tickets by price
        // level; PURCHASETEXT keeps a purchase sent as name-value lines).
        {"QEL_MEMBER",
         {{"NODECODE", nodeCode},
          {"MEMBERID", integer()},
          {"CARDNO", text(32)},
          {"CNAME", text(20)},
          {"CELLPHONE", text(24)},
          {"ISSTOREDVALUE", flag},
          {"BALANCE", real()},
          {"ISVALID", flag},
          {"CREATETIME", datetime()}},
         {"NODECODE", "MEMBERID"},
         {{{"CARDNO"}}}},
        {"QEL_MEMBER_PURCHASE",
         {{"NODECODE", nodeCode},      {"ORDERCODE", orderCode},     {"MEMBERID", integer()},
          {"ISMEMBER", flag},          {"ISPRINTNOTE", flag},        {"HANDLERTIME", datetime()},
          {"TICKETTOTAL", real()},     {"RECEIVABLES", real()},      {"PAYMODENAME", text(16)},
          {"DISCOUNT", real()},        {"FETCHWAY", flag},           {"ADDRESS", text(100)},
          {"CUSTOMERNAME", text(20)},  {"CELLPHONE", text(24)},      {"COMMENT", text(128)},
          {"OPERATOR", userCode},      {"PRODUCTCODE", productCode}, {"PRODUCTNAME", text(128)},
          {"PRODUCTTIME", datetime()}, {"PLACENAME", text(64)},      {"ORDERSOURCE", flag},
          {"SALECLASSNAME", text(64)}, {"INVOICEHEAD", text(64)},    {"PURCHASETEXT", memo()},
          {"CREATEUSER", userCode},    {"CREATETIME", datetime()}},
         {"NODECODE", "ORDERCODE"},
         {{{"NODECODE", "MEMBERID"}}}},
        {"QEL_MEMBER_PURCHASE_TICKET",
         {{"NODECODE", nodeCode},
          {"ORDERCODE", orderCode},
          {"LINENO", smallint()},
          {"PRICELEVEL", flag},
          {"PRICE", real()},
          {"SEATAMOUNT", integer()},
          {"TOTALPRICE", real()}},
         {"NODECODE", "ORDERCODE", "LINENO"},
         {}},

        // Merchandise.
        {"QEL_SELL_CLASS_SHOW",
         {{"NODECODE", nodeCode},
          {"SELLCLASSCODE", text(4)},
          {"CNAME", text(20)},
          {"ENAME", text(20)},
          {"DESCRIPTION", text(255)},
          {"OWNERCODE", groupCode},
          {"CREATEUSER", userCode},
          {"CREATETIME", datetime()}},
         {"NODECODE", "SELLCLASSCODE"},
         {}},
        {"QEL_SELL_SHOW",
         {{"NODECODE", nodeCode},
          {"SELLCODE", text(8)},
          {"SELLCLASSCODE", text(8)},
          {"CNAME", text(20)},
          {"ENAME", text(20)},
          {"AMOUNT", integer()},
          {"PRICE", real()},
          {"TOTALAMOUNT", integer()},
          {"OWNERCODE", groupCode},
          {"CREATEUSER", userCode},
          {"CREATETIME", datetime()},
          {"CHANGETIME", datetime()}},
         {"NODECODE", "SELLCODE"},
         {{{"NODECODE", "SELLCLASSCODE"}}}},
        {"QEL_SELL_UP_SHOW",
         {{"ID", serial()},
          {"NODECODE", nodeCode},
          {"SELLCODE", text(8)},
          {"SELLCLASSCODE", text(8)},
          {"AMOUNT", smallint()},
          {"PRICE", real()},
          {"OWNERCODE", groupCode},
          {"GROUPCODE", text(8)},
          {"CREATUSER", userCode},
          {"CREATETIME", datetime()}},
         {},
         {{{"NODECODE", "SELLCODE"}}, {{"CREATETIME"}}}},
        {"QEL_SELL_SALE_SHOW",
         {{"NODECODE", nodeCode},
          {"SELLSALECODE", text(8)},
          {"AMOUNT", integer()},
          {"RECEIVABLES", real()},
          {"PAYMODECODE", flag},
          {"CREATEGROUP", groupCode},
          {"CREATEUSER", userCode},
          {"CREATETIME", datetime()}},
         {"NODECODE", "SELLSALECODE"},
         {}},
        // PKID is the line key the sale screen carries in its packets; ORDERCODE is
        // the line's code, SELLSALECODE the payment it was closed with.
        {"QEL_SELL_SALE_DISCOUNT_SHOW",
         {{"PKID", serial()},
          {"NODECODE", nodeCode},
          {"SELLSALECODE", text(8)},
          {"ORDERCODE", text(8)},
          {"SELLCODE", text(8)},
          {"SELLCLASSCODE", text(8)},
          {"AMOUNT", smallint()},
          {"PRICE", real()},
          {"DISCOUNT", smallint()},
          {"MONEY", real()},
          {"ISPAYED", integer()},
          {"CREATEGROUP", groupCode},
          {"CREATEUSER", userCode},
          {"CREATETIME", datetime()}},
         {},
         {{{"NODECODE", "SELLSALECODE"}},
          {{"NODECODE", "ORDERCODE"}},
          {{"SELLCODE", "SELLCLASSCODE"}},
          {{"CREATEUSER", "ISPAYED"}}}},
    };
}

// Builds one column's definition without a comma. No NOT NULL or DEFAULT is written, so a column
// outside the primary key accepts NULL, and an insert that omits it stores NULL.
QString columnDdl(const ColumnDef& column, Dialect dialect) {
    // Anything other than PostgreSQL gets the SQLite spelling, and schemaDdl splits its counters
    // the same way. A further dialect would slip into that branch without an error.
    const bool pg = dialect == Dialect::PostgreSQL;
    // Names go into the SQL unquoted, so PostgreSQL folds them to lower case and statements may
    // write them in either case. A reserved word as a name would break CREATE TABLE.
    const QString name = QLatin1String(column.name);
    // There is no default label, so a compiler that warns about unhandled enumerators will point
    // here when a ColumnKind is added.
    switch (column.type.kind) {
    case ColumnKind::Text:
        // Same text for both dialects: CNAME with text(20) becomes CNAME VARCHAR(20).
        return QStringLiteral("%1 VARCHAR(%2)").arg(name).arg(column.type.width);
    // The word is shared but the range is not: PostgreSQL's INTEGER ends at 2147483647, while
    // SQLite stores up to 64 bits.
    case ColumnKind::Integer:
        return name + QStringLiteral(" INTEGER");
    // LINENO becomes LINENO SMALLINT on PostgreSQL and LINENO INTEGER CHECK (LINENO BETWEEN -32768
    // AND 32767) on SQLite, so 32768 fails on both. NULL still passes, because a CHECK rejects
    // only a false result.
    case ColumnKind::SmallInt:
        // SQLite keeps any integer; the check refuses what PostgreSQL refuses.
        return name +
               (pg ? QStringLiteral(" SMALLINT")
                   : QStringLiteral(" INTEGER CHECK (%1 BETWEEN -32768 AND 32767)").arg(name));
    // REAL is 8 bytes in SQLite but 4 in PostgreSQL, where an amount such as 1234567.89 would lose
    // its last digits. DOUBLE PRECISION gives both databases the same precision.
    case ColumnKind::Float:
        return name + (pg ? QStringLiteral(" DOUBLE PRECISION") : QStringLiteral(" REAL"));
    case ColumnKind::DateTime:
        return name + QStringLiteral(" VARCHAR(19)");
    case ColumnKind::Memo:
        return name + QStringLiteral(" TEXT");
    // Both forms number a row when the id is left out and accept an id that is given. On
    // PostgreSQL a given id does not move the identity's counter, so rows loaded with their own
    // ids can later collide with generated ones. On SQLite the type must read exactly INTEGER for
    // the column to stand for the rowid; the next id is then normally the highest present plus
    // one, so the id of a deleted last row can return.
    case ColumnKind::Serial:
        return name + (pg ? QStringLiteral(" INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                          : QStringLiteral(" INTEGER PRIMARY KEY"));
    }
    // Every ColumnKind returns inside the switch, so only a value outside the enum gets here, and
    // it would yield a column with no type.
    return name;
}

// Keeps the order of the names, which decides the column order of a key or index: NODECODE and
// USERCODE give "NODECODE, USERCODE". An empty list gives an empty string, which is not valid
// between the brackets of a key or index, so callers must not pass one on.
QString joined(const std::vector<const char*>& names) {
    QStringList list;
    for (const char* n : names)
        list << QLatin1String(n);
    return list.join(QStringLiteral(", "));
}

} // namespace

// The list is built on the first call, once even if several threads arrive together, and then
// never changes. Callers may keep references into it, and the name pointers stay valid because
// they point at string literals.
const std::vector<TableDef>& schemaTables() {
    static const std::vector<TableDef> tables = buildTables();
    return tables;
}

// The table and column named here repeat strings from buildTables, so a rename there has to be
// followed here; the compiler will not notice a mismatch. SELLSALECODE is 8 wide and the prefix S
// takes one character, which leaves room for seven digits, up to S9999999.
const std::vector<SequenceDef>& schemaSequences() {
    // The merchandise sale codes: eight counters paying at once each get their own.
    static const std::vector<SequenceDef> sequences = {
        {"QEL_SELL_SALE_SEQ", "QEL_SELL_SALE_SHOW", "SELLSALECODE", "S"},
    };
    return sequences;
}

// The list must be run in order, since indexes need their table and the counter's INSERT needs its
// CREATE. Nothing says IF NOT EXISTS, so this is for an empty database: on one that already has
// the tables the first statement fails. On PostgreSQL it has to run before installSecurity, which
// alters and grants on these tables.
QStringList schemaDdl(Dialect dialect) {
    QStringList statements;
    for (const TableDef& table : schemaTables()) {
        QStringList parts;
        // The order of the definitions becomes the physical column order, which an INSERT without
        // a column list or a SELECT * depends on.
        for (const ColumnDef& column : table.columns)
            parts << columnDdl(column, dialect);
        // An empty key is skipped because PRIMARY KEY () is a syntax error. That covers tables
        // with a Serial column and also QEL_TAX_RATE, which has no key of any kind.
        if (!table.primaryKey.empty())
            parts << QStringLiteral("PRIMARY KEY (%1)").arg(joined(table.primaryKey));
        // The key clause is joined like one more column, so commas fall only between parts.
        // Passing both arguments in one call fills the placeholders in a single pass, so a percent
        // sign inside the column text would not be taken for a placeholder.
        statements << QStringLiteral("CREATE TABLE %1 (\n  %2\n)")
                          .arg(QLatin1String(table.name), parts.join(QStringLiteral(",\n  ")));
        // Taking the indexes from the same function that bulk loads use means that an index
        // rebuilt after a load has the same name and columns as the one created here.
        for (const IndexStatement& index : indexStatements(table.name))
            statements << index.create;
    }
    // Only the name of a sequence is needed here; its table, column and prefix are for code that
    // hands out the numbers.
    for (const SequenceDef& sequence : schemaSequences()) {
        const QString name = QLatin1String(sequence.name);
        // A PostgreSQL sequence starts at 1 and does not step back on rollback, so codes can have
        // gaps but two transactions never draw the same number.
        if (dialect == Dialect::PostgreSQL) {
            statements << QStringLiteral("CREATE SEQUENCE %1").arg(name);
        } else {
            // The single row has to exist from the start, because an UPDATE on an empty counter
            // table would change nothing and report no error. It begins at 0, meaning that no
            // number has been used yet.
            statements << QStringLiteral("CREATE TABLE %1 (LASTNO INTEGER NOT NULL)").arg(name)
                       << QStringLiteral("INSERT INTO %1 (LASTNO) VALUES (0)").arg(name);
        }
    }
    return statements;
}

// Looks the table up by exact, case-sensitive name. An unknown name gives the same empty result as
// a table without indexes, so a misspelt name passes silently.
std::vector<IndexStatement> indexStatements(const char* tableName) {
    std::vector<IndexStatement> out;
    for (const TableDef& table : schemaTables()) {
        // The scan continues after a match and relies on table names being unique: a second entry
        // with the same name would start counting at 1 again and repeat the index names.
        if (qstrcmp(table.name, tableName) != 0)
            continue;
        // Numbers follow the position in the table's index list, from 1. Putting a new index in
        // the middle renames those after it, and dropping by name on an existing database would
        // then hit a different index; adding at the end keeps the old names.
        int number = 0;
        for (const IndexDef& index : table.indexes) {
            // The table name is part of the index name because both databases need index names to
            // be unique across the schema, not just within a table.
            const QString name =
                QStringLiteral("IX_%1_%2").arg(QLatin1String(table.name)).arg(++number);
            // The third index of QEL_SEAT_SHOW becomes CREATE INDEX IX_QEL_SEAT_SHOW_3 ON
            // QEL_SEAT_SHOW (SECTIONCODE, PRODUCTCODE). These indexes are not UNIQUE, so they only
            // speed up searches; duplicates are refused by the primary keys alone, which stay in
            // force while a bulk load has the indexes dropped.
            out.push_back({name, QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                     .arg(name, QLatin1String(table.name), joined(index.columns))});
        }
    }
    return out;
}

} // namespace qel::server

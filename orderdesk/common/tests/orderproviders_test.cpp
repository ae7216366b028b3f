// The providers on the demo node with the fixture's orders, on SQLite and PostgreSQL.

#include "orderfixture.h"
#include "Uorderhandlercommon.h"
#include "Uorderhandlerconsts.h"

#include "dataset/clientdataset.h"
#include "outside/member/membertypes.h"
#include "privileges/usysprivilegebase.h"

#include <QRegularExpression>

using namespace qel;
using namespace qel::orderdesk;
using namespace ordertest;

namespace {

// Runs each case against its own database and privilege object, since googletest builds a new
// fixture object per case. The login context, the privilege pointer, the variant and the providers
// are global, however: SetUp and loginAs set them for the case, and TearDown puts them back so
// that the next case doesn't start with another user's state. Cases search through the global
// providers and check the result against the fixture's rows or against SQL run directly on the
// test database.
class OrderProviderTest : public ::testing::Test {
protected:
    // The rows go in over the direct connection before the login. Each case starts as the demo
    // user of group 01001 with scope A and switches user by calling loginAs again.
    void SetUp() override {
        addFixture(db.db());
        db.connectORB();
        loginAs(demoContext());
    }
    // SPOrderHandler points at a member of this object, so it has to be cleared here, before the
    // object is destroyed. The variant goes too, since it may hold functions that a case has
    // installed.
    void TearDown() override {
        SetOrderUnitsVariant({});
        SPOrderHandler = nullptr;
        FinalizeOrderUnits();
        _odrHContext = TQELContext();
        member::_QELContext = TQELContext();
    }

    // What the desk screen does when it is shown.
    void loginAs(const TQELContext& context) {
        // The order units and the member units each keep a context of their own; both must name
        // the same user. The privileges are loaded from that context into the one object
        // SPOrderHandler points at, so a second call replaces the user in the middle of a case.
        _odrHContext = context;
        member::_QELContext = context;
        privileges.InitialGetPrivileges(context.AsString(), QStringLiteral("2"));
        SPOrderHandler = &privileges;
    }

    // The result still belongs to the list and must not outlive it. Null means that the search
    // didn't return the order, which some cases expect.
    const TodrHOrderInfoRecord* find(const TodrHOrderInfoList& list, const char* code) {
        for (const auto& r : list)
            if (r->OrderCode == QLatin1String(code))
                return r.get();
        return nullptr;
    }

    // Limits the search to the fixture's show, so that the demo node's own orders don't enter the
    // counts. ProductCodes takes the codes already in SQL quotes.
    std::unique_ptr<TodrHOrderInfoList> searchShow() {
        TOrderHandlerSearchCondition c;
        c.OwnerCode = _odrHContext.OwnerCode;
        c.UserScope = QStringLiteral("A");
        c.IgnoreProduct = false;
        c.ProductCodes = kShowList;
        return odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(c);
    }

    // Declared before privileges and therefore destroyed after it.
    test::TestDatabase db;
    TSPOrderHandler privileges;
};

// Uses the one order with nearly all its fields filled in, so that a value bound to the wrong
// column shows up as a difference.
TEST_F(OrderProviderTest, AnOrderRecordCarriesEveryValueOfItsRow) {
    const std::unique_ptr<TodrHOrderInfoList> list =
        odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(QStringLiteral("Z0000001"));
    ASSERT_EQ(list->Count(), 1);
    const TodrHOrderInfoRecord& r = *list->Items(0);
    EXPECT_EQ(r.OrderCode, "Z0000001");
    // Price, "X" and seat count for each level. The third level, 80 with no seats, must not
    // appear.
    EXPECT_EQ(r.Description, "180X2;280X1;");
    EXPECT_EQ(r.ProductCode, kShow);
    EXPECT_EQ(r.ProductName, QStringLiteral("测试专场"));
    // The fixture stores only the place code P0001; the name comes from the demo node's own data.
    EXPECT_EQ(r.PlaceName, QStringLiteral("大剧院"));
    EXPECT_EQ(r.SaleClassName, QStringLiteral("正价"));
    EXPECT_EQ(r.SectionCode, "ZS01");
    EXPECT_EQ(r.CreateUser, "lina");
    EXPECT_EQ(r.CustomerName, QStringLiteral("张三"));
    EXPECT_EQ(r.CustomerTel, "010-11111111");
    EXPECT_EQ(r.CustomerCellPhone, "13800000001");
    EXPECT_EQ(r.FetchAddress, QStringLiteral("地址Z0000001"));
    EXPECT_EQ(r.InvoiceHead, QStringLiteral("发票Z0000001"));
    EXPECT_EQ(r.ShippingComment, QStringLiteral("送票_前电话"));
    EXPECT_EQ(r.IdentCode, "110101199001011234");
    // The fixture stored the number 1; the record carries the code "01", the name and the number
    // of the same type.
    EXPECT_EQ(r.CertificateType.CertificateType, "01");
    EXPECT_EQ(r.CertificateType.IdentTypeName, QStringLiteral("身份证"));
    EXPECT_EQ(r.CertificateType.IdentTypeID, 1);
    EXPECT_EQ(r.OrderFrom.Code, "2");
    EXPECT_EQ(r.OrderFrom.Name, QStringLiteral("呼叫中心订单"));
    EXPECT_EQ(r.OrderStatus.Name, QStringLiteral("未处理"));
    EXPECT_EQ(r.ShippingWay.Name, QStringLiteral("现场取票"));
    EXPECT_EQ(r.CustomerType.Code, "3");
    EXPECT_EQ(r.CustomerType.Name, QStringLiteral("散客"));
    EXPECT_EQ(r.SeatCount, 3);
    EXPECT_DOUBLE_EQ(r.Receivables, 640.0);
    EXPECT_EQ(r.OrderTime, QDateTime(QDate::currentDate(), QTime(10, 0, 5)));
    EXPECT_EQ(r.ProductHappenTime, QDateTime(QDate::currentDate().addDays(5), QTime(19, 30)));
    // insertOrder writes no handling time, and the missing value has to arrive as an invalid
    // QDateTime, not as some default date.
    EXPECT_FALSE(r.OrderHandlerTime.isValid());
    EXPECT_FALSE(r.IsPrintNote); // cash
    // A search leaves the seats unloaded; GetSeatInfo fetches them later.
    EXPECT_FALSE(r.HasSeatInfo());
}

TEST_F(OrderProviderTest, OnlineOrdersShowTheirGroupAndHiddenCallCentreOrdersStayOut) {
    const std::unique_ptr<TodrHOrderInfoList> list = searchShow();
    // Seven orders less two: Z0000004 is a call-centre order with status N, and Z0000007 has no
    // seats.
    EXPECT_EQ(list->Count(), 5);
    EXPECT_EQ(find(*list, "Z0000004"), nullptr);
    const TodrHOrderInfoRecord* online = find(*list, "Z0000003");
    ASSERT_NE(online, nullptr);
    // The raw code stays N while the name is the same as for status B.
    EXPECT_EQ(online->OrderStatus.Code, "N");
    EXPECT_EQ(online->OrderStatus.Name, QStringLiteral("未处理"));
    // For an online order the creator column shows the group's code and name in place of the
    // stored user "web".
    EXPECT_EQ(online->CreateUser, QStringLiteral("(01004)网上售票"));
    EXPECT_EQ(online->OrderFrom.Name, QStringLiteral("网上订单"));
    EXPECT_EQ(online->Description, QString()); // no breakdown rows
    // A NULL identity type is reported as -1, the value that also stands for an unknown
    // certificate code.
    EXPECT_EQ(online->CertificateType.IdentTypeID, -1);
    const TodrHOrderInfoRecord* paid = find(*list, "Z0000005");
    ASSERT_NE(paid, nullptr);
    EXPECT_EQ(paid->CustomerType.Name, QStringLiteral("渠道商"));
    EXPECT_EQ(paid->ClientChannelCom, QStringLiteral("测试旅行社"));
    EXPECT_TRUE(paid->IsPrintNote); // on account, online module

    // Asking for the order by its exact code doesn't get round the rule that hides it.
    EXPECT_EQ(
        odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(QStringLiteral("Z0000004"))->Count(),
        0);
    // Same status N, but an online order, so the search by code finds it.
    EXPECT_EQ(
        odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(QStringLiteral("Z0000003"))->Count(),
        1);
}

// Z0000005 and Z0000006 have the same password; only the first has status R.
TEST_F(OrderProviderTest, ThePasswordSearchFindsOnlyPaidOrdersAndInjectionFindsNothing) {
    const auto paid =
        odrHOrderInfoDataProvider().SearchOrderHandlerInfoExPS(QStringLiteral("654321"));
    ASSERT_EQ(paid->Count(), 1);
    EXPECT_EQ(paid->Items(0)->OrderCode, "Z0000005");
    EXPECT_EQ(paid->Items(0)->OrderStatus.Name, QStringLiteral("已支付"));
    // Pasted into a statement as it is, the first quote would end the literal and the rest would
    // make the condition true for every row. No result means that the whole text was compared as
    // one value.
    const QString attack = QStringLiteral("x' or '1'='1");
    EXPECT_EQ(odrHOrderInfoDataProvider().SearchOrderHandlerInfoExPS(attack)->Count(), 0);
    EXPECT_EQ(odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(attack)->Count(), 0);
}

// Searches without product codes, so that the demo node's orders pass through the record binding
// as well as the fixture's.
TEST_F(OrderProviderTest, DemoOrdersBindOnBothDatabases) {
    TOrderHandlerSearchCondition all;
    all.OwnerCode = _odrHContext.OwnerCode;
    all.UserScope = QStringLiteral("A");
    const auto list = odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(all);
    // States the listing rule a second time in plain SQL: the order has seats, and it isn't a
    // call-centre or other offline order with status N. The count has no owner condition, so the
    // match relies on all orders in the database falling within this user's reach.
    const int visible =
        test::scalar(db.db(), "select count(*) from QEL_ORDER_SHOW where SEATCOUNT > 0"
                              " and not (ORDERFROM <> '3' and ORDERSTATUS = 'N')")
            .toInt();
    EXPECT_EQ(list->Count(), visible);
    int described = 0;
    for (const auto& r : *list) {
        EXPECT_FALSE(r->OrderStatus.Name.isEmpty()) << r->OrderCode.toStdString();
        EXPECT_FALSE(r->OrderFrom.Name.isEmpty()) << r->OrderCode.toStdString();
        EXPECT_TRUE(r->OrderTime.isValid()) << r->OrderCode.toStdString();
        if (!r->Description.isEmpty()) {
            ++described;
            // One or more groups of price, "X", seats and semicolon, the price with at most two
            // decimals: "180X2;280X1;" fits, "180X2" without its semicolon doesn't.
            static const QRegularExpression shape(QStringLiteral("^(\\d+(\\.\\d{1,2})?X\\d+;)+$"));
            EXPECT_TRUE(shape.match(r->Description).hasMatch()) << r->Description.toStdString();
        }
    }
    // Without this the shape check above would pass even if every description came back empty.
    EXPECT_GT(described, 100);
}

TEST_F(OrderProviderTest, SeatsLoadOnDemandAndReload) {
    // Seat 9002 goes in before 9001, so finding 9001 first below shows that the list is sorted and
    // not merely in the order of insertion.
    insertSeat(db.db(), "Z0000001", 9002, 1, 2, "1", 4, 2);
    insertSeat(db.db(), "Z0000001", 9001, 1, 1, "1", 2, 2);
    insertSeat(db.db(), "Z0000001", 9003, 2, 5, "2", 10, 4);
    auto list = odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(QStringLiteral("Z0000001"));
    TodrHOrderInfoRecord& order = *list->Items(0);
    // The first call loads the seats; the reference is to the list that the order itself holds.
    TodrHSeatInfoList& seats = order.GetSeatInfo();
    ASSERT_TRUE(order.HasSeatInfo());
    ASSERT_EQ(seats.Count(), 3);
    const TodrHSeatInfoRecord& first = *seats.Items(0);
    EXPECT_EQ(first.SeatCode, "9001");
    EXPECT_EQ(first.SeatNo, "1");
    EXPECT_EQ(first.SectionName, QStringLiteral("测试池座"));
    EXPECT_EQ(first.FloorName, QStringLiteral("一层"));
    EXPECT_EQ(first.RowName, QStringLiteral("1排"));
    EXPECT_EQ(first.Status, "B");
    EXPECT_EQ(first.PriceLevel, "1");
    // Discount, amount and prices come from the order's breakdown for the seat's price level. Seat
    // 9001 has level 1, so it shows that level's 2 seats at 180 and their total of 360, not
    // figures for one seat.
    EXPECT_EQ(first.Discount, 100);
    EXPECT_EQ(first.SeatAmount, 2);
    EXPECT_DOUBLE_EQ(first.Price, 180.0);
    EXPECT_DOUBLE_EQ(first.TotalPrice, 360.0);
    EXPECT_EQ(seats.Items(2)->SeatCode, "9003");
    // Find returns a position counted from zero, so the third seat is 2.
    EXPECT_EQ(seats.Find("9003"), 2);

    // Cloned after the seats were loaded: the copy has a seat list of its own and still holds
    // three when the original is refreshed to two.
    std::unique_ptr<TodrHOrderInfoRecord> copy = list->GetCloneItems(0);
    exec(db.db(), "delete from QEL_SEAT_SHOW where SEATCODE = 9002");
    // The same address after the delete shows that GetSeatInfo returns the list it already has;
    // only RefreshSeatInfo reads the table again.
    EXPECT_EQ(&order.GetSeatInfo(), &seats); // loaded once
    EXPECT_EQ(order.RefreshSeatInfo().Count(), 2);
    EXPECT_EQ(copy->SeatInfoList->Count(), 3);
}

TEST_F(OrderProviderTest, CodeTablesFollowThePrivilegesOfTheUser) {
    // The demo user may handle both sources, so this is the full list that the later logins are
    // measured against.
    TOrderFromTypeInfoArr sources;
    _GetOrderFromTypeInfoArr(sources);
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].Code, "2");
    EXPECT_EQ(sources[1].Name, QStringLiteral("网上订单"));

    loginAs(demoContext("lina", "01003", "G")); // call-centre orders only
    _GetOrderFromTypeInfoArr(sources);
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].Code, "2");
    // The name of a source the user may not handle is withheld as well. QString treats null and
    // empty as equal, so either would pass.
    EXPECT_EQ(GetOrderFromDisplayName("3"), QString());

    loginAs(demoContext("chenjing", "02002", "N", "02001")); // neither
    _GetOrderFromTypeInfoArr(sources);
    EXPECT_TRUE(sources.isEmpty());
}

TEST_F(OrderProviderTest, CertificateTypesAndTheirNumbers) {
    const QList<TCertificateTypeInfoRecord_KRV>& types = _GetCertificateTypes();
    ASSERT_EQ(types.size(), 3);
    EXPECT_EQ(types[1].IdentTypeName, QStringLiteral("护照"));
    EXPECT_EQ(_GetCertificateID("02"), 2);
    EXPECT_EQ(_GetCertificateID("03"), 3);
    // Unknown and empty codes both give -1 and raise no error.
    EXPECT_EQ(_GetCertificateID("99"), -1);
    EXPECT_EQ(_GetCertificateID(""), -1);
    // Loaded once for the package's life.
    exec(db.db(), "delete from QEL_MEMBER_IDENTTYPE");
    EXPECT_EQ(_GetCertificateTypes().size(), 3);
}

TEST_F(OrderProviderTest, PayModesFollowTheSourceAndTheSystemPrivileges) {
    TodrHDataProvider& data = odrHDataProvider();
    // Loads the pay mode rows; GetPayModes then picks from them by order source.
    data.GetPayModeData();
    // Joins the codes in list order, so one comparison checks both which modes are offered and
    // their sequence.
    auto codesOf = [](const QList<TPayModeItem>& items) {
        QStringList out;
        for (const TPayModeItem& i : items)
            out << i.Code;
        return out.join(QLatin1Char(','));
    };
    EXPECT_EQ(codesOf(data.GetPayModes("2")), "A,B,G,X,K,M,C");
    EXPECT_EQ(data.GetPayModes("3").first().Name, QStringLiteral("支付宝"));
    // A source without pay modes gives an empty list.
    EXPECT_TRUE(data.GetPayModes("1").isEmpty());
    EXPECT_EQ(GetPayModeDisplayName("2", "G"), QStringLiteral("挂账"));
    EXPECT_EQ(GetPayModeDisplayName("2", "Q"), QString());
    EXPECT_EQ(TodrHDataProvider::GetFeeMemberPayModes(data.GetPayModes("2")), 5);

    // The box office may not sell on account; the agency may not take credit cards.
    loginAs(demoContext("zhangwei", "01002", "C"));
    // Only G is gone from the seven. The list follows the new login without another GetPayModeData
    // call.
    EXPECT_EQ(codesOf(data.GetPayModes("2")), "A,B,X,K,M,C");
    EXPECT_EQ(GetPayModeDisplayName("2", "G"), QString());
    loginAs(demoContext("liuyang", "02001", "G", "02001"));
    EXPECT_EQ(codesOf(data.GetPayModes("3")), "A,B,G,X,M,C");
}

// The answer depends on module and pay mode together: G needs a note in module 03 but not in 01,
// and M needs one in 02 where X does not. The unknown module 09 gives false.
TEST_F(OrderProviderTest, PrintNoteLooksAtEveryPayModeRowWhateverTheLastFilter) {
    TodrHDataProvider& data = odrHDataProvider();
    EXPECT_TRUE(data.NeedPrintNote("", "03", "G"));
    EXPECT_TRUE(data.NeedPrintNote("-1", "02", "M"));
    EXPECT_FALSE(data.NeedPrintNote("-1", "02", "X"));
    EXPECT_FALSE(data.NeedPrintNote("", "01", "G"));
    EXPECT_FALSE(data.NeedPrintNote("", "03", "A"));
    EXPECT_FALSE(data.NeedPrintNote("", "09", "G"));
    data.GetPayModes("3"); // filters to module 03 while it runs
    // A filter left on module 03 would hide the rows of module 02 and turn this into false.
    EXPECT_TRUE(data.NeedPrintNote("", "02", "G"));
}

TEST_F(OrderProviderTest, CreditCompaniesOfTheOwnerThatAreValid) {
    const QList<TCreditCompanyItem> companies = odrHDataProvider().GetCreditCompanyList();
    ASSERT_EQ(companies.size(), 2);
    // Takes the two codes in either order, because the list is sorted by name and not by code.
    for (const TCreditCompanyItem& c : companies)
        EXPECT_TRUE(c.Code == "0001" || c.Code == "0002") << c.Code.toStdString();
    // Compares the UTF-8 bytes, so the check doesn't depend on the locale of the machine or the
    // database.
    EXPECT_LE(companies[0].Name.toUtf8(), companies[1].Name.toUtf8());
}

// The getters hand back the value both as the result and through the reference, so both are
// checked. The rows are changed between calls, and each change is seen at once: these switches are
// read from the table and not kept.
TEST_F(OrderProviderTest, SystemSwitchesAndTheirDefaults) {
    TodrHDataProvider& data = odrHDataProvider();
    TodrHOrderInfoDataProvider& orders = odrHOrderInfoDataProvider();
    QString value;
    EXPECT_EQ(orders.IsOrderVaildDay(value), "Y");
    EXPECT_EQ(value, "Y");
    EXPECT_EQ(data.GetConnectKpxByDB(value), "N");
    EXPECT_TRUE(data.NeedPostPurchaInfo());

    exec(db.db(),
         "update QEL_SYSINFO_SHOW set ISVALID = 'N' where CUSTOMMODULE = 'POSTMEMBERPURCHAINFO'");
    EXPECT_FALSE(data.NeedPostPurchaInfo());
    // With no rows left, each switch falls back to its default: "N" for the first, empty text for
    // the second, false for the third.
    exec(db.db(), "delete from QEL_SYSINFO_SHOW");
    EXPECT_EQ(orders.IsOrderVaildDay(value), "N");
    EXPECT_EQ(value, "N");
    // An old value in the caller's variable has to be overwritten even when no row is found.
    value = QStringLiteral("stale");
    EXPECT_EQ(data.GetConnectKpxByDB(value), QString());
    EXPECT_EQ(value, QString());
    EXPECT_FALSE(data.NeedPostPurchaInfo());
}

TEST_F(OrderProviderTest, ReferenceListsBeginWithAnEmptyItem) {
    TodrHDataProvider& data = odrHDataProvider();
    const QList<TPlaceItem> places = data.GetPlace();
    // The empty item plus four places; a caller that wants real entries starts at index 1.
    ASSERT_EQ(places.size(), 5);
    EXPECT_TRUE(places[0].Code.isEmpty() && places[0].Name.isEmpty());
    const QList<TProductClassItem> classes = data.GetProductClass();
    EXPECT_EQ(classes.size(), 6);
    EXPECT_TRUE(classes[0].Code.isEmpty());
    // The fixture's show has a single section, so the list is the empty item and ZS01.
    const QList<TSectionItem> sections = data.GetSections(kShow);
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[1].Code, "ZS01");
    // The text matches no show, which leaves just the empty item: one entry, not none and not the
    // sections of every show.
    EXPECT_EQ(data.GetSections(QStringLiteral("x' or '1'='1")).size(), 1);
    const TShippingWayTypeInfoArr& ways = _GetShippingWays();
    ASSERT_EQ(ways.size(), 2);
    EXPECT_EQ(ways[1].Name, QStringLiteral("送票上门"));
}

TEST_F(OrderProviderTest, TheShowSearchSendsOnlyTheConditionsGiven) {
    TodrHDataProvider& data = odrHDataProvider();
    // Whole days at both ends, from midnight 30 days back to the last second 30 days ahead; the
    // fixture's show on day +5 lies inside.
    const QDateTime begin(QDate::currentDate().addDays(-30), QTime(0, 0));
    const QDateTime end(QDate::currentDate().addDays(30), QTime(23, 59, 59));
    // Looks at the statement itself: an empty place, class or name must add no condition, where
    // comparing with empty text would find no shows. PLACECODE is looked for with its equals sign,
    // so the column may still appear elsewhere.
    const QString plain = data._Search_Product_SQL("", "", begin, end, "");
    EXPECT_FALSE(plain.contains(QLatin1String("PLACECODE =")));
    EXPECT_FALSE(plain.contains(QLatin1String("PRODUCTCLASSCODE")));
    EXPECT_FALSE(plain.contains(QLatin1String("like")));

    data.SearchProduct("", "", begin, end, "");
    // Counts the same shows independently: status 5 or 6, with both ends of the range included, as
    // "between" does.
    const int expected =
        test::scalar(db.db(),
                     QStringLiteral("select count(*) from QEL_PRODUCT where NODECODE = '01'"
                                    " and STATUS in (5, 6) and HAPPENTIME between '%1' and '%2'")
                         .arg(dateTimeText(begin), dateTimeText(end)))
            .toInt();
    // Makes sure the comparison below rests on a real number of shows and not on two zeros.
    EXPECT_GT(expected, 5);
    EXPECT_EQ(data.ProductDataSet().RecordCount(), expected);

    // Place, class and name together narrow the list to one show. The next search keeps the name
    // but asks for another place and finds nothing, so the conditions are joined with "and".
    data.SearchProduct("P0001", "01", begin, end, QStringLiteral("雷雨"));
    ASSERT_EQ(data.ProductDataSet().RecordCount(), 1);
    EXPECT_EQ(data.ProductDataSet().FieldByName("PRODUCTCODE").AsString(), "PD000001");
    EXPECT_EQ(data.ProductDataSet().FieldByName("PLACENAME").AsString(), QStringLiteral("大剧院"));
    data.SearchProduct("P0002", "", begin, end, QStringLiteral("雷雨"));
    EXPECT_EQ(data.ProductDataSet().RecordCount(), 0);
    data.SearchProduct("", "", begin, end, QStringLiteral("x' or '1'='1"));
    EXPECT_EQ(data.ProductDataSet().RecordCount(), 0);
}

TEST_F(OrderProviderTest, CustomerUpdateWritesBothRowsOrReportsFailure) {
    // The fixture's call-centre orders are lina's: only their creator may change
    // their customer (the server checks it too).
    db.connectORBAs(QStringLiteral("lina"));
    // Fetch way and identity type both change from 1 to 2, so neither check below can pass on a
    // row that was left alone.
    EXPECT_TRUE(UpdateCustomerClientInfo("Z0000001", "张三丰", "新地址", "010-2", "139", "X123",
                                         "新备注", "新抬头", "2", 2));
    // Reads the stored value straight from the test database, not through the units being tested.
    auto row = [&](const char* sql) {
        return test::scalar(db.db(), QString::fromUtf8(sql)).toString();
    };
    EXPECT_EQ(row("select CNAME from QEL_ORDER_CLIENT_SHOW where ORDERCODE = 'Z0000001'"),
              QStringLiteral("张三丰"));
    EXPECT_EQ(row("select IDENTTYPEID from QEL_ORDER_CLIENT_SHOW where ORDERCODE = 'Z0000001'"),
              "2");
    EXPECT_EQ(row("select COMMENT from QEL_ORDER_CLIENT_SHOW where ORDERCODE = 'Z0000001'"),
              QStringLiteral("新备注"));
    EXPECT_EQ(row("select INVOICEHEAD from QEL_ORDER_SHOW where ORDERCODE = 'Z0000001'"),
              QStringLiteral("新抬头"));
    EXPECT_EQ(row("select FETCHWAY from QEL_ORDER_SHOW where ORDERCODE = 'Z0000001'"), "2");

    // No client row: nothing changes on the order.
    exec(db.db(), "delete from QEL_ORDER_CLIENT_SHOW where ORDERCODE = 'Z0000006'");
    // Z0000006 keeps the default creator lina, who is still connected, so the missing client row
    // is what makes this fail and not the creator rule.
    EXPECT_FALSE(
        UpdateCustomerClientInfo("Z0000006", "x", "x", "x", "x", "x", "x", "改了", "3", 1));
    EXPECT_EQ(row("select INVOICEHEAD from QEL_ORDER_SHOW where ORDERCODE = 'Z0000006'"),
              QStringLiteral("发票Z0000006"));
    EXPECT_EQ(row("select FETCHWAY from QEL_ORDER_SHOW where ORDERCODE = 'Z0000006'"), "1");

    // Quotes are stored as typed and reach no other row (zhangwei's order).
    db.connectORBAs(QStringLiteral("zhangwei"));
    const QString attack = QStringLiteral("x' or '1'='1");
    // The demo node may already have clients named "x", so the count is compared with its earlier
    // value and not with zero.
    const QString clientsBefore =
        row("select count(*) from QEL_ORDER_CLIENT_SHOW where CNAME = 'x'");
    EXPECT_TRUE(UpdateCustomerClientInfo("Z0000002", attack, attack, attack, attack, attack, attack,
                                         attack, "1", 1));
    EXPECT_EQ(row("select CNAME from QEL_ORDER_CLIENT_SHOW where ORDERCODE = 'Z0000002'"), attack);
    EXPECT_EQ(row("select INVOICEHEAD from QEL_ORDER_SHOW where ORDERCODE = 'Z0000002'"), attack);
    // The doubled quotes are the SQL spelling of the same text. Exactly one row shows that the
    // update reached Z0000002 alone.
    EXPECT_EQ(row("select count(*) from QEL_ORDER_CLIENT_SHOW where CNAME = 'x'' or ''1''=''1'"),
              "1");
    EXPECT_EQ(row("select count(*) from QEL_ORDER_CLIENT_SHOW where CNAME = 'x'"), clientsBefore);
    // Here the text stands for the order code: no order has it, so the call returns false and no
    // client is renamed to "y".
    EXPECT_FALSE(UpdateCustomerClientInfo(attack, "y", "y", "y", "y", "y", "y", "y", "1", 1));
    EXPECT_EQ(row("select count(*) from QEL_ORDER_CLIENT_SHOW where CNAME = 'y'"), "0");
}

TEST_F(OrderProviderTest, CustomerUpdateIsAllOrNothing) {
    auto row = [&](const char* sql) {
        return test::scalar(db.db(), QString::fromUtf8(sql)).toString();
    };
    const QString clientBefore =
        row("select CNAME from QEL_ORDER_CLIENT_SHOW where ORDERCODE = 'Z0000003'");
    const QString headBefore =
        row("select INVOICEHEAD from QEL_ORDER_SHOW where ORDERCODE = 'Z0000003'");
    // If the client row were missing, the comparisons below would match empty text with empty text
    // and prove nothing.
    ASSERT_FALSE(clientBefore.isEmpty());

    // The order row refuses the update: the client row must not keep its change.
    if (db.dialect() == Dialect::PostgreSQL) {
        // PostgreSQL triggers call a separate function. Its body is itself a quoted literal, so
        // the quotes around the message are doubled. SQLite takes the body inside the trigger, and
        // raise(abort) makes the update fail there.
        exec(db.db(), "create function qel_refuse() returns trigger language plpgsql as "
                      "'begin raise exception ''refused''; end'");
        exec(db.db(), "create trigger qel_refuse before update on QEL_ORDER_SHOW for each row "
                      "execute function qel_refuse()");
    } else {
        exec(db.db(), "create trigger qel_refuse before update on QEL_ORDER_SHOW "
                      "begin select raise(abort, 'refused'); end");
    }
    // An error from the database is thrown on to the caller, while false is kept for an update
    // that finds no matching row.
    EXPECT_THROW(
        UpdateCustomerClientInfo("Z0000003", "半改", "x", "x", "x", "x", "x", "半改", "2", 1),
        DatabaseError);
    EXPECT_EQ(row("select CNAME from QEL_ORDER_CLIENT_SHOW where ORDERCODE = 'Z0000003'"),
              clientBefore);
    EXPECT_EQ(row("select INVOICEHEAD from QEL_ORDER_SHOW where ORDERCODE = 'Z0000003'"),
              headBefore);
    // PostgreSQL drops a trigger by name and table, SQLite by name alone.
    exec(db.db(),
         "drop trigger qel_refuse" +
             QString::fromLatin1(db.dialect() == Dialect::PostgreSQL ? " on QEL_ORDER_SHOW" : ""));

    // The order row is gone (the second statement changes nothing): false, and the
    // client row is left as it was.
    exec(db.db(), "delete from QEL_ORDER_SHOW where ORDERCODE = 'Z0000003'");
    EXPECT_FALSE(
        UpdateCustomerClientInfo("Z0000003", "半改", "x", "x", "x", "x", "x", "半改", "2", 1));
    EXPECT_EQ(row("select CNAME from QEL_ORDER_CLIENT_SHOW where ORDERCODE = 'Z0000003'"),
              clientBefore);
}

TEST_F(OrderProviderTest, TheExportHoldsTheWholeSearchWithItsNames) {
    TodrHOrderInfoDataProvider& provider = odrHOrderInfoDataProvider();
    // Before any search the dataset already has all its columns and no rows, so a caller can lay
    // out the export without data.
    ClientDataSet& empty = provider.GetExportExcelDS();
    EXPECT_EQ(empty.FieldCount(), 36);
    EXPECT_EQ(empty.RecordCount(), 0);

    // The returned list is dropped at once; the provider itself keeps what the export needs from
    // the last search.
    searchShow();
    ClientDataSet& ds = provider.GetExportExcelDS();
    ASSERT_EQ(ds.FieldCount(), 36);
    EXPECT_EQ(ds.Fields(0).FieldName(), "NODECODE");
    EXPECT_FALSE(ds.Fields(0).Visible());
    EXPECT_EQ(ds.Fields(1).DisplayLabel(), QStringLiteral("订单编号"));
    // The stored columns end at index 31 and the calculated name columns start at 32; the four of
    // them bring the count to 36.
    EXPECT_EQ(ds.Fields(31).FieldName(), "PAYMODECODE");
    EXPECT_EQ(ds.Fields(32).FieldName(), "ORDERFROMNAME");
    EXPECT_TRUE(ds.Fields(32).IsCalculated());
    EXPECT_EQ(ds.Fields(35).DisplayLabel(), QStringLiteral("支付方式"));
    EXPECT_EQ(ds.FieldByName("ORDERTIME").DataType(), FieldType::DateTime);
    EXPECT_EQ(ds.FieldByName("SEATCOUNT").DataType(), FieldType::Integer);
    // The hidden call-centre order is exported too.
    EXPECT_EQ(ds.RecordCount(), 6);

    // The display names expected for one order, kept as UTF-8 text and converted when compared.
    struct Expected {
        const char* order;
        const char* from;
        const char* clientType;
        const char* fetchWay;
        const char* payMode;
    };
    // Each row differs from Z0000001 in something: Z0000003 in source, fetch way and pay mode,
    // Z0000005 in client type and pay mode, and Z0000004 is the order the desk list hides.
    const std::vector<Expected> rows = {
        {"Z0000001", "呼叫中心订单", "散客", "现场取票", "支付宝"},
        {"Z0000003", "网上订单", "散客", "送票上门", "银行卡"},
        {"Z0000004", "呼叫中心订单", "散客", "现场取票", "支付宝"},
        {"Z0000005", "呼叫中心订单", "渠道商", "现场取票", "挂账"},
    };
    for (const Expected& e : rows) {
        // Locate moves the dataset to the order, and the field reads below take their values from
        // that current row. A failed search has to end the case, or another order's values would
        // be compared.
        ASSERT_TRUE(ds.Locate("ORDERCODE", QString::fromLatin1(e.order))) << e.order;
        EXPECT_EQ(ds.FieldByName("ORDERFROMNAME").AsString(), QString::fromUtf8(e.from)) << e.order;
        EXPECT_EQ(ds.FieldByName("CLIENTTYPENAME").AsString(), QString::fromUtf8(e.clientType))
            << e.order;
        EXPECT_EQ(ds.FieldByName("FETCHWAYNAME").AsString(), QString::fromUtf8(e.fetchWay))
            << e.order;
        EXPECT_EQ(ds.FieldByName("PAYMODENAME").AsString(), QString::fromUtf8(e.payMode))
            << e.order;
    }
    ASSERT_TRUE(ds.Locate("ORDERCODE", QStringLiteral("Z0000005")));
    EXPECT_EQ(ds.FieldByName("ORDERTIME").AsDateTime(),
              QDateTime(QDate::currentDate().addDays(-2), QTime(15, 0)));
    EXPECT_EQ(ds.FieldByName("PRODUCTNAME").AsString(), QStringLiteral("测试专场"));
    EXPECT_EQ(ds.FieldByName("SHIPPINGCOMMENT").AsString(), QStringLiteral("送票X前"));
    EXPECT_DOUBLE_EQ(ds.FieldByName("RECEIVABLES").AsFloat(), 640.0);

    // Without the right to sell on account its name is not offered.
    loginAs(demoContext("zhangwei", "01002", "C"));
    // No new search is made: the rows of the last one are still there, and Z0000005 keeps its
    // place while its pay mode name turns empty under the new login.
    ClientDataSet& again = provider.GetExportExcelDS();
    ASSERT_TRUE(again.Locate("ORDERCODE", QStringLiteral("Z0000005")));
    EXPECT_EQ(again.FieldByName("PAYMODENAME").AsString(), QString());
}

TEST_F(OrderProviderTest, ChannelListsEndWithTheChoiceRow) {
    DataPacket channels;
    odrHOrderInfoDataProvider().GetChannelComMan(channels);
    const int demoChannels =
        test::scalar(db.db(), "select count(*) from QEL_CLIENT_CHANNEL").toInt();
    // The list is the table's rows plus the added choice row. A wrong size ends the case before
    // last() is used.
    ASSERT_EQ(channels.rows.size(), demoChannels + 1);
    EXPECT_EQ(channels.rows.last().value(channels.fieldIndex("CHANNEL_CODE")).toString(), "-1");
    EXPECT_EQ(channels.rows.last().value(channels.fieldIndex("CHANNEL_NAME")).toString(),
              QStringLiteral("<请选择>"));
    DataPacket companies;
    odrHOrderInfoDataProvider().GetChannelCom(companies);
    EXPECT_EQ(companies.rows.last().value(companies.fieldIndex("CHANNEL_COM_CODE")).toString(),
              "-1");
    EXPECT_EQ(companies.rows.last().value(companies.fieldIndex("CHANNEL_COM_NAME")).toString(),
              QStringLiteral("<请选择>"));
    // The choice row belongs to no channel, so its channel code is NULL and not "-1".
    EXPECT_TRUE(companies.rows.last().value(companies.fieldIndex("CHANNEL_CODE")).isNull());
}

TEST_F(OrderProviderTest, AReviewBuildAddsItsColumnsThroughTheShapeAndTheBinder) {
    // What the order review passes: one more select column, its own base condition,
    // a data pipe of its own and a binder for the review state.
    TOrderUnitsVariant variant;
    variant.MakeOrderPipe = [] { return std::make_shared<TCADBPipe>(); };
    // Runs for each row of the result. ISAPPROVE can be read here because the shape below adds
    // that column to the statement; the two have to be used together.
    variant.BindRecord = [](const TOrderRowReader& row, TodrHOrderInfoRecord& record) {
        record.ApproveStateName =
            row.Text(QStringLiteral("ISAPPROVE")) == "Y" ? QStringLiteral("未审核") : QString();
    };
    // Installed globally before the search that needs it; TearDown sets an empty variant again.
    SetOrderUnitsVariant(variant);
    exec(db.db(), "update QEL_ORDER_SHOW set ISAPPROVE = 'Y' where ORDERCODE = 'Z0000001'");
    TOrderQueryShape shape;
    // Extra columns and conditions use the alias "o", which the base statement gives to the order
    // table.
    shape.ExtraColumns << QStringLiteral("o.ISAPPROVE");
    shape.ExtraBaseCondition = QStringLiteral("(o.ORDERSTATUS = 'A' or o.ORDERSTATUS = 'B')");
    // The base statement already has its conditions, so further ones are simply appended with
    // "and". kShowList brings its own quotes for the "in" list.
    const QString sql = GetOrderBaseSQL(_odrHContext.OwnerCode, shape) +
                        QStringLiteral(" and o.PRODUCTCODE in (%1)").arg(kShowList) +
                        GetGroupScopeClause(0, QStringLiteral("01003"));
    // Tracing the seven orders: Z0000003 and Z0000004 have status N and Z0000005 has R, Z0000002
    // belongs to group 01002, and Z0000007 has no seats. Two remain.
    const auto list = odrHOrderInfoDataProvider().SearchOrders(sql);
    ASSERT_EQ(list->Count(), 2); // Z0000001 and Z0000006: unhandled, group 01003
    const TodrHOrderInfoRecord* approving = find(*list, "Z0000001");
    ASSERT_NE(approving, nullptr);
    EXPECT_EQ(approving->ApproveStateName, QStringLiteral("未审核"));
    // The standard fields are still filled when a variant's binder is installed; the binder adds
    // to them.
    EXPECT_EQ(approving->Description, "180X2;280X1;");
}

} // namespace

namespace {

// Every value of a record but its order code, as text.
QString recordText(const TodrHOrderInfoRecord& r) {
    return QStringList{r.Description,
                       r.ProductCode,
                       r.ProductName,
                       r.PlaceName,
                       r.SaleClassName,
                       r.SectionCode,
                       r.CreateUser,
                       r.CustomerName,
                       r.CustomerTel,
                       r.CustomerCellPhone,
                       r.FetchAddress,
                       r.InvoiceHead,
                       r.ShippingComment,
                       r.IdentCode,
                       r.CertificateType.CertificateType,
                       r.CertificateType.IdentTypeName,
                       QString::number(r.CertificateType.IdentTypeID),
                       r.OrderFrom.Code,
                       r.OrderFrom.Name,
                       r.OrderStatus.Name,
                       r.ShippingWay.Name,
                       r.CustomerType.Name,
                       QString::number(r.SeatCount),
                       QString::number(r.Receivables),
                       r.OrderTime.toString(Qt::ISODate),
                       r.ProductHappenTime.toString(Qt::ISODate),
                       r.OrderHandlerTime.toString(Qt::ISODate),
                       QString::number(r.IsPrintNote)}
        .join(QLatin1Char('|'));
}

} // namespace

// On a server that sends a large search's orders slowly, the records are made while
// the rows come and described when the breakdown is there: each is the same as an
// order's record made from the whole packet.
TEST_F(OrderProviderTest, RecordsMadeWhileTheOrdersArriveAreTheSameAsAfter) {
    if (!test::usingPostgres())
        GTEST_SKIP() << "only PostgreSQL's rows arrive over a connection";
    const QString expected =
        recordText(*odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx("Z0000001")->Items(0));
    QSqlQuery q(db.db());
    // 300 copies of Z0000001, then an order table that gives each row after a while.
    for (const char* table : {"QEL_ORDER_SHOW", "QEL_ORDER_CLIENT_SHOW", "QEL_ORDER_DISCOUNT_SHOW"})
        for (const QString& sql :
             {QStringLiteral("create temp table copies as select t.*, g as copy from %1 t,"
                             " generate_series(1, 300) g where t.ORDERCODE = 'Z0000001'"),
              QStringLiteral("update copies set ORDERCODE = 'Y' || lpad(copy::text, 7, '0')"),
              QStringLiteral("alter table copies drop column copy"),
              QStringLiteral("insert into %1 select * from copies"),
              QStringLiteral("drop table copies")})
            ASSERT_TRUE(q.exec(sql.arg(QLatin1String(table))))
                << q.lastError().text().toStdString();
    for (const char* sql : {"alter table QEL_ORDER_SHOW rename to QEL_ORDER_SHOW_FAST",
                            "create view QEL_ORDER_SHOW as select * from QEL_ORDER_SHOW_FAST"
                            " where pg_sleep(0.0005)::text = ''",
                            "grant select on QEL_ORDER_SHOW to public"})
        ASSERT_TRUE(q.exec(QLatin1String(sql))) << q.lastError().text().toStdString();

    const std::unique_ptr<TodrHOrderInfoList> list = searchShow();
    int copies = 0;
    for (const auto& r : *list) {
        if (!r->OrderCode.startsWith(QLatin1Char('Y')))
            continue;
        ++copies;
        EXPECT_EQ(recordText(*r), expected) << r->OrderCode.toStdString();
    }
    EXPECT_EQ(copies, 300);
    EXPECT_EQ(recordText(*find(*list, "Z0000001")), expected);
}

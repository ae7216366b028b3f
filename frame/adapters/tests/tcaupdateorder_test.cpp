/*
 * Runs TCAUpdateOrder against the fixture's database: first the lists a user chooses from, then
 * SetOrder, which records a channel, a company and two representatives on an order. The SetOrder
 * tests prepare an order with collectedOrder, send a change set built by reassignment and read the
 * result back with stored, so a refusal is checked by the rows as well as by its answer. The
 * refusal cases share one database, which is put back after each of them. The last test lets two
 * stations compete for the same orders.
 */
#include "adapterfixture.h"
#include "adapters/adaptersupport.h"
#include "adapters/tcaupdateorder.h"
#include "core/datetimetext.h"

using namespace qel;
using namespace qel::test;

namespace {

// The reassignment the order source sends: one new row, as its change log holds it.
struct Choice {
    // The defaults form a choice SetOrder accepts, so a refusal case spoils it by changing only a
    // field or two.
    QString channel = QStringLiteral("01");
    QString company = QStringLiteral("C0000001");
    // Variants rather than integers, so that a case can send text where a number belongs.
    QVariant salesMan = 1;
    QVariant channelMan = 2;
    QVariant updateNo = 1;
};

ChangeSet reassignment(const QString& order, const Choice& c = {}) {
    ChangeSet delta;
    for (const char* name : {"ORDERCODE", "CHANNEL_CODE", "CHANNEL_COM_CODE", "SALESMANID",
                             "CHANNELMANID", "UpdateNo"})
        delta.fields.append(adapters::column(QLatin1String(name), FieldType::String));
    ChangeRow row;
    row.change = RowChange::Inserted;
    // The values are matched to the fields by position, so they must keep the order of the names
    // above, ORDERCODE first and UpdateNo last.
    row.current = {order, c.channel, c.company, c.salesMan, c.channelMan, c.updateNo};
    delta.rows.append(row);
    return delta;
}

QString loginOf(const QString& group, const QString& user = QStringLiteral("demo"),
                const QString& node = QStringLiteral("01")) {
    // Starts from the fixture's login and replaces only the three codes, so scope, owner and the
    // other fields stay valid.
    TQELContext ctx = TQELContext::fromString(loginContext());
    ctx.GroupCode = group;
    ctx.UserCode = user;
    ctx.NodeCode = node;
    return ctx.AsString();
}

class TCAUpdateOrderTest : public AdapterTest {
protected:
    // A collected order of the demo node, moved to `handled` and never reassigned.
    QString collectedOrder(const QDateTime& handled = QDateTime::currentDateTime().addSecs(-3600),
                           const QString& code = QStringLiteral("10000049")) {
        // Status 'A' is what SetOrder takes as collected; the 'B' case below is refused. This only
        // updates, so the code must belong to an order already in the test data. The default
        // handling time, one hour ago, lies well inside the 48 hours.
        exec(QStringLiteral("update QEL_ORDER_SHOW set ORDERSTATUS = 'A', CLIENTTYPE = '3', "
                            "ORDERHANDLERTIME = '%1' where ORDERCODE = '%2'")
                 .arg(dateTimeText(handled), code));
        // Undoes an earlier reassignment completely, which lets the refusal test call this again
        // as its reset. Afterwards stored gives "3|||||N|0", the NULL columns reading as empty
        // text.
        exec(QStringLiteral("update QEL_ORDER_CLIENT_SHOW set UPDATENO = 0, CHANNEL_CODE = NULL, "
                            "CHANNEL_COM_CODE = NULL, CHANNELMANID = NULL, SALESMANID = NULL, "
                            "ISCHANNELCOM = 'N' where ORDERCODE = '%1'")
                 .arg(code));
        return code;
    }
    // What the order source may change of an order, as stored.
    QString stored(const QString& order) {
        // The inner join needs both the order row and its client row; if either is absent the
        // answer is "none", which cannot be mistaken for a row of empty columns.
        const QString row =
            firstRowText(database.db(),
                         QStringLiteral("select o.CLIENTTYPE, c.CHANNEL_CODE, c.CHANNEL_COM_CODE, "
                                        "c.SALESMANID, c.CHANNELMANID, c.ISCHANNELCOM, c.UPDATENO "
                                        "from QEL_ORDER_SHOW o join QEL_ORDER_CLIENT_SHOW c on "
                                        "c.ORDERCODE = o.ORDERCODE where o.ORDERCODE = '%1'")
                             .arg(order));
        return row.isEmpty() ? QStringLiteral("none") : row;
    }
};

TEST_F(TCAUpdateOrderTest, ListsChannelsCompaniesAndRepresentativesNarrowedAsAsked) {
    TCAUpdateOrder adapter;
    const QString ctx = loginContext();
    EXPECT_EQ(column(adapter.GetChannel(ctx), "CHANNEL_CODE").join(','), "01,02,03");
    EXPECT_EQ(fieldNames(adapter.GetChannelCom(ctx, {}, {})),
              "CHANNEL_COM_CODE,CHANNEL_COM_NAME,CHANNEL_CODE,OWNERGROUP");

    // An empty filter does not narrow, and two filters apply together: channel 01 gives companies
    // 1, 2 and 5, and adding owner 01001 drops 5, which belongs to 02001. The last row's quotes
    // must be taken as part of a channel code, which matches nothing; read as SQL, the condition
    // would be true for every company.
    const struct {
        const char* channel;
        const char* owner;
        const char* companies;
    } companies[] = {
        {"", "", "C0000001,C0000002,C0000003,C0000004,C0000005"},
        {"01", "", "C0000001,C0000002,C0000005"},
        {"01", "01001", "C0000001,C0000002"},
        {"", "02001", "C0000005"},
        {"x' or '1'='1", "", ""},
    };
    for (const auto& c : companies)
        EXPECT_EQ(column(adapter.GetChannelCom(ctx, QString::fromUtf8(c.channel),
                                               QString::fromUtf8(c.owner)),
                         "CHANNEL_COM_CODE")
                      .join(','),
                  c.companies)
            << c.channel << "/" << c.owner;

    // Without a company all representatives are listed, unlike GetSalesMen below, where an empty
    // owner group gives no rows. The joined texts also pin the order of the rows.
    EXPECT_EQ(column(adapter.GetChannelMen(ctx, {}), "ID").join(','), "1,2,3,4,5,6");
    const DataPacket men = adapter.GetChannelMen(ctx, QStringLiteral("C0000001"));
    EXPECT_EQ(column(men, "ID").join(','), "1,2");
    EXPECT_EQ(column(men, "NAME").join(','), QString::fromUtf8("钱进,冯雪"));
    EXPECT_EQ(column(adapter.GetSalesMen(ctx, QStringLiteral("01001")), "ID").join(','), "1,2,3");
    EXPECT_EQ(column(adapter.GetSalesMen(ctx, QStringLiteral("02001")), "NAME").join(','),
              QString::fromUtf8("孙丽"));
    EXPECT_TRUE(adapter.GetSalesMen(ctx, {}).rows.isEmpty());
}

TEST_F(TCAUpdateOrderTest, ReassignsACollectedOrderOnceAndStoresTheChoices) {
    const QString order = collectedOrder();
    TCAUpdateOrder adapter;
    ASSERT_TRUE(adapter.SetOrder(loginContext(), reassignment(order)));
    EXPECT_EQ(adapter.RefusalReason(), "");
    // From "3|||||N|0": the client type goes from 3 to 2, the four choices are filled in, the
    // channel company flag turns to Y and the update number rises from 0 to 1.
    EXPECT_EQ(stored(order), "2|01|C0000001|1|2|Y|1");
    EXPECT_EQ(
        value("select CNAME from QEL_ORDER_CLIENT_SHOW where ORDERCODE = '10000049'").toString(),
        QString::fromUtf8("林伟"))
        << "the customer stays on record";

    // A second try, whatever number it sends, changes nothing.
    Choice other;
    // Representative 3 works for C0000002, so this choice is valid in itself and only the earlier
    // reassignment can cause the refusal.
    other.company = QStringLiteral("C0000002");
    other.channelMan = 3;
    // 1 repeats the number already stored and 2 would be the one after it; neither opens the order
    // again.
    for (const QVariant& number : {QVariant(1), QVariant(2)}) {
        other.updateNo = number;
        EXPECT_FALSE(adapter.SetOrder(loginContext(), reassignment(order, other)));
        EXPECT_EQ(adapter.RefusalReason(), QString::fromUtf8("订单信息已修改，请勿重复操作"));
        EXPECT_EQ(stored(order), "2|01|C0000001|1|2|Y|1");
    }
}

TEST_F(TCAUpdateOrderTest, RefusesWhatMayNotBeReassignedAndStoresNothing) {
    const QString order = collectedOrder();
    const QString untouched = stored(order);
    // Taken once for all cases. The ages tested stay an hour away from the 48-hour limit, so the
    // time the test itself takes does not matter.
    const QDateTime now = QDateTime::currentDateTime();
    Choice otherChannel, otherCompany, otherOwnerSalesMan, foreignCompany, noNumber;
    otherChannel.channel = QStringLiteral("02");         // C0000001 is a travel agency
    otherCompany.channelMan = 3;                         // works for C0000002
    otherOwnerSalesMan.salesMan = 4;                     // of owner group 02001
    foreignCompany.company = QStringLiteral("C0000005"); // owner group 02001
    foreignCompany.channelMan = 6;
    noNumber.salesMan = QStringLiteral("x");
    const QString badChoice =
        QString::fromUtf8("所选的渠道、渠道商、渠道商代表或销售代表无效，请重新选择");

    // Each `arrange` runs just before its own SetOrder call, while the contexts are built together
    // with the table, before any of them. A handling time one hour ahead is refused with the same
    // reason as one 49 hours old.
    const struct {
        const char* what;
        std::function<void()> arrange;
        QString context;
        QString code;
        Choice choice;
        QString reason;
    } cases[] = {
        {"a group without the right",
         [] {},
         loginOf("01003"),
         order,
         {},
         QString::fromUtf8("您没有修改订单来源的权限")},
        {"a user whose own row says no",
         [&] {
             // The same login is accepted in the other tests, so this row shows that a user's own
             // 'N' outweighs the right held otherwise.
             exec("insert into QEL_PRIVILEGE values ('01', 'U', 'demo', '3', 'UPDATEORDERCLIENT', "
                  "'N')");
         },
         loginContext(),
         order,
         {},
         QString::fromUtf8("您没有修改订单来源的权限")},
        {"collected 49 hours ago",
         [&] { collectedOrder(now.addSecs(-49 * 3600)); },
         loginContext(),
         order,
         {},
         QString::fromUtf8("订单提票已超过48小时，不能修改订单来源")},
        {"collected three days ago",
         [&] { collectedOrder(now.addDays(-3)); },
         loginContext(),
         order,
         {},
         QString::fromUtf8("订单提票已超过48小时，不能修改订单来源")},
        {"collected in the future",
         [&] { collectedOrder(now.addSecs(3600)); },
         loginContext(),
         order,
         {},
         QString::fromUtf8("订单提票已超过48小时，不能修改订单来源")},
        {"not collected",
         [&] { exec("update QEL_ORDER_SHOW set ORDERSTATUS = 'B' where ORDERCODE = '10000049'"); },
         loginContext(),
         order,
         {},
         QString::fromUtf8("订单未提票，不能修改订单来源")},
        {"an order of another node",
         [&] {
             // The right has to exist in node 02, or the refusal would be about the missing right
             // and not about the order.
             exec("insert into QEL_PRIVILEGE values ('02', 'G', '01001', '3', "
                  "'UPDATEORDERCLIENT', 'Y')");
             // Node 02's own operator: one of node 01 reads none of node 02's rights.
             database.connectORBAsOperator(QStringLiteral("02"), QStringLiteral("demo"));
         },
         loginOf("01001", "demo", "02"),
         order,
         {},
         QString::fromUtf8("订单不存在")},
        {"an unknown order",
         [] {},
         loginContext(),
         QStringLiteral("x' or '1'='1"),
         {},
         QString::fromUtf8("订单不存在")},
        {"a company of another channel", [] {}, loginContext(), order, otherChannel, badChoice},
        {"a representative of another company", [] {}, loginContext(), order, otherCompany,
         badChoice},
        {"a sales representative of another owner", [] {}, loginContext(), order,
         otherOwnerSalesMan, badChoice},
        {"a company of another owner", [] {}, loginContext(), order, foreignCompany, badChoice},
        {"a representative that is no number", [] {}, loginContext(), order, noNumber, badChoice},
    };
    for (const auto& c : cases) {
        c.arrange();
        // A new adapter for each case, so that no reason left from the case before can satisfy the
        // check.
        TCAUpdateOrder adapter;
        EXPECT_FALSE(adapter.SetOrder(c.context, reassignment(c.code, c.choice))) << c.what;
        EXPECT_EQ(adapter.RefusalReason(), c.reason) << c.what;
        // Counted before the reset below, which sets UPDATENO back to 0 and would hide a change
        // stored by mistake. The order is named outright because c.code may be one that does not
        // exist.
        EXPECT_EQ(count("select count(*) from QEL_ORDER_CLIENT_SHOW where UPDATENO > 0 and "
                        "ORDERCODE = '10000049'"),
                  0)
            << c.what;
        // The case of the other node leaves node 02's operator connected, so the usual connection
        // comes back before the order is reset.
        database.connectORB();
        collectedOrder();
        // Removes the rows two cases inserted. The 'N' row of demo, if left, would make the later
        // cases fail for want of the right.
        exec("delete from QEL_PRIVILEGE where NODECODE = '02' or SUBJECTCODE = 'demo'");
        EXPECT_EQ(stored(order), untouched) << c.what;
    }
    // Just inside the window it is taken.
    collectedOrder(now.addSecs(-47 * 3600));
    EXPECT_TRUE(TCAUpdateOrder().SetOrder(loginContext(), reassignment(order)));
}

TEST_F(TCAUpdateOrderTest, AChangeSetOfOtherThanOneOrderIsAnError) {
    const QString order = collectedOrder();
    ChangeSet none = reassignment(order), two = reassignment(order), deleted = reassignment(order);
    none.rows.clear();
    // The same order twice still counts as two rows.
    two.rows.append(two.rows.first());
    deleted.rows.first().change = RowChange::Deleted;
    // A malformed change set throws, whereas a refused order returns false with a reason.
    for (const ChangeSet* delta : {&none, &two, &deleted})
        EXPECT_THROW(TCAUpdateOrder().SetOrder(loginContext(), *delta), DatabaseError);
    EXPECT_EQ(stored(order), "3|||||N|0");
}

TEST_F(TCAUpdateOrderTest, TwoWorkstationsReassigningTheSameOrderStoreExactlyOneChange) {
    constexpr int kRounds = 20;
    QStringList orders;
    // r + 10 keeps the suffix at two digits: rounds 0 to 19 use orders 10000110 to 10000129.
    for (int r = 0; r < kRounds; ++r)
        orders << collectedOrder(QDateTime::currentDateTime().addSecs(-600),
                                 QStringLiteral("100001%1").arg(r + 10));
    // Station 0 gives the order to 钱进 of 中国国际旅行社, station 1 to 何平 of 青年旅行社.
    Choice choices[2];
    // Both choices are valid and differ, so a station can lose only to the other one, and the
    // stored row tells which of them won.
    choices[1].company = QStringLiteral("C0000002");
    choices[1].channelMan = 3;
    choices[1].salesMan = 2;
    // Both stations send each round's order at the same moment.
    const Race result = race(
        database.settings(), 2, kRounds,
        [&](TosORBClient& client, int s, int r) {
            return TCAUpdateOrder(client).SetOrder(loginContext(),
                                                   reassignment(orders[r], choices[s]));
        },
        true);
    // Checked first, because a station stopped by an error would also show no win and could pass
    // for the loser.
    ASSERT_EQ(result.errors[0], "");
    ASSERT_EQ(result.errors[1], "");
    for (int r = 0; r < kRounds; ++r) {
        ASSERT_EQ(result.won[0][r] + result.won[1][r], 1) << "round " << r;
        // The whole row is compared, so a mixture of both stations' choices fails too.
        EXPECT_EQ(stored(orders[r]),
                  result.won[0][r] ? "2|01|C0000001|1|2|Y|1" : "2|01|C0000002|2|3|Y|1")
            << "round " << r;
    }
}

} // namespace

/*
 * Drives the order source screen through its own buttons, combos and lists on the demo data, and
 * compares what the tree shows with what the database stores. Opening the screen runs the show
 * search, and pressing the modify button runs the modification dialog. Both dialogs are operated
 * by the handlers onShowSearch and onDialog, which have to be set before the call that opens them.
 * Expectations inside a handler therefore run in the middle of that call, and results collected
 * there are checked after it.
 */
#include "ordersourcefixture.h"

#include "Uuiupdateorder.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

using namespace qel;
using namespace qel::test;

namespace {

// The demo node's orders of 舞剧《丝路花雨》 collected for the order source.
const QString kWalkIn = QStringLiteral("10000409");     // yesterday 10:15, 散客
const QString kWalkIn2 = QStringLiteral("10000418");    // yesterday 16:40, 散客
const QString kMember = QStringLiteral("10000427");     // yesterday 11:05, 会员
const QString kReassigned = QStringLiteral("10000436"); // yesterday 14:20, reassigned before
const QString kChannel = QStringLiteral("10000445");    // yesterday 18:30, 青年旅行社
const QString kOnline = QStringLiteral("10000454");     // yesterday 09:50, online
// Collected outside the 48 hours the screen looks back, so these two must stay out of the list
// even when searched for by code.
const QStringList kThreeDaysAgo = {QStringLiteral("10000463"), QStringLiteral("10000472")};

// Gives the text a time cell shows, so the time needs its seconds: 09:50:00 becomes yesterday's
// date, a space and 09:50:00.
QString yesterdayAt(const char* time) {
    return QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd ")) +
           QLatin1String(time);
}

class OrderSourceScreen : public OrderSourceTest {
protected:
    // The show search runs within this call, so `show` or onShowSearch must be prepared
    // beforehand.
    void openScreen(const TQELContext& ctx = demoLogin()) {
        open(new ordersource::TUIUpdateOrder, ctx);
    }
    QLineEdit* edit(const char* name) const {
        return child<QLineEdit>(screen, QString::fromLatin1(name));
    }
    // What the order source may change of an order, as stored.
    QString stored(const QString& order) {
        // The tests pick fields out of this text by position: 0 customer type, 1 channel, 2
        // company, 3 representative, 4 salesman, 5 update count, 6 name. The inner join yields no
        // row if either table lacks the order.
        const QString row =
            firstRowText(database.db(),
                         QStringLiteral("select o.CLIENTTYPE, c.CHANNEL_CODE, c.CHANNEL_COM_CODE, "
                                        "c.CHANNELMANID, c.SALESMANID, c.UPDATENO, c.CNAME from "
                                        "QEL_ORDER_SHOW o join QEL_ORDER_CLIENT_SHOW c on "
                                        "c.ORDERCODE = o.ORDERCODE where o.ORDERCODE = '%1'")
                             .arg(order));
        return row.isEmpty() ? QStringLiteral("none") : row;
    }
    // The modification dialog's operator: chooses the four entries and saves.
    std::function<void(QDialog&)> reassignTo(const char* channel, const char* company,
                                             const char* man, const char* salesMan) {
        // The lambda copies the pointers, not the texts, so callers must pass strings that outlive
        // it, such as literals. The choices go from channel down to representative because each
        // one fills the next list.
        return [=, this](QDialog& d) {
            choose(combo(&d, "DBCB_Channel"), QString::fromUtf8(channel));
            choose(combo(&d, "DBCB_ChannelCom"), QString::fromUtf8(company));
            choose(combo(&d, "DBCB_ChannelMen"), QString::fromUtf8(man));
            choose(combo(&d, "DBCB_SalesMen"), QString::fromUtf8(salesMan));
            // Brings the save button's enabled state up to date with the choices before it is
            // clicked.
            child<ActionList>(&d, "ActionList1")->updateAll();
            click(child<QPushButton>(&d, "Button2"));
        };
    }
    int promptsOf(const QString& text) const {
        int n = 0;
        // Each comparison chain is a bool and adds 0 or 1; text, kind and title must all match for
        // a message to count.
        for (const auto& m : messages.messages())
            n += m.kind == MessageKind::Prompt && m.text == text &&
                 m.title == QString::fromUtf8("操作提示");
        return n;
    }
};

TEST_F(OrderSourceScreen, OpensAsTheHostOpensItWithTheShowSearchFirst) {
    // Goes through the built plug-in, unlike the other tests, which create the screen directly.
    ISnapInPlugin* plugin = loadSnapInPlugin(QStringLiteral(ORDERSOURCE_PLUGIN), "ordersource",
                                             QString::fromUtf8("订单来源管理"));
    ASSERT_TRUE(plugin);
    QStringList offered, weekdays;
    // Reads the offered shows before choosing one, as the dialog is gone by the time the
    // expectations run.
    onShowSearch = [&](QDialog& d) {
        offered = listedShows(d);
        for (int row = 0; row < products(d)->model()->rowCount(); ++row)
            weekdays << products(d)->model()->index(row, 2).data().toString();
        chooseShow(d, kShow);
    };
    open(plugin->createMainForm(nullptr));
    ASSERT_TRUE(screen);
    EXPECT_EQ(opened.value("TUISearchProductInUporderOrder"), 1);
    // Head office: the shows of its owner on sale from today; 暗恋桃花源 is another
    // group's exclusive show, 小红帽 another owner's.
    EXPECT_EQ(offered.join(','), "PD000004,PD000005,PD000006,PD000007");
    static const char* const kDays[] = {"星期天", "星期一", "星期二", "星期三",
                                        "星期四", "星期五", "星期六"};
    // Qt counts Monday as 1 and Sunday as 7. The remainder turns Sunday into 0, the first name,
    // while Wednesday stays 3 and gives 星期三. The first show offered has to play today for this to
    // hold.
    EXPECT_EQ(weekdays.value(0), QString::fromUtf8(kDays[QDate::currentDate().dayOfWeek() % 7]));
    EXPECT_EQ(edit("etProductName")->text(), QString::fromUtf8("舞剧《丝路花雨》"));

    // Every order of the show collected in the last 48 hours, none older.
    EXPECT_EQ(rows()->columnCount(), 23);
    EXPECT_EQ(rows()->headerData(13, Qt::Horizontal).toString(), QString::fromUtf8("应收金额"));
    EXPECT_EQ(sorted(column(1)), collectedLately());
    for (const QString& code : {kWalkIn, kMember, kReassigned, kChannel, kOnline})
        EXPECT_GE(rowOf(code), 0) << code.toStdString();
    for (const QString& code : kThreeDaysAgo)
        EXPECT_LT(rowOf(code), 0) << code.toStdString();
    EXPECT_EQ(chosenRow(), -1);

    // Rows are looked up by order code, so the checks do not depend on the order in which the list
    // is sorted.
    const int online = rowOf(kOnline);
    EXPECT_EQ(QStringList({cell(online, 2), cell(online, 3), cell(online, 4), cell(online, 9),
                           cell(online, 13), cell(online, 14), cell(online, 18)}),
              QStringList({QString::fromUtf8("网上订单"), QString::fromUtf8("已提票"),
                           QString::fromUtf8("散客"), QString::fromUtf8("朱雪梅"), "160", "2",
                           yesterdayAt("09:50:00")}));
    const int channel = rowOf(kChannel);
    EXPECT_EQ(QStringList({cell(channel, 2), cell(channel, 4), cell(channel, 5), cell(channel, 6),
                           cell(channel, 7), cell(channel, 8)}),
              QStringList({QString::fromUtf8("呼叫中心订单"), QString::fromUtf8("渠道商"),
                           QString::fromUtf8("旅行社"), QString::fromUtf8("青年旅行社"),
                           QString::fromUtf8("何平"), QString::fromUtf8("周杰")}));
    EXPECT_EQ(cell(rowOf(kMember), 4), QString::fromUtf8("会员"));

    // An order collected three days ago is not found by its code either.
    typeInto(edit("etOrder"), kThreeDaysAgo.first());
    // The show is still chosen here, so the code narrows the search further and the age limit
    // applies on top of it.
    search();
    EXPECT_EQ(rows()->rowCount(), 0);
    typeInto(edit("etOrder"), kWalkIn);
    search();
    EXPECT_EQ(column(1), QStringList{kWalkIn});
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(OrderSourceScreen, WithoutAShowChosenTheScreenCloses) {
    show.clear(); // the show search is closed
    openScreen();
    EXPECT_EQ(opened.value("TUISearchProductInUporderOrder"), 1);
    // Cancelling the search ends the screen, whereas confirming it without a show leaves the
    // screen open with an empty list, as TheShowSearchConditions checks.
    EXPECT_TRUE(screen.isNull());
}

TEST_F(OrderSourceScreen, TheShowsALoginMayChoose) {
    // Each line holds a login's group, its owner and the shows it must be offered. Groups 01001,
    // 01002 and 01003 share one owner, so the differences between them come from the group alone.
    const struct {
        const char* group;
        const char* owner;
        const char* shows;
    } logins[] = {
        {"01001", "01001", "PD000004,PD000005,PD000006,PD000007"},
        {"01002", "01001", "PD000008"}, // object property "1": its own and pointed shows only
        {"01003", "01001", "PD000004,PD000005,PD000006,PD000007"}, // property "0"
        {"02001", "02001", "PD000009"},
    };
    for (const auto& login : logins) {
        QStringList offered;
        // Only reads the list and chooses nothing, so the screen closes again and the next login
        // starts from a new one.
        onShowSearch = [&](QDialog& d) { offered = listedShows(d); };
        openScreen(demoLogin(QStringLiteral("C"), QString::fromLatin1(login.group),
                             QString::fromLatin1(login.owner)));
        EXPECT_EQ(offered.join(','), login.shows) << login.group;
        EXPECT_TRUE(screen.isNull());
    }
}

TEST_F(OrderSourceScreen, TheShowSearchConditions) {
    // The steps build on one another: city, venue and date set in one step still apply in the next
    // unless it changes them.
    onShowSearch = [&](QDialog& d) {
        DBLookupComboBox* city = combo(&d, "DBComb_CityCode");
        DBLookupComboBox* place = combo(&d, "DBComb_PlaceCode");
        const QString beijing[] = {QString::fromUtf8("大剧院"), QString::fromUtf8("小剧场"),
                                   QString::fromUtf8("音乐厅")};
        // Without a city all four venues are listed: the three of 北京 and the one of 上海.
        EXPECT_EQ(listed(place).size(), 4);
        choose(city, QString::fromUtf8("上海"));
        EXPECT_EQ(listed(place), QStringList{QString::fromUtf8("上海大剧院")});
        choose(place, QString::fromUtf8("上海大剧院"));
        // Changes the city while a venue of the old one is chosen, the case in which a stale venue
        // could otherwise stay in the conditions.
        choose(city, QString::fromUtf8("北京"));
        EXPECT_EQ(listed(place), QStringList(std::begin(beijing), std::end(beijing)));
        EXPECT_EQ(place->currentIndex(), -1) << "a new city empties the venue";
        choose(place, QString::fromUtf8("音乐厅"));
        click(child<QPushButton>(&d, "BitBtn1"));
        EXPECT_EQ(listedShows(d).join(','), "PD000006");

        // Clears the venue only; the city stays 北京. PD000006, found just before, now drops out
        // because of the earlier end date.
        QTest::keyClick(place, Qt::Key_Delete);
        child<QDateEdit>(&d, "dbox_ETime")->setDate(QDate::currentDate().addDays(2));
        click(child<QPushButton>(&d, "BitBtn1"));
        EXPECT_EQ(listedShows(d).join(','), "PD000004,PD000005");

        // The queued answer serves the first reset alone. The second reset finds none waiting and
        // goes through, which shows that the first was stopped by the answer.
        messages.queueAnswer(kMessageNo);
        click(child<QPushButton>(&d, "btn_ProductReset"));
        EXPECT_EQ(listedShows(d).join(','), "PD000004,PD000005") << "answered no";
        click(child<QPushButton>(&d, "btn_ProductReset"));
        EXPECT_TRUE(listedShows(d).isEmpty());
        // The reset puts the end date back to 60 days from today instead of emptying it.
        EXPECT_EQ(child<QDateEdit>(&d, "dbox_ETime")->date(), QDate::currentDate().addDays(60));
        EXPECT_EQ(city->currentIndex(), -1);
        EXPECT_EQ(listed(place).size(), 4) << "the venue filter is off again";
        click(child<QPushButton>(&d, "btn_ProductActOk")); // nothing to choose
    };
    openScreen();
    ASSERT_TRUE(screen) << "confirmed, if with no show";
    // One question for each press of the reset button, the refused one included.
    EXPECT_EQ(messages.messagesOf(MessageKind::Confirm).size(), 2);
    EXPECT_EQ(edit("etProductName")->text(), "");
    EXPECT_EQ(rows()->rowCount(), 0);
    // The test itself starts no search, so this single prompt comes from the search the screen
    // makes on opening.
    EXPECT_EQ(promptsOf(QString::fromUtf8("请选择演出或输入订单编号！")), 1);
}

TEST_F(OrderSourceScreen, AChannelNarrowsTheCompaniesAndACompanyTheRepresentatives) {
    openScreen();
    DBLookupComboBox* channel = combo(screen, "DBCB_Channel");
    DBLookupComboBox* company = combo(screen, "DBCB_ChannelCom");
    DBLookupComboBox* man = combo(screen, "DBCB_ChannelMen");
    EXPECT_EQ(listed(channel).join(','), QString::fromUtf8("旅行社,企业团购,票务网站"));
    // Both dependent lists are empty, not unfiltered, until the level above them is chosen.
    EXPECT_TRUE(listed(company).isEmpty());
    EXPECT_TRUE(listed(man).isEmpty());

    choose(channel, QString::fromUtf8("旅行社"));
    // 东城旅行社 is a travel agency of another owner.
    EXPECT_EQ(listed(company).join(','), QString::fromUtf8("中国国际旅行社,青年旅行社"));
    EXPECT_TRUE(listed(man).isEmpty());
    choose(company, QString::fromUtf8("中国国际旅行社"));
    EXPECT_EQ(listed(man).join(','), QString::fromUtf8("钱进,冯雪"));
    choose(man, QString::fromUtf8("钱进"));
    search();
    const QStringList ofCompany = column(1);
    // Without this check an empty result would let the loop below pass with nothing compared.
    EXPECT_FALSE(ofCompany.isEmpty());
    for (const QString& code : ofCompany)
        EXPECT_EQ(stored(code).section('|', 2, 3), "C0000001|1") << code.toStdString();

    // Changing the top level has to clear two levels: the company no longer belongs to the
    // channel, and the representative no longer belongs to a company.
    choose(channel, QString::fromUtf8("企业团购"));
    EXPECT_EQ(company->currentIndex(), -1);
    EXPECT_EQ(man->currentIndex(), -1);
    EXPECT_EQ(listed(company).join(','), QString::fromUtf8("华辰科技有限公司工会"));
    EXPECT_TRUE(listed(man).isEmpty());

    // The customer kinds, without channel conditions.
    QTest::keyClick(channel, Qt::Key_Delete);
    EXPECT_EQ(channel->currentIndex(), -1);
    QComboBox* kind = child<QComboBox>(screen, "cbOrderFrom");
    // Field 0 of the stored text is the customer type code, read from the database because the
    // tree shows only its name.
    const auto typeOf = [&](const QString& code) { return stored(code).section('|', 0, 0); };
    kind->setCurrentIndex(2); // 散客
    search();
    ASSERT_FALSE(column(1).isEmpty());
    for (const QString& code : column(1))
        EXPECT_EQ(typeOf(code), "3") << code.toStdString();
    // This kind is defined by exclusion, neither 1 nor 3, the same way the tree names it.
    kind->setCurrentIndex(1); // 渠道商
    search();
    ASSERT_FALSE(column(1).isEmpty());
    for (const QString& code : column(1))
        EXPECT_TRUE(typeOf(code) != "3" && typeOf(code) != "1") << code.toStdString();
    kind->setCurrentIndex(0);
    search();
    EXPECT_EQ(sorted(column(1)), collectedLately());

    // "重置" forgets the show, the order code and the channel choices; the list stays.
    choose(channel, QString::fromUtf8("旅行社"));
    typeInto(edit("etOrder"), kWalkIn);
    // Takes the conditions away but leaves the result, so the list afterwards no longer matches
    // the fields above it.
    click(button("Button3"));
    EXPECT_EQ(edit("etProductName")->text(), "");
    EXPECT_EQ(edit("etOrder")->text(), "");
    EXPECT_EQ(channel->currentIndex(), -1);
    EXPECT_EQ(sorted(column(1)), collectedLately());
    // With neither a show nor an order code the search stops at the prompt. The unchanged list
    // proves that it was not run with empty conditions.
    search();
    EXPECT_EQ(promptsOf(QString::fromUtf8("请选择演出或输入订单编号！")), 1);
    EXPECT_EQ(sorted(column(1)), collectedLately()) << "no search was made";
}

TEST_F(OrderSourceScreen, AnOrderIsReassignedOnceAndTheChoicesAreStored) {
    openScreen();
    QPushButton* modify = button("bnSetting");
    // The button's state follows the chosen order only when the actions are updated, so each check
    // of it needs this call first.
    updateActions();
    EXPECT_FALSE(modify->isEnabled()) << "no order chosen";
    EXPECT_TRUE(modify->toolTip().contains(QStringLiteral("没有选中订单"))) << "and says so";
    chooseOrder(kWalkIn);
    EXPECT_EQ(chosenRow(), rowOf(kWalkIn));
    chooseOrder(kMember);
    EXPECT_EQ(chosenRow(), rowOf(kMember)) << "one order at a time";
    chooseOrder(kWalkIn);
    updateActions();
    EXPECT_TRUE(modify->isEnabled());

    // Filled inside the dialog and compared after it closes: one state before any choice and one
    // after each of the four.
    QStringList okStates;
    onDialog = [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("订单修改"));
        EXPECT_EQ(child<QLabel>(&d, "DBText1")->text(), kWalkIn);
        QPushButton* ok = child<QPushButton>(&d, "Button2");
        ActionList* actions = child<ActionList>(&d, "ActionList1");
        const auto step = [&](const char* combo, const char* text) {
            // The lambda's parameter is also called combo, so the helper has to be reached through
            // `this`.
            choose(this->combo(&d, combo), QString::fromUtf8(text));
            actions->updateAll();
            okStates << QString::number(ok->isEnabled());
        };
        actions->updateAll();
        okStates << QString::number(ok->isEnabled());
        step("DBCB_Channel", "旅行社");
        EXPECT_EQ(listed(combo(&d, "DBCB_ChannelCom")).join(','),
                  QString::fromUtf8("中国国际旅行社,青年旅行社"));
        step("DBCB_ChannelCom", "中国国际旅行社");
        step("DBCB_ChannelMen", "冯雪");
        step("DBCB_SalesMen", "吴敏");
        saveScreenshot(&d, QStringLiteral("ordersource-prop"));
        click(ok);
    };
    press("bnSetting");
    EXPECT_EQ(okStates.join(','), "0,0,0,0,1") << "saved only with all four chosen";
    EXPECT_EQ(promptsOf(QString::fromUtf8("修改成功")), 1);
    // The type went from 3 to 2, the four codes are those chosen in the dialog, and the update
    // count is 1. The name stays stored, although the tree leaves its cell empty for a channel
    // order.
    EXPECT_EQ(stored(kWalkIn), QString::fromUtf8("2|01|C0000001|2|2|1|欧阳军"));
    // The rebuilt tree shows the new source, no order chosen.
    EXPECT_EQ(chosenRow(), -1);
    const int row = rowOf(kWalkIn);
    EXPECT_EQ(QStringList({cell(row, 4), cell(row, 5), cell(row, 6), cell(row, 7), cell(row, 8),
                           cell(row, 9)}),
              QStringList({QString::fromUtf8("渠道商"), QString::fromUtf8("旅行社"),
                           QString::fromUtf8("中国国际旅行社"), QString::fromUtf8("冯雪"),
                           QString::fromUtf8("吴敏"), ""}));
    saveScreenshot(screen, QStringLiteral("ordersource-changed"));

    // Again before a new search: the dialog opens, its save is refused.
    const QString once = stored(kWalkIn);
    onDialog = reassignTo("企业团购", "华辰科技有限公司工会", "蒋涛", "周杰");
    chooseOrder(kWalkIn);
    press("bnSetting");
    EXPECT_EQ(opened.value("TUIUpdateOrderProp"), 2);
    EXPECT_EQ(promptsOf(QString::fromUtf8("订单信息已修改，请勿重复操作")), 1);
    EXPECT_EQ(stored(kWalkIn), once);
    // After a new search it is refused before the dialog opens; so is the order
    // reassigned before the demo began.
    for (const QString& code : {kWalkIn, kReassigned}) {
        // The new search reloads the rows with their update counts, which is what lets the screen
        // refuse before it opens the dialog. It also clears the choice, so the order is chosen
        // again afterwards.
        search();
        chooseOrder(code);
        press("bnSetting");
    }
    EXPECT_EQ(opened.value("TUIUpdateOrderProp"), 2);
    // One refusal came from the save in the dialog and one from each of the two orders in the
    // loop.
    EXPECT_EQ(promptsOf(QString::fromUtf8("订单信息已修改，请勿重复操作")), 3);
    EXPECT_EQ(stored(kWalkIn), once);
}

TEST_F(OrderSourceScreen, TheDialogShowsTheOrdersAssignmentAndClosingItStoresNothing) {
    openScreen();
    const QString before = stored(kChannel);
    QStringList shown;
    // Reads the combos before touching them, so the texts are what the dialog loaded from the
    // order itself.
    onDialog = [&](QDialog& d) {
        for (const char* name :
             {"DBCB_Channel", "DBCB_ChannelCom", "DBCB_ChannelMen", "DBCB_SalesMen"})
            shown << combo(&d, name)->currentText();
        click(child<QPushButton>(&d, "Button1"));
    };
    // Double-clicking a row chooses it and opens the dialog.
    const QModelIndex cell = rows()->index(rowOf(kChannel), 5);
    // The cell must be in view, or the double click would land outside the visible part of the
    // tree.
    tree()->scrollTo(cell);
    doubleClick(cell);
    EXPECT_EQ(shown.join(','), QString::fromUtf8("旅行社,青年旅行社,何平,周杰"));
    EXPECT_EQ(stored(kChannel), before);
    EXPECT_EQ(chosenRow(), -1);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(OrderSourceScreen, ARefusalOrAnErrorShowsTheStoredOrderAgain) {
    openScreen();
    // Cut to the minute and given zero seconds, so 14:27:38 becomes 14:27:00. The same text is
    // written to the database and later expected in the cell.
    const QString threeDaysAgo =
        dateTimeText(QDateTime::currentDateTime().addDays(-3)).left(16) + QStringLiteral(":00");
    // The cases share one screen and one database and run in this order. The last one drops a
    // table and has no undo, so a new case has to go before it.
    const struct {
        const char* what;
        QString order;
        QString arrange;
        QString undo;
        MessageKind kind;
        const char* message;
        int changedColumn; // the one cell that shows a stored change, -1: none
        QString changedTo;
    } cases[] = {
        {"the right taken away meanwhile",
         kWalkIn,
         "insert into QEL_PRIVILEGE values ('01', 'U', 'demo', '3', 'UPDATEORDERCLIENT', 'N')",
         "delete from QEL_PRIVILEGE where SUBJECTCODE = 'demo'",
         MessageKind::Prompt,
         "您没有修改订单来源的权限",
         -1,
         {}},
        {"collected too long ago by now",
         kWalkIn2,
         QStringLiteral("update QEL_ORDER_SHOW set ORDERHANDLERTIME = '%1' where ORDERCODE = '%2'")
             .arg(threeDaysAgo, kWalkIn2),
         {},
         MessageKind::Prompt,
         "订单提票已超过48小时，不能修改订单来源",
         18,
         threeDaysAgo},
        {"the database failing",
         kMember,
         "drop table QEL_CLIENT_CHANNEL_MAN",
         {},
         MessageKind::Error,
         "",
         -1,
         {}},
    };
    for (const auto& c : cases) {
        // Both the tree row and the stored row are kept, since a refused save may change the first
        // but not the second.
        const QString before = rowText(c.order);
        const QString storedBefore = stored(c.order);
        messages.clear();
        chooseOrder(c.order);
        onDialog = [&](QDialog& d) {
            // Runs with the dialog already open, so the obstacle appears between opening and
            // saving and only the save can notice it.
            exec(c.arrange);
            reassignTo("旅行社", "中国国际旅行社", "冯雪", "吴敏")(d);
            EXPECT_TRUE(d.isVisible()) << c.what << ": the dialog stays open";
        };
        press("bnSetting");
        // Stops here unless there is exactly one message, because the lines below read the first
        // one.
        ASSERT_EQ(messages.messages().size(), 1) << c.what;
        EXPECT_EQ(messages.messages().first().kind, c.kind) << c.what;
        if (c.kind == MessageKind::Prompt)
            EXPECT_EQ(messages.messages().first().text, QString::fromUtf8(c.message)) << c.what;
        else
            EXPECT_EQ(messages.messages().first().title, QString::fromUtf8("错误")) << c.what;
        EXPECT_EQ(stored(c.order), storedBefore) << c.what;
        // The row text begins with column 1, so column n is entry n - 1: the collection time in
        // column 18 is entry 17.
        QStringList expected = before.split('|');
        if (c.changedColumn > 0)
            expected[c.changedColumn - 1] = c.changedTo;
        // In the second case the tree shows the new collection time although the save was refused,
        // which proves that the row was read again from the database.
        EXPECT_EQ(rowText(c.order), expected.join('|')) << c.what;
        // Gives the right back; with it still missing, the next case would be refused for the
        // wrong reason.
        if (!c.undo.isEmpty())
            exec(c.undo);
    }
}

TEST_F(OrderSourceScreen, AUserWithoutTheRightCannotReassign) {
    openScreen(demoLogin(QStringLiteral("G"), QStringLiteral("01003"), QStringLiteral("01001")));
    // This login does see orders, so the disabled button below is due to the missing right and not
    // to an empty list.
    ASSERT_GT(rows()->rowCount(), 0);
    chooseOrder(kWalkIn);
    updateActions();
    EXPECT_FALSE(button("bnSetting")->isEnabled());
    const QModelIndex cell = rows()->index(rowOf(kWalkIn), 3);
    // The double click is a second way to the dialog and does not pass through the button, so it
    // needs a check of its own.
    doubleClick(cell);
    EXPECT_EQ(opened.value("TUIUpdateOrderProp"), 0);
    // Field 5 is the update count; 0 means the order has not been reassigned.
    EXPECT_EQ(stored(kWalkIn).section('|', 5, 5), "0");
}

TEST_F(OrderSourceScreen, HeaderClicksSortAmountsAndSeatsAsNumbers) {
    openScreen();
    QHeaderView* header = tree()->header();
    // Scrolls first because the section's position is measured in the visible header. It clicks
    // the middle of the section, as a press near its edge would take hold of the resize handle.
    const auto clickHeader = [&](int section) {
        tree()->scrollTo(rows()->index(0, section));
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    // Compares values, not texts: sorted as text, 1000 would come before 160.
    const auto numbers = [&](int c) {
        QList<double> values;
        for (const QString& text : column(c))
            values << text.toDouble();
        return values;
    };
    const QList<double> amounts = numbers(13);
    ASSERT_GT(amounts.size(), 3);
    QList<double> ascending = amounts;
    std::sort(ascending.begin(), ascending.end());
    // With equal amounts any order would count as sorted, and both directions would pass.
    ASSERT_NE(ascending.first(), ascending.last());

    clickHeader(13);
    EXPECT_EQ(numbers(13), ascending);
    // A second click on the same header reverses the order.
    clickHeader(13);
    EXPECT_EQ(numbers(13), QList<double>(ascending.rbegin(), ascending.rend()));
    clickHeader(14);
    QList<double> seats = numbers(14);
    EXPECT_TRUE(std::is_sorted(seats.begin(), seats.end()));
    // A new search keeps the order.
    search();
    seats = numbers(14);
    EXPECT_TRUE(std::is_sorted(seats.begin(), seats.end()));
    // The indicator must stay on the seat column too, or the header would contradict the rows.
    EXPECT_EQ(header->sortIndicatorSection(), 14);
}

} // namespace

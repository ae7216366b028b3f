#include "adapters/tcabackgroundreclaim.h"
#include "core/sqltext.h"
#include "dataset/clientdataset.h"
#include "orderresultmodel.h"
#include "outside/member/membertypes.h"
#include "pipe/broker.h"
#include "pipe/dbpipe.h"
#include "testsupport/printqstring.h"
#include "testsupport/screentest.h"
#include "testsupport/snapinscreentest.h"
#include "testsupport/testsupport.h"
#include "Ucdorderhandlerchangeseat.h"
#include "ui/actionlist.h"
#include "ui/recordingmessagesink.h"
#include "ui/seatmapview.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"
#include "Uuiorderhandler.h"
#include "Uuiorderhandlerchangeseat.h"

#include <gtest/gtest.h>
#include <latch>
#include <map>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeView>
#include <thread>

using namespace qel;
using namespace qel::orderdesk;
using namespace qel::test;

namespace {

const QString kNotReserved = QStringLiteral("该订单为非预订状态，不可拆分！");
const QString kOneSeat = QStringLiteral("该订单只剩一个座位，不可拆分！");
const QString kAllSeats = QStringLiteral("不能将该订单所有座位拆分成一个新订单，请重新选择！");
const QString kIncomplete = QStringLiteral("请选择完整的套票座位！");
const QString kWrongLevels = QStringLiteral("票价等级选择不对，不属于完整套票，请重新选择！");
const QString kWrongGifts = QStringLiteral("赠票座位的选择不对，不属于完整套票，请重新选择！");
const QString kSuiteConfirm =
    QStringLiteral("该座位属于套票,拆分时整套票将会全部拆分出来,您确认要拆分这些座位吗?");
const QString kSplitFailed = QStringLiteral("该拆分订单时出现异常，请检查！");
// Only the start of the message: the new order's code follows it. The tests therefore check with
// startsWith and cut the code out with mid(kSplitDone.size()).
const QString kSplitDone = QStringLiteral("订单拆分成功，生成新订单：");

TQELContext demoContext() {
    return demoLogin();
}

// Each test gets its own database, message recorder and desk. Tests pick their orders by property
// rather than by number, so they depend on the demo data holding such an order, not on its code.
class SplitScreenTest : public ::testing::Test {
protected:
    void SetUp() override { database.connectORB(); }
    // The desk goes first, while the database and the recorder it may still use exist; settle then
    // lets pending events run before the shared units are reset. A test that already deleted its
    // desk leaves the QPointer null, and deleting null does nothing.
    void TearDown() override {
        delete desk.data();
        settle();
        FinalizeOrderUnits();
        member::ResetCertificateTypes_KRV();
    }

    QVariant value(const QString& sql) { return scalar(database.db(), sql); }
    QString text(const QString& sql) { return value(sql).toString(); }
    double number(const QString& sql) { return value(sql).toDouble(); }
    void exec(const QString& sql) {
        QSqlQuery q(database.db());
        // ASSERT leaves only this helper when the statement fails; the test goes on, marked as
        // failed.
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    // The condition is spliced into the SQL as it stands. The order by makes slices such as mid(0,
    // 2) name the same seats on each call, before and after a split.
    QStringList seatsOf(const QString& order, const QString& where = "1=1") {
        return firstColumn(database.db(),
                           QStringLiteral("select SEATCODE from QEL_SEAT_SHOW where ORDERCODE = "
                                          "'%1' and %2 order by SEATCODE")
                               .arg(order, where));
    }
    // The first order of the demo that meets `where` (on QEL_ORDER_SHOW o).
    QString orderWhere(const QString& where) {
        // min() makes the choice repeatable, and over no rows it yields NULL, which becomes an
        // empty text. EXPECT has to do here, since ASSERT cannot be used in a function that
        // returns a value.
        const QString code =
            text(QStringLiteral("select min(o.ORDERCODE) from QEL_ORDER_SHOW o where ") + where);
        EXPECT_FALSE(code.isEmpty()) << "no order where " << where.toStdString();
        return code;
    }
    // An ordinary reserved call-centre order with at least `seats` seats of one level.
    QString ordinaryOrder(int seats) {
        // One price level means one ticket price, so a test can work out the money as seats times
        // price. Orders paid with 'M' are left out because they split only as a whole.
        return orderWhere(
            QStringLiteral("o.ORDERSTATUS = 'B' and o.ISSUITE = 'N' and o.PAYMODECODE <> 'M' and "
                           "o.SEATCOUNT >= %1 and (select count(distinct s.PRICELEVEL) from "
                           "QEL_SEAT_SHOW s where s.ORDERCODE = o.ORDERCODE) = 1")
                .arg(seats));
    }
    // Two suites or more of "buy two, get one" (three seats a suite, one a gift).
    QString suiteOrder() {
        // Six seats at three a suite are two suites: one can move into a new order while the other
        // stays behind.
        return orderWhere("o.ORDERSTATUS = 'B' and o.ISSUITE = 'Y' and o.ORDERFROM = '2' and "
                          "o.SEATCOUNT = 6 and o.SALECLASSCODE = '02'");
    }

    // The desk, opened as the host opens it, with `order` found by its number and
    // selected.
    void openDeskOn(const QString& order) {
        // The QPointer does not own the desk. A test that opens several must delete each before
        // the next, or the earlier one is left behind.
        desk = new TUIOrderHandler;
        desk->resize(1366, 740);
        desk->show();
        desk->SnapIn->SetContext(demoContext().AsString());
        settle();
        child<QTabWidget>(desk, "pc_SearchKind")->setCurrentIndex(1);
        typeInto(child<QLineEdit>(desk, "etCode"), order);
        click(child<QPushButton>(desk, "BitBtn1"));
        auto* tree = child<QTreeView>(desk, "vstSearchResult");
        // The search must leave exactly this order, as row 0 is selected next without looking at
        // it. A failure here ends the helper only, not the calling test.
        ASSERT_EQ(tree->model()->rowCount(), 1) << order.toStdString();
        tree->selectionModel()->select(tree->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows);
        ASSERT_TRUE(messages.isEmpty()) << messages.messages().first().text.toStdString();
    }
    // "拆分订单" from the result list's menu.
    void split() {
        // The action's state is worked out afresh for the row just selected. The dialog is modal,
        // so trigger returns only when it has closed or was refused; the DialogOperator must
        // therefore exist before this call.
        Action* a = child<Action>(desk, "act_ChangeSeat");
        a->update();
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
    }

    // The split screen the desk opened, and its parts.
    struct Screen {
        QDialog* dialog;
        TQELSeatMapCompositeShow* map;
        TCDOrderHandlerChangeSeat* data;
        void choose(const QStringList& seats) const {
            for (const QString& seat : seats) {
                // Seats are chosen with real mouse clicks on the view, so the map's own rules on
                // what may be selected apply. The point (-1, -1) stands for a seat without a place
                // in the view.
                const QPoint at = map->SeatViewportPos(seat.toLongLong());
                ASSERT_NE(at, QPoint(-1, -1)) << seat.toStdString();
                QTest::mouseClick(map->View()->viewport(), Qt::LeftButton, {}, at);
            }
        }
        // A band over the whole map.
        void chooseAll() const {
            // Press near one corner, drag to the opposite one and release. The short move to (40,
            // 40) takes the pointer away from the press point first, so the map sees a drag and
            // not a click.
            QWidget* viewport = map->View()->viewport();
            QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(2, 2));
            QTest::mouseMove(viewport, QPoint(40, 40));
            QTest::mouseMove(viewport, viewport->rect().bottomRight() - QPoint(2, 2));
            QTest::mouseRelease(viewport, Qt::LeftButton, {},
                                viewport->rect().bottomRight() - QPoint(2, 2));
        }
        Action* action(const char* name) const { return child<Action>(data, name); }
        void execute() const {
            // The button is bound to the action, and a disabled button ignores the mouse, so the
            // action's state is brought up to date before the click.
            data->QELActionList1->updateAll();
            click(child<QPushButton>(dialog, "btnExecute"));
        }
    };
    static Screen screenOf(QDialog& d) {
        // The pointers belong to the dialog. Use them inside the DialogOperator callback, where
        // the dialog still exists even after it was accepted and hidden.
        return {&d, child<TQELSeatMapCompositeShow>(&d, "SeatMap"),
                child<TCDOrderHandlerChangeSeat>(&d, "CDOrderHandlerChangeSeat")};
    }

    // Everything a split changes, as one text.
    QString state() {
        // Taken before and after an attempt: equal texts show that a refusal stored nothing. A
        // split that went through adds an order row, so the texts then differ.
        QStringList parts;
        for (const char* sql :
             {"select count(*), sum(SEATCOUNT), sum(RECEIVABLES) from QEL_ORDER_SHOW",
              "select count(*), sum(SEATAMOUNT), sum(TOTALPRICE) from QEL_ORDER_DISCOUNT_SHOW",
              "select count(*), sum(SEATCODE) from QEL_SEAT_SHOW where ORDERCODE is not null",
              "select count(*) from QEL_ORDER_CLIENT_SHOW"})
            parts << text(QString::fromLatin1(sql));
        return parts.join('|');
    }
    int seatCount(const QString& order) {
        return value(QStringLiteral("select SEATCOUNT from QEL_ORDER_SHOW where ORDERCODE = '%1'")
                         .arg(order))
            .toInt();
    }
    double receivables(const QString& order) {
        return number(
            QStringLiteral("select RECEIVABLES from QEL_ORDER_SHOW where ORDERCODE = '%1'")
                .arg(order));
    }
    QStringList messageTexts(MessageKind kind) const {
        QStringList texts;
        // Keeps the order in which the messages were reported, so comparing with a one-element
        // list checks both the text and that nothing else of that kind was shown.
        for (const auto& m : messages.messagesOf(kind))
            texts << m.text;
        return texts;
    }

    ProgramFolder folder;
    TestDatabase database;
    MessageRecorder messages;
    QPointer<TUIOrderHandler> desk;
};

// Refusals made by the desk itself: the warning comes and the split dialog never opens.
TEST_F(SplitScreenTest, OrdersThatAreNotReservedOrHaveOneSeatAreRefused) {
    struct Case {
        const char* what;
        QString where;
        QString warning;
    };
    // Each case breaks one rule only. The first three have more than one seat, so the one-seat
    // warning cannot apply, and the last is reserved, so only its seat count can stop it.
    const std::vector<Case> cases = {
        {"tickets taken", "o.ORDERSTATUS = 'A' and o.SEATCOUNT > 1", kNotReserved},
        {"cancelled", "o.ORDERSTATUS = 'C' and o.SEATCOUNT > 1", kNotReserved},
        {"online, not yet handled", "o.ORDERSTATUS = 'N' and o.ORDERFROM = '3' and o.SEATCOUNT > 1",
         kNotReserved},
        {"one seat", "o.ORDERSTATUS = 'B' and o.SEATCOUNT = 1", kOneSeat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString order = orderWhere(c.where);
        openDeskOn(order);
        // Does nothing with a dialog; it is here to count them, and the count must stay 0.
        DialogOperator operate([](QDialog&) {});
        split();
        EXPECT_EQ(operate.opened(), 0);
        EXPECT_EQ(messageTexts(MessageKind::Warning), QStringList{c.warning});
        // Recorder and desk are emptied for the next case: openDeskOn asserts that there are no
        // messages, and it creates a new desk.
        messages.clear();
        delete desk.data();
    }
}

// Covers what the operator sees on opening, then choosing, clearing and refreshing, without
// storing a split.
TEST_F(SplitScreenTest, OpensOnTheOrdersSectionWithItsReservedSeatsToChoose) {
    const QString order = ordinaryOrder(3);
    const QStringList seats = seatsOf(order);
    const QString section = text(
        QStringLiteral("select SECTIONCODE from QEL_ORDER_SHOW where ORDERCODE = '%1'").arg(order));
    openDeskOn(order);
    QRect deskWindow;
    DialogOperator operate([&](QDialog& d) {
        const Screen s = screenOf(d);
        // Lets the pending events run, so the load started by the first show is finished before
        // the map is looked at.
        settle();
        // The same intersection of window and available screen that the dialog uses to place
        // itself, worked out here from the desk.
        deskWindow = desk->window()->geometry().intersected(desk->screen()->availableGeometry());
        EXPECT_EQ(d.geometry(), deskWindow) << "as large as the window it is opened over";
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("订单处理－拆分订单"));
        EXPECT_EQ(child<QLabel>(&d, "lblProductName")->text(),
                  text(QStringLiteral("select l.CNAME || ' ' || substr(p.HAPPENTIME, 1, 16) || "
                                      "' ' || p.CNAME from QEL_PRODUCT p join QEL_PLACE l on "
                                      "l.PLACECODE = p.PLACECODE join QEL_ORDER_SHOW o on "
                                      "o.PRODUCTCODE = p.PRODUCTCODE where o.ORDERCODE = '%1'")
                           .arg(order)));
        // The map draws the whole section, other orders' seats included; what narrows the choice
        // to this order is the selectable test that follows.
        EXPECT_EQ(s.map->SeatCount(),
                  value(QStringLiteral("select count(*) from QEL_SEAT_SHOW where SECTIONCODE = "
                                       "'%1'")
                            .arg(section))
                      .toInt());
        QStringList selectable;
        for (const QVariant& code : s.data->cdsSeat->Column("SEATCODE"))
            if (s.map->IsSeatSelectable(code.toLongLong()))
                selectable << code.toString();
        // The dataset's order is not the query's, so the codes are sorted before the two lists are
        // compared.
        selectable.sort();
        EXPECT_EQ(selectable, seatsOf(order, "STATUS = 'B'"));
        EXPECT_TRUE(s.map->Prompt().startsWith(QString::fromUtf8("共计耗时 ")));
        EXPECT_TRUE(s.map->Prompt().endsWith(QString::fromUtf8("秒.")));
        QStringList levels;
        for (const QVariant& l : s.data->cdsPrice->Column("PRICELEVEL"))
            levels << l.toString();
        EXPECT_EQ(levels.join(','), "1,2,3,4,5,L,S,X,Y,Z");
        EXPECT_EQ(s.data->cdsKind->RecordCount(), 16);
        // Moves to the first record before its field is read, as FieldByName reads the current
        // record.
        s.data->cdsKind->First();
        EXPECT_EQ(s.data->cdsKind->FieldByName("NAME").AsString(), QString::fromUtf8("普通票"));
        EXPECT_EQ(s.data->cdsSection->FieldByName("SECTIONCODE").AsString(), section);

        // "执行！" waits for a seat; "取消选定" drops the choice.
        s.data->QELActionList1->updateAll();
        EXPECT_FALSE(s.action("actExecute")->isEnabled());
        s.choose(seats.mid(0, 2));
        s.data->QELActionList1->updateAll();
        EXPECT_TRUE(s.action("actExecute")->isEnabled());
        saveScreenshot(&d, "orderdesk-split");
        click(child<QPushButton>(&d, "btnClearSelected"));
        EXPECT_EQ(s.map->GetSelectedCellCount(), 0);

        // "刷新座位" shows what the server holds now: a seat sold meanwhile.
        exec(QStringLiteral("update QEL_SEAT_SHOW set STATUS = 'S' where SEATCODE = %1")
                 .arg(seats[0]));
        // Still selectable although the database already says sold: the map shows what was loaded
        // until "刷新座位" asks again.
        EXPECT_TRUE(s.map->IsSeatSelectable(seats[0].toLongLong()));
        s.data->QELActionList1->updateAll();
        click(child<QPushButton>(&d, "btnRefreshSeat"));
        EXPECT_FALSE(s.map->IsSeatSelectable(seats[0].toLongLong()));
        // The second seat was not touched and must stay selectable, which shows that the refresh
        // took out the sold seat alone.
        EXPECT_TRUE(s.map->IsSeatSelectable(seats[1].toLongLong()));
    });
    split();
    EXPECT_EQ(operate.opened(), 1);
    EXPECT_TRUE(messages.isEmpty());
}

// The dialog without the desk, to try both orders of arrival. In the first pass the show comes
// last and starts the load; in the second the context does, with the window already visible and
// the order set.
TEST_F(SplitScreenTest, TheScreenLoadsOnceShownWithItsContextAndOrderInEitherOrder) {
    const QString order = ordinaryOrder(2);
    const DataPacket row = TCADBPipe2().GetData(
        demoContext().AsString(),
        QStringLiteral("select * from QEL_ORDER_SHOW where ORDERCODE = '%1'").arg(order));
    for (const bool contextFirst : {true, false}) {
        SCOPED_TRACE(contextFirst ? "context, then show" : "show, then context");
        // Has no parent, so there is no host window to cover and the dialog takes its maximised
        // branch.
        TUIOrderHandlerChangeSeat screen;
        auto* map = child<TQELSeatMapCompositeShow>(&screen, "SeatMap");
        if (contextFirst) {
            screen.SnapIn->SetContext(demoContext().AsString());
            screen.SetOrderInfo(row);
        }
        screen.show();
        settle();
        if (!contextFirst) {
            // With the show alone, neither context nor order is in yet, so an empty map proves
            // that the load waits.
            EXPECT_EQ(map->SeatCount(), 0) << "nothing to load yet";
            screen.SetOrderInfo(row);
            screen.SnapIn->SetContext(demoContext().AsString());
            settle();
        }
        EXPECT_GT(map->SeatCount(), 0);
        EXPECT_FALSE(child<QLabel>(&screen, "lblProductName")->text().isEmpty());
        // Opened over no window: maximised on the screen.
        const QRect available = screen.screen()->availableGeometry();
        EXPECT_TRUE(screen.windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(available.contains(screen.frameGeometry()));
        EXPECT_GE(screen.frameGeometry().width(), available.width() - 8);
    }
    EXPECT_TRUE(messages.isEmpty());
}

// The central rule of a split: seats and money are moved, not made or lost. New order and
// remainder must together equal what was read before the split.
TEST_F(SplitScreenTest, AValidSplitMakesANewOrderAndTheTwoAddUpToTheOriginal) {
    const QString order = ordinaryOrder(3);
    const QStringList seats = seatsOf(order);
    const int before = seatCount(order);
    const double money = receivables(order);
    // The order has a single price level, so one ticket price holds for each of its seats.
    const double ticket = number(
        QStringLiteral("select TICKETPRICE from QEL_ORDER_DISCOUNT_SHOW where ORDERCODE = '%1'")
            .arg(order));
    openDeskOn(order);
    DialogOperator operate([&](QDialog& d) {
        const Screen s = screenOf(d);
        settle();
        s.choose(seats.mid(0, 2));
        s.execute();
        // Accepting hides the dialog but does not yet destroy it, so the data module's output can
        // still be read below.
        EXPECT_FALSE(d.isVisible()) << "closed with OK";
        // One row of count and money: two seats at the breakdown's ticket price.
        ClientDataSet& counts = *s.data->cdsReclaimCountAndMoney;
        ASSERT_EQ(counts.RecordCount(), 1);
        counts.First();
        EXPECT_EQ(counts.FieldByName("ReclaimCount").AsInteger(), 2);
        EXPECT_DOUBLE_EQ(counts.FieldByName("ReclaimMoney").AsFloat(), 2 * ticket);
        // The list sent with the split is in the quoted form 'a','b' and holds the two chosen
        // seats only.
        EXPECT_EQ(s.data->SeatCodeList(), codeList(seats.mid(0, 2)));
        EXPECT_EQ(s.data->cdsReclaimSeatData->RecordCount(), 2);
        EXPECT_EQ(s.data->cdsReclaimSeatData->FieldByName("RETURNUSER").AsString(), "demo");
    });
    split();
    ASSERT_EQ(messageTexts(MessageKind::Prompt).size(), 1);
    const QString prompt = messageTexts(MessageKind::Prompt).first();
    ASSERT_TRUE(prompt.startsWith(kSplitDone)) << prompt.toStdString();
    // What follows the fixed text is the new order's code; the checks below use it to find the
    // order in the database.
    const QString created = prompt.mid(kSplitDone.size());
    EXPECT_EQ(created.size(), 8);

    // Seats 0 and 1 of the sorted list moved and the rest stayed, so no seat is in both orders or
    // in neither.
    EXPECT_EQ(seatsOf(created), seats.mid(0, 2));
    EXPECT_EQ(seatsOf(order), seats.mid(2));
    EXPECT_EQ(seatCount(created) + seatCount(order), before);
    EXPECT_EQ(seatCount(created), 2);
    EXPECT_NEAR(receivables(created), 2 * ticket, 0.005);
    // The amounts went through sums and storage as floating point, so they are compared to within
    // half a cent.
    EXPECT_NEAR(receivables(created) + receivables(order), money, 0.005);
    EXPECT_EQ(text(QStringLiteral("select CNAME from QEL_ORDER_CLIENT_SHOW where ORDERCODE = '%1'")
                       .arg(created)),
              text(QStringLiteral("select CNAME from QEL_ORDER_CLIENT_SHOW where ORDERCODE = '%1'")
                       .arg(order)));
    // The desk searched again: the order shows what it kept.
    const TodrHOrderInfoRecord* shown = desk->GetSelectedOrderInfo();
    auto* tree = child<QTreeView>(desk, "vstSearchResult");
    ASSERT_EQ(tree->model()->rowCount(), 1);
    // The search after the split rebuilt the result list, so the row is selected again before its
    // record is read.
    tree->selectionModel()->select(tree->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    shown = desk->GetSelectedOrderInfo();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->SeatCount, before - 2);
}

// Two tries in one dialog. What the first gathered must be forgotten, or the second would move
// seats the operator did not choose.
TEST_F(SplitScreenTest, ARefusedChoiceNeverCarriesIntoTheNextExecute) {
    // Every seat is refused; then one seat moves, and only that one.
    const QString order = ordinaryOrder(3);
    const QStringList seats = seatsOf(order);
    const QString untouched = state();
    openDeskOn(order);
    DialogOperator operate([&](QDialog& d) {
        const Screen s = screenOf(d);
        settle();
        s.chooseAll();
        // The band covers the whole section, yet only this order's seats are taken, since the
        // others are not selectable.
        EXPECT_EQ(s.map->GetSelectedCellCount(), seats.size());
        s.execute();
        EXPECT_EQ(messageTexts(MessageKind::Warning), QStringList{kAllSeats});
        EXPECT_EQ(s.map->GetSelectedCellCount(), 0) << "the choice is cleared";
        EXPECT_EQ(state(), untouched);
        EXPECT_TRUE(d.isVisible());

        // One seat from the middle of the list. Had the marks of the refused try survived, the new
        // order would hold more than this seat.
        s.choose(seats.mid(1, 1));
        s.execute();
        EXPECT_FALSE(d.isVisible());
    });
    split();
    ASSERT_EQ(messageTexts(MessageKind::Prompt).size(), 1);
    const QString created = messageTexts(MessageKind::Prompt).first().mid(kSplitDone.size());
    EXPECT_EQ(seatsOf(created), seats.mid(1, 1));
    EXPECT_EQ(seatCount(order), seats.size() - 1);
}

TEST_F(SplitScreenTest, OrdersWhoseSplitAlwaysTakesEverySeatAreRefused) {
    struct Case {
        const char* what;
        QString where;
        bool confirmed;
        QString change = {}; // made to the order (%1) first
    };
    // Member-card orders, online suites and single suites split whole, so never.
    const std::vector<Case> cases = {
        {"member card", "o.ORDERSTATUS = 'B' and o.PAYMODECODE = 'M' and o.SEATCOUNT > 1", false},
        {"online, two suites", "o.ORDERSTATUS = 'B' and o.ISSUITE = 'Y' and o.SEATCOUNT = 6", false,
         "update QEL_ORDER_SHOW set ORDERFROM = '3' where ORDERCODE = '%1'"},
        {"one suite", "o.ORDERSTATUS = 'B' and o.ISSUITE = 'Y' and o.SEATCOUNT = 3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString order = orderWhere(c.where);
        if (!c.change.isEmpty())
            exec(c.change.arg(order));
        const QStringList reserved = seatsOf(order, "STATUS = 'B'");
        const QString untouched = state();
        openDeskOn(order);
        if (c.confirmed)
            messages.queueAnswer(kMessageYes);
        DialogOperator operate([&](QDialog& d) {
            const Screen s = screenOf(d);
            settle();
            s.choose(reserved.mid(0, 1));
            s.execute();
            EXPECT_TRUE(d.isVisible());
        });
        split();
        EXPECT_EQ(messageTexts(MessageKind::Confirm),
                  c.confirmed ? QStringList{kSuiteConfirm} : QStringList{});
        EXPECT_EQ(messageTexts(MessageKind::Warning), QStringList{kAllSeats});
        EXPECT_EQ(state(), untouched);
        messages.clear();
        delete desk.data();
    }
    // A single suite the operator does not confirm stops at the question.
    const QString order = orderWhere(cases.back().where);
    openDeskOn(order);
    messages.queueAnswer(kMessageNo);
    DialogOperator operate([&](QDialog& d) {
        const Screen s = screenOf(d);
        settle();
        s.choose(seatsOf(order, "STATUS = 'B'").mid(0, 1));
        s.execute();
    });
    split();
    EXPECT_EQ(messageTexts(MessageKind::Confirm), QStringList{kSuiteConfirm});
    EXPECT_TRUE(messageTexts(MessageKind::Warning).isEmpty());
}

// Two suites of three seats, of which one may leave. A choice that is no multiple of three is
// refused, a multiple is stored.
TEST_F(SplitScreenTest, ASuiteSplitsOnlyIntoWholeSuites) {
    const QString order = suiteOrder();
    const QStringList reserved = seatsOf(order, "STATUS = 'B'");
    // Four of the six seats have status 'B'; the other two are the gifts, one per suite, and
    // cannot be chosen on the map.
    ASSERT_EQ(reserved.size(), 4);
    const double price =
        number(QStringLiteral("select p.PRICE from QEL_PRICE_SHOW p join QEL_SEAT_SHOW s on "
                              "s.PRODUCTCODE = p.PRODUCTCODE and s.PRICELEVEL = p.PRICELEVEL where "
                              "s.SEATCODE = %1")
                   .arg(reserved[0]));
    const double money = receivables(order);
    const QString untouched = state();
    openDeskOn(order);
    DialogOperator operate([&](QDialog& d) {
        const Screen s = screenOf(d);
        settle();
        EXPECT_EQ(s.data->SeatsPerSuite(), 3);
        EXPECT_EQ(s.data->GiftSeatsPerSuite(), 1);
        // 6 seats in the order divided by 3 a suite gives 2.
        EXPECT_EQ(s.data->SuiteCount(), 2);
        // Four seats are no whole number of suites: refused, the choice cleared and
        // the seats loaded again.
        s.choose(reserved);
        // 4 seats leave a remainder of 1 when divided by 3, so the choice is incomplete and
        // nothing is sent.
        s.execute();
        EXPECT_EQ(messageTexts(MessageKind::Warning), QStringList{kIncomplete});
        EXPECT_EQ(s.map->GetSelectedCellCount(), 0);
        EXPECT_EQ(state(), untouched);
        // Three are: two paid at the level's price, as the sale class counts them.
        s.choose(reserved.mid(0, 3));
        s.execute();
        EXPECT_FALSE(d.isVisible());
        ClientDataSet& counts = *s.data->cdsReclaimCountAndMoney;
        ASSERT_EQ(counts.RecordCount(), 1);
        // The count takes in all three seats, the money only the paid ones: with a price of 100
        // the row reads 3 and 200.
        EXPECT_EQ(counts.FieldByName("ReclaimCount").AsInteger(), 3);
        EXPECT_DOUBLE_EQ(counts.FieldByName("ReclaimMoney").AsFloat(), 2 * price);
    });
    split();
    ASSERT_EQ(messageTexts(MessageKind::Prompt).size(), 1);
    const QString created = messageTexts(MessageKind::Prompt).first().mid(kSplitDone.size());
    EXPECT_EQ(seatsOf(created), reserved.mid(0, 3));
    EXPECT_NEAR(receivables(created) + receivables(order), money, 0.005);
    // Three seats moved and three stayed.
    EXPECT_EQ(seatCount(created) + seatCount(order), 6);
}

TEST_F(SplitScreenTest, ASuiteWithoutASuiteSizeIsRefusedInsteadOfDividingByZero) {
    const QString order = suiteOrder();
    // Takes away both places a suite size can come from: the rule for this product here, and the
    // ticket number of the sale class in the next statement. The size then loads as 0.
    exec(QStringLiteral("delete from QEL_SALECLASSLEVEL where SALECLASSCODE = '02' and "
                        "PRODUCTCODE = (select PRODUCTCODE from QEL_ORDER_SHOW where ORDERCODE = "
                        "'%1')")
             .arg(order));
    exec(QStringLiteral("update QEL_SALECLASS set TICKETNUM = NULL where SALECLASSCODE = '02'"));
    const QString untouched = state();
    openDeskOn(order);
    DialogOperator operate([&](QDialog& d) {
        const Screen s = screenOf(d);
        settle();
        EXPECT_EQ(s.data->SeatsPerSuite(), 0);
        // With no suite size there is nothing to divide by, so the suite count stays 0 instead of
        // being worked out.
        EXPECT_EQ(s.data->SuiteCount(), 0);
        s.choose(seatsOf(order, "STATUS = 'B'").mid(0, 3));
        s.execute();
        EXPECT_TRUE(d.isVisible());
    });
    split();
    // Exactly one message, a warning that names the seats per suite; an error from the load or the
    // split call would show up as another message or another kind.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().first().kind, MessageKind::Warning);
    EXPECT_TRUE(messages.messages().first().text.contains(QString::fromUtf8("每套座位数")));
    EXPECT_EQ(state(), untouched);
}

// Two clients send the same seat at the same moment. Either may win, so the test accepts both
// outcomes but demands that exactly one split is stored.
TEST_F(SplitScreenTest, ASecondWorkstationSplittingTheSameSeatsAtOnceCannotMoveThemTwice) {
    const QString order = ordinaryOrder(3);
    const QStringList seats = seatsOf(order);
    const int before = seatCount(order);
    const double money = receivables(order);

    // The other workstation, on a connection of its own, sends the same split.
    const ConnectionSettings settings = database.settings();
    const QString context = demoContext().AsString();
    // Fetched before the desk opens, so the other workstation works from the order as it was
    // before either split.
    DataPacket orderRow, seatRows, counts;
    {
        TCADBPipe2 pipe;
        orderRow = pipe.GetData(context, QStringLiteral("select * from QEL_ORDER_SHOW where "
                                                        "ORDERCODE = '%1'")
                                             .arg(order));
        seatRows = pipe.GetData(context, QStringLiteral("select SEATCODE, PRICELEVEL from "
                                                        "QEL_SEAT_SHOW where SEATCODE = %1")
                                             .arg(seats[0]));
        // Built in the shape the split call expects: one row with price level, count and money.
        // One seat is moved, so the count is 1 and the money is a single ticket price.
        counts = pipe.GetData(context, QStringLiteral("select PRICELEVEL as PriceLevel, 1 as "
                                                      "ReclaimCount, TICKETPRICE as ReclaimMoney "
                                                      "from QEL_ORDER_DISCOUNT_SHOW where "
                                                      "ORDERCODE = '%1'")
                                           .arg(order));
    }
    // Two arrivals open the latch. The thread arrives once connected and the screen once its seat
    // is chosen, so both send their split as close together as possible.
    std::latch start(2);
    QString other;
    std::string otherError;
    std::thread workstation;

    openDeskOn(order);
    DialogOperator operate([&](QDialog& d) {
        const Screen s = screenOf(d);
        settle();
        s.choose(seats.mid(0, 1));
        // Started only after the seat was chosen, when all the screen has left to do is press
        // "执行！".
        workstation = std::thread([&] {
            try {
                TosORBClient client;
                client.SetSettings(settings);
                client.SetActive(true);
                start.arrive_and_wait();
                other = TCABackGroundReclaim(client).OrderHandlerSplit(
                    context, codeList(seats.mid(0, 1)), orderRow, seatRows, counts);
            } catch (const Error& e) {
                // An exception that leaves a thread's function ends the whole program, so the
                // error is kept as text and checked on the main thread.
                otherError = e.message().toStdString();
            }
        });
        start.arrive_and_wait();
        s.execute();
        // The join must come before other and otherError are read: it makes the thread's writes
        // visible here and ends the thread before the dialog closes.
        workstation.join();
        if (d.isVisible()) {
            // The other came first: this one was told, and sees the seat gone.
            EXPECT_EQ(messageTexts(MessageKind::Prompt), QStringList{kSplitFailed});
            EXPECT_FALSE(s.map->IsSeatSelectable(seats[0].toLongLong()));
        }
    });
    split();
    ASSERT_EQ(otherError, "");
    const QStringList prompts = messageTexts(MessageKind::Prompt);
    ASSERT_EQ(prompts.size(), 1);
    // The screen's message tells who won. The loser gets "N", the winner a code, so the new
    // order's code is taken from the message or from the thread's answer.
    const bool screenWon = prompts.first().startsWith(kSplitDone);
    EXPECT_EQ(other == "N", screenWon) << "exactly one of the two splits is stored";
    const QString created = screenWon ? prompts.first().mid(kSplitDone.size()) : other;
    ASSERT_EQ(created.size(), 8);
    EXPECT_EQ(seatsOf(created), seats.mid(0, 1));
    EXPECT_EQ(seatsOf(order), seats.mid(1));
    EXPECT_EQ(seatCount(order), before - 1);
    // The seat still has one row: it was handed to the new order, not copied into a second one.
    EXPECT_EQ(
        value(
            QStringLiteral("select count(*) from QEL_SEAT_SHOW where SEATCODE = %1").arg(seats[0]))
            .toInt(),
        1);
    EXPECT_NEAR(receivables(created) + receivables(order), money, 0.005);
}

// The data module on its own: the suite rules and the money of each kind of suite.
class SplitDataTest : public SplitScreenTest {
protected:
    void load(const QString& order) {
        // The old data module is replaced before the old map, so it never holds a pointer to a map
        // already gone. A second call thus starts from a fresh load, which tests need after
        // changing rules in the database.
        data = std::make_unique<TCDOrderHandlerChangeSeat>();
        map = std::make_unique<TQELSeatMapCompositeShow>();
        data->SetSeatMap(map.get());
        data->SetContext(demoContext().AsString());
        data->SetOrderInfo(TCADBPipe2().GetData(
            demoContext().AsString(),
            QStringLiteral("select * from QEL_ORDER_SHOW where ORDERCODE = '%1'").arg(order)));
        data->Initialise();
        // Normally a step of Execute. Called here so that the steps after it can be tested one by
        // one.
        data->LoadSaleInformation();
    }
    // The chosen seats: (price level, status) in this order.
    void chosen(const std::vector<std::pair<const char*, const char*>>& seats) {
        // Overwrites the seats gathered for a split with made-up ones. Emptying first lets a test
        // call this repeatedly, and the codes simply count up from 1, as the rules tested look at
        // level and status only.
        ClientDataSet& set = *data->cdsSeatName;
        emptyDataSet(set);
        int code = 1;
        for (const auto& [level, status] : seats) {
            set.Append();
            set.FieldByName("SEATCODE").SetAsInteger(code++);
            set.FieldByName("PRICELEVEL").SetAsString(level);
            set.FieldByName("STATUS").SetAsString(status);
            set.Post();
        }
    }
    // Declared before the data module and therefore destroyed after it, since the module keeps a
    // plain pointer to the map.
    std::unique_ptr<TQELSeatMapCompositeShow> map;
    std::unique_ptr<TCDOrderHandlerChangeSeat> data;
};

// Checks the rules on made-up choices at three seats a suite, one of them a gift: a multiple of
// three in all, then a multiple of three per level, then no more gifts than the suites allow.
TEST_F(SplitDataTest, ValidSuitTicketWantsWholeSuitesOfOneLevelWithTheirGifts) {
    load(suiteOrder());
    ASSERT_EQ(data->SeatsPerSuite(), 3);
    struct Case {
        std::vector<std::pair<const char*, const char*>> seats;
        QString refusal; // empty: valid
    };
    // Three 'B' seats pass, so a gift seat is not required. The fourth case passes with 2 gifts in
    // 6 seats although both fall in the first three, so gifts are counted over the choice and not
    // per run of three. The wrong-level case has 6 seats but splits into 2 and 4, and the last has
    // 2 gifts where one suite allows 1.
    const std::vector<Case> cases = {
        {{{"1", "B"}, {"1", "B"}, {"1", "G"}}, {}},
        {{{"1", "B"}, {"1", "B"}, {"1", "B"}}, {}},
        {{{"1", "B"}, {"1", "B"}, {"1", "G"}, {"2", "B"}, {"2", "B"}, {"2", "G"}}, {}},
        {{{"1", "B"}, {"1", "G"}, {"1", "G"}, {"1", "B"}, {"1", "B"}, {"1", "B"}}, {}},
        {{{"1", "B"}, {"1", "B"}, {"1", "G"}, {"1", "B"}}, kIncomplete},
        {{{"1", "B"}, {"1", "B"}}, kIncomplete},
        {{{"1", "B"}, {"1", "B"}, {"2", "G"}, {"2", "B"}, {"2", "B"}, {"2", "G"}}, kWrongLevels},
        {{{"1", "B"}, {"1", "G"}, {"1", "G"}}, kWrongGifts},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        chosen(cases[i].seats);
        messages.clear();
        EXPECT_EQ(data->ValidSuitTicket(), cases[i].refusal.isEmpty()) << i;
        EXPECT_EQ(messageTexts(MessageKind::Warning),
                  cases[i].refusal.isEmpty() ? QStringList{} : QStringList{cases[i].refusal})
            << i;
    }
}

// Rewrites the product's suite rule for each case and compares the money of one suite, then
// repeats the calculation for an online order.
TEST_F(SplitDataTest, EachKindOfSuiteCountsItsOwnMoney) {
    const QString order = suiteOrder();
    const QString product = text(
        QStringLiteral("select PRODUCTCODE from QEL_ORDER_SHOW where ORDERCODE = '%1'").arg(order));
    const QString level =
        text(QStringLiteral("select min(PRICELEVEL) from QEL_SEAT_SHOW where ORDERCODE = '%1'")
                 .arg(order));
    const double price = number(QStringLiteral("select PRICE from QEL_PRICE_SHOW where PRODUCTCODE "
                                               "= '%1' and PRICELEVEL = '%2'")
                                    .arg(product, level));
    // The first place takes the case's change, the second the product. No case is undone, so each
    // starts from the rule the one before left behind.
    const QString rule = QStringLiteral("update QEL_SALECLASSLEVEL set %1 where PRODUCTCODE = '%2' "
                                        "and SALECLASSCODE = '02'");
    struct Case {
        const char* what;
        QString change;
        TSaleClassType type;
        int perSuite;
        double money; // for one suite of the chosen level
    };
    // With a price of 100: gift seats give 2 paid of 3, so 200; the package price gives 150
    // whatever the seats cost, and wins although a gift number is set too; a discount of 80 gives
    // 0.8 * 100 * 2 = 160. Clearing the gift number also takes the suite from 3 seats to 2, so
    // both old fields must be nulled for the discount to apply.
    const std::vector<Case> cases = {
        {"gift seats", "GIFTNUM = 1", TSaleClassType::optGiftNum, 3, 2 * price},
        {"package price", "TOTALPRICES = 150, GIFTNUM = 1", TSaleClassType::optTotalPrices, 3, 150},
        {"discount", "TOTALPRICES = NULL, GIFTNUM = NULL, DISCOUNT = 80",
         TSaleClassType::optDiscount, 2, 0.8 * price * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Changed before the load, as the suite figures are read from the database there.
        exec(rule.arg(c.change, product));
        load(order);
        EXPECT_EQ(data->SaleClassType(), c.type);
        ASSERT_EQ(data->SeatsPerSuite(), c.perSuite);
        std::vector<std::pair<const char*, const char*>> seats(size_t(c.perSuite), {"", "B"});
        // The pairs hold plain pointers into this buffer, so it has to live until chosen() has
        // copied the levels into the dataset.
        const QByteArray levelText = level.toLatin1();
        for (auto& seat : seats)
            seat.first = levelText.constData();
        chosen(seats);
        // The same order as in a split: first the seats that move, then their count and money.
        data->GetReclaimSeatData();
        data->GetReclaimCountAndMoney();
        ClientDataSet& counts = *data->cdsReclaimCountAndMoney;
        ASSERT_EQ(counts.RecordCount(), 1);
        EXPECT_EQ(counts.FieldByName("ReclaimCount").AsInteger(), c.perSuite);
        EXPECT_NEAR(counts.FieldByName("ReclaimMoney").AsFloat(), c.money, 0.001);
        EXPECT_EQ(counts.FieldByName("Price").AsString(), QString::number(price));
    }
    // An online order takes the breakdown's total of the level instead.
    exec(QStringLiteral("update QEL_ORDER_SHOW set ORDERFROM = '3' where ORDERCODE = '%1'")
             .arg(order));
    load(order);
    // The temporary byte arrays live until the end of this statement, so their pointers stay valid
    // throughout the call.
    chosen({{level.toLatin1().constData(), "B"}, {level.toLatin1().constData(), "B"}});
    data->GetReclaimSeatData();
    data->GetReclaimCountAndMoney();
    EXPECT_NEAR(data->cdsReclaimCountAndMoney->FieldByName("ReclaimMoney").AsFloat(),
                number(QStringLiteral("select TOTALPRICE from QEL_ORDER_DISCOUNT_SHOW where "
                                      "ORDERCODE = '%1'")
                           .arg(order)),
                0.001);
}

// The conflict of two workstations again, without threads: the other split is finished before
// Execute starts, so the refusal is certain.
TEST_F(SplitDataTest, SeatsAnotherWorkstationMovedFirstAreRefusedAndTheChoiceForgotten) {
    const QString order = ordinaryOrder(3);
    const QStringList codes = seatsOf(order);
    load(order);
    // Selected in the map by code, as there is no dialog here to click in.
    for (const QString& code : codes.mid(0, 2))
        ASSERT_TRUE(map->SetSeatSelected(code.toLongLong(), true));
    // Meanwhile another workstation split the first of them off.
    ClientDataSet other;
    other.SetData(TCADBPipe2().GetData(
        demoContext().AsString(),
        QStringLiteral("select PRICELEVEL as PriceLevel, 1 as ReclaimCount, TICKETPRICE as "
                       "ReclaimMoney from QEL_ORDER_DISCOUNT_SHOW where ORDERCODE = '%1'")
            .arg(order)));
    // Sent past the data module, which goes on believing that both seats are still part of its
    // order.
    const QString taken = TCABackGroundReclaim().OrderHandlerSplit(
        demoContext().AsString(), codeList(codes.mid(0, 1)), data->cdsOrderInfo->Data(),
        TCADBPipe2().GetData(demoContext().AsString(),
                             QStringLiteral("select SEATCODE, PRICELEVEL from QEL_SEAT_SHOW where "
                                            "SEATCODE = %1")
                                 .arg(codes[0])),
        other.Data());
    ASSERT_EQ(taken.size(), 8);
    // Taken after the other workstation's split, so it already contains that one; what must not
    // change is anything beyond it.
    const QString untouched = state();
    messages.clear();
    // Two seats were chosen and only the first is gone, yet the whole split is refused and the
    // second seat stays where it was.
    EXPECT_FALSE(data->Execute());
    EXPECT_EQ(messageTexts(MessageKind::Prompt), QStringList{kSplitFailed});
    EXPECT_EQ(state(), untouched);
    EXPECT_TRUE(data->cdsSeat->ChangedRows("1=1").isEmpty()) << "no marks left for the next try";
    EXPECT_FALSE(map->IsSeatSelectable(codes[0].toLongLong())) << "the seats were loaded again";
    EXPECT_EQ(map->GetSelectedCellCount(), 0);
}

// Feeds answers straight into the last step of Execute, without a split call.
TEST_F(SplitDataTest, AnAnswerThatIsNeitherACodeNorNIsReportedAsAFailure) {
    load(ordinaryOrder(2));
    struct Case {
        QString answer;
        bool stored;
        MessageKind kind;
    };
    // "N" is an expected refusal and comes as a prompt. An empty text or a single other letter,
    // even "Y", is no answer the step knows and comes as an error. Only the eight-digit code
    // counts as stored.
    const std::vector<Case> cases = {
        {"N", false, MessageKind::Prompt},       {"", false, MessageKind::Error},
        {"X", false, MessageKind::Error},        {"Y", false, MessageKind::Error},
        {"10000999", true, MessageKind::Prompt},
    };
    for (const Case& c : cases) {
        messages.clear();
        EXPECT_EQ(data->SplitAnswerStored(c.answer), c.stored) << c.answer.toStdString();
        ASSERT_EQ(messages.messages().size(), 1) << c.answer.toStdString();
        EXPECT_EQ(messages.messages().first().kind, c.kind) << c.answer.toStdString();
    }
    // The code case runs last and the recorder is cleared before each case, so both checks look at
    // its outcome.
    EXPECT_EQ(data->NewOrderCode(), "10000999");
    EXPECT_EQ(messages.messages().first().text, kSplitDone + "10000999");
}

} // namespace

// The order desk's actions, driven as the operator drives them on the demo node:
// the order found, chosen in the list, the action's state read and the action run;
// the tables, the printed pages and the exported workbooks read back.

#include "dataset/clientdataset.h"
#include "orderresultmodel.h"
#include "outside/member/memberagent.h"
#include "outside/member/membertypes.h"
#include "outside/saleticket/ticketsign.h"
#include "outside/shippinglist/shippinglist.h"
#include "pdftext.h"
#include "privileges/usysprivilegebase.h"
#include "testsupport/printqstring.h"
#include "testsupport/screentest.h"
#include "testsupport/snapinscreentest.h"
#include "testsupport/testsupport.h"
#include "testsupport/workbookreader.h"
#include "ui/actionlist.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "Uorderhandlerconsts.h"
#include "Uuiorderhandler.h"
#include "Uuiorderhandlersetting.h"
#include "vreport.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeView>

using namespace qel;
using namespace qel::orderdesk;
using namespace qel::test;

namespace {

// Each test gets its own program folder, database, message recorder and screen. The helpers work
// the real controls and read results back both from the screen and straight from the tables, so a
// test can tell what is shown from what is stored.
class OrderDeskActions : public ::testing::Test {
protected:
    // The statement template is copied into the program folder because printing a member's
    // statement needs it there.
    void SetUp() override {
        database.connectORB();
        QFile::copy(QStringLiteral(MEMBER_TEMPLATE_DIR "/") + member::kStatementTemplate,
                    folder.file(member::kStatementTemplate));
    }
    // The screen goes first, while the database and the recorder still exist; settle then lets
    // pending events finish before the units' shared state is reset. Deleting is harmless when a
    // test opened no screen, since the pointer is then null.
    void TearDown() override {
        delete form.data();
        settle();
        FinalizeOrderUnits();
        member::ResetCertificateTypes_KRV();
    }

    // Opens the screen as the host does: create, show, hand over the context.
    void open(const QString& user = QStringLiteral("demo")) {
        // A second open within a test replaces the first screen. The QPointer turns null when its
        // widget dies, so it never holds a stale address.
        delete form.data();
        form = new TUIOrderHandler;
        form->resize(1366, 768);
        form->show();
        form->SnapIn->SetContext(userLogin(database.db(), user).AsString());
        settle();
        // A message during opening fails the test at once. The text is read only in the failure
        // case, so first() is not called on an empty list.
        ASSERT_TRUE(messages.isEmpty()) << messages.messages().first().text.toStdString();
    }

    template <class T> T* control(const char* name) const {
        return child<T>(form, QString::fromLatin1(name));
    }
    QTreeView* tree() const { return control<QTreeView>("vstSearchResult"); }
    Action* action(const char* name) const { return child<Action>(form, QLatin1String(name)); }
    // The update handlers run before the state is read; otherwise the answer would be that of the
    // last update, perhaps for another order.
    bool enabled(const char* name) {
        form->Actions().updateAll();
        return action(name)->isEnabled();
    }
    // The Rows flag matters: selectedRows(), which the screen uses, reports a row only when all
    // its columns are selected. The actions are updated afterwards, so a test may read them
    // directly.
    void select(int row) {
        tree()->selectionModel()->select(tree()->model()->index(row, 0),
                                         QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
        form->Actions().updateAll();
    }
    // Finds one order by its number and chooses it.
    void find(const QString& code) {
        // Tab 1 is the exact search and tab 0 the detailed one.
        control<QTabWidget>("pc_SearchKind")->setCurrentIndex(1);
        typeInto(control<QLineEdit>("etCode"), code);
        click(control<QPushButton>("BitBtn1"));
        // Fits only orders the list shows. An assertion here leaves this helper, not the calling
        // test, which goes on.
        ASSERT_EQ(tree()->model()->rowCount(), 1) << code.toStdString();
        select(0);
        ASSERT_EQ(form->GetSelectedOrderInfo()->OrderCode, code);
    }
    // The detailed search over every order created from `fromDays` days ago on.
    void searchCreatedSince(int fromDays, const char* status = nullptr) {
        control<QTabWidget>("pc_SearchKind")->setCurrentIndex(0);
        auto* define = control<QComboBox>("cbSeachTimeDefine");
        // Setting the index from code does not emit activated(), which Qt sends for a user's
        // choice. It is emitted by hand on the next line so that the screen reacts as it would to
        // the operator.
        define->setCurrentIndex(define->findText(QStringLiteral("自定义")));
        emit define->activated(define->currentIndex());
        control<QDateEdit>("dtpBeginOrderDate")->setDate(QDate::currentDate().addDays(-fromDays));
        control<QTimeEdit>("dtpBeginOrderTime")->setTime(QTime(0, 0));
        // The window ends tomorrow at 23:59:59, so orders made today are inside it whatever the
        // hour.
        control<QDateEdit>("dtpEndOrderDate")->setDate(QDate::currentDate().addDays(1));
        control<QTimeEdit>("dtpEndOrderTime")->setTime(QTime(23, 59, 59));
        // Without a status the combo box keeps what it shows.
        if (status) {
            auto* box = control<QComboBox>("cbOrderStatus");
            box->setCurrentIndex(box->findText(QString::fromUtf8(status)));
        }
        click(control<QPushButton>("BitBtn1"));
    }
    // Negative when the order is not in the list.
    int rowOf(const QString& code) const { return form->ResultModel().FindOrder(code); }

    // Order codes straight from the tables.
    QStringList orders(const QString& where) {
        const QString sql =
            QStringLiteral(
                "select o.ORDERCODE from QEL_ORDER_SHOW o left join QEL_ORDER_CLIENT_SHOW"
                " c on c.NODECODE = o.NODECODE and c.ORDERCODE = o.ORDERCODE where"
                " o.SEATCOUNT > 0 and %1 order by o.ORDERCODE")
                .arg(where);
        // The condition may use the aliases o and c. The left join keeps orders without a customer
        // row, and the sorting makes the first code the same at each run on the same data.
        return firstColumn(database.db(), sql);
    }
    QString anOrder(const QString& where) {
        const QStringList codes = orders(where);
        // An EXPECT, because a method that returns a value cannot use ASSERT. With no match the
        // failure is recorded and an empty code is returned.
        EXPECT_FALSE(codes.isEmpty()) << "the demo has an order where " << where.toStdString();
        return codes.value(0);
    }
    QVariant value(const QString& sql) { return scalar(database.db(), sql); }
    void exec(const QString& sql) {
        QSqlQuery q(database.db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    // Read from the table, so it tells what was stored even when the list still shows an older
    // state.
    QString status(const QString& order) {
        return value(QStringLiteral("select ORDERSTATUS from QEL_ORDER_SHOW where ORDERCODE = '%1'")
                         .arg(order))
            .toString();
    }
    // Counts the seats that carry the order's number; a cancelled order holds none.
    int seatsHeld(const QString& order) {
        return value(QStringLiteral("select count(*) from QEL_SEAT_SHOW where ORDERCODE = '%1'")
                         .arg(order))
            .toInt();
    }

    // Members are destroyed in reverse order, and the QPointer does not own the screen: TearDown
    // has to delete it while the others live.
    ProgramFolder folder;
    TestDatabase database;
    MessageRecorder messages;
    QPointer<TUIOrderHandler> form;
};

// A ready-made condition on alias o, shared by the tests that need shows whose orders may be both
// taken and cancelled.
const char* const kOwnFutureShows =
    "o.PRODUCTCODE in ('PD000005','PD000006','PD000007','PD000008')";

TEST_F(OrderDeskActions, OnlyOpenOrdersOfAShowTheChecksAllowMayBeTakenOrCancelled) {
    struct Case {
        const char* name;
        QString where;
        bool take;
        bool cancel;
        const char* whyNot = ""; // what a disabled action's tool tip says
    };
    const QString own = QLatin1String(kOwnFutureShows);
    // Each row gives a condition, then the expected answers for taking and for cancelling. The
    // order of another organisation's show may be taken but not cancelled, which proves that the
    // two answers are read separately.
    const std::vector<Case> cases = {
        {"unhandled", own + " and o.ORDERSTATUS = 'B'", true, true},
        {"paid", own + " and o.ORDERSTATUS = 'R' and o.ORDERFROM = '2'", true, true},
        {"online unhandled", own + " and o.ORDERSTATUS = 'N' and o.ORDERFROM = '3'", true, true},
        {"collected", own + " and o.ORDERSTATUS = 'A'", false, false, "订单已提票"},
        {"cancelled", own + " and o.ORDERSTATUS = 'C'", false, false, "订单已取消"},
        {"another organisation's show", "o.PRODUCTCODE = 'PD000009' and o.ORDERSTATUS = 'B'", true,
         false, "没有这场演出的取消订单权限"},
        {"played", "o.PRODUCTCODE = 'PD000001' and o.ORDERSTATUS = 'A'", false, false,
         "订单已提票"},
    };
    // One screen serves all rows, so the checks cached for a show in one row are used again in
    // later ones.
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        find(anOrder(c.where));
        EXPECT_EQ(enabled("act_OrderHandler"), c.take);
        EXPECT_EQ(enabled("act_CancelOrder"), c.cancel);
        // The buttons must follow their actions, since the clerk clicks these.
        EXPECT_EQ(control<QPushButton>("btnOrderHandler")->isEnabled(), c.take);
        EXPECT_EQ(control<QPushButton>("btnCancelOrder")->isEnabled(), c.cancel);
        // The clerk sees why in the tool tip, and the key of the action.
        const Action* off = action(c.take ? "act_CancelOrder" : "act_OrderHandler");
        // The action looked at is the disabled one: cancel when taking is allowed, otherwise take.
        // When both are allowed it is cancel, and its reason must be empty.
        EXPECT_EQ(off->whyNot(), QString::fromUtf8(c.whyNot));
        // Skipped when both are allowed, as every text contains the empty reason and the check
        // would prove nothing.
        if (!c.take || !c.cancel) {
            EXPECT_TRUE(off->toolTip().contains(QString::fromUtf8(c.whyNot)));
        }
        EXPECT_TRUE(
            action("act_OrderHandler")->toolTip().startsWith(QStringLiteral("订单取票 (F5)")));
    }
    // An order the checks would allow, but of a show that played: its state is not
    // enough.
    const QString past = anOrder("o.PRODUCTCODE = 'PD000001' and o.ORDERSTATUS = 'A'");
    // Reopened in the table before the search, so the screen reads it as open. The earlier row for
    // this show was a collected order and never reached the core, so no answer is cached and the
    // core is asked now.
    exec(QStringLiteral("update QEL_ORDER_SHOW set ORDERSTATUS = 'B' where ORDERCODE = '%1'")
             .arg(past));
    find(past);
    EXPECT_FALSE(enabled("act_OrderHandler"));
    EXPECT_FALSE(enabled("act_CancelOrder"));
}

TEST_F(OrderDeskActions, TakingTicketsCollectsTheOrderInItsDialogAndDropsIt) {
    // The ticket keys are put in the program folder before tickets are printed.
    saleticket::GenerateTicketKeys(folder.path());
    // Sends the tickets to a PDF file whatever printer is named. Like the other hooks, it works as
    // long as the variable lives.
    ScopedNamedPrinterHook tickets([&](QPrinter& printer, const QString&, const QString&) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.file("tickets.pdf"));
        return true;
    });
    // A member's statement may follow the tickets: not printed here.
    report::ScopedPrintDialogHook statements([](QPrinter&, QWidget*) { return false; });
    const QString order =
        anOrder(QLatin1String(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and o.ORDERFROM = '2'");
    open();
    find(order);
    ASSERT_TRUE(enabled("act_OrderHandler"));
    QString title;
    bool shippingListOffered = false;
    {
        // The operator must be in place before the click: the dialog is modal, so the click
        // returns only after it has closed. What has to be seen inside is copied into outer
        // variables for the checks below.
        DialogOperator collect([&](QDialog& d) {
            title = d.windowTitle();
            shippingListOffered = child<QPushButton>(&d, "btnPrintShippingList")->isEnabled();
            auto* modes = child<QComboBox>(&d, "cbPayMode");
            modes->setCurrentIndex(modes->findData("A"));
            click(child<QPushButton>(&d, "btnPrint"));
        });
        click(control<QPushButton>("btnOrderHandler"));
        EXPECT_EQ(collect.opened(), 1);
    }
    EXPECT_TRUE(title.startsWith(QStringLiteral("订单取票 ")));
    EXPECT_TRUE(shippingListOffered);
    // The table proves the order collected, and the empty list proves that the accepted dialog
    // removed the row.
    EXPECT_EQ(status(order), "A");
    EXPECT_EQ(tree()->model()->rowCount(), 0);
    EXPECT_EQ(messages.messagesOf(MessageKind::Error).size(), 0);

    // Closed without collecting: the order stays in the list.
    const QString other =
        anOrder(QLatin1String(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and o.ORDERFROM = '2'");
    // The same condition now yields a different order, because the first one has left state "B".
    find(other);
    {
        // Closing is not acceptance, so neither the row nor the stored state may change.
        DialogOperator close([&](QDialog& d) { click(child<QPushButton>(&d, "btnClose")); });
        click(control<QPushButton>("btnOrderHandler"));
    }
    EXPECT_EQ(tree()->model()->rowCount(), 1);
    EXPECT_EQ(status(other), "B");
}

TEST_F(OrderDeskActions, TheChecksAreAskedOncePerShowAndKeptWhileTheScreenLives) {
    open();
    searchCreatedSince(60, "未处理");
    const QStringList six = orders("o.PRODUCTCODE = 'PD000006' and o.ORDERSTATUS = 'B' and"
                                   " o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y'");
    // Two orders of one show are needed: the first selection asks the core, the second has to
    // manage with the cached answer.
    ASSERT_GE(six.size(), 2);
    ASSERT_GE(rowOf(six[0]), 0);
    ASSERT_GE(rowOf(six[1]), 0);
    select(rowOf(six[0]));
    saveScreenshot(form, "orderdesk-actions");
    EXPECT_TRUE(action("act_OrderHandler")->isEnabled());
    // The search may list many shows, but only the selected order's show has been asked about.
    EXPECT_EQ(form->CanOrderHandlerList().Count(), 1);
    // Were the core asked again, it would now refuse: the screen does not ask.
    exec("update QEL_PRODUCT set STATUS = 3 where PRODUCTCODE = 'PD000006'");
    select(rowOf(six[1]));
    EXPECT_TRUE(action("act_OrderHandler")->isEnabled());
    EXPECT_TRUE(action("act_CancelOrder")->isEnabled());
    EXPECT_EQ(form->CanOrderHandlerList().Count(), 1);
    const QString other = orders("o.PRODUCTCODE = 'PD000007' and o.ORDERSTATUS = 'B' and"
                                 " o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y'")
                              .value(0);
    // If the query above found nothing, the code is empty and no row matches, so the test stops
    // here before a wrong row is selected.
    ASSERT_GE(rowOf(other), 0);
    select(rowOf(other));
    // A show not met before adds an entry; the one of the first show must survive it.
    EXPECT_EQ(form->CanOrderHandlerList().Count(), 2);
    ASSERT_NE(form->CanOrderHandlerList().Find("PD000006"), nullptr);
    EXPECT_TRUE(form->CanOrderHandlerList().Find("PD000006")->CanHandle);
}

TEST_F(OrderDeskActions, CancelAsksFirstThenCancelsThroughTheCore) {
    open();
    const QString order =
        anOrder(QLatin1String(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and o.ORDERFROM = '2'");
    const int seats = seatsHeld(order);
    ASSERT_GT(seats, 0);
    find(order);

    messages.queueAnswer(kMessageNo);
    click(control<QPushButton>("btnCancelOrder"));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0],
              (Message{MessageKind::Confirm, QStringLiteral("确认取消当前所选订单？"),
                       QStringLiteral("请确认")}));
    EXPECT_EQ(status(order), "B");
    EXPECT_EQ(seatsHeld(order), seats);
    EXPECT_EQ(tree()->model()->rowCount(), 1);

    messages.clear();
    messages.queueAnswer(kMessageYes);
    click(control<QPushButton>("btnCancelOrder"));
    EXPECT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(status(order), "C");
    EXPECT_EQ(seatsHeld(order), 0);
    EXPECT_EQ(tree()->model()->rowCount(), 0);
    EXPECT_EQ(form->SeatTotal(), 0);
}

TEST_F(OrderDeskActions, ACancelTheServerRefusesKeepsTheOrderAndSaysWhy) {
    open();
    const QString order =
        anOrder(QLatin1String(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and o.ORDERFROM = '2'");
    find(order);
    ASSERT_TRUE(enabled("act_CancelOrder"));
    // Another workstation cancelled it meanwhile; the screen still offers it.
    exec(QStringLiteral("update QEL_ORDER_SHOW set ORDERSTATUS = 'C' where ORDERCODE = '%1'")
             .arg(order));
    messages.queueAnswer(kMessageYes);
    click(control<QPushButton>("btnCancelOrder"));
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[1],
              (Message{MessageKind::Error, QStringLiteral("订单已被取消，不能重复取消！"),
                       QStringLiteral("错误")}));
    EXPECT_EQ(tree()->model()->rowCount(), 1);

    // The operation refuses an order its show's checks refuse, whatever calls it.
    messages.clear();
    const QString foreign = anOrder("o.PRODUCTCODE = 'PD000009' and o.ORDERSTATUS = 'B'");
    find(foreign);
    form->CancelSelectedOrder();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text,
              QStringLiteral("演出不属于本单位，本单位不能取消该演出的订单！"));
    EXPECT_EQ(status(foreign), "B");
}

TEST_F(OrderDeskActions, TheStatementOfACollectedMembersOrderIsRecordedAndPrinted) {
    // The four orders cover the statement's rule: collected with a member, collected online with a
    // pay mode that prints, collected with neither, and a member's order still open. MEMBERID
    // counts as no member both when null and when -1.
    const QString member = anOrder("o.ORDERSTATUS = 'A' and o.MEMBERID > 0 and o.ORDERFROM = '2'");
    const QString online =
        anOrder("o.ORDERSTATUS = 'A' and o.ORDERFROM = '3' and "
                "(o.MEMBERID is null or o.MEMBERID = -1) and o.PAYMODECODE = 'G'");
    const QString plain = anOrder("o.ORDERSTATUS = 'A' and o.ORDERFROM = '2' and "
                                  "(o.MEMBERID is null or o.MEMBERID = -1)");
    const QString open_ = anOrder("o.ORDERSTATUS = 'B' and o.MEMBERID > 0");
    open();
    find(plain);
    EXPECT_FALSE(enabled("act_PrintNote"));
    find(online);
    EXPECT_TRUE(enabled("act_PrintNote"));
    // No order chosen: the state stays as it was.
    tree()->selectionModel()->clearSelection();
    // The state left over is that of the online order, so it is still enabled although nothing is
    // selected.
    EXPECT_TRUE(enabled("act_PrintNote"));
    find(open_);
    EXPECT_FALSE(enabled("act_PrintNote"));
    // Run directly on the open order, to see the method refuse with an error of its own.
    form->PrintNote();
    EXPECT_EQ(messages.messagesOf(MessageKind::Error).size(), 1);
    messages.clear();

    find(member);
    ASSERT_TRUE(enabled("act_PrintNote"));
    const QString pdf = folder.file("statement.pdf");
    // Stands in for the print dialog: true accepts it after the output was turned to a PDF file,
    // false would decline.
    report::ScopedPrintDialogHook hook([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    action("act_PrintNote")->execute();
    EXPECT_TRUE(messages.isEmpty()) << messages.messages().value(0).text.toStdString();

    // The record the member system keeps, and the page the customer gets.
    QSqlQuery q(database.db());
    ASSERT_TRUE(
        q.exec(QStringLiteral("select p.MEMBERID, p.ISMEMBER, p.RECEIVABLES, p.PRODUCTNAME,"
                              " p.ORDERSOURCE, o.MEMBERID, o.RECEIVABLES, r.CNAME from"
                              " QEL_MEMBER_PURCHASE p join QEL_ORDER_SHOW o on o.ORDERCODE ="
                              " p.ORDERCODE join QEL_PRODUCT r on r.PRODUCTCODE = o.PRODUCTCODE"
                              " where p.ORDERCODE = '%1'")
                   .arg(member)));
    // Columns 0 to 4 come from the purchase record, 5 to 7 from the order and its show. So 0 is
    // compared with 5, 2 with 6 and 3 with 7.
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), q.value(5).toInt());
    EXPECT_EQ(q.value(1).toString(), "Y");
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), q.value(6).toDouble());
    EXPECT_EQ(q.value(3).toString(), q.value(7).toString());
    EXPECT_EQ(q.value(4).toString(), "O");
    const QString tickets =
        value(QStringLiteral("select sum(SEATAMOUNT) from QEL_MEMBER_PURCHASE_TICKET"
                             " where ORDERCODE = '%1'")
                  .arg(member))
            .toString();
    const QString seats =
        value(QStringLiteral("select sum(SEATAMOUNT) from QEL_ORDER_DISCOUNT_SHOW where ORDERCODE ="
                             " '%1' and SEATAMOUNT > 0")
                  .arg(member))
            .toString();
    // The number of tickets recorded for the member must equal the number of seats in the order's
    // price rows.
    EXPECT_EQ(tickets, seats);
    // Asserted first, since the lines can only be read from a page that was written.
    ASSERT_TRUE(QFile::exists(pdf));
    const QStringList lines = pdfLines(pdf);
    expectLinesInOrder(lines,
                       {"对帐单", "订单号：" + member, q.value(7).toString(), "合计 " + seats});
}

TEST_F(OrderDeskActions, TheShippingListGoesToTheConfiguredPrinter) {
    // An order over three price levels (made so: its seats in three levels).
    const QString order =
        anOrder(QLatin1String(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and o.SEATCOUNT >= 3");
    QSqlQuery seats(database.db());
    ASSERT_TRUE(
        seats.exec(QStringLiteral("select SEATCODE from QEL_SEAT_SHOW where ORDERCODE = '%1'"
                                  " order by SEATCODE")
                       .arg(order)));
    QStringList codes;
    while (seats.next())
        codes << seats.value(0).toString();
    // The old price rows are removed so that the three inserted below are the only ones.
    exec(QStringLiteral("delete from QEL_ORDER_DISCOUNT_SHOW where ORDERCODE = '%1'").arg(order));
    for (int i = 0; i < codes.size(); ++i) {
        // The first seat gets level 1, the second level 2 and the others level 3: five seats
        // become 1, 2, 3, 3, 3.
        const int level = std::min(i, 2) + 1;
        exec(QStringLiteral("update QEL_SEAT_SHOW set PRICELEVEL = '%1' where SEATCODE = %2")
                 .arg(level)
                 .arg(codes[i]));
    }
    // The seats left for level 3, at least one since the order has three or more. With five seats
    // that is 3, and the total is 880 + 680.5 + 840 = 2400.5.
    const int rest = int(codes.size()) - 2;
    exec(QStringLiteral("insert into QEL_ORDER_DISCOUNT_SHOW (NODECODE, ORDERCODE, PRICELEVEL,"
                        " SEATAMOUNT, PRICE, TICKETPRICE, DISCOUNT, TOTALPRICE) values"
                        " ('01', '%1', '1', 1, 880, 880, 100, 880),"
                        " ('01', '%1', '2', 1, 680.5, 680.5, 100, 680.5),"
                        " ('01', '%1', '3', %2, 280, 280, 100, %3)")
             .arg(order)
             .arg(rest)
             .arg(280 * rest));
    // No mobile: the telephone is the number to call.
    exec(QStringLiteral("update QEL_ORDER_CLIENT_SHOW set CELLPHONE = NULL, TEL = '010-12345678'"
                        " where ORDERCODE = '%1'")
             .arg(order));

    // Opened after the tables were prepared, so the order is read with its new prices and
    // telephone.
    open();
    find(order);
    ASSERT_TRUE(enabled("act_PrintShippingList"));
    // No printer set up yet.
    action("act_PrintShippingList")->execute();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("请先设置配送单打印机名称！"));
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("操作提示"));
    messages.clear();

    // Saved while the screen is open: the next print must pick the name up without reopening.
    SavePrinterNameToConfigFile(QStringLiteral("配送单打印机"));
    QStringList printed;
    ScopedNamedPrinterHook printers([&](QPrinter& printer, const QString& name, const QString&) {
        // Any other name is declined, so a page in the file proves that the configured name
        // reached the printing.
        if (name != QStringLiteral("配送单打印机"))
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.file("shipping.pdf"));
        printed << printer.outputFileName();
        return true;
    });
    action("act_PrintShippingList")->execute();
    EXPECT_TRUE(messages.isEmpty()) << messages.messages().value(0).text.toStdString();
    ASSERT_EQ(printed.size(), 1);

    // The dataset keeps the order last printed, which lets the fields be checked apart from the
    // page.
    ClientDataSet& list = form->RpOrderShipping();
    ASSERT_EQ(list.RecordCount(), 1);
    list.First();
    const TodrHOrderInfoRecord& o = *form->GetSelectedOrderInfo();
    const QString items = list.FieldByName("ItemsInfo").AsString();
    EXPECT_EQ(items, o.ProductHappenTime.toString("MM月dd日") + "《" + o.ProductName + "》" +
                         "\r\n880×1 680.5×1 \r\n280×" + QString::number(rest) + " ");
    // Three items at two to a line make two lines, each begun by one break.
    EXPECT_EQ(items.count("\r\n"), 2);
    EXPECT_EQ(list.FieldByName("CustomerPhone").AsString(), "010-12345678");
    EXPECT_DOUBLE_EQ(list.FieldByName("TotalPrice").AsFloat(), 880 + 680.5 + 280 * rest);
    EXPECT_EQ(list.FieldByName("ShippingUser").AsString(), QStringLiteral("演示操作员"));
    EXPECT_EQ(list.FieldByName("OrderFrom").AsString(), o.OrderFrom.Name);
    // The same values once more, now as they appear on the printed page.
    expectLinesInOrder(pdfLines(printed[0]),
                       {"配送单", "订单号： " + order, "联系电话： 010-12345678", "880×1 680.5×1",
                        QStringLiteral("280×%1").arg(rest)});
}

TEST_F(OrderDeskActions, ACallCentreOrdersCustomerIsChangedOnlyByWhoBookedIt) {
    const QString mine = anOrder("o.ORDERFROM = '2' and o.CREATEUSER = 'demo'");
    const QString theirs = anOrder("o.ORDERFROM = '2' and o.CREATEUSER = 'lina'");
    const QString online = anOrder("o.ORDERFROM = '3'");
    open();
    find(theirs);
    EXPECT_FALSE(enabled("act_ModifiyOrderCustomerInfo"));
    int dialogs = 0;
    {
        // Counts any dialog that opens; the refusal must come before one does.
        DialogOperator op([&](QDialog&) { ++dialogs; });
        form->ModifySelectedOrderCustomerInfo();
    }
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(messages.messagesOf(MessageKind::Error).size(), 1);
    messages.clear();

    find(online);
    // An order from source "3" is free to change whoever created it.
    EXPECT_TRUE(enabled("act_ModifiyOrderCustomerInfo"));
    find(mine);
    ASSERT_TRUE(enabled("act_ModifiyOrderCustomerInfo"));
    {
        // Works the real dialog: types a new mobile number and saves, all before execute returns.
        DialogOperator op([&](QDialog& d) {
            ++dialogs;
            typeInto(child<QLineEdit>(&d, "etCellPhoneNumber"), "13911112222");
            click(child<QPushButton>(&d, "bnSave"));
        });
        action("act_ModifiyOrderCustomerInfo")->execute();
    }
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.messages().value(0).text.toStdString();
    // Checked in two places: here in the table, and below in the record the list holds, so the
    // screen is current without a new search.
    EXPECT_EQ(value(QStringLiteral("select CELLPHONE from QEL_ORDER_CLIENT_SHOW where ORDERCODE ="
                                   " '%1'")
                        .arg(mine))
                  .toString(),
              "13911112222");
    EXPECT_EQ(form->GetSelectedOrderInfo()->CustomerCellPhone, "13911112222");
}

TEST_F(OrderDeskActions, TheExportWritesTheWholeSearchIntoAWorkbook) {
    open();
    QStringList chosen;
    ScopedFileDialogHook files([&](const FileDialogRequest& request) {
        EXPECT_EQ(request.kind, FileDialogKind::Save);
        EXPECT_EQ(request.filter, QStringLiteral("电子表格 (*.xlsx)"));
        return chosen.isEmpty() ? QString() : chosen.takeFirst();
    });
    const auto lastMessage = [&] {
        EXPECT_EQ(messages.messages().size(), 1);
        const QString text = messages.messages().value(0).text;
        messages.clear();
        return text;
    };

    // Nothing found: nothing to export.
    find(anOrder("o.ORDERSTATUS = 'B'"));
    typeInto(control<QLineEdit>("etCode"), "99999999");
    click(control<QPushButton>("BitBtn1"));
    EXPECT_FALSE(enabled("act_ExportExcel"));
    form->ExportExcel();
    EXPECT_EQ(lastMessage(), QStringLiteral("数据为空，不转换为Excel。"));

    // A call-centre order in state "N" is never listed, but it is in what was found.
    const QString hidden = anOrder("o.ORDERFROM = '2' and o.ORDERSTATUS = 'N'");
    // The amount goes out as the desk shows it: two decimals at most.
    exec(QStringLiteral("update QEL_ORDER_SHOW set RECEIVABLES = 180.456 where ORDERCODE = '%1'")
             .arg(hidden));
    typeInto(control<QLineEdit>("etCode"), hidden);
    click(control<QPushButton>("BitBtn1"));
    EXPECT_EQ(tree()->model()->rowCount(), 0);
    chosen << folder.file("hidden.xlsx");
    form->ExportExcel();
    EXPECT_EQ(lastMessage(), QStringLiteral("数据转换成excel文档成功！"));
    const QList<WorkbookSheet> one = readWorkbook(folder.file("hidden.xlsx"));
    ASSERT_EQ(one.size(), 1);
    ASSERT_EQ(one[0].rows.size(), 2);
    EXPECT_EQ(one[0].rows[1][0], hidden);
    QSqlQuery q(database.db());
    ASSERT_TRUE(
        q.exec(QStringLiteral("select p.HAPPENTIME, o.CREATETIME, o.RECEIVABLES, o.SEATCOUNT"
                              " from QEL_ORDER_SHOW o join QEL_PRODUCT p on p.PRODUCTCODE ="
                              " o.PRODUCTCODE where o.ORDERCODE = '%1'")
                   .arg(hidden)));
    ASSERT_TRUE(q.next());
    const QVariantList& row = one[0].rows[1];
    EXPECT_EQ(row[4], q.value(0).toString()); // text "yyyy-mm-dd hh:nn:ss"
    EXPECT_EQ(row[9], q.value(1).toString());
    EXPECT_EQ(row[7], QVariant(180.46));
    EXPECT_EQ(row[6], QVariant(q.value(3).toDouble()));
    EXPECT_EQ(row[16], QVariant()); // not handled: no handler time
    EXPECT_EQ(row[19], QStringLiteral("呼叫中心订单"));

    // A workbook that cannot take its name is a failure, a folder that is not there
    // an error with its reason; neither leaves a temporary file behind.
    ASSERT_TRUE(QDir(folder.path()).mkdir("taken.xlsx"));
    chosen << folder.file("taken.xlsx");
    form->ExportExcel();
    EXPECT_EQ(lastMessage(), QStringLiteral("数据转换成excel文档失败！"));
    chosen << folder.file("missing/hidden.xlsx");
    form->ExportExcel();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("错误"));
    const QString why = lastMessage();
    EXPECT_TRUE(why.startsWith(QStringLiteral("数据转换成excel文档时出错,原因如下: ")));
    EXPECT_GT(why.size(), QStringLiteral("数据转换成excel文档时出错,原因如下: ").size());
    EXPECT_EQ(QDir(folder.path()).entryList({".~*"}, QDir::Files | QDir::Hidden), QStringList());

    // A detailed search, exported from the button: every order found, in a file
    // named without its extension.
    searchCreatedSince(120, "已提票");
    ASSERT_TRUE(enabled("act_ExportExcel"));
    action("act_ExportExcel")->execute();
    EXPECT_EQ(lastMessage(), QStringLiteral("没有指定保存文件!"));
    chosen << folder.file("订单");
    action("act_ExportExcel")->execute();
    EXPECT_EQ(messages.messages().value(0).title, QStringLiteral("操作提示"));
    EXPECT_EQ(lastMessage(), QStringLiteral("数据转换成excel文档成功！"));

    const QList<WorkbookSheet> book = readWorkbook(folder.file("订单.xlsx"));
    ASSERT_EQ(book.size(), 1);
    const WorkbookSheet& sheet = book[0];
    QStringList header;
    for (const QVariant& v : sheet.rows.value(0))
        header << v.toString();
    EXPECT_EQ(header.join('|'),
              QStringLiteral("订单编号|发票抬头|演出名称|演出剧场|演出时间|销售政策|座位数量|"
                             "应收金额|预定操作员|预定时间|顾客姓名|顾客手机|配送备注|顾客电话|"
                             "配送地址|订单处理人|订单处理时间|证件类型|证件号码|订单来源|"
                             "顾客类型|配送方式|支付方式"));
    EXPECT_EQ(sheet.headerFont.name, "Arial");
    EXPECT_TRUE(sheet.headerFont.bold);
    EXPECT_EQ(sheet.detailFont.size, 13);
    EXPECT_EQ(sheet.widths.size(), header.size());
    const QStringList expected = orders(
        QStringLiteral("o.ORDERFROM = '2' and o.SYSTEMBOOKING = 'Y' and o.ORDERSTATUS = 'A'"
                       " and o.CREATETIME >= '%1 00:00:00' and o.CREATETIME <= '%2 23:59:59'")
            .arg(QDate::currentDate().addDays(-120).toString(Qt::ISODate),
                 QDate::currentDate().addDays(1).toString(Qt::ISODate)));
    QStringList exported;
    for (int r = 1; r < sheet.rows.size(); ++r) {
        exported << sheet.rows[r][0].toString();
        // Collected: the handler's time is text like the others.
        EXPECT_EQ(sheet.rows[r][16].toString().size(), 19)
            << sheet.rows[r][0].toString().toStdString();
    }
    exported.sort();
    EXPECT_EQ(exported, expected);
}

TEST_F(OrderDeskActions, AnExportWithoutTheRightIsRefusedByTheExportItself) {
    // This operator has no export right.
    open("lina");
    searchCreatedSince(120);
    // With rows in the list, the disabled action can only be due to the missing right, not to an
    // empty result.
    ASSERT_GT(tree()->model()->rowCount(), 0);
    EXPECT_FALSE(enabled("act_ExportExcel"));
    int asked = 0;
    // Would supply a valid path if asked, so the absence of a file shows that the export stopped
    // at the right and not at the dialog.
    ScopedFileDialogHook files([&](const FileDialogRequest&) {
        ++asked;
        return folder.file("lina.xlsx");
    });
    form->ExportExcel();
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_FALSE(QFile::exists(folder.file("lina.xlsx")));
}

} // namespace

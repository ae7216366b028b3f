// "订单取票" and "纠错-打印出票" driven as the operator drives them, with scripted
// answers to every question, on the demo node; after each the order, its payment,
// its printed seats and the member's balance are read from the tables.

#include "core/datetimetext.h"
#include "core/errors.h"
#include "outside/member/memberagent.h"
#include "outside/member/membertypes.h"
#include "outside/saleticket/ticketface.h"
#include "outside/saleticket/ticketsign.h"
#include "pdftext.h"
#include "privileges/usysprivilegebase.h"
#include "testsupport/printqstring.h"
#include "testsupport/screentest.h"
#include "testsupport/snapinscreentest.h"
#include "testsupport/testsupport.h"
#include "ui/actionlist.h"
#include "ui/recordingmessagesink.h"
#include "ui/uiseams.h"
#include "Uorderhandlercommon.h"
#include "Uuiorderhandlerprop.h"
#include "vreport.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTreeWidget>

using namespace qel;
using namespace qel::orderdesk;
using namespace qel::test;

namespace {

// The column carries the alias o, so this text only fits a query that names the order table that
// way, as anOrder() does.
const char* const kOwnFutureShows =
    "o.PRODUCTCODE in ('PD000005','PD000006','PD000007','PD000008')";

// A sink that records every box and lets the test look around while one is up.
class WatchingSink : public RecordingMessageSink {
public:
    std::function<void(const QString& text)> onShow;
    void show(MessageKind kind, const QString& text, const QString& title) override {
        // The box is recorded before the callback runs, so the callback finds it in the list
        // already. It runs inside the code that showed the box, which lets a test look at a dialog
        // in the middle of a print.
        RecordingMessageSink::show(kind, text, title);
        if (onShow)
            onShow(text);
    }
};

// Holds what a collection needs: program folder, demo database, rights, message sink and printer
// hooks. The order of the members matters, since they are destroyed from the last to the first and
// the hooks and the dialog use those declared above them.
class OrderCollect : public ::testing::Test {
protected:
    void SetUp() override {
        database.connectORB();
        // The keys have to be in the program folder before an order is collected. Without the
        // secret one the dialog refuses before it takes money, which the last test relies on.
        saleticket::GenerateTicketKeys(home.path());
        QFile::copy(QStringLiteral(MEMBER_TEMPLATE_DIR "/") + member::kStatementTemplate,
                    home.file(member::kStatementTemplate));
        _odrHContext = userLogin(database.db(), "demo");
        // The member unit keeps a context of its own, so the login has to be handed to it as well.
        member::_QELContext = _odrHContext;
        // As the desk registers its rights for the order-source names.
        privileges.InitialGetPrivileges(_odrHContext.AsString(), "2");
        SPOrderHandler = &privileges;
    }
    void TearDown() override {
        // The global pointer refers to a member of this fixture and has to be cleared before that
        // is destroyed. The dialog goes next, and its pending events are worked off before the
        // units it uses are shut down.
        SPOrderHandler = nullptr;
        dialog.reset();
        settle();
        FinalizeOrderUnits();
        member::ResetCertificateTypes_KRV();
    }

    // Returns the matching order with the lowest code. A settled order no longer matches a
    // condition on status 'B', so asking again with the same condition gives the next one. If
    // nothing matches, the failure is recorded and an empty text is returned, because ASSERT
    // cannot be used in a function that returns a value.
    QString anOrder(const QString& where) {
        QSqlQuery q(database.db());
        const QString sql = "select o.ORDERCODE from QEL_ORDER_SHOW o where o.SEATCOUNT > 0 and " +
                            where + " order by o.ORDERCODE";
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        EXPECT_TRUE(q.next()) << "the demo has an order where " << where.toStdString();
        return q.value(0).toString();
    }
    QVariant value(const QString& sql) { return scalar(database.db(), sql); }
    int count(const QString& sql) { return value(sql).toInt(); }
    void exec(const QString& sql) {
        QSqlQuery q(database.db());
        // ASSERT leaves only this helper: after a failed statement the test is marked as failed
        // but runs on.
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    QString status(const QString& order) {
        return value("select ORDERSTATUS from QEL_ORDER_SHOW where ORDERCODE = '" + order + "'")
            .toString();
    }
    int payments(const QString& order) {
        return count("select count(*) from QEL_ORDER_PAY where ORDERCODE = '" + order + "'");
    }
    int printed(const QString& order) {
        return count("select count(*) from QEL_TICKET_PRINT where ORDERCODE = '" + order + "'");
    }
    double balance(const QString& member) {
        return value("select BALANCE from QEL_MEMBER where MEMBERID = " + member).toDouble();
    }
    // Nothing was charged: the order open, no payment, no ticket.
    void expectNothingCharged(const QString& order) {
        // Status "A" is what the tests find on an order once it is collected. Status, payments and
        // tickets are checked separately, so a settlement that stopped halfway shows up too.
        EXPECT_NE(status(order), "A");
        EXPECT_EQ(payments(order), 0);
        EXPECT_EQ(printed(order), 0);
    }

    // Opens the dialog on the order as the desk does (the record the desk's search
    // made, handed over before the dialog is shown).
    void open(const QString& code) {
        auto found = odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(code);
        ASSERT_EQ(found->Count(), 1) << code.toStdString();
        record = found->GetCloneItems(0);
        dialog = std::make_unique<TUIOrderHandlerProp>();
        dialog->SetOrderInfo(record.get());
        dialog->SetConnectKpxByDB(connectKpx);
        dialog->show();
        settle();
    }
    template <class T> T* control(const char* name) const {
        return child<T>(dialog.get(), QString::fromLatin1(name));
    }
    void choosePayMode(const QString& code) {
        auto* box = control<QComboBox>("cbPayMode");
        // Looks the mode up by its code in the item data, so the tests do not depend on the
        // display names or their order.
        const int at = box->findData(code);
        ASSERT_GE(at, 0) << code.toStdString();
        box->setCurrentIndex(at);
    }
    void collect() {
        // The buttons take their enabled state from the update handlers of their actions. Running
        // these by hand first makes sure the click does not meet a button still disabled from an
        // earlier state.
        child<ActionList>(dialog.get(), "ActionList1")->updateAll();
        click(control<QPushButton>("btnPrint"));
        settle();
    }
    QString label(const char* name) const { return control<QLabel>(name)->text(); }

    ProgramFolder home;
    TestDatabase database;
    TSPOrderHandler privileges;
    WatchingSink messages;
    ScopedMessageSink sinkScope{messages};
    QString connectKpx = "N";
    // Declared before the dialog, and so destroyed after it, because the dialog keeps only a plain
    // pointer to this record.
    std::unique_ptr<TodrHOrderInfoRecord> record;
    std::unique_ptr<TUIOrderHandlerProp> dialog;
    QStringList ticketFiles;
    // Sends the tickets to PDF files that a test can count pages in. The number comes from the
    // list before the new name is added, so the first print writes tickets0.pdf and the second
    // tickets1.pdf, and none overwrites another. Other printer names are turned down with false.
    ScopedNamedPrinterHook tickets{[this](QPrinter& printer, const QString& name, const QString&) {
        if (name != QString::fromUtf8(kPdfPrinterName))
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(
            home.file(QStringLiteral("tickets%1.pdf").arg(ticketFiles.size())));
        ticketFiles << printer.outputFileName();
        return true;
    }};
    // Answers the print dialog of the reports at once, so no test waits there for an operator.
    report::ScopedPrintDialogHook statements{[](QPrinter&, QWidget*) { return false; }};
};

TEST_F(OrderCollect, TheDialogShowsTheOrderAsTheDeskFoundIt) {
    // The prepaid amount must be above 0, or the total and the amount due would be equal and a
    // mix-up of the two labels would pass. With 300 receivable and 100 prepaid the labels read
    // 300.00, 100.00 and 200.00.
    const QString code =
        anOrder(QString(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and"
                                           " o.FOREBOOKMONEY > 0 and o.ORDERFROM = '2'");
    open(code);
    const TodrHOrderInfoRecord& o = *record;
    EXPECT_EQ(dialog->windowTitle(),
              "订单取票 " + o.ProductName + " " + o.ProductHappenTime.toString("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(label("lblHeader"), QStringLiteral("请操作员仔细确认以下信息，再出票！"));
    EXPECT_EQ(label("lblOrderCode"), "订单号：" + code);
    EXPECT_EQ(label("lblOrderTime"), "预订时间：" + o.OrderTime.toString("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(label("lblOrderFrom"), QStringLiteral("订单来源：呼叫中心订单"));
    EXPECT_EQ(label("lblTotalMoney"), QString::asprintf("总金额：%0.2f元", o.Receivables));
    EXPECT_EQ(label("lblForeBookMoney"), QString::asprintf("预付金额：%0.2f元", o.ForeBookMoney));
    EXPECT_EQ(label("lblReceivables"),
              QString::asprintf("应收金额：%0.2f元", o.Receivables - o.ForeBookMoney));
    EXPECT_EQ(label("lblSeatCount"), QStringLiteral("总张数：%1张").arg(o.SeatCount));
    EXPECT_EQ(label("lblCustomerName"), "姓名：" + o.CustomerName);
    EXPECT_EQ(label("lblShippingComment"), "配送单备注：" + o.ShippingComment);
    auto* seats = control<QTreeWidget>("vstSeatInfo");
    EXPECT_EQ(seats->topLevelItemCount(), o.SeatCount);
    // Captions and widths go into one text, so a single comparison covers the columns, their order
    // and their sizes.
    QStringList headers;
    for (int c = 0; c < seats->columnCount(); ++c)
        headers << seats->headerItem()->text(c) + ":" + QString::number(seats->columnWidth(c));
    EXPECT_EQ(headers.join(' '), "分区:200 楼层:100 排:100 座位号:246");
    // The pay modes of a call-centre order, the first chosen; on account asks for its
    // company, which is hidden otherwise.
    auto* modes = control<QComboBox>("cbPayMode");
    EXPECT_GT(modes->count(), 0);
    EXPECT_EQ(modes->currentIndex(), 0);
    EXPECT_TRUE(control<QComboBox>("DBLCB_CreditCompany")->isHidden());
    choosePayMode("G");
    EXPECT_FALSE(control<QComboBox>("DBLCB_CreditCompany")->isHidden());
    EXPECT_EQ(control<QComboBox>("DBLCB_CreditCompany")->count(), 2); // the owner's valid ones
    EXPECT_TRUE(control<QPushButton>("btnPrint")->isDefault());
    saveScreenshot(dialog.get(), "ordercollect");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(OrderCollect, ChecksStopBeforeAnythingIsCharged) {
    const QString plain = anOrder(QString(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and"
                                                             " o.ORDERFROM = '2'");
    const QString member = "update QEL_ORDER_SHOW set MEMBERID = %1, ISFEEMEMBER = 'Y' where"
                           " ORDERCODE = '" +
                           plain + "'";
    struct Case {
        const char* name;
        QString setup;
        const char* payMode;
        bool confirmed;                     // the member card's question answered Yes
        RecordingMessageSink::Message says; // the last box
    };
    const std::vector<Case> cases = {
        {"on account with no company to choose",
         "delete from QEL_CREDIT_COMPONY",
         "G",
         false,
         {MessageKind::Prompt, "支付方式选择挂账，请选择挂账公司！", "操作提示"}},
        {"the member card for a member id -2",
         member.arg(-2),
         "M",
         false,
         {MessageKind::Warning, "不是有效的储值会员，请选择其它的支付方式！", "警告"}},
        {"a member the member system does not know: no balance to pay from",
         member.arg(999999),
         "M",
         true,
         {MessageKind::Prompt, "会员系统中没有找到该会员，不能用会员卡付款！", "操作提示"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        exec(c.setup);
        open(plain);
        choosePayMode(c.payMode);
        if (c.confirmed)
            messages.queueAnswer(kMessageYes);
        collect();
        ASSERT_EQ(messages.messages().size(), c.confirmed ? 2 : 1);
        EXPECT_EQ(messages.messages().last(), c.says);
        EXPECT_TRUE(dialog->isVisible());
        expectNothingCharged(plain);
    }
}

// Takes one order through five attempts: declined, cash chosen instead, member system away,
// balance too low, balance sufficient. The first four must leave the order open, or the next would
// have nothing to collect.
TEST_F(OrderCollect, AMemberCardIsCheckedWheneverTheSettlementIsByCard) {
    const QString order =
        anOrder(QString(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and"
                                           " o.ISFEEMEMBER = 'Y' and o.PAYMODECODE = 'M'");
    const QString member =
        value("select MEMBERID from QEL_ORDER_SHOW where ORDERCODE = '" + order + "'").toString();
    // Far more than an order costs, so the refusals that follow cannot come from the balance.
    exec("update QEL_MEMBER set BALANCE = 99999 where MEMBERID = " + member);
    open(order);
    // A fee member's order opens with the card chosen.
    EXPECT_EQ(control<QComboBox>("cbPayMode")->currentData().toString(), "M");

    // Declined: nothing charged, the dialog stays.
    messages.queueAnswer(kMessageNo);
    collect();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text,
              QStringLiteral("消费将从会员卡里扣除金额，您确认要购买吗?"));
    EXPECT_TRUE(dialog->isVisible());
    expectNothingCharged(order);
    EXPECT_DOUBLE_EQ(balance(member), 99999);

    // Booked with the card, the operator picks cash: it is still the card, so it is
    // still asked.
    messages.clear();
    choosePayMode("A");
    messages.queueAnswer(kMessageNo);
    collect();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Confirm);
    expectNothingCharged(order);

    // The member system cannot be reached: its message, and no settlement with a
    // balance of 0.
    messages.clear();
    // Renaming the table makes the member query fail with a real database error, while the rows
    // stay intact for the later steps.
    exec("alter table QEL_MEMBER rename to QEL_MEMBER_AWAY");
    choosePayMode("M");
    collect();
    // No answer is queued this time, and the sink's own reply lets the collection go past the
    // question. So entry 0 is the question and entry 1 the failure.
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[1].text,
              QStringLiteral("网络故障，无法查询到会员卡里的金额，请与管理员联系！"));
    EXPECT_TRUE(dialog->isVisible());
    expectNothingCharged(order);
    exec("alter table QEL_MEMBER_AWAY rename to QEL_MEMBER");

    // A balance below what is due: the settlement itself refuses.
    messages.clear();
    exec("update QEL_MEMBER set BALANCE = 1 where MEMBERID = " + member);
    collect();
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[1].text,
              QStringLiteral("会员卡余额不足，请选择其它的支付方式！"));
    // Unlike the earlier refusals, this one closes the dialog. A QDialog's result is Rejected from
    // the start, so the visibility check on the next line is what proves the closing.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    expectNothingCharged(order);
    EXPECT_DOUBLE_EQ(balance(member), 1);

    // Enough: charged from the card.
    messages.clear();
    exec("update QEL_MEMBER set BALANCE = 99999 where MEMBERID = " + member);
    // The refused settlement closed the last dialog, so a new one is opened, with the order read
    // again.
    open(order);
    collect();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(status(order), "A");
    EXPECT_EQ(payments(order), 1);
    // Only what the prepayment leaves open is taken from the card: 300 receivable with 100 prepaid
    // turns 99999 into 99799. The comparison allows a small difference because the amounts are
    // floating-point.
    const double due = record->Receivables - record->ForeBookMoney;
    EXPECT_NEAR(balance(member), 99999 - due, 0.001);
    EXPECT_EQ(dialog->MemberInfo().MemberID, member);
}

TEST_F(OrderCollect, AFullPrintRecordsThePurchaseOnlyWhenTheSwitchIsOn) {
    struct Case {
        const char* name;
        const char* post;       // POSTMEMBERPURCHAINFO
        const char* connectKpx; // "Y": the member system is reached through its database
        bool recorded;
        bool nameValue; // sent as the name-value text, else as the record
    };
    for (const Case& c :
         {Case{"record form", "Y", "N", true, false}, Case{"name-value form", "Y", "Y", true, true},
          Case{"switch off", "N", "Y", false, false}}) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("update QEL_SYSINFO_SHOW set ISVALID = '%1' where CUSTOMMODULE ="
                            " 'POSTMEMBERPURCHAINFO'")
                 .arg(c.post));
        FinalizeOrderUnits();
        const QString order =
            anOrder(QString(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and o.ORDERFROM = '2' and"
                                               " o.MEMBERID > 0 and o.ISFEEMEMBER = 'N'");
        const int seats =
            count("select count(*) from QEL_SEAT_SHOW where ORDERCODE = '" + order + "'");
        messages.clear();
        bool printingWhileDone = false, closable = true;
        messages.onShow = [&](const QString& text) {
            if (text != QStringLiteral("打印完毕!"))
                return;
            printingWhileDone = dialog->Printing();
            closable = control<QPushButton>("btnClose")->isEnabled();
            dialog->close();
            dialog->reject();
            closable = closable || !dialog->isVisible();
        };
        connectKpx = c.connectKpx;
        const QString before = dateTimeText(QDateTime::currentDateTime().addSecs(-1));
        open(order);
        choosePayMode("A");
        collect();
        messages.onShow = nullptr;
        EXPECT_TRUE(printingWhileDone);
        EXPECT_FALSE(closable);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(label("lblPrompt"), QStringLiteral("打印完毕!"));
        EXPECT_EQ(control<QProgressBar>("pbPrint")->value(), seats);
        EXPECT_EQ(status(order), "A");
        EXPECT_GE(
            value("select ORDERHANDLERTIME from QEL_ORDER_SHOW where ORDERCODE = '" + order + "'")
                .toString(),
            before);
        EXPECT_TRUE(record->OrderHandlerTime.isValid());
        EXPECT_EQ(payments(order), 1);
        EXPECT_EQ(printed(order), seats);
        EXPECT_EQ(pdfPageCount(ticketFiles.last()), seats);
        const QString cash =
            value("select CNAME from QEL_PAYMODE where PAYMODECODE = 'A'").toString();
        // Either form: the operator who collected, the pay mode chosen, every ticket.
        EXPECT_EQ(count("select count(*) from QEL_MEMBER_PURCHASE where ORDERCODE = '" + order +
                        "' and OPERATOR = 'demo' and PAYMODENAME = '" + cash +
                        "' and ISMEMBER = 'Y' and ORDERSOURCE = 'O'"),
                  c.recorded ? 1 : 0);
        EXPECT_EQ(count("select sum(SEATAMOUNT) from QEL_MEMBER_PURCHASE_TICKET where ORDERCODE"
                        " = '" +
                        order + "'"),
                  c.recorded ? seats : 0);
        EXPECT_EQ(count("select count(*) from QEL_MEMBER_PURCHASE where ORDERCODE = '" + order +
                        "' and PURCHASETEXT like '%MC_OrderSource=O%'"),
                  c.nameValue ? 1 : 0);
        EXPECT_EQ(messages.messagesOf(MessageKind::Warning).size(), 0);
    }
}

TEST_F(OrderCollect, EnterCollectsAndTheCustomerCanBeCorrectedFirst) {
    const QString order =
        anOrder(QString(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and"
                                           " o.ORDERFROM = '2' and o.CREATEUSER = 'demo'");
    open(order);
    child<ActionList>(dialog.get(), "ActionList1")->updateAll();
    ASSERT_TRUE(control<QPushButton>("btnModifiyOrderCustomerInfo")->isEnabled());
    {
        // Set up before the click, because the click does not return until the customer dialog is
        // closed. The block ends the operator's life before the collection starts.
        DialogOperator customer([&](QDialog& d) {
            typeInto(child<QLineEdit>(&d, "etShippingComment"), "门卫处代收");
            click(child<QPushButton>(&d, "bnSave"));
        });
        click(control<QPushButton>("btnModifiyOrderCustomerInfo"));
        EXPECT_EQ(customer.opened(), 1);
    }
    // The label must show the new comment without the order being opened again, and the table must
    // hold it too.
    EXPECT_EQ(label("lblShippingComment"), QStringLiteral("配送单备注：门卫处代收"));
    EXPECT_EQ(value("select COMMENT from QEL_ORDER_CLIENT_SHOW where ORDERCODE = '" + order + "'")
                  .toString(),
              QStringLiteral("门卫处代收"));

    choosePayMode("A");
    // Return is pressed in the combo box and not on the button, which shows that Enter reaches the
    // default button from another control.
    control<QComboBox>("cbPayMode")->setFocus();
    QTest::keyClick(control<QComboBox>("cbPayMode"), Qt::Key_Return);
    settle();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(status(order), "A");
}

TEST_F(OrderCollect, APartialPrintIsCompletedInTheReconcileDialog) {
    const QString order = anOrder(QString(kOwnFutureShows) +
                                  " and o.ORDERSTATUS = 'B' and o.ORDERFROM = '2' and"
                                  " o.SEATCOUNT >= 3 and o.MEMBERID > 0 and o.ISFEEMEMBER = 'N'");
    const int seats = count("select count(*) from QEL_SEAT_SHOW where ORDERCODE = '" + order + "'");
    open(order);
    choosePayMode("A");
    dialog->TicketFace().StopAfter = 1;
    QList<int> listed;
    QStringList prompts;
    bool mainPrinting = false, mainClosed = true, cancelWhilePrinting = true;
    int rounds = 0;
    DialogOperator reconcile([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("纠错-打印出票"));
        saveScreenshot(&d, "reconcileprint");
        mainPrinting = dialog->Printing();
        dialog->close();
        mainClosed = !dialog->isVisible();
        auto* tree = child<QTreeWidget>(&d, "vstSeatInfo");
        prompts << child<QLabel>(&d, "lblMessage")->text();
        listed << tree->topLevelItemCount();
        // The second print stops again: the list is refreshed, the dialog stays.
        click(child<QPushButton>(&d, "btnPrintSucceed"));
        listed << tree->topLevelItemCount();
        EXPECT_TRUE(d.isVisible());
        // Then the printer runs to the end.
        dialog->TicketFace().StopAfter = -1;
        messages.onShow = [&](const QString& text) {
            if (text == QStringLiteral("打印完毕!")) {
                cancelWhilePrinting = child<QPushButton>(&d, "btnCancelPrint")->isEnabled();
                d.close();
                d.reject();
                cancelWhilePrinting = cancelWhilePrinting || !d.isVisible();
            }
        };
        click(child<QPushButton>(&d, "btnPrintSucceed"));
        messages.onShow = nullptr;
        ++rounds;
    });
    collect();
    EXPECT_EQ(reconcile.opened(), 1);
    EXPECT_EQ(rounds, 1);
    EXPECT_TRUE(mainPrinting);
    EXPECT_FALSE(mainClosed);
    EXPECT_FALSE(cancelWhilePrinting);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0], seats - 1); // only the seats not printed
    EXPECT_EQ(listed[1], seats - 2);
    EXPECT_TRUE(prompts.value(0).startsWith(QStringLiteral("打印未能全部完成")));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(status(order), "A");
    EXPECT_EQ(payments(order), 1);
    EXPECT_EQ(printed(order), seats);
    int pages = 0;
    for (const QString& file : ticketFiles)
        pages += pdfPageCount(file);
    EXPECT_EQ(pages, seats); // each ticket once
    // Printed to the end there, the member's purchase is recorded with every ticket.
    EXPECT_EQ(count("select count(*) from QEL_MEMBER_PURCHASE where ORDERCODE = '" + order + "'"),
              1);
    EXPECT_EQ(count("select sum(SEATAMOUNT) from QEL_MEMBER_PURCHASE_TICKET where ORDERCODE = '" +
                    order + "'"),
              seats);
}

TEST_F(OrderCollect, AnErrorAfterTheMoneyIsTakenSaysSoAndOffersTheRest) {
    const QString order =
        anOrder(QString(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and"
                                           " o.ORDERFROM = '2' and o.SEATCOUNT >= 2");
    const int seats = count("select count(*) from QEL_SEAT_SHOW where ORDERCODE = '" + order + "'");
    open(order);
    choosePayMode("A");
    int offered = -1;
    {
        // The printer's driver fails outright once the money is taken.
        ScopedNamedPrinterHook broken([](QPrinter&, const QString&, const QString&) -> bool {
            throw Error(QStringLiteral("打印机驱动程序出错"));
        });
        DialogOperator reconcile([&](QDialog& d) {
            offered = child<QTreeWidget>(&d, "vstSeatInfo")->topLevelItemCount();
            click(child<QPushButton>(&d, "btnCancelPrint"));
        });
        collect();
        EXPECT_EQ(reconcile.opened(), 1);
    }
    EXPECT_EQ(offered, seats);
    EXPECT_TRUE(messages.contains(MessageKind::Error, QStringLiteral("打印机驱动程序出错")));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(status(order), "A");
    EXPECT_EQ(payments(order), 1);
    EXPECT_EQ(printed(order), 0);
    // No ticket out: no purchase is recorded.
    EXPECT_EQ(count("select count(*) from QEL_MEMBER_PURCHASE where ORDERCODE = '" + order + "'"),
              0);
}

TEST_F(OrderCollect, APrintThatFailsIsSaidAndTheCollectedOrderLeavesTheDesk) {
    const auto refusing = [](QPrinter&, const QString&, const QString&) { return false; };
    const QString prefix =
        saleticket::_ResultSaleTicketCoreMsg(saleticket::TPrintTicket_Result::PrinterFailed);

    // The ticket printer cannot be had once the money is taken: said, and the
    // dialog closes with OK, the order collected, no ticket recorded as printed.
    const QString order = anOrder(QString(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and"
                                                             " o.ORDERFROM = '2'");
    open(order);
    choosePayMode("A");
    {
        ScopedNamedPrinterHook off(refusing);
        DialogOperator reconcile([](QDialog&) {});
        collect();
        EXPECT_EQ(reconcile.opened(), 0);
    }
    ASSERT_EQ(messages.messagesOf(MessageKind::Error).size(), 1);
    EXPECT_TRUE(messages.messagesOf(MessageKind::Error)[0].text.startsWith(prefix));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(status(order), "A");
    EXPECT_EQ(payments(order), 1);
    EXPECT_EQ(printed(order), 0);

    // Part of an order printed, and then the printer fails in the reconcile dialog:
    // said, and that dialog closes with Cancel; the collection still closes with OK.
    messages.clear();
    const QString partly =
        anOrder(QString(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and"
                                           " o.ORDERFROM = '2' and o.SEATCOUNT >= 2");
    open(partly);
    choosePayMode("A");
    dialog->TicketFace().StopAfter = 1;
    int reconcileResult = -1;
    DialogOperator reconcile([&](QDialog& d) {
        ScopedNamedPrinterHook off(refusing);
        click(child<QPushButton>(&d, "btnPrintSucceed"));
        reconcileResult = d.result();
        EXPECT_FALSE(d.isVisible());
    });
    collect();
    EXPECT_EQ(reconcile.opened(), 1);
    EXPECT_EQ(reconcileResult, QDialog::Rejected);
    ASSERT_EQ(messages.messagesOf(MessageKind::Error).size(), 1);
    EXPECT_TRUE(messages.messagesOf(MessageKind::Error)[0].text.startsWith(prefix));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(status(partly), "A");
    EXPECT_EQ(printed(partly), 1);
}

TEST_F(OrderCollect, NoMoneyIsTakenWhenNoTicketCouldBePrinted) {
    const QString order = anOrder(QString(kOwnFutureShows) + " and o.ORDERSTATUS = 'B' and"
                                                             " o.ORDERFROM = '2'");
    // Removed before the dialog opens, so the missing key is noticed before the settlement. The
    // dialog stays open and the order can still be collected later.
    QFile::remove(home.file(saleticket::kTicketSecretKeyFile));
    open(order);
    choosePayMode("A");
    collect();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.messages()[0].text.startsWith(QStringLiteral("本机没有票面签名密钥")));
    EXPECT_TRUE(dialog->isVisible());
    expectNothingCharged(order);
}

} // namespace

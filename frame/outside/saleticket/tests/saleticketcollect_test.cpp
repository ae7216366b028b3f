// Collecting an order at the sale-ticket core: the seat list, settling the account
// and printing the tickets, on the demo node; the tables, the printed pages and
// their QR codes read back.

#include "outside/saleticket/saleticketcore.h"
#include "outside/saleticket/ticketface.h"
#include "outside/saleticket/ticketsign.h"
#include "testsupport/printqstring.h"

#include "adapterfixture.h"
#include "core/datetimetext.h"
#include "pdftext.h"
#include "ui/uiseams.h"

#include <array>
#include <gtest/gtest.h>
#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlRecord>
#include <set>

using namespace qel;
using namespace qel::saleticket;
using namespace qel::test;

namespace {

// A condition that the tests splice in first when they look for an order. The further conditions
// follow it with "and", so it must stay one term without a top-level "or".
const char* const kOwnFutureShows = "PRODUCTCODE in ('PD000005','PD000006','PD000007','PD000008')";

// Every ticket job prints into a PDF of the test's own.
class PdfTicketPrinter {
public:
    // The hook keeps a pointer to this object, so the printer must stay where it was built for as
    // long as a ticket job may start. The declaration order matters too: files is built before
    // m_hook and destroyed after it, so the hook never meets a list that is gone.
    explicit PdfTicketPrinter(const QString& folder)
        : m_hook([this, folder](QPrinter& printer, const QString& name, const QString&) {
              // A job for a printer of another name is left untouched and does not count in files.
              if (name != QString::fromUtf8(kPdfPrinterName))
                  return false;
              printer.setOutputFormat(QPrinter::PdfFormat);
              // The number in the name is the count of jobs so far: the first job writes
              // tickets0.pdf, the second tickets1.pdf. The name has to be set before the file
              // joins the list, or the numbering would shift.
              printer.setOutputFileName(folder +
                                        QStringLiteral("/tickets%1.pdf").arg(files.size()));
              // One entry per ticket job, in the order they start. The tests read its size as the
              // number of jobs, so an unchanged size proves that a call opened no printer.
              files << printer.outputFileName();
              return true;
          }) {}
    QStringList files;

private:
    ScopedNamedPrinterHook m_hook;
};

// The texts the QR codes on the pages of a PDF hold, as a scanner reads them.
QStringList scannedCodes(const QString& pdf, const QString& folder) {
    // Renders each page of the PDF to a picture, then runs the scanner on one picture at a time.
    // The result has one entry per page, in page order, which lets a caller match entry and seat
    // by index.
    QProcess render;
    render.start("pdftoppm", {"-r", "300", "-png", pdf, folder + "/page"});
    EXPECT_TRUE(render.waitForFinished(120000) && render.exitCode() == 0);
    QStringList codes;
    // pdftoppm pads the page numbers to one width, so sorting by name gives the page order even
    // with ten pages or more.
    const QStringList pages = QDir(folder).entryList({"page*.png"}, QDir::Files, QDir::Name);
    for (const QString& page : pages) {
        QProcess scan;
        // All kinds of code are switched off before QR is switched on, so nothing else on the
        // ticket can be read as a code. With --raw the output is the bare text, without the kind
        // of code in front.
        scan.start("zbarimg",
                   {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", folder + "/" + page});
        EXPECT_TRUE(scan.waitForFinished(60000));
        // A page on which no code is found still adds an empty entry, so the later entries keep
        // their places.
        codes << QString::fromUtf8(scan.readAllStandardOutput()).trimmed();
        // The pictures go as soon as they are read. A later call with the same folder would
        // otherwise pick them up as pages of its own PDF.
        QFile::remove(folder + "/" + page);
    }
    return codes;
}

// Every row settling may touch, as a whole.
QStringList settlementRows(QSqlDatabase& db) {
    // Each row becomes its values joined with '|'. Two snapshots are equal when no row was added,
    // removed or changed, which is how the tests show that a refused settlement wrote nothing. A
    // null and an empty text look the same here.
    QStringList all;
    for (const char* table : {"QEL_ORDER_SHOW", "QEL_SEAT_SHOW", "QEL_ORDER_PAY", "QEL_REPORT_SHOW",
                              "QEL_MEMBER", "QEL_TICKET_PRINT"}) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("select * from %1").arg(QLatin1String(table))));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            all << values.join('|');
        }
    }
    // The queries name no order, so the database may return the rows in a different one each time.
    // Sorting keeps that from looking like a change.
    all.sort();
    return all;
}

// Fixture for the tests that settle and print. Each test gets its own program folder with a new
// pair of ticket keys; printing needs the secret one, checking a code the public one. The helpers
// find an order by a condition, read its columns and build the settlement request for it.
class SaleTicketCollectTest : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        GenerateTicketKeys(home.path());
    }

    // The orders that meet the condition and have seats, sorted so that a test picks the same one
    // on each run. Finding none marks the test as failed but does not stop it, so a caller that
    // indexes the list has to check the size itself.
    QStringList orders(const QString& where) {
        const QStringList codes = firstColumn(
            database.db(), "select ORDERCODE from QEL_ORDER_SHOW where SEATCOUNT > 0 and " + where +
                               " order by ORDERCODE");
        EXPECT_FALSE(codes.isEmpty()) << where.toStdString();
        return codes;
    }
    // value(0) gives an empty code when the list is empty, where an index would be out of range.
    QString anOrder(const QString& where) { return orders(where).value(0); }
    // Reads one column of the order as it is now, as text. The tests call it before and after a
    // settlement to see what changed. The column name goes into the statement as it stands, so
    // pass a literal.
    QString field(const QString& order, const char* column) {
        return value(QStringLiteral("select %1 from QEL_ORDER_SHOW where ORDERCODE = '%2'")
                         .arg(QLatin1String(column), order))
            .toString();
    }
    // The settlement the dialog asks for an order as it stands.
    TSaleAccountCondition conditionOf(const QString& order, const QString& mode) {
        // Receivables is the full amount of the order, with no deposit taken off. The credit
        // company is not filled in, so a settlement in mode "G" needs it set by the caller. The
        // refusal tests start from this valid request and spoil one field.
        TSaleAccountCondition c;
        c.OrderCode = order;
        c.PayModeCode = mode;
        c.ProductCode = field(order, "PRODUCTCODE");
        c.MemberID = field(order, "MEMBERID");
        c.ISFeeMember = field(order, "ISFEEMEMBER");
        c.Receivables = field(order, "RECEIVABLES").toDouble();
        return c;
    }
    // The sort order matters: the printing test hands the seats over in this order and later
    // expects the tickets, and the codes on them, to follow it.
    QStringList seatCodes(const QString& order) {
        return firstColumn(
            database.db(),
            QStringLiteral("select SEATCODE from QEL_SEAT_SHOW where ORDERCODE = '%1'"
                           " order by PRICELEVEL, ROWNO, Y, X")
                .arg(order));
    }
    QStringList everything() { return settlementRows(database.db()); }

    ProgramFolder home;
};

// The order chosen has a deposit, so the amount still to pay differs from its price and the test
// can tell which of the two each table records.
TEST_F(SaleTicketCollectTest, SettlingCollectsTheOrderAndRecordsItsPayment) {
    const QString order =
        anOrder(QStringLiteral("%1 and ORDERSTATUS = 'B' and ORDERFROM = '2' and FOREBOOKMONEY > 0")
                    .arg(kOwnFutureShows));
    // What the customer still owes. With receivables of 300 and a deposit of 50, the payment row
    // must say 250, while the report rows below must still add up to 300.
    const double due =
        field(order, "RECEIVABLES").toDouble() - field(order, "FOREBOOKMONEY").toDouble();
    const int seats = seatCodes(order).size();
    // Discount rows without seats are left out of this count, because settling is expected to
    // write one report row for each row that has seats.
    const int levels =
        count(QStringLiteral("select count(*) from QEL_ORDER_DISCOUNT_SHOW where ORDERCODE = '%1'"
                             " and SEATAMOUNT > 0")
                  .arg(order));
    // One second of slack, since the handling time is compared with this as text and may have been
    // cut to a coarser step than the clock.
    const QString before = dateTimeText(QDateTime::currentDateTime().addSecs(-1));

    EXPECT_EQ(TSaleTicketCore().SaleAccount(loginContext(), conditionOf(order, "A")),
              TSaleAccount_Result::Success);

    EXPECT_EQ(field(order, "ORDERSTATUS"), "A");
    EXPECT_EQ(field(order, "PAYMODECODE"), "A");
    EXPECT_EQ(field(order, "ORDERHANDLERUSER"), "demo");
    EXPECT_GE(field(order, "ORDERHANDLERTIME"), before);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QEL_SEAT_SHOW where ORDERCODE = '%1' and"
                                   " STATUS = 'S' and SALEUSER = 'demo'")
                        .arg(order)),
              seats);
    // Exactly one payment row, so that the amount read next is the whole payment and not one part
    // of it.
    EXPECT_EQ(
        count(
            QStringLiteral("select count(*) from QEL_ORDER_PAY where ORDERCODE = '%1'").arg(order)),
        1);
    EXPECT_NEAR(
        value(QStringLiteral("select AMOUNT from QEL_ORDER_PAY where ORDERCODE = '%1'").arg(order))
            .toDouble(),
        due, 0.001);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QEL_REPORT_SHOW where ORDERCODE = '%1'"
                                   " and ISPLACERESERVE = 'N' and ACCOUNTUSER = 'demo'")
                        .arg(order)),
              levels);
    // The report carries the full price, deposit included, and so is compared with the receivables
    // and not with the amount due.
    EXPECT_NEAR(
        value(QStringLiteral("select sum(PRICE) from QEL_REPORT_SHOW where ORDERCODE = '%1'")
                  .arg(order))
            .toDouble(),
        field(order, "RECEIVABLES").toDouble(), 0.001);

    // Once collected, never again.
    EXPECT_EQ(TSaleTicketCore().SaleAccount(loginContext(), conditionOf(order, "A")),
              TSaleAccount_Result::OrderCollected);
    // The refusal alone would not show that nothing was booked; the count proves that the second
    // attempt left no second payment.
    EXPECT_EQ(
        count(
            QStringLiteral("select count(*) from QEL_ORDER_PAY where ORDERCODE = '%1'").arg(order)),
        1);
}

// Goes through the ways a member card can be refused, on one order that stays open, and then
// settles that same order. It can do so only because each refusal is shown to leave the rows as
// they were.
TEST_F(SaleTicketCollectTest, AMemberCardPaysFromItsBalanceOrNotAtAll) {
    const QString order = anOrder(
        QStringLiteral("%1 and ORDERSTATUS = 'B' and ISFEEMEMBER = 'Y'").arg(kOwnFutureShows));
    const QString member = field(order, "MEMBERID");
    const double due =
        field(order, "RECEIVABLES").toDouble() - field(order, "FOREBOOKMONEY").toDouble();
    // Reads the balance anew at each call, so that it shows what the settlement left behind.
    const auto balance = [&] {
        return value("select BALANCE from QEL_MEMBER where MEMBERID = " + member).toDouble();
    };
    TSaleTicketCore core;

    // One cent below the amount due, the closest balance that must still be refused: 249.99 when
    // 250 is due. The deposit already counts, so the full price is not the limit.
    exec(QStringLiteral("update QEL_MEMBER set BALANCE = %1 where MEMBERID = %2")
             .arg(due - 0.01)
             .arg(member));
    // Taken after the balance was set, or the test's own update would count as a change.
    QStringList before = everything();
    EXPECT_EQ(core.SaleAccount(loginContext(), conditionOf(order, "M")),
              TSaleAccount_Result::BalanceTooLow);
    EXPECT_EQ(everything(), before);

    // The setup spoils the member's row, while memberId is the one the request names. The first
    // case leaves the row intact and names a different member.
    struct Refusal {
        const char* name;
        QString setup;
        QString memberId;
    };
    for (const Refusal& r :
         {Refusal{"another member's id", {}, "100000"},
          Refusal{"no stored value",
                  "update QEL_MEMBER set ISSTOREDVALUE = 'N' where MEMBERID = " + member, member},
          Refusal{"member gone", "update QEL_MEMBER set ISVALID = 'N' where MEMBERID = " + member,
                  member}}) {
        SCOPED_TRACE(r.name);
        // Puts the card back in order before each case. Otherwise the stored-value flag cleared by
        // one case would still be off in the next and hide what that one tests. The large balance
        // rules out BalanceTooLow as the reason.
        exec(QStringLiteral("update QEL_MEMBER set BALANCE = 100000, ISSTOREDVALUE = 'Y', ISVALID ="
                            " 'Y' where MEMBERID = %1")
                 .arg(member));
        if (!r.setup.isEmpty())
            exec(r.setup);
        before = everything();
        TSaleAccountCondition c = conditionOf(order, "M");
        c.MemberID = r.memberId;
        EXPECT_EQ(core.SaleAccount(loginContext(), c), TSaleAccount_Result::MemberInvalid);
        EXPECT_EQ(everything(), before);
    }

    // The last refusal left the member invalid, so all three columns are set again before the
    // settlement that has to succeed.
    exec(
        QStringLiteral("update QEL_MEMBER set BALANCE = 10000.5, ISSTOREDVALUE = 'Y', ISVALID = 'Y'"
                       " where MEMBERID = %1")
            .arg(member));
    // If the order cost more than the balance, the next call would be refused for that reason, so
    // the test stops here with a clear cause.
    ASSERT_GE(10000.5, due);
    EXPECT_EQ(core.SaleAccount(loginContext(), conditionOf(order, "M")),
              TSaleAccount_Result::Success);
    // The card pays what is due after the deposit. With 250 due, 9750.5 is left of 10000.5.
    EXPECT_NEAR(balance(), 10000.5 - due, 0.001);
    EXPECT_EQ(
        value(
            QStringLiteral("select MEMBERID from QEL_ORDER_PAY where ORDERCODE = '%1'").arg(order))
            .toString(),
        member);
}

// One order against many reasons to refuse. Each case spoils either the database through its setup
// or the request through its change, expects its own result, and compares the tables before and
// after.
TEST_F(SaleTicketCollectTest, ASettlementItsChecksRefuseChangesNothing) {
    const QString order = anOrder(
        QStringLiteral("%1 and ORDERSTATUS = 'B' and ORDERFROM = '2'").arg(kOwnFutureShows));
    const QString show = field(order, "PRODUCTCODE");
    // An empty setup leaves the database as it is. The context says which user and node ask, and
    // change edits the request just before it is sent.
    struct Case {
        const char* name;
        QString setup;
        QString context;
        std::function<void(TSaleAccountCondition&)> change;
        TSaleAccount_Result expected;
    };
    // For the cases where the request is right and only the database or the login context differs.
    const auto none = [](TSaleAccountCondition&) {};
    // The order of the cases is free, since each one runs on a database of its own. A single thing
    // is wrong in each, so the result can be traced to one check.
    const std::vector<Case> cases = {
        {"cancelled meanwhile",
         QStringLiteral("update QEL_ORDER_SHOW set ORDERSTATUS = 'C' where ORDERCODE = '%1'")
             .arg(order),
         loginContext(), none, TSaleAccount_Result::OrderCancelled},
        {"amount changed meanwhile",
         {},
         loginContext(),
         [](auto& c) { c.Receivables += 10; },
         TSaleAccount_Result::AmountChanged},
        {"another show",
         {},
         loginContext(),
         [](auto& c) { c.ProductCode = "PD000001"; },
         TSaleAccount_Result::NotTheOrdersShow},
        {"show played",
         QStringLiteral("update QEL_PRODUCT set HAPPENTIME = '%1' where PRODUCTCODE = '%2'")
             .arg(dayStartText(QDate::currentDate().addDays(-1)), show),
         loginContext(), none, TSaleAccount_Result::ShowDayPassed},
        {"a pay mode the node has not",
         {},
         loginContext(),
         [](auto& c) { c.PayModeCode = "Z"; },
         TSaleAccount_Result::PayModeNotOffered},
        {"on account without a company",
         {},
         loginContext(),
         [](auto& c) { c.PayModeCode = "G"; },
         TSaleAccount_Result::CreditCompanyInvalid},
        {"on account, a company no longer valid",
         {},
         loginContext(),
         [](auto& c) {
             c.PayModeCode = "G";
             // This company and the one in the next case are given but not accepted, and both get
             // the same result as a missing company.
             c.CreditCompanyCode = "0003";
         },
         TSaleAccount_Result::CreditCompanyInvalid},
        {"on account, another owner's company",
         {},
         loginContext(),
         [](auto& c) {
             c.PayModeCode = "G";
             c.CreditCompanyCode = "0004";
         },
         TSaleAccount_Result::CreditCompanyInvalid},
        {"on account without the right", "delete from QEL_PRIVILEGE where PRIVCODE = 'PAYMODE_G'",
         loginContext(),
         [](auto& c) {
             c.PayModeCode = "G";
             // The same company is accepted at the end of this test. Here the right to the pay
             // mode has been deleted, so the refusal comes from that and not from the company.
             c.CreditCompanyCode = "0001";
         },
         TSaleAccount_Result::PayModeNotOffered},
        {"another node", {}, loginContext("01001", "02"), none, TSaleAccount_Result::OrderNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case, so that a cancelled order or a deleted right does not
        // reach the next one. The connect call must come before the core is used, as it decides
        // which database the core works on.
        TestDatabase fresh;
        fresh.connectORB();
        // A fatal failure inside a helper ends only the helper. This wrapper ends the test as
        // well, so no case runs on a setup that did not go through.
        ASSERT_NO_FATAL_FAILURE(runSetUp(fresh.db(), c.setup));
        TSaleAccountCondition condition = conditionOf(order, "A");
        c.change(condition);
        // Read after the setup and before the call, so the only difference it can show is one made
        // by the settlement.
        const QStringList before = settlementRows(fresh.db());
        EXPECT_EQ(TSaleTicketCore().SaleAccount(c.context, condition), c.expected);
        EXPECT_EQ(settlementRows(fresh.db()), before);
    }
    // With a valid company the same order goes on account.
    database.connectORB();
    // The core worked on the case databases until now, and the last of them is gone, hence the
    // reconnect to the fixture's own before this request is sent.
    TSaleAccountCondition onAccount = conditionOf(order, "G");
    onAccount.CreditCompanyCode = "0001";
    EXPECT_EQ(TSaleTicketCore().SaleAccount(loginContext(), onAccount),
              TSaleAccount_Result::Success);
    EXPECT_EQ(value(QStringLiteral("select COMPONY_CODE from QEL_ORDER_PAY where ORDERCODE = '%1'")
                        .arg(order))
                  .toString(),
              "0001");
}

// Both stations ask for the same five orders, one per round. In each round one must settle and the
// other must be told that the order is collected.
TEST_F(SaleTicketCollectTest, TwoWorkstationsCollectingTheSameOrderOneSettles) {
    const QStringList open =
        orders(QStringLiteral("%1 and ORDERSTATUS = 'B' and ORDERFROM = '2'").arg(kOwnFutureShows))
            .mid(0, 5);
    ASSERT_EQ(open.size(), 5);
    // The requests are built before the race, while the orders are open. Both stations then send
    // the same one, so the loser cannot be refused for a differing amount.
    std::vector<TSaleAccountCondition> conditions;
    for (const QString& o : open)
        conditions.push_back(conditionOf(o, "A"));
    // Indexed by station, then by round. The lists get their full size before the race, so each
    // call writes to an element of its own and no list grows meanwhile. The starting value is a
    // result no one should get, so a round that never ran would fail the checks.
    std::array<std::vector<TSaleAccount_Result>, 2> results;
    for (auto& r : results)
        r.assign(open.size(), TSaleAccount_Result::OrderNotFound);
    const Race race = test::race(
        database.settings(), 2, int(open.size()),
        [&](TosORBClient& client, int s, int r) {
            results[size_t(s)][size_t(r)] =
                TSaleTicketCore(client).SaleAccount(loginContext(), conditions[size_t(r)]);
            return results[size_t(s)][size_t(r)] == TSaleAccount_Result::Success;
        },
        true);
    // An error in a station would otherwise look like an ordinary lost round, so each text is
    // expected to be empty.
    for (const std::string& error : race.errors)
        EXPECT_EQ(error, "");
    for (int r = 0; r < open.size(); ++r) {
        SCOPED_TRACE(open[r].toStdString());
        // The two flags add up to 1 when one station won. A sum of 2 would mean the order was
        // settled twice, 0 that both were refused.
        EXPECT_EQ(race.won[0][size_t(r)] + race.won[1][size_t(r)], 1);
        // Picks the result of the station that did not win this round.
        EXPECT_EQ(race.won[0][size_t(r)] ? results[1][size_t(r)] : results[0][size_t(r)],
                  TSaleAccount_Result::OrderCollected);
        EXPECT_EQ(count(QStringLiteral("select count(*) from QEL_ORDER_PAY where ORDERCODE = '%1'")
                            .arg(open[r])),
                  1);
    }
}

TEST_F(SaleTicketCollectTest, TheSeatListAndTheTicketFace) {
    // A package that gives every third seat away.
    const QString package = anOrder(
        QStringLiteral("%1 and ORDERSTATUS = 'B' and SALECLASSCODE = '02'").arg(kOwnFutureShows));
    const QString show = field(package, "PRODUCTCODE");
    const QStringList seats = seatCodes(package);
    TSaleTicketCore core;
    TSaleSeatInfoList list;
    // Two codes without a seat are added at the end: a number that fits none and a text that is
    // not a number. The list must still hold an entry for each code asked for, in the same order,
    // so that callers can match by position.
    core.FillSeatList(list, seats + QStringList{"999999", "x"}, loginContext(), show, "02", false);
    ASSERT_EQ(list.size(), seats.size() + 2);
    int gifts = 0;
    for (int i = 0; i < seats.size(); ++i) {
        const TSaleSeatInfo& seat = list[i];
        EXPECT_EQ(seat.SeatCode, seats[i]);
        EXPECT_EQ(seat.OrderCode, package);
        EXPECT_FALSE(seat.Printed);
        EXPECT_FALSE(seat.SectionName.isEmpty());
        EXPECT_FALSE(seat.RowName.isEmpty());
        // The seat table is the reference for gifts: status "G" marks a seat given away, and the
        // list has to agree with it.
        const QString status =
            value("select STATUS from QEL_SEAT_SHOW where SEATCODE = " + seat.SeatCode).toString();
        EXPECT_EQ(seat.Gift, status == "G");
        // The price set for the seat's level in this show. A gift seat has the same level but must
        // be listed at 0.
        const double face =
            value(QStringLiteral("select PRICE from QEL_PRICE_SHOW where PRODUCTCODE"
                                 " = '%1' and PRICELEVEL = '%2'")
                      .arg(show, seat.PriceLevel))
                .toDouble();
        EXPECT_DOUBLE_EQ(seat.Price, seat.Gift ? 0 : face);
        gifts += seat.Gift;
    }
    // Whole-number division: a package of 7 seats has 2 gifts, one of 6 also has 2.
    EXPECT_EQ(gifts, seats.size() / 3);
    // The two unknown codes keep their places, and an empty order code is how a caller recognises
    // them.
    EXPECT_EQ(list[seats.size()].OrderCode, "");
    EXPECT_EQ(list[seats.size() + 1].OrderCode, "");

    QString face;
    // Before the new face is added, these two shows already give different faces.
    ASSERT_TRUE(core.GetTicketFace(loginContext(), "PD000006", "S00601", face));
    EXPECT_EQ(face, "02");
    ASSERT_TRUE(core.GetTicketFace(loginContext(), "PD000005", "S00501", face));
    EXPECT_EQ(face, "01");
    // A face for one section of one show. It must be chosen for that section, while the other
    // section of the same show keeps the face it had.
    exec("insert into QEL_TICKET_FACE (NODECODE, FACECODE, CNAME, PRODUCTCODE, SECTIONCODE, TITLE,"
         " PAPERWIDTH, PAPERHEIGHT) values ('01', '03', '楼座票', 'PD000006', 'S00602', '楼座', "
         "80, 150)");
    ASSERT_TRUE(core.GetTicketFace(loginContext(), "PD000006", "S00602", face));
    EXPECT_EQ(face, "03");
    ASSERT_TRUE(core.GetTicketFace(loginContext(), "PD000006", "S00601", face));
    EXPECT_EQ(face, "02");
    // Faces belong to a node: the same show and section asked for from another node give none, and
    // the call returns false.
    EXPECT_FALSE(core.GetTicketFace(loginContext("01001", "02"), "PD000006", "S00601", face));
}

// Follows one order through printing: refused while open, stopped after two tickets, then finished
// by the reprint. The records, the flags in the list, the progress events and the PDF files must
// tell the same story at each step.
TEST_F(SaleTicketCollectTest, TicketsArePrintedOnceEachWithASignedCode) {
    // Three seats at least, so that a stop after two tickets leaves something to print and list[2]
    // exists.
    const QString order = anOrder(QStringLiteral("%1 and ORDERSTATUS = 'B' and ORDERFROM = '2' and"
                                                 " SEATCOUNT >= 3")
                                      .arg(kOwnFutureShows));
    const QString show = field(order, "PRODUCTCODE");
    const QString section = field(order, "SECTIONCODE");
    const QStringList seats = seatCodes(order);
    TSaleTicketCore core;
    TSaleSeatInfoList list;
    core.FillSeatList(list, seats, loginContext(), show, field(order, "SALECLASSCODE"), false);
    QString face;
    ASSERT_TRUE(core.GetTicketFace(loginContext(), show, section, face));
    PdfTicketPrinter printer(home.path());
    TQELTicketFace ticketFace;
    // Set by hand, because a new face takes its value from the environment and a setting there
    // could stop the first runs.
    ticketFace.StopAfter = -1;
    QString printTime;

    // Not collected yet: nothing is printed.
    EXPECT_EQ(
        core.PrintTickets(loginContext(), show, section, face, "", list, ticketFace, printTime),
        TPrintTicket_Result::OrderNotCollected);
    ASSERT_EQ(core.SaleAccount(loginContext(), conditionOf(order, "A")),
              TSaleAccount_Result::Success);

    // The printer stops after two tickets: those two are recorded, the rest are not.
    QStringList events;
    // The events are written down as short marks. A full run starts with "all?" and ends with
    // "done"; each "+" stands for one finished ticket. A run that stops early must not report
    // "done".
    core.SetProgressEvents([&] { events << "all?"; }, [&](const QString& t) { events << "-" + t; },
                           [&](const QString& t) { events << "+" + t; }, [&] { events << "done"; });
    ticketFace.StopAfter = 2;
    EXPECT_EQ(
        core.PrintTickets(loginContext(), show, section, face, "", list, ticketFace, printTime),
        TPrintTicket_Result::PartlyPrinted);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QEL_TICKET_PRINT where ORDERCODE = '%1'")
                        .arg(order)),
              2);
    // The flags are set in the caller's list itself, and they match the two rows just counted in
    // the table.
    EXPECT_TRUE(list[0].Printed && list[1].Printed && !list[2].Printed);
    EXPECT_EQ(events.first(), "all?");
    EXPECT_EQ(events.count("done"), 0);
    EXPECT_EQ(events.filter(QRegularExpression("^\\+")).size(), 2);
    // A single file also proves that the refused call before the settlement never started a job.
    ASSERT_EQ(printer.files.size(), 1);
    EXPECT_EQ(pdfPageCount(printer.files[0]), 2);

    // The rest, to the end; nothing printed twice.
    events.clear();
    // Lifts the stop. Left at 2, the face would halt the second run of a large order as well.
    ticketFace.StopAfter = -1;
    EXPECT_EQ(core.RePrintRemaining(loginContext(), order, section, face, "", list, ticketFace),
              TPrintTicket_Result::Success);
    EXPECT_EQ(events.last(), "done");
    ASSERT_EQ(printer.files.size(), 2);
    // The second file holds the remaining seats alone: an order of 5 has 2 pages in the first file
    // and 3 in this one.
    EXPECT_EQ(pdfPageCount(printer.files[1]), seats.size() - 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QEL_TICKET_PRINT where ORDERCODE = '%1'")
                        .arg(order)),
              seats.size());
    // With nothing left to print, the call still succeeds but must not open a printer, so the
    // number of files stays at two.
    EXPECT_EQ(core.RePrintRemaining(loginContext(), order, section, face, "", list, ticketFace),
              TPrintTicket_Result::Success);
    EXPECT_EQ(printer.files.size(), 2);

    // Each page is one seat's ticket with what the Part asks of it.
    const QStringList lines = pdfLines(printer.files[0]);
    // The names of show and place come from the tables, so the page is compared with the data and
    // not with fixed texts.
    QSqlQuery q(database.db());
    ASSERT_TRUE(
        q.exec(QStringLiteral("select p.CNAME, p.HAPPENTIME, l.CNAME from QEL_PRODUCT p join"
                              " QEL_PLACE l on l.PLACECODE = p.PLACECODE where p.PRODUCTCODE ="
                              " '%1'")
                   .arg(show)));
    ASSERT_TRUE(q.next());
    // Checks the first seat against the first file. The price is printed with two decimals, so 80
    // appears as 80.00. The print time is the one PrintTickets gave back for this file; the
    // reprint does not hand one out.
    expectLinesInOrder(
        lines, {"城市剧院", q.value(0).toString(), "演出时间：" + q.value(1).toString().left(16),
                "演出地点：" + q.value(2).toString(), list[0].SectionName + " " + list[0].FloorName,
                list[0].RowName + " " + list[0].SeatNo + "号",
                QStringLiteral("票价：%1元（%2级）")
                    .arg(QString::number(list[0].Price, 'f', 2), list[0].PriceLevel),
                "订单号：" + order, "座位编码：" + list[0].SeatCode, "操作员：demo",
                "打印时间：" + printTime.left(10)});

    // The codes scan, and verify with the node's public key; a changed seat does not.
    const QByteArray publicKey = LoadTicketPublicKey();
    // The second file is scanned, which starts at the third seat. That is why the seat below is
    // looked up with i + 2: code 0 belongs to seats[2].
    const QStringList codes = scannedCodes(printer.files[1], home.path());
    ASSERT_EQ(codes.size(), seats.size() - 2);
    for (int i = 0; i < codes.size(); ++i) {
        const TVerifiedTicket ticket = VerifyTicketText(publicKey, codes[i]);
        EXPECT_TRUE(ticket.Valid) << codes[i].toStdString();
        EXPECT_EQ(ticket.OrderCode, order);
        EXPECT_EQ(ticket.SeatCode, seats[i + 2]);
    }
    QStringList forged = codes[0].split('|');
    // Raises one field of the signed text by one, say 1234 to 1235, and leaves the signature as it
    // was, so the two no longer belong together.
    forged[3] = QString::number(forged[3].toLongLong() + 1);
    EXPECT_FALSE(VerifyTicketText(publicKey, forged.join('|')).Valid);

    // qelticket verify at the door: the real code, then the changed one.
    for (const auto& [text, status] : {std::pair{codes[0], 0}, std::pair{forged.join('|'), 1}}) {
        QProcess verify;
        // The program gets the text and the public key file and nothing else. It answers by its
        // exit code: 0 for a valid ticket, 1 for the changed one.
        verify.start(QStringLiteral(QELTICKET_BIN),
                     {"verify", text, home.file(kTicketPublicKeyFile)});
        ASSERT_TRUE(verify.waitForFinished(30000));
        EXPECT_EQ(verify.exitCode(), status) << verify.readAllStandardOutput().toStdString();
    }
}

// The switch that makes the ticket printer stop, for trying the reconcile path.
TEST(TicketFace, TheEnvironmentCanStopThePrinterAfterSomeTickets) {
    // The variable is read each time a face is built. A number is taken as it is; a text that is
    // no number, or no variable at all, gives -1, which means no stop.
    qputenv("QEL_TICKET_PRINTER_STOP_AFTER", "3");
    EXPECT_EQ(TQELTicketFace().StopAfter, 3);
    qputenv("QEL_TICKET_PRINTER_STOP_AFTER", "none");
    EXPECT_EQ(TQELTicketFace().StopAfter, -1);
    // Also keeps the setting from reaching other tests that run in the same process.
    qunsetenv("QEL_TICKET_PRINTER_STOP_AFTER");
    EXPECT_EQ(TQELTicketFace().StopAfter, -1);
}

// Takes away one requirement at a time, starting from a state where printing is possible. The key
// goes last because it is not put back.
TEST_F(SaleTicketCollectTest, PrintingNeedsAFaceAKeyAndAPrinter) {
    TSaleTicketCore core;
    QString reason;
    EXPECT_EQ(core.CanPrintTickets(loginContext(), "01", &reason), TPrintTicket_Result::Success);
    EXPECT_EQ(core.CanPrintTickets(loginContext(), "99", &reason),
              TPrintTicket_Result::NoTicketFace);
    {
        // The list holds just one other printer while this block lasts, so the expected one cannot
        // be found. The reason has to name the printer that is wanted.
        ScopedPrinterList none({"前台打印机"}, "前台打印机");
        EXPECT_EQ(core.CanPrintTickets(loginContext(), "01", &reason),
                  TPrintTicket_Result::PrinterFailed);
        EXPECT_TRUE(reason.contains(QString::fromUtf8(kPdfPrinterName)));
    }
    QFile::remove(home.file(kTicketSecretKeyFile));
    EXPECT_EQ(core.CanPrintTickets(loginContext(), "01", &reason),
              TPrintTicket_Result::NoSigningKey);
    EXPECT_TRUE(reason.contains(kTicketSecretKeyFile));
    // A key is never overwritten.
    ASSERT_TRUE(QFile::exists(home.file(kTicketPublicKeyFile)));
    // The secret key is gone by now, so the public one alone is enough to make the call refuse. A
    // new pair would leave tickets already printed without the key that verifies them.
    EXPECT_THROW(GenerateTicketKeys(home.path()), Error);

    // A set keeps equal texts once, so its size matches the number of results only if no two share
    // a text, not even across the two enums. With last values of 3 and 2, that would be 4 + 3 = 7
    // texts.
    std::set<QString> texts;
    for (int r = 0; r <= int(TSaleAccount_Result::BalanceTooLow); ++r)
        texts.insert(_ResultSaleTicketCoreMsg(TSaleAccount_Result(r)));
    for (int r = 0; r <= int(TPrintTicket_Result::NoSigningKey); ++r)
        texts.insert(_ResultSaleTicketCoreMsg(TPrintTicket_Result(r)));
    EXPECT_EQ(int(texts.size()), int(TSaleAccount_Result::BalanceTooLow) + 1 +
                                     int(TPrintTicket_Result::NoSigningKey) + 1);
}

} // namespace

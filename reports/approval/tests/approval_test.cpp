#include "reporttest.h"
#include "testsupport.h"
#include "uCDApproveReport.h"
#include "uUIApproveReport.h"

#include "core/datetimetext.h"
#include "ui/dblookupcombobox.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPluginLoader>
#include <QPushButton>
#include <QTest>

using namespace qel;
using namespace qel::approvalreport;
using namespace qel::test;

namespace {

const QString kTemplate = QStringLiteral("ApproveReport.rep");

// Starts from the demo login, so the node and whatever else is not set here stay those of the
// demo. The scope letter decides which sales points and staff the form offers.
TQELContext loginOf(const char* user, const char* group, const char* scope) {
    TQELContext c = demoLogin();
    c.UserCode = QString::fromLatin1(user);
    c.GroupCode = QString::fromLatin1(group);
    c.UserScope = QString::fromLatin1(scope);
    return c;
}

// Counted back from now, because the report names the state of a waiting order by its age; a fixed
// date would grow older with each run.
QString ago(int days) {
    return dateTimeText(QDateTime::currentDateTime().addDays(-days));
}

// Sales points of their own below a head centre 05001 (05001 owns 05002 and 05003,
// 05002 owns 05004), two groups that own each other, staff, two performances and
// the orders of 05002.
void addApprovals(QSqlDatabase& db) {
    // Each row is code, name and owner; the owner fills both OWNERCODE and OWNERGROUP, as %3
    // stands twice in the statement. 05001 owns itself, and 06001 and 06002 own each other, so
    // following the owners runs in a circle there.
    const std::vector<std::array<const char*, 3>> groups = {
        {"05001", "测试总店", "05001"},   {"05002", "测试一分店", "05001"},
        {"05003", "测试二分店", "05001"}, {"05004", "测试一分店门市", "05002"},
        {"06001", "互管一", "06002"},     {"06002", "互管二", "06001"}};
    for (const auto& g : groups)
        exec(db, QStringLiteral("insert into QEL_GROUP (NODECODE, GROUPCODE, CNAME, OWNERCODE, "
                                "OWNERGROUP, DOMAINCODE) values ('01', '%1', '%2', '%3', '%3', "
                                "'01')")
                     .arg(QLatin1String(g[0]), QString::fromUtf8(g[1]), QLatin1String(g[2])));
    // Each row is user, group and name, while the statement takes the group first, hence u[1]
    // before u[0]. The stored scope is 'A' for everyone; the tests vary the scope in the login
    // instead.
    const std::vector<std::array<const char*, 3>> users = {{"U5001A", "05001", "总店甲"},
                                                           {"U5002A", "05002", "一店甲"},
                                                           {"U5002B", "05002", "一店乙"},
                                                           {"U5004A", "05004", "门市甲"},
                                                           {"U6001A", "06001", "互管甲员"}};
    for (const auto& u : users)
        exec(db, QStringLiteral("insert into QEL_USER (NODECODE, GROUPCODE, USERCODE, CNAME, "
                                "USERSCOPE, ISVALID) values ('01', '%1', '%2', '%3', 'A', 'Y')")
                     .arg(QLatin1String(u[1]), QLatin1String(u[0]), QString::fromUtf8(u[2])));
    // The earlier performance has the lower code, so A0000001 comes before A0000002 whether rows
    // are ordered by time or by code.
    addPerformance(db, QStringLiteral("A0000001"), QStringLiteral("审批测试话剧"),
                   QStringLiteral("2031-03-05 19:30:00"));
    addPerformance(db, QStringLiteral("A0000002"), QStringLiteral("审批测试音乐会"),
                   QStringLiteral("2031-03-20 19:30:00"));
    exec(db, QStringLiteral("insert into QEL_SALECLASS (NODECODE, PRODUCTCODE, SALECLASSCODE, "
                            "CNAME) values ('01', 'A0000001', '01', '正价'), "
                            "('01', 'A0000002', '02', '套票 买二赠一')"));
    struct Order {
        const char* node;
        const char* code;
        const char* product;
        const char* status;
        const char* approve; // nullptr: NULL
        int seats;
        double money;
        QString created;
        const char* group;
        const char* handler;
        const char* approver;
    };
    // A1, A2 and A3 are the orders the report lists for 05002; P reads as approved and Y as
    // waiting. Each later row breaks one condition: A4 has status C, A5 no approval state, A6 no
    // seats, A7 belongs to 05003 and A8 to node 02. A new row that qualifies changes the expected
    // lists, subtotals and totals below.
    const std::vector<Order> orders = {
        {"01", "A1", "A0000001", "A", "P", 2, 200, "2025-03-01 10:00:00", "05002", "U5002A",
         "U5002B"},
        {"01", "A2", "A0000001", "B", "Y", 1, 100, ago(3), "05002", nullptr, nullptr},
        {"01", "A3", "A0000002", "A", "Y", 3, 300, ago(1), "05002", "U5002A", nullptr},
        {"01", "A4", "A0000001", "C", "P", 2, 200, ago(5), "05002", nullptr, "U5001A"},
        {"01", "A5", "A0000001", "A", nullptr, 2, 200, ago(5), "05002", "U5002A", nullptr},
        {"01", "A6", "A0000001", "A", "P", 0, 0, ago(5), "05002", "U5002A", "U5001A"},
        {"01", "A7", "A0000001", "A", "P", 1, 100, ago(5), "05003", "U5002A", "U5001A"},
        {"02", "A8", "A0000001", "A", "P", 1, 100, ago(5), "05002", "U5002A", "U5001A"},
    };
    // A null pointer becomes the bare word null; inside quotes it would be stored as a text of
    // four letters.
    const auto text = [](const char* v) {
        return v ? QStringLiteral("'%1'").arg(QLatin1String(v)) : QStringLiteral("null");
    };
    // Each arg call fills the lowest place numbers still left: the first %1 to %6, the next two %7
    // and %8, the last %9 to %12. The order of the calls must therefore match the column list. The
    // sale class follows from the performance, 01 for A0000001 and 02 for the other.
    for (const Order& o : orders)
        exec(db, QStringLiteral("insert into QEL_ORDER_SHOW (NODECODE, ORDERCODE, PRODUCTCODE, "
                                "SALECLASSCODE, ORDERSTATUS, ISAPPROVE, SEATCOUNT, RECEIVABLES, "
                                "CREATETIME, CREATEGROUP, ORDERHANDLERUSER, APPROVEUSER) values "
                                "('%1', '%2', '%3', '%4', '%5', %6, %7, %8, '%9', '%10', %11, %12)")
                     .arg(QLatin1String(o.node), QLatin1String(o.code), QLatin1String(o.product),
                          QLatin1String(QByteArray(o.product) == "A0000001" ? "01" : "02"),
                          QLatin1String(o.status), text(o.approve))
                     .arg(o.seats)
                     .arg(o.money)
                     .arg(o.created, QLatin1String(o.group), text(o.handler), text(o.approver)));
}

// Sorted by code, so that comparisons do not depend on the display order of the list.
QStringList keys(const DBLookupComboBox* box) {
    QStringList codes;
    for (int i = 0; i < box->count(); ++i)
        codes << box->itemData(i).toString();
    codes.sort();
    return codes;
}

// Chooses the row with that key as the operator would.
void choose(DBLookupComboBox* box, const QString& key) {
    // A missing key ends only this helper; the calling test goes on, already marked as failed.
    const int index = box->findData(key);
    ASSERT_GE(index, 0) << key.toStdString();
    box->setCurrentIndex(index);
    // setCurrentIndex does not raise activated, so the signal is sent by hand; otherwise whatever
    // the form does on an operator's choice would not run.
    emit box->activated(index);
}

class ApprovalReportTest : public ReportFormTest<TUIApproveReport> {
protected:
    // The rows go in before the form opens, because the form offers sales points and staff as soon
    // as it has its login. A failed template installation stops the setup before the form is
    // opened.
    void SetUp() override {
        ReportFormTest::SetUp();
        addApprovals(database.db());
        ASSERT_NO_FATAL_FAILURE(
            installTemplates(folder, QStringLiteral(APPROVAL_TEMPLATE_DIR), {kTemplate}));
        open(loginOf("U5001A", "05001", "A"));
    }

    // Tests call this again to go on under another login.
    void open(const TQELContext& login) { openReportForm(form, QSize(1288, 900), login); }

    // The number of previews that came up: 1 for a report, 0 when a prompt stopped the run.
    int generate() { return generateClosingPreviews(form.get()); }
    // Both performances, every date, sales point 05002.
    void chooseAll() {
        // The period has to be unbounded for the full list, since A1 dates from 2025 while A2 and
        // A3 are only days old.
        choosePerformances(form->SearchProductBox, {"A0000001", "A0000002"});
        form->CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
        choose(form->cboGroup, QStringLiteral("05002"));
    }
    // Walks the rows in report order and leaves the dataset at its end, so a test that reads
    // fields afterwards must first locate its row.
    QStringList orderCodes() {
        QStringList codes;
        ClientDataSet& r = dm().cdsReport;
        for (r.First(); !r.Eof(); r.Next())
            codes << r.FieldByName(QStringLiteral("ORDERCODE")).AsString();
        return codes;
    }
};

} // namespace

// Scope A offers the user's own sales point and those below it at any depth tried here: 05004 is
// reached through 05002. C is tried on the two that own each other and lists each once. G offers
// the own sales point with its whole staff, N the same sales point but only the user as staff.
TEST_F(ApprovalReportTest, TheSalesPointsAndStaffFollowTheLoginsScope) {
    struct Case {
        TQELContext login;
        QStringList groups;
        QString firstGroup; // chosen at start: the first by name
        QStringList users;  // issuers and approvers offered for it
    };
    const std::vector<Case> cases = {
        {loginOf("U5001A", "05001", "A"),
         {"05001", "05002", "05003", "05004"},
         "05002", // "测试一分店" sorts first
         {"U5002A", "U5002B"}},
        {loginOf("U6001A", "06001", "C"), {"06001", "06002"}, "06001", {"U6001A"}},
        {loginOf("U5002B", "05002", "G"), {"05002"}, "05002", {"U5002A", "U5002B"}},
        {loginOf("U5002A", "05002", "N"), {"05002"}, "05002", {"U5002A"}},
    };
    for (const Case& c : cases) {
        // A fresh login for each case, so the lists and the first choice are those the form makes
        // by itself.
        open(c.login);
        const std::string at =
            (c.login.UserCode + QLatin1Char('/') + c.login.UserScope).toStdString();
        EXPECT_EQ(keys(form->cboGroup), c.groups) << at;
        EXPECT_EQ(form->cboGroup->KeyValue(), c.firstGroup) << at;
        EXPECT_EQ(keys(form->cboUser), c.users) << at;
        EXPECT_EQ(keys(form->cboUserApp), c.users) << at;
        // The staff boxes start without a choice, which means no restriction by issuer.
        EXPECT_TRUE(form->cboUser->KeyValue().isEmpty()) << at;
        EXPECT_EQ(form->cboGroup->currentText(),
                  dm().cdsGroupBrief.Lookup(QStringLiteral("GROUPCODE"), {c.firstGroup},
                                            QStringLiteral("CNAME")))
            << "the name is shown";
    }
    EXPECT_TRUE(messages.isEmpty());
}

// Each case narrows the three qualifying orders by a single filter or by the period and leaves the
// rest open, so a wrong list points at one condition.
TEST_F(ApprovalReportTest, TheOrdersOfTheSalesPointByStateIssuerApproverAndPeriod) {
    chooseAll();
    struct Case {
        const char* name;
        int state;
        const char* issuer;
        const char* approver;
        QDate from, to;
        QStringList orders;
    };
    // An empty date leaves its side of the period open. The one-day case starts and ends on the
    // same date and still finds A1, created at 10:00, so the end date counts as a whole day. With
    // a start two days ago A3 from yesterday stays and A2 from three days ago drops out; with an
    // end two days ago it is the other way round, and A1 stays as well.
    const std::vector<Case> cases = {
        {"全部", 0, nullptr, nullptr, {}, {}, {"A1", "A2", "A3"}},
        {"已审批", 1, nullptr, nullptr, {}, {}, {"A1"}},
        {"待审批", 2, nullptr, nullptr, {}, {}, {"A2", "A3"}},
        {"issuer", 0, "U5002A", nullptr, {}, {}, {"A1", "A3"}},
        {"approver", 0, nullptr, "U5002B", {}, {}, {"A1"}},
        {"one day", 0, nullptr, nullptr, QDate(2025, 3, 1), QDate(2025, 3, 1), {"A1"}},
        {"start only", 0, nullptr, nullptr, QDate::currentDate().addDays(-2), {}, {"A3"}},
        {"end only", 0, nullptr, nullptr, {}, QDate::currentDate().addDays(-2), {"A1", "A2"}},
    };
    for (const Case& c : cases) {
        // Button1 clears state, issuer and approver, so nothing chosen in one case reaches the
        // next. It leaves the period alone, which is why each case sets its own.
        form->Button1->click();
        form->ComboBox1->setCurrentIndex(c.state);
        if (c.issuer)
            choose(form->cboUser, QLatin1String(c.issuer));
        if (c.approver)
            choose(form->cboUserApp, QLatin1String(c.approver));
        choosePeriod(form->CreateReportBox, c.from, c.to);
        EXPECT_EQ(generate(), 1) << c.name;
        QStringList got = orderCodes();
        got.sort();
        EXPECT_EQ(got, c.orders) << c.name;
    }
    EXPECT_TRUE(messages.isEmpty());

    // What the rows say, in performance order.
    form->Button1->click();
    // Two empty dates lift the end date left by the last case, so all three orders are back.
    choosePeriod(form->CreateReportBox, {}, {});
    EXPECT_EQ(generate(), 1);
    ClientDataSet& r = dm().cdsReport;
    // Locate moves the current row and the field is read from there. A missing order is recorded
    // as a failure, but the read still takes place.
    const auto at = [&r](const char* order, const char* field) {
        EXPECT_TRUE(r.Locate(QStringLiteral("ORDERCODE"), QLatin1String(order)));
        return r.FieldByName(QLatin1String(field)).AsString();
    };
    EXPECT_EQ(at("A1", "ISAPPROVENAME"), QStringLiteral("已审批"));
    // A2 and A3 both hold Y; only their age, three days against one, gives them different names.
    // The summary line of the printed report puts the limit at two days.
    EXPECT_EQ(at("A2", "ISAPPROVENAME"), QStringLiteral("未审批")) << "waiting for three days";
    EXPECT_EQ(at("A3", "ISAPPROVENAME"), QStringLiteral("待审批")) << "waiting since yesterday";
    EXPECT_EQ(at("A1", "HANDLENAME"), QStringLiteral("一店甲"));
    EXPECT_EQ(at("A1", "APPROVENAME"), QStringLiteral("一店乙"));
    EXPECT_EQ(at("A1", "SALECLASSNAME"), QStringLiteral("正价"));
    EXPECT_EQ(at("A3", "PRODUCTNAME"), QStringLiteral("审批测试音乐会"));
    // A2 has no handler: the order must stay in the list with an empty name rather than drop out
    // with the failed user lookup.
    EXPECT_EQ(at("A2", "HANDLENAME"), QString());
    // The first and last rows suffice to show the order by performance, with A1 and A2 ahead of
    // A3.
    EXPECT_EQ(r.Column(QStringLiteral("PRODUCTCODE")).first().toString(),
              QStringLiteral("A0000001"));
    EXPECT_EQ(r.Column(QStringLiteral("PRODUCTCODE")).last().toString(),
              QStringLiteral("A0000002"));
}

// User codes repeat across nodes: the approver is the login node's user, named once.
TEST_F(ApprovalReportTest, AnApproverWhoseCodeAnotherNodeSharesIsNamedOnce) {
    // The same user code in node 02 under another name. A lookup by code alone would match two
    // users and list A1 twice, giving A1, A1, A2, A3 below.
    exec(database.db(), QStringLiteral("insert into QEL_USER (NODECODE, GROUPCODE, USERCODE, "
                                       "CNAME, USERSCOPE, ISVALID) values ('02', '05002', "
                                       "'U5002B', '别的节点', 'A', 'Y')"));
    chooseAll();
    EXPECT_EQ(generate(), 1);
    QStringList got = orderCodes();
    got.sort();
    EXPECT_EQ(got, (QStringList{"A1", "A2", "A3"}));
    ClientDataSet& r = dm().cdsReport;
    ASSERT_TRUE(r.Locate(QStringLiteral("ORDERCODE"), QStringLiteral("A1")));
    // The name must be the one from node 01, the node of both the login and the order.
    EXPECT_EQ(r.FieldByName(QStringLiteral("APPROVENAME")).AsString(), QStringLiteral("一店乙"));
}

// The staff boxes depend on the sales point, so a real change of it empties them, while the reset
// button works on the staff and the state alone.
TEST_F(ApprovalReportTest, AnotherSalesPointClearsTheStaffChoiceAndResetKeepsThePeriod) {
    chooseAll();
    choose(form->cboUser, QStringLiteral("U5002A"));
    choose(form->cboUserApp, QStringLiteral("U5002B"));
    choose(form->cboGroup, QStringLiteral("05002")); // the same again: kept
    EXPECT_EQ(form->cboUser->KeyValue(), QStringLiteral("U5002A"));
    EXPECT_EQ(form->cboUserApp->KeyValue(), QStringLiteral("U5002B"));

    // 05004 has one user of its own, and neither U5002A nor U5002B belongs to it, so both choices
    // have to go.
    choose(form->cboGroup, QStringLiteral("05004"));
    EXPECT_TRUE(form->cboUser->KeyValue().isEmpty());
    EXPECT_TRUE(form->cboUserApp->KeyValue().isEmpty());
    EXPECT_EQ(keys(form->cboUser), QStringList{QStringLiteral("U5004A")});

    choose(form->cboGroup, QStringLiteral("05002"));
    // Issuer, period and state are moved away from their start values to give the reset something
    // to clear; the approver is already empty from the change of sales point.
    choose(form->cboUser, QStringLiteral("U5002B"));
    choosePeriod(form->CreateReportBox, QDate(2031, 3, 1), QDate(2031, 3, 31));
    form->ComboBox1->setCurrentIndex(2);
    click(form->Button1);
    EXPECT_TRUE(form->cboUser->KeyValue().isEmpty());
    EXPECT_TRUE(form->cboUserApp->KeyValue().isEmpty());
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("全部"));
    EXPECT_EQ(form->cboGroup->KeyValue(), QStringLiteral("05002"));
    // The period is no part of the reset: the start date and the tick at the end date stay as
    // chosen.
    EXPECT_EQ(form->CreateReportBox->FromDate()->date(), QDate(2031, 3, 1));
    EXPECT_TRUE(form->CreateReportBox->ToCheck()->isChecked());
}

TEST_F(ApprovalReportTest, PromptsStopTheRunWithoutAReport) {
    choose(form->cboGroup, QStringLiteral("05002"));
    // After its first column a row gives the performances, the two dates, the expected prompt, its
    // title and a name for the failure output. The second row ends one day before it starts, on 4
    // March against 5 March. In each case the run has to end without a preview.
    expectPrompts(
        {
            {{}, {}, {}, {}, "请先选择演出！", "操作提示", "no performance"},
            {{},
             {"A0000001"},
             QDate(2031, 3, 5),
             QDate(2031, 3, 4),
             "起始时间不可以晚于截止时间！",
             "提示信息",
             "end before start"},
            {{},
             {"A0000001"},
             QDate(2030, 1, 1),
             QDate(2030, 1, 31),
             "无记录,请重新选择查询条件！",
             "提示信息",
             "nothing in the period"},
        },
        [this] { EXPECT_EQ(generate(), 0); });
}

TEST_F(ApprovalReportTest, WithoutASalesPointNothingIsFound) {
    // A login whose group the node does not know: no sales point to choose.
    open(loginOf("GHOST", "09999", "G"));
    EXPECT_EQ(form->cboGroup->count(), 0);
    EXPECT_TRUE(form->cboGroup->KeyValue().isEmpty());
    EXPECT_EQ(form->cboUser->count(), 0) << "no staff without a sales point";
    // Performances and period are filled in, so the run gets past the prompt for a missing
    // performance and the empty result comes from the missing sales point.
    choosePerformances(form->SearchProductBox, {"A0000001", "A0000002"});
    form->CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
    EXPECT_EQ(generate(), 0);
    EXPECT_TRUE(messages.contains(MessageKind::Prompt, QStringLiteral("无记录")));
}

TEST_F(ApprovalReportTest, ThePrintedReportListsTheOrdersByPerformance) {
    chooseAll();
    saveScreenshot(form.get(), QStringLiteral("approval-form"));
    const QString pdf = QDir(folder.path()).filePath(QStringLiteral("approval.pdf"));
    // Exactly one preview has to come up; without it there is no PDF to read, so the test ends
    // here.
    ASSERT_EQ(generateAndExport([this] { click(generateButton(form.get())); }, pdf,
                                QStringLiteral("approval-preview")),
              1);
    // The creation times of A2 and A3 are relative, so their printed form is worked out with the
    // offsets of the added rows, three days and one day, cut to the minute.
    const QString a2 = QDateTime::currentDateTime().addDays(-3).toString("yyyy-MM-dd HH:mm");
    const QString a3 = QDateTime::currentDateTime().addDays(-1).toString("yyyy-MM-dd HH:mm");
    // The first performance adds up to 2 + 1 = 3 seats and 200 + 100 = 300.00, the second to 3 and
    // 300.00, together 6 and 600.00. An empty name leaves nothing in its line: A2 has neither
    // issuer nor approver, A3 only its issuer. The last line counts A1 as approved, A3 as waiting
    // and A2 as overdue.
    expectLinesInOrder(
        pdfLines(pdf),
        {
            QStringLiteral("审批报表"),
            QStringLiteral("订单创建时间：不限 至 不限 制表人：演示操作员"),
            QStringLiteral("序号 订单编号 销售政策 张数 金额 出票人 审批人 审批状态 订单创建时间"),
            QStringLiteral("演出：审批测试话剧 演出时间：2031-03-05 19:30"),
            QStringLiteral("A1 正价 2 200.00 一店甲 一店乙 已审批 2025-03-01 10:00"),
            QStringLiteral("A2 正价 1 100.00 未审批 ") + a2,
            QStringLiteral("本场小计（2 单） 3 300.00"),
            QStringLiteral("演出：审批测试音乐会 演出时间：2031-03-20 19:30"),
            QStringLiteral("A3 套票 买二赠一 3 300.00 一店甲 待审批 ") + a3,
            QStringLiteral("本场小计（1 单） 3 300.00"),
            QStringLiteral("合计（3 单） 6 600.00"),
            QStringLiteral("其中已审批 1 单，待审批 1 单，超过两天未审批 1 单。"),
        });
}

TEST_F(ApprovalReportTest, ChosenKeysEnterTheStatementQuoted) {
    chooseAll();
    // The performance list is handed over already quoted, but the period bound as raw text: x'y
    // has to come out as 'x''y', with the inner quote doubled so that it does not end the literal.
    const QString sql = dm().ReportSql(QStringLiteral("'A0000001'"), QStringLiteral("x'y"),
                                       QString::fromLatin1(kOpenBoundText));
    EXPECT_TRUE(sql.contains(QStringLiteral("'x''y'")));
    EXPECT_TRUE(sql.contains(QStringLiteral("o.CREATEGROUP = '05002'")));
    TQELContext login = loginOf("U5001A", "05001", "A");
    // The node code enters the statement from the login and not from a control, so the context is
    // replaced to carry a quote there.
    login.NodeCode = QStringLiteral("0'1");
    form->SnapIn->SetContext(login.AsString());
    EXPECT_TRUE(dm().ReportSql(QStringLiteral("'A0000001'"), QString::fromLatin1(kOpenBoundText),
                               QString::fromLatin1(kOpenBoundText))
                    .contains(QStringLiteral("o.NODECODE = '0''1'")));
    // Run against the database as well: the statement must stay valid, match no node and end in
    // the prompt for an empty result.
    EXPECT_EQ(generate(), 0);
    EXPECT_TRUE(messages.contains(MessageKind::Prompt, QStringLiteral("无记录")));
}

// Loads the built plug-in rather than linking the form, and hands over the name and caption that
// the plug-in class returns.
TEST(ApprovalReportPluginTest, GivesTheMainFormWithItsSnapIn) {
    const std::unique_ptr<QWidget> form =
        reportPluginForm(QStringLiteral(APPROVALREPORT_PLUGIN), QStringLiteral("approvalreport"),
                         QStringLiteral("审批报表"));
    // Fatal on purpose, as the loop below dereferences the form.
    ASSERT_TRUE(form);
    // findChild searches all levels below the form by object name, so renaming one of these
    // controls in the layout fails here.
    for (const char* name : {"QELPanel4", "SearchProductBox", "Panel2", "Panel1", "Panel3",
                             "QELLabel1", "cboGroup", "Label1", "cboUser", "Label2", "cboUserApp",
                             "Label3", "ComboBox1", "Button1", "CreateReportBox"})
        EXPECT_NE(form->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
}

// Runs on the demo data: the report has to agree in count and sum with a separate statement on the
// same table.
TEST_F(ApprovalReportTest, TheDemoCallCentresOrdersAreAllListed) {
    open(demoLogin());
    // The head office sees its own sales points, not the agencies'.
    EXPECT_EQ(keys(form->cboGroup), (QStringList{"01001", "01002", "01003", "01004"}));
    choose(form->cboGroup, QStringLiteral("01003"));
    click(child<QPushButton>(form.get(), QStringLiteral("btnSelectAll")));
    form->CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
    // Repeats the conditions that A4 to A8 each break: node, sales point, seats, status and
    // approval state. It also keeps to performances owned or created by 01001, so it has to change
    // together with the report's own conditions.
    const QString where = QStringLiteral(
        "from QEL_ORDER_SHOW where NODECODE = '01' and CREATEGROUP = '01003' and SEATCOUNT > 0 "
        "and ORDERSTATUS in ('A','B') and ISAPPROVE in ('P','Y') and PRODUCTCODE in (select "
        "PRODUCTCODE from QEL_PRODUCT where NODECODE = '01' and DOMAINCODE = '01' and "
        "(PRODUCTOWNERGROUP = '01001' or CREATEGROUP = '01001'))");
    const int orders = scalar(database.db(), QStringLiteral("select count(*) ") + where).toInt();
    const double money =
        scalar(database.db(), QStringLiteral("select sum(RECEIVABLES) ") + where).toDouble();
    // With no orders the comparisons below would have nothing to compare.
    ASSERT_GT(orders, 0) << "the demo call centre has orders to review";
    const QString pdf = QDir(folder.path()).filePath(QStringLiteral("demo.pdf"));
    ASSERT_EQ(generateAndExport([this] { click(generateButton(form.get())); }, pdf,
                                QStringLiteral("approval-demo")),
              1);
    EXPECT_EQ(dm().cdsReport.RecordCount(), orders);
    double listed = 0;
    for (const QVariant& v : dm().cdsReport.Column(QStringLiteral("RECEIVABLES")))
        listed += v.toDouble();
    // The amounts are added up as doubles here and by the database there, so they may differ by
    // rounding, but by no more than half a cent.
    EXPECT_NEAR(listed, money, 0.005);
    const QStringList lines = pdfLines(pdf);
    const QString total = QStringLiteral("合计（%1 单）").arg(orders);
    // Spaces are removed on both sides, so the spacing of the text read from the PDF does not
    // matter. The total is searched for within a line, because seats and money follow it there.
    bool found = false;
    for (const QString& line : lines)
        found =
            found || QString(line).remove(QLatin1Char(' ')).contains(QString(total).remove(' '));
    EXPECT_TRUE(found) << total.toStdString() << "\n" << lines.join('\n').toStdString();
}

#include "qelvtuser.h"
#include "reporttest.h"
#include "testsupport.h"
#include "uCDSellReport.h"
#include "uUISellReport.h"

#include "core/sqltext.h"
#include "ui/dblookupcombobox.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPluginLoader>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

using namespace qel;
using namespace qel::merchreport;
using namespace qel::test;

namespace {

// Sales have a detail and a summary template, stock a summary alone, which matches the detail
// button being disabled for the stock kind.
const QStringList kTemplates = {QStringLiteral("SellReport_sell.rep"),
                                QStringLiteral("SellReport_sell_Total.rep"),
                                QStringLiteral("SellReport_up_Total.rep")};

// A node of its own: two groups with staff, two merchandise classes, items and
// sale lines in March 2031, and what the report must leave out (open and
// cancelled lines, another node's rows under the same codes).
void addMerchandise(QSqlDatabase& db) {
    exec(db, QStringLiteral(
                 "insert into QEL_GROUP (NODECODE, GROUPCODE, CNAME, OWNERCODE, OWNERGROUP) values "
                 "('01', '01001', '剧院票务中心', '01001', '01001'), "
                 "('01', '01003', '呼叫中心', '01001', '01001'), "
                 "('02', '02001', '外地中心', '02001', '02001')"));
    // `lina` exists in both nodes under different names. A join on the user code without the node
    // would double her lines or print 外地李娜.
    exec(db,
         QStringLiteral("insert into QEL_USER (NODECODE, GROUPCODE, USERCODE, CNAME, USERSCOPE, "
                        "ISVALID) values ('01', '01001', 'zhangwei', '张伟', 'C', 'Y'), "
                        "('01', '01003', 'lina', '李娜', 'G', 'Y'), "
                        "('02', '02001', 'lina', '外地李娜', 'G', 'Y')"));
    exec(db, QStringLiteral("insert into QEL_PAYMODE (PAYMODECODE, CNAME, ENAME, DISPLAY) values "
                            "('A', '现金', 'Cash', '01'), ('B', '银行卡', 'Card', '02')"));
    // M001 also stands in both nodes, so the class name must be looked up by node and code
    // together.
    exec(db,
         QStringLiteral("insert into QEL_SELL_CLASS_SHOW (NODECODE, SELLCLASSCODE, CNAME, "
                        "OWNERCODE) values ('01', 'M001', '饮料', '01001'), "
                        "('01', 'M002', '纪念品', '01001'), ('02', 'M001', '外地饮料', '02001')"));
    // The price 20.005 tells apart rounding before and after multiplying: 40 x 20.005 is 800.20,
    // while 40 x 20.00 would give 800.00. Stock and cumulative quantities differ (90 and 100, 40
    // and 50), so swapped columns show up.
    exec(db, QStringLiteral(
                 "insert into QEL_SELL_SHOW (NODECODE, SELLCODE, SELLCLASSCODE, CNAME, AMOUNT, "
                 "PRICE, TOTALAMOUNT, OWNERCODE, CREATEUSER, CREATETIME) values "
                 "('01', 'S0000001', 'M001', '矿泉水', 90, 5, 100, '01001', 'lina', "
                 "'2031-03-01 09:00:00'), "
                 "('01', 'S0000002', 'M002', '节目册', 40, 20.005, 50, '01001', 'zhangwei', "
                 "'2031-03-02 09:00:00'), "
                 "('02', 'S0000003', 'M001', '外地矿泉水', 10, 4, 10, '02001', 'lina', "
                 "'2031-03-01 09:00:00')"));
    // The payment mode of a line comes from its sale here. X0000001 of node 01 carries the totals
    // of its two paid lines: 2 + 1 pieces and 10 + 18 in money.
    exec(db, QStringLiteral("insert into QEL_SELL_SALE_SHOW (NODECODE, SELLSALECODE, AMOUNT, "
                            "RECEIVABLES, PAYMODECODE, CREATETIME) values "
                            "('01', 'X0000001', 3, 28, 'A', '2031-03-05 10:00:00'), "
                            "('01', 'X0000002', 1, 20, 'B', '2031-03-07 10:00:00'), "
                            "('02', 'X0000001', 1, 4, 'A', '2031-03-05 10:00:00')"));
    // ISPAYED 2 marks the lines the report lists; L3 (1, with no sale yet) and L4 (3) must drop
    // out. Both fall on 6 March, so the one-day period cannot hide them by date. L2 is sold at
    // 23:59:59 to test the end of a day, and its 18.004 tests rounding to 18.00.
    exec(db, QStringLiteral(
                 "insert into QEL_SELL_SALE_DISCOUNT_SHOW (NODECODE, SELLSALECODE, ORDERCODE, "
                 "SELLCODE, SELLCLASSCODE, AMOUNT, PRICE, DISCOUNT, MONEY, ISPAYED, CREATEUSER, "
                 "CREATETIME) values "
                 "('01', 'X0000001', 'L1', 'S0000001', 'M001', 2, 5, 100, 10, 2, 'lina', "
                 "'2031-03-05 10:00:00'), "
                 "('01', 'X0000001', 'L2', 'S0000002', 'M002', 1, 20, 90, 18.004, 2, 'lina', "
                 "'2031-03-06 23:59:59'), "
                 "('01', null, 'L3', 'S0000001', 'M001', 3, 5, 100, 15, 1, 'lina', "
                 "'2031-03-06 10:00:00'), "
                 "('01', 'X0000001', 'L4', 'S0000001', 'M001', 1, 5, 100, 5, 3, 'lina', "
                 "'2031-03-06 10:00:00'), "
                 "('01', 'X0000002', 'L5', 'S0000002', 'M002', 1, 20, 100, 20, 2, 'zhangwei', "
                 "'2031-03-07 10:00:00'), "
                 "('02', 'X0000001', 'L6', 'S0000003', 'M001', 1, 4, 100, 4, 2, 'lina', "
                 "'2031-03-05 10:00:00')"));
}

// Each test gets its own database, program folder and opened form, so choices and template changes
// do not carry over to the next test.
class MerchReportTest : public ReportFormTest<TUISellReport> {
protected:
    // Starts from other content than the demo, because the tests compare complete row lists with
    // what addMerchandise puts in.
    MerchReportTest() : ReportFormTest(TestDatabase::Schema) {}

    // The order matters: the broker must be connected before the form asks for data, and the staff
    // and classes must exist before the form fills its tree and class list on opening.
    void SetUp() override {
        ReportFormTest::SetUp();
        addMerchandise(database.db());
        // A fatal failure inside a helper ends just that helper, so it is checked here to stop the
        // test before a form opens without its templates.
        ASSERT_NO_FATAL_FAILURE(
            installTemplates(folder, QStringLiteral(MERCH_TEMPLATE_DIR), kTemplates));
        openReportForm(form, QSize(1006, 640), demoLogin());
        // Opening the form must not raise a box, otherwise the later checks on `messages` would
        // count it.
        ASSERT_TRUE(messages.isEmpty());
    }

    // The lines (or items) of the report in its order: code of the sale line's item
    // and its quantity.
    QStringList rows() {
        // The first `arg` call fills %1 and %2 in one pass and the second fills %3, giving for
        // example "lina:S0000001:2". In the stock summary the user is the item's creator and
        // AMOUNT the quantity in stock. The walk leaves the cursor at the end, so a test must call
        // Locate before it reads single fields.
        QStringList out;
        ClientDataSet& r = dm().cdsReport;
        for (r.First(); !r.Eof(); r.Next())
            out << QStringLiteral("%1:%2:%3")
                       .arg(r.FieldByName(QStringLiteral("usercode")).AsString(),
                            r.FieldByName(QStringLiteral("sellcode")).AsString())
                       .arg(r.FieldByName(QStringLiteral("AMOUNT")).AsInteger());
        return out;
    }
    // Works the preview embedded in the form, not a preview window, and writes the PDF into the
    // test's program folder. Returns the path even when the export failed; the failure is recorded
    // by the helper.
    QString exportPdf(const QString& name) {
        const QString path = QDir(folder.path()).filePath(name + QStringLiteral(".pdf"));
        exportThroughPreview(form->Preview, path);
        saveScreenshot(form.get(), name);
        keepWithScreenshots(path, name + QStringLiteral(".pdf"));
        return path;
    }
};

} // namespace

TEST_F(MerchReportTest, TheSalesListHoldsThePaidLinesOfTheChosenStaff) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("卖品统计报表"));
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("销售清单"));
    EXPECT_TRUE(form->rbMX->isChecked());
    EXPECT_EQ(form->QELVTUser->topLevelItem(0)->text(0), QStringLiteral("剧院票务中心(总中心)"));
    // Two of the three classes belong to node 01; a count of 3 would mean that node 02's M001 came
    // through.
    EXPECT_EQ(form->DBLookupComboBox1->count(), 2) << "the node's classes of the owner";
    // The sale lines lie in 2031, so the period is opened explicitly instead of relying on the
    // box's initial choice.
    form->CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);

    chooseUsers(form->QELVTUser, {"lina"});
    generate();
    EXPECT_EQ(rows(), (QStringList{"lina:S0000001:2", "lina:S0000002:1"}))
        << "open, cancelled and other nodes' lines are left out";
    ClientDataSet& r = dm().cdsReport;
    // Moves the cursor to the line L2, which the field checks below read.
    ASSERT_TRUE(r.Locate(QStringLiteral("sellcode"), QStringLiteral("S0000002")));
    EXPECT_EQ(r.FieldByName(QStringLiteral("USERNAME")).AsString(), QStringLiteral("李娜"));
    EXPECT_EQ(r.FieldByName(QStringLiteral("SELLCLASSNAME")).AsString(), QStringLiteral("纪念品"));
    EXPECT_EQ(r.FieldByName(QStringLiteral("SELLNAME")).AsString(), QStringLiteral("节目册"));
    EXPECT_EQ(r.FieldByName(QStringLiteral("PAYNAME")).AsString(), QStringLiteral("现金"));
    EXPECT_EQ(r.FieldByName(QStringLiteral("DISCOUNT")).AsInteger(), 90);
    // The stored 18.004 arrives rounded to two decimals. RECEIVABLES below is the line's unit
    // price of 20, not the 28 stored with the sale.
    EXPECT_DOUBLE_EQ(r.FieldByName(QStringLiteral("TOTALPRICE")).AsFloat(), 18.0);
    EXPECT_DOUBLE_EQ(r.FieldByName(QStringLiteral("RECEIVABLES")).AsFloat(), 20.0);
    // DISCOUNT and TotalAmount swap visibility with the report kind; the stock summary test checks
    // the opposite state.
    EXPECT_TRUE(r.FieldByName(QStringLiteral("DISCOUNT")).Visible());
    EXPECT_FALSE(r.FieldByName(QStringLiteral("TotalAmount")).Visible());
    EXPECT_TRUE(form->Preview->ControlsEnabled());

    chooseUsers(form->QELVTUser, {"lina", "zhangwei"});
    struct Case {
        const char* name;
        const char* sellClass; // nullptr: every class
        QDate from, to;
        QStringList rows;
    };
    // An empty date leaves its bound open. The one-day case keeps L2 at 23:59:59 on 6 March and
    // drops L1 (5 March) and L5 (7 March). The end-only case keeps L1, sold at 10:00 on the end
    // date, so that whole day counts.
    const std::vector<Case> cases = {
        {"both", nullptr, {}, {}, {"lina:S0000001:2", "lina:S0000002:1", "zhangwei:S0000002:1"}},
        {"纪念品", "M002", {}, {}, {"lina:S0000002:1", "zhangwei:S0000002:1"}},
        {"one day to its last second",
         nullptr,
         QDate(2031, 3, 6),
         QDate(2031, 3, 6),
         {"lina:S0000002:1"}},
        {"start only", nullptr, QDate(2031, 3, 6), {}, {"lina:S0000002:1", "zhangwei:S0000002:1"}},
        {"end only", nullptr, {}, QDate(2031, 3, 5), {"lina:S0000001:2"}},
    };
    for (const Case& c : cases) {
        // The reset clears the class left by the previous case but must keep the checked staff,
        // since the cases expect both users' lines without choosing them again.
        click(form->Button1); // "重置"
        EXPECT_TRUE(form->DBLookupComboBox1->KeyValue().isEmpty());
        if (c.sellClass) {
            // An unknown code would give -1 and select no class, and the case would then fail on
            // its rows.
            const int i = form->DBLookupComboBox1->findData(QLatin1String(c.sellClass));
            form->DBLookupComboBox1->setCurrentIndex(i);
        }
        choosePeriod(form->CreateReportBox, c.from, c.to);
        generate();
        EXPECT_EQ(rows(), c.rows) << c.name;
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MerchReportTest, TheStockSummaryListsTheItemsTheStaffCreated) {
    // Choosing the stock kind must itself force the summary form and an open, locked period.
    form->ComboBox1->setCurrentIndex(1);
    EXPECT_FALSE(form->rbMX->isEnabled());
    EXPECT_TRUE(form->rbHZ->isChecked());
    EXPECT_EQ(form->CreateReportBox->PeriodChoice()->currentIndex(), TCreateReportBox::Unbounded);
    EXPECT_FALSE(form->CreateReportBox->PeriodChoice()->isEnabled());

    chooseUsers(form->QELVTUser, {"lina", "zhangwei"});
    generate();
    EXPECT_EQ(rows(), (QStringList{"lina:S0000001:90", "zhangwei:S0000002:40"}))
        << "by class and item; the other node's item is left out";
    ClientDataSet& r = dm().cdsReport;
    EXPECT_EQ(r.IndexName(), QStringLiteral("MyIndex2"));
    ASSERT_TRUE(r.Locate(QStringLiteral("sellcode"), QStringLiteral("S0000002")));
    EXPECT_EQ(r.FieldByName(QStringLiteral("TotalAmount")).AsInteger(), 50);
    // 40 pieces at 20.005 make 800.20, so the total is computed from the unrounded price, although
    // RECEIVABLES shows that price as 20.00.
    EXPECT_DOUBLE_EQ(r.FieldByName(QStringLiteral("TOTALPRICE")).AsFloat(), 800.2);
    EXPECT_DOUBLE_EQ(r.FieldByName(QStringLiteral("RECEIVABLES")).AsFloat(), 20.0);
    EXPECT_TRUE(r.FieldByName(QStringLiteral("TotalAmount")).Visible());
    EXPECT_FALSE(r.FieldByName(QStringLiteral("DISCOUNT")).Visible());

    // Going back to sales must undo the forced choices: detail is selected again and the period is
    // unlocked, now as a custom one.
    form->ComboBox1->setCurrentIndex(0);
    EXPECT_TRUE(form->rbMX->isEnabled());
    EXPECT_TRUE(form->rbMX->isChecked());
    EXPECT_EQ(form->CreateReportBox->PeriodChoice()->currentIndex(), TCreateReportBox::Custom);
    EXPECT_TRUE(form->CreateReportBox->PeriodChoice()->isEnabled());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MerchReportTest, PromptsStopTheRunAndDisableThePreview) {
    chooseUsers(form->QELVTUser, {"lina"});
    form->CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
    // A good run comes first so that the preview's controls are on and the first prompt has
    // something to turn off.
    generate();
    ASSERT_TRUE(form->Preview->ControlsEnabled());
    // The second list of each case stays empty because this report is not chosen by performance.
    // The last case has valid choices, but its period lies before the first sale line, so it gets
    // past the input checks and stops on the empty result.
    expectPrompts(
        {
            {{}, {}, {}, {}, "用户不能为空", "操作提示", "nobody chosen"},
            {{"lina"},
             {},
             QDate(2031, 3, 5),
             QDate(2031, 3, 4),
             "起始时间不可以晚于截止时间！",
             "提示信息",
             "end before start"},
            {{"lina"},
             {},
             QDate(2030, 1, 1),
             QDate(2030, 1, 31),
             "无卖品记录！",
             "操作提示",
             "nothing sold"},
        },
        [this] {
            generate();
            EXPECT_FALSE(form->Preview->ControlsEnabled());
        });
}

TEST_F(MerchReportTest, EachKindAndFormPrintsItsOwnTemplate) {
    chooseUsers(form->QELVTUser, {"lina", "zhangwei"});
    choosePeriod(form->CreateReportBox, QDate(2031, 3, 1), QDate(2031, 3, 31));
    struct Case {
        const char* name;
        int kind;
        bool summary;
        QStringList lines;
    };
    // The stock case must come last: switching to it replaces the March period with an open one,
    // which its heading prints as 不限 至 不限. Line numbers run on across staff, so 张伟's line is
    // number 3. The detail totals add up as 10.00 + 18.00 + 20.00 = 48.00, the stock totals as
    // 450.00 + 800.20 = 1,250.20.
    const std::vector<Case> cases = {
        {"merch-sell",
         0,
         false,
         {"（销售清单 · 明细）", "销售期间：2031-03-01 至 2031-03-31 制表人：演示操作员",
          "序号 卖品种类 卖品 数量 单价 折扣(%) 金额 支付方式 销售时间", "售货员：李娜",
          "1 饮料 矿泉水 2 5.00 100 10.00 现金 2031-03-05 10:00",
          "2 纪念品 节目册 1 20.00 90 18.00 现金 2031-03-06 23:59", "小计（2 笔） 3 28.00",
          "售货员：张伟", "3 纪念品 节目册 1 20.00 100 20.00 银行卡 2031-03-07 10:00",
          "小计（1 笔） 1 20.00", "合计（3 笔） 4 48.00", "卖品销售总额：48.00 元，共 4 件"}},
        {"merch-sell-total",
         0,
         true,
         {"（销售清单 · 汇总）", "卖品种类 卖品 笔数 数量 金额", "售货员：李娜",
          "饮料 矿泉水 1 2 10.00", "纪念品 节目册 1 1 18.00", "小计 2 3 28.00", "售货员：张伟",
          "纪念品 节目册 1 1 20.00", "小计 1 1 20.00", "合计 3 4 48.00"}},
        {"merch-up-total",
         1,
         true,
         {"（库存汇总）", "创建期间：不限 至 不限",
          "序号 卖品 单价 库存数量 累计数量 库存金额 创建人 创建日期", "卖品种类：饮料",
          "1 矿泉水 5.00 90 100 450.00 李娜 2031-03-01", "小计（1 种） 90 100 450.00",
          "卖品种类：纪念品", "2 节目册 20.00 40 50 800.20 张伟 2031-03-02",
          "合计（2 种） 130 150 1,250.20", "库存总值：1,250.20 元，库存 130 件"}},
    };
    for (const Case& c : cases) {
        // The kind is set before the form of the report, because changing the kind selects a radio
        // button of its own.
        form->ComboBox1->setCurrentIndex(c.kind);
        (c.summary ? form->rbHZ : form->rbMX)->setChecked(true);
        generate();
        ASSERT_TRUE(messages.isEmpty()) << c.name;
        const QStringList lines = pdfLines(exportPdf(QLatin1String(c.name)));
        expectLinesInOrder(lines, c.lines, LineMatch::Contains, QLatin1String(c.name));
        EXPECT_GE(lineWith(lines, QStringLiteral("卖品统计报表")), 0) << c.name;
    }
}

TEST_F(MerchReportTest, AFailingTemplateRunIsReportedAndThePreviewKeepsItsReport) {
    chooseUsers(form->QELVTUser, {"lina"});
    form->CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
    generate();
    const auto shown = form->Preview->Document();
    ASSERT_NE(shown, nullptr);
    // A summary template whose total names a group it does not have.
    QFile broken(folder.file(QStringLiteral("SellReport_sell_Total.rep")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(R"rep(<report alias="CDSREPORT"><detail height="6">
        <cell x="0" y="0" w="40" h="6" expr="SUM(AMOUNT, 'NOSUCHGROUP')"/></detail></report>)rep");
    broken.close();
    form->rbHZ->setChecked(true);
    generate();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0],
              (Message{MessageKind::Error, QStringLiteral("系统操作失败，请与管理员联系！"),
                       QStringLiteral("提示信息")}));
    EXPECT_EQ(form->Preview->Document(), shown);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MerchReportTest, TheWheelScrollsThePreview) {
    chooseUsers(form->QELVTUser, {"lina", "zhangwei"});
    form->CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
    generate();
    // Enlarges the page beyond the view so that both scroll bars have a range; without one, their
    // values would be held at 0 and the wheel steps could not be seen.
    form->Preview->PageView()->setZoom(3.0);
    QScrollBar* vertical = form->Preview->VertScrollBar();
    QScrollBar* horizontal = form->Preview->HorzScrollBar();
    vertical->setValue(0);
    horizontal->setValue(0);
    EXPECT_TRUE(form->FormMouseWheelDown(Qt::NoModifier));
    EXPECT_EQ(vertical->value(), form->Preview->GetWheelInc(Qt::NoModifier));
    EXPECT_TRUE(form->FormMouseWheelUp(Qt::NoModifier));
    EXPECT_EQ(vertical->value(), 0);
    // With Ctrl held the same wheel step moves the horizontal bar, and the vertical one must stay
    // at 0.
    EXPECT_TRUE(form->FormMouseWheelDown(Qt::ControlModifier));
    EXPECT_EQ(horizontal->value(), form->Preview->GetWheelInc(Qt::ControlModifier));
    EXPECT_EQ(vertical->value(), 0);
}

TEST_F(MerchReportTest, ChosenKeysEnterTheStatementQuoted) {
    const QString open = QString::fromLatin1(kOpenBoundText);
    // Builds the statement without running it. The bounds go in raw and must come out quoted, a'b
    // as 'a''b', while the staff list is passed already quoted.
    const QString sql = dm().SaleReportSql(QStringLiteral("a'b"), open, QStringLiteral("'x'"));
    EXPECT_TRUE(sql.contains(QStringLiteral("d.createtime >= 'a''b'")));
    TQELContext login = demoLogin();
    login.NodeCode = QStringLiteral("0'1");
    // A second login on the open form must reach the data module, and the quote in the node code
    // must survive the trip through the context's string form.
    form->SnapIn->SetContext(login.AsString());
    EXPECT_TRUE(dm().SaleReportSql(open, open, QStringLiteral("'x'"))
                    .contains(QStringLiteral("d.NODECODE = '0''1'")));
}

TEST(MerchReportPluginTest, GivesTheMainFormWithItsSnapIn) {
    const std::unique_ptr<QWidget> form =
        reportPluginForm(QStringLiteral(MERCHREPORT_PLUGIN), QStringLiteral("merchreport"),
                         QStringLiteral("卖品统计报表"));
    ASSERT_TRUE(form);
    // Finds the controls by object name, so renaming one in the form breaks this test even if the
    // form still works.
    for (const char* name :
         {"QELVTUser", "Panel1", "Preview", "Panel2", "Panel3", "ComboBox1", "Panel5", "rbMX",
          "rbHZ", "Panel4", "DBLookupComboBox1", "Button1", "CreateReportBox"})
        EXPECT_NE(form->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
}

TEST(MerchReportDemoTest, TheDemoStaffsSalesAndItemsAreAllListed) {
    TestDatabase database;
    database.connectORB();
    ProgramFolder folder;
    MessageRecorder messages;
    ASSERT_NO_FATAL_FAILURE(
        installTemplates(folder, QStringLiteral(MERCH_TEMPLATE_DIR), kTemplates));
    TUISellReport form;
    form.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10)); // the host's, for the tree's width
    form.show();
    form.SnapIn->SetContext(demoLogin().AsString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    settle();
    expectEveryStaffNameShows(form.QELVTUser);
    QStringList everyone;
    for (int g = 0; g < form.QELVTUser->topLevelItemCount(); ++g)
        for (int u = 0; u < form.QELVTUser->topLevelItem(g)->childCount(); ++u)
            everyone << form.QELVTUser->GetUserCode(form.QELVTUser->topLevelItem(g)->child(u));
    ASSERT_FALSE(everyone.isEmpty());
    chooseUsers(form.QELVTUser, everyone);
    const QString users = codeList(everyone);
    struct Case {
        int kind;
        QString count;
    };
    const std::vector<Case> cases = {
        {0, QStringLiteral("select count(*) from QEL_SELL_SALE_DISCOUNT_SHOW where NODECODE = "
                           "'01' and ISPAYED = 2 and CREATEUSER in (%1)")
                .arg(users)},
        {1, QStringLiteral("select count(*) from QEL_SELL_SHOW where NODECODE = '01' and "
                           "CREATEUSER in (%1)")
                .arg(users)},
    };
    for (const Case& c : cases) {
        form.ComboBox1->setCurrentIndex(c.kind);
        form.CreateReportBox->PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
        const int expected = scalar(database.db(), c.count).toInt();
        ASSERT_GT(expected, 0) << "kind " << c.kind;
        click(generateButton(&form));
        EXPECT_TRUE(messages.isEmpty()) << "kind " << c.kind;
        EXPECT_EQ(form.DataModule().cdsReport.RecordCount(), expected) << "kind " << c.kind;
        EXPECT_TRUE(form.Preview->ControlsEnabled());
        saveScreenshot(&form, QStringLiteral("merch-demo-%1").arg(c.kind));
    }
}

/*
 * Prints a fixed order through PrintShippingList into PDF files, reads their text and page counts
 * back, and works the setup dialog through its child controls. Each test starts with a
 * ProgramFolder, whose folder holds the layout file and receives the PDFs. A layout saved before
 * printing decides the paper and the copies, so a test must save it first. PdfPrinters stands in
 * for the real printers and accepts a single printer name, which lets the same set-up test
 * refusals too.
 */
#include "outside/shippinglist/shippinglist.h"

#include "core/inifile.h"
#include "pdftext.h"
#include "testsupport/screentest.h"
#include "testsupport/testsupport.h"
#include "ui/recordingmessagesink.h"
#include "ui/uiseams.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>

using namespace qel;
using namespace qel::shippinglist;
using namespace qel::test;

namespace {

FieldDef field(const char* name, FieldType type, const char* label) {
    FieldDef def;
    def.name = QLatin1String(name);
    def.type = type;
    def.displayLabel = QString::fromUtf8(label);
    return def;
}

// One order with 15 fields and 15 values, matched by position: a field added in the middle needs
// its value at the same place in the row. ShippingTime, ShippingUser and ItemsInfo have empty
// labels, so the captions expected for them in the printed text must come from the printing code.
DataPacket shippingList() {
    DataPacket p;
    p.fields = {field("Ordercode", FieldType::String, "订单号"),
                field("OrderDate", FieldType::DateTime, "下单时间"),
                field("CustomerName", FieldType::String, "收件人"),
                field("CustomerPhone", FieldType::String, "联系电话"),
                field("OrderFrom", FieldType::String, "订单来源"),
                field("ShippingAddress", FieldType::String, "地址"),
                field("ShippingTime", FieldType::DateTime, ""),
                field("ShippingUser", FieldType::String, ""),
                field("InvoiceHeader", FieldType::String, "发票抬头"),
                field("Comment", FieldType::String, "备注说明"),
                field("ProductName", FieldType::String, "演出名称"),
                field("ProductHappenTime", FieldType::DateTime, "演出时间"),
                field("PlaceName", FieldType::String, "所属剧场"),
                field("TotalPrice", FieldType::Float, "总计"),
                field("ItemsInfo", FieldType::String, "")};
    // The total agrees with the items text: 880×1 + 680×2 + 80×1 = 2320. That text also carries
    // CRLF breaks and trailing blanks, so the print has to split it into lines.
    p.rows = {{QStringLiteral("10000042"), QDateTime({2026, 12, 20}, {9, 15}),
               QStringLiteral("Tom O'Brien"), QStringLiteral("010-66778899"),
               QStringLiteral("呼叫中心订单"), QStringLiteral("北京市西城区西长安街2号"),
               QDateTime({2026, 12, 21}, {10, 0}), QStringLiteral("演示操作员"),
               QStringLiteral("个人"), QStringLiteral("请下午送达"), QStringLiteral("新年音乐会"),
               QDateTime({2026, 12, 31}, {19, 30}), QStringLiteral("音乐厅"), 2320.0,
               QStringLiteral("12月31日《新年音乐会》\r\n880×1 680×2 \r\n80×1 ")}};
    return p;
}

// Every named printer prints into a PDF of the test's own.
class PdfPrinters {
public:
    // The hook's lambda captures this and writes to m_count and files. m_hook is therefore
    // declared last: it is built after both members and destroyed before them.
    explicit PdfPrinters(const QString& folder)
        : m_hook([this, folder](QPrinter& printer, const QString& name, const QString&) {
              // Refusing a name here is what makes PrintShippingList report an unknown printer.
              if (name != QStringLiteral("配送单打印机"))
                  return false;
              printer.setOutputFormat(QPrinter::PdfFormat);
              // The counter rises before it is used, so the first job goes to printed1.pdf and a
              // later one does not overwrite it.
              printer.setOutputFileName(folder + QStringLiteral("/printed%1.pdf").arg(++m_count));
              files << printer.outputFileName();
              return true;
          }) {}
    QStringList files;

private:
    int m_count = 0;
    ScopedNamedPrinterHook m_hook;
};

TEST(ShippingList, PrintsTheListOnTheNamedPrinter) {
    ProgramFolder home;
    PdfPrinters printers(home.path());
    QString error;
    ASSERT_TRUE(PrintShippingList(shippingList(), "配送单打印机", &error)) << error.toStdString();
    ASSERT_EQ(printers.files.size(), 1);
    EXPECT_EQ(pdfPageCount(printers.files[0]), 1);
    // The print has its own order, not that of the fields: the order source comes before the
    // customer, and the total after the items. The closing line takes its time from ShippingTime
    // rather than the clock, which keeps the expected text constant.
    expectLinesInOrder(
        pdfLines(printers.files[0]),
        {"配送单", "订单号： 10000042", "下单时间： 2026-12-20 09:15", "订单来源： 呼叫中心订单",
         "收件人： Tom O'Brien", "联系电话： 010-66778899", "地址： 北京市西城区西长安街2号",
         "演出名称： 新年音乐会", "演出时间： 2026-12-31 19:30", "所属剧场： 音乐厅",
         "发票抬头： 个人", "备注说明： 请下午送达", "票品： 12月31日《新年音乐会》", "880×1 680×2",
         "80×1", "总计： 2320.00 元", "配送人：演示操作员 打印时间：2026-12-21 10:00"});
}

TEST(ShippingList, CopiesPaperAndRefusals) {
    ProgramFolder home;
    TShippingListLayout layout;
    layout.Copies = 3;
    layout.Paper = TPaper::Custom;
    layout.PaperWidth = 100;
    layout.PaperHeight = 180;
    layout.Landscape = false;
    SaveShippingListLayout(layout);
    PdfPrinters printers(home.path());
    ASSERT_TRUE(PrintShippingList(shippingList(), "配送单打印机"));
    ASSERT_EQ(printers.files.size(), 1);
    // Three copies are three pages of one job: the hook ran once, and its single file holds them
    // all.
    EXPECT_EQ(pdfPageCount(printers.files[0]), 3);

    QString error;
    EXPECT_FALSE(PrintShippingList(shippingList(), "别的打印机", &error));
    EXPECT_EQ(error, QStringLiteral("找不到配送单打印机“别的打印机”"));
    // The fields stay and only the rows go, so the refusal can come from nothing but the missing
    // row.
    DataPacket empty = shippingList();
    empty.rows.clear();
    EXPECT_FALSE(PrintShippingList(empty, "配送单打印机", &error));
    // The hook adds a file as soon as it accepts a name. The count staying at 1 shows that the
    // empty packet was refused before the printer was set up.
    EXPECT_EQ(printers.files.size(), 1);
}

TEST(ShippingList, LayoutValuesOutOfRangeFallBackToTheirDefaults) {
    ProgramFolder home;
    const TShippingListLayout defaults;
    // No file has been written yet, so this reads the defaults.
    EXPECT_EQ(LoadShippingListLayout().Copies, defaults.Copies);
    IniFile ini(home.file(kLayoutFileName));
    // Good and bad values are mixed to show that each is judged alone: 99 is above kMaxFontSize
    // (24), "two" is no number and -3 is a negative margin, yet the paper, orientation and top
    // margin beside them still count. The lower-case "b5" shows that case does not matter for the
    // paper.
    ini.writeString("Layout", "Paper", "b5");
    ini.writeString("Layout", "Orientation", "portrait");
    ini.writeString("Layout", "FontSize", "99");
    ini.writeString("Layout", "Copies", "two");
    ini.writeString("Layout", "LeftMargin", "-3");
    ini.writeString("Layout", "TopMargin", "20");
    ASSERT_TRUE(ini.save());
    const TShippingListLayout read = LoadShippingListLayout();
    EXPECT_EQ(read.Paper, TPaper::B5);
    EXPECT_FALSE(read.Landscape);
    EXPECT_EQ(read.FontSize, defaults.FontSize);
    EXPECT_EQ(read.Copies, defaults.Copies);
    EXPECT_EQ(read.LeftMargin, defaults.LeftMargin);
    EXPECT_EQ(read.TopMargin, 20);
}

TEST(ShippingList, TheSetupDialogKeepsTheChoicesInTheProgramFolder) {
    ProgramFolder home;
    MessageRecorder messages;
    // Set inside the dialog and checked after it, so the test also fails if the operator never
    // reaches the controls.
    bool customSizeEnabled = false;
    {
        // The operator has to exist before ShippingListReportPrintSet is called, because that call
        // returns only once the dialog has been answered.
        DialogOperator op([&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("配送单设置"));
            saveScreenshot(&d, "shippinglist-setup");
            auto* paper = child<QComboBox>(&d, "cmbPaper");
            // With no file saved the dialog starts on A5, where the custom size cannot be edited.
            EXPECT_FALSE(child<QDoubleSpinBox>(&d, "sePaperWidth")->isEnabled());
            paper->setCurrentIndex(paper->findText(QStringLiteral("自定义")));
            customSizeEnabled = child<QDoubleSpinBox>(&d, "sePaperWidth")->isEnabled();
            child<QDoubleSpinBox>(&d, "sePaperWidth")->setValue(120);
            child<QDoubleSpinBox>(&d, "sePaperHeight")->setValue(90);
            // Index 0 is portrait, as the saved Landscape value of false confirms below.
            child<QComboBox>(&d, "cmbOrientation")->setCurrentIndex(0);
            child<QSpinBox>(&d, "seCopies")->setValue(2);
            click(child<QPushButton>(&d, "btnOK"));
        });
        EXPECT_TRUE(ShippingListReportPrintSet());
    }
    EXPECT_TRUE(customSizeEnabled);
    const TShippingListLayout saved = LoadShippingListLayout();
    EXPECT_EQ(saved.Paper, TPaper::Custom);
    EXPECT_EQ(saved.PaperWidth, 120);
    EXPECT_EQ(saved.PaperHeight, 90);
    EXPECT_FALSE(saved.Landscape);
    EXPECT_EQ(saved.Copies, 2);

    {
        DialogOperator cancel([&](QDialog& d) {
            child<QSpinBox>(&d, "seCopies")->setValue(5);
            click(child<QPushButton>(&d, "btnCancel"));
        });
        EXPECT_FALSE(ShippingListReportPrintSet());
    }
    // Still the 2 of the first round: the 5 entered before cancelling was not saved.
    EXPECT_EQ(LoadShippingListLayout().Copies, 2);
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace

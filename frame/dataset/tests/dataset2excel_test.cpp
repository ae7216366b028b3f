/*
 * Exports small and very large datasets to workbook files in a temporary folder, reads each file
 * back and compares cells, fonts, widths and sheet names with what the dataset held. One helper
 * fills orders with known values, so every expected cell can be worked out from its row index. The
 * failure cases put an old file in the target's place and check that its bytes and the folder's
 * file list are unchanged afterwards.
 */
#include "dataset/dataset2excel.h"

#include "core/errors.h"
#include "dataset/clientdataset.h"
#include "testsupport/workbookreader.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qel;
using namespace qel::test;

namespace {

FieldDef field(const char* name, FieldType type, const char* label, bool visible = true) {
    FieldDef def;
    def.name = QLatin1String(name);
    def.type = type;
    def.displayLabel = QString::fromUtf8(label);
    def.visible = visible;
    return def;
}

// Orders as an export sees them: a hidden code, texts, numbers, a time.
void fillOrders(ClientDataSet& data, int rows) {
    // The hidden first field shifts the exported columns: the order code is field 1 here but
    // column 0 of the sheet.
    data.CreateDataSet({field("NODECODE", FieldType::String, "", false),
                        field("ORDERCODE", FieldType::String, "订单编号"),
                        field("CUSTOMERNAME", FieldType::String, "顾客姓名"),
                        field("SEATCOUNT", FieldType::Integer, "座位数量"),
                        field("RECEIVABLES", FieldType::Float, "应收金额"),
                        field("ORDERTIME", FieldType::DateTime, "预定时间")});
    for (int i = 0; i < rows; ++i) {
        data.Append();
        data.FieldByName("NODECODE").SetValue("01");
        // Padding to seven digits after a leading 1 gives row 0 the code 10000000 and row 1 the
        // code 10000001.
        data.FieldByName("ORDERCODE").SetValue(QStringLiteral("1%1").arg(i, 7, 10, QChar('0')));
        // Odd rows never get a name, so they export a NULL; row 0 gets a text that begins like a
        // formula.
        if (i % 2 == 0)
            data.FieldByName("CUSTOMERNAME")
                .SetValue(i == 0 ? QStringLiteral("=SUM(A1:A9) 张三") : QStringLiteral("李四"));
        data.FieldByName("SEATCOUNT").SetValue(i + 1);
        data.FieldByName("RECEIVABLES").SetValue(180.5 * (i + 1));
        // The remainder keeps the seconds within 0 to 59 for any row count.
        data.FieldByName("ORDERTIME").SetValue(QDateTime({2026, 12, 1}, {9, 30, i % 60}));
        data.Post();
    }
}

// The framework builds a new fixture for each test, so every test starts with an empty folder and
// its own dataset.
class Dataset2ExcelTest : public ::testing::Test {
protected:
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Hidden and system files are listed too, so a temporary file left by an export would show up.
    // Folders are not listed.
    QStringList leftovers() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QTemporaryDir dir;
    ClientDataSet data;
};

TEST_F(Dataset2ExcelTest, VisibleFieldsUnderTheirLabelsWithTheirTypes) {
    fillOrders(data, 3);
    TDataset2Excel excel(data);
    // The hook sees each detail cell before it is written and may replace both value and kind;
    // here it turns the time into text, and other fields pass through untouched.
    excel.OnDetailCell = [](TExcelCell& cell) {
        if (cell.Field.name == QLatin1String("ORDERTIME")) {
            cell.Value = cell.Value.toDateTime().toString("yyyy-MM-dd HH:mm:ss");
            cell.CellKind = TExcelCell::Text;
        }
    };
    ASSERT_TRUE(excel.SaveToFile(file("orders.xlsx"))) << excel.LastError().toStdString();
    EXPECT_EQ(leftovers(), QStringList{"orders.xlsx"});

    const QList<WorkbookSheet> book = readWorkbook(file("orders.xlsx"));
    ASSERT_EQ(book.size(), 1);
    const WorkbookSheet& sheet = book[0];
    // One header row plus three orders.
    ASSERT_EQ(sheet.rows.size(), 4);
    EXPECT_EQ(sheet.rows[0],
              (QVariantList{"订单编号", "顾客姓名", "座位数量", "应收金额", "预定时间"}));
    // A text that looks like a formula stays text; an empty value is an empty cell.
    EXPECT_EQ(sheet.rows[1],
              (QVariantList{"10000000", "=SUM(A1:A9) 张三", 1.0, 180.5, "2026-12-01 09:30:00"}));
    // Row index 1 has no name, two seats and 180.5 * 2 = 361.0; whole numbers read back as
    // doubles.
    EXPECT_EQ(sheet.rows[2],
              (QVariantList{"10000001", QVariant(), 2.0, 361.0, "2026-12-01 09:30:01"}));
    EXPECT_EQ(sheet.headerFont.name, "Arial");
    EXPECT_EQ(sheet.headerFont.size, 13);
    EXPECT_TRUE(sheet.headerFont.bold);
    EXPECT_EQ(sheet.detailFont.name, "Arial");
    EXPECT_EQ(sheet.detailFont.size, 13);
    EXPECT_FALSE(sheet.detailFont.bold);
    ASSERT_EQ(sheet.widths.size(), 5);
    // Wide enough for the widest text of each column: the long name, the time.
    EXPECT_GT(sheet.widths[1], 20);
    // The formatted time has 19 characters, hence the bound.
    EXPECT_GT(sheet.widths[4], 19);
    EXPECT_LT(sheet.widths[2], sheet.widths[1]);

    // Without the hook the time is a date-time of the workbook.
    TDataset2Excel plain(data);
    ASSERT_TRUE(plain.SaveToFile(file("plain.xlsx")));
    EXPECT_EQ(readWorkbook(file("plain.xlsx"))[0].rows[1][4],
              QVariant(QDateTime({2026, 12, 1}, {9, 30, 0})));
}

// A sheet takes 65535 data rows below its header, 65536 rows in all. The cases are an exactly full
// sheet, one row more, and no rows, which still gives one sheet with a header.
TEST_F(Dataset2ExcelTest, RowsContinueOnANewSheetOnceASheetHoldsItsMaximum) {
    struct Case {
        int rows;
        std::vector<int> sheets; // data rows per sheet
    };
    for (const Case& c : {Case{65535, {65535}}, Case{65536, {65535, 1}}, Case{0, {0}}}) {
        SCOPED_TRACE(c.rows);
        ClientDataSet big;
        big.CreateDataSet({field("ORDERCODE", FieldType::String, "订单编号"),
                           field("SEATCOUNT", FieldType::Integer, "座位数量")});
        for (int i = 0; i < c.rows; ++i) {
            big.Append();
            big.FieldByName("ORDERCODE").SetValue(QString::number(i));
            big.FieldByName("SEATCOUNT").SetValue(i);
            big.Post();
        }
        TDataset2Excel excel(big);
        ASSERT_TRUE(excel.SaveToFile(file("big.xlsx")));
        const QList<WorkbookSheet> book = readWorkbook(file("big.xlsx"), true);
        ASSERT_EQ(book.size(), int(c.sheets.size()));
        // Counts the data rows on earlier sheets, which is also the value expected in the next
        // sheet's first data row. With 65536 rows the second sheet starts and ends at 65535.
        int next = 0;
        for (int s = 0; s < book.size(); ++s) {
            EXPECT_EQ(book[s].name, QStringLiteral("Sheet%1").arg(s + 1));
            ASSERT_EQ(book[s].rows.size(), c.sheets[size_t(s)] + 1);
            EXPECT_EQ(book[s].rows[0], (QVariantList{"订单编号", "座位数量"}));
            // An empty dataset leaves just the header, so there is no first or last data row to
            // compare.
            if (book[s].rows.size() > 1) {
                EXPECT_EQ(book[s].rows[1], (QVariantList{QString::number(next), double(next)}));
                EXPECT_EQ(book[s].rows.last()[1], double(next + c.sheets[size_t(s)] - 1));
            }
            next += c.sheets[size_t(s)];
        }
    }
}

TEST_F(Dataset2ExcelTest, AFailedExportLeavesTheTargetAsItWas) {
    fillOrders(data, 2);
    QFile old(file("orders.xlsx"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the workbook of yesterday");
    old.close();

    // A cell the library refuses stops the export.
    data.First();
    data.Edit();
    // An Excel cell holds at most 32767 characters, so 40000 cannot be stored.
    data.FieldByName("CUSTOMERNAME").SetValue(QString(40000, QChar('x')));
    data.Post();
    TDataset2Excel excel(data);
    EXPECT_THROW(excel.SaveToFile(file("orders.xlsx")), Error);
    // The workbook cannot take the target's place: a folder is in the way.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.xlsx"));
    // A second dataset without the oversized text, so the failures below come from the target path
    // alone.
    ClientDataSet fine;
    fillOrders(fine, 2);
    TDataset2Excel blocked(fine);
    // Failing to replace the target returns false and sets LastError, whereas the refused cell and
    // the absent folder throw.
    EXPECT_FALSE(blocked.SaveToFile(file("taken.xlsx")));
    EXPECT_FALSE(blocked.LastError().isEmpty());
    // No folder to write in.
    EXPECT_THROW(blocked.SaveToFile(file("missing/orders.xlsx")), Error);

    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the workbook of yesterday");
    // The folder made above is not counted, so one name means that no failed attempt left a
    // partial file.
    EXPECT_EQ(leftovers(), QStringList{"orders.xlsx"});
}

} // namespace

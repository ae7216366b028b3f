/*
 * Runs the report engine from dataset rows and an XML template to finished output and checks what
 * comes out. The fixture registers one dataset under the alias CDSREPORT; a test fills it, gives
 * the report a template, calls Prepare, sets parameters and then exports, prints or previews.
 * Output is judged by reading the PDF's text, fonts and page count back with external tools, so
 * layout, fonts and text encoding are covered together. Expressions are also tested alone against
 * a stub context. Print, file and modal dialogs are answered by hooks, so nothing waits for a
 * user.
 */
#include "pdftext.h"
#include "reportexpression.h"
#include "reportlayout.h"
#include "reporttemplate.h"
#include "vreport.h"
#include "vshowreport.h"

#include "core/errors.h"
#include "dataset/clientdataset.h"
#include "ui/recordingmessagesink.h"
#include "ui/uiseams.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace qel;
using namespace qel::report;
using namespace qel::test;

namespace {

// Sales by region and city: the rows come in region/city order, and the city
// "Central" occurs in two regions next to each other, so the inner group must
// break on the outer key's change too.
const char* kGroupedTemplate = R"rep(<?xml version="1.0" encoding="UTF-8"?>
<report alias="CDSREPORT">
  <page size="A4" left="15" top="12" right="15" bottom="12"/>
  <parameter name="TITLE" default="Default title"/>
  <title height="12">
    <cell x="0" y="0" w="180" h="10" size="14" bold="true" align="center" expr="$TITLE + ' 销售汇总'"/>
  </title>
  <columnheader height="7">
    <cell x="0" y="0" w="60" h="7" frame="all" text="Region"/>
    <cell x="60" y="0" w="60" h="7" frame="all" text="City"/>
    <cell x="120" y="0" w="60" h="7" frame="all" align="right" text="Amount"/>
  </columnheader>
  <group name="region" key="REGION">
    <header height="7"><cell x="0" y="0" w="180" h="7" expr="'Region ' + REGION"/></header>
    <group name="city" key="CITY">
      <footer height="7">
        <cell x="60" y="0" w="60" h="7" expr="'City total ' + CITY"/>
        <cell x="120" y="0" w="60" h="7" align="right" expr="SUM(AMOUNT)" format="0.00"/>
      </footer>
    </group>
    <footer height="7">
      <cell x="0" y="0" w="120" h="7" expr="'Region total ' + REGION + ' (' + COUNT() + ' rows)'"/>
      <cell x="120" y="0" w="60" h="7" align="right" expr="SUM(AMOUNT)" format="#,##0.00"/>
    </footer>
  </group>
  <detail height="6">
    <cell x="0" y="0" w="60" h="6" expr="'row ' + ROWNO()"/>
    <cell x="60" y="0" w="60" h="6" field="city"/>
    <cell x="120" y="0" w="60" h="6" align="right" field="amount" format="0.00"/>
  </detail>
  <summary height="8">
    <cell x="0" y="0" w="120" h="8" bold="true" expr="'Grand total of ' + COUNT() + ' rows'"/>
    <cell x="120" y="0" w="60" h="8" bold="true" align="right" expr="SUM(AMOUNT)" format="#,##0.00"/>
  </summary>
  <pagefooter height="6">
    <cell x="0" y="0" w="180" h="6" align="center" expr="'第 ' + PAGE() + ' 页 / 共 ' + PAGES() + ' 页'"/>
  </pagefooter>
</report>)rep";

// One row to load. The names are plain pointers, which is fine for the string literals the tests
// pass, and they hold UTF-8 because some are Chinese.
struct SaleRow {
    const char* region;
    const char* city;
    double amount;
};

// The size matters for string fields; AMOUNT leaves it at 0.
FieldDef fieldDef(const char* name, FieldType type, int size = 0) {
    FieldDef def;
    def.name = QString::fromLatin1(name);
    def.type = type;
    def.size = size;
    return def;
}

// Creates the three columns and appends the rows in the given order. Grouping depends on that
// order unless an index is set, because a group breaks when its key differs from the row before,
// not when a new value is met.
void fillSales(ClientDataSet& ds, const std::vector<SaleRow>& rows) {
    ds.CreateDataSet({fieldDef("REGION", FieldType::String, 20),
                      fieldDef("CITY", FieldType::String, 20),
                      fieldDef("AMOUNT", FieldType::Float)});
    for (const SaleRow& r : rows) {
        ds.Append();
        // Decoded as UTF-8, unlike the field names, which are ASCII.
        ds.FieldByName(QStringLiteral("REGION")).SetValue(QString::fromUtf8(r.region));
        ds.FieldByName(QStringLiteral("CITY")).SetValue(QString::fromUtf8(r.city));
        ds.FieldByName(QStringLiteral("AMOUNT")).SetValue(r.amount);
        ds.Post();
    }
    // Folds the inserts into the base data, so the rows no longer count as pending changes.
    ds.MergeChangeLog();
}

// Writes the bytes as they are and returns the full path. The file is closed when f goes out of
// scope, so the content is on disk before a caller hands the path to the report. An older file of
// that name is replaced. A failed open marks the test as failed but still returns the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

// The order of the members matters: aliases points to cds and report points to aliases, and
// members are destroyed in reverse order, so each one goes before what it points to. GoogleTest
// builds a new fixture for each test, so no rows, parameters or files carry over.
class ReportEngineTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ClientDataSet cds;
    TRpAlias aliases;
    TVReport report;

    // The dataset is registered while it still has no columns. That works because Prepare looks up
    // the alias alone, and the rows are read when the layout is made. A fatal failure here keeps
    // the test body from running.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        aliases.Add(QStringLiteral("CDSREPORT"), &cds);
        report.SetAliasList(&aliases);
    }
    // Needs a successful Prepare. The export lays the report out if no document exists yet and
    // reuses an existing one, so parameters must be set before the first call.
    QString pdf(const QString& name = QStringLiteral("out.pdf")) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(report.ExportPdf(path));
        return path;
    }
};

} // namespace

// Two nested groups with sums at each level. East adds up to 10.5 + 20 + 5.25 = 35.75 and West to
// 7 + 1000 + 234.5 = 1241.50, together 1277.25. Row numbers run on across groups, so West starts
// at row 4, while COUNT() in a region footer starts again and gives 3.
TEST_F(ReportEngineTest, GroupedReportShowsRowsGroupSumsAndTotalsInThePdf) {
    fillSales(cds, {{"East", "Hangzhou", 10.5},
                    {"East", "Hangzhou", 20},
                    {"East", "Central", 5.25},
                    {"West", "Central", 7},
                    {"West", "Chengdu", 1000},
                    {"West", "Chengdu", 234.5}});
    report.SetFileName(writeFile(dir, QStringLiteral("sales.rep"), kGroupedTemplate));
    ASSERT_TRUE(report.Prepare());
    // Set after Prepare and before the export, since the layout takes a copy of the parameter
    // values. The lower-case name reaches the template's TITLE because the lookup ignores case.
    report.ParamByName(QStringLiteral("title")).SetAsString(QStringLiteral("十二月"));
    const QStringList lines = pdfLines(pdf());

    // In reading order: title, header, the groups with their totals, the grand total.
    const QStringList expected = {
        QStringLiteral("十二月 销售汇总"),
        QStringLiteral("Region City Amount"),
        QStringLiteral("Region East"),
        QStringLiteral("row 1 Hangzhou 10.50"),
        QStringLiteral("row 2 Hangzhou 20.00"),
        QStringLiteral("City total Hangzhou 30.50"),
        QStringLiteral("row 3 Central 5.25"),
        QStringLiteral("City total Central 5.25"),
        QStringLiteral("Region total East (3 rows) 35.75"),
        QStringLiteral("Region West"),
        QStringLiteral("row 4 Central 7.00"),
        QStringLiteral("City total Central 7.00"), // same city, new region: its own group
        QStringLiteral("row 5 Chengdu 1000.00"),
        QStringLiteral("row 6 Chengdu 234.50"),
        QStringLiteral("City total Chengdu 1234.50"),
        QStringLiteral("Region total West (3 rows) 1,241.50"),
        QStringLiteral("Grand total of 6 rows 1,277.25"),
        QStringLiteral("第 1 页 / 共 1 页"),
    };
    // Each search starts one line below the last hit, so the loop proves the order and not just
    // the presence of the texts. Extra lines in between would not fail it.
    int at = 0;
    for (const QString& text : expected) {
        const int found = lineWith(lines, text, at);
        ASSERT_GE(found, 0) << "missing after line " << at << ": " << text.toStdString() << "\n"
                            << lines.join(QLatin1Char('\n')).toStdString();
        at = found + 1;
    }
}

// The rows go in with amounts 3, 1, 2 and must come out as 1, 2, 3. ROWNO() has to follow the
// index order as well: Beijing was entered second but is row 1.
TEST_F(ReportEngineTest, RowsFollowTheDatasetsCurrentIndexOrder) {
    fillSales(cds, {{"A", "Xian", 3}, {"A", "Beijing", 1}, {"A", "Nanjing", 2}});
    // The index must be current before the layout reads the rows, which happens in pdf().
    cds.AddIndex(QStringLiteral("ByAmount"), QStringLiteral("AMOUNT"));
    cds.SetIndexName(QStringLiteral("ByAmount"));
    report.SetFileName(writeFile(dir, QStringLiteral("sales.rep"), kGroupedTemplate));
    ASSERT_TRUE(report.Prepare());
    const QStringList lines = pdfLines(pdf());
    const int beijing = lineWith(lines, QStringLiteral("row 1 Beijing 1.00"));
    const int nanjing = lineWith(lines, QStringLiteral("row 2 Nanjing 2.00"));
    const int xian = lineWith(lines, QStringLiteral("row 3 Xian 3.00"));
    // Checking beijing for >= 0 is enough: a missing nanjing or xian would be -1 and break the
    // rising order.
    EXPECT_TRUE(beijing >= 0 && beijing < nanjing && nanjing < xian)
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(lineWith(lines, QStringLiteral("Default title")), 0)
        << "the parameter's default is used when not set";
}

// Prepare reports failure by its result and lets no exception out, whether the file is missing,
// the XML is broken, an expression does not parse or the alias is unknown.
TEST_F(ReportEngineTest, PrepareIsFalseForAMissingOrInvalidTemplate) {
    fillSales(cds, {{"A", "B", 1}});
    const QByteArray valid = kGroupedTemplate;
    struct Case {
        const char* what;
        QByteArray content; // empty: no file at all
    };
    // Each variant differs from the valid template in one place, so a case fails for the reason it
    // names. If a search text stopped matching after an edit of the template, replace() would
    // change nothing, Prepare would succeed and the case would be reported.
    QByteArray badExpression = valid;
    // Drops the closing parenthesis of the SUM in the city footer. The other sums use the format
    // #,##0.00 and do not match.
    badExpression.replace("SUM(AMOUNT)\" format=\"0.00\"", "SUM(AMOUNT\" format=\"0.00\"");
    QByteArray unknownFunction = valid;
    unknownFunction.replace("ROWNO()", "ROWNUMBER()");
    // A well-formed template: it is refused by the alias lookup in Prepare, not by the parser.
    QByteArray otherAlias = valid;
    otherAlias.replace("alias=\"CDSREPORT\"", "alias=\"CDSOTHER\"");
    QByteArray noHeight = valid;
    noHeight.replace("<detail height=\"6\">", "<detail>");
    QByteArray twoContents = valid;
    twoContents.replace("field=\"city\"", "field=\"city\" text=\"x\"");
    const std::vector<Case> cases = {
        {"missing file", {}},
        {"not XML", "this is not a template"},
        {"cut short", valid.left(valid.size() / 2)},
        {"wrong root", "<?xml version=\"1.0\"?><form/>"},
        {"bad expression", badExpression},
        {"unknown function", unknownFunction},
        {"alias not in the alias list", otherAlias},
        {"band without height", noHeight},
        {"cell with two contents", twoContents},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("case.rep"));
        // The cases share one path, so the file of the case before must go first. With empty
        // content nothing is written, and the path then names no file.
        QFile::remove(path);
        if (!c.content.isEmpty())
            writeFile(dir, QStringLiteral("case.rep"), c.content);
        // From the second case on the name is the same as before, yet the new content is read,
        // because Prepare drops the old template and loads the file again.
        report.SetFileName(path);
        EXPECT_FALSE(report.Prepare()) << c.what;
        EXPECT_FALSE(report.Execute()) << c.what << ": an unprepared report does not run";
    }
    // The same report object with the same path must recover once the file is valid: a failed
    // Prepare leaves nothing behind that blocks the next one.
    writeFile(dir, QStringLiteral("case.rep"), valid);
    report.SetFileName(dir.filePath(QStringLiteral("case.rep")));
    EXPECT_TRUE(report.Prepare());
}

// The type a parameter is set with decides what + does. NUM is a number, so 12.5 + 1 gives 13.5;
// TXT is text, so the 1 is appended and gives 12.51.
TEST_F(ReportEngineTest, ParametersByNameAsValueOrAsText) {
    fillSales(cds, {{"A", "B", 1}});
    // The template names no alias and so falls back to CDSREPORT, the one the fixture registers.
    // It declares no parameters either: ParamByName creates them when they are first asked for.
    report.SetTemplateText(QStringLiteral(R"rep(<report>
      <detail height="6"/>
      <summary height="30">
        <cell x="0" y="0" w="180" h="6" expr="'value plus one: ' + TEXT($NUM + 1)"/>
        <cell x="0" y="6" w="180" h="6" expr="'text plus one: ' + ($TXT + 1)"/>
        <cell x="0" y="12" w="180" h="6" expr="'user: ' + $userprintname"/>
        <cell x="0" y="18" w="180" h="6" expr="'day: ' + DATE($DAY)"/>
      </summary></report>)rep"));
    ASSERT_TRUE(report.Prepare());
    report.ParamByName(QStringLiteral("NUM")).SetValue(12.5);
    report.ParamByName(QStringLiteral("txt")).SetAsString(QStringLiteral("12.5"));
    report.ParamByName(QStringLiteral("USERPRINTNAME")).SetValue(QStringLiteral("王出纳"));
    // The time of 19:30 must vanish, as DATE() keeps the day alone.
    report.ParamByName(QStringLiteral("Day"))
        .SetValue(QDateTime(QDate(2026, 12, 1), QTime(19, 30)));
    EXPECT_EQ(report.ParamByName(QStringLiteral("num")).Value().toDouble(), 12.5)
        << "names without regard to case";
    EXPECT_EQ(report.ParamByName(QStringLiteral("TXT")).AsString(), QStringLiteral("12.5"));
    const QString text = pdfText(pdf());
    EXPECT_TRUE(text.contains(QStringLiteral("value plus one: 13.5"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("text plus one: 12.51"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("user: 王出纳"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("day: 2026-12-01"))) << text.toStdString();
}

// Uses a regular and a bold cell, so both font files have to end up in the PDF. Each font also
// needs a Unicode map, without which the text would look right but could not be searched or
// copied.
TEST_F(ReportEngineTest, ChineseTextIsEmbeddedAndExtractsAsWritten) {
    fillSales(cds, {{"华东", "杭州", 1}});
    report.SetTemplateText(QStringLiteral(R"rep(<report><detail height="8">
        <cell x="0" y="0" w="180" h="8" text="月营收报表 第一页 金额 门票 人数 日期"/>
        <cell x="0" y="0" w="0.1" h="8" bold="true" text=" "/>
      </detail><summary height="8"><cell x="0" y="0" w="180" h="8" bold="true" expr="REGION + CITY + '合计'"/></summary></report>)rep"));
    ASSERT_TRUE(report.Prepare());
    const QString path = pdf();
    const QString fonts = pdfFonts(path);
    EXPECT_TRUE(fonts.contains(QStringLiteral("NotoSansCJKsc-Regular"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("NotoSansCJKsc-Bold"))) << fonts.toStdString();
    // pdffonts prints a heading and a row of dashes first; mid(2) leaves the font lines.
    for (const QString& line : fonts.split(QLatin1Char('\n')).mid(2)) {
        if (line.trimmed().isEmpty())
            continue;
        // emb, sub, uni columns: embedded and with a text map.
        EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("\\byes\\s+\\w+\\s+yes\\b"))))
            << line.toStdString();
    }
    const QString text = pdfText(path);
    // 月, 日, 金, 门, 人 and 页 share glyphs with radicals; they must come back as written.
    EXPECT_TRUE(text.contains(QStringLiteral("月营收报表 第一页 金额 门票 人数 日期")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("华东杭州合计"))) << text.toStdString();
}

// 120 details of 6 mm need 720 mm, and an A4 page has 297 - 12 - 12 = 273 mm between its margins,
// so two pages cannot be enough. All rows fall into one group, so the breaks come from lack of
// space alone.
TEST_F(ReportEngineTest, LongReportsBreakPagesRepeatHeadersAndNumberThem) {
    std::vector<SaleRow> rows;
    for (int i = 0; i < 120; ++i)
        rows.push_back({"East", "Hangzhou", double(i)});
    fillSales(cds, rows);
    report.SetFileName(writeFile(dir, QStringLiteral("sales.rep"), kGroupedTemplate));
    ASSERT_TRUE(report.Prepare());
    const QString path = pdf();
    // Read after the export, because Prepare clears the document and the export creates it. The
    // count of the layout must then agree with that of the PDF file.
    const int pages = report.Document()->pageCount();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(pdfPageCount(path), pages);
    const QStringList lines = pdfLines(path);
    // An exact count: it catches a header missing on a page and one printed twice.
    EXPECT_EQ(lines.filter(QStringLiteral("Region City Amount")).size(), pages)
        << "column header on every page";
    for (int p = 1; p <= pages; ++p)
        EXPECT_GE(lineWith(lines, QStringLiteral("第 %1 页 / 共 %2 页").arg(p).arg(pages)), 0) << p;
    EXPECT_GE(lineWith(lines, QStringLiteral("row 120 Hangzhou 119.00")), 0);
    // The amounts 0 to 119 add up to 119 * 120 / 2 = 7140.
    EXPECT_GE(lineWith(lines, QStringLiteral("Grand total of 120 rows 7,140.00")), 0);
}

// Tests parsing and evaluation without a dataset or a layout. Fields, parameters and the row
// number come from a stub whose fixed values the expected texts are computed from.
TEST(ReportExpression, EvaluatesOperatorsFunctionsAndFormats) {
    // PRICE is a floating-point 12.5 and AMOUNT an integer 4, which mixes number types in one
    // product. A name the stub does not know gives an invalid QVariant, which expressions treat as
    // NULL.
    struct Context : EvalContext {
        QVariant field(const QString& name) const override {
            if (name.compare(QLatin1String("price"), Qt::CaseInsensitive) == 0)
                return 12.5;
            if (name.compare(QLatin1String("amount"), Qt::CaseInsensitive) == 0)
                return QVariant::fromValue<qint64>(4);
            if (name == QLatin1String("WHEN"))
                return QDateTime(QDate(2026, 3, 9), QTime(19, 5));
            if (name == QLatin1String("NUMTEXT"))
                return QStringLiteral("7.25"); // numeric columns from some drivers
            return QVariant();
        }
        QVariant param(const QString& name) const override {
            return name == QLatin1String("P") ? QVariant(QStringLiteral("x")) : QVariant();
        }
        // A dummy result: the evaluated cases contain no aggregate.
        QVariant aggregate(Aggregate, const Node*, const QString&) const override { return 0; }
        int rowNumber() const override { return 7; }
    } context;
    // Operators of equal rank go from left to right: 'a' + 1 + 2 makes a1 and then a12, while the
    // parentheses add 1 + 2 first and give a3. Division keeps fractions, so -4 + 10 / 4 is -1.5.
    // The rounding cases use values that binary floating point holds exactly, such as 0.125 and
    // 0.375, so they are true halves and show the rule: 0.12 and 0.38, both with an even last
    // digit. NULL becomes empty text when joined, makes a product NULL and counts as different
    // from 0. Dividing by zero gives NULL, not an error.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"PRICE * AMOUNT", "50"},
        {"PRICE * AMOUNT + 0.25", "50.25"},
        {"-AMOUNT + 10 / 4", "-1.5"},
        {"(1 + 2) * 3", "9"},
        {"'a' + 1 + 2", "a12"},
        {"'a' + (1 + 2)", "a3"},
        {"$P + 'it''s'", "xit's"},
        {"\"dq\" + PARAM('P')", "dqx"},
        {"MONEY(1234567.891)", "1,234,567.89"},
        {"MONEY(-1234.5)", "-1,234.50"},
        {"FORMAT(0.125, '0.00')", "0.12"}, // halves to even
        {"FORMAT(0.375, '0.00')", "0.38"},
        {"FORMAT(NUMTEXT, '0.0')", "7.2"},
        {"FORMAT(2.5, '0')", "2"},
        {"FORMAT(WHEN, 'yyyy年M月d日 HH:mm')", "2026年3月9日 19:05"},
        {"DATE(WHEN)", "2026-03-09"},
        {"DATETIME(WHEN)", "2026-03-09 19:05"},
        {"DATE('2026-12-31 23:59:59')", "2026-12-31"},
        {"MISSING * 2", ""}, // NULL stays NULL
        {"'[' + MISSING + ']'", "[]"},
        {"IIF(AMOUNT > 3, 'many', 'few')", "many"},
        {"IIF(AMOUNT <= 3, 'many', 'few')", "few"},
        {"IIF(NUMTEXT = 7.25, 'same', 'other')", "same"},
        {"IIF(MISSING != 0, 'set', 'empty')", "set"},
        {"ISNULL(MISSING)", "True"},
        {"ROUND(2.5)", "2"},
        {"ROUND(3.14159, 3)", "3.142"},
        {"ROWNO()", "7"},
        {"1 / 0", ""},
    };
    for (const auto& [text, expected] : cases) {
        // Parsing and evaluating may both throw. Catching inside the loop names the expression at
        // fault and lets the remaining cases run.
        try {
            const auto e = Expression::parse(QString::fromUtf8(text));
            EXPECT_EQ(displayText(e->evaluate(context)).toStdString(), expected) << text;
        } catch (const Error& error) {
            ADD_FAILURE() << text << ": " << error.message().toStdString();
        }
    }
    // These must fail while parsing, before any data is seen, since that is what lets Prepare
    // refuse a template. They cover missing operands, unclosed brackets and quotes, an unknown
    // function, wrong argument counts and a leftover token.
    for (const char* bad : {"1 +", "(1", "'open", "FOO(1)", "SUM()", "IIF(1, 2)", "1 2", "$", "[A"})
        EXPECT_THROW(Expression::parse(QString::fromLatin1(bad)), Error) << bad;
    // The page count is not known until the last row has been placed, so such texts carry
    // placeholders that are replaced afterwards, here with page 3 of 9.
    EXPECT_TRUE(Expression::parse(QStringLiteral("'p' + PAGE()"))->usesPageNumbers());
    EXPECT_EQ(substitutePageNumbers(
                  pageNumberPlaceholder() + QLatin1Char('/') + pageCountPlaceholder(), 3, 9),
              QStringLiteral("3/9"));
}

namespace {
// A template whose detail fills half a page: two rows a page.
const char* kTallTemplate = R"rep(<report><page size="A4"/>
  <detail height="130"><cell x="0" y="0" w="180" h="10" expr="'row ' + ROWNO()"/></detail>
  <pagefooter height="6"><cell x="0" y="0" w="180" h="6" expr="PAGE() + '/' + PAGES()"/></pagefooter></report>)rep";
} // namespace

// Painting must cost the same for a long report as for a short one. The test counts rendered pages
// on opening and after a jump to the end, then checks scrolling and the toolbar.
TEST_F(ReportEngineTest, PreviewPaintsOnlyThePagesInView) {
    std::vector<SaleRow> rows(1000, SaleRow{"A", "B", 1});
    fillSales(cds, rows);
    TVShowReport preview;
    preview.resize(900, 700);
    preview.show();
    // The window must really be on screen first, so that it has its size and its visible area is
    // settled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    report.SetPreview(&preview);
    report.SetTemplateText(QString::fromLatin1(kTallTemplate));
    ASSERT_TRUE(report.Prepare());

    // The counter is static and shared by all documents in the process, so the test compares
    // differences and not absolute values.
    const int before = ReportDocument::renderedPageCount();
    ASSERT_TRUE(report.Execute());
    // Two details of 130 mm and the footer of 6 mm take 266 of the 273 mm between the default
    // margins, and a third detail does not fit. So 1000 rows make 500 pages.
    ASSERT_EQ(report.Document()->pageCount(), 500);
    EXPECT_EQ(ReportDocument::renderedPageCount(), before) << "the layout paints nothing";
    preview.EnableControl();
    QApplication::processEvents();
    // grab() paints the widget before it returns, so the counter can be read straight after it.
    preview.grab();
    const int opened = ReportDocument::renderedPageCount() - before;
    EXPECT_GE(opened, 1);
    EXPECT_LE(opened, 3) << "only the pages in view are painted";

    auto* last = preview.findChild<QToolButton*>(QStringLiteral("btnLastPage"));
    auto* page = preview.findChild<QSpinBox*>(QStringLiteral("spinPage"));
    // findChild gives null when no child has that object name, so this stops the test before the
    // pointers are used.
    ASSERT_TRUE(last && page);
    EXPECT_TRUE(last->isEnabled());
    QTest::mouseClick(last, Qt::LeftButton);
    preview.grab();
    EXPECT_EQ(page->value(), 500);
    // Allows three more pages for the new view. Painting the pages passed on the way would add
    // hundreds.
    EXPECT_LE(ReportDocument::renderedPageCount() - before, opened + 3)
        << "jumping to the end paints the end only";

    // The forms scroll the preview through its scroll bars.
    QScrollBar* bar = preview.VertScrollBar();
    // The jump left the bar near its end, where setValue would clamp a further step. From 0 the
    // value after one step equals the step, provided the range is at least that long.
    bar->setValue(0);
    const int step = preview.GetWheelInc(Qt::NoModifier);
    EXPECT_GT(step, 0);
    EXPECT_GT(preview.GetWheelInc(Qt::ShiftModifier), step);
    bar->setValue(bar->value() + step);
    EXPECT_EQ(bar->value(), step);

    preview.DisableControl();
    EXPECT_FALSE(last->isEnabled());
    EXPECT_FALSE(preview.findChild<QToolButton*>(QStringLiteral("btnPrint"))->isEnabled());
}

// Clicks the real toolbar buttons and answers the dialogs by hooks, then reads both files. The
// amounts 88 and 12 must show as 100.00 in the region total of each.
TEST_F(ReportEngineTest, PreviewPrintsAndExportsThroughTheSeams) {
    fillSales(cds, {{"华北", "北京", 88}, {"华北", "天津", 12}});
    TVShowReport preview;
    preview.resize(900, 700);
    report.SetPreview(&preview);
    report.SetFileName(writeFile(dir, QStringLiteral("sales.rep"), kGroupedTemplate));
    ASSERT_TRUE(report.Prepare());
    // Has to come before Execute, which lays the report out with the values of that moment.
    report.ParamByName(QStringLiteral("TITLE")).SetAsString(QStringLiteral("打印"));
    ASSERT_TRUE(report.Execute());
    preview.EnableControl();

    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    {
        // Takes the place of the print dialog: it turns the printer into a PDF writer and returns
        // true, as if the user had accepted.
        ScopedPrintDialogHook hook([&](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            return true;
        });
        QTest::mouseClick(preview.findChild<QToolButton*>(QStringLiteral("btnPrint")),
                          Qt::LeftButton);
    }
    const QString exported = dir.filePath(QStringLiteral("exported"));
    {
        // Answers with a name that has no extension. The check below looks for exported.pdf, so
        // the export has to add the suffix itself.
        ScopedFileDialogHook hook([&](const FileDialogRequest& request) {
            EXPECT_EQ(request.kind, FileDialogKind::Save);
            return exported;
        });
        QTest::mouseClick(preview.findChild<QToolButton*>(QStringLiteral("btnExportPdf")),
                          Qt::LeftButton);
    }
    for (const QString& path : {printed, exported + QStringLiteral(".pdf")}) {
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        const QStringList lines = pdfLines(path);
        EXPECT_GE(lineWith(lines, QStringLiteral("打印 销售汇总")), 0) << path.toStdString();
        EXPECT_GE(lineWith(lines, QStringLiteral("Region total 华北 (2 rows) 100.00")), 0)
            << path.toStdString();
    }
    {
        // Returning false stands for a cancelled dialog; Print must pass that on instead of
        // reporting success.
        ScopedPrintDialogHook cancel([](QPrinter&, QWidget*) { return false; });
        EXPECT_FALSE(report.Print());
    }
}

// A file that cannot be written and a printer that cannot be opened are told in
// Chinese, with the file.
TEST_F(ReportEngineTest, AFailedExportOrPrintIsToldInChinese) {
    fillSales(cds, {{"华北", "北京", 88}});
    TVShowReport preview;
    report.SetPreview(&preview);
    report.SetFileName(writeFile(dir, QStringLiteral("sales.rep"), kGroupedTemplate));
    ASSERT_TRUE(report.Prepare());
    ASSERT_TRUE(report.Execute());
    preview.EnableControl();

    // A plain file where a folder should be: nobody can write below it, root neither.
    const QString notAFolder = writeFile(dir, QStringLiteral("notafolder"), "kept");
    const QString unwritable = notAFolder + QStringLiteral("/sales.pdf");
    const QString printerTarget = notAFolder + QStringLiteral("/printed.pdf");
    // Must exist before the clicks, because it collects the error boxes that would otherwise open
    // and wait for a user.
    MessageRecorder boxes;
    {
        ScopedFileDialogHook hook([&](const FileDialogRequest&) { return unwritable; });
        QTest::mouseClick(preview.findChild<QToolButton*>(QStringLiteral("btnExportPdf")),
                          Qt::LeftButton);
    }
    {
        // The dialog itself succeeds, so the error arises later, when the printer tries to open
        // its target.
        ScopedPrintDialogHook hook([&](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printerTarget);
            return true;
        });
        QTest::mouseClick(preview.findChild<QToolButton*>(QStringLiteral("btnPrint")),
                          Qt::LeftButton);
    }
    // Fatal, because the checks below index into the list. The export was clicked first, so its
    // message is [0] and the print's is [1].
    ASSERT_EQ(boxes.messages().size(), 2);
    for (const auto& box : boxes.messages()) {
        EXPECT_EQ(box.kind, MessageKind::Error);
        EXPECT_EQ(box.title, QStringLiteral("错误"));
    }
    EXPECT_TRUE(boxes.messages()[0].text.startsWith(QStringLiteral("无法导出PDF文件")))
        << boxes.messages()[0].text.toStdString();
    EXPECT_TRUE(boxes.messages()[0].text.contains(QStringLiteral("sales.pdf")));
    EXPECT_TRUE(boxes.messages()[1].text.startsWith(QStringLiteral("无法打印")))
        << boxes.messages()[1].text.toStdString();
}

// No SetPreview here, so Execute opens its own modal window.
TEST_F(ReportEngineTest, WithoutAnEmbeddedPreviewTheRunOpensAPreviewWindow) {
    fillSales(cds, {{"A", "B", 1}, {"A", "C", 2}});
    report.SetFileName(writeFile(dir, QStringLiteral("sales.rep"), kGroupedTemplate));
    ASSERT_TRUE(report.Prepare());
    // Proves that the runner was called, and once. Without the count, its inner checks would also
    // pass if no window ever opened.
    int shown = 0;
    // Called in place of the dialog's own event loop. The dialog is a local of Execute, so it must
    // be examined in here; it is gone when Execute returns.
    ScopedModalRunner runner([&](QDialog& dialog) {
        auto* window = qobject_cast<ReportPreviewDialog*>(&dialog);
        EXPECT_NE(window, nullptr);
        if (window) {
            // Compares addresses: the window must share the report's document, not hold a second
            // layout.
            EXPECT_EQ(window->preview()->Document().get(), report.Document().get());
            EXPECT_TRUE(window->preview()->ControlsEnabled());
        }
        ++shown;
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(report.Execute());
    EXPECT_EQ(shown, 1);
}

// The break before a group header must not leave an empty page ahead of the first group: two
// regions give two pages, not three.
TEST_F(ReportEngineTest, GroupsCanStartOnANewPageAndLongTextsEndInAnEllipsis) {
    fillSales(cds, {{"East", "杭州", 1},
                    {"East", "这是一个非常非常长的城市名称，长得放不进它的格子里", 2},
                    {"West", "成都", 3}});
    // The detail cell is 40 mm wide. At the default 9 points a Chinese character takes about 3.2
    // mm, so some 12 fit, while the long city name has 25.
    report.SetTemplateText(QStringLiteral(R"rep(<report>
      <group name="region" key="REGION">
        <header height="8" pagebreak="before"><cell x="0" y="0" w="100" h="8" expr="'Region ' + REGION"/></header>
        <footer height="8"><cell x="0" y="0" w="100" h="8" expr="'Sum ' + SUM(AMOUNT)"/></footer>
      </group>
      <detail height="6"><cell x="0" y="0" w="40" h="6" field="CITY"/></detail>
    </report>)rep"));
    ASSERT_TRUE(report.Prepare());
    const QString path = pdf();
    ASSERT_EQ(report.Document()->pageCount(), 2);
    // pdftotext ends a page with a form feed, so the split may yield an empty last part. That is
    // why the size is checked with >= and the page count is taken from the document.
    const QStringList pages = pdfText(path).split(QLatin1Char('\f'));
    ASSERT_GE(pages.size(), 2);
    // The sum 1 + 2 has no format and shows as 3, without decimals.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Region East")) &&
                pages[0].contains(QStringLiteral("Sum 3")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("West")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Region West")) &&
                pages[1].contains(QStringLiteral("成都")));
    // The start of the name, the ellipsis and the missing end together show that the text was
    // shortened, not dropped or left to run over.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("这是一个")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("…")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("格子里"))) << "cut to the cell";
}

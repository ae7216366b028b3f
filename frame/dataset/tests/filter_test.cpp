/*
 * Checks how a ClientDataSet filter selects records. One packet of four pay modes is loaded afresh
 * for each valid expression, and the CODE values left visible are compared with the expected list.
 * Malformed expressions run against a single data set that already has a working filter, so a
 * refusal must leave both the filter text and the visible rows as they were. The last test varies
 * the order of SetFilter, SetFiltered and SetData, including a filter set before the data it
 * refers to.
 */
#include "core/errors.h"
#include "datasetfixtures.h"

#include <gtest/gtest.h>

using namespace qel;
using qel::test::codes;
using qel::test::field;

namespace {

DataPacket payModes() {
    DataPacket p;
    p.fields = {field("CODE"),
                field("PAYMODECODE", FieldType::String, 1),
                field("ACTIONMODULE", FieldType::String, 2),
                field("AMOUNT", FieldType::Integer),
                field("PRICE", FieldType::Float),
                field("NAME"),
                field("CREATETIME", FieldType::DateTime),
                field("NOTE")};
    const auto n = [](qint64 v) { return QVariant::fromValue(v); };
    const auto t = [](int y, int m, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, m, d), QTime(h, mi, s));
    };
    // The rows differ where comparisons get delicate: NAME holds embedded quotes and a pair
    // differing just in case, row 3 has a null AMOUNT and CREATETIME, and NOTE is null in row 1
    // but an empty text in row 3.
    p.rows = {
        {"1", "G", "02", n(5), 1.5, "O'Brien", t(2024, 1, 1, 10, 0, 0), QVariant()},
        {"2", "K", "02", n(10), 20.0, "abc", t(2024, 2, 1, 0, 0, 0), "x"},
        {"3", "X", "03", QVariant(), 0.5, "ABC", QVariant(), ""},
        {"4", "X", "02", n(-3), 100.25, "A'B", t(2023, 12, 31, 23, 59, 59), "y"},
    };
    return p;
}

// The expected CODE values stand in record order, because the lists are compared element by
// element.
struct FilterCase {
    const char* expression;
    QStringList visible;
};

} // namespace

TEST(ClientDataSetFilter, ExpressionsAsTheModulesWriteThem) {
    // Several cases pin down one rule each. A null AMOUNT matches neither "<= 5" nor "<> 5", so
    // row 3 is missing from both, while a null NOTE equals ''. "ACTIONMODULE = 2" finds "02", so a
    // bare number compares by value. "and" binds tighter than "or": "CODE = '1' or CODE = '2' and
    // PAYMODECODE = 'X'" leaves row 1, since row 2 has K.
    const FilterCase cases[] = {
        {"(PAYMODECODE <> 'G') and (ACTIONMODULE = '02')", {"2", "4"}},
        {"(PAYMODECODE <> 'G') and (PAYMODECODE <> 'K') and (ACTIONMODULE = '02')", {"4"}},
        {"NAME='A''B' and PayModeCode = 'X'", {"4"}},
        {"name = 'O''Brien'", {"1"}},
        {"1=0", {}},
        {"1 = 1", {"1", "2", "3", "4"}},
        {"AMOUNT > 4", {"1", "2"}},
        {"AMOUNT <= 5", {"1", "4"}},
        {"AMOUNT = -3", {"4"}},
        {"amount <> 5", {"2", "4"}},
        {"AMOUNT = '10'", {"2"}},
        {"PRICE >= 20", {"2", "4"}},
        {"PRICE < 1", {"3"}},
        {"PRICE = 100.25", {"4"}},
        {"ACTIONMODULE = 2", {"1", "2", "4"}},
        {"NAME = 'abc'", {"2"}},
        {"NAME <> 'abc'", {"1", "3", "4"}},
        {"NOTE = ''", {"1", "3"}},
        {"NOTE <> ''", {"2", "4"}},
        {"NOTE is null", {"1", "3"}},
        {"NOTE IS NOT NULL", {"2", "4"}},
        {"not (ACTIONMODULE = '02')", {"3"}},
        {"NOT ACTIONMODULE = '02' or CODE = '1'", {"1", "3"}},
        {"CODE = '1' or CODE = '3'", {"1", "3"}},
        {"CODE = '1' or CODE = '2' and PAYMODECODE = 'X'", {"1"}},
        {"(CODE = '1' or CODE = '2') and PAYMODECODE = 'K'", {"2"}},
        {"((CODE = '1'))", {"1"}},
        {"CREATETIME >= '2024-01-01 00:00:00'", {"1", "2"}},
        {"CREATETIME < '2024-01-01'", {"4"}},
        {"CREATETIME = '2024-02-01'", {"2"}},
        {"CODE = PAYMODECODE", {}},
        {"PAYMODECODE = 'X' and CODE >= '3'", {"3", "4"}},
        {"[CODE] = '2'", {"2"}},
        {" CODE='2' ", {"2"}},
    };
    for (const FilterCase& c : cases) {
        // A new data set per case keeps one expression's filter from affecting the next.
        ClientDataSet ds;
        ds.SetData(payModes());
        ds.SetFilter(QString::fromUtf8(c.expression));
        ds.SetFiltered(true);
        EXPECT_EQ(codes(ds), c.visible) << c.expression;
    }
}

TEST(ClientDataSetFilter, MalformedExpressionsAreRefusedAndTheOldFilterKept) {
    const char* malformed[] = {
        "CODE = ",
        "CODE",
        "(CODE = '1'",
        "CODE = '1' and",
        "CODE = 'abc",
        "CODE == '1'",
        "= '1'",
        "CODE = '1')",
        "CODE ! '1'",
        "and",
        "CODE = '1' CODE = '2'",
        "CODE = '1' xor CODE = '2'",
        "CODE is '1'",
        "'1' is null",
        "CODE = @",
        "[CODE = '1'",
    };
    ClientDataSet ds;
    ds.SetData(payModes());
    ds.SetFilter("PAYMODECODE = 'X'");
    ds.SetFiltered(true);
    // The data set is shared on purpose: a bad text that replaced the filter would show in the
    // checks that follow.
    for (const char* text : malformed) {
        EXPECT_THROW(ds.SetFilter(QString::fromUtf8(text)), Error) << text;
        EXPECT_EQ(ds.Filter(), "PAYMODECODE = 'X'") << text;
        EXPECT_EQ(codes(ds), QStringList({"3", "4"})) << text;
    }
    // Well-formed, but with data loaded the field name is checked as soon as the filter is set.
    EXPECT_THROW(ds.SetFilter("NOSUCHFIELD = 'x'"), Error);
    EXPECT_EQ(codes(ds), QStringList({"3", "4"}));
}

TEST(ClientDataSetFilter, SetBeforeTheDataAndToggled) {
    ClientDataSet channels;
    // No fields exist yet, so the name can first be resolved when SetData brings them.
    channels.SetFilter("CHANNEL_CODE=''");
    channels.SetFiltered(true);
    DataPacket p;
    p.fields = {field("CHANNEL_COM_CODE"), field("CHANNEL_CODE")};
    p.rows = {{"-1", ""}, {"C1", "01"}, {"C2", "02"}, {"C3", "01"}};
    channels.SetData(p);
    EXPECT_EQ(qel::test::texts(channels, "CHANNEL_COM_CODE"), QStringList({"-1"}));

    channels.SetFiltered(false);
    channels.SetFilter("CHANNEL_CODE = '01' or CHANNEL_COM_CODE = '-1'");
    EXPECT_EQ(channels.RecordCount(), 4) << "a filter is applied only while filtering is on";
    channels.SetFiltered(true);
    EXPECT_EQ(qel::test::texts(channels, "CHANNEL_COM_CODE"), QStringList({"-1", "C1", "C3"}));
    // Switching the filter on leaves the cursor at the first visible record.
    EXPECT_EQ(channels.RecNo(), 1);

    ClientDataSet other;
    other.SetFilter("MISSING = 'x'");
    other.SetFiltered(true);
    EXPECT_THROW(other.SetData(p), Error) << "the filter names a field the data does not have";
    // The data stays loaded after the throw, with its four rows unfiltered.
    EXPECT_EQ(other.RecordCount(), 4);
}

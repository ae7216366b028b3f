/*
 * Checks how the order time window and the printer name are stored in CONFIGURE.CONF, read back,
 * turned into date-times and compared. The load and save functions take no path, so a test that
 * uses the file creates a ProgramFolder first and they work on the file in it. A setting has a
 * begin and an end, each with a kind, a number of days and a time, and the kind decides which of
 * the other two count. One unlimited end lifts the whole window on loading and computing, while
 * comparing still tells the kinds of the two ends apart.
 */
#include "Uuiorderhandlersetting.h"

#include "core/inifile.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <unistd.h>

using namespace qel;
using namespace qel::orderdesk;

namespace {

// Replaces the whole content. The QFile closes when it goes out of scope, so the bytes are on disk
// before the caller loads them. A failed open returns from this helper only.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller should
// compare with content that is not empty.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString conf(const test::ProgramFolder& folder) {
    return folder.file(QStringLiteral("CONFIGURE.CONF"));
}

// Takes the three begin values and then the three end values. It also sets values that the kind
// does not use, so that the tests can show they are ignored.
TOrderTimePeriodSetting period(TOrderTimeKind bk, int bd, QTime bt, TOrderTimeKind ek, int ed,
                               QTime et) {
    TOrderTimePeriodSetting s;
    s.BeginOrderTimeKind = bk;
    s.BeginOrderDates = bd;
    s.BeginOrderTime = bt;
    s.EndOrderTimeKind = ek;
    s.EndOrderDates = ed;
    s.EndOrderTime = et;
    return s;
}

// The defaults cover the whole of yesterday: from 00:00 one day before today to 00:00 today.
void expectDefaults(const TOrderTimePeriodSetting& s) {
    EXPECT_EQ(s.BeginOrderTimeKind, otkTodayBefore);
    EXPECT_EQ(s.BeginOrderDates, 1);
    EXPECT_EQ(s.BeginOrderTime, QTime(0, 0));
    EXPECT_EQ(s.EndOrderTimeKind, otkToday);
    EXPECT_EQ(s.EndOrderDates, 0);
    EXPECT_EQ(s.EndOrderTime, QTime(0, 0));
}

} // namespace

TEST(OrderTimeSetting, NoFileGivesYesterdayMidnightToTodayMidnight) {
    test::ProgramFolder folder;
    const TOrderTimePeriodSetting s = LoadOrderTimeSettingFromConfigFile();
    expectDefaults(s);
    QDateTime begin, end;
    // The day is passed in, so the result does not hang on the clock. One day before 1 March 2026
    // crosses the month's end and gives 28 February, as 2026 is no leap year.
    const QDate today(2026, 3, 1);
    ASSERT_TRUE(ExtractOrderTimeSetting(s, begin, end, today));
    EXPECT_EQ(begin, QDateTime(QDate(2026, 2, 28), QTime(0, 0)));
    EXPECT_EQ(end, QDateTime(today, QTime(0, 0)));
    EXPECT_EQ(LoadPrinterNameFromConfigFile(), QString());
    EXPECT_FALSE(QFile::exists(conf(folder))) << "reading never creates the file";
}

TEST(OrderTimeSetting, SavedSettingsReadBackAndUseTheFileForm) {
    test::ProgramFolder folder;
    // 30 is the largest number of days that loads back; 31 falls back to the defaults, as a later
    // test shows.
    const TOrderTimePeriodSetting custom =
        period(otkTodayBefore, 30, QTime(18, 30, 15), otkToday, 1, QTime(9, 5, 0));
    SaveOrderTimeSettingToConfigFile(custom);
    const TOrderTimePeriodSetting back = LoadOrderTimeSettingFromConfigFile();
    EXPECT_EQ(back.BeginOrderTimeKind, otkTodayBefore);
    EXPECT_EQ(back.BeginOrderDates, 30);
    EXPECT_EQ(back.BeginOrderTime, QTime(18, 30, 15));
    // The end's days are not compared, because an end of kind Today does not use them.
    EXPECT_EQ(back.EndOrderTimeKind, otkToday);
    EXPECT_EQ(back.EndOrderTime, QTime(9, 5, 0));
    EXPECT_TRUE(CompareOrderTimeSetting(back, custom));

    // Reads the raw entries as well, since a save and a load that shared the same mistake would
    // still agree. Kinds are stored by name without the otk prefix, and times with seconds.
    IniFile ini(conf(folder));
    const QString section = QStringLiteral("OrderTimePeriodInOrderHandler");
    EXPECT_EQ(ini.readString(section, QStringLiteral("BeginOrderTimeKind")),
              QStringLiteral("TodayBefore"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("BeginOrderDates")), QStringLiteral("30"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("BeginOrderTime")),
              QStringLiteral("18:30:15"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("EndOrderTimeKind")), QStringLiteral("Today"));

    // "无限制" keeps no days or times.
    SaveOrderTimeSettingToConfigFile(
        period(otkNoDefine, 5, QTime(1, 0), otkNoDefine, 5, QTime(2, 0)));
    // The object read the file before the second save, so it has to read it again.
    ini.reload();
    for (const char* key : {"BeginOrderDates", "BeginOrderTime", "EndOrderDates", "EndOrderTime"}) {
        EXPECT_TRUE(ini.valueExists(section, QLatin1String(key))) << key;
        // The default "x" tells an entry that is present but empty from one that is absent. The 5
        // days and the times passed above must not reach the file.
        EXPECT_EQ(ini.readString(section, QLatin1String(key), QStringLiteral("x")), QString())
            << key;
    }
    EXPECT_EQ(ini.readString(section, QStringLiteral("BeginOrderTimeKind")),
              QStringLiteral("NoDefine"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("EndOrderTimeKind")),
              QStringLiteral("NoDefine"));
    const TOrderTimePeriodSetting none = LoadOrderTimeSettingFromConfigFile();
    EXPECT_EQ(none.BeginOrderTimeKind, otkNoDefine);
    EXPECT_EQ(none.EndOrderTimeKind, otkNoDefine);
}

TEST(OrderTimeSetting, RewritesKeepOtherSectionsAndSectionsAreSeparate) {
    test::ProgramFolder folder;
    // The desk's section is not in the file yet, so the saves below have to add it and the
    // printer's entry around content that is already there.
    writeFile(conf(folder), "; local settings\n"
                            "[OrderTimePeriodInOrderApprove]\n"
                            "BeginOrderTimeKind=Today\n"
                            "BeginOrderDates=0\n"
                            "BeginOrderTime=08:00:00\n"
                            "EndOrderTimeKind=Today\n"
                            "EndOrderDates=0\n"
                            "EndOrderTime=20:00:00\n"
                            "[Other]\n"
                            "Key=值\n");
    SaveOrderTimeSettingToConfigFile(
        period(otkTodayBefore, 3, QTime(0, 0), otkToday, 0, QTime(23, 0)));
    SavePrinterNameToConfigFile(QStringLiteral("配送打印机"));

    const QByteArray text = readFile(conf(folder));
    // Compared as bytes: the comment line, the order of the first sections and the Chinese value
    // have to survive two rewrites.
    EXPECT_TRUE(text.startsWith("; local settings\n[OrderTimePeriodInOrderApprove]\n"));
    EXPECT_TRUE(text.contains("[Other]\nKey=值\n"));
    // The argument picks the section; without it the functions use the desk's own.
    const TOrderTimePeriodSetting approve =
        LoadOrderTimeSettingFromConfigFile(QStringLiteral("OrderTimePeriodInOrderApprove"));
    EXPECT_EQ(approve.BeginOrderTimeKind, otkToday);
    EXPECT_EQ(approve.BeginOrderTime, QTime(8, 0));
    EXPECT_EQ(approve.EndOrderTime, QTime(20, 0));
    EXPECT_EQ(LoadOrderTimeSettingFromConfigFile().BeginOrderDates, 3);
    EXPECT_EQ(LoadPrinterNameFromConfigFile(), QStringLiteral("配送打印机"));

    // And the other way round: the review's section leaves the desk's alone.
    SaveOrderTimeSettingToConfigFile(period(otkNoDefine, 1, QTime(), otkNoDefine, 0, QTime()),
                                     QStringLiteral("OrderTimePeriodInOrderApprove"));
    // The review's window is now unlimited, yet the desk still has its 3 days and its end at
    // 23:00.
    const TOrderTimePeriodSetting desk = LoadOrderTimeSettingFromConfigFile();
    EXPECT_EQ(desk.BeginOrderTimeKind, otkTodayBefore);
    EXPECT_EQ(desk.BeginOrderDates, 3);
    EXPECT_EQ(desk.EndOrderTime, QTime(23, 0));
}

// A stored end that cannot be used takes that end's defaults as a whole; the other
// end keeps its stored values.
TEST(OrderTimeSetting, UnusableStoredValuesFallBackToTheDefaults) {
    struct Case {
        const char* begin; // the three Begin... lines
        bool beginFallsBack;
    };
    // The rows spoil one thing at a time: first the kind (unknown, empty, or spelled like the enum
    // value), then the days (0, 31, -2, no number, empty), then the time. The unspoiled values, 3
    // days and 10:00, differ from the defaults of 1 day and 00:00, so a fallback of only one value
    // would show. The row with Today fails on its empty time alone.
    const Case cases[] = {
        {"BeginOrderTimeKind=Yesterday\nBeginOrderDates=3\nBeginOrderTime=10:00:00\n", true},
        {"BeginOrderTimeKind=\nBeginOrderDates=3\nBeginOrderTime=10:00:00\n", true},
        {"BeginOrderTimeKind=otkToday\nBeginOrderDates=3\nBeginOrderTime=10:00:00\n", true},
        {"BeginOrderTimeKind=TodayBefore\nBeginOrderDates=0\nBeginOrderTime=10:00:00\n", true},
        {"BeginOrderTimeKind=TodayBefore\nBeginOrderDates=31\nBeginOrderTime=10:00:00\n", true},
        {"BeginOrderTimeKind=TodayBefore\nBeginOrderDates=-2\nBeginOrderTime=10:00:00\n", true},
        {"BeginOrderTimeKind=TodayBefore\nBeginOrderDates=abc\nBeginOrderTime=10:00:00\n", true},
        {"BeginOrderTimeKind=TodayBefore\nBeginOrderDates=\nBeginOrderTime=10:00:00\n", true},
        {"BeginOrderTimeKind=TodayBefore\nBeginOrderDates=3\nBeginOrderTime=25:00:00\n", true},
        {"BeginOrderTimeKind=TodayBefore\nBeginOrderDates=3\nBeginOrderTime=noon\n", true},
        {"BeginOrderTimeKind=Today\nBeginOrderDates=3\nBeginOrderTime=\n", true},
        // Accepted forms: any case of the name, days of "当天" not used, hh:mm.
        {"BeginOrderTimeKind=todaybefore\nBeginOrderDates=3\nBeginOrderTime=10:00:00\n", false},
        {"BeginOrderTimeKind=TodayBefore\nBeginOrderDates= 3 \nBeginOrderTime=10:00\n", false},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that no file is left over from the case before.
        test::ProgramFolder folder;
        // The end lines are valid and differ from the end's defaults, so the checks below would
        // notice if a bad begin reset the end too.
        writeFile(conf(folder), QByteArray("[OrderTimePeriodInOrderHandler]\n") + c.begin +
                                    "EndOrderTimeKind=TodayBefore\nEndOrderDates=2\n"
                                    "EndOrderTime=12:00:00\n");
        const TOrderTimePeriodSetting s = LoadOrderTimeSettingFromConfigFile();
        // Adds the case's lines to each failure message below, as the checks themselves do not
        // name the case.
        SCOPED_TRACE(c.begin);
        if (c.beginFallsBack) {
            EXPECT_EQ(s.BeginOrderTimeKind, otkTodayBefore);
            EXPECT_EQ(s.BeginOrderDates, 1);
            EXPECT_EQ(s.BeginOrderTime, QTime(0, 0));
        } else {
            EXPECT_EQ(s.BeginOrderTimeKind, otkTodayBefore);
            EXPECT_EQ(s.BeginOrderDates, 3);
            EXPECT_EQ(s.BeginOrderTime, QTime(10, 0));
        }
        EXPECT_EQ(s.EndOrderTimeKind, otkTodayBefore);
        EXPECT_EQ(s.EndOrderDates, 2);
        EXPECT_EQ(s.EndOrderTime, QTime(12, 0));
    }

    // An end stored as "提前" without days would be "0 days before": the end's
    // defaults instead, never a day item out of range.
    test::ProgramFolder folder;
    // The begin lines are left out altogether, so the begin takes its defaults too and the whole
    // setting can be checked at once.
    writeFile(conf(folder), "[OrderTimePeriodInOrderHandler]\nEndOrderTimeKind=TodayBefore\n"
                            "EndOrderTime=12:00:00\n");
    expectDefaults(LoadOrderTimeSettingFromConfigFile());
}

// One unlimited end limits nothing: both ends read as "无限制", whatever the
// other end stores (even values that could not be used).
TEST(OrderTimeSetting, OneUnlimitedEndReadsAsNoLimitAtAll) {
    // The unlimited end comes first, then second, then in lower case with the days left out. In
    // the first file the 99 days and the time "bad" must not turn the begin back to its defaults.
    const QByteArray files[] = {
        "BeginOrderTimeKind=NoDefine\nBeginOrderDates=99\nBeginOrderTime=bad\n"
        "EndOrderTimeKind=TodayBefore\nEndOrderDates=2\nEndOrderTime=12:00:00\n",
        "BeginOrderTimeKind=TodayBefore\nBeginOrderDates=2\nBeginOrderTime=12:00:00\n"
        "EndOrderTimeKind=NoDefine\nEndOrderDates=\nEndOrderTime=\n",
        "BeginOrderTimeKind=Today\nBeginOrderTime=08:00:00\nEndOrderTimeKind=nodefine\n",
    };
    for (const QByteArray& content : files) {
        test::ProgramFolder folder;
        writeFile(conf(folder), "[OrderTimePeriodInOrderHandler]\n" + content);
        const TOrderTimePeriodSetting s = LoadOrderTimeSettingFromConfigFile();
        EXPECT_EQ(s.BeginOrderTimeKind, otkNoDefine) << content.constData();
        EXPECT_EQ(s.EndOrderTimeKind, otkNoDefine) << content.constData();
    }
}

TEST(OrderTimeSetting, EitherEndUnlimitedComputesNoWindow) {
    // Recognizable values set beforehand: when there is no window the function returns false and
    // must leave both as they were.
    const QDateTime keptBegin(QDate(2000, 1, 1), QTime(1, 2, 3));
    const QDateTime keptEnd(QDate(2000, 1, 2), QTime(4, 5, 6));
    const TOrderTimePeriodSetting cases[] = {
        period(otkNoDefine, 1, QTime(0, 0), otkToday, 0, QTime(0, 0)),
        period(otkTodayBefore, 1, QTime(0, 0), otkNoDefine, 0, QTime()),
        period(otkNoDefine, 0, QTime(), otkNoDefine, 0, QTime()),
    };
    for (const TOrderTimePeriodSetting& s : cases) {
        QDateTime begin = keptBegin, end = keptEnd;
        EXPECT_TRUE(IsOrderTimeNoDefine(s));
        EXPECT_FALSE(ExtractOrderTimeSetting(s, begin, end, QDate(2026, 5, 5)));
        EXPECT_EQ(begin, keptBegin);
        EXPECT_EQ(end, keptEnd);
    }
    QDateTime begin, end;
    // The 7 days of the Today begin are ignored, while 2 days before 5 May give 3 May. The begin
    // lies after the end here and the call still succeeds, so a caller that needs them in order
    // has to compare them itself.
    ASSERT_TRUE(
        ExtractOrderTimeSetting(period(otkToday, 7, QTime(18, 0), otkTodayBefore, 2, QTime(9, 0)),
                                begin, end, QDate(2026, 5, 5)));
    EXPECT_EQ(begin, QDateTime(QDate(2026, 5, 5), QTime(18, 0)));
    EXPECT_EQ(end, QDateTime(QDate(2026, 5, 3), QTime(9, 0)));
}

TEST(OrderTimeSetting, CompareLooksOnlyAtValuesTheKindsUse) {
    const QTime t0(0, 0), t9(9, 0);
    struct Case {
        TOrderTimePeriodSetting a, b;
        bool equal;
    };
    // The first row is the base. The next four each change one thing in it: the begin's days, the
    // begin's time, the end's time, and the end's kind with its days.
    const Case cases[] = {
        {period(otkTodayBefore, 1, t0, otkToday, 0, t0),
         period(otkTodayBefore, 1, t0, otkToday, 0, t0), true},
        {period(otkTodayBefore, 1, t0, otkToday, 0, t0),
         period(otkTodayBefore, 2, t0, otkToday, 0, t0), false},
        {period(otkTodayBefore, 1, t0, otkToday, 0, t0),
         period(otkTodayBefore, 1, t9, otkToday, 0, t0), false},
        {period(otkTodayBefore, 1, t0, otkToday, 0, t0),
         period(otkTodayBefore, 1, t0, otkToday, 0, t9), false},
        {period(otkTodayBefore, 1, t0, otkToday, 0, t0),
         period(otkTodayBefore, 1, t0, otkTodayBefore, 1, t0), false},
        // Days of "当天" are not used (the dialog stores its hidden day item).
        {period(otkToday, 0, t9, otkToday, 0, t0), period(otkToday, 1, t9, otkToday, 1, t0), true},
        // Nothing of an unlimited end takes part; its kind does.
        {period(otkTodayBefore, 3, t9, otkNoDefine, 0, QTime()),
         period(otkTodayBefore, 3, t9, otkNoDefine, 7, t9), true},
        {period(otkTodayBefore, 3, t9, otkNoDefine, 0, QTime()),
         period(otkTodayBefore, 4, t9, otkNoDefine, 0, QTime()), false},
        {period(otkNoDefine, 0, QTime(), otkNoDefine, 0, QTime()),
         period(otkNoDefine, 5, t9, otkNoDefine, 2, t0), true},
        {period(otkNoDefine, 0, QTime(), otkNoDefine, 0, QTime()),
         period(otkTodayBefore, 1, t0, otkNoDefine, 0, QTime()), false},
    };
    // Compared in both directions, because the result must not depend on which setting comes
    // first.
    for (const Case& c : cases) {
        EXPECT_EQ(CompareOrderTimeSetting(c.a, c.b), c.equal);
        EXPECT_EQ(CompareOrderTimeSetting(c.b, c.a), c.equal);
    }
}

// The old file under a second name keeps its content: each save writes a new file
// and renames it over the old one, so a crash mid-write never leaves it half written.
TEST(OrderTimeSetting, SavesReplaceTheFileNeverRewriteItInPlace) {
    test::ProgramFolder folder;
    const QByteArray old = "[Other]\nKey=1\n";
    writeFile(conf(folder), old);
    const QString before = folder.file(QStringLiteral("CONFIGURE.before"));
    // A hard link gives the same file a second name. Bytes written in place would show under both
    // names, whereas a rename only points CONFIGURE.CONF to the new file. The link has to exist
    // before the first save.
    ASSERT_EQ(
        ::link(QFile::encodeName(conf(folder)).constData(), QFile::encodeName(before).constData()),
        0);
    SaveOrderTimeSettingToConfigFile(
        period(otkTodayBefore, 2, QTime(0, 0), otkToday, 0, QTime(0, 0)));
    EXPECT_EQ(readFile(before), old);
    SavePrinterNameToConfigFile(QStringLiteral("Office"));
    EXPECT_EQ(readFile(before), old);
    // Saving the printer must carry over the window that the save before it wrote.
    EXPECT_EQ(LoadOrderTimeSettingFromConfigFile().BeginOrderDates, 2);
    EXPECT_EQ(LoadPrinterNameFromConfigFile(), QStringLiteral("Office"));
}

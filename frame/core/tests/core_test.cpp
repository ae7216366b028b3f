#include "core/commandline.h"
#include "core/context.h"
#include "core/datetimetext.h"
#include "core/errors.h"
#include "core/inifile.h"
#include "core/ondemandlibrary.h"
#include "core/programfolder.h"
#include "core/rounding.h"
#include "core/sqltext.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

using namespace qel;

TEST(Rounding, HalvesGoToTheEvenNeighbourOnTheScaledValue) {
    struct Case {
        double value, two, zero;
    };
    // 0.125 scales to 12.5 and goes down to the even 12; 0.375 scales to 37.5 and goes up to 38.
    // The last column is round0 of the same value, so 2.5 gives 2 and 3.5 gives 4.
    const Case cases[] = {
        {0.125, 0.12, 0.0},
        {0.375, 0.38, 0.0},
        {2.5, 2.5, 2.0},
        {3.5, 3.5, 4.0},
        {-2.5, -2.5, -2.0},
        {1.125, 1.12, 1.0},
        // The scaled value (divided by 0.01) decides: 2.675 / 0.01 is exactly 267.5
        // in binary, a half; 1.015 / 0.01 is 101.4999..., below the half;
        // 2481.925 / 0.01 is exactly 248192.5 (times 100 would give 248192.50000000003).
        {2.675, 2.68, 3.0},
        {1.015, 1.01, 1.0},
        {0.285, 0.28, 0.0},
        {2481.925, 2481.92, 2482.0},
        {10.0, 10.0, 10.0},
        {0.0049, 0.0, 0.0},
        {123.456, 123.46, 123.0},
        {-0.125, -0.12, -0.0},
        {0.5, 0.5, 0.0},
        {1.5, 1.5, 2.0},
    };
    for (const Case& c : cases) {
        // DOUBLE_EQ takes -0.0 as equal to 0.0, so the sign of a zero result is not tested.
        EXPECT_DOUBLE_EQ(round2(c.value), c.two) << c.value;
        EXPECT_DOUBLE_EQ(round0(c.value), c.zero) << c.value;
    }
}

TEST(SqlText, QuotesAreDoubledAndCodesJoined) {
    EXPECT_EQ(sqlQuote("O'Brien"), "O''Brien");
    EXPECT_EQ(sqlQuote("''"), "''''");
    EXPECT_EQ(sqlLiteral("a'b"), "'a''b'");
    EXPECT_EQ(codeList({"A", "B"}), "'A','B'");
    EXPECT_EQ(codeList({"X'1"}), "'X''1'");
    EXPECT_EQ(codeList({}), "");
    EXPECT_EQ(sqlLikeEscape("5%_a\\'"), "5\\%\\_a\\\\''");
}

TEST(SqlText, ACodeListReadsBackAndAnythingElseIsRefused) {
    // The third list is written as 'A','B''C','''','' and holds the two codes easiest to confuse
    // when reading back: a lone quote and an empty code.
    for (const QStringList& codes : {QStringList{}, QStringList{"100001"},
                                     QStringList{"A", "B'C", "'", ""}, QStringList{"x' or '1'='1"}})
        EXPECT_EQ(parseCodeList(codeList(codes)), codes) << codeList(codes).toStdString();
    EXPECT_EQ(parseCodeList(" '1' , '2' "), (QStringList{"1", "2"}));
    // In order: no quotes, a trailing comma, a doubled quote that leaves the code open, a missing
    // comma, text after the list, a leading comma, an empty place between commas.
    for (const char* bad :
         {"1,2", "'1',", "'1''", "'1' '2'", "'1';drop table x", ",'1'", "'1',,'2'"})
        EXPECT_EQ(parseCodeList(bad), std::nullopt) << bad;
}

TEST(DateTimeText, FixedFormatBothWays) {
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(dateTimeText(t), "2026-03-04 05:06:07");
    EXPECT_EQ(parseDateTimeText("2026-03-04 05:06:07"), t);
    // The T form fails the digit-by-digit reader and is read by the ISO fallback.
    EXPECT_EQ(parseDateTimeText("2026-03-04T05:06:07"), t);
    EXPECT_EQ(parseDateTimeText("2026-03-04"), QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    // Ten characters, so this takes the date-only branch, which answers without trying the ISO
    // forms.
    EXPECT_FALSE(parseDateTimeText("04/03/2026").isValid());
    EXPECT_FALSE(parseDateTimeText("").isValid());
    EXPECT_EQ(dayStartText(QDate(2026, 12, 31)), "2026-12-31 00:00:00");
    EXPECT_EQ(dayEndText(QDate(2026, 12, 31)), "2026-12-31 23:59:59");
    // The stored form read and written digit by digit, its edges the same as Qt's.
    for (const char* text : {"2026-02-30 10:00:00", "2026-13-01 00:00:00", "2026-03-04 05:60:00",
                             "2O26-03-04 05:06:07", "2026-03-04 05:06:0 "})
        EXPECT_FALSE(parseDateTimeText(text).isValid()) << text;
    // At 21 characters this is not the stored form; the fallback reads the first 19, so the half
    // second is dropped.
    EXPECT_EQ(parseDateTimeText("2026-03-04 05:06:07.5"), t);
    EXPECT_EQ(parseDateTimeText(" 2028-02-29 23:59:59 "),
              QDateTime(QDate(2028, 2, 29), QTime(23, 59, 59)));
    EXPECT_EQ(dateTimeText(QDateTime(QDate(987, 1, 2), QTime(3, 4, 5))), "0987-01-02 03:04:05");
    EXPECT_EQ(dateTimeText(QDateTime()), "");
}

TEST(IniFile, NamesWithoutRegardToCaseAndOtherContentKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath("CONFIGURE.CONF");
    {
        // The inner block closes the file, so its buffer is written out before IniFile reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("; keep "
                "me\r\n[OrderTimePeriodInOrderApprove]\r\nBeginKind=提前\r\n\r\n[Node]\r\nServer = "
                "ftp.example\r\n");
    }
    IniFile ini(path);
    EXPECT_TRUE(ini.exists());
    EXPECT_EQ(ini.readString("NODE", "server"), "ftp.example");
    EXPECT_EQ(ini.readString("node", "missing", "dflt"), "dflt");
    // The value is no number, so the default comes back though the key exists.
    EXPECT_EQ(ini.readInteger("node", "server", 7), 7);
    ini.writeString("node", "SERVER", "other");
    ini.writeString("NewSection", "Key", "值 with = sign");
    ini.writeString("Node", "Code", "line\nbreak");
    ASSERT_TRUE(ini.save());

    IniFile again(path);
    EXPECT_EQ(again.readString("Node", "Server"), "other");
    EXPECT_EQ(again.readString("newsection", "key"), QString::fromUtf8("值 with = sign"));
    EXPECT_EQ(again.readString("node", "code"), "line break");
    EXPECT_EQ(again.readString("OrderTimePeriodInOrderApprove", "BeginKind"),
              QString::fromUtf8("提前"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith("; keep me\n"));
    // Server keeps the file's spelling although SERVER was written, and Code goes in directly
    // below it, above the blank line that NewSection brought.
    EXPECT_TRUE(text.contains("[Node]\nServer=other\nCode=line break\n"));
    EXPECT_EQ(again.sectionKeys("NODE"), (QStringList{"Server", "Code"}));

    again.eraseSection("node");
    again.deleteKey("newsection", "KEY");
    EXPECT_FALSE(again.sectionExists("Node"));
    EXPECT_FALSE(again.valueExists("NewSection", "Key"));
}

// A line that starts with ';' is a comment; a ';' after a value is part of the value
// (a name or a path may hold one), and a save keeps both as they were.
TEST(IniFile, ASemicolonStartsACommentOnlyAtTheStartOfALine) {
    QTemporaryDir dir;
    const QString path = dir.filePath("QELClient.ini");
    const QByteArray content = "[DATABASE]\n; Path=commented.db\nPath=demo;1.db ; as typed\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    IniFile ini(path);
    EXPECT_EQ(ini.readString("DATABASE", "Path"), QStringLiteral("demo;1.db ; as typed"));
    EXPECT_EQ(ini.sectionKeys("DATABASE"), QStringList{"Path"});
    ini.writeString("DATABASE", "Driver", "SQLITE");
    ASSERT_TRUE(ini.save());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content + "Driver=SQLITE\n");
}

TEST(IniFile, MissingFileReadsDefaultsAndIsCreatedOnSave) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("update.ini"));
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(ini.readString("SystemPack", "Name", "none"), "none");
    ini.writeInteger("SystemPack", "State", 1);
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(IniFile(dir.filePath("update.ini")).readInteger("systempack", "state", 0), 1);
    // A missing file is no read error, even in a missing folder; save() is what fails, since
    // QSaveFile creates no folders.
    EXPECT_FALSE(IniFile(dir.filePath("no/such/folder.ini")).save());
}

TEST(IniFile, AFileThatCannotBeReadIsReportedAndNeverOverwritten) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"a folder", [](const QString& path) { QDir().mkpath(path); }},
        {"far too large",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             const QByteArray line = "[Other]\nkey=value\n";
             // Stops with the first line that passes kMaxSize; the rest of the buffer is written
             // when f goes out of scope.
             for (qint64 written = 0; written <= IniFile::kMaxSize; written += line.size())
                 f.write(line);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString::fromLatin1(c.what) + ".ini");
        c.make(path);
        const qint64 sizeBefore = QFileInfo(path).size();
        IniFile ini(path);
        EXPECT_TRUE(ini.exists());
        EXPECT_FALSE(ini.readable());
        EXPECT_TRUE(ini.readError().contains(path)) << ini.readError().toStdString();
        EXPECT_FALSE(ini.sectionExists("Other"));
        // The edit itself is accepted in memory; the refusal comes from save(), whose message
        // starts with readError() and so names the path.
        ini.writeString("Download", "SystemPack", "sysup1");
        QString error;
        EXPECT_FALSE(ini.save(&error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(QFileInfo(path).size(), sizeBefore);
    }
}

TEST(ProgramFolder, QelHomeOverridesTheExecutablesFolder) {
    QTemporaryDir dir;
    qputenv("QEL_HOME", dir.path().toUtf8());
    EXPECT_EQ(programFolder(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(clientConfigPath(), QDir(dir.path()).filePath("QELClient.ini"));
    // Later tests in the process would otherwise inherit a folder that is deleted along with dir.
    qunsetenv("QEL_HOME");
    EXPECT_NE(programFolder(), QDir(dir.path()).absolutePath());
}

TEST(Context, SerialisedTextRoundTripsEveryField) {
    // The values hold quotes, a backslash, braces, a newline, separators and an emoji that takes
    // two UTF-16 units: characters that break a text form without proper escaping.
    TQELContext c;
    c.NodeCode = "01";
    c.GroupCode = "G'01";
    c.UserCode = "u\"ser\\";
    c.UserScope = "G";
    c.OwnerGroup = "O1";
    c.DomainCode = "D{}";
    c.UserName = QString::fromUtf8("张三\n😀|;=");
    c.OwnerCode = "OWN";
    c.InDelegateModel = true;
    c.LoginUserId = 42;
    c.LoginTerminal = -7;
    const TQELContext back = TQELContext::fromString(c.AsString());
    EXPECT_EQ(back, c);
    EXPECT_EQ(back.GetOwnerCode(), "OWN");

    // Reading the text of an empty context must clear what was there, not leave old fields
    // standing.
    TQELContext overwritten = c;
    overwritten.SetAsString(TQELContext().AsString());
    EXPECT_EQ(overwritten, TQELContext());
}

TEST(Context, EmptyOrMalformedTextGivesEmptyFields) {
    // The third text has a usable node but no "v", and the last has "v" but a number for node;
    // both must leave NodeCode empty.
    for (const char* text :
         {"", "garbage", "{\"node\":\"01\"}", "[1,2]", "{\"v\":\"QELCTX1\",\"node\":5}"}) {
        const TQELContext c = TQELContext::fromString(QString::fromUtf8(text));
        EXPECT_TRUE(c.NodeCode.isEmpty()) << text;
        EXPECT_EQ(c.LoginUserId, 0) << text;
    }
}

TEST(Context, ScopeLetterReadsAsItsKindAndBack) {
    struct Case {
        const char* letter;
        DataScope scope;
        bool wholeNode;
    };
    // Letters are matched with regard to case: "a" is Other, not All. In this table only All and
    // Company see the whole node.
    for (const Case& k : {Case{"A", DataScope::All, true}, Case{"C", DataScope::Company, true},
                          Case{"G", DataScope::Group, false}, Case{"N", DataScope::Own, false},
                          Case{"a", DataScope::Other, false}, Case{"", DataScope::Other, false},
                          Case{"X", DataScope::Other, false}}) {
        TQELContext c;
        c.UserScope = QString::fromLatin1(k.letter);
        EXPECT_EQ(c.Scope(), k.scope) << k.letter;
        EXPECT_EQ(c.SeesWholeNode(), k.wholeNode) << k.letter;
        // Several letters read as Other, so there is no single letter to expect back.
        if (k.scope != DataScope::Other) {
            TQELContext set;
            set.SetScope(k.scope);
            EXPECT_EQ(set.UserScope, c.UserScope);
        }
    }
}

TEST(CommandLine, TheCommandRunsHelpAndUsageAnswerTheRestAndAnErrorGivesItsStatus) {
    QStringList ran;
    int usages = 0;
    // The callbacks record into ran and usages, so a case can tell what was called as well as what
    // status came back.
    const CommandLineTool tool{
        "tool",
        {QStringLiteral("help")},
        QStringLiteral("help text\n"),
        [&] {
            ++usages;
            return 2;
        },
        7,
        true,
        {{"add",
          [&](const QStringList& args) {
              ran << QStringLiteral("add:") + args.join(QLatin1Char(','));
              return 0;
          }},
         {"fail", [](const QStringList&) -> int { throw Error(QStringLiteral("broken")); }}}};
    struct Case {
        QStringList arguments;
        int status, usages;
        const char* ran;
    };
    // No command and an unknown one each ask for usage once and return its 2. The help forms give
    // 0 without it, -h and --help too, though the tool lists just "help". An Error thrown by a
    // command becomes 7.
    const Case cases[] = {
        {{"add", "a", "b"}, 0, 0, "add:a,b"},
        {{}, 2, 1, ""},
        {{"bogus"}, 2, 1, ""},
        {{"--help"}, 0, 0, ""},
        {{"-h"}, 0, 0, ""},
        {{"help"}, 0, 0, ""},
        {{"fail"}, 7, 0, ""},
    };
    for (const Case& c : cases) {
        ran.clear();
        usages = 0;
        EXPECT_EQ(runCommandLine(c.arguments, tool), c.status)
            << c.arguments.join(' ').toStdString();
        EXPECT_EQ(usages, c.usages) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(ran.join(QLatin1Char(';')), QLatin1String(c.ran));
    }
}

// A library opened on demand gives its functions; a missing library or function is an
// Error that names it, each time it is asked for.
TEST(OnDemandLibrary, GivesTheFunctionOrAnErrorNamingWhatIsMissing) {
    OnDemandLibrary zlib("libz.so.1");
    const auto version = zlib.function<const char* (*)()>("zlibVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version()).substr(0, 2), "1.");

    struct Case {
        const char* soname;
        const char* function;
        QString named;
    };
    const Case cases[] = {
        {"libz.so.1", "qelNoSuchFunction", QStringLiteral("qelNoSuchFunction")},
        {"libqel-no-such.so.1", "zlibVersion", QStringLiteral("libqel-no-such.so.1")},
    };
    for (const Case& c : cases) {
        OnDemandLibrary library(c.soname);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                library.function<void (*)()>(c.function);
                ADD_FAILURE() << c.soname << " " << c.function << " was found";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(c.named)) << qPrintable(e.message());
            }
        }
    }
}

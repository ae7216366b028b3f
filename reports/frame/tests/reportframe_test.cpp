#include "previewwheel.h"
#include "reportframe.h"
#include "testsupport.h"
#include "vreport.h"
#include "vshowreport.h"

#include "core/errors.h"
#include "dataset/clientdataset.h"
#include "ui/hourglasscursor.h"
#include "ui/recordingmessagesink.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QWheelEvent>

using namespace qel;

TEST(ReportCodeLists, ProductCodesSkipAdjacentRepeatsAndEmptyHeadCodes) {
    struct Case {
        QStringList codes;
        const char* expected;
    };
    // In P1, P1, P2 the second P1 goes because it equals the code before it; in P1, P2, P1 the
    // last one stays because its neighbour is P2. Empty codes are dropped only until the first
    // real code, so the one between P1 and P2 remains as ''. Quotes inside a code are doubled.
    const std::vector<Case> cases = {
        {{}, ""},
        {{"P1"}, "'P1'"},
        {{"P1", "P1", "P2"}, "'P1','P2'"},
        {{"P1", "P2", "P1"}, "'P1','P2','P1'"}, // a repeat further on is listed again
        {{"", "", "P1", "P1"}, "'P1'"},
        {{"P1", "", "P2"}, "'P1','','P2'"}, // only the head's empty codes go
        {{"O'Neil", "O'Neil"}, "'O''Neil'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(productCodeListText(c.codes).toStdString(), c.expected)
            << c.codes.join('|').toStdString();
    // User codes get the same quoting but no thinning: u1 is listed twice.
    EXPECT_EQ(userCodeListText({"u1", "u1", "a'b"}), QStringLiteral("'u1','u1','a''b'"))
        << "user codes as they come";
}

TEST(ReportPeriods, DaysBecomeWholeDayWindowsAndOpenBoundsTheZeroDate) {
    const ReportPeriod p = periodOfDays(QDate(2026, 12, 1), QDate(2026, 12, 31));
    EXPECT_EQ(p.beginText, QStringLiteral("2026-12-01 00:00:00"));
    EXPECT_EQ(p.endText, QStringLiteral("2026-12-31 23:59:59"));
    EXPECT_EQ(p.beginParam, QStringLiteral("2026-12-01"));
    EXPECT_EQ(p.endParam, QStringLiteral("2026-12-31"));

    ClientDataSet conditions;
    createConditionDataSet(conditions);
    ASSERT_EQ(conditions.RecordCount(), 1);
    auto open = periodOfConditions(conditions);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->beginText, QString::fromLatin1(kOpenBoundText));
    EXPECT_EQ(open->endText, QString::fromLatin1(kOpenBoundText));
    EXPECT_TRUE(open->beginParam.isEmpty());

    const auto set = [&](const char* field, const QDateTime& value) {
        conditions.Edit();
        conditions.FieldByName(QString::fromLatin1(field)).SetValue(value);
        conditions.Post();
    };
    set("ToTime", QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    auto onlyEnd = periodOfConditions(conditions);
    ASSERT_TRUE(onlyEnd.has_value()) << "one bound alone passes the order check";
    EXPECT_EQ(onlyEnd->endText, QStringLiteral("2026-01-05 23:59:59"));
    EXPECT_EQ(onlyEnd->beginText, QString::fromLatin1(kOpenBoundText));
    set("FromTime", QDateTime(QDate(2026, 1, 6), QTime(0, 0)));
    EXPECT_FALSE(periodOfConditions(conditions).has_value()) << "the end before the start";
    set("FromTime", QDateTime(QDate(2026, 1, 5), QTime(20, 0)));
    auto sameDay = periodOfConditions(conditions);
    ASSERT_TRUE(sameDay.has_value());
    EXPECT_EQ(sameDay->beginText, QStringLiteral("2026-01-05 00:00:00"));

    // A report's own check: a form without a report box runs open, a reversed period
    // is prompted and stops the run.
    MessageRecorder messages;
    const auto withoutBox =
        reportPeriodOrPrompt(nullptr, QStringLiteral("倒序"), QStringLiteral("提示"));
    ASSERT_TRUE(withoutBox.has_value());
    EXPECT_EQ(withoutBox->beginText, QString::fromLatin1(kOpenBoundText));
    EXPECT_EQ(reportPeriodOrPrompt(&conditions, QStringLiteral("倒序"), QStringLiteral("提示"))
                  ->beginText,
              QStringLiteral("2026-01-05 00:00:00"));
    EXPECT_TRUE(messages.isEmpty());
    set("FromTime", QDateTime(QDate(2026, 1, 6), QTime(0, 0)));
    EXPECT_FALSE(reportPeriodOrPrompt(&conditions, QStringLiteral("倒序"), QStringLiteral("提示"))
                     .has_value());
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0],
              (RecordingMessageSink::Message{MessageKind::Prompt, QStringLiteral("倒序"),
                                             QStringLiteral("提示")}));

    EXPECT_EQ(performancePeriodText(QStringLiteral("2026-01-02 19:30:00"),
                                    QDateTime(QDate(2026, 2, 3), QTime(10, 0))),
              QStringLiteral("2026-01-02 ～ 2026-02-03"));
    EXPECT_TRUE(performancePeriodText(QVariant(), QVariant()).isEmpty());

    ClientDataSet performances;
    performances.CreateDataSet(chosenPerformanceFields());
    EXPECT_TRUE(performancePeriodOf(performances).isEmpty());
    DataPacket fetched;
    fetched.fields = {reportField("productcode", FieldType::String),
                      reportField("happentime", FieldType::String)};
    fetched.rows = {{QStringLiteral("P1"), QStringLiteral("2026-01-02 19:30:00")},
                    {QStringLiteral("P2"), QStringLiteral("2026-01-09 14:00:00")},
                    {QStringLiteral("P3"), QStringLiteral("2026-02-03 10:00:00")}};
    performances.SetData(conformPacket(fetched, chosenPerformanceFields()));
    EXPECT_EQ(performancePeriodOf(performances), QStringLiteral("2026-01-02 ～ 2026-02-03"));
}

TEST(ReportPeriods, EachBoundIsItsOwnConditionAndAnOpenOneIsLeftOut) {
    const QString open = QString::fromLatin1(kOpenBoundText);
    struct Case {
        QString begin, end;
        const char* expected;
    };
    // Each fragment begins with " and " so that it can follow an existing condition, and an open
    // bound adds nothing. In the last case the doubled quotes keep the whole bound inside one
    // literal.
    const std::vector<Case> cases = {
        {open, open, ""},
        {QStringLiteral("2026-01-05 00:00:00"), open, " and o.T >= '2026-01-05 00:00:00'"},
        {open, QStringLiteral("2026-01-05 23:59:59"), " and o.T <= '2026-01-05 23:59:59'"},
        {QStringLiteral("2026-01-05 00:00:00"), QStringLiteral("2026-01-06 23:59:59"),
         " and o.T >= '2026-01-05 00:00:00' and o.T <= '2026-01-06 23:59:59'"},
        {QStringLiteral("x' or '1'='1"), open, " and o.T >= 'x'' or ''1''=''1'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(periodCondition(QStringLiteral("o.T"), c.begin, c.end),
                  QString::fromUtf8(c.expected))
            << c.begin.toStdString() << " / " << c.end.toStdString();
    EXPECT_TRUE(isOpenBound(open));
    EXPECT_FALSE(isOpenBound(QStringLiteral("2026-01-05 00:00:00")));
}

// Feeds conformPacket a packet that differs from the wanted fields in order, letter case, types
// and number of columns.
TEST(ReportPackets, FetchedColumnsTakeThePersistentFieldsShape) {
    DataPacket fetched;
    fetched.fields = {
        reportField("amount", FieldType::Integer), reportField("productname", FieldType::String),
        reportField("happentime", FieldType::String), reportField("extra", FieldType::String)};
    // The first row is complete, the second has nulls, and the third has a number as text and a
    // time that cannot be read.
    fetched.rows = {
        {QVariant(qlonglong(3)), QStringLiteral("甲"), QStringLiteral("2026-12-01 19:30:00"),
         QStringLiteral("x")},
        {QVariant(), QStringLiteral("乙"), QVariant(), QStringLiteral("y")},
        {QStringLiteral("12.5"), QStringLiteral("丙"), QStringLiteral("bad"), QVariant()}};
    // These fields decide the result: PRODUCTRENTFEE has no fetched column, and the fetched
    // "extra" has no place here.
    const QList<FieldDef> fields = {reportField("PRODUCTNAME", FieldType::String, 128, "演出名称"),
                                    reportField("HAPPENTIME", FieldType::DateTime, 0, "演出时间"),
                                    reportField("AMOUNT", FieldType::Float, 0, "张数"),
                                    reportField("PRODUCTRENTFEE", FieldType::Float, 0, "租场费")};
    const DataPacket shaped = conformPacket(fetched, fields);
    // Four columns in the order of the wanted fields, with their labels; "extra" is gone.
    ASSERT_EQ(shaped.fields.size(), 4);
    EXPECT_EQ(shaped.fields[1].displayLabel, QStringLiteral("演出时间"));
    ASSERT_EQ(shaped.rows.size(), 3);
    EXPECT_EQ(shaped.rows[0][0], QVariant(QStringLiteral("甲")));
    EXPECT_EQ(shaped.rows[0][1].toDateTime(), QDateTime(QDate(2026, 12, 1), QTime(19, 30)));
    EXPECT_EQ(shaped.rows[0][2].typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(shaped.rows[0][2].toDouble(), 3);
    EXPECT_TRUE(shaped.rows[0][3].isNull()) << "a column the packet lacks";
    EXPECT_TRUE(shaped.rows[1][0].isValid());
    EXPECT_TRUE(shaped.rows[1][2].isNull()) << "NULL stays NULL";
    EXPECT_TRUE(shaped.rows[1][1].isNull());
    EXPECT_DOUBLE_EQ(shaped.rows[2][2].toDouble(), 12.5) << "numeric text";
    // A value that cannot be converted becomes null; its row stays and the other columns keep
    // their values.
    EXPECT_TRUE(shaped.rows[2][1].isNull()) << "an unreadable time";
}

TEST(ReportSequence, CreateThenShowUnderTheHourglassAndTheCursorComesBack) {
    TVShowReport preview;
    preview.EnableControl();
    int shown = 0;
    int depthInside = -1;
    runGenerateReport(
        [&] {
            depthInside = HourglassCursor::depth();
            return true;
        },
        [&] { ++shown; }, &preview);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(depthInside, 1);
    EXPECT_EQ(HourglassCursor::depth(), 0);
    EXPECT_TRUE(preview.ControlsEnabled());

    runGenerateReport([] { return false; }, [&] { ++shown; }, &preview);
    EXPECT_EQ(shown, 1) << "no report after a failed CreateReport";
    EXPECT_FALSE(preview.ControlsEnabled());

    preview.EnableControl();
    MessageRecorder messages;
    int depthAtMessage = -1;
    struct DepthProbe : RecordingMessageSink {
        int* depth;
        void show(MessageKind kind, const QString& text, const QString& title) override {
            *depth = HourglassCursor::depth();
            RecordingMessageSink::show(kind, text, title);
        }
    } probe;
    probe.depth = &depthAtMessage;
    const ScopedMessageSink scope(probe);
    EXPECT_NO_THROW(
        runGenerateReport([]() -> bool { throw DatabaseError(QStringLiteral("server down")); },
                          [&] { ++shown; }, &preview));
    EXPECT_EQ(HourglassCursor::depth(), 0) << "the cursor comes back when the statement fails";
    EXPECT_EQ(depthAtMessage, 0) << "the box comes after the cursor is back";
    ASSERT_EQ(probe.messages().size(), 1);
    EXPECT_EQ(probe.messages()[0],
              (RecordingMessageSink::Message{MessageKind::Error, QStringLiteral("server down"),
                                             QStringLiteral("错误")}));
    EXPECT_TRUE(preview.ControlsEnabled()) << "the preview keeps its state";
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(messages.isEmpty());
}

// Runs the same report twice, first without its template file and then with it, so the second run
// also shows that the first left nothing in its way.
TEST(ReportRunTest, TemplatesComeFromTheProgramFolderAndParametersAreSet) {
    test::ProgramFolder folder;
    ClientDataSet cds;
    cds.CreateDataSet({reportField("NAME", FieldType::String, 10)});
    cds.Append();
    cds.FieldByName(QStringLiteral("NAME")).SetValue(QStringLiteral("一"));
    cds.Post();
    TRpAlias aliases;
    aliases.Add(QStringLiteral("CDSREPORT"), &cds);
    TVReport report;
    TVShowReport preview;
    ReportRun run;
    run.aliases = &aliases;
    run.preview = &preview;
    run.templateName = QStringLiteral("Probe.rep");
    run.dataset = &cds;
    // In order: the user's name, the start and end of the period, the number of performances and
    // the span of their dates. They are read back below as USERPRINTNAME, BEGINSALETIME,
    // ENDSALETIME, PRODUCTNO and HAPPENTIME.
    run.parameters = {QStringLiteral("会计"), QStringLiteral("2026-01-01"),
                      QStringLiteral("2026-01-31"), 3, QStringLiteral("2026-01-02 ～ 2026-01-09")};

    {
        // The recorder lasts for this block only, around the run that is expected to fail.
        MessageRecorder messages;
        EXPECT_FALSE(runReport(report, run)) << "no template in the program folder yet";
        // The user is told which template is missing and where it was looked for.
        ASSERT_EQ(messages.messagesOf(MessageKind::Error).size(), 1);
        EXPECT_TRUE(messages.messages()[0].text.contains(QStringLiteral("Probe.rep")));
        EXPECT_TRUE(messages.messages()[0].text.contains(folder.path()))
            << messages.messages()[0].text.toStdString();
    }
    // The full path is set even though the file could not be loaded, while the preview receives no
    // document and its controls stay off.
    EXPECT_EQ(report.FileName(), folder.file(QStringLiteral("Probe.rep")));
    EXPECT_EQ(preview.Document(), nullptr);
    EXPECT_FALSE(preview.ControlsEnabled());

    // The smallest layout that shows data: one detail band with a single cell bound to NAME.
    QFile file(folder.file(QStringLiteral("Probe.rep")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<report><detail height=\"6\"><cell x=\"0\" y=\"0\" w=\"50\" h=\"6\" "
               "field=\"NAME\"/></detail></report>");
    // Closing writes the buffered text to disk, so the report reads a complete file.
    file.close();
    ASSERT_TRUE(runReport(report, run));
    EXPECT_NE(preview.Document(), nullptr);
    EXPECT_TRUE(preview.ControlsEnabled());
    EXPECT_EQ(preview.DataSet(), &cds);
    EXPECT_EQ(report.ParamByName(QStringLiteral("USERPRINTNAME")).AsString(),
              QStringLiteral("会计"));
    EXPECT_EQ(report.ParamByName(QStringLiteral("BEGINSALETIME")).AsString(),
              QStringLiteral("2026-01-01"));
    EXPECT_EQ(report.ParamByName(QStringLiteral("ENDSALETIME")).AsString(),
              QStringLiteral("2026-01-31"));
    // Compares the QVariant itself, not its text, so the number 3 would not pass for the string
    // "3".
    EXPECT_EQ(report.ParamByName(QStringLiteral("PRODUCTNO")).Value(),
              QVariant(QStringLiteral("3")))
        << "as decimal text";
    EXPECT_EQ(report.ParamByName(QStringLiteral("HAPPENTIME")).AsString(),
              QStringLiteral("2026-01-02 ～ 2026-01-09"));
}

// Sends wheel events to the form and to the pages and logs which handler each one reaches.
TEST(PreviewWheel, NotchesOverTheFormAndThePagesGoThroughTheFormsHandlers) {
    QWidget form;
    auto* preview = new TVShowReport(&form);
    QStringList calls;
    // Builds a handler that logs its name, with "+ctrl" when Control is held, and returns a fixed
    // answer on whether it dealt with the wheel.
    const auto handler = [&calls](const char* name, bool handled) {
        return [&calls, name, handled](Qt::KeyboardModifiers shift) {
            calls << QLatin1String(name) + ((shift & Qt::ControlModifier) ? "+ctrl" : "");
            return handled;
        };
    };
    // "down" reports the wheel as handled and "up" does not, so both answers can be seen in the
    // event's accepted state.
    new PreviewWheelRouter(form, *preview, handler("down", true), handler("up", false));
    // A scroll area receives the wheel on its viewport, so the events for the pages are sent
    // there.
    QWidget* pages = preview->PageView()->viewport();
    // One notch is an angle of 120; a negative vertical angle turns the wheel towards the user.
    // The pixel delta is left null, and the result tells whether the event was accepted.
    const auto send = [](QWidget* to, QPoint angle, Qt::KeyboardModifiers shift) {
        QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), angle, Qt::NoButton, shift,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(to, &wheel);
        return wheel.isAccepted();
    };
    EXPECT_TRUE(send(&form, QPoint(0, -120), Qt::NoModifier));
    EXPECT_TRUE(send(pages, QPoint(0, -120), Qt::ControlModifier));
    EXPECT_FALSE(send(pages, QPoint(0, 120), Qt::NoModifier)); // "up" did not handle it
    send(&form, QPoint(-120, 0), Qt::NoModifier);              // a sideways wheel counts too
    send(pages, QPoint(0, 0), Qt::NoModifier);                 // no notch: left alone
    // Five events were sent and four are logged: the one with a zero angle reaches no handler, and
    // the sideways -120 counts as "down".
    EXPECT_EQ(calls, QStringList({"down", "down+ctrl", "up", "down"}));
}

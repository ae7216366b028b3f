// The splash window and the batch mode of the updater program.
#include "uiupdate.h"
#include "updatertestsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>

using namespace qel::updater;
using namespace qel::updater::test;

namespace {

// Tests the updater's window inside the test process and its command line as a child process.
// Window tests create an installation first, then a TUIUpdate, call RunUpdate() and wait for
// runFinished before they look at the outcome. The program tests go through runUpdater(), which
// points the child at an installation by its environment and brings back exit status and error
// output. The splash picture is written in one flat colour, so that the screenshot test can
// recognise it by a single pixel.
void writeSplash(const Installation& home, QColor colour) {
    QDir().mkpath(home.file(QStringLiteral("images")));
    // Half the window's 584 x 304 in both directions, so the picture fills the window only if it
    // is scaled.
    QImage image(292, 152, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(home.file(QStringLiteral("images/splash.jpg")), "JPG"));
}

TEST(UpdateWindow, LayoutAsDescribed) {
    Installation home;
    TUIUpdate window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("自动更新"));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.size(), QSize(584, 304));
    // Asserted, not just expected, because the lines below go through these pointers.
    ASSERT_EQ(window.findChild<QLabel*>(QStringLiteral("Image1")), window.Image1);
    ASSERT_EQ(window.findChild<QLabel*>(QStringLiteral("lblPrompt")), window.lblPrompt);
    ASSERT_EQ(window.findChild<QProgressBar*>(QStringLiteral("pbProgress")), window.pbProgress);
    EXPECT_EQ(window.Image1->geometry(), window.rect());
    EXPECT_TRUE(window.Image1->hasScaledContents());
    EXPECT_EQ(window.pbProgress->size(), QSize(500, 17));
    EXPECT_EQ(window.lblPrompt->font().pixelSize(), 15);
    EXPECT_TRUE(window.lblPrompt->testAttribute(Qt::WA_TranslucentBackground));
    // Label at the lower left, the bar below it.
    EXPECT_GT(window.lblPrompt->y(), window.height() / 2);
    // With a window 584 wide, the label must begin left of x = 146.
    EXPECT_LT(window.lblPrompt->x(), window.width() / 4);
    // QRect::bottom() is the last row inside the rectangle, y + height - 1. A label at y 250 with
    // height 20 ends at 269, and a bar starting at 270 passes.
    EXPECT_GE(window.pbProgress->y(), window.lblPrompt->geometry().bottom());
    EXPECT_LE(window.pbProgress->geometry().bottom(), window.height());
}

TEST(UpdateWindow, ShowsTheSplashWhenPresent) {
    for (const bool withSplash : {false, true}) {
        SCOPED_TRACE(withSplash ? "with splash" : "without splash");
        Installation home; // no server configured: the run ends at once
        if (withSplash)
            writeSplash(home, Qt::darkCyan);
        // The window is given no path, yet it is expected to show the splash from home, so the
        // installation and its picture are prepared before this line.
        TUIUpdate window;
        QStringList shown;
        // Collects the message texts, so the test can compare them and needs nobody to close a
        // message.
        window.setMessageShower([&](const QString& text) { shown << text; });
        QSignalSpy finished(&window, &TUIUpdate::runFinished);
        window.RunUpdate();
        EXPECT_TRUE(window.isVisible());
        // Centred on the screen.
        const QPoint offCentre = window.frameGeometry().center() -
                                 QGuiApplication::primaryScreen()->availableGeometry().center();
        // Centres are whole pixels, so halving odd sizes can shift them a little; a total of two
        // pixels is allowed for that.
        EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
        // QSignalSpy::wait() counts only signals that arrive while it waits. RunUpdate() therefore
        // has to return before the run is over, even when the run fails at once.
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(window.Image1->pixmap().isNull(), !withSplash);
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(kConfigErrorText)});
        EXPECT_EQ(window.outcome(), Outcome::ConfigurationError);
        EXPECT_FALSE(window.isVisible());
    }
}

TEST(UpdateWindow, ProgressFollowsTheTransferAndTheWindowCloses) {
    FtpTestServer::Options slow;
    slow.rate = 1 << 20; // the server sends in bursts, about two seconds apart
    FtpTestServer server(slow);
    const QByteArray pack = server.put(QStringLiteral("sysup1.zip"), randomBytes(3 << 20));
    Installation home;
    home.pointAt(server);

    TUIUpdate window;
    QSignalSpy moved(window.pbProgress, &QProgressBar::valueChanged);
    QSignalSpy finished(&window, &TUIUpdate::runFinished);
    // With QEL_SCREENSHOT_DIR set, a picture of the window mid-transfer, to look at.
    const QString shots = qEnvironmentVariable("QEL_SCREENSHOT_DIR");
    // Values 0 and the full size are left out. Later values overwrite the same file, so the
    // picture that remains is the last one taken before the transfer was complete.
    QObject::connect(window.pbProgress, &QProgressBar::valueChanged, &window, [&](int value) {
        if (!shots.isEmpty() && value > 0 && value < pack.size()) {
            QDir().mkpath(shots);
            window.grab().save(QDir(shots).filePath(QStringLiteral("updater_progress.png")));
        }
    });
    window.RunUpdate();
    ASSERT_TRUE(finished.wait(60000));

    EXPECT_EQ(window.outcome(), Outcome::PatchStarted);
    // The bar counts bytes, not percent: for this pack it runs to 3145728.
    EXPECT_EQ(window.pbProgress->maximum(), pack.size());
    EXPECT_EQ(window.pbProgress->value(), pack.size());
    // It moved during the transfer, not only at its end.
    EXPECT_TRUE(std::any_of(moved.cbegin(), moved.cend(), [&](const QList<QVariant>& args) {
        const int value = args.at(0).toInt();
        return value > 0 && value < pack.size();
    }));
    EXPECT_EQ(window.lblPrompt->text(), QStringLiteral("下载补丁包: sysup1.zip"));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(home.startedLog(1), QStringList{QLatin1String(kPatchProgramName)});
    EXPECT_EQ(home.patchFile(QStringLiteral("sysup1.zip")), pack);
}

struct ProgramRun {
    // Stays -1 for a program that did not end by itself, a value that none of the tests expects as
    // an exit status.
    int exitCode = -1;
    QString err;
};

ProgramRun runUpdater(const Installation& home, const QStringList& args) {
    QProcess p;
    // Setting a process environment replaces the whole of it, so the child starts from a copy of
    // the test's own, with QEL_HOME added.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QEL_HOME"), home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(UPDATER_BINARY), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into
    // -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(BatchMode, ExitStatusSaysWhatHappened) {
    FtpTestServer server;
    server.put(QStringLiteral("sysup1.zip"), randomBytes(10000));
    {
        // Left without a server: status 2 stands for a configuration error, and the message goes
        // to the error output.
        Installation home;
        const ProgramRun run = runUpdater(home, {QStringLiteral("--batch")});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(kConfigErrorText))) << run.err.toStdString();
    }
    {
        Installation home;
        home.pointAt(server);
        const ProgramRun run = runUpdater(home, {QStringLiteral("--batch")});
        // Status 10 stands for a started patch program, which lets a calling script tell it from a
        // started client, status 0.
        EXPECT_EQ(run.exitCode, 10) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("下载补丁包: sysup1.zip")));
        EXPECT_EQ(run.err.count(QStringLiteral("PublicKey")), 1);
        EXPECT_EQ(home.startedLog(1), QStringList{QLatin1String(kPatchProgramName)});
    }
    {
        Installation home;
        home.pointAt(server);
        // State 1 makes the engine look for sysup2, which the server does not have, so the run
        // goes on to the client.
        home.writeState(QStringLiteral("[Download]\nSystemPack=sysup1\nSystemPackState=1\n"));
        const ProgramRun run = runUpdater(home, {QStringLiteral("--batch")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(home.startedLog(1), QStringList{QLatin1String(kClientProgramName)});
    }
    {
        Installation home;
        home.pointAt(server);
        home.writeState(QStringLiteral("[Download]\nSystemPack=sysup1\nSystemPackState=1\n"));
        // The same state as before, so the client would be next, but its program is gone. Status 3
        // says that nothing could be started.
        QFile::remove(home.file(QLatin1String(kClientProgramName)));
        EXPECT_EQ(runUpdater(home, {QStringLiteral("--batch")}).exitCode, 3);
    }
}

TEST(WindowProgram, ScreenshotOfTheLastState) {
    FtpTestServer server;
    server.put(QStringLiteral("sysup1.zip"), randomBytes(10000));
    Installation home;
    home.pointAt(server);
    writeSplash(home, Qt::darkCyan);
    const QString picture = home.file(QStringLiteral("shot.png"));
    // The same exit status as in batch mode is expected, so taking a picture does not change how
    // the run is reported.
    const ProgramRun run = runUpdater(home, {QStringLiteral("--screenshot"), picture});
    EXPECT_EQ(run.exitCode, 10) << run.err.toStdString();
    const QImage shot(picture);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(584, 304));
    // The splash fills the window: its colour is in the top left corner.
    const QColor corner(shot.pixel(5, 5));
    const QColor splash(Qt::darkCyan);
    // JPEG does not keep colours exactly, so the three channel differences may add up to 12. For
    // dark cyan (0, 128, 128), a corner of (2, 126, 130) gives 6 and passes.
    EXPECT_LE(std::abs(corner.red() - splash.red()) + std::abs(corner.green() - splash.green()) +
                  std::abs(corner.blue() - splash.blue()),
              12)
        << corner.name().toStdString();
}

} // namespace

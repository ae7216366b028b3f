// updater: brings the installation up to date, then starts the patch program or the
// client. `updater --batch` does the same without a window; see README.md.
#include "core/programfolder.h"
#include "ui/chineselocale.h"
#include "uiupdate.h"
#include "updateengine.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <QApplication>
#include <QCommandLineParser>

using namespace qel::updater;

namespace {

// Connected to the engine's signals in batch mode. The flush puts each line out at once, even when
// standard error is redirected.
void printLine(const QString& text) {
    std::fprintf(stderr, "updater: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The batch mode, the help text and a wrong argument need no display, so they get
// no GUI application: only a window run with its known options does.
bool needsNoDisplay(int argc, char** argv) {
    // Returns true at the first argument that is not a screenshot option with its value:
    // "--screenshot a.png" gives false, "--batch" true. A final "--screenshot" without a value
    // also gives true, so the parser can report it without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            ++i;
            continue;
        }
        if (std::strncmp(argv[i], "--screenshot=", 13) == 0)
            continue;
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    qel::ensureRuntimeFolder();
    std::unique_ptr<QCoreApplication> app;
    // Decided from the raw arguments because the parser needs an application object, and a
    // QApplication ends the process when no display can be opened.
    if (needsNoDisplay(argc, argv))
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("updater"));
    // The cast gives null for a plain QCoreApplication, so the locale is set for window runs only.
    if (qobject_cast<QApplication*>(app.get()))
        qel::useChineseLocale();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fetches the next update pack and starts the "
                                                    "patch program or the client."));
    parser.addHelpOption();
    const QCommandLineOption batch(QStringLiteral("batch"),
                                   QStringLiteral("No window; messages on standard error. Exit "
                                                  "status: 0 client started, 10 patch program "
                                                  "started, 2 configuration error, 3 the client "
                                                  "could not be started."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a picture of the window to <file> "
                                                       "at the end of the run."),
                                        QStringLiteral("file"));
    parser.addOption(batch);
    parser.addOption(screenshot);
    // Prints and exits by itself on --help or a wrong argument, so the code below sees valid
    // options only.
    parser.process(*app);

    // Signals are connected before run() so that no message is missed. The engine's result becomes
    // the exit status, and no event loop is started here.
    if (parser.isSet(batch)) {
        UpdateEngine engine(qel::programFolder());
        QObject::connect(&engine, &UpdateEngine::promptChanged, printLine);
        QObject::connect(&engine, &UpdateEngine::note, printLine);
        QObject::connect(&engine, &UpdateEngine::configurationError, printLine);
        return int(engine.run());
    }

    TUIUpdate window;
    window.setScreenshotFile(parser.value(screenshot));
    // quit() has no effect before exec() has started. Queued delivery holds it back until the loop
    // runs, so a run that finishes inside RunUpdate() still ends the program.
    QObject::connect(&window, &TUIUpdate::runFinished, app.get(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.RunUpdate();
    app->exec();
    return int(window.outcome());
}

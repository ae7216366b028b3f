#include "hostapp.h"

#include "clientconfig.h"
#include "core/errors.h"
#include "core/programfolder.h"
#include "core/texts.h"
#include "logindialog.h"
#include "pipe/broker.h"
#include "snapinloader.h"
#include "ui/chineselocale.h"
#include "ui/errorfunnel.h"
#include "ui/qeldialog.h"
#include "ui/uiseams.h"
#include "workspace.h"

#include <cstdio>
#include <optional>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace qel::host {

namespace {

// Started when the host starts (runHost's first line).
QElapsedTimer& programClock() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock;
}

enum ExitCode {
    Ok = 0,
    NotLoggedIn = 1,
    BadConfig = 2,
    NoDatabase = 3,
    BadScreenshot = 4,
    NoSuchModule = 5,
    BadArguments = 64, // as sysexits' EX_USAGE
};

void printError(const QString& text) {
    std::fprintf(stderr, "QELClient2: %s\n", text.toLocal8Bit().constData());
}

// A failure the user must see: on stderr, and in a box unless nobody is there
// to close it (screenshot runs).
int fail(const QString& text, int code, bool interactive) {
    printError(text);
    if (interactive)
        ShowErrorMessage(text, texts::kErrorTitle);
    return code;
}

void useChineseFont() {
    const QStringList families = QFontDatabase::families();
    for (const char* name : {"Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei"}) {
        if (families.contains(QLatin1String(name))) {
            QFont font{QString::fromLatin1(name)};
            font.setPointSize(10);
            QApplication::setFont(font);
            return;
        }
    }
}

// Runs the event loop until `window` has painted, then until it has gone a moment
// without painting again: what its first show set off (data loaded on first show,
// actions updated when the loop goes idle, each repainting) has settled. Gives up
// after ten seconds without a paint. `report`: the first paint is told on standard
// output as it happens, in milliseconds from the host's start.
void waitUntilPainted(QWidget& window, bool report = false) {
    constexpr qint64 kQuietMs = 150;
    struct Watcher : QObject {
        QWidget* window = nullptr;
        bool report = false;
        QElapsedTimer sinceLastPaint;
        qint64 firstPaint = -1;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->window() == window) {
                if (firstPaint < 0) {
                    firstPaint = programClock().elapsed();
                    if (report) {
                        std::printf("QELClient2: first painted %lld ms after the start\n",
                                    firstPaint);
                        std::fflush(stdout);
                    }
                }
                sinceLastPaint.restart();
            }
            return false;
        }
    } watcher;
    watcher.window = &window;
    watcher.report = report;
    qApp->installEventFilter(&watcher);
    QElapsedTimer waiting;
    waiting.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (watcher.firstPaint < 0 ? waiting.elapsed() > 10000
                                   : watcher.sinceLastPaint.elapsed() >= kQuietMs)
            loop.quit();
    });
    tick.start(10);
    loop.exec();
    qApp->removeEventFilter(&watcher);
}

// Saves the window once it has painted and settled; a screenshot run says on
// standard output when it first painted, counted from the host's start.
bool saveScreenshot(QWidget& window, const QString& file) {
    waitUntilPainted(window, true);
    return window.grab().save(file, "PNG");
}

// The picture of a dialog met during a screenshot run: NAME-1.png, NAME-2.png, ...
// beside the screenshot NAME.png.
QString dialogPicturePath(const QString& screenshot, int number) {
    const QFileInfo shot(screenshot);
    return shot.dir().filePath(
        QStringLiteral("%1-%2.%3")
            .arg(shot.completeBaseName())
            .arg(number)
            .arg(shot.suffix().isEmpty() ? QStringLiteral("png") : shot.suffix()));
}

// Nobody answers a screenshot run's dialogs: a snap-in that opens one (a search it
// needs before it can show anything) would wait for ever. Each modal dialog is
// pictured over the screen and then answered with its default button, as the Enter
// key would; rejected when it has none or that one is disabled.
ModalRunner unattendedDialogs(const QString& screenshot) {
    return [screenshot, pictures = 0](QDialog& dialog) mutable {
        dialog.show();
        waitUntilPainted(dialog);
        QPixmap picture;
        if (QScreen* screen = dialog.screen())
            picture = screen->grabWindow(0);
        if (picture.isNull())
            picture = dialog.grab();
        const QString file = dialogPicturePath(screenshot, ++pictures);
        if (!picture.save(file, "PNG"))
            printError(QStringLiteral("无法保存截图 %1").arg(file));
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isEnabled() && button->isVisible()) {
                button->click();
                break;
            }
        }
        const int result = dialog.isVisible() ? int(QDialog::Rejected) : dialog.result();
        dialog.hide();
        return result;
    };
}

} // namespace

bool deliverGuarded(const std::function<bool()>& deliver) {
    bool delivered = false;
    runShowingErrors([&] { delivered = deliver(); });
    return delivered;
}

bool HostApplication::notify(QObject* receiver, QEvent* event) {
    return deliverGuarded([&] { return QApplication::notify(receiver, event); });
}

namespace {

struct HostOptions {
    bool demo = false;
    QString screenshot; // empty: an interactive session
    QStringList open;
    QString snapIns;
    bool interactive() const { return screenshot.isEmpty(); }
};

// The options; the parser also answers --help and names a wrong argument.
class HostCommandLine {
public:
    HostCommandLine() {
        m_parser.setApplicationDescription(texts::kProductName);
        m_parser.addHelpOption();
        m_parser.addOption(m_demo);
        m_parser.addOption(m_snapIns);
        m_parser.addOption(m_screenshot);
        m_parser.addOption(m_open);
    }

    // nullopt with `exitCode` set when the run ends here (help, a wrong argument).
    std::optional<HostOptions> parse(const QStringList& arguments, int& exitCode) {
        if (!m_parser.parse(arguments)) {
            printError(m_parser.errorText() + QStringLiteral(" (QELClient2 --help)"));
            exitCode = BadArguments;
            return std::nullopt;
        }
        if (m_parser.isSet(QStringLiteral("help"))) {
            std::fprintf(stdout, "%s", m_parser.helpText().toLocal8Bit().constData());
            exitCode = Ok;
            return std::nullopt;
        }
        if (!m_parser.positionalArguments().isEmpty()) {
            printError(QStringLiteral("unknown argument %1 (QELClient2 --help)")
                           .arg(m_parser.positionalArguments().constFirst()));
            exitCode = BadArguments;
            return std::nullopt;
        }
        HostOptions options;
        options.demo = m_parser.isSet(m_demo);
        options.screenshot = m_parser.value(m_screenshot);
        options.open = m_parser.values(m_open);
        options.snapIns =
            m_parser.isSet(m_snapIns) ? m_parser.value(m_snapIns) : SnapInLoader::defaultFolder();
        return options;
    }

private:
    QCommandLineParser m_parser;
    const QCommandLineOption m_demo{
        QStringLiteral("demo"), QStringLiteral("Demo installation, demo operator, no password.")};
    const QCommandLineOption m_screenshot{
        QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG of the workspace (or of the login dialog) and exit; a dialog "
                       "a snap-in opens is saved as FILE-1.png, FILE-2.png, ... and answered "
                       "with its default button."),
        QStringLiteral("file")};
    const QCommandLineOption m_open{QStringLiteral("open"),
                                    QStringLiteral("Open this snap-in (repeatable)."),
                                    QStringLiteral("name")};
    const QCommandLineOption m_snapIns{
        QStringLiteral("snapins"),
        QStringLiteral("Load the snap-ins from this folder instead of the one beside the program."),
        QStringLiteral("folder")};
};

// The client configuration, with the broker connected to its database.
std::optional<ClientConfig> openDatabase(const HostOptions& options, int& exitCode) {
    try {
        if (options.demo)
            ensureDemoInstallation();
        ClientConfig config = ClientConfig::load(clientConfigPath());
        ConnectORBFromClientConfig();
        return config;
    } catch (const ConfigError& e) {
        exitCode = fail(e.message(), BadConfig, options.interactive());
    } catch (const Error& e) {
        exitCode = fail(e.message(), NoDatabase, options.interactive());
    }
    return std::nullopt;
}

// Lists the plug-ins; the files that are none are reported, the others stay usable.
// The modules to open are loaded now. False when one of them is not there or does
// not load.
bool loadSnapIns(SnapInLoader& loader, const HostOptions& options, int& exitCode) {
    loader.loadFolder(options.snapIns);
    if (!loader.failures().empty()) {
        const QString report = QStringLiteral("以下模块未能加载:\n") + loader.failureReport();
        printError(report);
        if (options.interactive())
            ShowWarningMessage(report, texts::kWarningTitle);
    }
    for (const QString& name : options.open) {
        const SnapInLoader::SnapIn* snapIn = loader.find(name);
        if (!snapIn) {
            exitCode = fail(QStringLiteral("没有名为 %1 的模块").arg(name), NoSuchModule,
                            options.interactive());
            return false;
        }
        QString error;
        if (!loader.plugin(*snapIn, &error)) {
            exitCode = fail(error, NoSuchModule, options.interactive());
            return false;
        }
    }
    return true;
}

// The session: the demo operator's, or the one the login dialog opened. A
// screenshot run without a demo login saves the dialog and ends.
std::optional<Session> logIn(const ClientConfig& config, const HostOptions& options,
                             int& exitCode) {
    LoginService login(ORB());
    try {
        if (options.demo && config.demoInstallation) {
            if (std::optional<Session> session = demoSession(config, login))
                return session;
            exitCode = fail(
                QStringLiteral("演示用户 %1 在节点 %2 不存在或已停用 (配置文件 %3 的 [DEMO] USER)")
                    .arg(config.demoUser, config.nodeCode, config.path),
                NotLoggedIn, options.interactive());
            return std::nullopt;
        }
        if (options.demo)
            printError(
                QStringLiteral("%1 不是演示安装 (没有 [DEMO] 节或数据库不是 SQLite): 需要登录")
                    .arg(config.path));
        LoginDialog dialog(login, config.nodeCode);
        if (!options.interactive()) {
            dialog.show();
            exitCode = saveScreenshot(dialog, options.screenshot) ? Ok : BadScreenshot;
            return std::nullopt;
        }
        if (runModal(dialog) != QDialog::Accepted || !dialog.session()) {
            exitCode = NotLoggedIn;
            return std::nullopt;
        }
        return dialog.session();
    } catch (const Error& e) {
        // The driver's own words ("file is not a database") do not say which one.
        exitCode = fail(QStringLiteral("无法使用配置文件 %1 的 [DATABASE] 所指的数据库 %2: %3")
                            .arg(config.path, config.database.url(), e.message()),
                        NoDatabase, options.interactive());
    }
    return std::nullopt;
}

int showWorkspace(SnapInLoader& loader, Session session, const HostOptions& options) {
    std::optional<ScopedModalRunner> unattended;
    if (!options.interactive())
        unattended.emplace(unattendedDialogs(options.screenshot));
    Workspace workspace(loader, std::move(session));
    workspace.show();
    for (const QString& name : options.open)
        workspace.openSnapIn(name);
    if (!options.interactive()) {
        if (!saveScreenshot(workspace, options.screenshot))
            return fail(QStringLiteral("无法保存截图 %1").arg(options.screenshot), BadScreenshot,
                        false);
        return Ok;
    }
    return QApplication::exec();
}

} // namespace

std::optional<int> answerWithoutWindow(const QStringList& arguments) {
    int exitCode = Ok;
    HostCommandLine commandLine;
    if (!commandLine.parse(arguments, exitCode))
        return exitCode;
    return std::nullopt;
}

int runHost(const QStringList& arguments) {
    programClock();
    // The broker's connection must close while Qt SQL is still there, not in the
    // static destructors after main.
    struct CloseBroker {
        ~CloseBroker() { ORB().SetActive(false); }
    } closeBroker;

    int exitCode = Ok;
    HostCommandLine commandLine;
    const std::optional<HostOptions> options = commandLine.parse(arguments, exitCode);
    if (!options)
        return exitCode;
    useChineseFont();
    if (!useChineseLocale())
        printError(
            QStringLiteral("Qt 的中文翻译未安装 (qt6-translations-l10n): 对话框按钮显示英文"));
    const std::optional<ClientConfig> config = openDatabase(*options, exitCode);
    if (!config)
        return exitCode;
    SnapInLoader loader;
    if (!loadSnapIns(loader, *options, exitCode))
        return exitCode;
    std::optional<Session> session = logIn(*config, *options, exitCode);
    if (!session)
        return exitCode;
    return showWorkspace(loader, std::move(*session), *options);
}

} // namespace qel::host

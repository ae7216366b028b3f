#include "hostapp.h"

#include "clientconfig.h"
#include "core/errors.h"
#include "core/programfolder.h"
#include "core/texts.h"
#include "logindialog.h"
#include "pipe/broker.h"
#include "snapinloader.h"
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
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace qel::host {

namespace {

enum ExitCode { Ok = 0, NotLoggedIn = 1, BadConfig = 2, NoDatabase = 3, BadScreenshot = 4 };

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

// Lets the window lay itself out and paint, then saves it.
bool saveScreenshot(QWidget& window, const QString& file) {
    QEventLoop loop;
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    loop.exec();
    QApplication::processEvents();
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
        QEventLoop loop;
        QTimer::singleShot(600, &loop, &QEventLoop::quit);
        loop.exec();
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

int runHost(const QStringList& arguments) {
    // The broker's connection must close while Qt SQL is still there, not in the
    // static destructors after main.
    struct CloseBroker {
        ~CloseBroker() { ORB().SetActive(false); }
    } closeBroker;

    QCommandLineParser parser;
    parser.setApplicationDescription(texts::kProductName);
    parser.addHelpOption();
    const QCommandLineOption demoOption(
        QStringLiteral("demo"), QStringLiteral("Demo installation, demo operator, no password."));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG of the workspace and exit; a dialog a snap-in opens "
                       "is saved as FILE-1.png, FILE-2.png, ... and answered with its "
                       "default button."),
        QStringLiteral("file"));
    const QCommandLineOption openOption(QStringLiteral("open"),
                                        QStringLiteral("Open this snap-in (repeatable)."),
                                        QStringLiteral("name"));
    const QCommandLineOption snapInsOption(
        QStringLiteral("snapins"),
        QStringLiteral("Load the snap-ins from this folder instead of the one beside the program."),
        QStringLiteral("folder"));
    parser.addOption(demoOption);
    parser.addOption(snapInsOption);
    parser.addOption(screenshotOption);
    parser.addOption(openOption);
    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        return BadConfig;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fprintf(stdout, "%s", parser.helpText().toLocal8Bit().constData());
        return Ok;
    }
    const bool demo = parser.isSet(demoOption);
    const QString screenshot = parser.value(screenshotOption);
    const bool interactive = screenshot.isEmpty();

    useChineseFont();

    ClientConfig config;
    try {
        if (demo)
            ensureDemoInstallation();
        config = ClientConfig::load(clientConfigPath());
        ConnectORBFromClientConfig();
    } catch (const ConfigError& e) {
        return fail(e.message(), BadConfig, interactive);
    } catch (const Error& e) {
        return fail(e.message(), NoDatabase, interactive);
    }

    SnapInLoader loader;
    loader.loadFolder(parser.isSet(snapInsOption) ? parser.value(snapInsOption)
                                                  : SnapInLoader::defaultFolder());
    if (!loader.failures().empty()) {
        printError(QStringLiteral("以下模块未能加载:\n") + loader.failureReport());
        if (interactive)
            ShowWarningMessage(QStringLiteral("以下模块未能加载:\n") + loader.failureReport(),
                               texts::kWarningTitle);
    }

    LoginService login(ORB());
    std::optional<Session> session;
    try {
        if (demo && config.demoInstallation) {
            session = demoSession(config, login);
            if (!session)
                return fail(QStringLiteral(
                                "演示用户 %1 在节点 %2 不存在或已停用 (配置文件 %3 的 [DEMO] USER)")
                                .arg(config.demoUser, config.nodeCode, config.path),
                            NotLoggedIn, interactive);
        } else {
            if (demo)
                printError(
                    QStringLiteral("%1 不是演示安装 (没有 [DEMO] 节或数据库不是 SQLite): 需要登录")
                        .arg(config.path));
            LoginDialog dialog(login, config.nodeCode);
            if (!interactive) {
                dialog.show();
                return saveScreenshot(dialog, screenshot) ? Ok : BadScreenshot;
            }
            if (runModal(dialog) != QDialog::Accepted || !dialog.session())
                return NotLoggedIn;
            session = dialog.session();
        }
    } catch (const Error& e) {
        // The driver's own words ("file is not a database") do not say which one.
        return fail(QStringLiteral("无法使用配置文件 %1 的 [DATABASE] 所指的数据库 %2: %3")
                        .arg(config.path, config.database.url(), e.message()),
                    NoDatabase, interactive);
    }

    std::optional<ScopedModalRunner> unattended;
    if (!interactive)
        unattended.emplace(unattendedDialogs(screenshot));
    Workspace workspace(loader, *session);
    workspace.show();
    for (const QString& name : parser.values(openOption))
        if (!workspace.openSnapIn(name))
            printError(QStringLiteral("没有名为 %1 的模块").arg(name));

    if (!interactive) {
        if (!saveScreenshot(workspace, screenshot))
            return fail(QStringLiteral("无法保存截图 %1").arg(screenshot), BadScreenshot, false);
        return Ok;
    }
    return QApplication::exec();
}

} // namespace qel::host

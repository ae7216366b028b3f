// qeldb: creates, inspects and administers the system's database.
//
//   qeldb init DATABASE [--demo] [--orders N] [--force]
//   qeldb check DATABASE
//   qeldb useradd DATABASE NODE USER [--group GROUP] [--name NAME] [--scope A|C|G|N]
//   qeldb passwd DATABASE NODE USER
//   qeldb userdel DATABASE NODE USER
//   qeldb demo [--password] [--force]
//
// DATABASE is an SQLite file path or postgresql://user@host:port/db. Messages are
// Chinese, with the technical cause after them. On PostgreSQL each operator is a
// login role of their own (SCRAM password kept by the server); on SQLite the
// password is a libsodium hash in QEL_USER.

#include "clientconfig.h"
#include "core/commandline.h"
#include "core/errors.h"
#include "core/programfolder.h"
#include "core/sqltext.h"
#include "pipe/connection.h"
#include "schema.h"
#include "security.h"
#include "serverdb.h"
#include "sqlexec.h"

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace qel;

namespace {

// Implements a command-line tool whose main() hands a table of commands to runCommandLine(). A
// command checks its arguments, turns the database text into settings with databaseOf(), opens it,
// does its work and returns an exit code: 0 for done, 1 for refused, 2 for wrong usage. Bad
// addresses and failed connections are thrown as exceptions instead. Commands that need an
// existing database go through openExisting(), and passwd and userdel share onUser() for finding
// the user. Passwords are read from standard input by readNewPassword(), not taken from the
// arguments.
constexpr int kUsage = 2;

void say(const QString& text) {
    // The text is an argument, not the format, so percent signs in names or paths print as they
    // are.
    std::fprintf(stdout, "%s\n", qPrintable(text));
}
void complain(const QString& text) {
    sayError("qeldb", text);
}

const char* const kUsageText =
    "用法: qeldb init DATABASE [--demo] [--orders N] [--force]   建立数据库 (结构, 演示数据, "
    "订单)\n"
    "      qeldb check DATABASE                                 列出各表及行数\n"
    "      qeldb useradd DATABASE NODE USER [--group GROUP] [--name NAME] [--scope A|C|G|N]\n"
    "                                                           新增操作员 (PostgreSQL: 登录角色)\n"
    "      qeldb passwd DATABASE NODE USER                      设置该节点用户的口令 "
    "(从标准输入读取)\n"
    "      qeldb userdel DATABASE NODE USER                     停用操作员 (删除其登录角色)\n"
    "      qeldb demo [--password] [--force]                    在程序目录建立演示安装\n"
    "                                                           (QELClient.ini 与 demo.db);\n"
    "                                                           --password: "
    "演示用户的口令从标准输入读取\n"
    "DATABASE: SQLite 文件路径, 或 postgresql://user@host:port/db\n";

// Returns the exit code so that a command can end with `return usage()`. The text goes to stderr,
// which keeps stdout for results.
int usage() {
    std::fprintf(stderr, "%s", kUsageText);
    return kUsage;
}

// The database the user named; refuses what no command could open.
ConnectionSettings databaseOf(const QString& text) {
    const int scheme = text.indexOf(QLatin1String("://"));
    if (scheme > 0) {
        const QString name = text.left(scheme).toLower();
        if (name != QLatin1String("postgresql") && name != QLatin1String("postgres"))
            throw ConfigError(QStringLiteral("不支持的数据库地址 %1: 只支持 SQLite 文件或 "
                                             "postgresql://user@host:port/db")
                                  .arg(text));
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            throw ConfigError(
                QStringLiteral("数据库地址 %1 无效 (%2)").arg(text, url.errorString()));
        // port() is -1 when the address names no port. That is accepted as long as the authority
        // holds no colon; an explicit 0 is refused.
        if (url.port() == 0 || url.port() > 65535 ||
            (url.port() < 0 && url.authority().contains(QLatin1Char(':'))))
            throw ConfigError(QStringLiteral("数据库地址 %1 的端口无效").arg(text));
        if (url.path().mid(1).isEmpty())
            throw ConfigError(QStringLiteral("数据库地址 %1 缺少数据库名").arg(text));
    }
    return ConnectionSettings::fromUrl(text);
}

// Opens `settings`; a failure names the database the user gave, then the cause.
std::unique_ptr<DatabaseConnection> connectTo(const ConnectionSettings& settings,
                                              const QString& name, const QString& given) {
    // `given` is separate from `settings` because ensurePostgresDatabase() connects to another
    // database than the one the user typed, and the message must name the latter.
    try {
        return std::make_unique<DatabaseConnection>(settings, name);
    } catch (const Error& e) {
        // The driver's words follow the address it was given; keep only those.
        QString cause = e.message();
        const QString opened = settings.url() + QStringLiteral(": ");
        // If the address is not found in the message, the whole message is kept, so the cause is
        // never lost.
        if (const qsizetype at = cause.indexOf(opened); at >= 0)
            cause = cause.mid(at + opened.size());
        throw DatabaseError(QStringLiteral("无法打开数据库 %1: %2").arg(given, cause));
    }
}

// An existing database for the commands that read or change one; a missing SQLite
// file is named, never created empty.
std::unique_ptr<DatabaseConnection> openExisting(const ConnectionSettings& settings) {
    // Returns null after printing the reason, which callers turn into exit code 1; a failed
    // connection is thrown instead. The check comes first because SQLite would create a missing
    // file on opening it.
    if (settings.dialect == Dialect::SQLite && !QFile::exists(settings.path)) {
        complain(QStringLiteral("数据库文件 %1 不存在").arg(settings.path));
        return nullptr;
    }
    if (settings.dialect == Dialect::SQLite) {
        QFile file(settings.path);
        if (!file.open(QIODevice::ReadOnly)) {
            complain(
                QStringLiteral("无法读取数据库文件 %1: %2").arg(settings.path, file.errorString()));
            return nullptr;
        }
        const QByteArray head = file.read(16);
        // The signature is 15 characters and a zero byte; the explicit length 16 keeps that byte
        // in the comparison. An empty file passes, since SQLite takes it for an empty database,
        // and check() then reports that it has no tables. A shorter file that is not empty is
        // refused.
        if (!head.isEmpty() && head != QByteArray("SQLite format 3\0", 16)) {
            complain(QStringLiteral("%1 不是 SQLite 数据库文件").arg(settings.path));
            return nullptr;
        }
    }
    return connectTo(settings, QStringLiteral("qeldb"), settings.url());
}

// The QEL_ tables of an open database; a file that is no database says so.
QStringList tablesOf(DatabaseConnection& connection, const ConnectionSettings& settings) {
    // SQLite reads a file at the first query rather than on opening, so a damaged one may pass
    // connectTo() and fail here.
    try {
        return server::existingTables(connection.db());
    } catch (const Error& e) {
        throw DatabaseError(
            QStringLiteral("%1 不是可用的数据库: %2").arg(settings.url(), e.message()));
    }
}

// Creates the database of `settings` if the server lacks it. This needs a connection to some
// database that already exists, hence the detour over `postgres`; that connection is closed on
// return, before init() opens the real one.
void ensurePostgresDatabase(const ConnectionSettings& settings) {
    ConnectionSettings admin = settings;
    admin.database = QStringLiteral("postgres");
    // The server's own database only serves to create the one named; a failure
    // names the one the user gave.
    const auto opened = connectTo(admin, QStringLiteral("qeldb_admin"), settings.url());
    DatabaseConnection& connection = *opened;
    const QVariant found = server::scalarValue(
        connection.db(), QStringLiteral("SELECT 1 FROM pg_database WHERE datname = %1")
                             .arg(sqlLiteral(settings.database)));
    // An existing database is accepted under any name; the pattern below applies just to names
    // that go into CREATE DATABASE.
    if (found.isValid())
        return;
    // A database name cannot be a bound value; allow only plain identifiers.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    // The limit of 1 + 62 characters matches PostgreSQL's 63 bytes for an identifier; it would cut
    // a longer name short.
    if (!plain.match(settings.database).hasMatch())
        throw ConfigError(
            QStringLiteral("数据库名 %1 不可用: 只允许字母, 数字和下划线").arg(settings.database));
    server::exec(connection.db(), QStringLiteral("CREATE DATABASE %1").arg(settings.database));
}

// Options are read completely before the database is touched, so a mistyped one changes nothing.
// Then follow the refusal of existing data, the schema, the demo data and the orders, each step
// needing the one before it where both are asked for.
int init(const QStringList& args) {
    if (args.isEmpty())
        return usage();
    const ConnectionSettings settings = databaseOf(args[0]);
    bool demo = false, force = false;
    int orders = 0;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--demo")) {
            demo = true;
        } else if (args[i] == QLatin1String("--force")) {
            force = true;
        } else if (args[i] == QLatin1String("--orders") && i + 1 < args.size()) {
            bool ok = false;
            orders = args[++i].toInt(&ok);
            if (!ok || orders < 0) {
                complain(QStringLiteral("--orders 需要一个订单数, 而不是 \"%1\"").arg(args[i]));
                return kUsage;
            }
        } else {
            complain(QStringLiteral("未知选项 \"%1\"").arg(args[i]));
            return usage();
        }
    }

    if (settings.dialect == Dialect::SQLite) {
        if (settings.path.isEmpty())
            return usage();
        // With --force the file is not deleted here; it is opened below and its tables are
        // dropped.
        if (QFile::exists(settings.path) && !force) {
            complain(QStringLiteral("%1 已存在; 用 --force 替换它").arg(settings.path));
            return 1;
        }
    } else {
        ensurePostgresDatabase(settings);
    }

    const auto opened = connectTo(settings, QStringLiteral("qeldb"), settings.url());
    DatabaseConnection& connection = *opened;
    QSqlDatabase& db = connection.db();
    const QStringList present = tablesOf(connection, settings);
    // For PostgreSQL this is the check that protects existing data, since the database itself may
    // well exist. Dropping comes before installSchema(), which would otherwise meet the old
    // tables.
    if (!present.isEmpty()) {
        if (!force) {
            complain(QStringLiteral("%1 已有 %2 张 QEL_ 表; 用 --force 替换它们")
                         .arg(settings.url())
                         .arg(present.size()));
            return 1;
        }
        server::dropSchema(db, settings.dialect);
    }

    QElapsedTimer clock;
    clock.start();
    server::installSchema(db, settings.dialect);
    say(QStringLiteral("已建立数据库结构: %1 张表 (%2)")
            .arg(server::schemaTables().size())
            .arg(server::schemaFingerprint()));
    // Taken once, so that demo data and orders agree on the day even when the run passes midnight.
    const QDate today = QDate::currentDate();
    if (demo) {
        server::loadDemoData(db, settings.dialect, today);
        // restart() returns the time since start(), schema included, and sets the clock to zero.
        // The figure for the orders below thus counts from here, or from the schema when --demo is
        // absent.
        say(QStringLiteral("已载入演示数据 (%1 毫秒)").arg(clock.restart()));
        if (settings.dialect == Dialect::PostgreSQL) {
            // Without QEL_DEMO_PASSWORD the roles exist but cannot log in until
            // qeldb passwd gives each a password.
            server::createOperatorsOfNode(db, QStringLiteral("01"),
                                          qEnvironmentVariable("QEL_DEMO_PASSWORD"));
            say(QStringLiteral("已为节点 01 的每个演示操作员建立数据库登录角色"));
        }
    }
    if (orders > 0) {
        server::generateOrders(db, settings.dialect, orders, today);
        say(QStringLiteral("已生成 %1 个订单, 用时 %2 秒")
                .arg(orders)
                .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    }
    return 0;
}

// Lists the schema's tables with their row counts, then tables the schema does not know. A missing
// table makes the exit code 1; an unknown one is just reported.
int check(const QStringList& args) {
    if (args.size() != 1)
        return usage();
    const ConnectionSettings settings = databaseOf(args[0]);
    const auto opened = openExisting(settings);
    if (!opened)
        return 1;
    DatabaseConnection& connection = *opened;
    const QStringList present = tablesOf(connection, settings);
    if (present.isEmpty()) {
        complain(QStringLiteral("%1 没有 QEL_ 表: 不是本系统的数据库 (qeldb init 建立)")
                     .arg(settings.url()));
        return 1;
    }
    int missing = 0;
    for (const server::TableDef& table : server::schemaTables()) {
        const QString name = QString::fromLatin1(table.name);
        // The comparison is case-sensitive, so it relies on existingTables() spelling names as the
        // schema does.
        if (!present.contains(name)) {
            // A negative width pads on the right, which lines up the column after the names.
            say(QStringLiteral("%1 缺少").arg(name, -32));
            ++missing;
            continue;
        }
        // The name is put into the statement unquoted; it comes from the schema's own list, not
        // from the user.
        const QVariant count = server::scalarValue(
            connection.db(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(name));
        say(QStringLiteral("%1 %2").arg(name, -32).arg(count.toLongLong(), 9));
    }
    for (const QString& name : present) {
        bool known = false;
        for (const server::TableDef& table : server::schemaTables())
            known = known || name == QLatin1String(table.name);
        if (!known)
            say(QStringLiteral("%1 (不属于本结构)").arg(name, -32));
    }
    if (missing) {
        complain(QStringLiteral("缺少 %1 张表").arg(missing));
        return 1;
    }
    return 0;
}

QString readPassword(const char* prompt);

// A new password from standard input (asked twice on a terminal); empty, with the
// reason said, when refused.
QString readNewPassword() {
    // End of input reads as an empty line and is refused like one.
    const QString password = readPassword("新口令: ");
    if (password.isEmpty()) {
        complain(QStringLiteral("不接受空口令"));
        return {};
    }
    // The repeat is asked for on a terminal alone, where typing is not shown. Input from a pipe
    // needs the password just once.
    if (isatty(STDIN_FILENO) && readPassword("再输入一次: ") != password) {
        complain(QStringLiteral("两次输入的口令不同"));
        return {};
    }
    return password;
}

// Reads one line from standard input. On a terminal it prompts on stderr and turns echo off while
// the user types; from a pipe it reads silently and leaves terminal settings alone.
QString readPassword(const char* prompt) {
    const bool tty = isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        std::fprintf(stderr, "%s", prompt);
        // The settings are saved before the change, and the change is made on a copy, so that
        // `saved` can be put back unaltered after reading.
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The user's Enter was not echoed, so the cursor is moved on here.
        std::fprintf(stderr, "\n");
    }
    return QString::fromStdString(line);
}

// Looks for the pair of node and user code. ISVALID is not considered, so a user stopped by
// userdel still counts as existing.
bool userExists(QSqlDatabase& db, const QString& node, const QString& user) {
    return server::scalarValue(db, QStringLiteral("SELECT 1 FROM QEL_USER WHERE NODECODE = %1 AND "
                                                  "USERCODE = %2")
                                       .arg(sqlLiteral(node), sqlLiteral(user)))
        .isValid();
}

void setPassword(QSqlDatabase& db, Dialect dialect, const QString& node, const QString& user,
                 const QString& password) {
    // On PostgreSQL the password belongs to the login role, and the PASSWORDHASH column is not
    // written here.
    if (dialect == Dialect::PostgreSQL) {
        server::setOperatorPassword(db, node, user, password);
        return;
    }
    // This node's row only: the same user code may exist on another node.
    server::exec(db, QStringLiteral("UPDATE QEL_USER SET PASSWORDHASH = %1 WHERE NODECODE = %2 AND "
                                    "USERCODE = %3")
                         .arg(sqlLiteral(server::hashPassword(password)), sqlLiteral(node),
                              sqlLiteral(user)));
}

// Adds a user and gives them a password. For a user who already exists it sets up the login alone:
// --group, --name and --scope are then not applied.
int useradd(const QStringList& args) {
    if (args.size() < 3)
        return usage();
    const ConnectionSettings settings = databaseOf(args[0]);
    const QString node = args[1], user = args[2];
    QString group, name, scope = QStringLiteral("N");
    // Options come in pairs of name and value, hence the step of two. The scope may be typed in
    // lower case and defaults to N.
    for (int i = 3; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--group"))
            group = args[i + 1];
        else if (args[i] == QLatin1String("--name"))
            name = args[i + 1];
        else if (args[i] == QLatin1String("--scope"))
            scope = args[i + 1].toUpper();
        else
            return usage();
    }
    // Checked before the database is opened, so wrong values end with the usage code and no
    // connection is made.
    if (node.size() != 2 || user.isEmpty() || user.size() > 8 ||
        !QStringList{"A", "C", "G", "N"}.contains(scope)) {
        complain(QStringLiteral("节点代码应为两位, 用户代码至多八位, 范围为 A, C, G 或 N"));
        return kUsage;
    }
    const auto opened = openExisting(settings);
    if (!opened)
        return 1;
    QSqlDatabase& db = opened->db();
    if (!userExists(db, node, user)) {
        if (group.isEmpty()) {
            complain(
                QStringLiteral("节点 %2 没有用户 %1: 用 --group 指定组以新增").arg(user, node));
            return 1;
        }
        // The row is stored before the password is asked for. If the password is then refused, the
        // user exists without one, and a second useradd finds them and needs no --group. Passing
        // the values in a single arg() call matters: a %1 inside a name is not replaced again.
        server::exec(db,
                     QStringLiteral("INSERT INTO QEL_USER (NODECODE, GROUPCODE, USERCODE, CNAME,"
                                    " USERSCOPE, ISVALID) VALUES (%1, %2, %3, %4, %5, 'Y')")
                         .arg(sqlLiteral(node), sqlLiteral(group), sqlLiteral(user),
                              sqlLiteral(name.isEmpty() ? user : name), sqlLiteral(scope)));
    }
    const QString password = readNewPassword();
    if (password.isEmpty())
        return 1;
    // PostgreSQL needs a login role in addition to the row; on SQLite the row with its hash is
    // enough.
    if (settings.dialect == Dialect::PostgreSQL)
        server::createOperator(db, node, user, password);
    else
        setPassword(db, settings.dialect, node, user, password);
    say(QStringLiteral("节点 %2 的用户 %1 可以登录").arg(user, node));
    return 0;
}

// DATABASE NODE USER of an existing user, opened; nothing (after saying why) else.
struct UserOfNode {
    ConnectionSettings settings;
    // Owns the open connection, so the database closes when the struct goes. In the struct handed
    // to onUser()'s work it is never null.
    std::unique_ptr<DatabaseConnection> connection;
    QString node, user;
};
// Needs three arguments and does not check for them; onUser() does that first.
std::optional<UserOfNode> openUser(const QStringList& args) {
    UserOfNode target{databaseOf(args[0]), nullptr, args[1], args[2]};
    target.connection = openExisting(target.settings);
    if (!target.connection)
        return std::nullopt;
    // A code without a matching row ends here, so the UPDATE statements of the callers do not run
    // on zero rows unnoticed.
    if (!userExists(target.connection->db(), target.node, target.user)) {
        complain(QStringLiteral("节点 %2 没有用户 %1").arg(target.user, target.node));
        return std::nullopt;
    }
    return target;
}

// Runs `work` on the user DATABASE NODE USER names (the three arguments), opened.
int onUser(const QStringList& args, const std::function<int(UserOfNode&)>& work) {
    if (args.size() != 3)
        return usage();
    auto target = openUser(args);
    if (!target)
        return 1;
    return work(*target);
}

int passwd(const QStringList& args) {
    // The user has been looked up by now, so nobody types a password for a user who does not
    // exist.
    return onUser(args, [](UserOfNode& target) {
        const QString password = readNewPassword();
        if (password.isEmpty())
            return 1;
        setPassword(target.connection->db(), target.settings.dialect, target.node, target.user,
                    password);
        say(QStringLiteral("已设置节点 %2 的用户 %1 的口令").arg(target.user, target.node));
        return 0;
    });
}

int userdel(const QStringList& args) {
    return onUser(args, [](UserOfNode& target) {
        // On PostgreSQL the role goes first: if dropping it throws, the row is left unchanged and
        // the command can be repeated.
        QSqlDatabase& db = target.connection->db();
        // The row stays (orders and reports name their users), it just cannot log in.
        if (target.settings.dialect == Dialect::PostgreSQL)
            server::dropOperator(db, target.node, target.user);
        server::exec(db, QStringLiteral("UPDATE QEL_USER SET ISVALID = 'N', PASSWORDHASH = NULL "
                                        "WHERE NODECODE = %1 AND USERCODE = %2")
                             .arg(sqlLiteral(target.node), sqlLiteral(target.user)));
        say(QStringLiteral("节点 %2 的用户 %1 已不能登录").arg(target.user, target.node));
        return 0;
    });
}

// The demo installation the client's --demo makes, made here without starting the
// client: with --password every demo user gets the password read from standard
// input, so the login dialog can be tried.
int demo(const QStringList& args) {
    bool password = false, force = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--password"))
            password = true;
        else if (arg == QLatin1String("--force"))
            force = true;
        else {
            complain(QStringLiteral("未知选项 \"%1\"").arg(arg));
            return usage();
        }
    }
    const QString database = QDir(programFolder()).filePath(QStringLiteral("demo.db"));
    if (QFileInfo::exists(database)) {
        if (!force) {
            complain(QStringLiteral("%1 已存在; 用 --force 替换它").arg(database));
            return 1;
        }
        // ensureDemoInstallation() is meant to start without an old demo.db, so the file is
        // removed beforehand.
        QFile::remove(database);
    }
    if (password) {
        const QString text = readNewPassword();
        if (text.isEmpty())
            return 1;
        // The password travels in the environment because ensureDemoInstallation() takes no
        // arguments, so it has to be set before that call.
        qputenv("QEL_DEMO_PASSWORD", text.toUtf8());
    } else {
        // Without --password, a value inherited from the shell must not give the demo users a
        // password unasked.
        qunsetenv("QEL_DEMO_PASSWORD");
    }
    host::ensureDemoInstallation();
    say(QStringLiteral("已建立演示安装: %1, %2").arg(clientConfigPath(), database));
    if (password)
        say(QStringLiteral(
            "演示用户 (见 server/README.md) 用此口令登录: QELClient2 (不带 --demo)"));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Has to exist before app.arguments() is read and before Qt loads an SQL driver plugin.
    QCoreApplication app(argc, argv);
    // mid(1) drops the program's own name. A handler sees the arguments that follow its command,
    // so args[0] is DATABASE for the commands that take one. A new command needs an entry here and
    // a line in kUsageText.
    return runCommandLine(app.arguments().mid(1), {"qeldb",
                                                   {QStringLiteral("help")},
                                                   QString::fromUtf8(kUsageText),
                                                   usage,
                                                   1,
                                                   true,
                                                   {{"init", init},
                                                    {"check", check},
                                                    {"useradd", useradd},
                                                    {"passwd", passwd},
                                                    {"demo", demo},
                                                    {"userdel", userdel}}});
}

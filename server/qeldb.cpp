// qeldb: creates, inspects and administers the system's database.
//
//   qeldb init DATABASE [--demo] [--orders N] [--force]
//   qeldb check DATABASE
//   qeldb passwd DATABASE USERCODE
//
// DATABASE is an SQLite file path or postgresql://user@host:port/db.

#include "core/errors.h"
#include "core/sqltext.h"
#include "pipe/connection.h"
#include "schema.h"
#include "serverdb.h"
#include "sqlexec.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace qel;

namespace {

constexpr int kUsage = 2;

void say(const QString& text) {
    std::fprintf(stdout, "%s\n", qPrintable(text));
}
void complain(const QString& text) {
    std::fprintf(stderr, "qeldb: %s\n", qPrintable(text));
}

int usage() {
    std::fprintf(stderr, "usage: qeldb init DATABASE [--demo] [--orders N] [--force]\n"
                         "       qeldb check DATABASE\n"
                         "       qeldb passwd DATABASE USERCODE\n"
                         "DATABASE: an SQLite file path or postgresql://user@host:port/db\n");
    return kUsage;
}

// An existing database for the commands that read or change one; a missing SQLite
// file is named, never created empty.
std::unique_ptr<DatabaseConnection> openExisting(const ConnectionSettings& settings) {
    if (settings.dialect == Dialect::SQLite && !QFile::exists(settings.path)) {
        complain(QStringLiteral("%1 does not exist").arg(settings.path));
        return nullptr;
    }
    return std::make_unique<DatabaseConnection>(settings, QStringLiteral("qeldb"));
}

void ensurePostgresDatabase(const ConnectionSettings& settings) {
    ConnectionSettings admin = settings;
    admin.database = QStringLiteral("postgres");
    DatabaseConnection connection(admin, QStringLiteral("qeldb_admin"));
    const QVariant found = server::scalarValue(
        connection.db(), QStringLiteral("SELECT 1 FROM pg_database WHERE datname = %1")
                             .arg(sqlLiteral(settings.database)));
    if (found.isValid())
        return;
    // A database name cannot be a bound value; allow only plain identifiers.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!plain.match(settings.database).hasMatch())
        throw ConfigError(QStringLiteral("database name not allowed: %1").arg(settings.database));
    server::exec(connection.db(), QStringLiteral("CREATE DATABASE %1").arg(settings.database));
}

int init(const QStringList& args) {
    if (args.isEmpty())
        return usage();
    const ConnectionSettings settings = ConnectionSettings::fromUrl(args[0]);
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
                complain(QStringLiteral("--orders needs a count, not \"%1\"").arg(args[i]));
                return kUsage;
            }
        } else {
            complain(QStringLiteral("unknown option \"%1\"").arg(args[i]));
            return usage();
        }
    }

    if (settings.dialect == Dialect::SQLite) {
        if (settings.path.isEmpty())
            return usage();
        if (QFile::exists(settings.path) && !force) {
            complain(
                QStringLiteral("%1 already exists; use --force to replace it").arg(settings.path));
            return 1;
        }
    } else {
        ensurePostgresDatabase(settings);
    }

    DatabaseConnection connection(settings, QStringLiteral("qeldb"));
    QSqlDatabase& db = connection.db();
    const QStringList present = server::existingTables(db);
    if (!present.isEmpty()) {
        if (!force) {
            complain(QStringLiteral("%1 already holds %2 QEL_ tables; use --force to replace them")
                         .arg(settings.url())
                         .arg(present.size()));
            return 1;
        }
        server::dropSchema(db, settings.dialect);
    }

    QElapsedTimer clock;
    clock.start();
    server::installSchema(db, settings.dialect);
    say(QStringLiteral("schema installed: %1 tables (%2)")
            .arg(server::schemaTables().size())
            .arg(server::schemaFingerprint()));
    const QDate today = QDate::currentDate();
    if (demo) {
        server::loadDemoData(db, settings.dialect, today);
        say(QStringLiteral("demo data loaded (%1 ms)").arg(clock.restart()));
    }
    if (orders > 0) {
        server::generateOrders(db, settings.dialect, orders, today);
        say(QStringLiteral("%1 orders generated in %2 s")
                .arg(orders)
                .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    }
    return 0;
}

int check(const QStringList& args) {
    if (args.size() != 1)
        return usage();
    const auto opened = openExisting(ConnectionSettings::fromUrl(args[0]));
    if (!opened)
        return 1;
    DatabaseConnection& connection = *opened;
    const QStringList present = server::existingTables(connection.db());
    int missing = 0;
    for (const server::TableDef& table : server::schemaTables()) {
        const QString name = QString::fromLatin1(table.name);
        if (!present.contains(name)) {
            say(QStringLiteral("%1 missing").arg(name, -32));
            ++missing;
            continue;
        }
        const QVariant count = server::scalarValue(
            connection.db(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(name));
        say(QStringLiteral("%1 %2").arg(name, -32).arg(count.toLongLong(), 9));
    }
    for (const QString& name : present) {
        bool known = false;
        for (const server::TableDef& table : server::schemaTables())
            known = known || name == QLatin1String(table.name);
        if (!known)
            say(QStringLiteral("%1 (not in this schema)").arg(name, -32));
    }
    if (missing) {
        complain(QStringLiteral("%1 tables missing").arg(missing));
        return 1;
    }
    return 0;
}

QString readPassword(const char* prompt) {
    const bool tty = isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        std::fprintf(stderr, "%s", prompt);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    return QString::fromStdString(line);
}

int passwd(const QStringList& args) {
    if (args.size() != 2)
        return usage();
    const auto opened = openExisting(ConnectionSettings::fromUrl(args[0]));
    if (!opened)
        return 1;
    DatabaseConnection& connection = *opened;
    const QString user = args[1];
    const QString where = QStringLiteral("USERCODE = %1").arg(sqlLiteral(user));
    if (!server::scalarValue(connection.db(),
                             QStringLiteral("SELECT 1 FROM QEL_USER WHERE ") + where)
             .isValid()) {
        complain(QStringLiteral("no user %1").arg(user));
        return 1;
    }
    const QString password = readPassword("New password: ");
    if (password.isEmpty()) {
        complain(QStringLiteral("empty password refused"));
        return 1;
    }
    if (isatty(STDIN_FILENO) && readPassword("Repeat: ") != password) {
        complain(QStringLiteral("the passwords differ"));
        return 1;
    }
    const QString hash = server::hashPassword(password);
    server::exec(connection.db(), QStringLiteral("UPDATE QEL_USER SET PASSWORDHASH = %1 WHERE %2")
                                      .arg(sqlLiteral(hash), where));
    say(QStringLiteral("password of %1 set").arg(user));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    try {
        if (command == QLatin1String("init"))
            return init(args);
        if (command == QLatin1String("check"))
            return check(args);
        if (command == QLatin1String("passwd"))
            return passwd(args);
    } catch (const Error& e) {
        complain(e.message());
        return 1;
    }
    complain(QStringLiteral("unknown command \"%1\"").arg(command));
    return usage();
}

/*
 * Gives each test case a database of its own and helpers to query it. A TestDatabase prepares the
 * data, opens the test's own connection and can point the process-wide broker at the same
 * database, which its destructor undoes. Databases with content are copied from a template that
 * the first case to need it builds under a lock, as a file for SQLite or as a server database for
 * PostgreSQL. Changing the broker's settings follows a fixed order: switch off, set, switch on.
 */
#include "testsupport.h"

#include "core/errors.h"
#include "core/inifile.h"
#include "pipe/broker.h"
#include "security.h"
#include "serverdb.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <unistd.h>

namespace qel::test {

namespace {

// Id128 gives 32 hex digits without braces or dashes. Sixteen of them keep "qel_t_" names at 22
// characters, well below PostgreSQL's 63-byte limit for identifiers.
QString uniqueName(const QString& prefix) {
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

void run(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DatabaseError(sql + QStringLiteral(": ") + q.lastError().text());
}

// Builds a database with the given content; for the demo data one template per
// day is made once and copied, so each case starts from the same rows quickly.
void fill(QSqlDatabase& db, Dialect dialect, TestDatabase::Content content) {
    if (content == TestDatabase::Empty)
        return;
    server::installSchema(db, dialect);
    if (content != TestDatabase::Demo)
        return;
    // The rows are loaded for today's date, which is why templateTag() puts the day into the
    // template's name.
    server::loadDemoData(db, dialect, QDate::currentDate());
    if (dialect == Dialect::PostgreSQL)
        server::createOperatorsOfNode(db, QStringLiteral("01"),
                                      QString::fromLatin1(kTestOperatorPassword));
}

// Templates go beside the scratch folder, not into it: with /work/t1 as scratch folder they land
// in /work, so runs with sibling scratch folders share them.
QString templateFolder() {
    QString scratch = qEnvironmentVariable("QEL_TEST_SCRATCH");
    QDir dir = scratch.isEmpty() ? QDir(QDir::tempPath()) : QDir(scratch);
    dir.cdUp();
    dir.mkpath(QStringLiteral("."));
    return dir.absolutePath();
}

QString templateTag(TestDatabase::Content content) {
    // A template from an older schema or demo data is never reused.
    return QStringLiteral("%1_%2_%3")
        .arg(content == TestDatabase::Demo ? QStringLiteral("demo") : QStringLiteral("schema"))
        .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
        .arg(server::schemaFingerprint());
}

} // namespace

TestDatabase::TestDatabase(Content content)
    : m_content(content), m_connectionName(uniqueName(QStringLiteral("test_"))) {
    if (!usingPostgres()) {
        // The folder must outlive m_connection, which keeps test.db open inside it.
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings.dialect = Dialect::SQLite;
        m_settings.path = m_dir->filePath(QStringLiteral("test.db"));
        if (content != Empty) {
            const QString tmpl =
                templateFolder() + QLatin1Char('/') + templateTag(content) + QStringLiteral(".db");
            // Test programs may run in parallel. The lock lets one of them build the template
            // while the others wait and then find it finished.
            QLockFile lock(tmpl + QStringLiteral(".lock"));
            // Zero turns off expiry by age, so a slow build does not lose its lock to a waiting
            // process.
            lock.setStaleLockTime(0);
            lock.lock();
            if (!QFile::exists(tmpl)) {
                // The template is built under another name and renamed when complete, so a file
                // called tmpl is never half filled. A ".part" left by an interrupted run is
                // removed first.
                const QString building = tmpl + QStringLiteral(".part");
                QFile::remove(building);
                {
                    // The block ends the connection before the file is renamed. It needs its own
                    // name ("_t") because Qt identifies connections by name within the process.
                    ConnectionSettings t;
                    t.path = building;
                    DatabaseConnection tdb(t, m_connectionName + QStringLiteral("_t"));
                    fill(tdb.db(), Dialect::SQLite, content);
                }
                QFile::rename(building, tmpl);
            }
            lock.unlock();
            // Copying needs no lock, as a template is not written again once it has its final
            // name.
            QFile::copy(tmpl, m_settings.path);
            // QFile::copy takes over the template's permissions, and the test must be able to
            // write to its copy.
            QFile(m_settings.path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        m_connection = std::make_unique<DatabaseConnection>(m_settings, m_connectionName);
        return;
    }

    const ConnectionSettings server =
        ConnectionSettings::fromUrl(qEnvironmentVariable("QEL_TEST_PG"));
    // PostgreSQL folds unquoted names to lower case in SQL, but not the database name given when
    // connecting, so the name has to be lower case from the start.
    m_dropName = uniqueName(QStringLiteral("qel_t_")).toLower();
    {
        DatabaseConnection adminConnection(server, m_connectionName + QStringLiteral("_admin"));
        QSqlDatabase& admin = adminConnection.db();
        if (content == Empty) {
            run(admin, QStringLiteral("create database %1").arg(m_dropName));
        } else {
            const QString tmpl = QStringLiteral("qel_tmpl_") + templateTag(content);
            // This lock belongs to the session: it lasts across the statements below, and if one
            // of them throws, closing the admin connection releases it.
            run(admin, QStringLiteral("select pg_advisory_lock(4711)"));
            QSqlQuery q(admin);
            q.exec(QStringLiteral("select 1 from pg_database where datname = '%1'").arg(tmpl));
            if (!q.next()) {
                const QString building = tmpl + QStringLiteral("_part");
                run(admin, QStringLiteral("drop database if exists %1").arg(building));
                run(admin, QStringLiteral("create database %1").arg(building));
                {
                    // The block closes this connection before the rename, because PostgreSQL
                    // refuses to rename a database that has open sessions.
                    ConnectionSettings t = server;
                    t.database = building;
                    DatabaseConnection tdb(t, m_connectionName + QStringLiteral("_t"));
                    fill(tdb.db(), Dialect::PostgreSQL, content);
                }
                run(admin, QStringLiteral("alter database %1 rename to %2").arg(building, tmpl));
            }
            run(admin, QStringLiteral("create database %1 template %2").arg(m_dropName, tmpl));
            run(admin, QStringLiteral("select pg_advisory_unlock(4711)"));
        }
    }
    m_settings = server;
    m_settings.database = m_dropName;
    m_connection = std::make_unique<DatabaseConnection>(m_settings, m_connectionName);
}

TestDatabase::~TestDatabase() {
    // Both fields are compared because SQLite databases differ by path and PostgreSQL ones by
    // database name. A broker that was pointed elsewhere in the meantime stays active.
    if (ORB().Settings().database == m_settings.database &&
        ORB().Settings().path == m_settings.path)
        ORB().SetActive(false);
    // Closed before the database is dropped or its temporary folder removed.
    m_connection.reset();
    if (!m_dropName.isEmpty()) {
        try {
            // A session cannot drop the database it is connected to, so this one uses the server's
            // own settings. "with (force)" ends sessions still open on the test database.
            const ConnectionSettings server =
                ConnectionSettings::fromUrl(qEnvironmentVariable("QEL_TEST_PG"));
            DatabaseConnection admin(server, m_connectionName + QStringLiteral("_drop"));
            QSqlQuery(admin.db())
                .exec(QStringLiteral("drop database if exists %1 with (force)").arg(m_dropName));
        } catch (const Error&) {
            // A leftover database of a throw-away server does no harm.
        }
    }
}

QSqlDatabase& TestDatabase::db() {
    return m_connection->db();
}

void TestDatabase::connectORB() {
    connectORBAs(QStringLiteral("demo"));
}

ConnectionSettings TestDatabase::operatorSettings(const QString& userCode) const {
    ConnectionSettings s = m_settings;
    s.user = server::operatorRole(QStringLiteral("01"), userCode);
    s.password = QString::fromLatin1(kTestOperatorPassword);
    return s;
}

void TestDatabase::connectORBAsOperator(const QString& nodeCode, const QString& userCode,
                                        const QString& group) {
    if (m_settings.dialect != Dialect::PostgreSQL) {
        connectORB();
        return;
    }
    // An existing user row is left as it is, so `group` and scope "A" count only for a new one.
    // The five placeholders take node, group and user for the insert, then node and user again for
    // the check.
    QSqlQuery q(db());
    q.prepare(
        QStringLiteral("INSERT INTO QEL_USER (NODECODE, GROUPCODE, USERCODE, CNAME, USERSCOPE,"
                       " ISVALID) SELECT ?, ?, ?, 'test', 'A', 'Y' WHERE NOT EXISTS (SELECT 1"
                       " FROM QEL_USER WHERE NODECODE = ? AND USERCODE = ?)"));
    for (const QString& v : {nodeCode, group, userCode, nodeCode, userCode})
        q.addBindValue(v);
    if (!q.exec())
        throw DatabaseError(q.lastError().text());
    server::createOperator(db(), nodeCode, userCode, QString::fromLatin1(kTestOperatorPassword));
    ConnectionSettings s = m_settings;
    s.user = server::operatorRole(nodeCode, userCode);
    s.password = QString::fromLatin1(kTestOperatorPassword);
    ORB().SetActive(false);
    ORB().SetSettings(s);
    ORB().SetActive(true);
}

void TestDatabase::connectORBAs(const QString& userCode) {
    ORB().SetActive(false);
    // Only demo content comes with operator roles; a Schema or Empty database is reached with the
    // owner's settings.
    const bool asOperator = m_settings.dialect == Dialect::PostgreSQL && m_content == Demo;
    ORB().SetSettings(asOperator ? operatorSettings(userCode) : m_settings);
    ORB().SetActive(true);
}

void TestDatabase::writeClientConfig(const QString& folder) const {
    IniFile ini(QDir(folder).filePath(QStringLiteral("QELClient.ini")));
    m_settings.writeTo(ini);
    ini.save();
}

bool restartPostgres() {
    const QString pgCtl = qEnvironmentVariable("QEL_TEST_PG_CTL");
    const QString data = qEnvironmentVariable("QEL_TEST_PG_DATA");
    if (pgCtl.isEmpty() || data.isEmpty())
        return false;
    // "-w" makes pg_ctl wait until the restart is done, and "-m fast" disconnects clients instead
    // of waiting for them to leave.
    QStringList arguments = {pgCtl,
                             QStringLiteral("-D"),
                             data,
                             QStringLiteral("-l"),
                             QDir(data).filePath(QStringLiteral("../server.log")),
                             QStringLiteral("-w"),
                             QStringLiteral("-m"),
                             QStringLiteral("fast"),
                             QStringLiteral("restart")};
    QString program = arguments.takeFirst();
    // The server will not run as root; `./x test` runs it as the postgres user.
    if (geteuid() == 0) {
        // Gives "runuser -u postgres -- pg_ctl -D ...", where "--" stops runuser from reading
        // pg_ctl's options as its own.
        arguments = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                QStringLiteral("--"), program} +
                    arguments;
        program = QStringLiteral("runuser");
    }
    QProcess process;
    process.start(program, arguments);
    // A program that cannot be started, one that runs beyond 60 seconds and a non-zero exit code
    // all give false.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QVariant scalar(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DatabaseError(sql + QStringLiteral(": ") + q.lastError().text());
    return q.next() ? q.value(0) : QVariant();
}

// A row of 1, NULL and 'a' gives "1||a". A single NULL column gives the same empty text as no row
// at all.
QString firstRowText(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DatabaseError(sql + QStringLiteral(": ") + q.lastError().text());
    if (!q.next())
        return {};
    QStringList values;
    for (int i = 0; i < q.record().count(); ++i)
        values << (q.value(i).isNull() ? QString() : q.value(i).toString());
    return values.join(QLatin1Char('|'));
}

QStringList firstColumn(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// ASSERT_TRUE only leaves this function: after a refused statement the calling test goes on unless
// it checks for a fatal failure.
void runSetUp(QSqlDatabase& db, const QString& sql) {
    if (sql.isEmpty())
        return;
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

} // namespace qel::test

#pragma once

#include "core/context.h"
#include "pipe/connection.h"

#include <memory>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qel::test {

// The database a test run uses: QEL_TEST_DB is "sqlite" (default) or "postgres";
// QEL_TEST_PG names the PostgreSQL server ("postgresql://qel@127.0.0.1:PORT/postgres").
bool usingPostgres();

// A fresh database for one test case, dropped when it goes out of scope.
class TestDatabase {
public:
    enum Content { Empty, Schema, Demo };
    explicit TestDatabase(Content content = Demo);
    ~TestDatabase();

    const ConnectionSettings& settings() const { return m_settings; }
    QString url() const { return m_settings.url(); }
    Dialect dialect() const { return m_settings.dialect; }
    // A connection of the test's own, for setting up and checking rows.
    QSqlDatabase& db();
    // Points the process-wide broker ORB() at this database. On PostgreSQL a demo
    // database is reached as the demo operator "demo" (its own login role, under
    // row-level security and the server's right checks), as the host would; the
    // test's own db() stays the owner's.
    void connectORB();
    // The same as operator `userCode` of the demo node (PostgreSQL); on SQLite, or
    // for a database without the demo's operators, the same as connectORB().
    void connectORBAs(const QString& userCode);
    // The same as an operator of another node (a context the demo's operators do not
    // cover): the user row is made when missing (in `group`, scope "A"), and its
    // login role with it. On SQLite the same as connectORB().
    void connectORBAsOperator(const QString& nodeCode, const QString& userCode,
                              const QString& group = QStringLiteral("01001"));
    // The settings an operator of the demo node logs in with (PostgreSQL).
    ConnectionSettings operatorSettings(const QString& userCode) const;
    // Writes this database into a client configuration in `folder`.
    void writeClientConfig(const QString& folder) const;

private:
    ConnectionSettings m_settings;
    Content m_content;
    QString m_connectionName;
    QString m_dropName; // PostgreSQL database to drop
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseConnection> m_connection;
};

// A program folder of the case's own: sets QEL_HOME for its lifetime.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// demo ("演示操作员") of the demo node's head office, scope "A": every group of node
// 01, domain 01, owner 01001.
inline TQELContext headOfficeLogin() {
    TQELContext c;
    c.NodeCode = QStringLiteral("01");
    c.GroupCode = QStringLiteral("01001");
    c.UserCode = QStringLiteral("demo");
    c.UserScope = QStringLiteral("A");
    c.OwnerGroup = QStringLiteral("01001");
    c.OwnerCode = QStringLiteral("01001");
    c.DomainCode = QStringLiteral("01");
    c.UserName = QStringLiteral("演示操作员");
    return c;
}

// The password of every demo operator's login role in test databases.
inline constexpr const char* kTestOperatorPassword = "qel-test-operator";

// Restarts the throw-away PostgreSQL server of `./x test` (QEL_TEST_PG_CTL and
// QEL_TEST_PG_DATA name it) and waits until it accepts connections again. Every
// open connection is cut, so only a test that runs alone may call it. False when
// there is no such server to restart.
bool restartPostgres();

// Runs one statement on the test connection and returns the first column of the
// first row (invalid when there is none). Throws on a broken statement.
QVariant scalar(QSqlDatabase& db, const QString& sql);
// The first row of the statement's result, its values as text (NULL as empty) joined
// by '|'; empty when there is no row. Throws on a broken statement.
QString firstRowText(QSqlDatabase& db, const QString& sql);
// The first column of every row the statement gives, as text, in its order; a
// refused statement fails the test and gives none.
QStringList firstColumn(QSqlDatabase& db, const QString& sql);
// Runs a case's set-up statement, if it has one; a refused statement fails the test.
void runSetUp(QSqlDatabase& db, const QString& sql);

} // namespace qel::test

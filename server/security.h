#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace qel::server {

// A PostgreSQL node trusts no workstation: every operator logs in as a database
// role of their own, member of the group role "qel_operator", which holds the
// least grants the screens need. Row-level security keeps each operator to the
// rows of their own node, and the rights that change data are checked by
// triggers. The role that owns the schema (the one of `qeldb init`) is subject to
// none of it. The embedded SQLite database has no roles and keeps its own checks.

inline constexpr const char* kOperatorGroupRole = "qel_operator";

// The login role of user `userCode` of node `nodeCode` ("qel_01_demo"); roles are
// shared by every database of a PostgreSQL cluster.
QString operatorRole(const QString& nodeCode, const QString& userCode);

// The tables operators insert into, update and delete from; every other table they
// only read (the administration tables not even that wholly: no password column).
const QStringList& operatorWrittenTables();

// The group role, its grants, the role-to-user mapping, row-level security on
// every table with a node column and the right-checking triggers. Idempotent;
// run by installSchema on PostgreSQL after the tables exist.
void installSecurity(QSqlDatabase& db);

// Creates (or updates) the login role of an existing user row, member of the
// operator group, with `password` stored by PostgreSQL as a SCRAM verifier that is
// computed here with libpq: the plain password never travels in a statement.
// An empty password makes a new role that cannot log in yet and leaves an existing
// role's password as it is. Throws DatabaseError.
void createOperator(QSqlDatabase& db, const QString& nodeCode, const QString& userCode,
                    const QString& password);
// createOperator for every user of the node (the demo's users), all with `password`.
void createOperatorsOfNode(QSqlDatabase& db, const QString& nodeCode, const QString& password);
// A new password for the operator's role (SCRAM, computed here).
void setOperatorPassword(QSqlDatabase& db, const QString& nodeCode, const QString& userCode,
                         const QString& password);
// Drops the login role and its mapping; the user row stays, marked not valid.
void dropOperator(QSqlDatabase& db, const QString& nodeCode, const QString& userCode);

} // namespace qel::server

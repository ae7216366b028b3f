#pragma once

#include "pipe/connection.h"
#include "pipe/serverside.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace qel::server {

// Runs one statement; throws DatabaseError with the statement and the driver's text.
void exec(QSqlDatabase& db, const QString& sql);
// First column of the first row, invalid when there is none.
QVariant scalarValue(QSqlDatabase& db, const QString& sql);

// Moves every identity sequence past the largest key in its table, so rows inserted
// later without a key do not collide with rows loaded with explicit keys.
void syncSequences(QSqlDatabase& db, Dialect dialect);

} // namespace qel::server

#pragma once

#include "pipe/connection.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace qel::server {

// The one schema of the system, created on SQLite or PostgreSQL from a single
// description; date-times are "YYYY-MM-DD hh:nn:ss" text on both.
void installSchema(QSqlDatabase& db, Dialect dialect);

// The demo node: a believable theatre's venues, shows, seats, orders, customers,
// pay modes, merchandise, ledger and users. Dates are relative to `today`.
void loadDemoData(QSqlDatabase& db, Dialect dialect, const QDate& today);

// A large node for benchmarks: `orders` generated orders with seats, clients and
// breakdown rows, spread over the year around `today`.
void generateOrders(QSqlDatabase& db, Dialect dialect, int orders, const QDate& today);

} // namespace qel::server

namespace qel::server {
// Changes whenever the schema or the demo data changes (tests key their
// template databases on it).
QString schemaFingerprint();

// The QEL_ tables present in the database, upper case, sorted.
QStringList existingTables(QSqlDatabase& db);
// Drops every QEL_ table of the database (ours and leftovers of older schemas).
void dropSchema(QSqlDatabase& db, Dialect dialect);

// libsodium crypto_pwhash_str of a password (interactive limits); slow on purpose.
QString hashPassword(const QString& password);
// True when `password` matches a hash made by hashPassword; false for an empty hash.
bool verifyPassword(const QString& hash, const QString& password);
} // namespace qel::server

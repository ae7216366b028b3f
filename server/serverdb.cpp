/*
 * Creates and drops the tables and code sources on SQLite or PostgreSQL, and hashes and checks
 * passwords with libsodium. The loops walk the lists given by the schema description, and the
 * dialect picks the statement text. SQL goes through exec, which turns a driver failure into a
 * DatabaseError; thrown inside installSchema or dropSchema, it leaves before the commit.
 * syncSequences reads the rows themselves, so it belongs after a load with explicit keys.
 */
#include "serverdb.h"

#include "core/errors.h"
#include "schema.h"
#include "security.h"
#include "sqlexec.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <sodium.h>

namespace qel::server {

void exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    // The message quotes at most 300 characters of the statement, so a long one does not bury the
    // driver's text.
    if (!q.exec(sql))
        throw DatabaseError(sql.left(300) + QStringLiteral(": ") + q.lastError().text());
}

QVariant scalarValue(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DatabaseError(sql.left(300) + QStringLiteral(": ") + q.lastError().text());
    return q.next() ? q.value(0) : QVariant();
}

void syncSequences(QSqlDatabase& db, Dialect dialect) {
    // The code sources continue after the highest code the rows hold.
    for (const SequenceDef& sequence : schemaSequences()) {
        // With the prefix PD, SUBSTR starts at position 3, so PD000009 yields 000009 and the cast
        // gives 9. The LIKE pattern becomes 'PD%' and keeps codes with another prefix out of the
        // maximum; with no matching row COALESCE gives 0.
        const QString last =
            QStringLiteral("(SELECT COALESCE(MAX(CAST(SUBSTR(%1, %2) AS INTEGER)), 0) FROM %3 "
                           "WHERE %1 LIKE '%4%')")
                .arg(QLatin1String(sequence.column))
                .arg(qstrlen(sequence.prefix) + 1)
                .arg(QLatin1String(sequence.table), QLatin1String(sequence.prefix));
        // The false argument makes nextval return the given number itself: after a highest code of
        // 9 the next is 10, and an empty table starts at 1. LASTNO takes the highest number
        // without the added one.
        if (dialect == Dialect::PostgreSQL)
            exec(db, QStringLiteral("SELECT setval('%1', %2 + 1, false)")
                         .arg(QString::fromLatin1(sequence.name).toLower(), last));
        else
            exec(db, QStringLiteral("UPDATE %1 SET LASTNO = %2")
                         .arg(QLatin1String(sequence.name), last));
    }
    // SQLite's INTEGER PRIMARY KEY always continues after the largest key.
    if (dialect != Dialect::PostgreSQL)
        return;
    for (const TableDef& table : schemaTables()) {
        for (const ColumnDef& column : table.columns) {
            if (column.type.kind != ColumnKind::Serial)
                continue;
            // pg_get_serial_sequence takes the column name literally, without folding its case, so
            // it has to be in the lower case PostgreSQL stores.
            exec(db, QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                                    "COALESCE((SELECT MAX(%2) FROM %1), 0) + 1, false)")
                         .arg(QString::fromLatin1(table.name).toLower(),
                              QString::fromLatin1(column.name).toLower()));
        }
    }
}

void installSchema(QSqlDatabase& db, Dialect dialect) {
    // Both databases can roll back DDL, so tables and security rules are committed together or not
    // at all.
    Transaction transaction(db);
    for (const QString& statement : schemaDdl(dialect))
        exec(db, statement);
    if (dialect == Dialect::PostgreSQL)
        installSecurity(db);
    transaction.commit();
}

QString schemaFingerprint() {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Both dialects are hashed whichever one is in use, so a change to either DDL alters the
    // result. Twelve hex digits keep 48 bits of the SHA-1.
    for (Dialect dialect : {Dialect::SQLite, Dialect::PostgreSQL})
        hash.addData(schemaDdl(dialect).join(QLatin1Char(';')).toUtf8());
    hash.addData(QByteArrayLiteral(QEL_DEMO_SOURCE_HASH));
    return QString::fromLatin1(hash.result().toHex().left(12));
}

namespace {
bool isSequence(const QString& name) {
    for (const SequenceDef& sequence : schemaSequences())
        if (name.compare(QLatin1String(sequence.name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

// PostgreSQL reports unquoted names in lower case; upper-casing them gives the same list on both
// databases.
QStringList existingTables(QSqlDatabase& db) {
    QStringList found;
    for (const QString& name : db.tables(QSql::Tables)) {
        // SQLite keeps a code source as a table of its own; it is no table of the schema.
        if (name.startsWith(QLatin1String("qel_"), Qt::CaseInsensitive) && !isSequence(name))
            found << name.toUpper();
    }
    found.sort();
    return found;
}

void dropSchema(QSqlDatabase& db, Dialect dialect) {
    // The names come from the database and not from the schema description, which is how tables of
    // older schemas are found.
    const QStringList tables = existingTables(db);
    Transaction transaction(db);
    for (const QString& table : tables)
        exec(db, QStringLiteral("DROP TABLE %1").arg(table));
    // Code sources need their own pass because existingTables leaves them out; IF EXISTS covers a
    // database that lacks some of them.
    for (const SequenceDef& sequence : schemaSequences())
        exec(db, (dialect == Dialect::PostgreSQL ? QStringLiteral("DROP SEQUENCE IF EXISTS %1")
                                                 : QStringLiteral("DROP TABLE IF EXISTS %1"))
                     .arg(QLatin1String(sequence.name)));
    transaction.commit();
}

namespace {
void initSodium() {
    // sodium_init returns 1 when it has already run, so only a negative result is a failure and
    // repeated calls are fine.
    if (sodium_init() < 0)
        throw Error(QStringLiteral("libsodium cannot be initialised"));
}
} // namespace

QString hashPassword(const QString& password) {
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The result is a terminated ASCII string that carries its own random salt and limits. Hashing
    // the same password twice therefore gives different strings, and only verifyPassword can
    // compare them.
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(QStringLiteral("out of memory while hashing a password"));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& hash, const QString& password) {
    if (hash.isEmpty())
        return false;
    initSodium();
    const QByteArray h = hash.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    // Salt and limits are read from the hash, so hashes made with other limits still verify. The
    // password must be encoded as UTF-8 here just as in hashPassword.
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

} // namespace qel::server

#include "serverside.h"

#include "core/datetimetext.h"
#include "core/errors.h"
#include "core/sqltext.h"
#include "resultreader.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>

namespace qel {

namespace {

// The database's own message, or Qt's combined text when the driver gave none.
QString describe(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

// Values go into text columns as the text the statements compare with.
QVariant bindable(const QVariant& value) {
    // A null passes through with its type and is bound as SQL NULL.
    if (!value.isValid() || value.isNull())
        return value;
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QString:
        // Only checks the text; the value itself is bound unchanged.
        checkStorableText(value.toString());
        return value;
    default:
        return value;
    }
}

bool isBusy(const QSqlError& error) {
    // SQLITE_BUSY and SQLITE_LOCKED with their extended codes (the low byte).
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // Extended codes keep the primary code in the low byte: 517 is 0x205, and 0x205 & 0xff = 5, so
    // it counts as busy.
    return ok && ((code & 0xff) == 5 || (code & 0xff) == 6);
}

} // namespace

// The order matters: the specific causes are tried first, and closeIfLost, which may close the
// connection, runs only once a taken key and an SQLite lock are ruled out. Callers must be done
// with the connection for this operation.
void throwFor(const QSqlDatabase& db, const QSqlError& error) {
    if (isDuplicateKey(error))
        throw DuplicateKeyError(describe(error));
    if (db.driverName() == QLatin1String("QSQLITE") && isBusy(error))
        throw DatabaseBusyError();
    if (closeIfLost(db, error))
        throw ConnectionLostError();
    throw DatabaseError(describe(error));
}

namespace {

// Two nulls are equal whatever their types, and a null never equals a value. Otherwise equal text
// is enough: an integer 5 and the string "5" count as the same, so a grid that hands numbers back
// as text causes no update.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() != b.isNull())
        return false;
    return a.isNull() || a == b || bindable(a).toString() == bindable(b).toString();
}

} // namespace

bool isDuplicateKey(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    // SQLite extended codes: SQLITE_CONSTRAINT_PRIMARYKEY, SQLITE_CONSTRAINT_UNIQUE.
    return code == QLatin1String("23505") || code == QLatin1String("1555") ||
           code == QLatin1String("2067");
}

// Expects a query that was executed but not yet stepped, since rows are read from the next one
// onwards. The query is used up afterwards when it is forward-only.
DataPacket queryPacket(QSqlQuery& q) {
    DataPacket packet;
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    packet.fields.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QSqlField f = rec.field(i);
        FieldDef def;
        def.name = f.name();
        def.type = detail::fieldTypeOf(f.metaType().id());
        // A size is kept only for text with a known positive length; 0 stands for everything else.
        def.size = def.type == FieldType::String && f.length() > 0 ? f.length() : 0;
        packet.fields.append(def);
    }
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        packet.rows.append(std::move(row));
    }
    // SQLite reports a declared type it does not know ("double precision",
    // "smallint") as text, but hands back the stored numbers: type such a
    // column by its first value.
    if (q.driver() && q.driver()->dbmsType() == QSqlDriver::SQLite) {
        for (int i = 0; i < n; ++i) {
            if (packet.fields[i].type != FieldType::String)
                continue;
            // Nulls say nothing about the type, so the first value that is not null decides and
            // ends the search. A column with no rows, or with nulls only, stays String.
            for (const QVariantList& row : std::as_const(packet.rows)) {
                const QVariant& v = row.at(i);
                if (v.isNull())
                    continue;
                const int id = v.metaType().id();
                if (id == QMetaType::LongLong || id == QMetaType::Int)
                    packet.fields[i].type = FieldType::Integer;
                else if (id == QMetaType::Double)
                    packet.fields[i].type = FieldType::Float;
                if (packet.fields[i].type != FieldType::String)
                    packet.fields[i].size = 0;
                break;
            }
        }
    }
    return packet;
}

DataPacket queryPacket(QSqlDatabase& db, const QString& sql, const RowsArriving& whileWaiting) {
    if (std::optional<DataPacket> packet = detail::readRows(db, sql, {}, whileWaiting))
        return std::move(*packet);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.exec(sql))
        throwFor(db, q.lastError());
    return queryPacket(q);
}

// The keys of `values` carry no colon; it is added when binding. Without values the statement is
// executed directly, unprepared, so a colon in its text is not taken for a placeholder. The
// returned query is forward-only: its rows can be read once.
QSqlQuery execute(QSqlDatabase& db, const QString& sql, const QVariantMap& values) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    bool ok;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        if (!q.prepare(sql))
            throwFor(db, q.lastError());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            q.bindValue(QLatin1Char(':') + it.key(), bindable(it.value()));
        ok = q.exec();
    }
    if (!ok)
        throwFor(db, q.lastError());
    return q;
}

// When BEGIN fails the constructor throws, so the destructor does not run and nothing is rolled
// back. `db` is held by reference and must outlive this object.
Transaction::Transaction(QSqlDatabase& db) : m_db(db) {
    QSqlQuery q(m_db);
    const bool sqlite = m_db.driverName() == QLatin1String("QSQLITE");
    if (!q.exec(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")))
        throwFor(m_db, q.lastError());
}

// The result of ROLLBACK is ignored, as a destructor must not throw.
Transaction::~Transaction() {
    if (!m_done)
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
}

void Transaction::commit() {
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        // Copied before the ROLLBACK, so that the reported cause is the failed COMMIT. SQLite can
        // leave the transaction open when COMMIT fails, for example while busy, and the connection
        // would then refuse the next BEGIN.
        const QSqlError error = q.lastError();
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        // Set before throwing, so that the destructor does not roll back a second time.
        m_done = true;
        throwFor(m_db, error);
    }
    m_done = true;
}

namespace {
// PostgreSQL folds unquoted names to lower case; its catalog must be asked so.
QString catalogName(const QSqlDatabase& db, const QString& table) {
    return db.driver()->dbmsType() == QSqlDriver::PostgreSQL ? table.toLower() : table;
}
} // namespace

// Empty when the table has no primary key; applyChangeSet turns that into an error.
QStringList primaryKeyOf(QSqlDatabase& db, const QString& table) {
    const QSqlIndex index = db.primaryIndex(catalogName(db, table));
    QStringList keys;
    for (int i = 0; i < index.count(); ++i)
        keys << index.fieldName(i);
    return keys;
}

namespace {

// Walks the map because its own lookup is case-sensitive, while unquoted SQL names are not:
// "nodecode" must find "NODECODE".
bool isFixedColumn(const QVariantMap& fixed, const QString& name) {
    for (auto it = fixed.cbegin(); it != fixed.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// "column = ?" with the value, or "column IS NULL" for a null one.
QString matchOne(const QString& column, const QVariant& value, QVariantList& values) {
    // "column = NULL" is never true in SQL. A null also adds nothing to `values`, which keeps them
    // in step with the "?" marks.
    if (value.isNull() || !value.isValid())
        return column + QStringLiteral(" IS NULL");
    values << value;
    return column + QStringLiteral(" = ?");
}

} // namespace

void applyChangeSet(QSqlDatabase& db, const ChangeSet& delta, const QString& table,
                    QStringList keyFields, const QVariantMap& fixed) {
    // Returns before the catalog is asked, so an empty delta succeeds even for a table without a
    // key.
    if (delta.rows.isEmpty())
        return;
    if (keyFields.isEmpty())
        keyFields = primaryKeyOf(db, table);
    if (keyFields.isEmpty())
        throw DatabaseError(QStringLiteral("表 %1 没有主键，无法保存").arg(table));

    // Only the delta's fields that are columns of the table are written; a
    // dataset may carry joined or calculated columns besides them.
    const QSqlRecord columns = db.record(catalogName(db, table));
    if (columns.isEmpty())
        throw DatabaseError(QStringLiteral("表 %1 不存在").arg(table));
    struct Column {
        int deltaIndex;
        QString name;
    };
    QList<Column> writable;
    for (int i = 0; i < delta.fields.size(); ++i) {
        const QString& name = delta.fields[i].name;
        // Fixed columns are left out because their value comes from `fixed`; an INSERT would
        // otherwise name them twice.
        if (delta.fields[i].type != FieldType::Dataset && columns.indexOf(name) >= 0 &&
            !isFixedColumn(fixed, name))
            writable.append({i, name});
    }
    // Positions of the key fields within the delta. Fixed key columns are skipped, since
    // whereClause adds all of `fixed` anyway. A missing key field throws here, before any row is
    // written.
    QList<int> keyIndex;
    for (const QString& key : keyFields) {
        if (isFixedColumn(fixed, key))
            continue;
        const int at = delta.fieldIndex(key);
        if (at < 0)
            throw DatabaseError(QStringLiteral("保存 %1 时缺少主键字段 %2").arg(table, key));
        keyIndex.append(at);
    }

    // Binds by position, so `values` must be in the order of the "?" marks in `sql`. With
    // mustTouchOneRow, no row means the row was changed or deleted meanwhile, and several mean the
    // key fields do not identify one row. Either way the statement has already run, and only the
    // caller's rollback undoes it.
    auto run = [&](const QString& sql, const QVariantList& values, bool mustTouchOneRow) {
        QSqlQuery q(db);
        if (!q.prepare(sql))
            throwFor(db, q.lastError());
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, bindable(values[i]));
        if (!q.exec())
            throwFor(db, q.lastError());
        if (mustTouchOneRow && q.numRowsAffected() != 1)
            throw RowChangedError();
    };

    // WHERE on the key (original values), the fixed restriction and, for an update,
    // the original values of the columns it changes: a row another workstation
    // changed meanwhile matches nothing and is reported, never overwritten.
    auto whereClause = [&](const ChangeRow& row, const QList<Column>& changed,
                           QVariantList& values) {
        QStringList parts;
        for (int k : keyIndex)
            parts << matchOne(delta.fields[k].name, row.original.value(k), values);
        for (auto it = fixed.cbegin(); it != fixed.cend(); ++it)
            parts << matchOne(it.key(), it.value(), values);
        // A changed key column is already matched by its original value above. Deletes pass no
        // changed columns, so edits to other columns do not stop a delete.
        for (const Column& c : changed)
            if (!keyIndex.contains(c.deltaIndex))
                parts << matchOne(c.name, row.original.value(c.deltaIndex), values);
        return parts.join(QStringLiteral(" AND "));
    };

    // Rows are written in delta order, so a row can be inserted under a key that an earlier row of
    // the delta gave up.
    for (const ChangeRow& row : delta.rows) {
        switch (row.change) {
        case RowChange::Inserted: {
            QStringList names;
            QVariantList values;
            for (const Column& c : writable) {
                if (row.current.value(c.deltaIndex).isNull())
                    continue; // leave the column's default
                names << c.name;
                values << row.current.value(c.deltaIndex);
            }
            for (auto it = fixed.cbegin(); it != fixed.cend(); ++it) {
                names << it.key();
                values << it.value();
            }
            QStringList marks;
            for (int i = 0; i < names.size(); ++i)
                marks << QStringLiteral("?");
            // The arg() call with several strings replaces all markers at once, so a "%1" inside a
            // name is not replaced again.
            run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                values, false);
            break;
        }
        // With AMOUNT changed from 5 to 4, key CODE 'A' and fixed NODECODE '01', this gives SET
        // AMOUNT = ? WHERE CODE = ? AND NODECODE = ? AND AMOUNT = ?, bound to 4, 'A', '01', 5.
        case RowChange::Modified: {
            QStringList sets;
            QVariantList values;
            QList<Column> changed;
            for (const Column& c : writable) {
                const QVariant& now = row.current.value(c.deltaIndex);
                if (sameValue(now, row.original.value(c.deltaIndex)))
                    continue;
                sets << c.name + QStringLiteral(" = ?");
                values << now;
                changed << c;
            }
            // No statement is run, so it also goes unnoticed whether the row still exists.
            if (sets.isEmpty())
                break;
            // Appends its values after those of SET, matching the order of the marks in the
            // statement.
            const QString where = whereClause(row, changed, values);
            run(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                    .arg(table, sets.join(QStringLiteral(", ")), where),
                values, true);
            break;
        }
        case RowChange::Deleted: {
            QVariantList values;
            const QString where = whereClause(row, {}, values);
            run(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where), values, true);
            break;
        }
        }
    }
}

} // namespace qel

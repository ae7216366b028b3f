#pragma once

#include "pipe/connection.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace qel::server {

// Neutral column types; each dialect maps them to its own DDL.
enum class ColumnKind { Text, Integer, SmallInt, Float, DateTime, Memo, Serial };

struct ColumnType {
    ColumnKind kind;
    int width = 0; // Text only
};

struct ColumnDef {
    const char* name;
    ColumnType type;
};

struct IndexDef {
    std::vector<const char*> columns;
};

struct TableDef {
    const char* name;
    std::vector<ColumnDef> columns;
    std::vector<const char*> primaryKey; // empty: no key; a Serial column is its own key
    std::vector<IndexDef> indexes;
};

// The one description of every table of the system.
const std::vector<TableDef>& schemaTables();

// A source of codes that cannot collide: a sequence on PostgreSQL, a one-row counter
// table of the same name on SQLite (advanced inside the writer's transaction). The
// codes are `prefix` and a number; `column` of `table` holds them.
struct SequenceDef {
    const char* name;
    const char* table;
    const char* column;
    const char* prefix;
};
const std::vector<SequenceDef>& schemaSequences();

// CREATE TABLE, CREATE INDEX and the code sources of the whole schema in `dialect`.
QStringList schemaDdl(Dialect dialect);

// The secondary indexes of one table: their names and CREATE INDEX statements
// (the same on both dialects). Bulk loads drop them and build them afterwards.
struct IndexStatement {
    QString name;
    QString create;
};
std::vector<IndexStatement> indexStatements(const char* table);

} // namespace qel::server

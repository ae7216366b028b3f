#pragma once

#include <QString>
#include <QStringList>

namespace qel {

// The only way a value enters SQL text: single quotes doubled. Statements put the
// result between quotes themselves, as the SQL of every module is written.
QString sqlQuote(const QString& value);

// 'value' with quotes doubled.
QString sqlLiteral(const QString& value);

// 'A','B','C' for an in-list; every code goes through sqlQuote.
QString codeList(const QStringList& codes);

// Escape for a LIKE pattern whose user part must match literally: %, _ and the
// escape character itself are prefixed with '\'. Use with ESCAPE '\'.
QString sqlLikeEscape(const QString& value);

} // namespace qel

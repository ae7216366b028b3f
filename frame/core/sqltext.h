#pragma once

#include <optional>
#include <QString>
#include <QStringList>

namespace qel {

// The only way a value enters SQL text: single quotes doubled. Statements put the
// result between quotes themselves, as the SQL of every module is written. Throws
// Error for text that no database stores as given (see checkStorableText).
QString sqlQuote(const QString& value);

// Throws Error, with a message for the operator, when `text` holds a NUL character
// or half of a surrogate pair: SQLite cuts the text at a NUL, PostgreSQL refuses
// it, and a lone surrogate cannot be written as UTF-8 at all.
void checkStorableText(const QString& text);
bool isStorableText(const QString& text);

// 'value' with quotes doubled.
QString sqlLiteral(const QString& value);

// 'A','B','C' for an in-list; every code goes through sqlQuote.
QString codeList(const QStringList& codes);
// The codes of such a list, quotes undoubled; nullopt when the text is not a list
// of quoted codes separated by commas (blanks around them allowed). Empty text is
// an empty list.
std::optional<QStringList> parseCodeList(const QString& list);

// Escape for a LIKE pattern whose user part must match literally: %, _ and the
// escape character itself are prefixed with '\'. Use with ESCAPE '\'.
QString sqlLikeEscape(const QString& value);

} // namespace qel

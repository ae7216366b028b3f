#include "sqltext.h"

namespace qel {

QString sqlQuote(const QString& value) {
    QString out = value;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}

QString sqlLiteral(const QString& value) {
    return QLatin1Char('\'') + sqlQuote(value) + QLatin1Char('\'');
}

QString codeList(const QStringList& codes) {
    QStringList quoted;
    quoted.reserve(codes.size());
    for (const QString& code : codes)
        quoted << sqlLiteral(code);
    return quoted.join(QLatin1Char(','));
}

QString sqlLikeEscape(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return sqlQuote(out);
}

} // namespace qel

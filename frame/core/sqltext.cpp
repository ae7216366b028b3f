/*
 * Turns values into pieces of SQL text and reads quoted code lists back. The literal, list and
 * LIKE builders all end in sqlQuote(), which checks the text before doubling quotes, so one
 * unstorable character makes any of them throw. parseCodeList() undoes codeList() and reports bad
 * input by nullopt instead.
 */
#include "sqltext.h"

#include "errors.h"

namespace qel {

bool isStorableText(const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isNull() || c.isLowSurrogate())
            return false;
        // The ++i also steps over the low half, which the check above would otherwise refuse on
        // the next turn.
        if (c.isHighSurrogate() && (++i >= n || !text[i].isLowSurrogate()))
            return false;
    }
    return true;
}

void checkStorableText(const QString& text) {
    if (!isStorableText(text))
        throw Error(QStringLiteral("输入的文字中含有无法保存的字符（空字符或残缺的 Unicode "
                                   "字符），请删除后重试"));
}

QString sqlQuote(const QString& value) {
    checkStorableText(value);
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

std::optional<QStringList> parseCodeList(const QString& list) {
    QStringList codes;
    qsizetype i = 0;
    const qsizetype n = list.size();
    auto skipBlanks = [&] {
        while (i < n && list.at(i).isSpace())
            ++i;
    };
    skipBlanks();
    if (i == n)
        return codes;
    for (;;) {
        if (i == n || list.at(i) != QLatin1Char('\''))
            return std::nullopt;
        ++i;
        QString code;
        for (;;) {
            if (i == n)
                return std::nullopt; // unterminated
            if (list.at(i) == QLatin1Char('\'')) {
                // Two quotes in a row are one quote of the code: 'B''C' gives B'C. A single one
                // ends the code.
                if (i + 1 < n && list.at(i + 1) == QLatin1Char('\'')) {
                    code += QLatin1Char('\'');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            code += list.at(i++);
        }
        codes << code;
        skipBlanks();
        if (i == n)
            return codes;
        if (list.at(i) != QLatin1Char(','))
            return std::nullopt;
        // After a comma the loop demands another code, so a trailing comma is refused.
        ++i;
        skipBlanks();
    }
}

QString sqlLikeEscape(const QString& value) {
    QString out;
    out.reserve(value.size());
    // Escaping goes first and quoting last; the two touch different characters, so a%' becomes
    // a\%''.
    for (QChar c : value) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return sqlQuote(out);
}

} // namespace qel

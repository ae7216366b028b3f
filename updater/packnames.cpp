/*
 * Derives the next pack's file name from the recorded name and state, and converts a fetched
 * file's name back to the recorded form. wantedFile uses packNumber to step to the next number,
 * while recordedName removes the suffix that wantedFile adds.
 */
#include "packnames.h"

#include <limits>

namespace qel::updater {

QString packPrefix(PackKind kind) {
    return QLatin1String(kind == PackKind::System ? kSystemPackPrefix : kUserPackPrefix);
}

// Leading zeros are accepted but not kept: "sysup007" gives 7, and its successor is "sysup8.zip".
std::optional<qint64> packNumber(PackKind kind, const QString& name) {
    const QString digits = name.mid(packPrefix(kind).size());
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Keeps the result at most one below the qint64 maximum, so that wantedFile can add 1
        // without overflow: 9223372036854775806 is accepted, 9223372036854775807 is not.
        if (value > (std::numeric_limits<qint64>::max() - 1 - digit) / 10)
            return std::nullopt; // no room for the number or its successor
        value = value * 10 + digit;
    }
    return value;
}

std::optional<QString> wantedFile(PackKind kind, const QString& name, const QString& state) {
    // Tested before the state, so it applies in every state. An empty system pack name has no such
    // start: with state "1" it has no digits and gives no file.
    if (kind == PackKind::User && name.isEmpty())
        return QString(packPrefix(kind) + QLatin1String("1") + QLatin1String(kPackSuffix));
    if (state == QLatin1String("0"))
        return QString(name + QLatin1String(kPackSuffix));
    if (state == QLatin1String("1")) {
        const std::optional<qint64> number = packNumber(kind, name);
        if (!number)
            return std::nullopt;
        return QString(packPrefix(kind) + QString::number(*number + 1) +
                       QLatin1String(kPackSuffix));
    }
    return name;
}

QString recordedName(const QString& fileName) {
    const QLatin1String suffix(kPackSuffix);
    return fileName.endsWith(suffix) ? fileName.left(fileName.size() - suffix.size()) : fileName;
}

bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Control characters are refused as well, since a line break inside a name would end an FTP
    // command early.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    return true;
}

} // namespace qel::updater

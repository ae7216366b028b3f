/*
 * Converts between numbers and the text shown at the counter, with one shared locale setup for
 * both directions so that written text can be read back.
 */
#include "numbertext.h"

#include <cmath>
#include <QLocale>

namespace qel::merchsale {

namespace {

QLocale workstation() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

} // namespace

QString floatText(double value) {
    // Negative zero compares equal to 0 and is replaced.
    if (value == 0)
        value = 0; // no "-0"
    return workstation().toString(value, 'g', 15);
}

QString moneyText(double value) {
    // Rounding happens first: -0.004 gives "-0.00", which reads back as zero and becomes "0.00".
    QString text = workstation().toString(value, 'f', 2);
    // A value that rounds to zero from below would show as "-0.00".
    if (workstation().toDouble(text) == 0)
        text = workstation().toString(0.0, 'f', 2);
    return text;
}

std::optional<qint64> toInteger(const QString& text) {
    bool ok = false;
    const qint64 value = workstation().toLongLong(text.trimmed(), &ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<double> toFloat(const QString& text) {
    bool ok = false;
    const double value = workstation().toDouble(text.trimmed(), &ok);
    // Infinity and NaN can parse successfully, hence the extra check.
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace qel::merchsale

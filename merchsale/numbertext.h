#pragma once

#include <optional>
#include <QString>

// Numbers as the counter shows and reads them: the workstation's decimal
// separator, no group separators.
namespace qel::merchsale {

// Shortest general text: up to 15 significant digits, no trailing zeros.
QString floatText(double value);
// Money as a till shows it: two decimals ("96.50", "0.00").
QString moneyText(double value);
// The typed text as a whole number / as a number; nullopt when it is none.
std::optional<qint64> toInteger(const QString& text);
std::optional<double> toFloat(const QString& text);

} // namespace qel::merchsale

#pragma once

#include <QColor>
#include <QString>

namespace qel {

// What the seat map knows about seats besides the data: the special seat kinds
// (KIND "N" is an ordinary seat), the colours of the price levels, and the five
// letters a price list may carry besides its levels, which name how a seat that
// cannot be chosen is shown.
class TSeatMapConfig {
public:
    static constexpr int kKindCount = 15;
    // Index 0 to 14; empty outside.
    QString GetKindCode(int index) const;
    QString GetKindName(int index) const;
    // The name of kind `code`: "普通票" for "N" or an empty code, else the kind's
    // name, else the code itself.
    QString KindName(const QString& code) const;

    // The colour of the price level at `index` in the show's price list.
    QColor LevelColor(int index) const;

    // The price-list letters "L", "S", "X", "Y", "Z" and what they stand for:
    // locked, sold, not to be chosen here, reserved, chosen.
    static bool IsStateLevel(const QString& level);
    QString StateName(const QString& level) const;
    QColor StateColor(const QString& level) const;
    // The letter under which a seat of `status` (F free, B reserved, G gift, S sold,
    // L locked) is shown when it cannot be chosen.
    static QString StateLevelOf(const QString& status);
    // The name of a seat status, for hints.
    QString StatusName(const QString& status) const;
};

extern const TSeatMapConfig _SeatMapConfig;

} // namespace qel

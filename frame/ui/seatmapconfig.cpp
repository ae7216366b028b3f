/*
 * Holds the fixed tables for naming and colouring seats and looks them up by code. Three letter
 * sets are in play: seat kinds, seat statuses and the state letters of a price list. One letter
 * can differ between them: X is a kind of seat in kKinds and a state in kStates. StateLevelOf
 * leads from a status to a state letter, whose name and colour come from kStates.
 */
#include "seatmapconfig.h"

#include <array>

namespace qel {

namespace {

struct Kind {
    const char* code;
    const char* name;
};

// The size comes from kKindCount: one entry too many does not compile, one too few leaves null
// pointers at the end.
constexpr std::array<Kind, TSeatMapConfig::kKindCount> kKinds = {{
    {"V", "贵宾席"},
    {"W", "轮椅席"},
    {"E", "陪护席"},
    {"C", "情侣座"},
    {"X", "包厢座"},
    {"O", "视线受阻座"},
    {"J", "加座"},
    {"K", "工作席"},
    {"M", "媒体席"},
    {"G", "嘉宾席"},
    {"H", "会员专席"},
    {"R", "预留席"},
    {"T", "团体席"},
    {"Y", "儿童席"},
    {"U", "学生席"},
}};

// Price levels: hues far enough apart to tell side by side, dark enough for a
// white seat number.
constexpr std::array<QRgb, 10> kLevelColors = {
    0xd32f2f, 0xf57c00, 0xc9a100, 0x388e3c, 0x1976d2,
    0x7b1fa2, 0x00897b, 0xc2185b, 0x5d4037, 0x455a64,
};

struct State {
    char level;
    const char* name;
    QRgb color;
};

constexpr std::array<State, 5> kStates = {{
    {'L', "锁定", 0x6d6d6d},
    {'S', "已售", 0xb0b0b0},
    {'X', "不可选", 0xf4f4f4},
    {'Y', "已预订", 0xf3d9c4},
    {'Z', "已选定", 0x14213d},
}};

// Null for a string that is not exactly one of the five letters, which is how ordinary price
// levels are told apart.
const State* stateOf(const QString& level) {
    if (level.size() != 1)
        return nullptr;
    for (const State& s : kStates)
        if (level.at(0) == QLatin1Char(s.level))
            return &s;
    return nullptr;
}

} // namespace

// The extern declaration in the header gives this const object external linkage.
const TSeatMapConfig _SeatMapConfig;

QString TSeatMapConfig::GetKindCode(int index) const {
    if (index < 0 || index >= kKindCount)
        return {};
    return QString::fromLatin1(kKinds[size_t(index)].code);
}

QString TSeatMapConfig::GetKindName(int index) const {
    if (index < 0 || index >= kKindCount)
        return {};
    return QString::fromUtf8(kKinds[size_t(index)].name);
}

QString TSeatMapConfig::KindName(const QString& code) const {
    if (code.isEmpty() || code == QLatin1String("N"))
        return QStringLiteral("普通票");
    for (const Kind& k : kKinds)
        if (code == QLatin1String(k.code))
            return QString::fromUtf8(k.name);
    return code;
}

QColor TSeatMapConfig::LevelColor(int index) const {
    if (index < 0)
        index = 0;
    // The ten colours repeat: index 12 gives 12 % 10 = 2, the third colour.
    return QColor(kLevelColors[size_t(index) % kLevelColors.size()]);
}

bool TSeatMapConfig::IsStateLevel(const QString& level) {
    return stateOf(level) != nullptr;
}

QString TSeatMapConfig::StateName(const QString& level) const {
    const State* s = stateOf(level);
    return s ? QString::fromUtf8(s->name) : QString();
}

QColor TSeatMapConfig::StateColor(const QString& level) const {
    const State* s = stateOf(level);
    return s ? QColor(s->color) : QColor();
}

// B and G share Y. Whatever is left becomes X, F included: a free seat is asked about here when
// the map does not offer it.
QString TSeatMapConfig::StateLevelOf(const QString& status) {
    if (status == QLatin1String("S"))
        return QStringLiteral("S");
    if (status == QLatin1String("L"))
        return QStringLiteral("L");
    if (status == QLatin1String("B") || status == QLatin1String("G"))
        return QStringLiteral("Y");
    return QStringLiteral("X");
}

QString TSeatMapConfig::StatusName(const QString& status) const {
    if (status == QLatin1String("F"))
        return QStringLiteral("可售");
    if (status == QLatin1String("B"))
        return QStringLiteral("已预订");
    if (status == QLatin1String("G"))
        return QStringLiteral("已预订（赠票）");
    if (status == QLatin1String("S"))
        return QStringLiteral("已售");
    if (status == QLatin1String("L"))
        return QStringLiteral("锁定");
    return status;
}

} // namespace qel

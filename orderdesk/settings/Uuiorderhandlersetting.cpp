/*
 * Reads and writes an order-time window, made of a begin end and a closing end, as text keys in
 * one section of the configuration file, and resolves it into concrete moments. Loading parses
 * each end on its own, with that end's defaults as fallback, and then normalises the pair. Saving
 * opens the file afresh, sets its own keys and writes the file back, with ConfigError on failure.
 * Comparing, normalising and resolving work on the setting in memory alone. The printer name takes
 * the same load and save route under a section of its own.
 */
#include "Uuiorderhandlersetting.h"

#include "core/errors.h"
#include "core/inifile.h"
#include "core/programfolder.h"

#include <array>

namespace qel::orderdesk {

namespace {

constexpr const char* kTimeFormat = "HH:mm:ss";

struct KindName {
    TOrderTimeKind kind;
    const char* name;
};
// The first entry doubles as the answer of OrderTimeKindName for a kind that is not in the table,
// so its position matters. A new kind needs an entry here and a larger array size.
constexpr std::array<KindName, 3> kKindNames{
    {{otkTodayBefore, "TodayBefore"}, {otkToday, "Today"}, {otkNoDefine, "NoDefine"}}};

// The keys of one end of the window: "Begin..." or "End...".
struct EndKeys {
    QString kind, dates, time;
    explicit EndKeys(const QString& prefix)
        : kind(prefix + QLatin1String("OrderTimeKind")),
          dates(prefix + QLatin1String("OrderDates")), time(prefix + QLatin1String("OrderTime")) {}
};

struct EndValue {
    TOrderTimeKind kind;
    qint32 dates;
    QTime time;
};

// Formats are tried from the strictest to the loosest, so "8:30" fails the first three and is read
// by "H:mm" as 08:30:00. Text that fits none gives a null time, which readEnd treats as unusable.
QTime parseTime(const QString& text) {
    const QString t = text.trimmed();
    for (const char* format : {"HH:mm:ss", "H:mm:ss", "HH:mm", "H:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return {};
}

// One end as stored; `fallback` when any of its values cannot be used, so that the
// kind, days and time always belong together.
EndValue readEnd(const IniFile& ini, const QString& section, const EndKeys& keys,
                 const EndValue& fallback) {
    EndValue value = fallback;
    // A missing key reads as the fallback's own name and so yields the fallback kind; text that
    // names no kind drops the whole end.
    const QString kindText =
        ini.readString(section, keys.kind, OrderTimeKindName(fallback.kind)).trimmed();
    if (!OrderTimeKindFromName(kindText, value.kind))
        return fallback;
    // This return has to come before the time check. writeEnd stores an empty time for NoDefine,
    // which would not parse and would turn an unlimited end back into the fallback.
    if (value.kind == otkNoDefine)
        return value;

    bool numeric = false;
    const qint32 dates = ini.readString(section, keys.dates, QString::number(fallback.dates))
                             .trimmed()
                             .toInt(&numeric);
    const QTime time = parseTime(
        ini.readString(section, keys.time, fallback.time.toString(QLatin1String(kTimeFormat))));
    if (!time.isValid())
        return fallback;
    value.time = time;
    // A stored count of 45 exceeds kMaxOrderDates (30): under TodayBefore the whole end falls
    // back, even if its time was readable, while under Today the kind and time stay and only the
    // count is replaced.
    if (value.kind == otkTodayBefore) {
        if (!numeric || dates < 1 || dates > kMaxOrderDates)
            return fallback;
        value.dates = dates;
    } else {
        // "当天" does not use its days; keep a sensible stored count, else the default.
        value.dates = (numeric && dates >= 0 && dates <= kMaxOrderDates) ? dates : fallback.dates;
    }
    return value;
}

void writeEnd(IniFile& ini, const QString& section, const EndKeys& keys, const EndValue& value) {
    ini.writeString(section, keys.kind, OrderTimeKindName(value.kind));
    const bool used = value.kind != otkNoDefine;
    // Empty text overwrites what an earlier limited window left under these keys, so no stale days
    // or time remain beside NoDefine.
    ini.writeString(section, keys.dates, used ? QString::number(value.dates) : QString());
    ini.writeString(section, keys.time,
                    used ? value.time.toString(QLatin1String(kTimeFormat)) : QString());
}

void saveOrThrow(const IniFile& ini) {
    QString error;
    if (!ini.save(&error))
        throw ConfigError(QStringLiteral("无法保存配置文件 %1：%2").arg(ini.path(), error));
}

QString configurePath() {
    return programFile(QLatin1String(kConfigureFileName));
}

// Compares just the values that the kind uses. Two Today ends at 08:00 with counts 0 and 1 are
// equal, which matters because the dialog returns 1 for a Today end that was loaded with 0.
bool sameEnd(TOrderTimeKind kindA, qint32 datesA, const QTime& timeA, TOrderTimeKind kindB,
             qint32 datesB, const QTime& timeB) {
    if (kindA != kindB)
        return false;
    switch (kindA) {
    case otkTodayBefore:
        return datesA == datesB && timeA == timeB;
    case otkToday:
        return timeA == timeB;
    case otkNoDefine:
        break;
    }
    return true;
}

// With today at 10 March, TodayBefore, 1 day and 08:00 give 9 March 08:00. A null time counts as
// midnight. Callers sort out NoDefine first, since it would be taken for today here.
QDateTime endMoment(const QDate& today, TOrderTimeKind kind, qint32 dates, const QTime& time) {
    const QDate day = kind == otkTodayBefore ? today.addDays(-dates) : today;
    return QDateTime(day, time.isValid() ? time : QTime(0, 0));
}

} // namespace

QString OrderTimeKindName(TOrderTimeKind kind) {
    for (const KindName& entry : kKindNames)
        if (entry.kind == kind)
            return QLatin1String(entry.name);
    return QLatin1String(kKindNames[0].name);
}

// `kind` is written only on a match and keeps its old value otherwise.
bool OrderTimeKindFromName(const QString& name, TOrderTimeKind& kind) {
    for (const KindName& entry : kKindNames) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

TOrderTimePeriodSetting LoadOrderTimeSettingFromConfigFile(const QString& section) {
    const TOrderTimePeriodSetting defaults;
    const IniFile ini(configurePath());
    const EndValue begin =
        readEnd(ini, section, EndKeys(QStringLiteral("Begin")),
                {defaults.BeginOrderTimeKind, defaults.BeginOrderDates, defaults.BeginOrderTime});
    const EndValue end =
        readEnd(ini, section, EndKeys(QStringLiteral("End")),
                {defaults.EndOrderTimeKind, defaults.EndOrderDates, defaults.EndOrderTime});
    TOrderTimePeriodSetting setting;
    setting.BeginOrderTimeKind = begin.kind;
    setting.BeginOrderDates = begin.dates;
    setting.BeginOrderTime = begin.time;
    setting.EndOrderTimeKind = end.kind;
    setting.EndOrderDates = end.dates;
    setting.EndOrderTime = end.time;
    // Needs both ends, since neither can tell alone that the other is unlimited: Begin "Today"
    // with End "NoDefine" comes back as NoDefine on both.
    NormalizeOrderTimeSetting(setting);
    return setting;
}

void SaveOrderTimeSettingToConfigFile(const TOrderTimePeriodSetting& setting,
                                      const QString& section) {
    // The present file is read first, so the sections not touched here are still there when it is
    // written back.
    IniFile ini(configurePath());
    writeEnd(ini, section, EndKeys(QStringLiteral("Begin")),
             {setting.BeginOrderTimeKind, setting.BeginOrderDates, setting.BeginOrderTime});
    writeEnd(ini, section, EndKeys(QStringLiteral("End")),
             {setting.EndOrderTimeKind, setting.EndOrderDates, setting.EndOrderTime});
    saveOrThrow(ini);
}

bool IsOrderTimeNoDefine(const TOrderTimePeriodSetting& setting) {
    return setting.BeginOrderTimeKind == otkNoDefine || setting.EndOrderTimeKind == otkNoDefine;
}

void NormalizeOrderTimeSetting(TOrderTimePeriodSetting& setting) {
    if (!IsOrderTimeNoDefine(setting))
        return;
    // Going back to the defaults before setting the kinds gives unlimited settings identical days
    // and times too, whatever the ends held before.
    setting = TOrderTimePeriodSetting();
    setting.BeginOrderTimeKind = otkNoDefine;
    setting.EndOrderTimeKind = otkNoDefine;
}

// The order of the two moments is not checked here; the settings dialog does that itself before it
// saves.
bool ExtractOrderTimeSetting(const TOrderTimePeriodSetting& setting, QDateTime& begin,
                             QDateTime& end, const QDate& today) {
    if (IsOrderTimeNoDefine(setting))
        return false;
    begin = endMoment(today, setting.BeginOrderTimeKind, setting.BeginOrderDates,
                      setting.BeginOrderTime);
    end = endMoment(today, setting.EndOrderTimeKind, setting.EndOrderDates, setting.EndOrderTime);
    return true;
}

// Works end by end and therefore expects normalised settings: Today/NoDefine and NoDefine/NoDefine
// both limit nothing, yet they compare as different.
bool CompareOrderTimeSetting(const TOrderTimePeriodSetting& a, const TOrderTimePeriodSetting& b) {
    return sameEnd(a.BeginOrderTimeKind, a.BeginOrderDates, a.BeginOrderTime, b.BeginOrderTimeKind,
                   b.BeginOrderDates, b.BeginOrderTime) &&
           sameEnd(a.EndOrderTimeKind, a.EndOrderDates, a.EndOrderTime, b.EndOrderTimeKind,
                   b.EndOrderDates, b.EndOrderTime);
}

QString LoadPrinterNameFromConfigFile() {
    return IniFile(configurePath())
        .readString(QLatin1String(kShippingListSection), QStringLiteral("PrinterName"));
}

void SavePrinterNameToConfigFile(const QString& name) {
    IniFile ini(configurePath());
    ini.writeString(QLatin1String(kShippingListSection), QStringLiteral("PrinterName"), name);
    saveOrThrow(ini);
}

} // namespace qel::orderdesk

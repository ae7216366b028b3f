#pragma once

// The order desk's local settings in "CONFIGURE.CONF" beside the program: the
// default order-creation window and the shipping-list printer. Other sections of
// the file (the order review keeps its own window there) survive every rewrite.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace qel::orderdesk {

enum TOrderTimeKind { otkTodayBefore, otkToday, otkNoDefine };

struct TOrderTimePeriodSetting {
    TOrderTimeKind BeginOrderTimeKind = otkTodayBefore;
    qint32 BeginOrderDates = 1;
    QTime BeginOrderTime{0, 0, 0};
    TOrderTimeKind EndOrderTimeKind = otkToday;
    qint32 EndOrderDates = 0;
    QTime EndOrderTime{0, 0, 0};
};

struct TOrderHandlerSetting {
    TOrderTimePeriodSetting OrderTimeSetting;
    QString PrinterName;
};

inline constexpr const char* kConfigureFileName = "CONFIGURE.CONF";
inline constexpr const char* kOrderHandlerTimeSection = "OrderTimePeriodInOrderHandler";
inline constexpr const char* kShippingListSection = "OrderShippingList";
// Day counts the settings dialog offers for "提前".
inline constexpr int kMaxOrderDates = 30;

// "TodayBefore", "Today", "NoDefine": the kind as the file stores it.
QString OrderTimeKindName(TOrderTimeKind kind);
// The kind of a stored name (case-insensitive); false when the text names none.
bool OrderTimeKindFromName(const QString& name, TOrderTimeKind& kind);

// The window of `section` in "CONFIGURE.CONF". A missing file or key gives the
// defaults (yesterday 00:00:00 to today 00:00:00); an end whose stored kind, days
// or time cannot be used takes that end's defaults as a whole. The result is
// normalised (see NormalizeOrderTimeSetting).
TOrderTimePeriodSetting LoadOrderTimeSettingFromConfigFile(
    const QString& section = QLatin1String(kOrderHandlerTimeSection));
// Writes the six keys of `section`; days and times stay empty for "NoDefine".
// Throws ConfigError when the file cannot be written.
void SaveOrderTimeSettingToConfigFile(
    const TOrderTimePeriodSetting& setting,
    const QString& section = QLatin1String(kOrderHandlerTimeSection));

// True when either end is "无限制": the window then limits nothing.
bool IsOrderTimeNoDefine(const TOrderTimePeriodSetting& setting);
// A window with one unlimited end limits nothing, so both ends become "无限制":
// whoever looks at either kind then sees the same thing.
void NormalizeOrderTimeSetting(TOrderTimePeriodSetting& setting);
// The window of a setting on `today`. False, leaving begin and end untouched, when
// the setting limits nothing (either end "无限制").
bool ExtractOrderTimeSetting(const TOrderTimePeriodSetting& setting, QDateTime& begin,
                             QDateTime& end, const QDate& today = QDate::currentDate());
// True when the two settings give the same window. Values a kind does not use
// (days of "当天", days and time of "无限制") take no part.
bool CompareOrderTimeSetting(const TOrderTimePeriodSetting& a, const TOrderTimePeriodSetting& b);

QString LoadPrinterNameFromConfigFile();
// Throws ConfigError when the file cannot be written.
void SavePrinterNameToConfigFile(const QString& name);

} // namespace qel::orderdesk

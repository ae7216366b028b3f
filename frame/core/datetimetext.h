#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace qel {

// Dates and times travel to and from the database as "YYYY-MM-DD hh:nn:ss" text,
// which compares correctly as text on every database.
inline constexpr const char* kDateTimeFormat = "yyyy-MM-dd HH:mm:ss";

QString dateTimeText(const QDateTime& value);
// "YYYY-MM-DD 00:00:00" and "YYYY-MM-DD 23:59:59": a whole day as a text window.
QString dayStartText(const QDate& day);
QString dayEndText(const QDate& day);
// Reads "YYYY-MM-DD hh:nn:ss", "YYYY-MM-DDThh:nn:ss[.zzz]" or "YYYY-MM-DD"; invalid otherwise.
QDateTime parseDateTimeText(const QString& text);

} // namespace qel

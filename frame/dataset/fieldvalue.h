#pragma once

// Value conversions shared by fields, filters, indexes and searches (internal).

#include "datapacket.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace qel::detail {

bool isNullValue(const QVariant& value);
bool isTextType(FieldType type);
bool isNumericType(FieldType type); // Integer, Float, Boolean

// Text of a double with up to 15 significant digits ("12.5", "3", "59.7").
QString floatText(double value);

QString valueText(const QVariant& value);
qint64 valueInteger(const QVariant& value);
double valueFloat(const QVariant& value);
QDateTime valueDateTime(const QVariant& value);
bool valueBoolean(const QVariant& value);
bool isTrueText(const QString& text);

// The value stored for `value` in a field of `def`'s type; throws qel::Error when
// it does not convert. Text longer than a sized String field is cut to the size.
QVariant convertForField(const QVariant& value, const FieldDef& def);

// Milliseconds on the wall clock (no time-zone arithmetic): orders date-times the way
// their "YYYY-MM-DD hh:nn:ss" text orders, and cheaply.
qint64 wallClockMsecs(const QDateTime& value);

// Order of two values of one field: NULL first, then by type.
int compareValues(const QVariant& a, const QVariant& b, FieldType type, Qt::CaseSensitivity cs);

// Whether a stored value equals a searched one (Locate, Lookup).
bool valueMatches(const QVariant& stored, FieldType type, const QVariant& wanted,
                  Qt::CaseSensitivity cs);

} // namespace qel::detail

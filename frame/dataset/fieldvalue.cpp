/*
 * Reads loosely typed QVariants as field values, converts them for storage, and orders or matches
 * them by field type. The readers are lenient and fall back to empty text, zero, false or an
 * invalid date, whereas convertForField() throws on text that does not fit the field. Comparing
 * and matching build on the lenient readers but treat nulls differently: compareValues() puts them
 * first, while valueMatches() lets a null text equal an empty one. A change to a reader thus
 * reaches sorting and searching as well as storage.
 */
#include "fieldvalue.h"

#include "core/datetimetext.h"
#include "core/errors.h"

#include <cmath>
#include <QLocale>

namespace qel::detail {

bool isNullValue(const QVariant& value) {
    // An invalid variant and a typed but null one both count as null.
    return !value.isValid() || value.isNull();
}

bool isTextType(FieldType type) {
    return type == FieldType::String || type == FieldType::Memo;
}

bool isNumericType(FieldType type) {
    return type == FieldType::Integer || type == FieldType::Float || type == FieldType::Boolean;
}

QString floatText(double value) {
    // Fifteen significant digits: the exact shortest text for every value with up to
    // 15 digits, without the binary noise of computed amounts (19.9 * 3 shows "59.7"),
    // so amounts print, compare and round-trip as the clerk typed them.
    return QString::number(value, 'g', 15);
}

namespace {

bool isFloatVariant(const QVariant& v) {
    const int id = v.typeId();
    return id == QMetaType::Double || id == QMetaType::Float;
}

bool isStringVariant(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}

// Integer text, or decimal text rounded half to even (as money is, core/rounding.h), so
// "2.5" and "3.5" read as 2 and 4 and no reading leans one way.
std::optional<qint64> parseInteger(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    // Tried before the double, which cannot hold all integers above 2^53: "9007199254740993" keeps
    // its last digit this way.
    const qint64 whole = t.toLongLong(&ok);
    if (ok)
        return whole;
    const double d = t.toDouble(&ok);
    // Infinity and NaN have no integer reading, so they count as a failure.
    if (ok && std::isfinite(d))
        return static_cast<qint64>(std::nearbyint(d));
    return std::nullopt;
}

std::optional<double> parseFloat(const QString& text) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

[[noreturn]] void throwNotValid(const QString& text, const char* kind) {
    // Both arguments go into one arg() call, so a "%2" inside the user's text is not taken for a
    // placeholder.
    throw Error(QStringLiteral("“%1”不是有效的%2").arg(text, QString::fromUtf8(kind)));
}

} // namespace

QString valueText(const QVariant& value) {
    if (isNullValue(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // Goes through floatText() so that 0.1 + 0.2 reads "0.3" here as well.
        return floatText(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::QDate:
        // A plain date is written as midnight of that day, matching how valueDateTime() reads it.
        return dateTimeText(QDateTime(value.toDate(), QTime(0, 0)));
    default:
        break;
    }
    // A nested dataset has no text form.
    if (value.metaType() == QMetaType::fromType<DataPacket>())
        return {};
    return value.toString();
}

// Gives 0 for null and for what does not convert, so a caller cannot tell these from a real zero.
// The double 2.5 gives 2 and 3.5 gives 4, the same as their texts.
qint64 valueInteger(const QVariant& value) {
    if (isNullValue(value))
        return 0;
    if (isFloatVariant(value)) {
        const double d = value.toDouble();
        // NaN and infinities are caught before the cast, which is undefined for them.
        return std::isfinite(d) ? static_cast<qint64>(std::nearbyint(d)) : 0;
    }
    if (isStringVariant(value))
        return parseInteger(value.toString()).value_or(0);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok ? n : 0;
}

// Null and unreadable text give 0; convertForField() calls parseFloat() itself to tell bad text
// from a zero.
double valueFloat(const QVariant& value) {
    if (isNullValue(value))
        return 0;
    if (isStringVariant(value))
        return parseFloat(value.toString()).value_or(0);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? d : 0;
}

QDateTime valueDateTime(const QVariant& value) {
    if (isNullValue(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QString:
        return parseDateTimeText(value.toString());
    // Other types, numbers among them, are not read as dates and give an invalid value.
    default:
        return {};
    }
}

// Accepts Y, T and True in any case, and 1, with blanks around them ignored. Other text, such as
// "yes", is not true.
bool isTrueText(const QString& text) {
    const QString t = text.trimmed();
    return t.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

namespace {
// Lets convertForField() tell a plain false from text that is neither; valueBoolean() reads both
// as false.
bool isFalseText(const QString& text) {
    const QString t = text.trimmed();
    return t.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0");
}
} // namespace

bool valueBoolean(const QVariant& value) {
    if (isNullValue(value))
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isStringVariant(value))
        return isTrueText(value.toString());
    if (isFloatVariant(value))
        return value.toDouble() != 0;
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok && n != 0;
}

// Text is checked strictly and throws when it does not parse, while other types go through the
// lenient readers. Blank text becomes null in Integer, Float, Boolean and DateTime fields, but
// String and Memo fields keep it as text.
QVariant convertForField(const QVariant& value, const FieldDef& def) {
    if (isNullValue(value))
        return {};
    const bool isText = isStringVariant(value);
    const QString text = isText ? value.toString() : QString();
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo: {
        QString s = isText ? text : valueText(value);
        // Size counts UTF-16 units. With size 3, "abcd" is stored as "abc"; a size of 0 means no
        // limit, and a Memo is not cut.
        if (def.type == FieldType::String && def.size > 0 && s.size() > def.size)
            s.truncate(def.size);
        return s;
    }
    case FieldType::Integer: {
        if (isText) {
            if (text.trimmed().isEmpty())
                return {};
            // "2.5" is stored as 2, "abc" throws.
            const auto n = parseInteger(text);
            if (!n)
                throwNotValid(text, "整数");
            return QVariant::fromValue<qint64>(*n);
        }
        return QVariant::fromValue<qint64>(valueInteger(value));
    }
    case FieldType::Float: {
        if (isText) {
            if (text.trimmed().isEmpty())
                return {};
            const auto d = parseFloat(text);
            if (!d)
                throwNotValid(text, "数值");
            return *d;
        }
        return valueFloat(value);
    }
    case FieldType::Boolean: {
        if (isText) {
            if (text.trimmed().isEmpty())
                return {};
            if (isTrueText(text))
                return true;
            if (isFalseText(text))
                return false;
            throwNotValid(text, "逻辑值");
        }
        return valueBoolean(value);
    }
    case FieldType::DateTime: {
        if (isText && text.trimmed().isEmpty())
            return {};
        const QDateTime dt = valueDateTime(value);
        // Applies to non-text values too: a number gives an invalid date and throws.
        if (!dt.isValid())
            throwNotValid(valueText(value), "日期时间");
        return dt;
    }
    case FieldType::Dataset:
        // The metatype has to match exactly; nothing is converted to a DataPacket.
        if (value.metaType() != QMetaType::fromType<DataPacket>())
            throw Error(QStringLiteral("字段“%1”只能保存数据集").arg(def.label()));
        return value;
    }
    return value;
}

namespace {
template <typename T> int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareText(const QVariant& a, const QVariant& b, Qt::CaseSensitivity cs) {
    if (isStringVariant(a) && isStringVariant(b)) {
        // The type check above makes these casts valid; comparing in place spares two string
        // copies for each comparison in a sort.
        return QString::compare(*static_cast<const QString*>(a.constData()),
                                *static_cast<const QString*>(b.constData()), cs);
    }
    return QString::compare(valueText(a), valueText(b), cs);
}
} // namespace

qint64 wallClockMsecs(const QDateTime& value) {
    // Whole days times 86,400,000 ms plus the time of day: 2000-01-01 00:00 is day 2451545 and
    // gives 211,813,488,000,000. Values with the same clock reading in different time zones come
    // out equal.
    return value.date().toJulianDay() * 86400000LL + value.time().msecsSinceStartOfDay();
}

int compareValues(const QVariant& a, const QVariant& b, FieldType type, Qt::CaseSensitivity cs) {
    const bool aNull = isNullValue(a);
    const bool bNull = isNullValue(b);
    // Two nulls tie and a lone null comes first, whatever the type.
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    switch (type) {
    case FieldType::Integer:
        return threeWay(valueInteger(a), valueInteger(b));
    case FieldType::Float:
        return threeWay(valueFloat(a), valueFloat(b));
    case FieldType::Boolean:
        return threeWay(valueBoolean(a), valueBoolean(b));
    case FieldType::DateTime: {
        // A text that is no date sorts with the NULLs.
        const QDateTime da = valueDateTime(a);
        const QDateTime db = valueDateTime(b);
        if (!da.isValid() || !db.isValid())
            return da.isValid() == db.isValid() ? 0 : (da.isValid() ? 1 : -1);
        return threeWay(wallClockMsecs(da), wallClockMsecs(db));
    }
    case FieldType::String:
    case FieldType::Memo:
        return compareText(a, b, cs);
    case FieldType::Dataset:
        // Datasets have no order among themselves, so they tie.
        return 0;
    }
    return 0;
}

bool valueMatches(const QVariant& stored, FieldType type, const QVariant& wanted,
                  Qt::CaseSensitivity cs) {
    const bool storedNull = isNullValue(stored);
    const bool wantedNull = isNullValue(wanted);
    if (storedNull || wantedNull) {
        if (storedNull && wantedNull)
            return true;
        // A NULL text equals the empty text.
        return isTextType(type) && valueText(storedNull ? wanted : stored).isEmpty();
    }
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return compareText(stored, wanted, cs) == 0;
    // Integers are compared as doubles too, so a search for 2.5 does not find a stored 2, which
    // rounding through valueInteger() would allow.
    case FieldType::Integer:
    case FieldType::Float: {
        if (isStringVariant(wanted)) {
            const auto d = parseFloat(wanted.toString());
            // Text that is no number matches nothing, where valueFloat() would turn it into 0 and
            // find stored zeros.
            return d && *d == valueFloat(stored);
        }
        return valueFloat(stored) == valueFloat(wanted);
    }
    case FieldType::Boolean:
        return valueBoolean(stored) == valueBoolean(wanted);
    case FieldType::DateTime:
        // Compares points in time, unlike compareValues(), which goes by the wall clock.
        return valueDateTime(stored) == valueDateTime(wanted);
    case FieldType::Dataset:
        // Two non-null datasets do not match, even when they hold the same packet.
        return false;
    }
    return false;
}

} // namespace qel::detail

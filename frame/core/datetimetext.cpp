#include "datetimetext.h"

#include <cstdlib>

namespace qel {

namespace {
// Without TZ, glibc reads the state of /etc/localtime again for every local time it
// converts: a search or an export of tens of thousands of rows spends most of its
// time in those system calls. Naming the same file once keeps the zone the system
// has and lets it be read once. A TZ the user set is left as it is.
const bool g_localZoneNamed = [] {
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 0);
    return true;
}();
} // namespace

// Digits of "YYYY-MM-DD hh:nn:ss" written straight: every row of a search or an
// export passes through here.
QString dateTimeText(const QDateTime& value) {
    if (!value.isValid())
        return QString();
    const QDate d = value.date();
    const QTime t = value.time();
    if (d.year() < 1 || d.year() > 9999)
        return value.toString(QLatin1String(kDateTimeFormat));
    QString text(19, Qt::Uninitialized);
    QChar* out = text.data();
    const auto put = [&out](int number, int digits) {
        for (int i = digits - 1; i >= 0; --i, number /= 10)
            out[i] = QChar(u'0' + number % 10);
        out += digits;
    };
    put(d.year(), 4);
    *out++ = u'-';
    put(d.month(), 2);
    *out++ = u'-';
    put(d.day(), 2);
    *out++ = u' ';
    put(t.hour(), 2);
    *out++ = u':';
    put(t.minute(), 2);
    *out++ = u':';
    put(t.second(), 2);
    return text;
}

QString dayStartText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

QString dayEndText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
}

namespace {
// "YYYY-MM-DD hh:nn:ss" read digit by digit, the form the database keeps; false
// for anything else.
bool parseStoredForm(QStringView t, QDateTime& out) {
    if (t.size() != 19 || t[4] != u'-' || t[7] != u'-' || t[10] != u' ' || t[13] != u':' ||
        t[16] != u':')
        return false;
    const auto number = [&t](int from, int digits, int& value) {
        value = 0;
        for (int i = from; i < from + digits; ++i) {
            if (t[i] < u'0' || t[i] > u'9')
                return false;
            value = value * 10 + (t[i].unicode() - u'0');
        }
        return true;
    };
    int y, m, d, h, n, s;
    if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d) || !number(11, 2, h) ||
        !number(14, 2, n) || !number(17, 2, s))
        return false;
    const QDate date(y, m, d);
    const QTime time(h, n, s);
    if (!date.isValid() || !time.isValid())
        return false;
    out = QDateTime(date, time);
    return out.isValid();
}
} // namespace

QDateTime parseDateTimeText(const QString& text) {
    const QString t = text.trimmed();
    if (QDateTime stored; parseStoredForm(t, stored))
        return stored;
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    QDateTime dt = QDateTime::fromString(t.left(19), QLatin1String(kDateTimeFormat));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    return dt;
}

} // namespace qel

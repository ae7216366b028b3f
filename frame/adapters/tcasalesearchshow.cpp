/*
 * Finds the performances on sale at the context's node and returns them as one packet with fixed
 * columns. SearchProduct starts from a statement holding the conditions that apply to every
 * search, appends one AND clause and one bound value for each condition field that is filled, and
 * runs the finished text once. Between calls it keeps only the client reference and the column
 * layout, which is built on first use.
 */
#include "tcasalesearchshow.h"

#include "adaptersupport.h"
#include "core/datetimetext.h"
#include "core/errors.h"
#include "pipe/serverside.h"

namespace qel {

namespace {

using adapters::column;
using adapters::Layout;

const Layout& productLayout() {
    static const Layout layout = {
        column(QStringLiteral("PRODUCTCODE"), FieldType::String, 8),
        column(QStringLiteral("PLACECODE"), FieldType::String, 5),
        column(QStringLiteral("HAPPENTIME"), FieldType::DateTime),
        column(QStringLiteral("CNAME"), FieldType::String, 128),
        column(QStringLiteral("ENAME"), FieldType::String, 128),
        column(QStringLiteral("ISREGIE"), FieldType::String, 1),
        column(QStringLiteral("PLACEGROUP"), FieldType::String, 5),
        column(QStringLiteral("CREATEGROUP"), FieldType::String, 5),
        column(QStringLiteral("PRODUCTCLASSCODE"), FieldType::String, 8),
        column(QStringLiteral("PRODUCTINTRO"), FieldType::Memo),
        column(QStringLiteral("USERREGTYPE"), FieldType::String, 1),
        column(QStringLiteral("POINTEDENTREPRENEUR"), FieldType::String, 5),
        column(QStringLiteral("PRODUCTOWNERGROUP"), FieldType::String, 5),
    };
    return layout;
}

// The day of a condition's date field, invalid when it is empty.
QDate dayOf(const QVariant& value) {
    // An invalid date tells the caller to add no restriction, so an empty field ends here and
    // never reaches the text parser.
    if (value.isNull())
        return {};
    // A date-time loses its time of day here, because SearchProduct widens the day to its full
    // length itself.
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    return parseDateTimeText(value.toString()).date();
}

} // namespace

TCASaleSearchShow::TCASaleSearchShow(TosORBClient& client) : m_client(client) {}

DataPacket TCASaleSearchShow::SearchProduct(const QString& context, const DataPacket& condition) {
    if (condition.rows.size() != 1)
        throw DatabaseError(QStringLiteral("演出查询条件应当是一行"));
    const QVariantList& row = condition.rows.first();
    const auto value = [&](const char* name) {
        return adapters::valueOf(condition.fields, row, QLatin1String(name));
    };
    const auto text = [&](const char* name) { return value(name).toString().trimmed(); };

    // The left join keeps a performance whose place has no QEL_PLACE row; a CITYCODE condition
    // still drops it, since its l.CITYCODE is NULL. The IS NULL test is needed because NULL <> '2'
    // is not true in SQL and would lose rows without a type.
    QString sql = QStringLiteral(
        "SELECT p.PRODUCTCODE, p.PLACECODE, p.HAPPENTIME, p.CNAME, p.ENAME, p.ISREGIE,"
        " p.PLACEGROUP, p.CREATEGROUP, p.PRODUCTCLASSCODE, p.PRODUCTINTRO, p.USERREGTYPE,"
        " p.POINTEDENTREPRENEUR, p.PRODUCTOWNERGROUP"
        " FROM QEL_PRODUCT p LEFT JOIN QEL_PLACE l ON l.NODECODE = p.NODECODE"
        " AND l.PLACECODE = p.PLACECODE"
        " WHERE p.NODECODE = :node AND p.STATUS IN (5, 6)"
        " AND (p.PRODUCTTYPE IS NULL OR p.PRODUCTTYPE <> '2')");
    QVariantMap values{{QStringLiteral("node"), adapters::contextOf(context).NodeCode}};
    // Both bounds are inclusive, so the same day in FROMDATE and TODATE finds that whole day.
    if (const QDate from = dayOf(value("FROMDATE")); from.isValid()) {
        sql += QStringLiteral(" AND p.HAPPENTIME >= :from");
        values.insert(QStringLiteral("from"), dayStartText(from));
    }
    if (const QDate to = dayOf(value("TODATE")); to.isValid()) {
        sql += QStringLiteral(" AND p.HAPPENTIME <= :to");
        values.insert(QStringLiteral("to"), dayEndText(to));
    }
    const std::pair<const char*, const char*> filters[] = {
        {"PLACECODE", "p.PLACECODE"},
        {"PRODUCTCLASSCODE", "p.PRODUCTCLASSCODE"},
        {"CITYCODE", "l.CITYCODE"},
    };
    for (const auto& [field, columnName] : filters) {
        const QString wanted = text(field);
        if (wanted.isEmpty())
            continue;
        // The lower-case field name becomes the placeholder: CITYCODE adds "AND l.CITYCODE =
        // :citycode". Just the fixed names of the table above enter the text; the wanted value is
        // bound.
        const QString name = QString::fromLatin1(field).toLower();
        sql += QStringLiteral(" AND %1 = :%2").arg(QLatin1String(columnName), name);
        values.insert(name, wanted);
    }
    // The sort clause goes on last, because each filter extends the WHERE part.
    QSqlQuery q = execute(m_client.database(),
                          sql + QStringLiteral(" ORDER BY p.HAPPENTIME, p.PRODUCTCODE"), values);
    return adapters::conform(queryPacket(q), productLayout());
}

} // namespace qel

/*
 * Answers a seat map's two reads with packets of fixed layout. GetPrice is one query fitted to its
 * layout. GetSection runs three queries from the innermost level outwards: rows are grouped by
 * section and floor, floors pick up their rows, and sections pick up their floors. The nesting is
 * thus built in memory, without a query per section. That order matters, because each level copies
 * the finished packet of the level below.
 */
#include "tcamapseatshow.h"

#include "adaptersupport.h"
#include "pipe/serverside.h"

#include <map>
#include <utility>

namespace qel {

namespace {

using adapters::column;
using adapters::Layout;

// Built on the first call and shared by reference afterwards. The number is the width and is given
// for text columns.
const Layout& priceLayout() {
    static const Layout layout = {
        column(QStringLiteral("PRICELEVEL"), FieldType::String, 1),
        column(QStringLiteral("PRICE"), FieldType::Float),
        column(QStringLiteral("TOTALSEATS"), FieldType::Integer),
        column(QStringLiteral("PRICEMARK"), FieldType::String, 16),
    };
    return layout;
}

const Layout& rowLayout() {
    static const Layout layout = {
        column(QStringLiteral("ROWNO"), FieldType::Integer),
        column(QStringLiteral("NAME"), FieldType::String, 20),
    };
    return layout;
}

// A ROWS cell holds a whole packet in rowLayout, just as a FLOORS cell in sectionLayout holds one
// in this layout.
const Layout& floorLayout() {
    static const Layout layout = {
        column(QStringLiteral("FLOORNO"), FieldType::Integer),
        column(QStringLiteral("NAME"), FieldType::String, 20),
        column(QStringLiteral("ROWS"), FieldType::Dataset),
    };
    return layout;
}

const Layout& sectionLayout() {
    static const Layout layout = {
        column(QStringLiteral("SECTIONCODE"), FieldType::String, 8),
        column(QStringLiteral("CNAME"), FieldType::String, 20),
        column(QStringLiteral("FLOORS"), FieldType::Dataset),
    };
    return layout;
}

// Only the values a statement names: a value bound to no placeholder is refused by
// some drivers.
QVariantMap namedIn(const QString& sql, const QVariantMap& values) {
    // This is a plain substring search, so no placeholder name may be the beginning of another.
    // With a section given, the row query names :node and :section, and :product is left out of
    // the result.
    QVariantMap used;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (sql.contains(QLatin1Char(':') + it.key()))
            used.insert(it.key(), it.value());
    return used;
}

// An empty code means every section of the show, found through the section table by :product. A
// given code is compared directly and :product drops out of the condition, so the caller's section
// query has to do the check against the show.
QString sectionCondition(const QString& alias, const QString& sectionCode) {
    if (sectionCode.isEmpty())
        return QStringLiteral("%1.SECTIONCODE IN (SELECT SECTIONCODE FROM QEL_SECTION_SHOW "
                              "WHERE NODECODE = :node AND PRODUCTCODE = :product)")
            .arg(alias);
    return QStringLiteral("%1.SECTIONCODE = :section").arg(alias);
}

} // namespace

TCAMapSeatShow::TCAMapSeatShow(TosORBClient& client) : m_client(client) {}

DataPacket TCAMapSeatShow::GetPrice(const QString& context, const QString& productCode) {
    QSqlQuery q = execute(m_client.database(),
                          QStringLiteral("SELECT PRICELEVEL, PRICE, TOTALSEATS, PRICEMARK "
                                         "FROM QEL_PRICE_SHOW WHERE NODECODE = :node "
                                         "AND PRODUCTCODE = :product ORDER BY PRICELEVEL"),
                          {{QStringLiteral("node"), adapters::contextOf(context).NodeCode},
                           {QStringLiteral("product"), productCode}});
    return adapters::conform(queryPacket(q), priceLayout());
}

DataPacket TCAMapSeatShow::GetSection(const QString& context, const QString& productCode,
                                      const QString& sectionCode) {
    QSqlDatabase& db = m_client.database();
    QVariantMap values = {{QStringLiteral("node"), adapters::contextOf(context).NodeCode},
                          {QStringLiteral("product"), productCode}};
    if (!sectionCode.isEmpty())
        values.insert(QStringLiteral("section"), sectionCode);

    // Rows and floors are read once for all the sections and dealt out.
    using Key = std::pair<QString, qint64>; // section, floor
    // Takes the values by reference and trims them for each statement, so one map serves three
    // queries that name different placeholders.
    const auto run = [&](const QString& sql) { return execute(db, sql, namedIn(sql, values)); };
    std::map<Key, DataPacket> rowsOf;
    {
        QSqlQuery q = run(QStringLiteral("SELECT r.SECTIONCODE, r.FLOORNO, r.ROWNO, r.NAME "
                                         "FROM QEL_ROW_SHOW r WHERE r.NODECODE = :node AND ") +
                          sectionCondition(QStringLiteral("r"), sectionCode) +
                          QStringLiteral(" ORDER BY r.SECTIONCODE, r.FLOORNO, r.ROWNO"));
        while (q.next()) {
            // The lookup creates an empty packet the first time a section and floor appear, and
            // missing fields mark it as new. Rows (A,1,1), (A,1,2) and (A,2,1) give two rows under
            // (A,1) and one under (A,2).
            DataPacket& rows = rowsOf[{q.value(0).toString(), q.value(1).toLongLong()}];
            if (rows.fields.isEmpty())
                rows.fields = rowLayout();
            // The values follow the column order of rowLayout. Section and floor serve only as the
            // key and are not repeated in the row.
            rows.rows.append({q.value(2).toLongLong(), q.value(3)});
        }
    }
    std::map<QString, DataPacket> floorsOf;
    {
        QSqlQuery q = run(QStringLiteral("SELECT f.SECTIONCODE, f.FLOORNO, f.NAME "
                                         "FROM QEL_FLOOR_SHOW f WHERE f.NODECODE = :node AND ") +
                          sectionCondition(QStringLiteral("f"), sectionCode) +
                          QStringLiteral(" ORDER BY f.SECTIONCODE, f.FLOORNO"));
        while (q.next()) {
            const QString section = q.value(0).toString();
            const qint64 floor = q.value(1).toLongLong();
            DataPacket& floors = floorsOf[section];
            if (floors.fields.isEmpty())
                floors.fields = floorLayout();
            // A floor without rows gets an empty packet here, and the layout is still set so that
            // a reader finds the ROWNO and NAME columns.
            DataPacket rows = rowsOf[{section, floor}];
            if (rows.fields.isEmpty())
                rows.fields = rowLayout();
            floors.rows.append({floor, q.value(2), QVariant::fromValue(rows)});
        }
    }
    // This query decides which sections are returned, and it filters by show in both cases. A
    // section code belonging to another show therefore gives an empty result, even if rows and
    // floors were gathered for it above.
    QSqlQuery q =
        run(QStringLiteral("SELECT e.SECTIONCODE, e.CNAME FROM QEL_SECTION_SHOW e "
                           "WHERE e.NODECODE = :node AND e.PRODUCTCODE = :product") +
            (sectionCode.isEmpty() ? QString() : QStringLiteral(" AND e.SECTIONCODE = :section")) +
            QStringLiteral(" ORDER BY e.SECTIONCODE"));
    DataPacket sections;
    sections.fields = sectionLayout();
    while (q.next()) {
        // Sections without floors are kept too, with an empty FLOORS packet that carries its
        // columns.
        DataPacket floors = floorsOf[q.value(0).toString()];
        if (floors.fields.isEmpty())
            floors.fields = floorLayout();
        sections.rows.append({q.value(0), q.value(1), QVariant::fromValue(floors)});
    }
    return sections;
}

} // namespace qel

/*
 * Reads seats together with the names of their section, floor and row. seatRows completes the
 * statement with the caller's condition and runs it, and conform then arranges the result by
 * seatLayout, so different conditions give packets of the same shape.
 */
#include "seatrows.h"

#include "pipe/serverside.h"

namespace qel::adapters {

// Built on the first call and shared from then on. The order here decides the packet's columns,
// whatever the order in the SELECT, because conform matches by name; SELECTED is absent from the
// query and therefore comes out null.
const Layout& seatLayout() {
    static const Layout layout = {
        column(QStringLiteral("SEATCODE"), FieldType::Integer),
        column(QStringLiteral("PRODUCTCODE"), FieldType::String, 8),
        column(QStringLiteral("SECTIONCODE"), FieldType::String, 8),
        column(QStringLiteral("FLOORNO"), FieldType::Integer),
        column(QStringLiteral("ROWNO"), FieldType::Integer),
        column(QStringLiteral("SEATNO"), FieldType::Integer),
        column(QStringLiteral("STATUS"), FieldType::String, 1),
        column(QStringLiteral("KIND"), FieldType::String, 1),
        column(QStringLiteral("PRICELEVEL"), FieldType::String, 1),
        column(QStringLiteral("X"), FieldType::Integer),
        column(QStringLiteral("Y"), FieldType::Integer),
        column(QStringLiteral("ORDERCODE"), FieldType::String, 16),
        column(QStringLiteral("SECTIONNAME"), FieldType::String, 20),
        column(QStringLiteral("FLOORNAME"), FieldType::String, 20),
        column(QStringLiteral("ROWNAME"), FieldType::String, 20),
        column(QStringLiteral("SELECTED"), FieldType::String, 1),
    };
    return layout;
}

DataPacket seatRows(QSqlDatabase& db, const QString& where, const QVariantMap& values) {
    // The condition becomes part of the SQL text, so it should be fixed text using the alias s,
    // with outside values bound as named placeholders. The left joins keep a seat whose section,
    // floor or row has no name record. The AS names must match the layout, or those columns would
    // come back null.
    QSqlQuery q = execute(
        db,
        QStringLiteral(
            "SELECT s.SEATCODE, s.PRODUCTCODE, s.SECTIONCODE, s.FLOORNO, s.ROWNO, s.SEATNO, "
            "s.STATUS, s.KIND, s.PRICELEVEL, s.X, s.Y, s.ORDERCODE, e.CNAME AS SECTIONNAME, "
            "f.NAME AS FLOORNAME, r.NAME AS ROWNAME FROM QEL_SEAT_SHOW s "
            "LEFT JOIN QEL_SECTION_SHOW e ON e.NODECODE = s.NODECODE "
            "AND e.PRODUCTCODE = s.PRODUCTCODE AND e.SECTIONCODE = s.SECTIONCODE "
            "LEFT JOIN QEL_FLOOR_SHOW f ON f.NODECODE = s.NODECODE "
            "AND f.SECTIONCODE = s.SECTIONCODE AND f.FLOORNO = s.FLOORNO "
            "LEFT JOIN QEL_ROW_SHOW r ON r.NODECODE = s.NODECODE "
            "AND r.SECTIONCODE = s.SECTIONCODE AND r.FLOORNO = s.FLOORNO AND r.ROWNO = s.ROWNO "
            "WHERE %1 ORDER BY s.PRICELEVEL, s.FLOORNO, s.ROWNO, s.SEATNO")
            .arg(where),
        values);
    return conform(queryPacket(q), seatLayout());
}

} // namespace qel::adapters

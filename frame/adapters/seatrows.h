#pragma once

// The seat rows the seat-map adapters hand out (used by their sources only): one
// layout for a section's seats and for an order's seats, with the names of
// section, floor and row joined in, so that a chosen seat can be shown and
// recorded without asking again.

#include "adaptersupport.h"

#include <QSqlDatabase>
#include <QVariantMap>

namespace qel::adapters {

// SEATCODE, PRODUCTCODE, SECTIONCODE, FLOORNO, ROWNO, SEATNO, STATUS, KIND,
// PRICELEVEL, X, Y, ORDERCODE, SECTIONNAME, FLOORNAME, ROWNAME, and SELECTED
// (always NULL here: the seat map marks the seats it gathers there).
const Layout& seatLayout();

// The seats of QEL_SEAT_SHOW `s` meeting `where` (bound with `values`), by price
// level, floor, row and seat number.
DataPacket seatRows(QSqlDatabase& db, const QString& where, const QVariantMap& values);

} // namespace qel::adapters

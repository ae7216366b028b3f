#pragma once

#include "dataset/datapacket.h"

#include <functional>

namespace qel {

// Work a reader may do while a statement's rows are on their way from the server:
// called with the rows come so far whenever the next one has not arrived, it returns
// whether it did any (if not, the reader waits for the server). It must not throw
// or use the connection. A read that starts again (on a new connection) first calls
// it with an empty packet, of no fields. Only PostgreSQL rows arrive this way; on
// SQLite the rows are there as soon as they are asked for.
using RowsArriving = std::function<bool(const DataPacket& rowsSoFar)>;

} // namespace qel

#pragma once

// The client side of a Set operation: what is worth sending, and whether the
// record about to be sent is complete.

#include <optional>
#include <QString>

namespace qel {

class ClientDataSet;
class Field;

// Whether the change log holds an insert, a delete or an edit that changed a
// value. An edit that was posted without changing anything is not worth a call.
bool hasChangesToSend(const ClientDataSet& dataSet);

// The first field, in field order, that is required and empty in the current
// record (blank text counts as empty).
std::optional<Field> firstEmptyRequiredField(ClientDataSet& dataSet);

} // namespace qel

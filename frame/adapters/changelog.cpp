/*
 * Examines a client dataset before it is sent, comparing logged rows with their originals and
 * scanning the current record for gaps.
 */
#include "changelog.h"

#include "dataset/clientdataset.h"

namespace qel {

bool hasChangesToSend(const ClientDataSet& dataSet) {
    if (dataSet.ChangeCount() == 0)
        return false;
    const ChangeSet delta = dataSet.Delta();
    for (const ChangeRow& row : delta.rows) {
        // One insert, delete or real edit settles the answer; edits whose values equal the
        // originals are passed over.
        if (row.change != RowChange::Modified || row.current != row.original)
            return true;
    }
    return false;
}

std::optional<Field> firstEmptyRequiredField(ClientDataSet& dataSet) {
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        Field field = dataSet.Fields(i);
        if (field.Required() && field.AsString().trimmed().isEmpty())
            return field;
    }
    return std::nullopt;
}

} // namespace qel

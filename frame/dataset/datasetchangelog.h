#pragma once

// The change log of a ClientDataSet (internal): which rows were inserted, modified
// or deleted since the last merge, in what order, and their values as loaded.
// The row states live with the rows (Records); the values as loaded here.

#include "datapacket.h"
#include "datasetrecords.h"

#include <QHash>

namespace qel::detail {

class ChangeLog {
public:
    bool logging() const { return m_logging; }
    void setLogging(bool on) { m_logging = on; }
    void clear() { m_original.clear(); }

    // A posted row: a new one, or one whose values before the edit were `before`.
    void posted(Records& records, int row, bool inserted, const QVariantList& before);
    // Before a delete: true when the row simply goes (never sent, or not logging);
    // otherwise it is kept flagged as deleted.
    bool eraseOnDelete(Records& records, int row);

    int count(const Records& records) const;
    // In the order the changes were made, so a key freed by a delete can be reused.
    // The row under edit counts with its values from before the edit.
    ChangeSet delta(const Records& records, QList<FieldDef> fields, int editRow,
                    const QVariantList& editBackup) const;
    // The current state becomes the loaded one (the caller then drops deleted rows).
    void merge(Records& records);
    // Back to the loaded state: the others get their loaded values, inserted rows are
    // flagged deleted (the caller then drops them).
    void cancel(Records& records);

private:
    bool m_logging = true;
    qint64 m_nextSeq = 1;
    QHash<qint64, QVariantList> m_original; // by row identity
};

} // namespace qel::detail

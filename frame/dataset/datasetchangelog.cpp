/*
 * Tracks the net change of each row since the last merge, and turns it into a change set or undoes
 * it. posted() and eraseOnDelete() give a row a sequence number at its first change and save a
 * loaded row's values under its id. delta(), merge() and cancel() then work from the row states in
 * Records and those saved values. After merge() or cancel() the caller has to drop the rows
 * flagged deleted.
 */
#include "datasetchangelog.h"

#include <algorithm>

namespace qel::detail {

void ChangeLog::posted(Records& records, int row, bool inserted, const QVariantList& before) {
    if (!m_logging)
        return;
    RowInfo& info = records.info(row);
    if (inserted) {
        info.status = RowStatus::Inserted;
        info.changeSeq = m_nextSeq++;
    } else if (info.status == RowStatus::Unchanged) {
        // Edited back to the loaded values still counts as a change.
        info.status = RowStatus::Modified;
        // Only the first edit gets here, so later edits keep the loaded values and the row's place
        // in the order.
        m_original.insert(info.id, before);
        info.changeSeq = m_nextSeq++;
    }
}

bool ChangeLog::eraseOnDelete(Records& records, int row) {
    RowInfo& info = records.info(row);
    if (info.status == RowStatus::Inserted || !m_logging)
        return true;
    // A row already modified keeps the loaded values and the number from its first edit.
    if (info.status == RowStatus::Unchanged) {
        m_original.insert(info.id, records.rowValues(row));
        info.changeSeq = m_nextSeq++;
    }
    info.deleted = true;
    return false;
}

int ChangeLog::count(const Records& records) const {
    int n = 0;
    for (int i = 0; i < records.count(); ++i) {
        const RowInfo& r = records.info(i);
        // The flag is tested too, because a row deleted without an earlier edit keeps the status
        // Unchanged.
        if (r.deleted || r.status != RowStatus::Unchanged)
            ++n;
    }
    return n;
}

ChangeSet ChangeLog::delta(const Records& records, QList<FieldDef> fields, int editRow,
                           const QVariantList& editBackup) const {
    ChangeSet changes;
    changes.fields = std::move(fields);
    std::vector<std::pair<qint64, int>> changed;
    for (int i = 0; i < records.count(); ++i) {
        const RowInfo& r = records.info(i);
        if (r.deleted || r.status != RowStatus::Unchanged)
            changed.emplace_back(r.changeSeq, i);
    }
    // Row 4 modified first, row 2 deleted next and row 0 inserted last give (1, 4), (2, 2), (3, 0)
    // and go out in that order.
    std::sort(changed.begin(), changed.end());
    for (const auto& [seq, i] : changed) {
        const RowInfo& r = records.info(i);
        const QVariantList current = i == editRow ? editBackup : records.rowValues(i);
        ChangeRow c;
        if (r.deleted) {
            c.change = RowChange::Deleted;
            // The values as loaded, even when the row was edited before its delete.
            c.original = m_original.value(r.id);
        } else if (r.status == RowStatus::Inserted) {
            c.change = RowChange::Inserted;
            c.current = current;
        } else {
            c.change = RowChange::Modified;
            c.original = m_original.value(r.id);
            c.current = current;
        }
        changes.rows.append(std::move(c));
    }
    return changes;
}

void ChangeLog::merge(Records& records) {
    for (int i = 0; i < records.count(); ++i) {
        RowInfo& r = records.info(i);
        // The deleted flag stays set, since the caller finds the rows to drop by it.
        r.status = RowStatus::Unchanged;
        r.changeSeq = 0;
    }
    m_original.clear();
}

void ChangeLog::cancel(Records& records) {
    for (int i = 0; i < records.count(); ++i) {
        RowInfo& r = records.info(i);
        // An inserted row has no loaded values to go back to.
        if (r.status == RowStatus::Inserted) {
            r.deleted = true; // dropped below
            continue;
        }
        if (r.deleted || r.status == RowStatus::Modified) {
            records.setRowValues(i, m_original.value(r.id));
            r.deleted = false;
        }
        r.status = RowStatus::Unchanged;
        r.changeSeq = 0;
    }
    m_original.clear();
}

} // namespace qel::detail

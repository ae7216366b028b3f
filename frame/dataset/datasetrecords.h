#pragma once

// The rows of a ClientDataSet (internal), in natural (load) order: the data values in
// a column store shared with the packets made from it until either side changes, the
// calculated values, and each row's identity and change-log state. Deleted rows stay,
// flagged, until the change log is merged, so that cancelling brings them back
// where they were.

#include "columnstore.h"

#include <memory>
#include <QVariantList>
#include <vector>

namespace qel::detail {

enum class RowStatus : quint8 { Unchanged, Inserted, Modified };

struct RowInfo {
    qint64 id = 0;        // bookmark
    qint64 changeSeq = 0; // when the row first entered the change log
    RowStatus status = RowStatus::Unchanged;
    bool deleted = false;
};

class Records {
public:
    Records();

    // The rows of `values`, which has `dataCount` columns (more are dropped, fewer
    // added as NULLs); identities from `nextId` on.
    void load(std::shared_ptr<ColumnStore> values, int dataCount, int calcCount, qint64& nextId);
    void clear();
    void setCalcCount(int calcCount);

    int count() const { return static_cast<int>(m_info.size()); }
    RowInfo& info(int row) { return m_info[row]; }
    const RowInfo& info(int row) const { return m_info[row]; }

    QVariant value(int row, int column) const { return m_values->value(row, column); }
    const ColumnStore& values() const { return *m_values; }
    QVariantList rowValues(int row) const { return m_values->row(row); }
    void setValue(int row, int column, const QVariant& value);
    void setRowValues(int row, const QVariantList& values);

    QVariant calc(int row, int slot) const;
    void setCalc(int row, int slot, const QVariant& value) { m_calc[row][slot] = value; }
    const QVariantList& calcRow(int row) const;
    void setCalcRow(int row, QVariantList values);
    void clearCalc(int row);

    // A new row of NULLs at `at`.
    void insert(int at, qint64 id);
    void erase(int at);
    // Keeps the rows listed, in that order.
    void keep(const std::vector<int>& rows);

    // The values as they are, shared until this dataset changes them.
    std::shared_ptr<const ColumnStore> shared() const { return m_values; }

private:
    void detach();

    std::shared_ptr<ColumnStore> m_values;
    std::vector<RowInfo> m_info;
    std::vector<QVariantList> m_calc; // empty when there are no calculated fields
    int m_calcCount = 0;
};

} // namespace qel::detail

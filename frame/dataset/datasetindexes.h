#pragma once

// The indexes of a ClientDataSet (internal): named orders over one or more fields,
// the order in force, and sorting the visible rows by it.

#include "datasetfields.h"

#include <functional>
#include <QString>
#include <vector>

namespace qel::detail {

struct IndexDef {
    QString name;
    QString fields;
    bool descending = false;
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
};

struct SortKey {
    int field;
    FieldType type;
};

struct SortOrder {
    std::vector<SortKey> keys;
    bool descending = false;
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
};

class Indexes {
public:
    // A row's value of a field (data, calculated or lookup).
    using ValueAt = std::function<QVariant(int row, int field)>;

    // True when it replaced the index in force (which then needs applying again).
    bool add(IndexDef def);
    const IndexDef* find(const QString& name) const;
    // The order of index `name`, or of the fields `fieldNames` when no name is given.
    SortOrder resolve(const FieldLayout& fields, const QString& name,
                      const QString& fieldNames) const;

    // The order in force and what it was set from.
    SortOrder order;
    QString name;
    QString fieldNames;

    // Strict order: index keys, then natural position, so sorting is stable and a
    // binary search finds a posted row's one place.
    bool less(int a, int b, const ValueAt& read) const;
    void sort(std::vector<int>& view, int rowCount, const ValueAt& read) const;

private:
    std::vector<IndexDef> m_defs;
};

} // namespace qel::detail

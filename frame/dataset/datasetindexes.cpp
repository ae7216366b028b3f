/*
 * Keeps named index definitions, turns an index name or a field list into a SortOrder, and orders
 * row numbers by it. resolve() only returns an order; sort() and less() work from the member
 * `order`, which has to be set before them. sort() reads the keys into columns once, while less()
 * reads the values of both rows on each call, so a change to how keys rank has to be made on both
 * paths.
 */
#include "datasetindexes.h"

#include "core/errors.h"
#include "fieldvalue.h"

#include <algorithm>

namespace qel::detail {

namespace {

// Sort keys read once per row rather than once per comparison: numbers and times as
// numbers, texts as shared strings.
struct KeyColumn {
    // These vectors are indexed by row number, not by position in the view, so the comparator can
    // use view entries directly. Only one of the three value vectors gets a size, and
    // compareKeys() picks it by testing which is not empty.
    std::vector<quint8> isNull;
    std::vector<qint64> whole; // Integer, Boolean, DateTime (wall-clock ms)
    std::vector<double> real;  // Float
    std::vector<QString> text; // String, Memo
};

KeyColumn readKeyColumn(const SortKey& key, const std::vector<int>& view, int rowCount,
                        const Indexes::ValueAt& read) {
    KeyColumn k;
    const size_t n = static_cast<size_t>(rowCount);
    // Rows start out as null, so null values and rows outside the view need no write.
    k.isNull.assign(n, 1);
    if (isTextType(key.type))
        k.text.resize(n);
    else if (key.type == FieldType::Float)
        k.real.resize(n);
    else
        k.whole.resize(n);
    for (const int row : view) {
        const QVariant v = read(row, key.field);
        if (isNullValue(v))
            continue;
        k.isNull[row] = 0;
        switch (key.type) {
        case FieldType::String:
        case FieldType::Memo:
            k.text[row] = valueText(v);
            break;
        case FieldType::Float:
            k.real[row] = valueFloat(v);
            break;
        case FieldType::Integer:
            k.whole[row] = valueInteger(v);
            break;
        case FieldType::Boolean:
            k.whole[row] = valueBoolean(v) ? 1 : 0;
            break;
        case FieldType::DateTime: {
            const QDateTime dt = valueDateTime(v);
            // An invalid date ranks as a null.
            if (dt.isValid())
                k.whole[row] = wallClockMsecs(dt);
            else
                k.isNull[row] = 1;
            break;
        }
        // A dataset value has no sort key: non-null ones tie at 0 and the next key or the row
        // number decides.
        case FieldType::Dataset:
            break;
        }
    }
    return k;
}

int compareKeys(const KeyColumn& k, int a, int b, Qt::CaseSensitivity cs) {
    // Nulls come first here; a descending order flips the sign in the caller, which puts them
    // last.
    if (k.isNull[a] || k.isNull[b])
        return k.isNull[a] == k.isNull[b] ? 0 : (k.isNull[a] ? -1 : 1);
    if (!k.text.empty())
        return QString::compare(k.text[a], k.text[b], cs);
    if (!k.real.empty())
        return k.real[a] < k.real[b] ? -1 : (k.real[b] < k.real[a] ? 1 : 0);
    return k.whole[a] < k.whole[b] ? -1 : (k.whole[b] < k.whole[a] ? 1 : 0);
}

} // namespace

bool Indexes::add(IndexDef def) {
    for (IndexDef& existing : m_defs) {
        if (existing.name.compare(def.name, Qt::CaseInsensitive) == 0) {
            // The definition is replaced in place, but `order` still holds the old keys.
            existing = std::move(def);
            return name.compare(existing.name, Qt::CaseInsensitive) == 0;
        }
    }
    m_defs.push_back(std::move(def));
    return false;
}

// The pointer leads into m_defs, so a later add() can overwrite or invalidate it.
const IndexDef* Indexes::find(const QString& indexName) const {
    for (const IndexDef& def : m_defs) {
        if (def.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return &def;
    }
    return nullptr;
}

SortOrder Indexes::resolve(const FieldLayout& fields, const QString& indexName,
                           const QString& names) const {
    SortOrder result;
    QString keys = names;
    // A given index name wins; `names` is then ignored.
    if (!indexName.isEmpty()) {
        const IndexDef* def = find(indexName);
        if (!def)
            throw Error(QStringLiteral("索引“%1”不存在").arg(indexName));
        keys = def->fields;
        result.descending = def->descending;
        result.cs = def->cs;
    }
    for (const QString& f : splitNames(keys)) {
        const int i = fields.indexOf(f);
        if (i < 0)
            throw Error(QStringLiteral("索引字段“%1”不存在").arg(f));
        result.keys.push_back(SortKey{i, fields.at(i).def.type});
    }
    return result;
}

bool Indexes::less(int a, int b, const ValueAt& read) const {
    for (const SortKey& k : order.keys) {
        const int c = compareValues(read(a, k.field), read(b, k.field), k.type, order.cs);
        if (c != 0)
            return order.descending ? c > 0 : c < 0;
    }
    return a < b;
}

void Indexes::sort(std::vector<int>& view, int rowCount, const ValueAt& read) const {
    if (order.keys.empty()) {
        std::sort(view.begin(), view.end());
        return;
    }
    std::vector<KeyColumn> columns;
    columns.reserve(order.keys.size());
    for (const SortKey& key : order.keys)
        columns.push_back(readKeyColumn(key, view, rowCount, read));
    std::sort(view.begin(), view.end(), [this, &columns](int a, int b) {
        for (const KeyColumn& k : columns) {
            const int c = compareKeys(k, a, b, order.cs);
            if (c != 0)
                return order.descending ? c > 0 : c < 0;
        }
        // Descending does not flip this tie-break: rows 3 and 7 with equal keys stay 3, 7 either
        // way.
        return a < b;
    });
}

} // namespace qel::detail

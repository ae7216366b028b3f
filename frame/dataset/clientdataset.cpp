#include "clientdataset.h"

#include "core/errors.h"
#include "fieldvalue.h"
#include "filterexpression.h"

#include <algorithm>
#include <map>
#include <QHash>
#include <QPointer>
#include <type_traits>
#include <vector>

namespace qel {

using detail::FilterExpression;

namespace {

enum class FieldKind { Data, Calculated, Lookup };
enum class RowStatus : quint8 { Unchanged, Inserted, Modified };
enum class Access { Cursor, Calc, Filter };

// One row in natural (load) order. Deleted rows stay, flagged, until the change log
// is merged, so that cancelling brings them back where they were.
struct Row {
    QVariantList values;   // data fields
    QVariantList calc;     // calculated fields; empty when there are none
    QVariantList original; // values as loaded, for modified and deleted rows
    qint64 id = 0;         // bookmark
    qint64 changeSeq = 0;  // when the row first entered the change log
    RowStatus status = RowStatus::Unchanged;
    bool deleted = false;
};

struct ExtraField {
    FieldDef def;
    FieldKind kind = FieldKind::Calculated;
    QPointer<ClientDataSet> lookupSet;
    QString lookupKeyFields;
    QString keyFields;
    QString resultField;
};

struct FieldInfo {
    FieldDef def;
    FieldKind kind = FieldKind::Data;
    int slot = 0;                // data: value position; calculated: calc position; lookup: extra
    std::vector<int> lookupKeys; // this dataset's key fields of a lookup field
};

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

// Field properties set by CreateDataSet or the Field setters, kept when SetData later
// brings a field of the same name (like the original runtime's persistent fields).
struct FieldOverride {
    std::optional<QString> label;
    std::optional<bool> visible;
    std::optional<bool> readOnly;
    std::optional<bool> required;
};

QString nameKey(const QString& name) {
    return name.toLower();
}

QStringList splitNames(const QString& names) {
    QStringList result;
    for (const QString& part : names.split(u';')) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            result.append(t);
    }
    return result;
}

[[noreturn]] void throwNoField(const QString& name) {
    throw Error(QStringLiteral("字段“%1”不存在").arg(name));
}

} // namespace

struct ClientDataSet::Private {
    explicit Private(ClientDataSet* owner) : q(owner) {}

    ClientDataSet* q;
    bool active = false;

    // fields
    QList<FieldDef> dataDefs; // as loaded
    std::vector<ExtraField> extras;
    std::vector<FieldInfo> fields;
    QHash<QString, int> fieldByName;
    QHash<QString, FieldOverride> overrides;
    int dataCount = 0;
    int calcCount = 0;
    std::function<void(ClientDataSet&)> onCalc;

    // rows and cursor
    std::vector<Row> rows;
    std::vector<int> view; // visible rows (storage positions) in the current order
    int cur = -1;
    bool bof = true;
    bool eof = true;
    qint64 nextId = 1;
    qint64 nextSeq = 1;
    int lastSignalledCur = -2;

    // editing
    DataSetState state = DataSetState::Inactive;
    bool readOnly = false;
    bool logChanges = true;
    int editRow = -1;
    QVariantList editBackup;
    QVariantList editCalcBackup;
    bool editModified = false;
    ClientDataSet::Bookmark returnAfterCancel = 0;
    Access access = Access::Cursor;
    int accessRowIndex = -1;

    // filter and order
    QString filterText;
    std::unique_ptr<FilterExpression> filter;
    bool filterBound = false;
    bool filtered = false;
    std::function<bool(ClientDataSet&)> onFilterRecord;
    std::vector<IndexDef> indexes;
    QString indexName;
    QString indexFieldNames;
    SortOrder order;

    // nested detail datasets, by lower-case field name
    std::map<QString, QPointer<ClientDataSet>> nested;
    qint64 nestedRowId = -1;

    struct AccessGuard {
        AccessGuard(Private* p, Access a, int row)
            : d(p), previous(p->access), previousRow(p->accessRowIndex) {
            d->access = a;
            d->accessRowIndex = row;
        }
        ~AccessGuard() {
            d->access = previous;
            d->accessRowIndex = previousRow;
        }
        Private* d;
        Access previous;
        int previousRow;
    };

    // --- fields ------------------------------------------------------------
    static void applyOverride(FieldDef& def, const FieldOverride& o) {
        if (o.label)
            def.displayLabel = *o.label;
        if (o.visible)
            def.visible = *o.visible;
        if (o.readOnly)
            def.readOnly = *o.readOnly;
        if (o.required)
            def.required = *o.required;
    }

    void rebuildFields() {
        std::vector<FieldInfo> next;
        next.reserve(dataDefs.size() + extras.size());
        for (int i = 0; i < dataDefs.size(); ++i)
            next.push_back(FieldInfo{dataDefs.at(i), FieldKind::Data, i, {}});
        calcCount = 0;
        for (int i = 0; i < static_cast<int>(extras.size()); ++i) {
            const ExtraField& e = extras[i];
            const int slot = e.kind == FieldKind::Calculated ? calcCount++ : i;
            next.push_back(FieldInfo{e.def, e.kind, slot, {}});
        }
        fields = std::move(next);
        dataCount = static_cast<int>(dataDefs.size());
        fieldByName.clear();
        for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
            FieldInfo& f = fields[i];
            const auto o = overrides.constFind(nameKey(f.def.name));
            if (o != overrides.constEnd())
                applyOverride(f.def, *o);
            // Of two columns with one name (a join), the first is the one found.
            if (!fieldByName.contains(nameKey(f.def.name)))
                fieldByName.insert(nameKey(f.def.name), i);
        }
        for (FieldInfo& f : fields) {
            if (f.kind != FieldKind::Lookup)
                continue;
            for (const QString& name : splitNames(extras[f.slot].keyFields))
                f.lookupKeys.push_back(indexOf(name));
        }
    }

    int indexOf(const QString& name) const { return fieldByName.value(nameKey(name), -1); }

    int requireField(const QString& name) const {
        const int i = indexOf(name);
        if (i < 0)
            throwNoField(name);
        return i;
    }

    std::vector<int> requireFields(const QString& names) const {
        std::vector<int> result;
        for (const QString& name : splitNames(names))
            result.push_back(requireField(name));
        return result;
    }

    QList<FieldDef> dataFieldDefs() const {
        QList<FieldDef> defs;
        defs.reserve(dataCount);
        for (int i = 0; i < dataCount; ++i)
            defs.append(fields[i].def);
        return defs;
    }

    FilterExpression::FieldResolver resolver() const {
        return [this](const QString& name) -> std::optional<FilterExpression::BoundField> {
            const int i = indexOf(name);
            if (i < 0)
                return std::nullopt;
            return FilterExpression::BoundField{i, fields[i].def.type};
        };
    }

    // --- values ------------------------------------------------------------
    int cursorRow() const { return cur >= 0 ? view[cur] : -1; }
    int accessRow() const { return access == Access::Cursor ? cursorRow() : accessRowIndex; }
    qint64 currentId() const { return cur >= 0 ? rows[view[cur]].id : 0; }
    bool isPendingInsert(int row) const { return state == DataSetState::Insert && row == editRow; }

    QVariant valueAt(int row, int field) const {
        if (row < 0 || field < 0 || field >= static_cast<int>(fields.size()))
            return {};
        const FieldInfo& f = fields[field];
        switch (f.kind) {
        case FieldKind::Data:
            return rows[row].values.value(f.slot);
        case FieldKind::Calculated:
            return rows[row].calc.value(f.slot);
        case FieldKind::Lookup:
            return lookupValue(row, f);
        }
        return {};
    }

    QVariant lookupValue(int row, const FieldInfo& f) const {
        const ExtraField& e = extras[f.slot];
        if (!e.lookupSet || !e.lookupSet->Active())
            return {};
        QVariantList keys;
        for (const int k : f.lookupKeys) {
            if (k < 0)
                return {};
            keys.append(valueAt(row, k));
        }
        try {
            return e.lookupSet->Lookup(e.lookupKeyFields, keys, e.resultField);
        } catch (const Error&) {
            return {}; // the lookup dataset does not hold those fields (yet)
        }
    }

    bool rowMatches(int row, const std::vector<int>& keys, const QVariantList& values,
                    Qt::CaseSensitivity cs) const {
        for (size_t j = 0; j < keys.size(); ++j) {
            if (!detail::valueMatches(valueAt(row, keys[j]), fields[keys[j]].def.type,
                                      values.at(static_cast<int>(j)), cs))
                return false;
        }
        return true;
    }

    int findVisible(const QString& fieldNames, const QVariantList& values,
                    Qt::CaseSensitivity cs) const {
        const std::vector<int> keys = requireFields(fieldNames);
        if (keys.empty() || static_cast<int>(keys.size()) != values.size())
            throw Error(QStringLiteral("查找的字段“%1”与值的个数不符").arg(fieldNames));
        for (int pos = 0; pos < static_cast<int>(view.size()); ++pos) {
            if (rowMatches(view[pos], keys, values, cs))
                return pos;
        }
        return -1;
    }

    // --- filter and order ----------------------------------------------------
    bool passesFilter(int row) {
        if (!filtered)
            return true;
        if (filter && filterBound &&
            !filter->matches([this, row](int f) { return valueAt(row, f); }))
            return false;
        if (onFilterRecord) {
            AccessGuard guard(this, Access::Filter, row);
            if (!onFilterRecord(*q))
                return false;
        }
        return true;
    }

    SortOrder resolveOrder(const QString& name, const QString& fieldNames) const {
        SortOrder result;
        QString names = fieldNames;
        if (!name.isEmpty()) {
            const IndexDef* def = findIndex(name);
            if (!def)
                throw Error(QStringLiteral("索引“%1”不存在").arg(name));
            names = def->fields;
            result.descending = def->descending;
            result.cs = def->cs;
        }
        for (const QString& f : splitNames(names)) {
            const int i = indexOf(f);
            if (i < 0)
                throw Error(QStringLiteral("索引字段“%1”不存在").arg(f));
            result.keys.push_back(SortKey{i, fields[i].def.type});
        }
        return result;
    }

    const IndexDef* findIndex(const QString& name) const {
        for (const IndexDef& def : indexes) {
            if (def.name.compare(name, Qt::CaseInsensitive) == 0)
                return &def;
        }
        return nullptr;
    }

    // Strict order: index keys, then natural position, so sorting is stable and a
    // binary search finds a posted row's one place.
    bool rowLess(int a, int b) const {
        for (const SortKey& k : order.keys) {
            const FieldInfo& f = fields[k.field];
            const int c = f.kind == FieldKind::Data
                              ? detail::compareValues(rows[a].values.at(f.slot),
                                                      rows[b].values.at(f.slot), k.type, order.cs)
                              : detail::compareValues(valueAt(a, k.field), valueAt(b, k.field),
                                                      k.type, order.cs);
            if (c != 0)
                return order.descending ? c > 0 : c < 0;
        }
        return a < b;
    }

    // Sort keys read once per row rather than once per comparison: numbers and
    // times as numbers, texts as shared strings.
    struct KeyColumn {
        FieldType type = FieldType::String;
        std::vector<quint8> isNull;
        std::vector<qint64> whole; // Integer, Boolean, DateTime (wall-clock ms)
        std::vector<double> real;  // Float
        std::vector<QString> text; // String, Memo
    };

    KeyColumn readKeyColumn(const SortKey& key) const {
        KeyColumn k;
        k.type = key.type;
        const size_t n = rows.size();
        k.isNull.assign(n, 1);
        const bool isText = detail::isTextType(key.type);
        if (isText)
            k.text.resize(n);
        else if (key.type == FieldType::Float)
            k.real.resize(n);
        else
            k.whole.resize(n);
        const FieldInfo& f = fields[key.field];
        QVariant computed;
        for (const int row : view) {
            if (f.kind != FieldKind::Data)
                computed = valueAt(row, key.field);
            const QVariant& v = f.kind == FieldKind::Data ? rows[row].values.at(f.slot) : computed;
            if (detail::isNullValue(v))
                continue;
            k.isNull[row] = 0;
            switch (key.type) {
            case FieldType::String:
            case FieldType::Memo:
                k.text[row] = detail::valueText(v);
                break;
            case FieldType::Float:
                k.real[row] = detail::valueFloat(v);
                break;
            case FieldType::Integer:
                k.whole[row] = detail::valueInteger(v);
                break;
            case FieldType::Boolean:
                k.whole[row] = detail::valueBoolean(v) ? 1 : 0;
                break;
            case FieldType::DateTime: {
                const QDateTime dt = detail::valueDateTime(v);
                if (dt.isValid())
                    k.whole[row] = detail::wallClockMsecs(dt);
                else
                    k.isNull[row] = 1;
                break;
            }
            case FieldType::Dataset:
                break;
            }
        }
        return k;
    }

    static int compareKeys(const KeyColumn& k, int a, int b, Qt::CaseSensitivity cs) {
        if (k.isNull[a] || k.isNull[b])
            return k.isNull[a] == k.isNull[b] ? 0 : (k.isNull[a] ? -1 : 1);
        if (!k.text.empty())
            return QString::compare(k.text[a], k.text[b], cs);
        if (!k.real.empty())
            return k.real[a] < k.real[b] ? -1 : (k.real[b] < k.real[a] ? 1 : 0);
        return k.whole[a] < k.whole[b] ? -1 : (k.whole[b] < k.whole[a] ? 1 : 0);
    }

    void sortView() {
        if (order.keys.empty()) {
            std::sort(view.begin(), view.end());
            return;
        }
        std::vector<KeyColumn> columns;
        columns.reserve(order.keys.size());
        for (const SortKey& key : order.keys)
            columns.push_back(readKeyColumn(key));
        std::sort(view.begin(), view.end(), [this, &columns](int a, int b) {
            for (const KeyColumn& k : columns) {
                const int c = compareKeys(k, a, b, order.cs);
                if (c != 0)
                    return order.descending ? c > 0 : c < 0;
            }
            return a < b;
        });
    }

    void rebuildView() {
        view.clear();
        view.reserve(rows.size());
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            if (!rows[i].deleted && passesFilter(i))
                view.push_back(i);
        }
        sortView();
    }

    int viewPosOf(int row) const {
        const auto it = std::find(view.begin(), view.end(), row);
        return it == view.end() ? -1 : static_cast<int>(it - view.begin());
    }

    void insertStorageRow(int at, Row row) {
        rows.insert(rows.begin() + at, std::move(row));
        for (int& v : view) {
            if (v >= at)
                ++v;
        }
    }

    void eraseStorageRow(int at) {
        rows.erase(rows.begin() + at);
        for (int& v : view) {
            if (v > at)
                --v;
        }
    }

    void compactStorage() {
        std::vector<int> remap(rows.size(), -1);
        int w = 0;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            if (rows[i].deleted)
                continue;
            remap[i] = w;
            if (w != i)
                rows[w] = std::move(rows[i]);
            ++w;
        }
        rows.erase(rows.begin() + w, rows.end());
        for (int& v : view)
            v = remap[v];
        if (editRow >= 0)
            editRow = remap[editRow];
    }

    // --- cursor ------------------------------------------------------------
    void setCursorAt(int pos) {
        if (view.empty()) {
            cur = -1;
            bof = eof = true;
            return;
        }
        cur = std::clamp(pos, 0, static_cast<int>(view.size()) - 1);
        bof = eof = false;
    }

    void restoreCursor(qint64 id) {
        for (int pos = 0; pos < static_cast<int>(view.size()); ++pos) {
            if (rows[view[pos]].id == id) {
                setCursorAt(pos);
                return;
            }
        }
        setCursorAt(0);
        bof = true;
    }

    void notifyMoved(bool forceSignal, bool forceNested = false) {
        if (forceSignal || cur != lastSignalledCur) {
            lastSignalledCur = cur;
            emit q->currentChanged(cur);
        }
        refreshNested(forceNested);
    }

    // --- nested datasets -------------------------------------------------------
    void refreshNested(bool force) {
        if (nested.empty())
            return;
        const qint64 id = currentId();
        if (!force && id == nestedRowId)
            return;
        nestedRowId = id;
        for (auto& [name, detailSet] : nested) {
            if (detailSet)
                loadNested(name, detailSet);
        }
    }

    void loadNested(const QString& name, ClientDataSet* detailSet) {
        const int f = indexOf(name);
        const int row = cursorRow();
        const QVariant v = (f >= 0 && row >= 0) ? valueAt(row, f) : QVariant();
        if (v.metaType() == QMetaType::fromType<DataPacket>()) {
            DataPacket packet = v.value<DataPacket>();
            if (!packet.isNull()) {
                detailSet->d->load(std::move(packet.fields), std::move(packet.rows));
                return;
            }
        }
        // No detail rows here: keep the detail's fields so that it stays usable.
        if (detailSet->Active())
            detailSet->d->load(detailSet->d->dataFieldDefs(), QList<QVariantList>());
    }

    // --- editing -------------------------------------------------------------
    void requireActive() const {
        if (!active)
            throw Error(QStringLiteral("数据集未打开"));
    }

    void requireWritable() const {
        requireActive();
        if (readOnly)
            throw Error(QStringLiteral("数据集是只读的，不能修改"));
    }

    bool editing() const { return state == DataSetState::Edit || state == DataSetState::Insert; }

    // Before moving or reordering: a changed record is posted, an untouched one dropped.
    void checkBrowseMode() {
        if (!editing())
            return;
        if (editModified)
            q->Post();
        else
            q->Cancel();
    }

    void setState(DataSetState s) {
        if (state == s)
            return;
        state = s;
        emit q->stateChanged(s);
    }

    void writeField(int field, const QVariant& value) {
        const FieldInfo& f = fields[field];
        if (access == Access::Calc) {
            if (f.kind != FieldKind::Calculated)
                throw Error(QStringLiteral("计算字段的计算中只能修改计算字段，不能修改“%1”")
                                .arg(f.def.label()));
            rows[accessRowIndex].calc[f.slot] = detail::convertForField(value, f.def);
            return;
        }
        if (access == Access::Filter)
            throw Error(QStringLiteral("过滤时不能修改字段“%1”").arg(f.def.label()));
        if (!editing())
            throw Error(
                QStringLiteral("数据集不在编辑或插入状态，不能修改字段“%1”").arg(f.def.label()));
        if (f.def.readOnly || f.kind == FieldKind::Lookup)
            throw Error(QStringLiteral("字段“%1”是只读的").arg(f.def.label()));
        QVariant converted = detail::convertForField(value, f.def);
        Row& row = rows[editRow];
        if (f.kind == FieldKind::Data)
            row.values[f.slot] = std::move(converted);
        else
            row.calc[f.slot] = std::move(converted);
        editModified = true;
        emit q->rowChanged(cur);
    }

    void recalcRow(int row) {
        if (!onCalc || calcCount == 0)
            return;
        Row& r = rows[row];
        r.calc = QVariantList(calcCount);
        AccessGuard guard(this, Access::Calc, row);
        onCalc(*q);
    }

    void recalcAll() {
        if (!onCalc || calcCount == 0)
            return;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            recalcRow(i);
    }

    void beginInsert(int viewPos, int storagePos) {
        returnAfterCancel = currentId();
        Row row;
        row.values = QVariantList(dataCount);
        if (calcCount > 0)
            row.calc = QVariantList(calcCount);
        row.id = nextId++;
        insertStorageRow(storagePos, std::move(row));
        view.insert(view.begin() + viewPos, storagePos);
        editRow = storagePos;
        editBackup.clear();
        editCalcBackup.clear();
        editModified = false;
        state = DataSetState::Insert;
        setCursorAt(viewPos);
        emit q->rowInserted(viewPos);
        emit q->stateChanged(state);
        notifyMoved(false, true);
    }

    // A posted row takes its place in the order, or leaves the view when the filter
    // no longer accepts it. Signals are sent against a consistent view each time.
    void placeAfterPost(int row) {
        const int pos = viewPosOf(row);
        if (pos < 0)
            return;
        if (!passesFilter(row)) {
            view.erase(view.begin() + pos);
            setCursorAt(pos);
            emit q->rowRemoved(pos);
            return;
        }
        if (order.keys.empty()) {
            emit q->rowChanged(pos);
            return;
        }
        view.erase(view.begin() + pos);
        const auto it = std::lower_bound(view.begin(), view.end(), row,
                                         [this](int a, int b) { return rowLess(a, b); });
        const int newPos = static_cast<int>(it - view.begin());
        if (newPos == pos) {
            view.insert(it, row);
            emit q->rowChanged(pos);
            return;
        }
        setCursorAt(std::min(pos, static_cast<int>(view.size()) - 1));
        emit q->rowRemoved(pos);
        view.insert(view.begin() + newPos, row);
        setCursorAt(newPos);
        emit q->rowInserted(newPos);
    }

    void discardEdit() {
        if (state == DataSetState::Insert) {
            const int pos = viewPosOf(editRow);
            if (pos >= 0)
                view.erase(view.begin() + pos);
            eraseStorageRow(editRow);
        } else if (state == DataSetState::Edit) {
            rows[editRow].values = editBackup;
            rows[editRow].calc = editCalcBackup;
        }
        editRow = -1;
        editBackup.clear();
        editCalcBackup.clear();
        editModified = false;
    }

    // --- content ---------------------------------------------------------------
    template <typename RowList> void load(QList<FieldDef> defs, RowList&& packetRows) {
        const bool wasEditing = editing();
        if (wasEditing)
            discardEdit();
        dataDefs = std::move(defs);
        rebuildFields();
        rows.clear();
        rows.reserve(packetRows.size());
        for (auto& packetRow : packetRows) {
            Row row;
            if constexpr (std::is_lvalue_reference_v<RowList>)
                row.values = packetRow;
            else
                row.values = std::move(packetRow);
            if (row.values.size() != dataCount)
                row.values.resize(dataCount);
            if (calcCount > 0)
                row.calc = QVariantList(calcCount);
            row.id = nextId++;
            rows.push_back(std::move(row));
        }
        active = true;
        recalcAll();

        QString problem;
        filterBound = false;
        if (filter) {
            try {
                filter->bind(resolver());
                filterBound = true;
            } catch (const Error& e) {
                if (filtered)
                    problem = e.message();
            }
        }
        try {
            order = resolveOrder(indexName, indexFieldNames);
        } catch (const Error& e) {
            order = SortOrder();
            problem = e.message();
        }
        rebuildView();
        setCursorAt(0);
        bof = true;
        const DataSetState before = state;
        state = DataSetState::Browse;
        emit q->dataReset();
        if (before != state)
            emit q->stateChanged(state);
        notifyMoved(true, true);
        if (!problem.isEmpty())
            throw Error(problem);
    }

    void reorderKeepingCurrent() {
        const qint64 keep = currentId();
        sortView();
        restoreCursor(keep);
        emit q->dataReset();
        notifyMoved(true);
    }

    void refilter() {
        rebuildView();
        setCursorAt(0);
        bof = true;
        emit q->dataReset();
        notifyMoved(true);
    }
};

// --- Field -----------------------------------------------------------------------

const QString& Field::FieldName() const {
    return m_owner->d->fields[m_index].def.name;
}
FieldType Field::DataType() const {
    return m_owner->d->fields[m_index].def.type;
}
int Field::Size() const {
    return m_owner->d->fields[m_index].def.size;
}
int Field::Index() const {
    return m_index;
}
bool Field::IsCalculated() const {
    return m_owner->d->fields[m_index].kind == FieldKind::Calculated;
}
bool Field::IsLookup() const {
    return m_owner->d->fields[m_index].kind == FieldKind::Lookup;
}

QString Field::DisplayLabel() const {
    return m_owner->d->fields[m_index].def.label();
}

void Field::SetDisplayLabel(const QString& label) {
    FieldDef& def = m_owner->d->fields[m_index].def;
    def.displayLabel = label;
    m_owner->d->overrides[nameKey(def.name)].label = label;
    emit m_owner->dataReset();
}

bool Field::Visible() const {
    return m_owner->d->fields[m_index].def.visible;
}

void Field::SetVisible(bool visible) {
    FieldDef& def = m_owner->d->fields[m_index].def;
    def.visible = visible;
    m_owner->d->overrides[nameKey(def.name)].visible = visible;
    emit m_owner->dataReset();
}

bool Field::ReadOnly() const {
    return m_owner->d->fields[m_index].def.readOnly;
}

void Field::SetReadOnly(bool readOnly) {
    FieldDef& def = m_owner->d->fields[m_index].def;
    def.readOnly = readOnly;
    m_owner->d->overrides[nameKey(def.name)].readOnly = readOnly;
}

bool Field::Required() const {
    return m_owner->d->fields[m_index].def.required;
}

void Field::SetRequired(bool required) {
    FieldDef& def = m_owner->d->fields[m_index].def;
    def.required = required;
    m_owner->d->overrides[nameKey(def.name)].required = required;
}

QVariant Field::Value() const {
    const auto& d = m_owner->d;
    return d->valueAt(d->accessRow(), m_index);
}

void Field::SetValue(const QVariant& value) {
    m_owner->d->writeField(m_index, value);
}

bool Field::IsNull() const {
    const QVariant v = Value();
    return detail::isNullValue(v) || (detail::isTextType(DataType()) && v.toString().isEmpty());
}

void Field::Clear() {
    SetValue(QVariant());
}

QString Field::AsString() const {
    return detail::valueText(Value());
}
void Field::SetAsString(const QString& value) {
    SetValue(value);
}
qint64 Field::AsInteger() const {
    return detail::valueInteger(Value());
}
void Field::SetAsInteger(qint64 value) {
    SetValue(QVariant::fromValue(value));
}
double Field::AsFloat() const {
    return detail::valueFloat(Value());
}
void Field::SetAsFloat(double value) {
    SetValue(value);
}
QDateTime Field::AsDateTime() const {
    return detail::valueDateTime(Value());
}

void Field::SetAsDateTime(const QDateTime& value) {
    SetValue(value.isValid() ? QVariant(value) : QVariant());
}

bool Field::AsBoolean() const {
    return detail::valueBoolean(Value());
}
void Field::SetAsBoolean(bool value) {
    SetValue(value);
}

// The detail dataset is read-only: no caller edits detail rows through the master.
ClientDataSet* Field::NestedDataSet() const {
    auto& d = m_owner->d;
    const FieldInfo& f = d->fields[m_index];
    if (f.def.type != FieldType::Dataset)
        throw Error(QStringLiteral("字段“%1”不是数据集字段").arg(f.def.label()));
    const QString key = nameKey(f.def.name);
    QPointer<ClientDataSet>& detailSet = d->nested[key];
    if (!detailSet) {
        detailSet = new ClientDataSet(m_owner);
        detailSet->SetReadOnly(true);
        d->loadNested(key, detailSet);
    }
    return detailSet;
}

// --- ClientDataSet -----------------------------------------------------------------

ClientDataSet::ClientDataSet(QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this)) {}

ClientDataSet::~ClientDataSet() = default;

void ClientDataSet::SetData(const DataPacket& packet) {
    d->load(packet.fields, packet.rows);
}

void ClientDataSet::SetData(DataPacket&& packet) {
    d->load(std::move(packet.fields), std::move(packet.rows));
}

DataPacket ClientDataSet::Data() const {
    DataPacket packet;
    packet.fields = d->dataFieldDefs();
    packet.rows.reserve(static_cast<qsizetype>(d->rows.size()));
    for (int i = 0; i < static_cast<int>(d->rows.size()); ++i) {
        const Row& row = d->rows[i];
        if (row.deleted || d->isPendingInsert(i))
            continue;
        const bool underEdit = d->state == DataSetState::Edit && i == d->editRow;
        packet.rows.append(underEdit ? d->editBackup : row.values);
    }
    return packet;
}

void ClientDataSet::CreateDataSet(const QList<FieldDef>& fields) {
    for (const FieldDef& def : fields) {
        FieldOverride& o = d->overrides[nameKey(def.name)];
        o.label = def.displayLabel;
        o.visible = def.visible;
        o.readOnly = def.readOnly;
        o.required = def.required;
    }
    d->load(fields, QList<QVariantList>());
}

void ClientDataSet::Close() {
    if (!d->active)
        return;
    if (d->editing())
        d->discardEdit();
    d->rows.clear();
    d->view.clear();
    d->dataDefs.clear();
    d->rebuildFields();
    d->active = false;
    d->setCursorAt(-1);
    d->state = DataSetState::Inactive;
    emit dataReset();
    emit stateChanged(d->state);
    d->notifyMoved(true, true);
}

bool ClientDataSet::Active() const {
    return d->active;
}

int ClientDataSet::FieldCount() const {
    return static_cast<int>(d->fields.size());
}

Field ClientDataSet::Fields(int index) {
    if (index < 0 || index >= FieldCount())
        throw Error(QStringLiteral("字段序号 %1 超出范围").arg(index));
    return Field(this, index);
}

Field ClientDataSet::FieldByName(const QString& name) {
    return Field(this, d->requireField(name));
}

std::optional<Field> ClientDataSet::FindField(const QString& name) {
    const int i = d->indexOf(name);
    if (i < 0)
        return std::nullopt;
    return Field(this, i);
}

QStringList ClientDataSet::FieldNames() const {
    QStringList names;
    for (const FieldInfo& f : d->fields)
        names.append(f.def.name);
    return names;
}

const FieldDef& ClientDataSet::FieldDefAt(int index) const {
    return d->fields.at(index).def;
}

void ClientDataSet::AddCalculatedField(const FieldDef& def) {
    if (d->indexOf(def.name) >= 0)
        throw Error(QStringLiteral("字段“%1”已存在").arg(def.name));
    ExtraField e;
    e.def = def;
    e.kind = FieldKind::Calculated;
    d->extras.push_back(std::move(e));
    d->rebuildFields();
    if (!d->active)
        return;
    for (Row& row : d->rows)
        row.calc.resize(d->calcCount);
    if (d->editing())
        d->editCalcBackup.resize(d->calcCount);
    d->recalcAll();
    emit dataReset();
}

void ClientDataSet::SetOnCalcFields(std::function<void(ClientDataSet&)> calc) {
    d->onCalc = std::move(calc);
    if (d->active && d->calcCount > 0) {
        d->recalcAll();
        emit dataReset();
    }
}

void ClientDataSet::AddLookupField(const FieldDef& def, ClientDataSet* lookupSet,
                                   const QString& lookupKeyFields, const QString& keyFields,
                                   const QString& resultField) {
    if (d->indexOf(def.name) >= 0)
        throw Error(QStringLiteral("字段“%1”已存在").arg(def.name));
    ExtraField e;
    e.def = def;
    e.kind = FieldKind::Lookup;
    e.lookupSet = lookupSet;
    e.lookupKeyFields = lookupKeyFields;
    e.keyFields = keyFields;
    e.resultField = resultField;
    d->extras.push_back(std::move(e));
    d->rebuildFields();
    if (d->active)
        emit dataReset();
}

QVariant ClientDataSet::ValueAt(int visibleRow, int fieldIndex) const {
    if (visibleRow < 0 || visibleRow >= static_cast<int>(d->view.size()))
        return {};
    return d->valueAt(d->view[visibleRow], fieldIndex);
}

QString ClientDataSet::DisplayText(int visibleRow, int fieldIndex) const {
    return detail::valueText(ValueAt(visibleRow, fieldIndex));
}

int ClientDataSet::RecordCount() const {
    return static_cast<int>(d->view.size());
}

int ClientDataSet::RecNo() const {
    return d->cur + 1;
}

void ClientDataSet::SetRecNo(int recNo) {
    d->requireActive();
    d->checkBrowseMode();
    if (d->view.empty())
        return;
    d->setCursorAt(recNo - 1);
    d->notifyMoved(false);
}

void ClientDataSet::First() {
    d->requireActive();
    d->checkBrowseMode();
    d->setCursorAt(0);
    d->bof = true;
    d->notifyMoved(false);
}

void ClientDataSet::Last() {
    d->requireActive();
    d->checkBrowseMode();
    d->setCursorAt(static_cast<int>(d->view.size()) - 1);
    d->eof = true;
    d->notifyMoved(false);
}

void ClientDataSet::Next() {
    d->requireActive();
    d->checkBrowseMode();
    if (d->cur >= 0 && d->cur < static_cast<int>(d->view.size()) - 1) {
        d->setCursorAt(d->cur + 1);
        d->notifyMoved(false);
    } else {
        d->eof = true;
    }
}

void ClientDataSet::Prior() {
    d->requireActive();
    d->checkBrowseMode();
    if (d->cur > 0) {
        d->setCursorAt(d->cur - 1);
        d->notifyMoved(false);
    } else {
        d->bof = true;
    }
}

bool ClientDataSet::Eof() const {
    return d->eof;
}
bool ClientDataSet::Bof() const {
    return d->bof;
}
bool ClientDataSet::IsEmpty() const {
    return d->view.empty();
}

bool ClientDataSet::Locate(const QString& fieldNames, const QVariantList& values,
                           Qt::CaseSensitivity cs) {
    d->requireActive();
    d->checkBrowseMode();
    const int pos = d->findVisible(fieldNames, values, cs);
    if (pos < 0)
        return false;
    d->setCursorAt(pos);
    d->notifyMoved(false);
    return true;
}

bool ClientDataSet::Locate(const QString& fieldName, const QVariant& value,
                           Qt::CaseSensitivity cs) {
    return Locate(fieldName, QVariantList{value}, cs);
}

QVariant ClientDataSet::Lookup(const QString& keyFields, const QVariantList& values,
                               const QString& resultField) const {
    if (!d->active)
        return {};
    const int result = d->requireField(resultField);
    const int pos = d->findVisible(keyFields, values, Qt::CaseSensitive);
    return pos < 0 ? QVariant() : d->valueAt(d->view[pos], result);
}

ClientDataSet::Bookmark ClientDataSet::GetBookmark() const {
    return d->currentId();
}

bool ClientDataSet::GotoBookmark(Bookmark bookmark) {
    d->requireActive();
    d->checkBrowseMode();
    for (int pos = 0; pos < static_cast<int>(d->view.size()); ++pos) {
        if (d->rows[d->view[pos]].id == bookmark) {
            d->setCursorAt(pos);
            d->notifyMoved(false);
            return true;
        }
    }
    return false;
}

DataSetState ClientDataSet::State() const {
    return d->access == Access::Calc ? DataSetState::CalcFields : d->state;
}

void ClientDataSet::Append() {
    d->requireWritable();
    d->checkBrowseMode();
    d->beginInsert(static_cast<int>(d->view.size()), static_cast<int>(d->rows.size()));
}

void ClientDataSet::Insert() {
    d->requireWritable();
    d->checkBrowseMode();
    if (d->view.empty()) {
        d->beginInsert(0, static_cast<int>(d->rows.size()));
        return;
    }
    d->beginInsert(d->cur, d->view[d->cur]);
}

void ClientDataSet::Edit() {
    d->requireActive();
    if (d->editing())
        return;
    d->requireWritable();
    if (d->view.empty()) {
        Append();
        return;
    }
    d->editRow = d->view[d->cur];
    d->editBackup = d->rows[d->editRow].values;
    d->editCalcBackup = d->rows[d->editRow].calc;
    d->editModified = false;
    d->setState(DataSetState::Edit);
}

void ClientDataSet::Post() {
    if (!d->editing())
        return;
    const int rowIndex = d->editRow;
    Row& row = d->rows[rowIndex];
    for (int i = 0; i < d->dataCount; ++i) {
        const FieldDef& def = d->fields[i].def;
        if (!def.required)
            continue;
        const QVariant& v = row.values.at(i);
        if (detail::isNullValue(v) || (detail::isTextType(def.type) && v.toString().isEmpty()))
            throw Error(QStringLiteral("字段“%1”必须有值").arg(def.label()));
    }
    if (d->logChanges) {
        if (d->state == DataSetState::Insert) {
            row.status = RowStatus::Inserted;
            row.changeSeq = d->nextSeq++;
        } else if (row.status == RowStatus::Unchanged) {
            // Edited back to the loaded values still counts as a change, as before.
            row.status = RowStatus::Modified;
            row.original = d->editBackup;
            row.changeSeq = d->nextSeq++;
        }
    }
    d->editRow = -1;
    d->editBackup.clear();
    d->editCalcBackup.clear();
    d->editModified = false;
    d->state = DataSetState::Browse;
    d->recalcRow(rowIndex);
    d->placeAfterPost(rowIndex);
    emit stateChanged(d->state);
    d->notifyMoved(false, true);
}

void ClientDataSet::Cancel() {
    if (d->state == DataSetState::Insert) {
        const int pos = d->viewPosOf(d->editRow);
        d->discardEdit();
        d->state = DataSetState::Browse;
        d->setCursorAt(pos);
        if (pos >= 0)
            emit rowRemoved(pos);
        d->restoreCursor(d->returnAfterCancel);
        emit stateChanged(d->state);
        d->notifyMoved(false, true);
    } else if (d->state == DataSetState::Edit) {
        const int pos = d->viewPosOf(d->editRow);
        d->discardEdit();
        d->state = DataSetState::Browse;
        if (pos >= 0)
            emit rowChanged(pos);
        emit stateChanged(d->state);
        d->notifyMoved(false, true);
    }
}

void ClientDataSet::Delete() {
    d->requireWritable();
    if (d->state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (d->view.empty())
        throw Error(QStringLiteral("数据集为空，不能删除"));
    const bool wasEditing = d->state == DataSetState::Edit;
    if (wasEditing) {
        d->discardEdit();
        d->state = DataSetState::Browse;
    }
    const int pos = d->cur;
    const int rowIndex = d->view[pos];
    d->view.erase(d->view.begin() + pos);
    Row& row = d->rows[rowIndex];
    if (row.status == RowStatus::Inserted || !d->logChanges) {
        d->eraseStorageRow(rowIndex);
    } else {
        if (row.status == RowStatus::Unchanged) {
            row.original = row.values;
            row.changeSeq = d->nextSeq++;
        }
        row.deleted = true;
    }
    d->setCursorAt(pos);
    emit rowRemoved(pos);
    if (wasEditing)
        emit stateChanged(d->state);
    d->notifyMoved(true);
}

bool ClientDataSet::ReadOnly() const {
    return d->readOnly;
}
void ClientDataSet::SetReadOnly(bool readOnly) {
    d->readOnly = readOnly;
}

int ClientDataSet::ChangeCount() const {
    return static_cast<int>(std::count_if(d->rows.begin(), d->rows.end(), [](const Row& r) {
        return r.deleted || r.status != RowStatus::Unchanged;
    }));
}

ChangeSet ClientDataSet::Delta() const {
    ChangeSet changes;
    changes.fields = d->dataFieldDefs();
    std::vector<std::pair<qint64, int>> changed;
    for (int i = 0; i < static_cast<int>(d->rows.size()); ++i) {
        const Row& r = d->rows[i];
        if (r.deleted || r.status != RowStatus::Unchanged)
            changed.emplace_back(r.changeSeq, i);
    }
    // In the order the changes were made, so a key freed by a delete can be reused.
    std::sort(changed.begin(), changed.end());
    for (const auto& [seq, i] : changed) {
        const Row& r = d->rows[i];
        const bool underEdit = d->state == DataSetState::Edit && i == d->editRow;
        const QVariantList& current = underEdit ? d->editBackup : r.values;
        ChangeRow c;
        if (r.deleted) {
            c.change = RowChange::Deleted;
            c.original = r.original;
        } else if (r.status == RowStatus::Inserted) {
            c.change = RowChange::Inserted;
            c.current = current;
        } else {
            c.change = RowChange::Modified;
            c.original = r.original;
            c.current = current;
        }
        changes.rows.append(std::move(c));
    }
    return changes;
}

void ClientDataSet::MergeChangeLog() {
    if (!d->active)
        return;
    d->checkBrowseMode();
    d->compactStorage();
    for (Row& r : d->rows) {
        r.status = RowStatus::Unchanged;
        r.original.clear();
        r.changeSeq = 0;
    }
}

void ClientDataSet::CancelUpdates() {
    if (!d->active)
        return;
    if (d->editing())
        Cancel();
    const Bookmark keep = d->currentId();
    for (Row& r : d->rows) {
        if (r.status == RowStatus::Inserted) {
            r.deleted = true; // dropped by the compaction below
            continue;
        }
        if (r.deleted || r.status == RowStatus::Modified) {
            r.values = std::move(r.original);
            r.deleted = false;
        }
        r.status = RowStatus::Unchanged;
        r.original.clear();
        r.changeSeq = 0;
    }
    d->compactStorage();
    d->recalcAll();
    d->rebuildView();
    d->restoreCursor(keep);
    emit dataReset();
    d->notifyMoved(true, true);
}

bool ClientDataSet::LogChanges() const {
    return d->logChanges;
}
void ClientDataSet::SetLogChanges(bool log) {
    d->logChanges = log;
}

QList<int> ClientDataSet::ChangedRows(const QString& condition) const {
    std::unique_ptr<FilterExpression> expression;
    if (!condition.trimmed().isEmpty()) {
        expression = FilterExpression::parse(condition);
        expression->bind(d->resolver());
    }
    QList<int> result;
    int live = 0;
    for (int i = 0; i < static_cast<int>(d->rows.size()); ++i) {
        const Row& r = d->rows[i];
        if (r.deleted || d->isPendingInsert(i))
            continue;
        if (r.status != RowStatus::Unchanged &&
            (!expression || expression->matches([this, i](int f) { return d->valueAt(i, f); })))
            result.append(live);
        ++live;
    }
    return result;
}

void ClientDataSet::SetFilter(const QString& expression) {
    std::unique_ptr<FilterExpression> parsed;
    if (!expression.trimmed().isEmpty()) {
        parsed = FilterExpression::parse(expression);
        if (d->active)
            parsed->bind(d->resolver());
    }
    if (d->active && d->filtered)
        d->checkBrowseMode();
    d->filter = std::move(parsed);
    d->filterBound = d->active;
    d->filterText = expression;
    if (d->active && d->filtered)
        d->refilter();
}

QString ClientDataSet::Filter() const {
    return d->filterText;
}

void ClientDataSet::SetFiltered(bool on) {
    if (on == d->filtered)
        return;
    if (on && d->active && d->filter && !d->filterBound) {
        d->filter->bind(d->resolver());
        d->filterBound = true;
    }
    if (d->active)
        d->checkBrowseMode();
    d->filtered = on;
    if (d->active)
        d->refilter();
}

bool ClientDataSet::Filtered() const {
    return d->filtered;
}

void ClientDataSet::SetOnFilterRecord(std::function<bool(ClientDataSet&)> accept) {
    d->onFilterRecord = std::move(accept);
    if (d->active && d->filtered) {
        d->checkBrowseMode();
        d->refilter();
    }
}

void ClientDataSet::AddIndex(const QString& name, const QString& fields, bool descending,
                             Qt::CaseSensitivity cs) {
    IndexDef def{name, fields, descending, cs};
    for (IndexDef& existing : d->indexes) {
        if (existing.name.compare(name, Qt::CaseInsensitive) == 0) {
            existing = def;
            if (d->indexName.compare(name, Qt::CaseInsensitive) == 0)
                SetIndexName(d->indexName);
            return;
        }
    }
    d->indexes.push_back(std::move(def));
}

void ClientDataSet::SetIndexName(const QString& name) {
    if (d->active) {
        const SortOrder next = d->resolveOrder(name, QString());
        d->checkBrowseMode();
        d->order = next;
    }
    d->indexName = name;
    d->indexFieldNames.clear();
    if (d->active)
        d->reorderKeepingCurrent();
}

QString ClientDataSet::IndexName() const {
    return d->indexName;
}

void ClientDataSet::SetIndexFieldNames(const QString& fields) {
    if (d->active) {
        const SortOrder next = d->resolveOrder(QString(), fields);
        d->checkBrowseMode();
        d->order = next;
    }
    d->indexFieldNames = fields;
    d->indexName.clear();
    if (d->active)
        d->reorderKeepingCurrent();
}

QString ClientDataSet::IndexFieldNames() const {
    return d->indexFieldNames;
}

QVariantList ClientDataSet::Column(const QString& fieldName) const {
    const int field = d->requireField(fieldName);
    QVariantList values;
    values.reserve(static_cast<qsizetype>(d->view.size()));
    for (const int row : d->view)
        values.append(d->valueAt(row, field));
    return values;
}

} // namespace qel

/*
 * Keeps a table of records in memory and gives callers a cursor, field access, editing, filtering,
 * sorting and a log of changes. Rows live at storage positions, and a separate view lists the
 * visible ones in their current order, so the cursor is a position in that view. An edit works on
 * the stored row itself while a backup holds the posted values; Post logs the change and places
 * the row again, Cancel puts the backup back. A load replaces fields and rows, recalculates, binds
 * filter and order, then rebuilds the view. The view and cursor must be consistent before a signal
 * goes out, because slots may read the dataset at once.
 */
#include "clientdataset.h"

#include "columnstore.h"
#include "core/errors.h"
#include "datasetchangelog.h"
#include "datasetfields.h"
#include "datasetfilter.h"
#include "datasetindexes.h"
#include "datasetrecords.h"
#include "fieldvalue.h"

#include <algorithm>
#include <map>
#include <QPointer>
#include <vector>

namespace qel {

using detail::FieldInfo;
using detail::FieldKind;
using detail::RowInfo;
using detail::RowStatus;

namespace {

// Selects the row that field access means: the cursor's row, or the row a calculation or filter
// callback is working on. writeField also uses it to decide which writes are allowed.
enum class Access { Cursor, Calc, Filter };

// Key for the nested map, so that one field reached by names in different case shares one detail
// dataset.
QString nameKey(const QString& name) {
    return name.toLower();
}

} // namespace

// The dataset's state: its fields, rows, change log, filter and indexes (each a part
// of its own), and what ties them together: the visible rows, the cursor, the record
// under edit and the nested detail datasets.
struct ClientDataSet::Private {
    explicit Private(ClientDataSet* owner) : q(owner) {}

    ClientDataSet* q;
    bool active = false;

    // Post relies on the data fields taking the first indexes, each with a slot equal to its
    // index; calculated and lookup fields come after them.
    detail::FieldLayout fields;
    detail::Records records;
    detail::ChangeLog changeLog;
    detail::Filter filter;
    detail::Indexes indexes;
    // Fills the calculated fields of one row. It runs under Access::Calc, so its field reads and
    // writes address that row and not the cursor's.
    std::function<void(ClientDataSet&)> onCalc;

    // visible rows and cursor
    std::vector<int> view; // visible rows (storage positions) in the current order
    // A position in view, not in storage; -1 when no row is visible.
    int cur = -1;
    // Both flags are stored, not derived from cur: standing on the last row does not set eof, a
    // Next that cannot move does.
    bool bof = true;
    bool eof = true;
    // Starts at 1, which leaves 0 free to mean "no current row" in currentId and in bookmarks.
    qint64 nextId = 1;
    // The position last sent with currentChanged. -2 is neither a row nor the -1 of an empty view,
    // so the first notifyMoved signals in either case.
    int lastSignalledCur = -2;

    // editing
    DataSetState state = DataSetState::Inactive;
    bool readOnly = false;
    // Storage position of the record under edit, -1 when there is none. Code that moves stored
    // rows during an edit must adjust it, as compactStorage does.
    int editRow = -1;
    // The posted values of the row in Edit state. Data and Delta read them too, so that unposted
    // input stays out of their results; during an insert the list is empty.
    QVariantList editBackup;
    QVariantList editCalcBackup;
    // Set by writeField. checkBrowseMode uses it to choose between posting and dropping the
    // record.
    bool editModified = false;
    // Id of the record that was current before an insert began; Cancel returns to it.
    ClientDataSet::Bookmark returnAfterCancel = 0;
    Access access = Access::Cursor;
    // Storage position used for field access while access is not Cursor.
    int accessRowIndex = -1;

    // nested detail datasets, by lower-case field name
    std::map<QString, QPointer<ClientDataSet>> nested;
    // Id of the master row the details were last loaded for. -1 differs from a real id and also
    // from the 0 of an empty view.
    qint64 nestedRowId = -1;

    // Points field access at one row for the time of a callback. The destructor restores the
    // previous target, also when the callback throws or when one callback runs inside another.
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

    // --- values ------------------------------------------------------------
    int cursorRow() const { return cur >= 0 ? view[cur] : -1; }
    // The storage row that Field::Value reads: the cursor's row normally, the callback's row
    // during a calculation or a filter test.
    int accessRow() const { return access == Access::Cursor ? cursorRow() : accessRowIndex; }
    qint64 currentId() const { return cur >= 0 ? records.info(view[cur]).id : 0; }
    // The row of an unposted insert already sits in storage, so code that walks the storage must
    // skip it where only posted rows count.
    bool isPendingInsert(int row) const { return state == DataSetState::Insert && row == editRow; }

    // Reads a field by storage row and field index, whatever its kind. A row of -1 gives an empty
    // value, which is why reading a field of an empty dataset does not throw.
    QVariant valueAt(int row, int field) const {
        if (row < 0 || field < 0 || field >= fields.count())
            return {};
        const FieldInfo& f = fields.at(field);
        switch (f.kind) {
        case FieldKind::Data:
            return records.value(row, f.slot);
        case FieldKind::Calculated:
            return records.calc(row, f.slot);
        case FieldKind::Lookup:
            return lookupValue(row, f);
        }
        return {};
    }

    // Sorting compares through valueAt, so calculated and lookup fields can serve as sort keys
    // too. The function captures this and must not outlive the dataset.
    detail::Indexes::ValueAt reader() const {
        return [this](int row, int field) { return valueAt(row, field); };
    }

    // Looks the value up anew at each read and stores nothing, so a change in the lookup dataset
    // shows at the next read without a recalculation here.
    QVariant lookupValue(int row, const FieldInfo& f) const {
        const detail::LookupDef& lookup = fields.extra(f.slot).lookup;
        if (!lookup.lookupSet || !lookup.lookupSet->Active())
            return {};
        QVariantList keys;
        for (const int k : f.lookupKeys) {
            // A negative index marks a key field that this dataset does not have; without a full
            // key there is nothing to look up.
            if (k < 0)
                return {};
            keys.append(valueAt(row, k));
        }
        try {
            return lookup.lookupSet->Lookup(lookup.lookupKeyFields, keys, lookup.resultField);
        } catch (const Error&) {
            return {}; // the lookup dataset does not hold those fields (yet)
        }
    }

    // Keys and values are paired by position, and the first pair that differs ends the comparison.
    bool rowMatches(int row, const std::vector<int>& keys, const QVariantList& values,
                    Qt::CaseSensitivity cs) const {
        for (size_t j = 0; j < keys.size(); ++j) {
            if (!detail::valueMatches(valueAt(row, keys[j]), fields.at(keys[j]).def.type,
                                      values.at(static_cast<int>(j)), cs))
                return false;
        }
        return true;
    }

    // Returns a position in view, not a storage row, or -1. The scan follows the current order, so
    // of several matches the first visible one wins, and rows hidden by the filter are not found.
    int findVisible(const QString& fieldNames, const QVariantList& values,
                    Qt::CaseSensitivity cs) const {
        const std::vector<int> keys = fields.requireAll(fieldNames);
        // Two field names with one value would leave a key without a partner, so the counts must
        // agree before rowMatches indexes into values.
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
        if (!filter.on)
            return true;
        // The expression runs before the callback, so onRecord is asked only about rows the
        // expression has accepted.
        if (!filter.expressionMatches([this, row](int f) { return valueAt(row, f); }))
            return false;
        if (filter.onRecord) {
            // The tested row may not be in the view yet, so the callback's field reads are pointed
            // at it directly and the cursor stays where it is.
            AccessGuard guard(this, Access::Filter, row);
            if (!filter.onRecord(*q))
                return false;
        }
        return true;
    }

    bool rowLess(int a, int b) const { return indexes.less(a, b, reader()); }

    void sortView() { indexes.sort(view, records.count(), reader()); }

    // Collects the accepted rows in storage order and then sorts them. The cursor is left alone
    // and may point past the new view, so callers must set it afterwards.
    void rebuildView() {
        view.clear();
        view.reserve(static_cast<size_t>(records.count()));
        for (int i = 0; i < records.count(); ++i) {
            if (!records.info(i).deleted && passesFilter(i))
                view.push_back(i);
        }
        sortView();
    }

    // Turns a storage row into its view position; -1 means the row is not visible.
    int viewPosOf(int row) const {
        const auto it = std::find(view.begin(), view.end(), row);
        return it == view.end() ? -1 : static_cast<int>(it - view.begin());
    }

    // Stored rows from position at onwards move one down, and the view must follow: with view
    // [2,0,1], an insert at 1 gives [3,0,2]. The new row is not in the view yet; the caller adds
    // it.
    void insertStorageRow(int at, qint64 id) {
        records.insert(at, id);
        for (int& v : view) {
            if (v >= at)
                ++v;
        }
    }

    // The reverse shift: with view [3,0,2], erasing row 1 gives [2,0,1]. The erased row must have
    // left the view before, otherwise its entry would now name the row that moved into its place.
    void eraseStorageRow(int at) {
        records.erase(at);
        for (int& v : view) {
            if (v > at)
                --v;
        }
    }

    // Drops the rows flagged deleted.
    void compactStorage() {
        // Maps old storage positions to new ones, -1 for dropped rows. Of four rows with row 1
        // deleted, the map is [0,-1,1,2] and keep is [0,2,3].
        std::vector<int> remap(static_cast<size_t>(records.count()), -1);
        std::vector<int> keep;
        keep.reserve(remap.size());
        for (int i = 0; i < records.count(); ++i) {
            if (records.info(i).deleted)
                continue;
            remap[i] = static_cast<int>(keep.size());
            keep.push_back(i);
        }
        records.keep(keep);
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
        // Positions out of range are pulled to the nearest row: after the last of three rows is
        // removed, position 2 becomes 1, and -1 becomes 0.
        cur = std::clamp(pos, 0, static_cast<int>(view.size()) - 1);
        // Clears both flags, so First and Last must set theirs after this call, not before it.
        bof = eof = false;
    }

    // Finds the record by id, because view and storage positions change when rows are sorted,
    // filtered or compacted. If the record is no longer visible, the cursor goes to the first row
    // with bof set, as First leaves it.
    void restoreCursor(qint64 id) {
        for (int pos = 0; pos < static_cast<int>(view.size()); ++pos) {
            if (records.info(view[pos]).id == id) {
                setCursorAt(pos);
                return;
            }
        }
        setCursorAt(0);
        bof = true;
    }

    // forceSignal is for a position that stays the same while another record comes to stand there,
    // as after Delete. forceNested reloads the details even for the same record, whose detail
    // value may have changed.
    void notifyMoved(bool forceSignal, bool forceNested = false) {
        if (forceSignal || cur != lastSignalledCur) {
            // Stored before the signal, so that a slot which moves the cursor again compares with
            // the position being reported.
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
        // Details depend on the master record, not on its position, so a move that ends on the
        // same record costs no reload.
        if (!force && id == nestedRowId)
            return;
        nestedRowId = id;
        for (auto& [name, detailSet] : nested) {
            if (detailSet)
                loadNested(name, detailSet);
        }
    }

    // Calls the detail's load directly, which does not ask for write access and so works although
    // the detail is read-only. A detail that is not open yet stays closed until a row brings a
    // packet.
    void loadNested(const QString& name, ClientDataSet* detailSet) {
        const int f = fields.indexOf(name);
        const int row = cursorRow();
        const QVariant v = (f >= 0 && row >= 0) ? valueAt(row, f) : QVariant();
        if (v.metaType() == QMetaType::fromType<DataPacket>()) {
            const DataPacket packet = v.value<DataPacket>();
            if (!packet.isNull()) {
                detailSet->d->load(packet.fields, storeOf(packet.rows, packet.fields.size()));
                return;
            }
        }
        // No detail rows here: keep the detail's fields so that it stays usable.
        if (detailSet->Active())
            detailSet->d->load(detailSet->d->fields.dataDefs(), nullptr);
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
        // Post throws when a required field is empty. The caller's move or reorder then does not
        // happen, and the record stays under edit with its input intact.
        if (editModified)
            q->Post();
        else
            q->Cancel();
    }

    // Signals a change of state at once. Methods that also change the view assign state directly
    // instead and emit stateChanged after the view is in order.
    void setState(DataSetState s) {
        if (state == s)
            return;
        state = s;
        emit q->stateChanged(s);
    }

    // Which writes are allowed depends on who is writing: a calculation may set calculated fields
    // of its own row, a filter callback nothing, and other callers need a record under edit.
    void writeField(int field, const QVariant& value) {
        const FieldInfo& f = fields.at(field);
        if (access == Access::Calc) {
            if (f.kind != FieldKind::Calculated)
                throw Error(QStringLiteral("计算字段的计算中只能修改计算字段，不能修改“%1”")
                                .arg(f.def.label()));
            // Goes to the row being calculated, without a signal and without marking the record as
            // modified; otherwise a mere recalculation would look like user input.
            records.setCalc(accessRowIndex, f.slot, detail::convertForField(value, f.def));
            return;
        }
        if (access == Access::Filter)
            throw Error(QStringLiteral("过滤时不能修改字段“%1”").arg(f.def.label()));
        if (!editing())
            throw Error(
                QStringLiteral("数据集不在编辑或插入状态，不能修改字段“%1”").arg(f.def.label()));
        if (f.def.readOnly || f.kind == FieldKind::Lookup)
            throw Error(QStringLiteral("字段“%1”是只读的").arg(f.def.label()));
        const QVariant converted = detail::convertForField(value, f.def);
        if (f.kind == FieldKind::Data)
            records.setValue(editRow, f.slot, converted);
        else
            records.setCalc(editRow, f.slot, converted);
        editModified = true;
        // The record under edit is the one at the cursor, so cur is its view position. Calculated
        // fields are not refreshed here; Post does that.
        emit q->rowChanged(cur);
    }

    // Clears the row's calculated values first, so a field that the callback does not set this
    // time ends up empty instead of keeping an old result.
    void recalcRow(int row) {
        if (!onCalc || fields.calcCount() == 0)
            return;
        records.clearCalc(row);
        AccessGuard guard(this, Access::Calc, row);
        onCalc(*q);
    }

    void recalcAll() {
        if (!onCalc || fields.calcCount() == 0)
            return;
        for (int i = 0; i < records.count(); ++i)
            recalcRow(i);
    }

    // Puts an empty row into storage and view and starts editing it. Insert at position 1 of view
    // [0,1,2] first shifts the view to [0,2,3] and then adds the row, giving [0,1,2,3]. Adding it
    // before the shift would move its own entry as well.
    void beginInsert(int viewPos, int storagePos) {
        // Must be read before the insert, while the cursor still stands on the old record.
        returnAfterCancel = currentId();
        insertStorageRow(storagePos, nextId++);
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
        // A row the filter now rejects leaves the view, and the cursor keeps its position, so the
        // next record moves up under it.
        if (!passesFilter(row)) {
            view.erase(view.begin() + pos);
            setCursorAt(pos);
            emit q->rowRemoved(pos);
            return;
        }
        if (indexes.order.keys.empty()) {
            emit q->rowChanged(pos);
            return;
        }
        // The row is taken out before the search, because lower_bound needs a sorted range and the
        // posted values may have broken the order at this place.
        view.erase(view.begin() + pos);
        const auto it = std::lower_bound(view.begin(), view.end(), row,
                                         [this](int a, int b) { return rowLess(a, b); });
        const int newPos = static_cast<int>(it - view.begin());
        if (newPos == pos) {
            view.insert(it, row);
            emit q->rowChanged(pos);
            return;
        }
        // Between the two signals the row is missing, so the cursor needs a valid place in the
        // shorter view. When the last of four rows moves to the front, the cursor goes to 2,
        // rowRemoved(3) is sent, then the cursor goes to 0 and rowInserted(0) follows.
        setCursorAt(std::min(pos, static_cast<int>(view.size()) - 1));
        emit q->rowRemoved(pos);
        view.insert(view.begin() + newPos, row);
        setCursorAt(newPos);
        emit q->rowInserted(newPos);
    }

    // Undoes the edit in storage and view only. State, cursor and signals are left to the callers,
    // which each finish differently. An inserted row leaves the view before the storage, as
    // eraseStorageRow requires.
    void discardEdit() {
        if (state == DataSetState::Insert) {
            const int pos = viewPosOf(editRow);
            if (pos >= 0)
                view.erase(view.begin() + pos);
            eraseStorageRow(editRow);
        } else if (state == DataSetState::Edit) {
            records.setRowValues(editRow, editBackup);
            records.setCalcRow(editRow, editCalcBackup);
        }
        editRow = -1;
        editBackup.clear();
        editCalcBackup.clear();
        editModified = false;
    }

    // --- content ---------------------------------------------------------------
    // The values of a packet's rows as a store this dataset may keep: the packet's
    // own columns (shared until either side changes them) or columns made from its
    // row lists.
    static std::shared_ptr<ColumnStore> storeOf(const PacketRows& rows, qsizetype columns) {
        // The cast changes only the pointer's type; packet and dataset still refer to the same
        // columns.
        if (rows.hasColumns())
            return std::const_pointer_cast<ColumnStore>(rows.columns());
        auto store = std::make_shared<ColumnStore>(static_cast<int>(columns));
        store->reserve(static_cast<int>(rows.size()));
        for (const QVariantList& row : rows)
            store->appendRow(row);
        return store;
    }

    // The order matters: the records are sized by the field counts, and calculated values must
    // exist before filter and sort read them. An edit in progress is dropped, not posted.
    void load(QList<FieldDef> defs, std::shared_ptr<ColumnStore> values) {
        const bool wasEditing = editing();
        if (wasEditing)
            discardEdit();
        fields.setDataFields(std::move(defs));
        records.load(std::move(values), fields.dataCount(), fields.calcCount(), nextId);
        changeLog.clear();
        active = true;
        recalcAll();

        // A filter or index that does not fit the new fields does not stop the load. The message
        // is kept and thrown at the very end, when the dataset is open and the signals are sent.
        QString problem;
        try {
            filter.bind(fields);
        } catch (const Error& e) {
            // A filter that is switched off may fail to bind silently; SetFiltered tries again
            // when it is switched on.
            if (filter.on)
                problem = e.message();
        }
        try {
            indexes.order = indexes.resolve(fields, indexes.name, indexes.fieldNames);
        } catch (const Error& e) {
            // Without sort keys the rows appear in storage order.
            indexes.order = detail::SortOrder();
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

    // For a change of order alone: the set of visible rows stays the same, so the current record
    // can be found again by its id.
    void reorderKeepingCurrent() {
        const qint64 keep = currentId();
        sortView();
        restoreCursor(keep);
        emit q->dataReset();
        notifyMoved(true);
    }

    // For a change of the filter: the cursor goes to the first accepted row, not back to the
    // former record.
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
    // A Field holds just its owner and an index and looks the definition up at each call. One kept
    // across a load therefore means whatever field has that index afterwards.
    return m_owner->d->fields.at(m_index).def.name;
}
FieldType Field::DataType() const {
    return m_owner->d->fields.at(m_index).def.type;
}
int Field::Size() const {
    return m_owner->d->fields.at(m_index).def.size;
}
int Field::Index() const {
    return m_index;
}
bool Field::IsCalculated() const {
    return m_owner->d->fields.at(m_index).kind == FieldKind::Calculated;
}
bool Field::IsLookup() const {
    return m_owner->d->fields.at(m_index).kind == FieldKind::Lookup;
}

QString Field::DisplayLabel() const {
    return m_owner->d->fields.at(m_index).def.label();
}

// Written to the current definition and to the override kept under the field's name, since a load
// replaces the definitions. The reset makes attached views read the label again.
void Field::SetDisplayLabel(const QString& label) {
    FieldDef& def = m_owner->d->fields.defAt(m_index);
    def.displayLabel = label;
    m_owner->d->fields.overrideFor(def.name).label = label;
    emit m_owner->dataReset();
}

bool Field::Visible() const {
    return m_owner->d->fields.at(m_index).def.visible;
}

void Field::SetVisible(bool visible) {
    FieldDef& def = m_owner->d->fields.defAt(m_index);
    def.visible = visible;
    m_owner->d->fields.overrideFor(def.name).visible = visible;
    emit m_owner->dataReset();
}

bool Field::ReadOnly() const {
    return m_owner->d->fields.at(m_index).def.readOnly;
}

void Field::SetReadOnly(bool readOnly) {
    FieldDef& def = m_owner->d->fields.defAt(m_index);
    def.readOnly = readOnly;
    m_owner->d->fields.overrideFor(def.name).readOnly = readOnly;
}

bool Field::Required() const {
    return m_owner->d->fields.at(m_index).def.required;
}

void Field::SetRequired(bool required) {
    FieldDef& def = m_owner->d->fields.defAt(m_index);
    def.required = required;
    m_owner->d->fields.overrideFor(def.name).required = required;
}

// Inside a calculation or filter callback this is the value of the row being worked on, otherwise
// that of the cursor's row.
QVariant Field::Value() const {
    const auto& d = m_owner->d;
    return d->valueAt(d->accessRow(), m_index);
}

void Field::SetValue(const QVariant& value) {
    m_owner->d->writeField(m_index, value);
}

// Empty text counts as null, the same test Post applies to required fields.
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
    // An invalid date is written as null, not as a value that holds an invalid date.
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
    // Creates the detail at the first call and returns the same one later; the owner is its parent
    // and deletes it. Afterwards refreshNested keeps it in step with the master row.
    auto& d = m_owner->d;
    const FieldInfo& f = d->fields.at(m_index);
    if (f.def.type != FieldType::Dataset)
        throw Error(QStringLiteral("字段“%1”不是数据集字段").arg(f.def.label()));
    const QString key = nameKey(f.def.name);
    QPointer<ClientDataSet>& detailSet = d->nested[key];
    if (!detailSet) {
        detailSet = new ClientDataSet(m_owner);
        detailSet->SetReadOnly(true);
        // Loaded at once, because the next refresh comes only when the master record changes.
        d->loadNested(key, detailSet);
    }
    return detailSet;
}

// --- ClientDataSet -----------------------------------------------------------------

ClientDataSet::ClientDataSet(QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this)) {}

// Defined here, where Private is complete, as the unique_ptr needs that to delete it.
ClientDataSet::~ClientDataSet() = default;

void ClientDataSet::SetData(const DataPacket& packet) {
    d->load(packet.fields, Private::storeOf(packet.rows, packet.fields.size()));
}

void ClientDataSet::SetData(DataPacket&& packet) {
    // Must come before the field list is moved away, since it needs the number of fields.
    std::shared_ptr<ColumnStore> values = Private::storeOf(packet.rows, packet.fields.size());
    packet.rows.clear(); // the columns are this dataset's alone when nobody else holds them
    d->load(std::move(packet.fields), std::move(values));
}

// Gives the posted state in storage order, including rows the filter hides. Deleted rows and an
// unposted insert are left out, and a row under edit appears with its values from before the edit.
DataPacket ClientDataSet::Data() const {
    DataPacket packet;
    packet.fields = d->fields.dataDefs();
    std::vector<int> keep;
    keep.reserve(static_cast<size_t>(d->records.count()));
    for (int i = 0; i < d->records.count(); ++i) {
        if (!d->records.info(i).deleted && !d->isPendingInsert(i))
            keep.push_back(i);
    }
    const bool underEdit = d->state == DataSetState::Edit && d->editRow >= 0;
    // If every stored row is wanted as it stands, the columns are shared and no copy is made.
    if (static_cast<int>(keep.size()) == d->records.count() && !underEdit) {
        packet.rows.setColumns(d->records.shared()); // shared until either side changes
        return packet;
    }
    auto values = std::make_shared<ColumnStore>(d->records.values());
    // The backup goes in before rows are dropped, because editRow counts in the full store: with
    // row 0 deleted, row 2 would become row 1.
    if (underEdit)
        values->setRow(d->editRow, d->editBackup);
    values->keepRows(keep);
    packet.rows.setColumns(std::move(values));
    return packet;
}

void ClientDataSet::CreateDataSet(const QList<FieldDef>& fields) {
    for (const FieldDef& def : fields) {
        // The attributes given here replace overrides left under the same field names by earlier
        // calls.
        detail::FieldOverride& o = d->fields.overrideFor(def.name);
        o.label = def.displayLabel;
        o.visible = def.visible;
        o.readOnly = def.readOnly;
        o.required = def.required;
    }
    d->load(fields, nullptr);
}

// Filter text, index choice and callbacks are not touched, so the next load applies them again.
// Open details are emptied but keep their fields.
void ClientDataSet::Close() {
    if (!d->active)
        return;
    if (d->editing())
        d->discardEdit();
    d->records.clear();
    d->changeLog.clear();
    d->view.clear();
    d->fields.clearData();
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
    return d->fields.count();
}

Field ClientDataSet::Fields(int index) {
    if (index < 0 || index >= FieldCount())
        throw Error(QStringLiteral("字段序号 %1 超出范围").arg(index));
    return Field(this, index);
}

Field ClientDataSet::FieldByName(const QString& name) {
    return Field(this, d->fields.require(name));
}

std::optional<Field> ClientDataSet::FindField(const QString& name) {
    const int i = d->fields.indexOf(name);
    if (i < 0)
        return std::nullopt;
    return Field(this, i);
}

QStringList ClientDataSet::FieldNames() const {
    QStringList names;
    for (int i = 0; i < d->fields.count(); ++i)
        names.append(d->fields.at(i).def.name);
    return names;
}

// Reports a bad index with std::out_of_range, unlike Fields, which throws Error with a message for
// the user.
const FieldDef& ClientDataSet::FieldDefAt(int index) const {
    if (index < 0 || index >= FieldCount())
        throw std::out_of_range("FieldDefAt");
    return d->fields.at(index).def;
}

// Works on a closed dataset too: the field is remembered and the next load makes room for it.
void ClientDataSet::AddCalculatedField(const FieldDef& def) {
    detail::ExtraField e;
    e.def = def;
    e.kind = FieldKind::Calculated;
    d->fields.addExtra(std::move(e));
    if (!d->active)
        return;
    d->records.setCalcCount(d->fields.calcCount());
    // The backup must have as many values as the row now has, because Cancel writes it back whole.
    if (d->editing())
        d->editCalcBackup.resize(d->fields.calcCount());
    d->recalcAll();
    emit dataReset();
}

void ClientDataSet::SetOnCalcFields(std::function<void(ClientDataSet&)> calc) {
    d->onCalc = std::move(calc);
    if (d->active && d->fields.calcCount() > 0) {
        d->recalcAll();
        emit dataReset();
    }
}

void ClientDataSet::AddLookupField(const FieldDef& def, ClientDataSet* lookupSet,
                                   const QString& lookupKeyFields, const QString& keyFields,
                                   const QString& resultField) {
    detail::ExtraField e;
    e.def = def;
    e.kind = FieldKind::Lookup;
    // lookupKeyFields and resultField name fields of the other dataset, keyFields those of this
    // one; the two key lists are paired by position.
    e.lookup = detail::LookupDef{lookupSet, lookupKeyFields, keyFields, resultField};
    d->fields.addExtra(std::move(e));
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

// Counts visible rows: rows hidden by the filter are left out, while a row being inserted is
// included.
int ClientDataSet::RecordCount() const {
    return static_cast<int>(d->view.size());
}

// Counts from 1; 0 means there is no current record.
int ClientDataSet::RecNo() const {
    return d->cur + 1;
}

void ClientDataSet::SetRecNo(int recNo) {
    d->requireActive();
    d->checkBrowseMode();
    if (d->view.empty())
        return;
    // Numbers out of range are clamped: with five rows, 9 goes to the fifth and 0 to the first.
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
    // On the last row the cursor stays and just eof is set. A loop of First, then Next until Eof,
    // thus handles the last row before it ends, and an empty view starts with eof already true.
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

// Ends an edit before searching, so the posted values are what is compared. If nothing matches,
// the cursor does not move.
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

// Neither moves the cursor nor ends an edit, which lets lookup fields of other datasets call it
// while they are being read. Rows hidden by this dataset's filter are not found.
QVariant ClientDataSet::Lookup(const QString& keyFields, const QVariantList& values,
                               const QString& resultField) const {
    if (!d->active)
        return {};
    const int result = d->fields.require(resultField);
    const int pos = d->findVisible(keyFields, values, Qt::CaseSensitive);
    return pos < 0 ? QVariant() : d->valueAt(d->view[pos], result);
}

ClientDataSet::Bookmark ClientDataSet::GetBookmark() const {
    return d->currentId();
}

// A bookmark is a record id, so it survives sorting. It returns false, with the cursor unmoved,
// when the record is deleted or filtered out.
bool ClientDataSet::GotoBookmark(Bookmark bookmark) {
    d->requireActive();
    d->checkBrowseMode();
    for (int pos = 0; pos < static_cast<int>(d->view.size()); ++pos) {
        if (d->records.info(d->view[pos]).id == bookmark) {
            d->setCursorAt(pos);
            d->notifyMoved(false);
            return true;
        }
    }
    return false;
}

// Reports CalcFields while the calculation callback runs, whatever the state underneath.
DataSetState ClientDataSet::State() const {
    return d->access == Access::Calc ? DataSetState::CalcFields : d->state;
}

void ClientDataSet::Append() {
    d->requireWritable();
    d->checkBrowseMode();
    // The new row stands last during the edit even when an index is active; Post moves it to its
    // sorted place.
    d->beginInsert(static_cast<int>(d->view.size()), d->records.count());
}

void ClientDataSet::Insert() {
    d->requireWritable();
    d->checkBrowseMode();
    if (d->view.empty()) {
        d->beginInsert(0, d->records.count());
        return;
    }
    // Takes the storage position of the current row as well, so that without an index the new row
    // still stands before it when the view is rebuilt.
    d->beginInsert(d->cur, d->view[d->cur]);
}

void ClientDataSet::Edit() {
    d->requireActive();
    // Comes before the write check, so calling Edit again during an edit or insert changes nothing
    // and keeps the first backup.
    if (d->editing())
        return;
    d->requireWritable();
    if (d->view.empty()) {
        Append();
        return;
    }
    d->editRow = d->view[d->cur];
    d->editBackup = d->records.rowValues(d->editRow);
    d->editCalcBackup = d->records.calcRow(d->editRow);
    d->editModified = false;
    d->setState(DataSetState::Edit);
}

void ClientDataSet::Post() {
    if (!d->editing())
        return;
    const int rowIndex = d->editRow;
    // The required fields are checked before anything changes, so an exception leaves the record
    // under edit and the user can fill in the field.
    for (int i = 0; i < d->fields.dataCount(); ++i) {
        const FieldDef& def = d->fields.at(i).def;
        if (!def.required)
            continue;
        const QVariant v = d->records.value(rowIndex, i);
        if (detail::isNullValue(v) || (detail::isTextType(def.type) && v.toString().isEmpty()))
            throw Error(QStringLiteral("字段“%1”必须有值").arg(def.label()));
    }
    // Needs the state and the backup as they were during the edit, so it must run before both are
    // reset below.
    d->changeLog.posted(d->records, rowIndex, d->state == DataSetState::Insert, d->editBackup);
    d->editRow = -1;
    d->editBackup.clear();
    d->editCalcBackup.clear();
    d->editModified = false;
    d->state = DataSetState::Browse;
    // Calculated values come first, because filter and order may depend on them when the row is
    // placed.
    d->recalcRow(rowIndex);
    d->placeAfterPost(rowIndex);
    emit stateChanged(d->state);
    d->notifyMoved(false, true);
}

void ClientDataSet::Cancel() {
    if (d->state == DataSetState::Insert) {
        // Must be read before discardEdit, which takes the row out of the view.
        const int pos = d->viewPosOf(d->editRow);
        d->discardEdit();
        d->state = DataSetState::Browse;
        // Gives the cursor a valid row while rowRemoved is handled; restoreCursor then returns to
        // the record that was current before the insert.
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
        // Puts the posted values back first, so that the change log sees the deleted row without
        // the unposted input.
        d->discardEdit();
        d->state = DataSetState::Browse;
    }
    const int pos = d->cur;
    const int rowIndex = d->view[pos];
    d->view.erase(d->view.begin() + pos);
    // True means the row can leave the storage now. Otherwise it stays there for the change log,
    // outside the view, until compactStorage drops it.
    if (d->changeLog.eraseOnDelete(d->records, rowIndex))
        d->eraseStorageRow(rowIndex);
    d->setCursorAt(pos);
    emit rowRemoved(pos);
    if (wasEditing)
        emit stateChanged(d->state);
    // Deleting the second of five rows leaves the cursor at position 1, but on the former third
    // record, so the signal is forced.
    d->notifyMoved(true);
}

bool ClientDataSet::ReadOnly() const {
    return d->readOnly;
}
void ClientDataSet::SetReadOnly(bool readOnly) {
    // Checked when an edit, insert or delete starts; a record already under edit can still be
    // changed and posted.
    d->readOnly = readOnly;
}

int ClientDataSet::ChangeCount() const {
    return d->changeLog.count(d->records);
}

ChangeSet ClientDataSet::Delta() const {
    // For a row under edit the log gets its position and the backup, so it can work with the
    // posted values.
    const bool underEdit = d->state == DataSetState::Edit;
    return d->changeLog.delta(d->records, d->fields.dataDefs(), underEdit ? d->editRow : -1,
                              d->editBackup);
}

// Makes the posted changes the new base. Storage positions change, but the view keeps its rows and
// their order, so no reset is sent.
void ClientDataSet::MergeChangeLog() {
    if (!d->active)
        return;
    d->checkBrowseMode();
    d->compactStorage();
    d->changeLog.merge(d->records);
}

void ClientDataSet::CancelUpdates() {
    if (!d->active)
        return;
    // Cancel and not checkBrowseMode, which would post a changed record just before all changes
    // are undone.
    if (d->editing())
        Cancel();
    const Bookmark keep = d->currentId();
    d->changeLog.cancel(d->records);
    d->compactStorage();
    // The restored data values can give other calculated results, and the filter and sort in
    // rebuildView need the new ones.
    d->recalcAll();
    d->rebuildView();
    d->restoreCursor(keep);
    emit dataReset();
    d->notifyMoved(true, true);
}

bool ClientDataSet::LogChanges() const {
    return d->changeLog.logging();
}
void ClientDataSet::SetLogChanges(bool log) {
    d->changeLog.setLogging(log);
}

// Returns the places of changed rows among the live rows in storage order, the same numbering as
// the rows of Data, not view positions. With row 1 of four deleted and row 3 changed, the result
// is 2. An empty condition accepts every changed row.
QList<int> ClientDataSet::ChangedRows(const QString& condition) const {
    std::unique_ptr<detail::FilterExpression> expression;
    if (!condition.trimmed().isEmpty()) {
        expression = detail::FilterExpression::parse(condition);
        expression->bind(d->fields.resolver());
    }
    QList<int> result;
    int live = 0;
    for (int i = 0; i < d->records.count(); ++i) {
        const RowInfo& r = d->records.info(i);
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
    // Parsed before the edit is ended or the old filter replaced, so an expression that fails
    // leaves both untouched. On a closed dataset there are no fields to bind to yet; load does it
    // later.
    detail::Filter::Parsed parsed =
        detail::Filter::parse(expression, d->active ? &d->fields : nullptr);
    if (d->active && d->filter.on)
        d->checkBrowseMode();
    d->filter.assign(std::move(parsed));
    if (d->active && d->filter.on)
        d->refilter();
}

QString ClientDataSet::Filter() const {
    return d->filter.text();
}

void ClientDataSet::SetFiltered(bool on) {
    if (on == d->filter.on)
        return;
    // Binding comes first, so if it throws, the filter stays off and the edit goes on.
    if (on && d->active)
        d->filter.bindIfUnbound(d->fields);
    if (d->active)
        d->checkBrowseMode();
    d->filter.on = on;
    if (d->active)
        d->refilter();
}

bool ClientDataSet::Filtered() const {
    return d->filter.on;
}

// The callback returns true to keep a row. It is asked in addition to the expression, and only
// while the filter is on.
void ClientDataSet::SetOnFilterRecord(std::function<bool(ClientDataSet&)> accept) {
    d->filter.onRecord = std::move(accept);
    if (d->active && d->filter.on) {
        d->checkBrowseMode();
        d->refilter();
    }
}

void ClientDataSet::AddIndex(const QString& name, const QString& fields, bool descending,
                             Qt::CaseSensitivity cs) {
    if (d->indexes.add(detail::IndexDef{name, fields, descending, cs}))
        SetIndexName(d->indexes.name);
}

void ClientDataSet::SetIndexName(const QString& name) {
    if (d->active) {
        // Resolved before anything changes, so an index that fails to resolve leaves the present
        // order and the edit as they are. On a closed dataset the name is just stored, and load
        // resolves it.
        detail::SortOrder next = d->indexes.resolve(d->fields, name, QString());
        d->checkBrowseMode();
        d->indexes.order = std::move(next);
    }
    d->indexes.name = name;
    // An index name and a list of sort fields exclude each other: setting one clears the other.
    d->indexes.fieldNames.clear();
    if (d->active)
        d->reorderKeepingCurrent();
}

QString ClientDataSet::IndexName() const {
    return d->indexes.name;
}

void ClientDataSet::SetIndexFieldNames(const QString& fields) {
    if (d->active) {
        detail::SortOrder next = d->indexes.resolve(d->fields, QString(), fields);
        d->checkBrowseMode();
        d->indexes.order = std::move(next);
    }
    d->indexes.fieldNames = fields;
    d->indexes.name.clear();
    if (d->active)
        d->reorderKeepingCurrent();
}

QString ClientDataSet::IndexFieldNames() const {
    return d->indexes.fieldNames;
}

// Collects one value per visible row in view order without moving the cursor, so no signals are
// sent and an edit in progress stays open.
QVariantList ClientDataSet::Column(const QString& fieldName) const {
    const int field = d->fields.require(fieldName);
    QVariantList values;
    values.reserve(static_cast<qsizetype>(d->view.size()));
    for (const int row : d->view)
        values.append(d->valueAt(row, field));
    return values;
}

} // namespace qel

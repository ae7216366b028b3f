/*
 * Keeps a packet's rows in one of two forms, a list of values per row or a shared read-only column
 * store, and converts between them on demand. Const access to the lists builds them beside the
 * columns, while mutable access builds them and then drops the columns; writableColumns() goes the
 * other way. The cell reads of DataPacket use whichever form is the current one and convert
 * nothing.
 */
#include "datapacket.h"

#include "columnstore.h"

#include <algorithm>

namespace qel {

namespace {
int indexOfField(const QList<FieldDef>& fields, const QString& name) {
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
} // namespace

PacketRows& PacketRows::operator=(List rows) {
    m_columns.reset();
    m_listsMade.made = false;
    m_rows = std::move(rows);
    return *this;
}

PacketRows& PacketRows::operator=(std::initializer_list<QVariantList> rows) {
    m_columns.reset();
    m_listsMade.made = false;
    m_rows = List(rows);
    return *this;
}

qsizetype PacketRows::size() const {
    if (!m_columns)
        return m_rows.size();
    return m_count >= 0 ? m_count : m_columns->rowCount();
}

void PacketRows::clear() {
    // m_first and m_count keep their old values here, since they are read only while m_columns is
    // set and setColumns() resets both.
    m_columns.reset();
    m_listsMade.made = false;
    m_rows.clear();
}

void PacketRows::setColumns(std::shared_ptr<const ColumnStore> columns) {
    m_rows.clear();
    m_listsMade.made = false;
    m_columns = std::move(columns);
    m_first = 0;
    m_count = -1;
}

void PacketRows::setColumns(std::shared_ptr<const ColumnStore> columns, int first, int count) {
    setColumns(std::move(columns));
    m_first = first;
    m_count = count;
}

std::shared_ptr<const ColumnStore> PacketRows::columns() const {
    if (!m_columns || m_count < 0)
        return m_columns;
    return std::make_shared<ColumnStore>(m_columns->slice(m_first, m_count));
}

ColumnStore& PacketRows::writableColumns() {
    if (!m_columns) {
        // Rows may differ in length, so the store gets the width of the longest one.
        qsizetype width = 0;
        for (const QVariantList& row : std::as_const(m_rows))
            width = std::max(width, row.size());
        auto store = std::make_shared<ColumnStore>(static_cast<int>(width));
        store->reserve(static_cast<int>(m_rows.size()));
        for (const QVariantList& row : std::as_const(m_rows))
            store->appendRow(row);
        setColumns(store);
        return *store;
    }
    // A window onto a larger store, or a store with other owners, is copied first so that writes
    // reach this packet alone; afterwards m_first is 0 and m_count is -1.
    if (m_count >= 0 || m_columns.use_count() > 1)
        setColumns(std::make_shared<ColumnStore>(*columns()));
    // Lists made earlier would still show the values from before the caller's changes.
    m_rows.clear();
    m_listsMade.made = false;
    return const_cast<ColumnStore&>(*m_columns);
}

std::shared_ptr<ColumnStore> PacketRows::takeColumns() {
    // Makes this packet the sole owner; the local pointer then keeps the store alive through
    // clear().
    writableColumns();
    auto store = std::const_pointer_cast<ColumnStore>(m_columns);
    clear();
    return store;
}

void PacketRows::makeLists() const {
    if (!m_columns || m_listsMade.made.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(m_listsMade.mutex);
    // Another thread may have made the lists while this one waited for the lock.
    if (m_listsMade.made.load(std::memory_order_relaxed))
        return;
    List rows;
    const int n = static_cast<int>(size());
    rows.reserve(n);
    // With m_first 10 and m_count 3, store rows 10 to 12 become lists 0 to 2.
    for (int r = 0; r < n; ++r)
        rows.append(m_columns->row(m_first + r));
    // Stored before the flag is released, so a thread that sees true without taking the lock also
    // sees complete lists.
    m_rows = std::move(rows);
    m_listsMade.made.store(true, std::memory_order_release);
}

PacketRows::List& PacketRows::list() {
    makeLists();
    // A writer changes the lists, so the columns no longer tell the values.
    m_columns.reset();
    m_first = 0;
    m_count = -1;
    m_listsMade.made = false;
    return m_rows;
}

const PacketRows::List& PacketRows::list() const {
    makeLists();
    return m_rows;
}

int DataPacket::fieldIndex(const QString& name) const {
    return indexOfField(fields, name);
}

QVariant DataPacket::value(int row, int column) const {
    if (rows.m_columns) {
        // Checked against this packet's own count: with m_first 10 and m_count 3, row 3 would
        // otherwise reach store row 13, outside the window.
        if (row < 0 || row >= rows.size())
            return {};
        return rows.m_columns->value(rows.m_first + row, column);
    }
    if (row < 0 || row >= rows.m_rows.size())
        return {};
    return rows.m_rows.at(row).value(column);
}

const QString* DataPacket::text(int row, int column) const {
    if (rows.m_columns) {
        if (row < 0 || row >= rows.size())
            return nullptr;
        return rows.m_columns->text(rows.m_first + row, column);
    }
    if (row < 0 || row >= rows.m_rows.size())
        return nullptr;
    const QVariantList& values = rows.m_rows.at(row);
    if (column < 0 || column >= values.size())
        return nullptr;
    const QVariant& v = values.at(column);
    if (v.typeId() != QMetaType::QString || v.isNull())
        return nullptr;
    // Points into the variant held by m_rows, so it is good only until the rows change.
    return static_cast<const QString*>(v.constData());
}

int ChangeSet::fieldIndex(const QString& name) const {
    return indexOfField(fields, name);
}

} // namespace qel

#include "datapacket.h"

#include "columnstore.h"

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
    return m_columns ? m_columns->rowCount() : m_rows.size();
}

void PacketRows::clear() {
    m_columns.reset();
    m_listsMade.made = false;
    m_rows.clear();
}

void PacketRows::setColumns(std::shared_ptr<const ColumnStore> columns) {
    m_rows.clear();
    m_listsMade.made = false;
    m_columns = std::move(columns);
}

void PacketRows::makeLists() const {
    if (!m_columns || m_listsMade.made.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(m_listsMade.mutex);
    if (m_listsMade.made.load(std::memory_order_relaxed))
        return;
    List rows;
    const int n = m_columns->rowCount();
    rows.reserve(n);
    for (int r = 0; r < n; ++r)
        rows.append(m_columns->row(r));
    m_rows = std::move(rows);
    m_listsMade.made.store(true, std::memory_order_release);
}

PacketRows::List& PacketRows::list() {
    makeLists();
    // A writer changes the lists, so the columns no longer tell the values.
    m_columns.reset();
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
    if (rows.m_columns)
        return rows.m_columns->value(row, column);
    if (row < 0 || row >= rows.m_rows.size())
        return {};
    return rows.m_rows.at(row).value(column);
}

const QString* DataPacket::text(int row, int column) const {
    if (rows.m_columns)
        return rows.m_columns->text(row, column);
    if (row < 0 || row >= rows.m_rows.size())
        return nullptr;
    const QVariantList& values = rows.m_rows.at(row);
    if (column < 0 || column >= values.size())
        return nullptr;
    const QVariant& v = values.at(column);
    if (v.typeId() != QMetaType::QString || v.isNull())
        return nullptr;
    return static_cast<const QString*>(v.constData());
}

int ChangeSet::fieldIndex(const QString& name) const {
    return indexOfField(fields, name);
}

} // namespace qel

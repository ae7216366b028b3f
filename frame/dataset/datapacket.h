#pragma once

#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace qel {

class ColumnStore;

enum class FieldType {
    String,  // text of at most `size` characters (0: unbounded)
    Memo,    // long text
    Integer, // 64-bit whole number
    Float,   // double
    Boolean,
    DateTime, // stored as QDateTime; text "YYYY-MM-DD hh:nn:ss" converts
    Dataset,  // a nested dataset: the value is a DataPacket
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    QString displayLabel; // header and label text; the name when empty
    bool visible = true;
    bool required = false;
    bool readOnly = false;

    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

// The rows of a packet, each a list of values, one per field. A packet read from the
// database keeps its values in columns (ColumnStore) and makes the lists only when
// they are asked for; a dataset takes the columns as they are. Reads that should not
// make the lists go through DataPacket::value and DataPacket::rowCount.
class PacketRows {
public:
    using List = QList<QVariantList>;
    using value_type = QVariantList;
    using iterator = List::iterator;
    using const_iterator = List::const_iterator;
    using size_type = qsizetype;

    PacketRows() = default;
    PacketRows(List rows) : m_rows(std::move(rows)) {}
    PacketRows(std::initializer_list<QVariantList> rows) : m_rows(rows) {}
    PacketRows& operator=(List rows);
    PacketRows& operator=(std::initializer_list<QVariantList> rows);

    qsizetype size() const;
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return isEmpty(); }

    const QVariantList& at(qsizetype i) const { return list().at(i); }
    const QVariantList& operator[](qsizetype i) const { return list()[i]; }
    QVariantList& operator[](qsizetype i) { return list()[i]; }
    const QVariantList& first() const { return list().first(); }
    QVariantList& first() { return list().first(); }
    const QVariantList& last() const { return list().last(); }
    QVariantList& last() { return list().last(); }
    const QVariantList& back() const { return list().back(); }
    QVariantList& back() { return list().back(); }
    QVariantList value(qsizetype i) const { return list().value(i); }

    iterator begin() { return list().begin(); }
    iterator end() { return list().end(); }
    const_iterator begin() const { return list().begin(); }
    const_iterator end() const { return list().end(); }
    const_iterator cbegin() const { return list().cbegin(); }
    const_iterator cend() const { return list().cend(); }
    const_iterator constBegin() const { return list().constBegin(); }
    const_iterator constEnd() const { return list().constEnd(); }

    void append(const QVariantList& row) { list().append(row); }
    void append(QVariantList&& row) { list().append(std::move(row)); }
    void push_back(const QVariantList& row) { list().push_back(row); }
    void push_back(QVariantList&& row) { list().push_back(std::move(row)); }
    template <typename... Args> QVariantList& emplace_back(Args&&... args) {
        return list().emplace_back(std::forward<Args>(args)...);
    }
    PacketRows& operator<<(const QVariantList& row) {
        list().append(row);
        return *this;
    }
    void reserve(qsizetype n) { list().reserve(n); }
    void detach() { list().detach(); }
    void clear();
    void removeFirst() { list().removeFirst(); }
    void removeLast() { list().removeLast(); }
    void removeAt(qsizetype i) { list().removeAt(i); }
    template <typename Predicate> qsizetype removeIf(Predicate p) { return list().removeIf(p); }

    bool operator==(const PacketRows& other) const { return list() == other.list(); }
    bool operator!=(const PacketRows& other) const { return !(*this == other); }
    bool operator==(const List& other) const { return list() == other; }

    // The lists themselves (made from the columns first when the values are there).
    List& list();
    const List& list() const;
    operator const List&() const { return list(); }

    // The columns, while the values are kept in them (until a writer takes the lists).
    // A packet may hold some consecutive rows of a larger store (the detail rows of
    // one master).
    bool hasColumns() const { return m_columns != nullptr; }
    std::shared_ptr<const ColumnStore> columns() const; // of these rows alone
    void setColumns(std::shared_ptr<const ColumnStore> columns);
    void setColumns(std::shared_ptr<const ColumnStore> columns, int first, int count);
    // The columns to change in place (copied first when someone else reads them too).
    ColumnStore& writableColumns();
    // The columns for the caller to keep (these rows then hold nothing).
    std::shared_ptr<ColumnStore> takeColumns();

private:
    friend struct DataPacket;

    // Several threads may read one packet at once (const use is thread-safe, as for
    // Qt's containers): the lists are made from the columns once, under a lock, and
    // the columns stay until a writer takes the lists.
    struct ListsMade {
        std::mutex mutex;
        std::atomic<bool> made{false};
        ListsMade() = default;
        ListsMade(const ListsMade& other) : made(other.made.load()) {}
        ListsMade& operator=(const ListsMade& other) {
            made = other.made.load();
            return *this;
        }
    };
    void makeLists() const;

    mutable List m_rows;
    std::shared_ptr<const ColumnStore> m_columns;
    int m_first = 0;
    int m_count = -1; // -1: every row of m_columns
    mutable ListsMade m_listsMade;
};

// A whole result set: field definitions and rows, one value per field in each row.
// A null QVariant is a NULL; a Dataset field holds a DataPacket.
struct DataPacket {
    QList<FieldDef> fields;
    PacketRows rows;

    int fieldIndex(const QString& name) const; // without regard to case; -1 when absent
    bool isNull() const { return fields.isEmpty(); }

    // Reads that leave the values in their columns.
    int rowCount() const { return static_cast<int>(rows.size()); }
    QVariant value(int row, int column) const;
    // The text of a text value (nullptr for a NULL or another type).
    const QString* text(int row, int column) const;
};

enum class RowChange { Inserted, Modified, Deleted };

// One pending change: for Modified and Deleted rows `original` holds the values as
// loaded (or as last merged); for Inserted and Modified rows `current` holds the new ones.
struct ChangeRow {
    RowChange change = RowChange::Modified;
    QVariantList original;
    QVariantList current;
};

// The change log of a dataset, as sent to the server to apply.
struct ChangeSet {
    QList<FieldDef> fields;
    QList<ChangeRow> rows;

    int fieldIndex(const QString& name) const;
    bool isEmpty() const { return rows.isEmpty(); }
};

} // namespace qel

Q_DECLARE_METATYPE(qel::DataPacket)

#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace qel {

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

// A whole result set: field definitions and rows, one value per field in each row.
// A null QVariant is a NULL; a Dataset field holds a DataPacket.
struct DataPacket {
    QList<FieldDef> fields;
    QList<QVariantList> rows;

    int fieldIndex(const QString& name) const; // without regard to case; -1 when absent
    bool isNull() const { return fields.isEmpty(); }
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

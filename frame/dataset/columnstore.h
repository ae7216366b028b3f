#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <vector>

namespace qel {

// The values of a table kept column by column. A column whose values share one type
// (text, whole numbers, floats, truth values, date-times) keeps them unboxed; a
// column of mixed values keeps a QVariant each. Every value reads back as it was
// written, type included. A NULL reads back as a NULL of the type of the column's
// first NULL (the drivers give one kind of NULL per column; a column of mixed values
// keeps each NULL as it was).
//
// Large results arrive column by column from the database readers (append*), hand-
// built packets row by row (appendRow).
class ColumnStore {
public:
    ColumnStore() = default;
    explicit ColumnStore(int columns);

    int columnCount() const { return static_cast<int>(m_columns.size()); }
    int rowCount() const { return m_rows; }
    // Fewer columns drop values; more add columns of NULLs.
    void setColumnCount(int columns);
    // A column of these values (one per row) after the others.
    void appendColumn(std::vector<QVariant> values);
    void removeColumns(int first, int count);
    void reserve(int rows);
    // Gives back the room grown for rows that never came (a read of unknown length).
    void squeeze();

    QVariant value(int row, int column) const;
    bool isNull(int row, int column) const;
    // The stored text of a non-NULL value of a text column, else nullptr.
    const QString* text(int row, int column) const;
    // The text of the value last appended to a text column (nullptr: none, or not text).
    const QString* lastText(int column) const;
    QVariantList row(int row) const;

    // --- building, one value per column of the row, then endRow -------------------
    void appendText(int column, QString value);
    void appendWhole(int column, qint64 value, QMetaType type); // Int, LongLong, UInt, ULongLong
    void appendReal(int column, double value);
    void appendBool(int column, bool value);
    void appendNull(int column, QMetaType type); // invalid type: QVariant()
    void appendValue(int column, const QVariant& value);
    void endRow() { ++m_rows; }

    void appendRow(const QVariantList& values); // missing values are NULL (QVariant())

    // --- changing --------------------------------------------------------------
    void setValue(int row, int column, const QVariant& value);
    void setRow(int row, const QVariantList& values);
    void insertRow(int at, const QVariantList& values);
    void removeRow(int at);
    // Keeps the rows listed, in that order.
    void keepRows(const std::vector<int>& rows);
    // The rows [first, first + count) as a store of their own.
    ColumnStore slice(int first, int count) const;

private:
    enum class Kind : quint8 { Unset, Text, Whole, Real, Bool, DateTime, Variant };
    struct Column {
        Kind kind = Kind::Unset;
        QMetaType valueType; // of the non-NULL values of a typed column
        QMetaType nullType;  // of its NULLs (invalid: QVariant())
        bool hasNullType = false;
        std::vector<quint8> nulls; // empty: no NULL; else a flag per row
        std::vector<QString> text;
        std::vector<qint64> whole; // Whole and Bool
        std::vector<double> real;
        std::vector<QDateTime> when;
        std::vector<QVariant> any;

        QVariant value(int row) const;
        bool isNull(int row) const { return !nulls.empty() && nulls[row]; }
        QVariant nullValue() const;
        void reserve(int rows);
        void sizeVectors(int rows);
        void place(int at, int rows, const QVariant& value, bool replace);
        void erase(int at);
        void becomeVariant(int rows);
        void keep(const std::vector<int>& rows);
    };

    static Kind kindOf(const QVariant& value, QMetaType* type);

    std::vector<Column> m_columns;
    int m_rows = 0;
};

} // namespace qel

#pragma once

#include "dataset/clientdataset.h"

#include <optional>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>

namespace qel {

class DataSetModel;
class Field;

// Ties a control to one field of a dataset: says when the shown value may have
// changed and writes edits into the current record. The dataset stays the one
// source of truth: each edit goes into the record at once (putting a browsed
// record into Edit state), so a Post from anywhere - a button, a shortcut, code -
// sees what was typed.
class FieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit FieldDataLink(QObject* parent = nullptr);

    void setSource(ClientDataSet* dataSet, const QString& fieldName);
    ClientDataSet* dataSet() const { return m_dataSet; }
    const QString& fieldName() const { return m_fieldName; }

    std::optional<Field> field() const;
    bool hasRecord() const; // there is a current record to show
    bool canModify() const; // the field of the current record can be written
    QString displayText() const;
    int maxLength() const; // the field's size for sized text fields, else 0

    // Writes the text into the current record. False when the field cannot be
    // written or the text is not a value of the field's type (yet), e.g. "-".
    bool write(const QString& text);

signals:
    void changed(); // the value, the record, the state or the fields changed

private:
    void notify();
    void rowChanged();
    QVariant currentValue() const;

    QPointer<ClientDataSet> m_dataSet;
    QString m_fieldName;
    QList<QMetaObject::Connection> m_connections;
    QVariant m_lastValue; // of the field in the current record, when last notified
    bool m_writing = false;
};

// A read-only grid over a dataset: whole rows selected, the columns and widths the
// caller gives. Selecting a row moves the dataset's cursor and moving the cursor
// selects the row.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);

    // fieldNames: ';'-separated, in display order; empty: every visible field.
    void setDataSet(ClientDataSet* dataSet, const QString& fieldNames = QString());
    // Kept when the dataset's content is replaced (the header resets its sections then).
    void setColumnWidths(const QList<int>& widths);
    ClientDataSet* dataSet() const;
    DataSetModel* dataSetModel() const { return m_model; }

private:
    void followDataSet();
    void currentRowChangedInView(const QModelIndex& current);

    void applyColumnWidths();

    DataSetModel* m_model = nullptr;
    QList<int> m_columnWidths;
    QList<QMetaObject::Connection> m_connections;
    bool m_syncing = false;
};

// A line editor of one field: shows the current record's value, writes what is
// typed into the record; read-only where the field or dataset is; the field's
// size limits the length.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
    void setDataSource(ClientDataSet* dataSet, const QString& fieldName);
    FieldDataLink& link() { return m_link; }

private:
    void refresh();
    FieldDataLink m_link;
};

// A multi-line editor of one field, like DBEdit.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
    void setDataSource(ClientDataSet* dataSet, const QString& fieldName);
    FieldDataLink& link() { return m_link; }

private:
    void refresh();
    void edited();
    FieldDataLink m_link;
    bool m_refreshing = false;
};

// A label showing one field's value of the current record.
class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);
    void setDataSource(ClientDataSet* dataSet, const QString& fieldName);

private:
    void refresh();
    FieldDataLink m_link;
};
using DBLabel = DBText;

// The field's display label ("" when the dataset has no such field).
QString fieldDisplayLabel(ClientDataSet* dataSet, const QString& fieldName);
// Shows the field's display label in `label` and keeps it current when the
// dataset's fields change.
void bindFieldLabel(QLabel* label, ClientDataSet* dataSet, const QString& fieldName);

} // namespace qel

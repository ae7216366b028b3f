#pragma once

#include "datapacket.h"

#include <functional>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QObject>
#include <QStringList>

namespace qel {

class ClientDataSet;

// A field of a dataset, read and written through the dataset's current record.
// Conversions: AsString of a float gives up to 15
// significant digits without trailing zeros ("12.5", "3"), of a date-time
// "yyyy-MM-dd HH:mm:ss"; AsInteger of text parses it (0 when not a number), AsDateTime
// reads "YYYY-MM-DD hh:nn:ss" text, AsBoolean reads "Y"/"T"/"True"/"1" as true.
// Writing needs the edit or insert state and a field that is not read-only; a String
// field with a size keeps at most that many characters.
class Field {
public:
    const QString& FieldName() const;
    FieldType DataType() const;
    int Size() const;
    int Index() const; // position in the dataset's fields
    bool IsCalculated() const;
    bool IsLookup() const;

    QString DisplayLabel() const;
    void SetDisplayLabel(const QString& label);
    bool Visible() const;
    void SetVisible(bool visible);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    bool Required() const;
    void SetRequired(bool required);

    QVariant Value() const;
    void SetValue(const QVariant& value); // the dataset must be in insert or edit state
    bool IsNull() const;
    void Clear();

    QString AsString() const;
    void SetAsString(const QString& value);
    qint64 AsInteger() const;
    void SetAsInteger(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);

    // For a Dataset field: the detail rows of the current master record. The
    // returned dataset belongs to the master and follows its cursor.
    ClientDataSet* NestedDataSet() const;

private:
    friend class ClientDataSet;
    Field(ClientDataSet* owner, int index) : m_owner(owner), m_index(index) {}
    ClientDataSet* m_owner;
    int m_index;
};

// CalcFields: inside the calculated-fields callback, where only calculated fields
// may be written.
enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };

// The in-memory dataset every module keeps its rows in: a packet's rows with a
// cursor, a change log, filters, named indexes, calculated and lookup fields and
// nested detail datasets. It emits signals so that views (DataSetModel) follow it.
class ClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit ClientDataSet(QObject* parent = nullptr);
    ~ClientDataSet() override;

    // --- content -------------------------------------------------------------
    // Replaces the whole content (fields and rows); the change log is cleared and
    // the cursor goes to the first row. Calculated and lookup fields defined with
    // the functions below are kept and recomputed, and so are the filter, the index
    // and field properties set by CreateDataSet or the Field setters (for fields of
    // the same name).
    void SetData(const DataPacket& packet);
    void SetData(DataPacket&& packet); // takes the rows over without copying them
    DataPacket Data() const;           // the current rows (with pending changes applied)
    void CreateDataSet(const QList<FieldDef>& fields); // empty dataset with these fields
    void Close();                                      // no fields, no rows
    bool Active() const;

    // --- fields ------------------------------------------------------------
    int FieldCount() const;
    Field Fields(int index);
    Field FieldByName(const QString& name); // throws qel::Error when absent
    std::optional<Field> FindField(const QString& name);
    QStringList FieldNames() const;
    const FieldDef& FieldDefAt(int index) const;

    // Calculated fields: filled by `calc` for each row whenever the row changes or
    // the data is set. Lookup fields: the value of `resultField` in `lookupSet`
    // where `lookupKeyFields` equal this row's `keyFields` (';'-separated lists).
    // Define them before or after SetData; they are not part of the change log.
    void AddCalculatedField(const FieldDef& def);
    void SetOnCalcFields(std::function<void(ClientDataSet&)> calc);
    void AddLookupField(const FieldDef& def, ClientDataSet* lookupSet,
                        const QString& lookupKeyFields, const QString& keyFields,
                        const QString& resultField);
    // Reads a visible row without moving the cursor (views, exports). DisplayText is
    // the field's AsString.
    QVariant ValueAt(int visibleRow, int fieldIndex) const;
    QString DisplayText(int visibleRow, int fieldIndex) const;

    // --- cursor ------------------------------------------------------------
    int RecordCount() const; // rows visible through the filter
    int RecNo() const;       // 1-based position among the visible rows, 0 when empty
    void SetRecNo(int recNo);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    // Moves to the first visible row whose fields (';'-separated) equal the values.
    bool Locate(const QString& fieldNames, const QVariantList& values,
                Qt::CaseSensitivity cs = Qt::CaseSensitive);
    bool Locate(const QString& fieldName, const QVariant& value,
                Qt::CaseSensitivity cs = Qt::CaseSensitive);
    // Value of `resultField` in the first row matching, without moving the cursor.
    QVariant Lookup(const QString& keyFields, const QVariantList& values,
                    const QString& resultField) const;

    // A stable identity of the current row, valid until the row is deleted.
    using Bookmark = qint64;
    Bookmark GetBookmark() const;
    bool GotoBookmark(Bookmark bookmark);

    // --- editing -----------------------------------------------------------
    DataSetState State() const;
    void Append(); // new row at the end, state Insert
    void Insert(); // new row before the current one, state Insert
    void Edit();
    void Post();   // throws qel::Error naming the field when a required field is empty
    void Cancel(); // an unposted new row disappears; an edit returns to the old values
    void Delete();
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);

    // --- change log ----------------------------------------------------------
    // Posted changes only. Insert then delete leaves nothing; edit then delete gives
    // one deleted row with the loaded values; a row edited back to its loaded values
    // still counts as modified. Delta lists the data fields in the order the rows
    // first changed.
    int ChangeCount() const;
    ChangeSet Delta() const;
    void MergeChangeLog(); // the current state becomes the loaded state
    void CancelUpdates();  // back to the loaded state
    bool LogChanges() const;
    void SetLogChanges(bool log); // off: edits change the loaded state directly
    // Indexes (0-based, among all rows) of rows inserted or modified since the
    // last merge that satisfy the filter expression (e.g. "STATUS = 'B'").
    QList<int> ChangedRows(const QString& condition) const;

    // --- filter --------------------------------------------------------------
    // Expressions as the modules write them: comparisons (=, <>, <, >, <=, >=) of a
    // field with a quoted literal (quotes doubled), a number or another field,
    // joined by and/or/not with brackets; "1=0" hides everything. Field names
    // without regard to case. Throws qel::Error on a malformed expression.
    void SetFilter(const QString& expression);
    QString Filter() const;
    void SetFiltered(bool on);
    bool Filtered() const;
    // A per-row filter besides the expression, applied while Filtered is on: the
    // callback reads the row's fields and returns whether the row is shown.
    void SetOnFilterRecord(std::function<bool(ClientDataSet&)> accept);

    // --- indexes ---------------------------------------------------------------
    // Named indexes over one or more ';'-separated fields; switching keeps the
    // current row. IndexFieldNames sets an unnamed index directly.
    void AddIndex(const QString& name, const QString& fields, bool descending = false,
                  Qt::CaseSensitivity cs = Qt::CaseSensitive);
    void SetIndexName(const QString& name); // empty: natural order
    QString IndexName() const;
    void SetIndexFieldNames(const QString& fields);
    QString IndexFieldNames() const;

    // Each value of one field over the visible rows, in the current order.
    QVariantList Column(const QString& fieldName) const;

signals:
    void dataReset();                // content, filter or order changed wholesale
    void rowChanged(int visibleRow); // a visible row's values changed (post, calc)
    void rowInserted(int visibleRow);
    void rowRemoved(int visibleRow);
    void currentChanged(int visibleRow);
    void stateChanged(qel::DataSetState state);

private:
    friend class Field;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qel

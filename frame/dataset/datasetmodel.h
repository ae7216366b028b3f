#pragma once

#include <QAbstractTableModel>
#include <QPointer>

namespace qel {

class ClientDataSet;

// A read-only table model over a dataset's visible rows, for grids and lookup
// combos: one column per visible field (or the given fields), the display labels
// as headers. It follows the dataset's signals; selecting a row in a view moves
// the dataset's cursor when the view calls setCurrentRow().
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(ClientDataSet* dataSet, QObject* parent = nullptr);
    // Show these fields in this order (';'-separated); empty: every visible field.
    void SetColumns(const QString& fieldNames);
    QString FieldNameAt(int column) const;
    ClientDataSet* dataSet() const;
    void setCurrentRow(int row); // moves the dataset's cursor

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Private;
    std::unique_ptr<Private> d;

public:
    ~DataSetModel() override;
};

} // namespace qel

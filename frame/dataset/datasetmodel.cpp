/*
 * Presents a dataset's visible rows and chosen fields as a Qt table model. The model caches its
 * columns as field positions and its row count, and changes them only between the begin and end
 * calls that tell views about it. Dataset signals drive those changes, and because they arrive
 * after the dataset has changed, data() sends row numbers through dataSetRow() while an insert or
 * removal is being announced. Column numbers go through fieldOf(), which also covers a dataset
 * that is gone.
 */
#include "datasetmodel.h"

#include "clientdataset.h"
#include "fieldvalue.h"

namespace qel {

// The dataset signals after it changed. While the model announces an insert or a
// removal, it maps its rows onto the dataset's new rows so that views and testers
// still see the old layout until the change is complete.
struct DataSetModel::Private {
    // Becomes null by itself when the dataset is destroyed, so uses check it first.
    QPointer<ClientDataSet> dataSet;
    QString requested;
    QList<int> columns; // field positions
    // The row count views have been told about, which can differ from the dataset's own count
    // during an announcement.
    int rows = 0;
    enum class Pending { None, Inserted, Removed } pending = Pending::None;
    int pendingRow = -1;

    void refreshColumns() {
        columns.clear();
        if (!dataSet)
            return;
        if (requested.trimmed().isEmpty()) {
            for (int i = 0; i < dataSet->FieldCount(); ++i) {
                if (dataSet->FieldDefAt(i).visible)
                    columns.append(i);
            }
            return;
        }
        // Columns follow the order asked for. Empty parts and names the dataset does not know are
        // skipped, so there can be fewer columns than names.
        for (const QString& part : requested.split(u';')) {
            const QString name = part.trimmed();
            if (name.isEmpty())
                continue;
            if (const auto field = dataSet->FindField(name))
                columns.append(field->Index());
        }
    }

    // Maps a row of the old layout to the dataset's new one. With an insert at 2, model row 1
    // stays 1 and model row 2 reads dataset row 3. With a removal at 2, model row 2 gives -1, as
    // its data is gone, and model row 3 reads dataset row 2.
    int dataSetRow(int modelRow) const {
        switch (pending) {
        case Pending::None:
            return modelRow;
        case Pending::Inserted:
            return modelRow < pendingRow ? modelRow : modelRow + 1;
        case Pending::Removed:
            if (modelRow == pendingRow)
                return -1;
            return modelRow < pendingRow ? modelRow : modelRow - 1;
        }
        return modelRow;
    }

    int fieldOf(int column) const {
        if (!dataSet || column < 0 || column >= columns.size())
            return -1;
        const int field = columns.at(column);
        // Positions date from the last refresh, and the dataset may have fewer fields by now.
        return field < dataSet->FieldCount() ? field : -1;
    }
};

DataSetModel::DataSetModel(ClientDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), d(std::make_unique<Private>()) {
    d->dataSet = dataSet;
    d->refreshColumns();
    d->rows = dataSet ? dataSet->RecordCount() : 0;
    if (!dataSet)
        return;
    connect(dataSet, &ClientDataSet::dataReset, this, [this] {
        beginResetModel();
        d->refreshColumns();
        d->rows = d->dataSet ? d->dataSet->RecordCount() : 0;
        endResetModel();
    });
    connect(dataSet, &ClientDataSet::rowInserted, this, [this](int row) {
        // Set before beginInsertRows(), because that call signals views, which may read data at
        // once.
        d->pending = Private::Pending::Inserted;
        d->pendingRow = row;
        beginInsertRows({}, row, row);
        ++d->rows;
        // The count and the mapping switch together before endInsertRows(), whose listeners expect
        // the new layout.
        d->pending = Private::Pending::None;
        endInsertRows();
    });
    connect(dataSet, &ClientDataSet::rowRemoved, this, [this](int row) {
        d->pending = Private::Pending::Removed;
        d->pendingRow = row;
        beginRemoveRows({}, row, row);
        --d->rows;
        d->pending = Private::Pending::None;
        endRemoveRows();
    });
    connect(dataSet, &ClientDataSet::rowChanged, this, [this](int row) {
        // Without columns there is no valid index to name as the last cell, so nothing is emitted.
        if (row >= 0 && row < d->rows && !d->columns.isEmpty())
            emit dataChanged(index(row, 0), index(row, static_cast<int>(d->columns.size()) - 1));
    });
    // By now the ClientDataSet part of the object is already destroyed, so only the model's own
    // state is touched.
    connect(dataSet, &QObject::destroyed, this, [this] {
        beginResetModel();
        d->columns.clear();
        d->rows = 0;
        endResetModel();
    });
}

DataSetModel::~DataSetModel() = default;

void DataSetModel::SetColumns(const QString& fieldNames) {
    beginResetModel();
    d->requested = fieldNames;
    d->refreshColumns();
    endResetModel();
}

QString DataSetModel::FieldNameAt(int column) const {
    const int field = d->fieldOf(column);
    return field < 0 ? QString() : d->dataSet->FieldDefAt(field).name;
}

ClientDataSet* DataSetModel::dataSet() const {
    return d->dataSet;
}

void DataSetModel::setCurrentRow(int row) {
    // Model rows count from 0 and record numbers from 1: row 0 becomes record 1.
    if (d->dataSet && row >= 0 && row < d->rows)
        d->dataSet->SetRecNo(row + 1);
}

// A valid parent is a cell, and cells of a table have no children.
int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : d->rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(d->columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= d->rows)
        return {};
    const int field = d->fieldOf(index.column());
    const int row = d->dataSetRow(index.row());
    // A field of -1 also stands for a missing dataset, so the calls below can use the pointer.
    if (field < 0 || row < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return d->dataSet->DisplayText(row, field);
    case Qt::EditRole:
        return d->dataSet->ValueAt(row, field);
    case Qt::TextAlignmentRole: {
        const FieldType type = d->dataSet->FieldDefAt(field).type;
        if (type == FieldType::Integer || type == FieldType::Float)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return section + 1;
    const int field = d->fieldOf(section);
    return field < 0 ? QVariant() : QVariant(d->dataSet->FieldDefAt(field).label());
}

} // namespace qel

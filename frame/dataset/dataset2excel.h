#pragma once

// A dataset exported to an Excel workbook (.xlsx): the visible fields with their
// labels as the header, the visible rows in the dataset's order, column widths to
// fit, rows continued on a new sheet once a sheet is full. The workbook is written
// row by row (the library's constant-memory mode) into a temporary file beside the
// target, which takes the target's name only once the workbook was closed
// without error: a failed export never leaves a half-written file behind.

#include "dataset/datapacket.h"

#include <functional>
#include <QString>
#include <QVariant>

namespace qel {

class ClientDataSet;

// One detail cell about to be written; the cell hook may change what is written.
struct TExcelCell {
    enum Kind {
        Auto, // by the field's type: numbers as numbers, date-times as date-times
        Text, // Value's text
    };
    const FieldDef& Field;
    int Row; // the dataset's visible row, from 0
    QVariant Value;
    Kind CellKind = Auto;
};

class TDataset2Excel {
public:
    explicit TDataset2Excel(ClientDataSet& data) : m_data(data) {}

    int MaxRowsPerSheet = 65535; // data rows, below each sheet's header
    QString FontName = QStringLiteral("Arial");
    double FontSize = 13;
    bool HeaderBold = true;
    // Called for every detail cell before it is written.
    std::function<void(TExcelCell&)> OnDetailCell;

    // Writes the workbook to `path`. True when it was written, closed and renamed
    // into place; false (the target untouched, `LastError` says why) otherwise.
    bool SaveToFile(const QString& path);
    const QString& LastError() const { return m_lastError; }

private:
    ClientDataSet& m_data;
    QString m_lastError;
};

} // namespace qel

#pragma once

// Exported workbooks read back as Excel would show them, through openpyxl on
// Debian's /usr/bin/python3.

#include <QList>
#include <QString>
#include <QVariant>

namespace qel::test {

struct WorkbookCellFont {
    QString name;
    double size = 0;
    bool bold = false;
};

struct WorkbookSheet {
    QString name;
    // Every row from the first: numbers as double, texts as QString, date-times as
    // QDateTime, empty cells as null.
    QList<QVariantList> rows;
    // Column widths from A on; empty when read with `cellsOnly`.
    QList<double> widths;
    WorkbookCellFont headerFont; // of A1
    WorkbookCellFont detailFont; // of A2
};

// The sheets of the workbook at `path`. `cellsOnly` reads the cells alone (fast,
// for large workbooks). Fails the test, returning nothing, when it cannot be read.
QList<WorkbookSheet> readWorkbook(const QString& path, bool cellsOnly = false);

} // namespace qel::test

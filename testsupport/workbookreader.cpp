/*
 * Runs an embedded Python script that loads a workbook with openpyxl and writes its sheets to
 * standard output as one JSON array, then rebuilds WorkbookSheet values from it. Script and C++
 * code share the JSON keys and the {"datetime": ...} wrapper, so a change to either must be made
 * on both sides. Failures are reported through non-fatal GoogleTest expectations, so control still
 * returns to the calling test.
 */
#include "workbookreader.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace qel::test {

namespace {

// Run with "python3 -c", so sys.argv[1] is the path and sys.argv[2] the cells-only flag. JSON has
// no date type, hence the wrapper object around date-times. Output is written once, after the last
// sheet, so a script that raises earlier prints no partial array.
const char* const kReader = R"(
import datetime, json, sys
import openpyxl
from openpyxl.utils import get_column_letter
cells_only = sys.argv[2] == '1'
book = openpyxl.load_workbook(sys.argv[1], read_only=cells_only)
def value(v):
    if isinstance(v, datetime.datetime):
        return {'datetime': v.strftime('%Y-%m-%d %H:%M:%S')}
    return v
def font(cell):
    f = cell.font
    return {'name': f.name, 'size': float(f.sz or 0), 'bold': bool(f.b)}
sheets = []
for sheet in book.worksheets:
    rows = [[value(v) for v in row] for row in sheet.iter_rows(values_only=True)]
    out = {'name': sheet.title, 'rows': rows}
    if not cells_only:
        out['widths'] = [sheet.column_dimensions[get_column_letter(c)].width or 0
                         for c in range(1, sheet.max_column + 1)]
        out['header'] = font(sheet.cell(1, 1))
        out['detail'] = font(sheet.cell(2, 1))
    sheets.append(out)
sys.stdout.write(json.dumps(sheets, ensure_ascii=False))
)";

// With cells only, the "header" and "detail" keys are absent; toObject() then gives an empty
// object and the font gets an empty name, size 0 and not bold.
WorkbookCellFont fontOf(const QJsonObject& o) {
    return {o.value("name").toString(), o.value("size").toDouble(), o.value("bold").toBool()};
}

} // namespace

QList<WorkbookSheet> readWorkbook(const QString& path, bool cellsOnly) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kReader), path,
                  cellsOnly ? QStringLiteral("1") : QStringLiteral("0")});
    // Waits up to five minutes. The result is false on a timeout or when Python did not start, so
    // it is tested before the exit code, which means something only after a normal finish.
    const bool done = python.waitForFinished(300000);
    const QByteArray output = python.readAllStandardOutput();
    EXPECT_TRUE(done && python.exitCode() == 0)
        << path.toStdString() << ": " << python.readAllStandardError().toStdString();
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(output, &error);
    // Empty output is a parse error as well. The document then holds an empty array, the loop
    // below does not run and the result is an empty list.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    QList<WorkbookSheet> sheets;
    for (const QJsonValue s : json.array()) {
        const QJsonObject o = s.toObject();
        WorkbookSheet sheet;
        sheet.name = o.value("name").toString();
        for (const QJsonValue r : o.value("rows").toArray()) {
            QVariantList row;
            for (const QJsonValue v : r.toArray()) {
                // An object can only be the date-time wrapper. A JSON null reaches the last branch
                // and still adds a value, so later cells keep their column: [1, null, "x"] gives
                // three entries.
                if (v.isObject())
                    row << QDateTime::fromString(v.toObject().value("datetime").toString(),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                else if (v.isDouble())
                    row << v.toDouble();
                else if (v.isString())
                    row << v.toString();
                else
                    row << QVariant();
            }
            sheet.rows << row;
        }
        for (const QJsonValue w : o.value("widths").toArray())
            sheet.widths << w.toDouble();
        sheet.headerFont = fontOf(o.value("header").toObject());
        sheet.detailFont = fontOf(o.value("detail").toObject());
        sheets << sheet;
    }
    return sheets;
}

} // namespace qel::test

#pragma once

#include <QString>
#include <QStringList>

namespace qel::test {

// The text of a PDF file as poppler's pdftotext reads it (-layout keeps the columns
// of a row on one line). Fails the test (and returns empty) when the tool fails.
QString pdfText(const QString& path);
// The lines of pdfText() with their runs of spaces squeezed to one.
QStringList pdfLines(const QString& path);
// pdffonts output: one line per font with embedded / subset / unicode columns.
QString pdfFonts(const QString& path);
// The page count that pdfinfo reports.
int pdfPageCount(const QString& path);

} // namespace qel::test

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

// A line of the PDF's text as the tests compare it: without blanks (ideographic ones
// too, pdftotext drops or adds them next to CJK characters); it reads the full-width
// tilde back as the wave dash.
QString squeezedLine(QString text);

// Whether a line holds the wanted text or is just that text, both squeezed.
enum class LineMatch { Contains, Whole };

// The first line at or after `from` that matches `text`; -1 when none.
int lineWith(const QStringList& lines, const QString& text, int from = 0,
             LineMatch match = LineMatch::Contains);

// Expects each text of `expected` on a line after the one the text before it matched
// (a text not found is reported and the next one is looked for from the same place).
// `label` names the case in the failure messages.
void expectLinesInOrder(const QStringList& lines, const QStringList& expected,
                        LineMatch match = LineMatch::Contains, const QString& label = {});

} // namespace qel::test

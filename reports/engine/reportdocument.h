#pragma once

#include <atomic>
#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

class QPainter;
class QPrinter;

namespace qel::report {

// One laid-out report: per page a list of draw commands in millimetres. Keeping it
// is cheap; a page is painted only when asked for (the preview paints the pages in
// view, export and print paint each page once, in turn).
class ReportDocument {
public:
    struct Text {
        QRectF rect;  // mm on the page
        QString text; // may hold page-number placeholders (see `dynamic`)
        int font = 0;
        int alignment = 0; // Qt::Alignment, plus Qt::TextWordWrap
        quint8 frame = 0;  // FrameSide bits
        bool dynamic = false;
        float frameWidth = 0.2f;
        QRgb fill = 0; // 0: none
        QRgb color = 0xff000000;
    };
    struct Line {
        QLineF line;
        float width = 0.3f;
    };
    struct Page {
        std::vector<Text> texts;
        std::vector<Line> lines;
    };

    QSizeF pageSize;    // mm
    QList<QFont> fonts; // point sizes; resolved for each device when painted
    std::vector<Page> pages;

    int pageCount() const { return int(pages.size()); }

    // Paints page `index` (0-based) with its top left corner at the painter's origin,
    // `dotsPerMm` device pixels to the millimetre.
    void renderPage(QPainter& painter, int index, qreal dotsPerMm) const;

    // Writes every page to a PDF file, the fonts embedded. Throws qel::Error.
    void exportPdf(const QString& path, const QString& title = QString()) const;
    // Prints every page (or the printer's chosen range) on a set-up printer.
    void print(QPrinter& printer) const;

    // Every page rendered since the start of the program, by any document; tests and
    // benchmarks read it to see that pages are painted on demand only.
    static int renderedPageCount() { return s_rendered.load(); }

private:
    static std::atomic<int> s_rendered;
};

// Qt writes the PDF text map (ToUnicode) with the first code point that shares a
// glyph, so CJK ideographs like 月 come back as their Kangxi radical twins (⽉) when
// the text is copied or searched. This rewrites those entries in place (same length)
// to the code point the text has, as the fonts' own character maps tell. Returns
// false when the file cannot be rewritten.
bool repairPdfTextMap(const QString& path, const QList<QFont>& fonts);

} // namespace qel::report

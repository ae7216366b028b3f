/*
 * Paints laid-out pages, held as draw commands in millimetres, and sends them to PDF files and
 * printers. Export and print both set up a device, derive its dots per millimetre and pass one
 * page at a time to the same page painter, so screen, file and paper share one geometry. Once a
 * PDF is whole on disk, its text maps are read back and corrected with tables built from the
 * document's fonts.
 */
#include "reportdocument.h"

#include "reportexpression.h"
#include "reporttemplate.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRawFont>
#include <QSaveFile>

namespace qel::report {

std::atomic<int> ReportDocument::s_rendered{0};

namespace {

constexpr qreal kCellPadding = 0.8; // mm between a cell's frame and its text
// 600 / 25.4 is about 23.6 dots to the millimetre, so a 0.2 mm frame is nearly 5 dots wide.
constexpr int kPdfResolution = 600;

QRectF scaled(const QRectF& r, qreal k) {
    return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
}

// QPageSize takes the upright size and the orientation turns it. A page of 297 x 210 mm goes in as
// 210 x 297 with Landscape and comes out 297 wide; passing the wide size with Landscape would turn
// it back upright. The margins are zero so that page coordinates start at the paper's corner.
QPageLayout pageLayoutFor(const QSizeF& mm) {
    const bool landscape = mm.width() > mm.height();
    const QSizeF portrait = landscape ? mm.transposed() : mm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

void ReportDocument::renderPage(QPainter& painter, int index, qreal dotsPerMm) const {
    if (index < 0 || index >= pageCount())
        return;
    // Counted after the range check, so a call with a bad index leaves the count alone.
    ++s_rendered;
    const Page& page = pages[std::size_t(index)];
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    // A pen is set only when it changes: every change is a graphics state the device
    // writes (in a PDF, for each of thousands of lines and texts).
    QPen pen(Qt::black);
    // QPen's default square cap would lengthen each line by half its width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    // The pen object starts black, but the painter does not have it yet. Without this flag a first
    // request that equals the initial pen would be skipped and the painter would draw with
    // whatever pen it came with.
    bool penSet = false;
    const auto usePen = [&](const QColor& color, qreal width) {
        if (penSet && pen.color() == color && pen.widthF() == width)
            return;
        pen.setColor(color);
        pen.setWidthF(width);
        painter.setPen(pen);
        penSet = true;
    };
    // Lines go down before the cells, so a cell's fill covers a line beneath it.
    for (const Line& l : page.lines) {
        // At least one dot wide: 0.2 mm at 96 dpi would be 0.76 dots and is raised to 1.
        usePen(Qt::black, std::max<qreal>(l.width * dotsPerMm, 1.0));
        painter.drawLine(QLineF(l.line.p1() * dotsPerMm, l.line.p2() * dotsPerMm));
    }

    // No font is set yet. Later, a cell whose index lies past the font list keeps the font set
    // last.
    int currentFont = -1;
    qreal emPixels = 0;
    const qreal padding = kCellPadding * dotsPerMm;
    for (const Text& t : page.texts) {
        const QRectF r = scaled(t.rect, dotsPerMm);
        // Fill, text, frame, in this order: a fill painted last would hide the cell's own text and
        // the inner half of its frame.
        if (t.fill)
            painter.fillRect(r, QColor::fromRgba(t.fill));
        if (!t.text.isEmpty()) {
            if (t.font != currentFont && t.font < fonts.size()) {
                painter.setFont(fonts[t.font]);
                currentFont = t.font;
                // The em in device dots: 9 pt at 600 dpi is 9 * 600 / 72 = 75. Twenty characters
                // are then taken as at most 20 * 75 * 1.1 = 1650 dots, and a wider box skips the
                // costly measuring below.
                emPixels = fonts[t.font].pointSizeF() * painter.device()->logicalDpiY() / 72.0;
            }
            // Text takes the pen's colour; its width does not matter to text.
            usePen(QColor::fromRgba(t.color), penSet ? pen.widthF() : 1.0);
            // Replaced before measuring, so the width test sees the digits that are printed and
            // not the placeholder.
            QString text =
                t.dynamic ? substitutePageNumbers(t.text, index + 1, pageCount()) : t.text;
            const QRectF box = r.adjusted(padding, 0, -padding, 0);
            // A text too long for its cell ends in "…" rather than being cut mid-glyph.
            // No glyph is wider than about an em: shorter texts cannot overflow.
            if (!(t.alignment & Qt::TextWordWrap) && text.size() * emPixels * 1.1 > box.width()) {
                const QFontMetricsF metrics = painter.fontMetrics();
                if (metrics.horizontalAdvance(text) > box.width())
                    text = metrics.elidedText(text, Qt::ElideRight, box.width());
            }
            painter.drawText(box, t.alignment, text);
        }
        // Each side is stroked centred on the rectangle's edge, so the borders of two abutting
        // cells fall on each other.
        if (t.frame) {
            usePen(Qt::black, std::max<qreal>(t.frameWidth * dotsPerMm, 1.0));
            if (t.frame & FrameLeft)
                painter.drawLine(r.topLeft(), r.bottomLeft());
            if (t.frame & FrameTop)
                painter.drawLine(r.topLeft(), r.topRight());
            if (t.frame & FrameRight)
                painter.drawLine(r.topRight(), r.bottomRight());
            if (t.frame & FrameBottom)
                painter.drawLine(r.bottomLeft(), r.bottomRight());
        }
    }
    painter.restore();
}

void ReportDocument::exportPdf(const QString& path, const QString& title) const {
    // Written beside the target and moved over it once whole: a failed export leaves
    // the file that was there.
    QSaveFile file(path);
    // Reads errorString() when called, so the message belongs to the step that has just failed.
    const auto failed = [&] {
        return Error(QStringLiteral("无法导出PDF文件 %1：%2")
                         .arg(QDir::toNativeSeparators(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed();
    {
        // The painter is declared after the writer and so is destroyed before it, also when an
        // exception leaves the block. Both are gone before commit() closes the file. Without
        // commit() QSaveFile discards what was written.
        QPdfWriter writer(&file);
        writer.setResolution(kPdfResolution);
        // Must precede begin(), which opens the first page with this layout.
        writer.setPageLayout(pageLayoutFor(pageSize));
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("QELClient"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw failed();
        const qreal dotsPerMm = writer.resolution() / 25.4;
        for (int i = 0; i < pageCount(); ++i) {
            // begin() has already opened page one; calling newPage() for it too would put a blank
            // sheet in front.
            if (i > 0)
                writer.newPage();
            renderPage(painter, i, dotsPerMm);
        }
        if (pageCount() == 0)
            painter.drawText(QPointF(0, 0), QString());
        if (!painter.end())
            throw failed();
    }
    if (!file.commit())
        throw failed();
    // Runs after commit(), as it opens the file by its path. Its result is not used: if the repair
    // fails, the exported PDF stays in place with its text map as written.
    repairPdfTextMap(path, fonts);
}

void ReportDocument::print(QPrinter& printer) const {
    // Puts the origin at the paper's corner rather than at the printable area, which is where the
    // page coordinates start.
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutFor(pageSize));
    // Page numbers here are 1-based and inclusive. With 3 pages, a chosen range of 2 to 9 prints 2
    // and 3; a missing end means the last page.
    int from = 1, to = pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(pageCount(), printer.toPage() > 0 ? printer.toPage() : pageCount());
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        // With an output file set, the path is what the user can act on, so the message names it
        // instead of the printer.
        if (!printer.outputFileName().isEmpty())
            throw Error(QStringLiteral("无法打印：文件 %1 无法写入")
                            .arg(QDir::toNativeSeparators(printer.outputFileName())));
        throw Error(QStringLiteral("无法打印：打印机“%1”无法打开").arg(printer.printerName()));
    }
    const qreal dotsPerMm = printer.resolution() / 25.4;
    for (int page = from; page <= to; ++page) {
        // Compared with `from`, not 1: begin() opened the sheet for the first page of the range,
        // whichever that is.
        if (page > from)
            printer.newPage();
        // The index is the page's place in the document, so a range of 3 to 4 still prints the
        // page numbers 3 and 4.
        renderPage(painter, page - 1, dotsPerMm);
    }
    // Finishes the output before the repair below reads it.
    painter.end();
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        repairPdfTextMap(printer.outputFileName(), fonts);
}

namespace {

using CodeMap = QHash<ushort, ushort>;

// A code point Qt may pick for a glyph although a reader wants another: control
// characters (TAB shares the space glyph) and the CJK radicals that share a glyph
// with the unified ideograph.
bool isTwinCode(uint code) {
    return code < 0x20 || (code >= 0x2E80 && code <= 0x2FDF);
}

// For each glyph of the font reached first through a twin code point: twin -> the
// lowest ordinary code point of the same glyph. One pass over the font's cmap.
CodeMap twinCodes(const QFont& font) {
    // One scan covers 55295 characters, so its result is kept for the life of the program, per
    // font key.
    static QHash<QString, CodeMap> cache;
    const QString key = font.key();
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    CodeMap map;
    const QRawFont raw = QRawFont::fromFont(font);
    if (raw.isValid()) {
        QString chars;
        chars.reserve(0xD800);
        // From 1 up to the surrogates: each character is then one UTF-16 unit, and glyph i belongs
        // to code i + 1.
        for (uint c = 1; c < 0xD800; ++c)
            chars.append(QChar(char16_t(c)));
        QList<quint32> glyphs = raw.glyphIndexesForString(chars);
        QHash<quint32, ushort> twinOfGlyph;
        for (int i = 0; i < glyphs.size(); ++i) {
            const ushort code = ushort(i + 1);
            // Glyph 0 stands for "not in the font" and would tie unrelated characters together.
            if (glyphs[i] != 0 && isTwinCode(code) && !twinOfGlyph.contains(glyphs[i]))
                twinOfGlyph.insert(glyphs[i], code);
        }
        // A second pass, because an ordinary code can come before its twin. Codes rise, so the
        // first match is the lowest: a glyph shared by U+2F49 and U+6708 yields 2F49 -> 6708.
        for (int i = 0; i < glyphs.size(); ++i) {
            const ushort code = ushort(i + 1);
            if (glyphs[i] == 0 || isTwinCode(code))
                continue;
            const auto twin = twinOfGlyph.constFind(glyphs[i]);
            if (twin != twinOfGlyph.constEnd() && !map.contains(*twin))
                map.insert(*twin, code);
        }
    }
    cache.insert(key, map);
    return map;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Rewrites a 4-digit hex token "<XXXX>" starting at `pos` when it names a twin.
bool rewriteToken(QByteArray& data, qsizetype pos, const CodeMap& twins) {
    // The closing bracket must be exactly five bytes on, so shorter tokens and the eight digits of
    // a surrogate pair are left alone.
    if (pos + 5 >= data.size() || data[pos] != '<' || data[pos + 5] != '>')
        return false;
    int code = 0;
    for (int i = 1; i <= 4; ++i) {
        const int h = hexValue(data[pos + i]);
        if (h < 0)
            return false;
        code = code * 16 + h;
    }
    const auto it = twins.constFind(ushort(code));
    if (it == twins.constEnd())
        return false;
    const ushort better = *it;
    // Padded to four digits (0x20 becomes 0020), because a PDF's cross-reference table and stream
    // lengths count bytes and a shift would break them.
    const QByteArray hex = QByteArray::number(better, 16).toUpper().rightJustified(4, '0');
    for (int i = 0; i < 4; ++i)
        data[pos + 1 + i] = hex[i];
    return true;
}

// Within one ToUnicode map, the destination tokens: the bracketed lists and the
// third token of a bfrange line, the second token of a bfchar line.
bool repairMap(QByteArray& data, qsizetype begin, qsizetype end, const CodeMap& twins) {
    // The other tokens are the font's own codes, which may happen to equal a twin's number;
    // changing one would map the wrong glyph.
    bool changed = false;
    qsizetype lineStart = begin;
    bool inChar = false;
    while (lineStart < end) {
        qsizetype lineEnd = data.indexOf('\n', lineStart);
        if (lineEnd < 0 || lineEnd > end)
            lineEnd = end;
        const QByteArray line = data.mid(lineStart, lineEnd - lineStart);
        if (line.contains("beginbfchar"))
            inChar = true;
        else if (line.contains("endbfchar"))
            inChar = false;
        else if (line.startsWith('<')) {
            const qsizetype bracket = line.indexOf('[');
            // In "<0003> <0004> [<2F49> <0041>]" the search starts at the bracket, so the range
            // ends are skipped and each entry of the list is tried.
            if (bracket >= 0) {
                for (qsizetype p = data.indexOf('<', lineStart + bracket); p >= 0 && p < lineEnd;
                     p = data.indexOf('<', p + 1))
                    changed |= rewriteToken(data, p, twins);
            } else {
                // "<0012> <2F49>" under beginbfchar, "<0012> <0012> <2F49>" in a range. A
                // codespace line has only two tokens and so is never touched.
                const int wanted = inChar ? 2 : 3;
                int token = 0;
                for (qsizetype p = data.indexOf('<', lineStart); p >= 0 && p < lineEnd;
                     p = data.indexOf('<', p + 1)) {
                    if (++token == wanted)
                        changed |= rewriteToken(data, p, twins);
                }
            }
        }
        lineStart = lineEnd + 1;
    }
    return changed;
}

} // namespace

bool repairPdfTextMap(const QString& path, const QList<QFont>& fonts) {
    CodeMap twins;
    for (const QFont& font : fonts) {
        const CodeMap more = twinCodes(font);
        // One table serves the whole file; where two fonts disagree about a twin, the later font
        // wins.
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            twins.insert(it.key(), it.value());
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = in.readAll();
    in.close();
    bool changed = false;
    // Looks for the plain marker, so a map inside a compressed stream is passed over.
    for (qsizetype begin = data.indexOf("begincmap"); begin >= 0;
         begin = data.indexOf("begincmap", begin + 1)) {
        const qsizetype end = data.indexOf("endcmap", begin);
        if (end < 0)
            break;
        changed |= repairMap(data, begin, end, twins);
    }
    // Nothing to correct counts as success and leaves the file unwritten.
    if (!changed)
        return true;
    // The file is replaced only by commit(), so a failed write keeps the PDF as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        return false;
    return out.commit();
}

} // namespace qel::report

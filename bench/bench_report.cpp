// The report engine on the revenue report's template: laying out 10,000 rows,
// writing them to PDF, and opening a 500-page report in the preview (which must
// paint only the pages in view). Peak memory is the process's maximum resident
// set size (getrusage), in MiB.
#include "reportdocument.h"
#include "reporttemplate.h"
#include "vreport.h"
#include "vshowreport.h"

#include "dataset/clientdataset.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDateTime>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <sys/resource.h>

using namespace qel;

namespace {

// The four 10,000-row benchmarks share this count, so layout, full render, export and bare drawing
// handle the same data and their times can be divided by one another. The preview benchmark passes
// its own count instead.
constexpr int kRows = 10000;

// The figure is a high-water mark of the whole process and does not fall when memory is freed. A
// benchmark therefore also reports what earlier ones in the same process reached, so the order in
// which they run affects it.
double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

FieldDef def(const char* name, FieldType type) {
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    return d;
}

// Revenue rows of a busy season: one performance in seven is a rental.
void fillRevenue(ClientDataSet& ds, int rows) {
    DataPacket packet;
    // Values are matched to fields by position: the seven values appended for a row below must
    // stay in the order of this list.
    packet.fields = {def("PRODUCTCODE", FieldType::String),  def("PRODUCTNAME", FieldType::String),
                     def("HAPPENTIME", FieldType::DateTime), def("AMOUNT", FieldType::Float),
                     def("PRICE", FieldType::Float),         def("PRODUCTTYPE", FieldType::String),
                     def("PRODUCTRENTFEE", FieldType::Float)};
    const QDateTime start(QDate(2026, 1, 1), QTime(19, 30));
    for (int i = 0; i < rows; ++i) {
        // Rows 3, 10, 17 and so on are rentals: amount and price are null, the type is "2" and the
        // fee is 30000. Row 4 is a performance: amount 120 + 4 = 124, price 124 * 180.5 = 22382,
        // type "1" and fee 0. Both shapes thus pass through the report, null values included.
        const bool rental = i % 7 == 3;
        packet.rows.append({QStringLiteral("P%1").arg(i, 7, 10, QLatin1Char('0')),
                            rental ? QStringLiteral("场地租赁 %1").arg(i)
                                   : QStringLiteral("话剧《雷雨》第%1场").arg(i + 1),
                            start.addSecs(qint64(i) * 3000),
                            rental ? QVariant() : QVariant(120.0 + i % 300),
                            rental ? QVariant() : QVariant((120.0 + i % 300) * 180.5),
                            rental ? QStringLiteral("2") : QStringLiteral("1"),
                            rental ? QVariant(30000.0) : QVariant(0.0)});
    }
    ds.SetData(packet);
}

// Owns the dataset, the alias list and the report that reads them through plain pointers. The
// report is declared last, so it is destroyed first, while what it points to still exists. For the
// same reason an instance must stay where it was built.
struct RevenueReport {
    ClientDataSet cds;
    TRpAlias aliases;
    TVReport report;
    // Leaves a report ready for Layout() or Execute(). The dataset is filled and registered under
    // its alias and the template is named before Prepare(); the parameters are set after it.
    // Benchmarks build this outside their timed loops, so none of this work is measured.
    explicit RevenueReport(int rows) {
        fillRevenue(cds, rows);
        aliases.Add(QStringLiteral("CDSREPORT"), &cds);
        report.SetAliasList(&aliases);
        // The macro must expand to a quoted string literal, because it is joined with the file
        // name at compile time.
        report.SetFileName(QStringLiteral(REVENUE_TEMPLATE_DIR "/MonthProfitReport.rep"));
        report.Prepare();
        report.ParamByName(QStringLiteral("USERPRINTNAME")).SetAsString(QStringLiteral("张会计"));
        report.ParamByName(QStringLiteral("BEGINSALETIME"))
            .SetAsString(QStringLiteral("2026-01-01"));
        report.ParamByName(QStringLiteral("ENDSALETIME")).SetAsString(QStringLiteral("2026-12-31"));
    }
};

void BM_LayoutRevenue10k(benchmark::State& state) {
    RevenueReport r(kRows);
    int pages = 0;
    // Layout() runs anew in each pass, so the loop times the layout alone; the page count kept is
    // that of the last pass.
    for (auto _ : state)
        pages = r.report.Layout()->pageCount();
    state.counters["pages"] = pages;
    state.counters["peak_MiB"] = peakMiB();
}

void BM_RenderRevenue10kToPdf(benchmark::State& state) {
    RevenueReport r(kRows);
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        // Layout is repeated inside the loop so that its cost counts here, unlike in the export
        // benchmark below. ExportPdf() then writes over the same file in each pass, and the page
        // count is read from the report's current document.
        r.report.Layout();
        r.report.ExportPdf(dir.filePath(QStringLiteral("revenue.pdf")));
        pages = r.report.Document()->pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["rows"] = kRows;
    state.counters["peak_MiB"] = peakMiB();
}

// The laid-out report written to PDF: the export alone.
void BM_ExportRevenue10kToPdf(benchmark::State& state) {
    RevenueReport r(kRows);
    QTemporaryDir dir;
    // The layout is done once, before timing starts, and the shared pointer keeps the document
    // alive for the exports and for the page count read after them.
    const std::shared_ptr<const report::ReportDocument> document = r.report.Layout();
    for (auto _ : state)
        document->exportPdf(dir.filePath(QStringLiteral("revenue.pdf")));
    state.counters["pages"] = document->pageCount();
}

// Bare: QPdfWriter drawing the same texts and lines of the same pages, nothing else
// (one pen a page, a font when it changes, no eliding, no text-map repair).
void BM_BarePdf10k(benchmark::State& state) {
    RevenueReport r(kRows);
    QTemporaryDir dir;
    const report::ReportDocument& document = *r.report.Layout();
    for (auto _ : state) {
        // The writer is declared before the painter, so the painter is destroyed first and
        // finishes the PDF while its device still exists. Both end within the pass, so completing
        // the file is timed too.
        QPdfWriter writer(dir.filePath(QStringLiteral("bare.pdf")));
        writer.setResolution(600);
        writer.setPageSize(QPageSize(document.pageSize, QPageSize::Millimeter));
        // With no margins the painter's origin is the corner of the sheet, and the document's
        // millimetre positions need only scaling.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        // Dots per millimetre: 600 / 25.4 is about 23.6, so a position of 100 mm lands at dot 2362
        // and the 0.3 mm pen is about 7 dots wide.
        const qreal k = writer.resolution() / 25.4;
        for (int i = 0; i < document.pageCount(); ++i) {
            // A new writer already stands on its first page; calling newPage() for page 0 as well
            // would put a blank sheet in front.
            if (i > 0)
                writer.newPage();
            const report::ReportDocument::Page& page = document.pages[size_t(i)];
            painter.setPen(QPen(Qt::black, 0.3 * k));
            for (const report::ReportDocument::Line& l : page.lines)
                painter.drawLine(QLineF(l.line.p1() * k, l.line.p2() * k));
            // No index into the font list is -1, so the first text of a page sets its font; later
            // texts do so only when their index differs from the one before.
            int font = -1;
            for (const report::ReportDocument::Text& t : page.texts) {
                const QRectF box(t.rect.x() * k, t.rect.y() * k, t.rect.width() * k,
                                 t.rect.height() * k);
                if (t.font != font) {
                    painter.setFont(document.fonts[t.font]);
                    font = t.font;
                }
                if (!t.text.isEmpty())
                    painter.drawText(box, t.alignment, t.text);
                // The frame is a set of bits, one for each side, so a box with left and bottom set
                // gets two lines. A box without text still gets its frame.
                if (t.frame) {
                    if (t.frame & report::FrameLeft)
                        painter.drawLine(box.topLeft(), box.bottomLeft());
                    if (t.frame & report::FrameTop)
                        painter.drawLine(box.topLeft(), box.topRight());
                    if (t.frame & report::FrameRight)
                        painter.drawLine(box.topRight(), box.bottomRight());
                    if (t.frame & report::FrameBottom)
                        painter.drawLine(box.bottomLeft(), box.bottomRight());
                }
            }
        }
    }
    state.counters["pages"] = document.pageCount();
}

// 500 pages (19,500 rows): the layout plus the first page on screen.
void BM_OpenPreview500Pages(benchmark::State& state) {
    RevenueReport r(19500);
    TVShowReport preview;
    preview.resize(900, 700);
    preview.show();
    r.report.SetPreview(&preview);
    int painted = 0, pages = 0;
    for (auto _ : state) {
        // The counter is static and keeps running across passes, so the value from before is
        // subtracted to get the pages painted by this opening alone.
        const int before = report::ReportDocument::renderedPageCount();
        r.report.Execute();
        // grab() paints the widget at once into a pixmap, so the first view is drawn inside the
        // timed pass without waiting for the event loop.
        preview.grab();
        painted = report::ReportDocument::renderedPageCount() - before;
        pages = r.report.Document()->pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["pages_painted"] = painted;
    state.counters["peak_MiB"] = peakMiB();
}

} // namespace

BENCHMARK(BM_LayoutRevenue10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderRevenue10kToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportRevenue10kToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePdf10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPreview500Pages)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must run before QApplication is constructed, which is when Qt picks its platform plugin. An
    // unset or empty variable becomes "offscreen", so no display is needed; a value set by the
    // caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The names in these pairs are plain strings that refer to the benchmarks registered above;
    // renaming a function means changing them here too.
    const int status = qel::bench::runBenchmarks(
        argc, argv,
        {{"report of 10,000 rows to PDF / QPdfWriter drawing the same texts and lines bare", "",
          "BM_ExportRevenue10kToPdf", "BM_BarePdf10k", 1.2},
         {"the same, its layout included / QPdfWriter bare", "", "BM_RenderRevenue10kToPdf",
          "BM_BarePdf10k", 1.2}});
    return status;
}

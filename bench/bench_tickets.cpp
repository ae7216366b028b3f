// Printing 500 tickets into a PDF printer: TQELTicketFace (each ticket signed,
// with its QR code, on a ticket-sized page; the PDF's text map repaired) against
// QPdfWriter drawing the same texts on the same pages bare. Tickets a second, and
// the peak memory one job adds to a process of its own.

#include "outside/saleticket/ticketface.h"
#include "outside/saleticket/ticketsign.h"
#include "ui/uiseams.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>

using namespace qel;
using namespace qel::saleticket;

namespace {

constexpr int kTickets = 500;

// The ticket is 80 by 150 mm, and printBare() repeats that size on its own, so the two must be
// changed together.
TTicketFaceLayout face() {
    return {QStringLiteral("01"), QStringLiteral("城市剧院"), 80, 150};
}

// Every field follows from the index or is fixed, so both printers get the same 500 tickets on
// each pass.
TTicketFaceInfo ticket(int i) {
    TTicketFaceInfo t;
    t.NodeCode = QStringLiteral("01");
    // Four tickets share an order: tickets 0 to 3 give "10000000" and ticket 499 gives "10000124".
    t.OrderCode = QStringLiteral("1%1").arg(i / 4, 7, 10, QLatin1Char('0'));
    t.SeatCode = QString::number(100000 + i);
    t.ProductName = QStringLiteral("芭蕾舞剧《天鹅湖》");
    t.HappenTime = QStringLiteral("2026-12-24 19:30");
    t.PlaceName = QStringLiteral("大剧院");
    t.SectionName = QStringLiteral("池座");
    t.FloorName = QStringLiteral("一层");
    // Twenty seats to a row, both counted from 1: ticket 45 is row 3, seat 6.
    t.RowName = QStringLiteral("%1排").arg(i / 20 + 1);
    t.SeatNo = QString::number(i % 20 + 1);
    t.PriceLevel = QString::number(i % 5 + 1);
    // Price and level both follow i % 5, so they agree: level 1 costs 680 and level 5 costs 280.
    t.Price = 680 - 100 * (i % 5);
    t.Operator = QStringLiteral("演示操作员");
    t.PrintTime = QStringLiteral("2026-12-18 20:00:00");
    return t;
}

struct Keys {
    QTemporaryDir dir;
    QByteArray secret;
    // The keys are written as files into the temporary folder, and the secret one is then read
    // back as bytes. The folder is declared first because the constructor body needs it.
    Keys() {
        GenerateTicketKeys(dir.path());
        secret = LoadTicketSecretKey(dir.filePath(QLatin1String(kTicketSecretKeyFile)));
    }
};

Keys& keys() {
    static Keys k;
    return k;
}

void printFace(const QString& path) {
    // Turns the printer the job is given into a PDF file writer. The hook is a local that lives
    // until the function returns, so it covers the job from BeginJob() to EndJob(), and the path
    // it captures by reference stays valid for as long.
    ScopedNamedPrinterHook pdf([&](QPrinter& printer, const QString&, const QString&) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    TQELTicketFace face_;
    face_.StopAfter = -1;
    // A failure here or on a ticket ends the process, so a rate is not reported for tickets that
    // were not printed.
    if (!face_.BeginJob(face(), keys().secret, QStringLiteral("票")))
        std::abort();
    for (int i = 0; i < kTickets; ++i)
        if (!face_.PrintTicket(ticket(i)))
            std::abort();
    face_.EndJob();
}

// The same texts at the same places, without a signature, a QR code or a repair.
void printBare(const QString& path) {
    QPdfWriter writer(path);
    writer.setResolution(1200);
    // Ticket-sized pages without margins, so positions count from the corner of the sheet.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(80, 150), QPageSize::Millimeter),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Millimeter));
    QPainter painter(&writer);
    // Dots per millimetre: 1200 / 25.4 is about 47.2, so the 80 mm width is about 3780 dots.
    const double mm = writer.resolution() / 25.4;
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    for (int i = 0; i < kTickets; ++i) {
        if (i > 0)
            writer.newPage();
        const TTicketFaceInfo t = ticket(i);
        double y = 4 * mm;
        // Draws one line at y and moves y down by 6 mm through the reference. The text box is 72
        // mm wide, the page less 4 mm on each side.
        const auto line = [&](const QString& text, double points) {
            font.setPointSizeF(points);
            painter.setFont(font);
            painter.drawText(QRectF(4 * mm, y, 72 * mm, 10 * mm), Qt::AlignLeft, text);
            y += 6 * mm;
        };
        line(QStringLiteral("城市剧院"), 9);
        line(t.ProductName, 12);
        line(QStringLiteral("演出时间：") + t.HappenTime, 9);
        line(QStringLiteral("演出地点：") + t.PlaceName, 9);
        line(t.SectionName + ' ' + t.FloorName, 11);
        line(t.RowName + ' ' + t.SeatNo + QStringLiteral("号"), 15);
        line(QStringLiteral("票价：%1元（%2级）").arg(t.Price, 0, 'f', 2).arg(t.PriceLevel), 10);
        // The seven lines above end at 4 + 7 * 6 = 46 mm; the remaining four start afresh at 110
        // mm.
        y = 110 * mm;
        line(QStringLiteral("订单号：") + t.OrderCode, 8);
        line(QStringLiteral("座位编码：") + t.SeatCode, 8);
        line(QStringLiteral("操作员：") + t.Operator, 8);
        line(QStringLiteral("打印时间：") + t.PrintTime, 8);
    }
}

void BM_PrintTickets500(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tickets.pdf"));
    for (auto _ : state)
        printFace(path);
    // The counter is multiplied by the number of passes and divided by the time: ten passes in 4 s
    // would show 10 * 500 / 4 = 1250 tickets a second.
    state.counters["tickets_per_s"] =
        benchmark::Counter(kTickets, benchmark::Counter::kIsIterationInvariantRate);
    // Prints the job once more after the loop, so measuring memory adds nothing to the time.
    state.counters["peak_MiB"] = bench::peakAddedMiB([&] { printFace(path); });
}

void BM_BarePdfWriter500(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare.pdf"));
    for (auto _ : state)
        printBare(path);
    state.counters["tickets_per_s"] =
        benchmark::Counter(kTickets, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MiB"] = bench::peakAddedMiB([&] { printBare(path); });
}

} // namespace

BENCHMARK(BM_PrintTickets500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePdfWriter500)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Both entries name the same two benchmarks: the first compares their times, the second the
    // counter named by its last string, which must match the one set above.
    return bench::runBenchmarks(
        argc, argv,
        {{"Tickets, 500 to a PDF printer / bare QPdfWriter with the same texts", "",
          "BM_PrintTickets500", "BM_BarePdfWriter500", 0},
         {"Tickets, 500 to a PDF printer, peak memory / bare QPdfWriter", "", "BM_PrintTickets500",
          "BM_BarePdfWriter500", 0, "peak_MiB"}});
}

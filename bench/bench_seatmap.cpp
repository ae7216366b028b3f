// The seat map on a 5,000-seat section (50 curved rows of 100): loading the seats
// and painting the fitted map, and a band dragged over the 1,000 seats of one order
// (one move that covers them all, as the last frame of a drag, then the repaint).
// Each against the same QGraphicsScene filled bare: one plain rectangle item per
// seat from the same rows, Qt's own rubber band for the choice. The band must stay
// under one frame (16 ms).
#include "benchsupport.h"
#include "dataset/clientdataset.h"
#include "ui/seatmapview.h"
#include "ui/snapinsupport.h"

#include <benchmark/benchmark.h>
#include <climits>
#include <cmath>
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

using namespace qel;

namespace {

// Rows times seats gives the 5,000 seats, with codes 100001 to 105000. Map::band() works out seat
// codes from these constants, so it and seats() must keep the same numbering.
constexpr int kRows = 50;
constexpr int kSeatsPerRow = 100;
constexpr int kSize[] = {1366, 640};
// The order's seats: rows 11 to 20, 1,000 seats.
constexpr int kFirstOrderRow = 11;
constexpr int kOrderRows = 10;

DataPacket seats() {
    DataPacket p;
    // Row values are matched to these twelve fields by position, so a field added or moved here
    // needs the same change in the append below.
    p.fields = {dataField("SEATCODE", FieldType::Integer),
                dataField("SECTIONCODE", FieldType::String, 8),
                dataField("FLOORNO", FieldType::Integer),
                dataField("ROWNO", FieldType::Integer),
                dataField("SEATNO", FieldType::Integer),
                dataField("STATUS", FieldType::String, 1),
                dataField("KIND", FieldType::String, 1),
                dataField("PRICELEVEL", FieldType::String, 1),
                dataField("X", FieldType::Integer),
                dataField("Y", FieldType::Integer),
                dataField("ORDERCODE", FieldType::String, 16),
                dataField("SELECTED", FieldType::String, 1)};
    // The code is raised before use, so seat n of row r gets 100000 + (r - 1) * 100 + n; the first
    // seat of row 11 is 101001.
    int code = 100000;
    for (int r = 1; r <= kRows; ++r) {
        // Rows are arcs around one centre, 30 units apart: row 1 has a radius of 3030 and row 50
        // one of 4500.
        const double radius = 3000 + r * 30;
        for (int n = 1; n <= kSeatsPerRow; ++n) {
            // Neighbours are 24 units apart along the arc, and 50.5 centres the row: seats 1 and
            // 100 lie 49.5 steps to either side. In row 1 that is 49.5 * 24 / 3030, about 0.39
            // radians.
            const double angle = (n - 50.5) * 24 / radius;
            const bool ours = r >= kFirstOrderRow && r < kFirstOrderRow + kOrderRows;
            // The order's seats are "B". Elsewhere one seat in five is "S", shifted from row to
            // row (in row 1, seats 3, 8, 13 and so on), and the others are "F".
            const QString status = ours                   ? QStringLiteral("B")
                                   : (r * 7 + n) % 5 == 0 ? QStringLiteral("S")
                                                          : QStringLiteral("F");
            // The price level changes every ten rows: rows 1 to 10 are level 1, rows 41 to 50
            // level 5. In row 1, y is about 130 in the middle but about -100 at the ends, which is
            // why a band over whole rows also crosses others.
            p.rows.append({++code, QStringLiteral("S1"), 1, r, n, status, QStringLiteral("N"),
                           QString::number(1 + (r - 1) / 10),
                           int(std::lround(2000 + radius * std::sin(angle))),
                           int(std::lround(radius * std::cos(angle) - 2900)),
                           ours ? QVariant(QStringLiteral("O1")) : QVariant(), QVariant()});
        }
    }
    return p;
}

DataPacket prices() {
    DataPacket p;
    p.fields = {dataField("PRICELEVEL", FieldType::String, 1),
                dataField("PRICE", FieldType::Float)};
    // Level 1 costs 500 and level 5 costs 100. The letter entries that follow carry a null price.
    for (int level = 1; level <= 5; ++level)
        p.rows.append({QString::number(level), 100.0 * (6 - level)});
    for (const char* state : {"L", "S", "X", "Y", "Z"})
        p.rows.append({QLatin1String(state), QVariant()});
    return p;
}

// Built on the first call and then shared, so the map and the bare scene load identical rows and
// making them is not part of a timed loop.
const DataPacket& seatPacket() {
    static const DataPacket p = seats();
    return p;
}

// Draws into an image in memory, at once and without the event loop. DoNotOptimize keeps the
// result counted as used.
void paint(QWidget* viewport) {
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    viewport->render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

// sendEvent() delivers before it returns, so the event may live on the stack and the handling
// falls within the caller's timing. The position is in the coordinates of the receiving widget.
void send(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, to->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
}

// A band from `from` to `to`: press, a first small move that starts it, one move
// over everything, release.
void drag(QWidget* viewport, QPoint from, QPoint to) {
    send(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // This move is 16 pixels long when x and y are added, beyond Qt's default drag distance of 10,
    // so Qt's rubber band starts here too.
    send(viewport, QEvent::MouseMove, from + QPoint(8, 8), Qt::LeftButton);
    send(viewport, QEvent::MouseMove, to, Qt::LeftButton);
    send(viewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The datasets are declared before the map, which is given pointers to them, so they outlive it.
struct Map {
    ClientDataSet seatSet, priceSet;
    TQELSeatMapCompositeShow map;
    Map() {
        seatSet.SetData(seatPacket());
        priceSet.SetData(prices());
        map.resize(kSize[0], kSize[1]);
        map.SetSeatDataSet(&seatSet);
        map.SetPriceDataSet(&priceSet);
        map.SetWorkState(QStringLiteral("C"));
        // In the packet both conditions hold for the same seats, rows 11 to 20, so the filter
        // matches exactly the 1,000 seats of the order.
        map.SetFilter(QStringLiteral("OrderCode='O1' and Status = 'B'"));
        map.show();
        // Lets the pending show and resize events run, so the viewport has its size before
        // positions are asked for.
        QApplication::processEvents();
    }
    QWidget* viewport() const { return map.View()->viewport(); }
    // A band over the order's rows (they curve: their ends reach up into the rows
    // in front, so the band is as wide as the view and as high as the rows' span).
    std::pair<QPoint, QPoint> band() const {
        // The first code is 100000 + 10 * 100 + 1 = 101001 and the loop ends with 102000. Seats at
        // the ends of a row lie higher than its middle, so all of them are measured, not just the
        // corners.
        const qint64 first = 100000 + (kFirstOrderRow - 1) * kSeatsPerRow + 1;
        int top = INT_MAX, bottom = INT_MIN;
        for (qint64 code = first; code < first + kOrderRows * kSeatsPerRow; ++code) {
            top = std::min(top, map.SeatViewportPos(code).y());
            bottom = std::max(bottom, map.SeatViewportPos(code).y());
        }
        // Two pixels are added above and below; the x values stay just inside the viewport.
        return {QPoint(1, top - 2), QPoint(viewport()->width() - 2, bottom + 2)};
    }
};

struct Bare {
    ClientDataSet seatSet;
    // The scene is declared before the view that shows it, so the view is destroyed first.
    QGraphicsScene scene;
    QGraphicsView view;
    Bare() {
        seatSet.SetData(seatPacket());
        view.setScene(&scene);
        view.setRenderHints(QPainter::Antialiasing);
        view.setDragMode(QGraphicsView::RubberBandDrag);
        view.resize(kSize[0], kSize[1] + 60);
        view.show();
        QApplication::processEvents();
    }
    void fill() {
        // Deletes the items of the previous pass, which the scene owns; without this, each pass
        // would add 5,000 more.
        scene.clear();
        const int x = seatSet.FieldByName("X").Index(), y = seatSet.FieldByName("Y").Index(),
                  level = seatSet.FieldByName("PRICELEVEL").Index(),
                  order = seatSet.FieldByName("ORDERCODE").Index();
        const QColor colors[] = {Qt::red, Qt::darkYellow, Qt::green, Qt::blue, Qt::magenta};
        for (int r = 0; r < seatSet.RecordCount(); ++r) {
            // The rectangle is centred on the item's origin, so setPos() puts its middle on the
            // seat. At 20 units wide it leaves 4 units to its neighbour in the row.
            auto* item = new QGraphicsRectItem(-10, -10, 20, 20);
            item->setPos(seatSet.ValueAt(r, x).toDouble(), seatSet.ValueAt(r, y).toDouble());
            item->setBrush(colors[(seatSet.DisplayText(r, level).toInt() - 1) % 5]);
            // Only seats with an order code can be selected, so the rubber band picks the order's
            // seats although it also touches others, as the filter does for the map.
            if (!seatSet.ValueAt(r, order).isNull())
                item->setFlag(QGraphicsItem::ItemIsSelectable);
            scene.addItem(item);
        }
        view.fitInView(scene.itemsBoundingRect(), Qt::KeepAspectRatio);
    }
    std::pair<QPoint, QPoint> band() const {
        QPointF top(1e9, 1e9), bottom(-1e9, -1e9);
        for (QGraphicsItem* item : scene.items()) {
            // Only the order's seats set the band's height. The positions are item centres, which
            // is enough because Qt's rubber band by default selects whatever it touches. fill()
            // must have run before, since it creates the items and fits the view.
            if (!(item->flags() & QGraphicsItem::ItemIsSelectable))
                continue;
            top.setY(std::min(top.y(), item->pos().y()));
            bottom.setY(std::max(bottom.y(), item->pos().y()));
        }
        const int y0 = view.mapFromScene(0, top.y()).y() - 2;
        const int y1 = view.mapFromScene(0, bottom.y()).y() + 2;
        return {QPoint(1, y0), QPoint(view.viewport()->width() - 2, y1)};
    }
};

void BM_SeatMapLoadAndPaint(benchmark::State& state) {
    Map m;
    for (auto _ : state) {
        m.map.UpdateSection();
        m.map.UpdateSeat();
        paint(m.viewport());
    }
    state.counters["seats"] = m.map.SeatCount();
}

void BM_BareSceneLoadAndPaint(benchmark::State& state) {
    Bare b;
    for (auto _ : state) {
        b.fill();
        paint(b.view.viewport());
    }
    state.counters["seats"] = double(b.scene.items().size());
}

void BM_SeatMapBand1000(benchmark::State& state) {
    Map m;
    // Seats are loaded before band() asks for their positions on screen.
    m.map.UpdateSeat();
    const auto [from, to] = m.band();
    int chosen = 0;
    for (auto _ : state) {
        // Clearing the choice and repainting are left out of the time, so each drag starts from an
        // empty selection on a freshly painted view.
        state.PauseTiming();
        m.map.ClearSelection();
        paint(m.viewport());
        state.ResumeTiming();
        drag(m.viewport(), from, to);
        paint(m.viewport());
        chosen = m.map.GetSelectedCellCount();
    }
    state.counters["chosen"] = chosen;
}

void BM_BareSceneBand1000(benchmark::State& state) {
    Bare b;
    // Filled once, outside the loop: the band is worked out from this fit and reused for all
    // passes.
    b.fill();
    const auto [from, to] = b.band();
    int chosen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.scene.clearSelection();
        paint(b.view.viewport());
        state.ResumeTiming();
        drag(b.view.viewport(), from, to);
        paint(b.view.viewport());
        chosen = int(b.scene.selectedItems().size());
    }
    state.counters["chosen"] = chosen;
}

BENCHMARK(BM_SeatMapLoadAndPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSceneLoadAndPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeatMapBand1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSceneBand1000)->Unit(benchmark::kMillisecond);

// The band on its own, timed as the operator feels it: the median of 25 drags.
double bandMilliseconds() {
    Map m;
    m.map.UpdateSeat();
    const auto [from, to] = m.band();
    std::vector<double> times;
    for (int i = 0; i < 25; ++i) {
        m.map.ClearSelection();
        paint(m.viewport());
        // Started after the clearing and its repaint, so one sample covers just the drag and the
        // repaint that follows.
        QElapsedTimer timer;
        timer.start();
        drag(m.viewport(), from, to);
        paint(m.viewport());
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return bench::median(times);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The exit code is taken from this run; the summary line added afterwards does not change it.
    const int status = bench::runBenchmarks(
        argc, argv,
        {{"seat map, 5,000 seats loaded and painted / bare QGraphicsScene", "",
          "BM_SeatMapLoadAndPaint", "BM_BareSceneLoadAndPaint", 0},
         {"seat map, band over 1,000 seats and repaint / bare scene's rubber band", "",
          "BM_SeatMapBand1000", "BM_BareSceneBand1000", 0}});
    bench::addSummaryLine("seat map, band over 1,000 seats and repaint, ms (one frame)", "",
                          bandMilliseconds(), 16);
    return status;
}

/*
 * Draws seats as items of a QGraphicsScene and lets the operator choose them by click or by band.
 * UpdateSeat rebuilds the scene from the datasets: it applies the filter, derives a scale from the
 * seat spacing, creates the items and restores the earlier choice by seat code. Private holds the
 * state shared by the widget and its view, and the view turns mouse and key events into setChosen,
 * zoomBy and fit. UpdateSection goes before UpdateSeat, which uses the names it collects and
 * styles the new seats from freshly built looks.
 */
#include "seatmapview.h"

#include "core/errors.h"
#include "dataset/clientdataset.h"
#include "seatmapconfig.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace qel {

namespace {

// Scene units: seats are drawn kSeat wide at a pitch of about kPitch, whatever
// units the X/Y of the data use.
constexpr qreal kPitch = 24;
// Smaller than kPitch, so neighbours at the usual distance keep a gap of 4 units.
constexpr qreal kSeat = 20;
constexpr qreal kZoomStep = 1.25;
// Both zoom limits are multiples of the scale at which the map fits the window, not absolute
// scales.
constexpr qreal kMinZoom = 0.5;
constexpr qreal kMaxZoom = 12;
// Lets the band code tell seats from names and the stage by type() before it casts.
constexpr int kSeatType = QGraphicsItem::UserType + 1;

// How one seat looks: shared by every seat in the same look.
struct Look {
    QBrush fill;
    QPen outline;
    QColor text;
};

} // namespace

namespace {

// Seat numbers: about half a seat high, whatever the application's font.
const QFont& numberFont() {
    static const QFont font = [] {
        QFont f = QApplication::font();
        f.setPixelSize(9);
        return f;
    }();
    return font;
}

// One seat, centred on its own origin, so that pos() is the middle of the seat. It holds a pointer
// to a shared Look and the number of its dataset row, not a copy of the row's data; texts for
// hints are read from the dataset when they are needed.
class SeatItem final : public QGraphicsItem {
public:
    SeatItem(qint64 code, int row, QString number)
        : m_code(code), m_row(row), m_number(std::move(number)) {
        setFlag(ItemIgnoresParentOpacity);
    }
    int type() const override { return kSeatType; }
    QRectF boundingRect() const override {
        return {-kSeat / 2 - 1, -kSeat / 2 - 1, kSeat + 2, kSeat + 2};
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override {
        // The seat's width in screen pixels decides the amount of detail. At scale 0.3 it is 6 and
        // gives a bare square, at 0.5 it is 10 and gives an outlined square, and from 0.8 it is 16
        // or more and gives round corners with the number.
        const qreal px = option->levelOfDetailFromTransform(painter->worldTransform()) * kSeat;
        const QRectF r(-kSeat / 2, -kSeat / 2, kSeat, kSeat);
        if (px < 7) {
            // Far away: a plain square, the fastest thing to fill.
            painter->fillRect(r, m_look->fill);
            return;
        }
        // Small seats are squares drawn without smoothing: a whole section stays
        // quick to paint; near ones get round corners and their numbers.
        const bool near = px >= 16;
        painter->setRenderHint(QPainter::Antialiasing, near);
        painter->setPen(m_look->outline);
        painter->setBrush(m_look->fill);
        if (near)
            painter->drawRoundedRect(r, 4, 4);
        else
            painter->drawRect(r);
        if (m_special) {
            // A seat of a special kind: its top corner folded.
            const QPointF corner[] = {
                {kSeat / 2 - 7, -kSeat / 2}, {kSeat / 2, -kSeat / 2}, {kSeat / 2, -kSeat / 2 + 7}};
            // The fold takes the outline's colour, so it stands out from the fill in whatever look
            // the seat has.
            painter->setPen(Qt::NoPen);
            painter->setBrush(m_look->outline.color());
            painter->drawPolygon(corner, 3);
        }
        if (near) {
            painter->setFont(numberFont());
            painter->setPen(m_look->text);
            painter->drawText(r, Qt::AlignCenter, m_number);
        }
    }

    qint64 code() const { return m_code; }
    int row() const { return m_row; }
    // Looks are compared by address, and a repaint is asked for only when the pointer changes. The
    // seat does not own the Look, which has to stay in place for as long as the seat may be
    // painted.
    void setLook(const Look* look) {
        if (look != m_look) {
            m_look = look;
            update();
        }
    }
    const Look* look() const { return m_look; }
    // Asks for no repaint: UpdateSeat calls it before the item joins the scene.
    void setSpecial(bool special) { m_special = special; }

    bool selectable = false;
    // Has to agree with Private::selected. setChosen keeps the two in step; UpdateSeat sets both
    // itself for a seat it has just made.
    bool selected = false;

private:
    qint64 m_code;
    int m_row; // the seat's row in the seat dataset (among its visible rows)
    QString m_number;
    const Look* m_look = nullptr;
    bool m_special = false;
};

} // namespace

// The view: clicks, bands, panning, the wheel and the hints.
class SeatMapGraphicsView final : public QGraphicsView {
public:
    SeatMapGraphicsView(TQELSeatMapCompositeShow::Private& map, QWidget* parent)
        : QGraphicsView(parent), m_map(map) {}

    // While true, a resize fits the map to the window again. Panning and zooming switch it off;
    // the 0 key, FitToWindow and UpdateSeat switch it on.
    bool autoFit = true;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    TQELSeatMapCompositeShow::Private& m_map;
    // A left press gives Pressed, which turns into Band once the mouse has moved far enough; a
    // right or middle press gives Pan at once. A release goes back to None.
    enum class Drag { None, Pressed, Band, Pan } m_drag = Drag::None;
    // Where the button went down: one corner of the band, and the point a click is tested at.
    QPoint m_origin;
    QPoint m_last;
    // Settled at the press, so letting go of Ctrl halfway does not turn a removing band into an
    // adding one.
    bool m_removing = false;
    // Made for the first band and then reused; the viewport is its parent and deletes it.
    QRubberBand* m_band = nullptr;
};

// The state behind the widget, which the view also reaches through a reference. Scene items are
// owned by the scene, child widgets by Qt's parent links; the containers here just point at them.
struct TQELSeatMapCompositeShow::Private {
    TQELSeatMapCompositeShow* q;
    // The three datasets are plain pointers, neither owned nor watched: the caller keeps them
    // alive while the map uses them.
    ClientDataSet* sections = nullptr;
    ClientDataSet* seats = nullptr;
    ClientDataSet* prices = nullptr;
    QString workState;
    QString filter;

    QGraphicsScene* scene = nullptr;
    SeatMapGraphicsView* view = nullptr;
    QLabel* caption = nullptr;
    QWidget* legend = nullptr;
    QHBoxLayout* legendLayout = nullptr;
    QLabel* prompt = nullptr;
    QLabel* chosen = nullptr;
    QStringList legendTexts;

    // Finds a seat by its code. Where two rows share a code, the later row's item is the one
    // found.
    QHash<qint64, SeatItem*> items;
    QSet<SeatItem*> selected;
    std::vector<QGraphicsItem*> decorations; // stage, row and floor names
    // Names from the section dataset: (section, floor) and (section, floor, row).
    std::map<std::pair<QString, qint64>, QString> floorNames;
    std::map<std::tuple<QString, qint64, qint64>, QString> rowNames;
    QString sectionCaption;

    // Looks: one per price level, one per state, one for chosen seats.
    std::map<QString, Look> levelLooks;
    // The nodes of a std::map stay where they are while others are added, which is what lets seats
    // keep pointers to the looks.
    std::map<QString, Look> stateLooks;
    Look chosenLook;
    Look unknownLook;
    std::map<QString, int> levelIndex; // price level -> its place among the levels
    // A level is missing here when the price dataset has no PRICE field; legend and hints then
    // name the level instead.
    std::map<QString, double> levelPrice;

    // The view's scale when the whole content just fits. Zoom limits and Zoom() are measured
    // against it.
    qreal fitScale = 1;
    QRectF content; // seats, names and stage
    std::map<QString, QString> sectionNames;

    // Where the seat fields are in the seat dataset, as of the last UpdateSeat.
    struct Fields {
        // -1 means that the dataset has no such field, and seatText then gives an empty text.
        // UpdateSeat fills the struct by position, so the order here and the order there have to
        // match.
        int code = -1, x = -1, y = -1, seatNo = -1, floor = -1, row = -1, kind = -1, level = -1,
            status = -1, order = -1, section = -1, rowName = -1, floorName = -1, sectionName = -1;
    } f;

    bool choosing() const { return workState == QLatin1String("C"); }

    // The order of the tests is the rule: a chosen seat looks chosen whatever its level, a
    // selectable one shows its price level, and the rest show their state. A free seat that the
    // filter leaves out is thus drawn as X.
    const Look& lookFor(const SeatItem* item, const QString& level, const QString& status) const {
        if (item->selected)
            return chosenLook;
        if (item->selectable) {
            const auto found = levelLooks.find(level);
            return found != levelLooks.end() ? found->second : unknownLook;
        }
        // at() finds its entry because buildLooks creates all five state letters, and StateLevelOf
        // returns S, L, Y or X.
        return stateLooks.at(TSeatMapConfig::StateLevelOf(status));
    }
    // A field of the seat's row; the map reads the rows it drew until the next
    // UpdateSeat.
    QString seatText(const SeatItem* item, int field) const {
        // The row number dates from the last UpdateSeat, so it is checked against the present
        // count in case the dataset has shrunk since.
        if (!seats || field < 0 || item->row() >= seats->RecordCount())
            return {};
        return seats->DisplayText(item->row(), field);
    }
    void restyle(SeatItem* item) const {
        item->setLook(&lookFor(item, seatText(item, f.level), seatText(item, f.status)));
    }
    // Keeps the seat's flag, the set and the look in step. A seat that is not selectable can be
    // cleared but not chosen. Nothing is announced here: the caller calls selectionChanged once
    // after a whole batch.
    void setChosen(SeatItem* item, bool on) {
        if (item->selected == on || (on && !item->selectable))
            return;
        item->selected = on;
        if (on)
            selected.insert(item);
        else
            selected.remove(item);
        restyle(item);
    }
    void selectionChanged() {
        chosen->setText(QStringLiteral("已选 %1 个座位").arg(selected.size()));
        emit q->SelectionChanged(int(selected.size()));
    }

    void buildLooks();
    void buildLegend();
    void addLegendEntry(const QColor& color, const QString& text, const QString& hint);
    void clearSeats();
    void placeDecorations(const std::vector<std::pair<SeatItem*, QPointF>>& placed);
    QSet<qint64> passingFilter() const;
    QString hint(const SeatItem* item) const;
    void fit();
    // Zooms keeping the scene point under `anchor` (a viewport point) where it is.
    void zoomBy(qreal factor, std::optional<QPoint> anchor = std::nullopt);
};

// ---- the view ---------------------------------------------------------------------

void SeatMapGraphicsView::mousePressEvent(QMouseEvent* event) {
    // Remembered for whatever button it is: Pan measures from m_last, a click and a band from
    // m_origin.
    m_origin = m_last = event->position().toPoint();
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        m_drag = Drag::Pan;
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    // Outside the choosing state a left press starts nothing, while panning still works.
    if (event->button() != Qt::LeftButton || !m_map.choosing())
        return;
    // A press that does not move is a click on the seat under it; one that moves
    // draws a band.
    m_drag = Drag::Pressed;
    m_removing = event->modifiers() & Qt::ControlModifier;
}

void SeatMapGraphicsView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (m_drag == Drag::Pan) {
        const QPoint delta = at - m_last;
        // The scroll bars are hidden but still hold the view's position. Subtracting makes the map
        // follow the hand: a drag of 10 pixels to the right lowers the value by 10.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
        m_last = at;
        autoFit = false;
        return;
    }
    if (m_drag == Drag::Pressed) {
        // Below the system's drag distance it still counts as a click, so a slightly shaky hand
        // does not open a band.
        if ((at - m_origin).manhattanLength() < QApplication::startDragDistance())
            return;
        m_drag = Drag::Band;
        if (!m_band)
            m_band = new QRubberBand(QRubberBand::Rectangle, viewport());
        m_band->show();
    }
    if (m_drag != Drag::Band)
        return;
    // Normalized because the band may be drawn leftwards or upwards, which would give a negative
    // width or height.
    const QRect band = QRect(m_origin, at).normalized();
    m_band->setGeometry(band);
    // Only the seats the band newly covers change; the others stay as they are.
    const QList<QGraphicsItem*> covered = items(band, Qt::IntersectsItemBoundingRect);
    bool changed = false;
    for (QGraphicsItem* g : covered) {
        if (g->type() != kSeatType)
            continue;
        auto* seat = static_cast<SeatItem*>(g);
        // One test for both directions. When adding, m_removing is false and seats not yet
        // selected match; when removing, selected ones do. A seat the band has passed over stays
        // changed when the band shrinks again.
        if (seat->selectable && seat->selected == m_removing) {
            m_map.setChosen(seat, !m_removing);
            changed = true;
        }
    }
    // One announcement for each mouse move that changed something, however many seats it took.
    if (changed)
        m_map.selectionChanged();
    m_last = at;
}

void SeatMapGraphicsView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_drag == Drag::Pan)
        viewport()->unsetCursor();
    if (m_drag == Drag::Band && m_band)
        m_band->hide();
    if (m_drag == Drag::Pressed && event->button() == Qt::LeftButton) {
        // Tested where the button went down, not where it came up. The cast gives null for an
        // empty spot, a row name or the stage.
        auto* seat = dynamic_cast<SeatItem*>(itemAt(m_origin));
        if (seat && seat->selectable) {
            // A click toggles, so Ctrl makes no difference here.
            m_map.setChosen(seat, !seat->selected);
            m_map.selectionChanged();
        }
    }
    m_drag = Drag::None;
    QGraphicsView::mouseReleaseEvent(event);
}

void SeatMapGraphicsView::wheelEvent(QWheelEvent* event) {
    // A wheel notch is usually 120 units. A delta of 240 gives 2 steps and a factor of 1.25 * 1.25
    // = 1.5625, and -120 gives 0.8. Less than a notch gives 0 and the event is left to others.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->ignore();
        return;
    }
    m_map.zoomBy(std::pow(kZoomStep, steps), event->position().toPoint());
    event->accept();
}

void SeatMapGraphicsView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    // After a pan or a zoom the operator's own view is kept, and a resize does not refit it.
    if (autoFit)
        m_map.fit();
}

void SeatMapGraphicsView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is the shifted equals key; accepting both spares the operator the
    // Shift.
    case Qt::Key_Equal:
        m_map.zoomBy(kZoomStep);
        return;
    case Qt::Key_Minus:
        m_map.zoomBy(1 / kZoomStep);
        return;
    case Qt::Key_0:
        autoFit = true;
        m_map.fit();
        return;
    case Qt::Key_Escape:
        // Escape is used up only when there is a choice to clear. Otherwise it goes on to the base
        // class, so that a surrounding dialog can still react to it.
        if (!m_map.selected.isEmpty()) {
            m_map.q->ClearSelection();
            return;
        }
        break;
    default:
        break;
    }
    QGraphicsView::keyPressEvent(event);
}

bool SeatMapGraphicsView::viewportEvent(QEvent* event) {
    // Hints are put together when the mouse rests on a seat, not stored with thousands of items,
    // so they show the dataset's present values.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        auto* seat = dynamic_cast<SeatItem*>(itemAt(help->pos()));
        if (seat)
            QToolTip::showText(help->globalPos(), m_map.hint(seat), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QGraphicsView::viewportEvent(event);
}

// ---- the map's parts --------------------------------------------------------------

void TQELSeatMapCompositeShow::Private::buildLooks() {
    levelLooks.clear();
    stateLooks.clear();
    levelIndex.clear();
    levelPrice.clear();
    if (prices && prices->Active()) {
        const auto level = prices->FindField(QStringLiteral("PRICELEVEL"));
        const auto price = prices->FindField(QStringLiteral("PRICE"));
        for (int r = 0; level && r < prices->RecordCount(); ++r) {
            const QString code = prices->DisplayText(r, level->Index());
            if (code.isEmpty() || TSeatMapConfig::IsStateLevel(code) || levelIndex.count(code))
                continue;
            const int index = int(levelIndex.size());
            levelIndex[code] = index;
            if (price)
                levelPrice[code] = prices->ValueAt(r, price->Index()).toDouble();
        }
    }
    // The map runs in the order of the codes, but the colour depends on the stored index, so it
    // agrees with the legend's.
    for (const auto& [code, index] : levelIndex) {
        const QColor c = _SeatMapConfig.LevelColor(index);
        levelLooks[code] = {QBrush(c), QPen(c.darker(150), 1), QColor(Qt::white)};
    }
    // Built whether or not the price list names them, because lookFor relies on finding them.
    for (const char* s : {"L", "S", "X", "Y", "Z"}) {
        const QString level = QLatin1String(s);
        const QColor c = _SeatMapConfig.StateColor(level);
        // The number's colour follows the fill: S (0xb0b0b0, lightness 176) gets dark grey, L
        // (0x6d6d6d, lightness 109) gets white.
        stateLooks[level] = {QBrush(c), QPen(c.darker(level == QLatin1String("X") ? 125 : 140), 1),
                             c.lightness() > 128 ? QColor(0x55, 0x55, 0x55) : QColor(Qt::white)};
    }
    const QColor z = _SeatMapConfig.StateColor(QStringLiteral("Z"));
    // Uses the fill of Z but a thick amber outline of its own, so that chosen seats stand out
    // among dark price colours.
    chosenLook = {QBrush(z), QPen(QColor(0xffc400), 2.5), QColor(Qt::white)};
    // For a selectable seat whose level is not in the price list.
    unknownLook = {QBrush(QColor(0x9e9e9e)), QPen(QColor(0x616161), 1), QColor(Qt::white)};
}

void TQELSeatMapCompositeShow::Private::addLegendEntry(const QColor& color, const QString& text,
                                                       const QString& hint) {
    auto* swatch = new QLabel(legend);
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(color.darker(140));
        p.setBrush(color);
        // The half-pixel inset puts the middle of the one-pixel outline on pixel centres, and the
        // outline fills the 14 by 14 pixmap exactly.
        p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3, 3);
    }
    swatch->setPixmap(pixmap);
    auto* label = new QLabel(text, legend);
    swatch->setToolTip(hint);
    label->setToolTip(hint);
    legendLayout->addWidget(swatch);
    legendLayout->addWidget(label);
    legendLayout->addSpacing(10);
    legendTexts << text;
}

void TQELSeatMapCompositeShow::Private::buildLegend() {
    // Deleting a layout item does not delete its widget, so both are deleted. Spacers and the
    // stretch have no widget, and deleting null does nothing.
    while (QLayoutItem* item = legendLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    legendTexts.clear();
    // levelIndex is sorted by code; sorting by index brings back the order of the price list.
    std::vector<std::pair<int, QString>> ordered;
    for (const auto& [code, index] : levelIndex)
        ordered.emplace_back(index, code);
    std::sort(ordered.begin(), ordered.end());
    for (const auto& [index, code] : ordered) {
        const auto price = levelPrice.find(code);
        // Whole prices are shown without decimals, others with two: 80 gives 80元 and 80.5 gives
        // 80.50元. A level without a price shows its code.
        const QString text =
            price != levelPrice.end()
                ? QStringLiteral("%1元").arg(price->second, 0, 'f',
                                             price->second == std::floor(price->second) ? 0 : 2)
                : code;
        addLegendEntry(_SeatMapConfig.LevelColor(index), text,
                       QStringLiteral("%1级票价").arg(code));
    }
    // The states the price list names, in its order.
    if (prices && prices->Active()) {
        if (const auto level = prices->FindField(QStringLiteral("PRICELEVEL"))) {
            for (int r = 0; r < prices->RecordCount(); ++r) {
                const QString code = prices->DisplayText(r, level->Index());
                if (TSeatMapConfig::IsStateLevel(code))
                    addLegendEntry(_SeatMapConfig.StateColor(code), _SeatMapConfig.StateName(code),
                                   _SeatMapConfig.StateName(code));
            }
        }
    }
    legendLayout->addStretch(1);
}

void TQELSeatMapCompositeShow::Private::clearSeats() {
    // The scene holds only the map's items; clearing it at once is far quicker
    // than taking thousands of seats out of its index one by one.
    items.clear();
    // These containers hold bare pointers into the scene, so they are emptied before
    // scene->clear() deletes the items.
    selected.clear();
    decorations.clear();
    scene->clear();
    content = QRectF();
    scene->setSceneRect(QRectF());
}

// Collects the codes of the seats that the filter lets through. Without an active dataset or a
// SEATCODE field the set is empty, and then no seat can be chosen. It returns codes and not row
// numbers, since rows are numbered differently once a filter applies.
QSet<qint64> TQELSeatMapCompositeShow::Private::passingFilter() const {
    QSet<qint64> codes;
    if (!seats || !seats->Active())
        return codes;
    const auto code = seats->FindField(QStringLiteral("SEATCODE"));
    if (!code)
        return codes;
    // A blank filter lets every visible row through, without the cost of a copy.
    if (filter.trimmed().isEmpty()) {
        for (int r = 0; r < seats->RecordCount(); ++r)
            codes.insert(seats->ValueAt(r, code->Index()).toLongLong());
        return codes;
    }
    // A copy takes the filter, so the caller's dataset and its views stay as they are.
    ClientDataSet probe;
    probe.SetData(seats->Data());
    probe.SetFilter(filter);
    probe.SetFiltered(true);
    for (const QVariant& v : probe.Column(QStringLiteral("SEATCODE")))
        codes.insert(v.toLongLong());
    return codes;
}

// Builds the lines of a seat's tooltip. For the names, the seat's own row comes first, then what
// UpdateSection collected. After that a row falls back to its number, such as 3排, whereas a floor
// or section without a name is left out.
QString TQELSeatMapCompositeShow::Private::hint(const SeatItem* item) const {
    const QString section = seatText(item, f.section);
    const qint64 floor = seatText(item, f.floor).toLongLong();
    const qint64 row = seatText(item, f.row).toLongLong();
    QString rowName = seatText(item, f.rowName);
    if (rowName.isEmpty()) {
        const auto found = rowNames.find({section, floor, row});
        rowName = found != rowNames.end() ? found->second : QStringLiteral("%1排").arg(row);
    }
    QString floorName = seatText(item, f.floorName);
    if (floorName.isEmpty()) {
        const auto found = floorNames.find({section, floor});
        floorName = found != floorNames.end() ? found->second : QString();
    }
    QString sectionName = seatText(item, f.sectionName);
    if (sectionName.isEmpty()) {
        const auto found = sectionNames.find(section);
        sectionName = found != sectionNames.end() ? found->second : QString();
    }
    const QString level = seatText(item, f.level);
    const auto price = levelPrice.find(level);
    QStringList place;
    for (const QString& part :
         {sectionName, floorName, rowName, seatText(item, f.seatNo) + QStringLiteral("号")})
        if (!part.isEmpty())
            place << part;
    QStringList lines;
    lines << place.join(QLatin1Char(' '));
    // A level without a known price is shown by its code alone.
    lines << (price != levelPrice.end()
                  ? QStringLiteral("票价：%1元（%2级）").arg(price->second).arg(level)
                  : QStringLiteral("票价等级：%1").arg(level));
    lines << QStringLiteral("类型：") + _SeatMapConfig.KindName(seatText(item, f.kind));
    QString state = _SeatMapConfig.StatusName(seatText(item, f.status));
    const QString order = seatText(item, f.order);
    // The order number is added only when the seat has one.
    if (!order.isEmpty())
        state += QStringLiteral("（订单 %1）").arg(order);
    lines << QStringLiteral("状态：") + state;
    if (item->selected)
        lines << QStringLiteral("已选定");
    return lines.join(QLatin1Char('\n'));
}

// Adds the row names and the stage around the seats already placed, then sets the area that fit()
// shows. It measures as it goes: seats first, then names, then the stage, so that the stage is
// centred over seats and names together.
void TQELSeatMapCompositeShow::Private::placeDecorations(
    const std::vector<std::pair<SeatItem*, QPointF>>& placed) {
    if (placed.empty())
        return;
    QRectF bounds;
    // The ends of each row carry its name.
    struct Ends {
        QPointF left, right;
        QString name;
    };
    std::map<std::tuple<QString, qint64, qint64>, Ends> rows;
    for (const auto& [item, pos] : placed) {
        bounds = bounds.united(QRectF(pos - QPointF(kSeat / 2, kSeat / 2), QSizeF(kSeat, kSeat)));
        // Section and floor belong to the key, because row numbers may repeat from one to the
        // next.
        const std::tuple<QString, qint64, qint64> key{seatText(item, f.section),
                                                      seatText(item, f.floor).toLongLong(),
                                                      seatText(item, f.row).toLongLong()};
        // The first seat of a row serves as both ends; later ones push an end outwards. The seats
        // may therefore come in any order. The row's name is taken from that first seat.
        auto [it, fresh] = rows.try_emplace(key, Ends{pos, pos, seatText(item, f.rowName)});
        if (!fresh) {
            if (pos.x() < it->second.left.x())
                it->second.left = pos;
            if (pos.x() > it->second.right.x())
                it->second.right = pos;
        }
    }
    QFont rowFont = q->font();
    rowFont.setPixelSize(10);
    const QColor rowColor(0x60, 0x60, 0x60);
    for (const auto& [key, ends] : rows) {
        QString name = ends.name;
        if (name.isEmpty()) {
            const auto found = rowNames.find(key);
            name = found != rowNames.end() ? found->second
                                           : QStringLiteral("%1排").arg(std::get<2>(key));
        }
        for (const bool left : {true, false}) {
            auto* label = new QGraphicsSimpleTextItem(name);
            label->setFont(rowFont);
            label->setBrush(rowColor);
            const QRectF r = label->boundingRect();
            // The name ends 16 units (half a seat plus 6) to the left of the first seat's middle,
            // or starts 16 units to the right of the last one's, centred on the seat's height.
            const QPointF at = left ? ends.left - QPointF(kSeat / 2 + 6 + r.width(), r.height() / 2)
                                    : ends.right + QPointF(kSeat / 2 + 6, -r.height() / 2);
            label->setPos(at);
            // Below the seats, so that itemAt finds the seat wherever a long name reaches over
            // one.
            label->setZValue(-1);
            scene->addItem(label);
            decorations.push_back(label);
            bounds = bounds.united(label->sceneBoundingRect());
        }
    }
    // The stage, above the seats: the audience faces it.
    const qreal width = std::max<qreal>(bounds.width() * 0.5, 120);
    // The stage starts 70 units above the topmost seat or name and is 36 high, which leaves a gap
    // of 34.
    const QRectF stage(bounds.center().x() - width / 2, bounds.top() - 70, width, 36);
    auto* stageItem =
        scene->addRect(stage, QPen(QColor(0x8d, 0x6e, 0x63)), QColor(0xef, 0xeb, 0xe9));
    stageItem->setZValue(-2);
    decorations.push_back(stageItem);
    QFont stageFont = q->font();
    stageFont.setPixelSize(16);
    auto* stageText = scene->addSimpleText(QStringLiteral("舞  台"), stageFont);
    stageText->setBrush(QColor(0x5d, 0x40, 0x37));
    // Subtracting the text's own centre puts it in the middle of the stage, since setPos places
    // the item's origin.
    stageText->setPos(stage.center() - stageText->boundingRect().center());
    stageText->setZValue(-1);
    decorations.push_back(stageText);
    bounds = bounds.united(stage);
    // What fit() shows: everything drawn and a margin of 30 units. The scene itself is made five
    // times as wide and as high.
    content = bounds.adjusted(-30, -30, 30, 30);
    // Room around the section, so that the view can pan and zoom about any point.
    scene->setSceneRect(content.adjusted(-2 * content.width(), -2 * content.height(),
                                         2 * content.width(), 2 * content.height()));
}

// Shows the whole content and records the scale this takes as the new base for zooming. Without
// seats the view goes back to scale 1.
void TQELSeatMapCompositeShow::Private::fit() {
    if (items.isEmpty()) {
        view->resetTransform();
        fitScale = 1;
        return;
    }
    view->fitInView(content, Qt::KeepAspectRatio);
    // The aspect ratio is kept, so m11, the horizontal scale, stands for the vertical one as well.
    fitScale = view->transform().m11();
}

void TQELSeatMapCompositeShow::Private::zoomBy(qreal factor, std::optional<QPoint> anchor) {
    const qreal now = view->transform().m11();
    // With a fitScale of 2 the scale stays between 1 and 24. At a limit the target equals the
    // present scale and nothing happens, so autoFit also stays as it was.
    const qreal target = std::clamp(now * factor, fitScale * kMinZoom, fitScale * kMaxZoom);
    if (now <= 0 || qFuzzyCompare(target, now))
        return;
    const QPoint at = anchor.value_or(view->viewport()->rect().center());
    // Taken before scaling: the same scene point is looked up again afterwards to see how far it
    // has moved.
    const QPointF fixed = view->mapToScene(at);
    view->autoFit = false;
    view->scale(target / now, target / now);
    // If the point sat at x = 100 and is at 130 after scaling, scrolling by 30 brings it back
    // under the mouse. Without an anchor the middle of the view plays this part.
    const QPoint moved = view->mapFromScene(fixed) - at;
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + moved.x());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + moved.y());
}

// ---- the widget -----------------------------------------------------------------------

TQELSeatMapCompositeShow::TQELSeatMapCompositeShow(QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
    d->q = this;
    d->scene = new QGraphicsScene(this);
    // The tree index serves the lookups by point and by band; seats do not move once they are
    // placed.
    d->scene->setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    // The view keeps a reference to *d, so Private has to exist before the view does.
    d->view = new SeatMapGraphicsView(*d, this);
    d->view->setObjectName(QStringLiteral("SeatMapView"));
    d->view->setScene(d->scene);
    d->view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The view no longer restores the painter between items. A paint method has to set whatever
    // pen, brush and hint it relies on, as SeatItem does.
    d->view->setOptimizationFlags(QGraphicsView::DontSavePainterState);
    d->view->setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    d->view->setBackgroundBrush(QColor(0xfa, 0xfa, 0xf7));
    d->view->setDragMode(QGraphicsView::NoDrag);
    d->view->setFocusPolicy(Qt::StrongFocus);
    // Panning is by dragging and the arrow keys; the scene has room on every side.
    d->view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    d->caption = new QLabel(this);
    d->caption->setObjectName(QStringLiteral("lblSection"));
    QFont bold = d->caption->font();
    bold.setBold(true);
    d->caption->setFont(bold);
    d->legend = new QWidget(this);
    d->legend->setObjectName(QStringLiteral("SeatMapLegend"));
    d->legendLayout = new QHBoxLayout(d->legend);
    d->legendLayout->setContentsMargins(0, 0, 0, 0);
    d->legendLayout->setSpacing(4);

    // The texts are UTF-8 literals, hence fromUtf8; the slot is generic so that it takes pointers
    // to member functions.
    auto button = [this](const char* name, const char* text, const char* tip, auto slot) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(tip));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    auto* top = new QHBoxLayout;
    top->addWidget(d->caption);
    top->addSpacing(16);
    top->addWidget(d->legend, 1);
    top->addWidget(
        button("btnZoomIn", "放大", "放大（+ 或滚轮）", &TQELSeatMapCompositeShow::ZoomIn));
    top->addWidget(
        button("btnZoomOut", "缩小", "缩小（- 或滚轮）", &TQELSeatMapCompositeShow::ZoomOut));
    top->addWidget(button("btnFit", "适合窗口", "整个区域放进窗口（0）",
                          &TQELSeatMapCompositeShow::FitToWindow));

    d->prompt = new QLabel(this);
    d->prompt->setObjectName(QStringLiteral("lblPrompt"));
    d->chosen = new QLabel(QStringLiteral("已选 0 个座位"), this);
    d->chosen->setObjectName(QStringLiteral("lblSelected"));
    auto* help = new QLabel(
        QStringLiteral("单击座位选定或取消；拖出方框选定框内座位（按住 Ctrl 取消）；右键拖动平移"),
        this);
    help->setStyleSheet(QStringLiteral("color: #757575"));
    // On a narrow window the help and the legend give way (cut off), the map not.
    help->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    help->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    d->legend->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(d->prompt);
    bottom->addWidget(help, 1);
    bottom->addSpacing(16);
    bottom->addWidget(d->chosen);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(d->view, 1);
    layout->addLayout(bottom);
    // There are no datasets yet: this prepares the state looks and leaves the legend empty.
    d->buildLooks();
    d->buildLegend();
}

TQELSeatMapCompositeShow::~TQELSeatMapCompositeShow() {
    // d is destroyed before QWidget and QObject delete the view and the scene. Removing the seats
    // now leaves none behind that points at a Look inside d.
    d->clearSeats();
}

// The setters just store their value; the drawing follows with the next UpdateSection or
// UpdateSeat.
void TQELSeatMapCompositeShow::SetSectionDataSet(ClientDataSet* sections) {
    d->sections = sections;
}
void TQELSeatMapCompositeShow::SetSeatDataSet(ClientDataSet* seats) {
    d->seats = seats;
}
void TQELSeatMapCompositeShow::SetPriceDataSet(ClientDataSet* prices) {
    d->prices = prices;
}
// A mouse press reads the state directly, but which seats are selectable is settled in UpdateSeat,
// so a new state takes full effect after that call.
void TQELSeatMapCompositeShow::SetWorkState(const QString& state) {
    d->workState = state;
}
QString TQELSeatMapCompositeShow::WorkState() const {
    return d->workState;
}
void TQELSeatMapCompositeShow::SetFilter(const QString& expression) {
    d->filter = expression;
}
QString TQELSeatMapCompositeShow::Filter() const {
    return d->filter;
}

// Walks sections, their nested floors and the rows nested in those, and collects the names that
// hints and row labels fall back on. It also composes the caption and rebuilds looks and legend
// from the price list.
void TQELSeatMapCompositeShow::UpdateSection() {
    d->floorNames.clear();
    d->rowNames.clear();
    d->sectionNames.clear();
    QStringList captions;
    ClientDataSet* sections = d->sections;
    if (sections && sections->Active() && !sections->IsEmpty()) {
        // The walk moves the cursor of the caller's dataset; the bookmark puts it back afterwards.
        const ClientDataSet::Bookmark at = sections->GetBookmark();
        for (sections->First(); !sections->Eof(); sections->Next()) {
            const QString code = sections->FieldByName(QStringLiteral("SECTIONCODE")).AsString();
            QString caption = sections->FieldByName(QStringLiteral("CNAME")).AsString();
            // Stored before the floors are appended below, so hints show the plain section name.
            d->sectionNames[code] = caption;
            QStringList floorList;
            if (const auto nested = sections->FindField(QStringLiteral("FLOORS"))) {
                ClientDataSet* floors = nested->NestedDataSet();
                for (floors->First(); !floors->Eof(); floors->Next()) {
                    const qint64 floor = floors->FieldByName(QStringLiteral("FLOORNO")).AsInteger();
                    const QString name = floors->FieldByName(QStringLiteral("NAME")).AsString();
                    d->floorNames[{code, floor}] = name;
                    // A floor named like its section would say the same thing twice. Floors 一层 and
                    // 二层 of section A give the caption A（一层、二层）.
                    if (!name.isEmpty() && name != caption)
                        floorList << name;
                    if (const auto rowField = floors->FindField(QStringLiteral("ROWS"))) {
                        ClientDataSet* rows = rowField->NestedDataSet();
                        for (rows->First(); !rows->Eof(); rows->Next())
                            d->rowNames[{code, floor,
                                         rows->FieldByName(QStringLiteral("ROWNO")).AsInteger()}] =
                                rows->FieldByName(QStringLiteral("NAME")).AsString();
                    }
                }
            }
            if (!floorList.isEmpty())
                caption += QStringLiteral("（%1）").arg(floorList.join(QStringLiteral("、")));
            captions << caption;
        }
        sections->GotoBookmark(at);
    }
    d->sectionCaption = captions.join(QStringLiteral("、"));
    d->caption->setText(d->sectionCaption);
    d->buildLooks();
    d->buildLegend();
}

void TQELSeatMapCompositeShow::ClearData() {
    // Noted before clearing, so that the signal goes out only when a choice was really lost.
    const bool hadChoice = !d->selected.isEmpty();
    d->clearSeats();
    if (hadChoice)
        d->selectionChanged();
}

// Rebuilds the map from the seat dataset. The choice is carried over by seat code, since the items
// themselves are deleted, and a seat that is no longer selectable drops out of it.
// SelectionChanged is emitted at the end even when the choice stayed the same.
void TQELSeatMapCompositeShow::UpdateSeat() {
    QSet<qint64> keep;
    for (const SeatItem* item : std::as_const(d->selected))
        keep.insert(item->code());
    // Worked out before the old seats are cleared: should the filter raise an error, the old map
    // is still there.
    const QSet<qint64> passing = d->passingFilter();
    d->clearSeats();
    d->buildLooks();
    d->buildLegend();
    ClientDataSet* seats = d->seats;
    if (!seats || !seats->Active()) {
        d->selectionChanged();
        return;
    }
    const auto index = [seats](const char* name) {
        const auto field = seats->FindField(QLatin1String(name));
        return field ? field->Index() : -1;
    };
    Private::Fields& f = d->f;
    // In the order of the members of Fields.
    f = {index("SEATCODE"),  index("X"),          index("Y"),           index("SEATNO"),
         index("FLOORNO"),   index("ROWNO"),      index("KIND"),        index("PRICELEVEL"),
         index("STATUS"),    index("ORDERCODE"),  index("SECTIONCODE"), index("ROWNAME"),
         index("FLOORNAME"), index("SECTIONNAME")};
    const int code = f.code, x = f.x, y = f.y, seatNo = f.seatNo, floor = f.floor, row = f.row,
              kind = f.kind;
    // A seat cannot be identified or placed without these three. The remaining fields are
    // optional.
    if (code < 0 || x < 0 || y < 0)
        throw Error(QStringLiteral("座位数据缺少 SEATCODE、X 或 Y 字段"));
    const int n = seats->RecordCount();

    // The data's X/Y may use any unit: the usual distance of neighbours in a row
    // becomes the drawn pitch.
    std::map<std::pair<qint64, qint64>, std::vector<double>> rowXs;
    for (int r = 0; r < n; ++r) {
        // A missing floor or row field counts as 0, which puts the seats into one common row.
        const qint64 f = floor >= 0 ? seats->ValueAt(r, floor).toLongLong() : 0;
        const qint64 w = row >= 0 ? seats->ValueAt(r, row).toLongLong() : 0;
        rowXs[{f, w}].push_back(seats->ValueAt(r, x).toDouble());
    }
    std::vector<double> gaps;
    // Takes the smallest positive distance of each row. Seats at the same X are passed over, and a
    // row with a single seat contributes nothing.
    for (auto& [key, xs] : rowXs) {
        std::sort(xs.begin(), xs.end());
        double best = 0;
        for (size_t i = 1; i < xs.size(); ++i)
            if (xs[i] > xs[i - 1] && (best == 0 || xs[i] - xs[i - 1] < best))
                best = xs[i] - xs[i - 1];
        if (best > 0)
            gaps.push_back(best);
    }
    double unit = 1;
    if (!gaps.empty()) {
        // The median keeps a few unusual rows from setting the scale. A row at X 0, 50, 100, 200
        // has the gap 50; with gaps of 25, 50 and 50 the median is 50, the unit 24 / 50 = 0.48,
        // and that row is drawn at 0, 24, 48, 96.
        std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
        unit = kPitch / gaps[gaps.size() / 2];
    }

    const bool choosing = d->choosing();
    std::vector<std::pair<SeatItem*, QPointF>> placed;
    placed.reserve(size_t(n));
    d->items.reserve(n);
    for (int r = 0; r < n; ++r) {
        const qint64 seatCode = seats->ValueAt(r, code).toLongLong();
        auto* item =
            new SeatItem(seatCode, r, seatNo >= 0 ? seats->DisplayText(r, seatNo) : QString());
        // X and Y share one unit, so the proportions of the hall are kept.
        const QPointF pos(seats->ValueAt(r, x).toDouble() * unit,
                          seats->ValueAt(r, y).toDouble() * unit);
        item->setPos(pos);
        // Needs both the choosing state and a pass through the filter. Status plays no part here
        // unless the filter tests it.
        item->selectable = choosing && passing.contains(seatCode);
        if (kind >= 0) {
            const QString k = seats->DisplayText(r, kind);
            item->setSpecial(!k.isEmpty() && k != QLatin1String("N"));
        }
        // Set directly and not through setChosen; the restyle below then sees the final flags and
        // picks the look once.
        if (item->selectable && keep.contains(seatCode)) {
            item->selected = true;
            d->selected.insert(item);
        }
        d->restyle(item);
        d->scene->addItem(item);
        d->items.insert(seatCode, item);
        placed.emplace_back(item, pos);
    }
    d->placeDecorations(placed);
    d->view->autoFit = true;
    // Comes after placeDecorations, which sets the content rectangle used here.
    d->fit();
    d->selectionChanged();
}

void TQELSeatMapCompositeShow::ClearSelection() {
    if (d->selected.isEmpty())
        return;
    // setChosen takes seats out of d->selected, so the loop runs over a copy.
    const QSet<SeatItem*> chosen = d->selected;
    for (SeatItem* item : chosen)
        d->setChosen(item, false);
    d->selectionChanged();
}

// Carries the choice from the map into the seat dataset and returns the number of rows marked.
// Rows are matched by seat code while the cursor walks the dataset, and the cursor is put back at
// the end.
int TQELSeatMapCompositeShow::GatherSelectedSeat() {
    ClientDataSet* seats = d->seats;
    if (!seats || !seats->Active() || d->selected.isEmpty())
        return 0;
    QSet<qint64> chosen;
    for (const SeatItem* item : std::as_const(d->selected))
        chosen.insert(item->code());
    const bool hasMark = seats->FindField(QStringLiteral("SELECTED")).has_value();
    const ClientDataSet::Bookmark at = seats->GetBookmark();
    int marked = 0;
    for (seats->First(); !seats->Eof(); seats->Next()) {
        if (!chosen.contains(seats->FieldByName(QStringLiteral("SEATCODE")).AsInteger()))
            continue;
        seats->Edit();
        // With a SELECTED field the row gets a Y. Without one, STATUS is written back with its own
        // value, so the row still goes through Edit and Post with its data unchanged.
        if (hasMark) {
            seats->FieldByName(QStringLiteral("SELECTED")).SetAsString(QStringLiteral("Y"));
        } else {
            Field status = seats->FieldByName(QStringLiteral("STATUS"));
            status.SetValue(status.Value());
        }
        seats->Post();
        ++marked;
    }
    seats->GotoBookmark(at);
    return marked;
}

int TQELSeatMapCompositeShow::GetSelectedCellCount() const {
    return int(d->selected.size());
}

void TQELSeatMapCompositeShow::SetPrompt(const QString& text) {
    d->prompt->setText(text);
}

QString TQELSeatMapCompositeShow::Prompt() const {
    return d->prompt->text();
}

void TQELSeatMapCompositeShow::ZoomIn() {
    d->zoomBy(kZoomStep);
}
void TQELSeatMapCompositeShow::ZoomOut() {
    d->zoomBy(1 / kZoomStep);
}
// Also turns autoFit back on, so the map follows later resizes again.
void TQELSeatMapCompositeShow::FitToWindow() {
    d->view->autoFit = true;
    d->fit();
}
double TQELSeatMapCompositeShow::Zoom() const {
    // 1 means fitted to the window: a scale of 3 with a fitScale of 2 gives 1.5.
    return d->fitScale > 0 ? d->view->transform().m11() / d->fitScale : 1;
}

int TQELSeatMapCompositeShow::SeatCount() const {
    return int(d->items.size());
}

QList<qint64> TQELSeatMapCompositeShow::SelectedSeatCodes() const {
    QList<qint64> codes;
    for (const SeatItem* item : std::as_const(d->selected))
        codes << item->code();
    // A QSet has no dependable order; sorting gives callers the same list for the same choice.
    std::sort(codes.begin(), codes.end());
    return codes;
}

bool TQELSeatMapCompositeShow::IsSeatSelectable(qint64 seatCode) const {
    // value() gives null for an unknown code, which the test below turns into false.
    const SeatItem* item = d->items.value(seatCode);
    return item && item->selectable;
}

// True means that the seat is now in the wanted state, even if it already was; the signal goes out
// only on a change. An unknown seat or one that is not selectable gives false.
bool TQELSeatMapCompositeShow::SetSeatSelected(qint64 seatCode, bool selected) {
    SeatItem* item = d->items.value(seatCode);
    if (!item || !item->selectable)
        return false;
    if (item->selected != selected) {
        d->setChosen(item, selected);
        d->selectionChanged();
    }
    return true;
}

QString TQELSeatMapCompositeShow::SeatHint(qint64 seatCode) const {
    const SeatItem* item = d->items.value(seatCode);
    return item ? d->hint(item) : QString();
}

// The seat's middle in viewport coordinates, which change with panning and zooming; (-1, -1) for
// an unknown code.
QPoint TQELSeatMapCompositeShow::SeatViewportPos(qint64 seatCode) const {
    const SeatItem* item = d->items.value(seatCode);
    return item ? d->view->mapFromScene(item->pos()) : QPoint(-1, -1);
}

QColor TQELSeatMapCompositeShow::SeatFill(qint64 seatCode) const {
    const SeatItem* item = d->items.value(seatCode);
    // An invalid colour stands for an unknown seat.
    return item && item->look() ? item->look()->fill.color() : QColor();
}

QStringList TQELSeatMapCompositeShow::LegendTexts() const {
    return d->legendTexts;
}

QGraphicsView* TQELSeatMapCompositeShow::View() const {
    return d->view;
}

} // namespace qel

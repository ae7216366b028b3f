/*
 * Drives a seat map widget with real mouse and wheel events over three in-memory datasets:
 * sections, seats and prices. The fixture attaches the datasets, sets the work state and a filter
 * that decides which seats may be chosen, then loads the section and its seats. Tests choose seats
 * by click, band or code, and read back colours, codes, hints and the rows marked in the seat
 * data. Changes to the seat data are followed by UpdateSeat() before the map is checked again.
 */
#include "core/errors.h"
#include "dataset/clientdataset.h"
#include "testsupport/printqstring.h"
#include "testsupport/screentest.h"
#include "ui/seatmapconfig.h"
#include "ui/seatmapview.h"
#include "ui/snapinsupport.h"

#include <gtest/gtest.h>
#include <QGraphicsView>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace qel;
using namespace qel::test;

namespace {

// Three rows of six seats, 100 + 10 * row + seat; row 1 is level 1, rows 2 and 3
// level 2. Order O1 holds row 2, seats 1-4 (seat 4 a gift); O2 holds row 3, seats
// 1-2; row 1, seats 5-6 are sold; the rest is free.
DataPacket seatPacket(int unit = 30) {
    DataPacket p;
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
    for (int row = 1; row <= 3; ++row) {
        for (int seat = 1; seat <= 6; ++seat) {
            QString status = QStringLiteral("F");
            QVariant order;
            // Seats that match no branch stay "F" with a null order. The order "O1" covers both
            // states "B" and "G", so a filter on the order alone would also take the gift seat.
            if (row == 2 && seat <= 4) {
                status = seat == 4 ? QStringLiteral("G") : QStringLiteral("B");
                order = QStringLiteral("O1");
            } else if (row == 3 && seat <= 2) {
                status = QStringLiteral("B");
                order = QStringLiteral("O2");
            } else if (row == 1 && seat >= 5) {
                status = QStringLiteral("S");
            }
            // The values follow the order of the field list above. Row 2, seat 3 gets code 100 +
            // 20 + 3 = 123 and, with unit 30, lies at X 90, Y 60. Seat 6 of each row is of kind
            // "W", and SELECTED starts as null.
            p.rows.append({100 + 10 * row + seat, QStringLiteral("S1"), 1, row, seat, status,
                           seat == 6 ? QStringLiteral("W") : QStringLiteral("N"),
                           row == 1 ? QStringLiteral("1") : QStringLiteral("2"), seat * unit,
                           row * unit, order, QVariant()});
        }
    }
    return p;
}

// One section holding one floor holding three named rows. Each inner packet is a value in a
// Dataset field of the packet above it, and QVariant::fromValue() copies it, so the innermost has
// to be complete before it is put in.
DataPacket sectionPacket() {
    DataPacket rows;
    rows.fields = {dataField("ROWNO", FieldType::Integer),
                   dataField("NAME", FieldType::String, 20)};
    for (int r = 1; r <= 3; ++r)
        rows.rows.append({r, QStringLiteral("%1排").arg(r)});
    DataPacket floors;
    floors.fields = {dataField("FLOORNO", FieldType::Integer),
                     dataField("NAME", FieldType::String, 20),
                     dataField("ROWS", FieldType::Dataset)};
    floors.rows.append({1, QStringLiteral("一层"), QVariant::fromValue(rows)});
    DataPacket sections;
    sections.fields = {dataField("SECTIONCODE", FieldType::String, 8),
                       dataField("CNAME", FieldType::String, 20),
                       dataField("FLOORS", FieldType::Dataset)};
    sections.rows.append(
        {QStringLiteral("S1"), QStringLiteral("池座"), QVariant::fromValue(floors)});
    return sections;
}

DataPacket pricePacket() {
    DataPacket p;
    p.fields = {dataField("PRICELEVEL", FieldType::String, 1),
                dataField("PRICE", FieldType::Float)};
    p.rows = {{QStringLiteral("1"), 580.0}, {QStringLiteral("2"), 380.0}};
    // These rows carry a state letter instead of a price level and have no price. The legend lists
    // them after the two prices, in this order, which makes its seven entries.
    for (const char* state : {"L", "S", "X", "Y", "Z"})
        p.rows.append({QLatin1String(state), QVariant()});
    return p;
}

class SeatMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        sections.SetData(sectionPacket());
        seats.SetData(seatPacket());
        prices.SetData(pricePacket());
        // The mouse helpers aim at viewport positions, which depend on the size of the view, so
        // the map gets its size and is shown before any test clicks.
        map.resize(800, 500);
        map.SetSectionDataSet(&sections);
        map.SetSeatDataSet(&seats);
        map.SetPriceDataSet(&prices);
        map.SetWorkState("C");
        // Together with work state "C" this leaves exactly seats 121, 122 and 123 open to choice:
        // seat 124 has status "G", and the other seats do not belong to O1.
        map.SetFilter("OrderCode = 'O1' and Status = 'B'");
        map.show();
        // The load comes last, after the datasets, work state and filter it depends on are set.
        map.UpdateSection();
        map.UpdateSeat();
        settle();
    }
    QWidget* viewport() const { return map.View()->viewport(); }
    // Asks for the position at the moment of the click, so it also hits the seat after the view
    // has been zoomed or panned.
    void clickSeat(qint64 code, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(viewport(), Qt::LeftButton, mods, map.SeatViewportPos(code));
    }
    // A band dragged from `from` to `to` (viewport points).
    void band(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
        // The drag goes in four steps so that the view sees movement between press and release;
        // the last step, 4/4 of the way, ends exactly on `to`.
        QTest::mousePress(viewport(), Qt::LeftButton, mods, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(viewport(), from + (to - from) * i / 4);
        QTest::mouseRelease(viewport(), Qt::LeftButton, mods, to);
    }
    // A band around the seats from `first` to `last` (corners of their rectangle).
    void bandAround(qint64 first, qint64 last, Qt::KeyboardModifiers mods = {}) {
        // m11() is the horizontal scale. Seats are 20 scene units wide, so 12 reaches past the
        // half width of 10: at scale 2 the band starts 24 pixels before the centre of the first
        // seat.
        const int seat = int(map.View()->transform().m11() * 12); // past half a seat
        band(map.SeatViewportPos(first) - QPoint(seat, seat),
             map.SeatViewportPos(last) + QPoint(seat, seat), mods);
    }
    // Colours come from the shared configuration, so the tests compare with what is configured and
    // not with fixed values.
    static QColor levelColor(int index) { return _SeatMapConfig.LevelColor(index); }
    static QColor stateColor(const char* level) { return _SeatMapConfig.StateColor(level); }

    // Declared before the map, so they are destroyed after it: the map was given pointers to all
    // three.
    ClientDataSet sections, seats, prices;
    TQELSeatMapCompositeShow map;
};

TEST_F(SeatMapTest, SeatsShowTheirLevelsColourWhenTheyMayBeChosenElseTheirState) {
    EXPECT_EQ(map.SeatCount(), 18);
    struct Case {
        qint64 seat;
        QColor fill;
        bool selectable;
    };
    // The colour index counts from 0, so a seat of price level 2, such as 121, has levelColor(1).
    const std::vector<Case> cases = {
        {121, levelColor(1), true},    // O1, reserved, level 2
        {124, stateColor("Y"), false}, // O1's gift seat: the filter wants 'B'
        {131, stateColor("Y"), false}, // another order's
        {115, stateColor("S"), false}, // sold
        {111, stateColor("X"), false}, // free, not for this work
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map.SeatFill(c.seat), c.fill) << c.seat;
        EXPECT_EQ(map.IsSeatSelectable(c.seat), c.selectable) << c.seat;
    }
    // If both levels had one colour, the fill checks above could not tell a right level from a
    // wrong one.
    EXPECT_NE(levelColor(0), levelColor(1));
    EXPECT_EQ(map.LegendTexts().join('|'),
              QString::fromUtf8("580元|380元|锁定|已售|不可选|已预订|已选定"));
    EXPECT_EQ(child<QLabel>(&map, "lblSection")->text(), QString::fromUtf8("池座（一层）"));

    // The hint joins all three datasets: floor and row names from the section, 380 from the price
    // of level 2, type and state from the seat.
    const QString hint = map.SeatHint(122);
    for (const char* part :
         {"池座 一层 2排 2号", "票价：380元（2级）", "类型：普通票", "状态：已预订（订单 O1）"})
        EXPECT_TRUE(hint.contains(QString::fromUtf8(part))) << part << " in " << hint.toStdString();
    // Seat 116 is row 1, seat 6, so it is both of kind "W" and sold.
    EXPECT_TRUE(map.SeatHint(116).contains(QString::fromUtf8("类型：轮椅席")));
    EXPECT_TRUE(map.SeatHint(116).contains(QString::fromUtf8("状态：已售")));
}

TEST_F(SeatMapTest, ClicksToggleAndBandsTakeOnlySeatsThatMayBeChosen) {
    QSignalSpy changes(&map, &TQELSeatMapCompositeShow::SelectionChanged);
    clickSeat(121);
    EXPECT_EQ(map.SelectedSeatCodes(), (QList<qint64>{121}));
    EXPECT_EQ(map.SeatFill(121), stateColor("Z"));
    // Seat 131 belongs to O2, so this click changes nothing, and the next one empties the
    // selection.
    clickSeat(131); // not this order's
    clickSeat(121); // again: dropped
    EXPECT_TRUE(map.SelectedSeatCodes().isEmpty());
    EXPECT_EQ(map.SeatFill(121), levelColor(1));

    // A band over the whole section takes O1's three reserved seats and nothing else.
    bandAround(111, 136);
    // The band touches all 18 seats, but the filter lets only three through; the result is in
    // order of seat code.
    EXPECT_EQ(map.SelectedSeatCodes(), (QList<qint64>{121, 122, 123}));
    EXPECT_EQ(map.GetSelectedCellCount(), 3);
    EXPECT_EQ(child<QLabel>(&map, "lblSelected")->text(), QString::fromUtf8("已选 3 个座位"));
    // Ctrl and a band over seats 2-3 take those out again.
    bandAround(122, 123, Qt::ControlModifier);
    EXPECT_EQ(map.SelectedSeatCodes(), (QList<qint64>{121}));
    // Two clicks on 121 and the two bands each change the selection, which makes at least four
    // signals. The last one carries the new count, 1.
    EXPECT_GE(changes.count(), 4);
    EXPECT_EQ(changes.last().first().toInt(), 1);

    map.ClearSelection();
    EXPECT_EQ(map.GetSelectedCellCount(), 0);
    EXPECT_EQ(map.SeatFill(121), levelColor(1));

    // Outside work state "C" the map only shows.
    map.SetWorkState("");
    map.UpdateSeat();
    clickSeat(121);
    bandAround(111, 136);
    EXPECT_EQ(map.GetSelectedCellCount(), 0);
    EXPECT_FALSE(map.SetSeatSelected(121, true));
}

TEST_F(SeatMapTest, GatheredSeatsAreTheChangedRowsOfTheSeatData) {
    clickSeat(121);
    clickSeat(123);
    EXPECT_EQ(map.GatherSelectedSeat(), 2);
    QVariantList codes;
    for (int row : seats.ChangedRows("STATUS = 'B'")) {
        // ChangedRows() gives row indexes from 0 while record numbers start at 1: seat 121 is
        // index 6 and therefore record 7.
        seats.SetRecNo(row + 1);
        codes << seats.FieldByName("SEATCODE").AsInteger();
        EXPECT_EQ(seats.FieldByName("SELECTED").AsString(), "Y");
        EXPECT_EQ(seats.FieldByName("STATUS").AsString(), "B") << "the state stays as loaded";
    }
    EXPECT_EQ(codes, (QVariantList{qint64(121), qint64(123)}));

    // Without a SELECTED field a chosen row is still marked as changed.
    DataPacket bare = seatPacket();
    // SELECTED is the last field. It has to leave the field list and every row together, or values
    // and fields would no longer line up.
    bare.fields.removeLast();
    for (QVariantList& row : bare.rows)
        row.removeLast();
    seats.SetData(bare);
    // The new packet knows nothing of the choice; the map keeps the seat codes itself and finds
    // the seats again by them.
    map.UpdateSeat();
    EXPECT_EQ(map.SelectedSeatCodes(), (QList<qint64>{121, 123})) << "kept over the reload";
    EXPECT_EQ(map.GatherSelectedSeat(), 2);
    EXPECT_EQ(seats.ChangedRows("STATUS = 'B'").size(), 2);
    // Both gathered rows have status "B", while the first record, seat 111, has "F", so this shows
    // that gathering did not leave the cursor on a row it marked.
    EXPECT_EQ(seats.FieldByName("STATUS").AsString(), "F") << "the cursor stays where it was";
}

TEST_F(SeatMapTest, AnUpdateKeepsOnlyTheChosenSeatsThatMayStillBeChosen) {
    clickSeat(121);
    clickSeat(122);
    // Seat 121 was taken by another order meanwhile.
    seats.Locate("SEATCODE", 121);
    seats.Edit();
    seats.FieldByName("ORDERCODE").SetAsString("O9");
    seats.Post();
    map.UpdateSeat();
    EXPECT_EQ(map.SelectedSeatCodes(), (QList<qint64>{122}));
    EXPECT_FALSE(map.IsSeatSelectable(121));

    map.ClearData();
    EXPECT_EQ(map.SeatCount(), 0);
    EXPECT_EQ(map.GetSelectedCellCount(), 0);
    // The expression lacks its right side. SetFilter() stands outside the check, so the error is
    // expected from UpdateSeat(), where the filter is applied.
    map.SetFilter("STATUS = ");
    EXPECT_THROW(map.UpdateSeat(), Error);
}

TEST_F(SeatMapTest, TheWheelZoomsAndFitShowsTheWholeSection) {
    const QRect inside = viewport()->rect();
    // These are the four corner seats; when they are visible, so is every seat between them. Zoom
    // 1.0 stands for this fitting size.
    for (qint64 seat : {111, 116, 131, 136})
        EXPECT_TRUE(inside.contains(map.SeatViewportPos(seat))) << seat;
    EXPECT_DOUBLE_EQ(map.Zoom(), 1.0);

    const QPoint at = map.SeatViewportPos(121);
    // Qt reports 120 for one notch of a usual wheel, so 240 is two notches forward.
    QWheelEvent wheel(at, viewport()->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport(), &wheel);
    EXPECT_GT(map.Zoom(), 1.4);
    // The seat under the wheel stays under it.
    EXPECT_LE((map.SeatViewportPos(121) - at).manhattanLength(), 3);
    // Dragging with the right button pans the view by as much.
    const QPoint before = map.SeatViewportPos(121);
    QTest::mousePress(viewport(), Qt::RightButton, {}, QPoint(100, 100));
    // Built by hand so that it reports the right button as held during the move. From (100, 100)
    // to (140, 120) the view must shift by (40, 20).
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 120),
                     viewport()->mapToGlobal(QPointF(140, 120)), Qt::NoButton, Qt::RightButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport(), &move);
    QTest::mouseRelease(viewport(), Qt::RightButton, {}, QPoint(140, 120));
    EXPECT_EQ(map.SeatViewportPos(121) - before, QPoint(40, 20));
    EXPECT_TRUE(map.SelectedSeatCodes().isEmpty()) << "panning chooses nothing";
    map.ZoomOut();
    const double zoomed = map.Zoom();
    EXPECT_LT(zoomed, 1.6);
    click(child<QToolButton>(&map, "btnFit"));
    EXPECT_DOUBLE_EQ(map.Zoom(), 1.0);
    // Twenty steps are enough to run into the lower limit; 0.49 instead of 0.5 leaves room for
    // rounding.
    for (int i = 0; i < 20; ++i)
        map.ZoomOut();
    EXPECT_GE(map.Zoom(), 0.49) << "never smaller than half the fitting size";
}

TEST_F(SeatMapTest, SeatsStandApartWhateverUnitTheirPositionsUse) {
    // The unit scales only the stored positions: neighbours lie 1 apart in one case and 400 in
    // another, yet must be drawn with the same relative gap.
    for (int unit : {1, 2, 30, 400}) {
        seats.SetData(seatPacket(unit));
        map.UpdateSeat();
        const QPoint a = map.SeatViewportPos(121);
        const QPoint b = map.SeatViewportPos(122);
        // Width of a seat in pixels. At scale 1.5 it is 30, so the centres must be more than 30
        // and less than 45 pixels apart.
        const double seat = map.View()->transform().m11() * 20;
        EXPECT_GT(b.x() - a.x(), seat) << unit;
        EXPECT_LT(b.x() - a.x(), seat * 1.5) << unit;
    }
}

} // namespace

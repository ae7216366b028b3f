#pragma once

#include <memory>
#include <QColor>
#include <QList>
#include <QPoint>
#include <QWidget>

class QGraphicsView;

namespace qel {

class ClientDataSet;
class SeatMapGraphicsView;

// The seat map of a section: every seat at its X/Y in its price level's colour or,
// when it cannot be chosen, in the colour of its state; row names beside the rows,
// the stage above them, a legend of the price levels and states, and a prompt line.
// The operator zooms with the wheel or the buttons ("适合窗口" fits the section
// into the window), pans by dragging with the right or middle button, and in work
// state "C" chooses seats that pass the filter by clicking them (a click toggles)
// or by dragging a band around them (Ctrl: the band takes them out again). Every
// seat has a hint: section, floor, row and seat, price, kind and state.
//
// The map reads three datasets it does not own: the sections (SECTIONCODE, CNAME
// and the nested FLOORS with FLOORNO, NAME and the nested ROWS with ROWNO, NAME),
// the seats (SEATCODE, SECTIONCODE, FLOORNO, ROWNO, SEATNO, STATUS, KIND,
// PRICELEVEL, X, Y, ORDERCODE and optionally ROWNAME, SELECTED) and the prices
// (PRICELEVEL, PRICE; the letters of TSeatMapConfig::IsStateLevel add the states to
// the legend).
class TQELSeatMapCompositeShow : public QWidget {
    Q_OBJECT
public:
    explicit TQELSeatMapCompositeShow(QWidget* parent = nullptr);
    ~TQELSeatMapCompositeShow() override;

    void SetSectionDataSet(ClientDataSet* sections);
    void SetSeatDataSet(ClientDataSet* seats);
    void SetPriceDataSet(ClientDataSet* prices);

    // "C": seats that pass the filter may be chosen; any other state only shows.
    void SetWorkState(const QString& state);
    QString WorkState() const;
    // A filter expression over the seat fields (as ClientDataSet::SetFilter reads
    // it); empty: every seat passes. Takes effect with the next UpdateSeat.
    void SetFilter(const QString& expression);
    QString Filter() const;

    // Reads the sections, floors and rows (names, the section caption).
    void UpdateSection();
    // Takes every seat off the map, and the choice with them.
    void ClearData();
    // Reads the seats and draws them; chosen seats that may still be chosen stay
    // chosen. Throws qel::Error when the filter does not read.
    void UpdateSeat();
    void ClearSelection();
    // Marks each chosen seat's row of the seat dataset as changed (SELECTED = "Y",
    // or its STATUS written back unchanged when the dataset has no SELECTED), so
    // that the dataset's changed rows are the chosen seats. The number marked.
    int GatherSelectedSeat();
    int GetSelectedCellCount() const;
    void SetPrompt(const QString& text);
    QString Prompt() const;

    void ZoomIn();
    void ZoomOut();
    void FitToWindow();
    // The scale of the view against the scale that fits the section.
    double Zoom() const;

    int SeatCount() const;
    QList<qint64> SelectedSeatCodes() const;
    bool IsSeatSelectable(qint64 seatCode) const;
    // Chooses or drops one seat as a click does; false when it cannot be chosen.
    bool SetSeatSelected(qint64 seatCode, bool selected);
    QString SeatHint(qint64 seatCode) const;
    // Where the seat's centre is on the view's viewport; (-1, -1) when unknown.
    QPoint SeatViewportPos(qint64 seatCode) const;
    // The colour the seat is filled with now.
    QColor SeatFill(qint64 seatCode) const;
    // The legend's entries as shown: "580元", "已售", ...
    QStringList LegendTexts() const;
    QGraphicsView* View() const;

signals:
    void SelectionChanged(int count);

private:
    friend class SeatMapGraphicsView;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qel

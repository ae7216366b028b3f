#pragma once

// The result list of an order search as an item model: one root row per order,
// each owning its copy of the order record; the columns are the desk's visible
// column settings or a fixed list (the order review's, the order source's). Rows
// are ticked with check boxes or chosen one at a time. Sorting reorders the rows
// in memory, never asking the server.

#include "Uorderhandlercommon.h"

#include <functional>
#include <memory>
#include <QAbstractItemModel>
#include <QStyledItemDelegate>
#include <vector>

namespace qel::orderdesk {

// The key of the review state's column (the record's ApproveStateName); every
// other key is one of the column catalogue's. An empty key shows nothing.
inline constexpr const char* kOrderApproveKey = "OrderApprove";

// One column of the list: the value under `Key`, sorted by `Kind`.
struct TOrderResultColumn {
    QString Key;
    QString Title;
    TFieldType Kind = ftStr;
};

// How the rows of a list are ticked, always in column 0: not at all, each on its
// own (check boxes), or one at a time (radio buttons: one goes off only when
// another goes on).
enum class TOrderChoice { None, Many, One };

class TOrderResultModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using Records = std::vector<std::unique_ptr<TodrHOrderInfoRecord>>;
    // The hint the rows show; empty: no hint.
    using HintProvider = std::function<QString()>;

    explicit TOrderResultModel(QObject* parent = nullptr);
    ~TOrderResultModel() override;

    // Takes the visible columns of `titles` (by ColumnIndex) as they are now; later
    // edits of the list take effect at the next call.
    void SetTitles(const TOrderTitleInfoList& titles);
    void SetColumns(const std::vector<TOrderResultColumn>& columns);
    // Every row unticked. Ticks follow their rows when sorted or removed.
    void SetChoice(TOrderChoice choice);
    // With `checkable`, column 0 of every row holds a check box; without, none.
    void SetCheckable(bool checkable) {
        SetChoice(checkable ? TOrderChoice::Many : TOrderChoice::None);
    }
    bool Checkable() const { return m_choice != TOrderChoice::None; }
    bool IsChecked(int row) const;
    // One at a time: the chosen row, -1 when none is.
    int CheckedRow() const;
    // One at a time: chooses `row` (and no other); -1 chooses none.
    void SetCheckedRow(int row);
    // Cells show the values as the record holds them (amounts as plain numbers,
    // times to the second) instead of their display texts.
    void SetPlainCells(bool plain);
    // Replaces every row; the rows keep the given order.
    void SetOrders(Records orders);
    void Clear();
    int OrderCount() const { return int(m_rows.size()); }
    TodrHOrderInfoRecord* Order(int row) const;
    TodrHOrderInfoRecord* Order(const QModelIndex& index) const;
    // Removes one row and frees its record.
    void RemoveOrder(int row);
    // The first row holding that order code, -1 when none.
    int FindOrder(const QString& orderCode) const;
    void SetHintProvider(HintProvider provider) { m_hint = std::move(provider); }

    // Catalogue kind of a column; ftStr for a column out of range.
    TFieldType ColumnKind(int column) const;
    // The value under a catalogue key as the name-value list of a row holds it.
    static QString OrderValue(const TodrHOrderInfoRecord& order, const QString& key);
    // The text a cell shows for a catalogue key (unless the cells are plain).
    static QString CellText(const TodrHOrderInfoRecord& order, const QString& key);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Stable: rows that compare equal keep their order. Integer kinds compare as
    // integers, float and time kinds as numbers (no time before every time), the
    // rest as text without case; a column without a key does not sort.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // The operator ticked or unticked the check box of an order's row.
    void OrderChecked(const QString& orderCode, bool checked);
    // One at a time: `row` was chosen.
    void OrderChosen(int row);

private:
    struct Column {
        int ValueIndex; // a catalogue index, or one of the model's own values
        QString Title;
        TFieldType Kind;
    };
    std::vector<Column> m_columns;
    Records m_rows;
    std::vector<bool> m_checked; // beside m_rows
    TOrderChoice m_choice = TOrderChoice::None;
    bool m_plainCells = false;
    HintProvider m_hint;
};

// Paints the thin grid lines between the cells of a tree.
class TGridLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The right and bottom line of one cell.
    static void PaintGridLines(QPainter* painter, const QRect& cell);
};

} // namespace qel::orderdesk

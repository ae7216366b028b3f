#pragma once

// The result list of an order search as an item model: one root row per order,
// each owning its copy of the order record; the columns are the desk's visible
// column settings or a fixed list (the order review's). Sorting reorders the rows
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
    // With `checkable`, column 0 of every row holds a check box (all unchecked);
    // without, none. Checks follow their rows when sorted or removed.
    void SetCheckable(bool checkable);
    bool Checkable() const { return m_checkable; }
    bool IsChecked(int row) const;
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
    // The text a cell shows for a catalogue key.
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
    // integers, float and time kinds as numbers, the rest as text without case.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // The operator ticked or unticked the check box of an order's row.
    void OrderChecked(const QString& orderCode, bool checked);

private:
    struct Column {
        int ValueIndex; // a catalogue index, or one of the model's own values
        QString Title;
        TFieldType Kind;
    };
    std::vector<Column> m_columns;
    Records m_rows;
    std::vector<bool> m_checked; // beside m_rows while checkable
    bool m_checkable = false;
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

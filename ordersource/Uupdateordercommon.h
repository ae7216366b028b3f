#pragma once

// The order list of the order source: the order desk's result model with 23 fixed
// columns, a radio button per row (at most one order chosen) and cells showing
// the stored values; the order source names the codes of its rows itself.

#include "orderresultmodel.h"

namespace qel::ordersource {

using orderdesk::TodrHOrderInfoRecord;

inline constexpr int kOrderTreeColumns = 23;

// Names the codes of an order row (source, status, customer type, fetch way) the
// way the order source shows them.
void NameOrderCodes(TodrHOrderInfoRecord& order);

class TOrderTreeModel : public orderdesk::TOrderResultModel {
    Q_OBJECT
public:
    explicit TOrderTreeModel(QObject* parent = nullptr);

    // The text a cell of `column` shows for `order`.
    static QString CellText(const TodrHOrderInfoRecord& order, int column);
    static QString ColumnTitle(int column);
    static int ColumnWidth(int column); // 0: the view's default
};

// Paints the check state of the first column as a radio button and switches it on
// with a click anywhere in that cell or the space key.
// Grid lines as the other order lists have them.
class TRadioButtonDelegate : public orderdesk::TGridLineDelegate {
    Q_OBJECT
public:
    using TGridLineDelegate::TGridLineDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace qel::ordersource

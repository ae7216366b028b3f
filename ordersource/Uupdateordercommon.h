#pragma once

// The order tree of the order source: one row per found order, each holding its
// TOrderNoderData and a radio button (at most one row chosen), 23 columns.

#include "orderresultmodel.h"
#include <QAbstractItemModel>
#include <QDateTime>

#include <vector>

namespace qel::ordersource {

// One order row held by a node of the order tree.
struct TOrderNoderData {
    QString OrderCode;
    QString OrderFrom;
    QString OrderStatus;
    QString ClientType;
    QString ClientChannel;
    QString ClientChannelCom;
    QString ClientChannelComMan;
    QString ClientSalesMan;
    QString CustomerName;
    QString CustomerTel;
    QString CustomerCellPhone;
    QString SaleClassName;
    double Receivables = 0;
    qint32 SeatCount = 0;
    QString CreateUser;
    QDateTime OrderTime;
    QString OrderHandlerUser;
    QDateTime OrderHandlerTime;
    QString CertificateType;
    QString IdentCode;
    QString InvoiceHead;
    QString FetchWay;
    QString FetchAddress;
    QString ShippingComment;
};

inline constexpr int kOrderTreeColumns = 23;

class TOrderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TOrderTreeModel(QObject* parent = nullptr);

    // Replaces every row, none chosen; the rows keep the given order.
    void SetRows(std::vector<TOrderNoderData> rows);
    void Clear();
    int OrderCount() const { return int(m_rows.size()); }
    const TOrderNoderData& Order(int row) const { return m_rows.at(size_t(row)); }
    // The row whose radio button is on; -1 when none is.
    int CheckedRow() const { return m_checked; }
    // Switches the radio button of `row` on (and every other off); -1: all off.
    void SetCheckedRow(int row);

    // The text a cell shows.
    static QString CellText(const TOrderNoderData& order, int column);
    static QString ColumnTitle(int column);
    static int ColumnWidth(int column); // 0: the view's default

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Stable. "应收金额" and "座位数量" compare as numbers, the two times as times,
    // "选择" not at all, every other column by its text without regard to case.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // The radio button of `row` was switched on.
    void Checked(int row);

private:
    std::vector<TOrderNoderData> m_rows;
    int m_checked = -1;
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

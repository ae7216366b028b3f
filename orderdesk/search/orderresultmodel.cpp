/*
 * Turns order records into the cells, ticks and sort order of a flat list. Column keys are
 * resolved once into value indexes, and cells, sort keys and the static text functions then all
 * read a record through the same value lookup. Rows and ticks live in two parallel vectors that
 * must keep the same length and order, so each change of the rows changes both. Structural changes
 * are wrapped in the begin/end or layout signals of the Qt model, which lets attached views keep
 * their selection or drop it correctly. The delegate at the end adds grid lines to the cells.
 */
#include "orderresultmodel.h"

#include "Uorderhandlerconsts.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <QPainter>

namespace qel::orderdesk {

namespace {

// Catalogue positions, in the order of the catalogue.
enum CatalogueColumn {
    // The position here must equal the one OrderTitleCatalogueIndex returns for the same column,
    // since its result goes straight into the switches below. Swapping two entries would show one
    // field under the other's title.
    cOrderCode,
    cOrderFrom,
    cOrderStatus,
    cCustomerType,
    cClientChannel,
    cClientChannelCom,
    cClientChannelComMan,
    cClientSalesMan,
    cCustomerName,
    cCustomerTelNo,
    cCustomerMobileNo,
    cSaleClassName,
    cReceivables,
    cSeatCount,
    cCreateUser,
    cOrderTime,
    cOrderHandlerUser,
    cOrderHandlerTime,
    cCertificateType,
    cCertificateNo,
    cOrderCheckHeader,
    cShippingWay,
    cShippingAddress,
    cDescription,
    cShippingComment,
    // Values of the model's own beyond the catalogue.
    cApproveState,
};
// Catches a catalogue that grew or shrank, but not one that was reordered. It also means
// cApproveState equals kOrderTitleCount, one past the last catalogue position, so it cannot
// collide with a catalogue column.
static_assert(cShippingComment + 1 == kOrderTitleCount);
// Matches no case in valueAt, so such a column shows empty cells, and sort refuses it.
constexpr int cNoValue = -1;

// The review state is tested first because its value lies outside the catalogue's range.
int valueIndexOf(const QString& key) {
    if (key == QLatin1String(kOrderApproveKey))
        return cApproveState;
    return OrderTitleCatalogueIndex(key); // cNoValue for an empty or unknown key
}

QString timeValue(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// The full value of a field, used for plain cells, for OrderValue and for most sort keys. An index
// without a case, cNoValue included, gives an empty string.
QString valueAt(const TodrHOrderInfoRecord& o, int catalogueIndex) {
    switch (catalogueIndex) {
    case cOrderCode:
        return o.OrderCode;
    case cOrderFrom:
        return o.OrderFrom.Name;
    case cOrderStatus:
        return o.OrderStatus.Name;
    case cCustomerType:
        return o.CustomerType.Name;
    case cClientChannel:
        return o.ClientChannel;
    case cClientChannelCom:
        return o.ClientChannelCom;
    case cClientChannelComMan:
        return o.ClientChannelComMan;
    case cClientSalesMan:
        return o.ClientSalesMan;
    case cCustomerName:
        return o.CustomerName;
    case cCustomerTelNo:
        return o.CustomerTel;
    case cCustomerMobileNo:
        return o.CustomerCellPhone;
    case cSaleClassName:
        return o.SaleClassName;
    case cReceivables:
        // Up to 15 significant digits without trailing zeros: 1234.50 becomes "1234.5" and 80.00
        // becomes "80".
        return QString::number(o.Receivables, 'g', 15);
    case cSeatCount:
        return QString::number(o.SeatCount);
    case cCreateUser:
        return o.CreateUser;
    case cOrderTime:
        return timeValue(o.OrderTime);
    case cOrderHandlerUser:
        return o.OrderHandlerUser;
    case cOrderHandlerTime:
        return timeValue(o.OrderHandlerTime);
    case cCertificateType:
        return o.CertificateType.IdentTypeName;
    case cCertificateNo:
        return o.IdentCode;
    case cOrderCheckHeader:
        return o.InvoiceHead;
    case cShippingWay:
        return o.ShippingWay.Name;
    case cShippingAddress:
        return o.FetchAddress;
    case cDescription:
        return o.Description;
    case cShippingComment:
        return o.ShippingComment;
    case cApproveState:
        return o.ApproveStateName;
    default:
        return {};
    }
}

QString shortTime(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// Only the amount and the two times differ from valueAt. Everything else falls through to it, so a
// new column needs a case here only if its display text is special.
QString cellAt(const TodrHOrderInfoRecord& o, int catalogueIndex) {
    switch (catalogueIndex) {
    case cReceivables:
        // Padded on the left to eight characters: 1234.5 gives " 1234.50" and then the currency
        // sign. Longer amounts are not cut.
        return QString::asprintf("%8.2f", o.Receivables) + QStringLiteral("元");
    case cOrderTime:
        return shortTime(o.OrderTime);
    case cOrderHandlerTime:
        return shortTime(o.OrderHandlerTime);
    default:
        return valueAt(o, catalogueIndex);
    }
}

// An invalid time becomes minus infinity, which is less than any real millisecond count. Orders
// without a handling time therefore come first when ascending and last when descending. NaN would
// not do here, as it breaks the ordering std::stable_sort relies on.
double timeNumber(const QDateTime& time) {
    return time.isValid() ? double(time.toMSecsSinceEpoch())
                          : -std::numeric_limits<double>::infinity();
}

// Sort keys are taken once per row before the sort, so that comparing is cheap.
template <class Key>
std::vector<int> sortedRows(const std::vector<Key>& keys, Qt::SortOrder order) {
    // The result lists old row numbers in their new order: keys {30, 10, 20} ascending give {1, 2,
    // 0}, so old row 1 comes first.
    std::vector<int> rows(keys.size());
    std::iota(rows.begin(), rows.end(), 0);
    // Descending swaps the operands instead of reversing the ascending result. Reversing would
    // also turn round the rows with equal keys, and the sort would no longer be stable.
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    else
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return keys[b] < keys[a]; });
    return rows;
}

} // namespace

TOrderResultModel::TOrderResultModel(QObject* parent) : QAbstractItemModel(parent) {}

TOrderResultModel::~TOrderResultModel() = default;

// Reads the titles from position 0 until the first null record, so a gap would end the list. Key,
// title and kind are copied, and no pointer into `titles` is kept.
void TOrderResultModel::SetTitles(const TOrderTitleInfoList& titles) {
    std::vector<TOrderResultColumn> columns;
    for (int column = 0;; ++column) {
        const TOrderTitleInfoRecord* title = titles.GetOrderTitleInfoRecord(column);
        if (!title)
            break;
        columns.push_back({title->Key, title->Title, title->Kind});
    }
    SetColumns(columns);
}

// A full reset, because the number and meaning of the columns may both change and old indexes
// would point at the wrong values. Rows and ticks stay as they are.
void TOrderResultModel::SetColumns(const std::vector<TOrderResultColumn>& columns) {
    beginResetModel();
    m_columns.clear();
    for (const TOrderResultColumn& c : columns)
        m_columns.push_back({valueIndexOf(c.Key), c.Title, c.Kind});
    endResetModel();
}

// Takes over the records and frees the previous ones, so pointers obtained from Order() before
// this call are dead afterwards. The ticks are sized anew inside the same reset, so no view sees
// the two vectors with different lengths.
void TOrderResultModel::SetOrders(Records orders) {
    beginResetModel();
    m_rows = std::move(orders);
    m_checked.assign(m_rows.size(), false);
    endResetModel();
}

// Clears the ticks without emitting OrderChecked or OrderChosen; only the check state of column 0
// is reported as changed. The test for rows and columns is needed because index() would otherwise
// return invalid indexes for the signal.
void TOrderResultModel::SetChoice(TOrderChoice choice) {
    m_choice = choice;
    m_checked.assign(m_rows.size(), false);
    if (!m_rows.empty() && columnCount() > 0)
        emit dataChanged(index(0, 0), index(OrderCount() - 1, 0), {Qt::CheckStateRole});
}

bool TOrderResultModel::IsChecked(int row) const {
    return Checkable() && row >= 0 && row < OrderCount() && m_checked[size_t(row)];
}

// With check boxes several rows may be ticked, so the question has no single answer and -1 is
// returned. In One mode at most one entry is true, and the first hit is the only one.
int TOrderResultModel::CheckedRow() const {
    if (m_choice != TOrderChoice::One)
        return -1;
    const auto on = std::find(m_checked.begin(), m_checked.end(), true);
    return on == m_checked.end() ? -1 : int(on - m_checked.begin());
}

// The old row is looked up before anything changes. Choosing the row that is already chosen does
// nothing, so listeners are not told twice.
void TOrderResultModel::SetCheckedRow(int row) {
    const int before = CheckedRow();
    if (m_choice != TOrderChoice::One || row < -1 || row >= OrderCount() || row == before)
        return;
    // Going from row 2 to row 5 clears 2, sets 5 and repaints both. With -1 on either side that
    // half is skipped: a first choice only sets, and choosing none only clears.
    for (const int changed : {before, row}) {
        if (changed < 0)
            continue;
        m_checked[size_t(changed)] = changed == row;
        if (columnCount() > 0)
            emit dataChanged(index(changed, 0), index(changed, 0), {Qt::CheckStateRole});
    }
    // Sent after both rows are updated, so a slot that asks CheckedRow() gets the new row.
    // Clearing the choice sends nothing.
    if (row >= 0)
        emit OrderChosen(row);
}

void TOrderResultModel::SetPlainCells(bool plain) {
    beginResetModel();
    m_plainCells = plain;
    endResetModel();
}

void TOrderResultModel::Clear() {
    SetOrders({});
}

// The pointer is borrowed; the model keeps ownership. It survives sorting, which moves the owners
// and not the records, but not RemoveOrder, SetOrders or Clear.
TodrHOrderInfoRecord* TOrderResultModel::Order(int row) const {
    return row >= 0 && row < OrderCount() ? m_rows[size_t(row)].get() : nullptr;
}

// An index from another model, such as a proxy over this one, is refused because its row number
// could mean a different order here.
TodrHOrderInfoRecord* TOrderResultModel::Order(const QModelIndex& index) const {
    return index.isValid() && index.model() == this ? Order(index.row()) : nullptr;
}

// Both vectors lose the same position between the begin and end calls. Erasing from only one would
// shift every later tick to the wrong order.
void TOrderResultModel::RemoveOrder(int row) {
    if (row < 0 || row >= OrderCount())
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    m_checked.erase(m_checked.begin() + row);
    endRemoveRows();
}

int TOrderResultModel::FindOrder(const QString& orderCode) const {
    for (int row = 0; row < OrderCount(); ++row)
        if (m_rows[size_t(row)]->OrderCode == orderCode)
            return row;
    return -1;
}

TFieldType TOrderResultModel::ColumnKind(int column) const {
    return column >= 0 && column < columnCount() ? m_columns[size_t(column)].Kind : ftStr;
}

QString TOrderResultModel::OrderValue(const TodrHOrderInfoRecord& order, const QString& key) {
    return valueAt(order, valueIndexOf(key));
}

QString TOrderResultModel::CellText(const TodrHOrderInfoRecord& order, const QString& key) {
    return cellAt(order, valueIndexOf(key));
}

// The list is flat: any valid parent has no children, and an index carries just its row and
// column, no internal pointer.
QModelIndex TOrderResultModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TOrderResultModel::parent(const QModelIndex&) const {
    return {};
}

int TOrderResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : OrderCount();
}

int TOrderResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Order() rejects foreign and out-of-range rows, so only the column is left to check before
// m_columns is read.
QVariant TOrderResultModel::data(const QModelIndex& index, int role) const {
    const TodrHOrderInfoRecord* order = Order(index);
    if (!order || index.column() >= columnCount())
        return {};
    const Column& column = m_columns[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return m_plainCells ? valueAt(*order, column.ValueIndex)
                            : cellAt(*order, column.ValueIndex);
    case Qt::CheckStateRole:
        if (Checkable() && index.column() == 0)
            return m_checked[size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
        return {};
    // The hint does not depend on the index: the provider is asked anew each time and every cell
    // gives the same answer.
    case Qt::ToolTipRole: {
        const QString hint = m_hint ? m_hint() : QString();
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    case Qt::TextAlignmentRole:
        if (column.Kind == ftInt || column.Kind == ftFlo)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TOrderResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[size_t(section)].Title;
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return {};
}

// The entry point for ticks made through a view. Only column 0 accepts them, and any state other
// than Qt::Checked counts as unticked.
bool TOrderResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const TodrHOrderInfoRecord* order = Order(index);
    if (!order || role != Qt::CheckStateRole || !Checkable() || index.column() != 0)
        return false;
    const bool checked = value.value<Qt::CheckState>() == Qt::Checked;
    if (m_choice == TOrderChoice::One) {
        if (!checked)
            return false; // a radio button goes off only when another goes on
        // SetCheckedRow emits the signals and ignores a row that is already chosen; the edit still
        // counts as accepted.
        SetCheckedRow(index.row());
        return true;
    }
    // Signals go out only on a real change, and after the tick is stored, so a slot calling
    // IsChecked() sees the new state.
    if (m_checked[size_t(index.row())] != checked) {
        m_checked[size_t(index.row())] = checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        emit OrderChecked(order->OrderCode, checked);
    }
    return true;
}

// The check box flag must agree with the cells for which data() returns a check state, which is
// column 0 while Checkable() holds.
Qt::ItemFlags TOrderResultModel::flags(const QModelIndex& index) const {
    if (!Order(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (Checkable() && index.column() == 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// Works in two steps: take one key per row by the column's kind and compute the new order, then
// move rows, ticks and persistent indexes to it. The order itself is not remembered, so rows set
// later are not sorted.
void TOrderResultModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount() || m_rows.size() < 2)
        return;
    const Column& c = m_columns[size_t(column)];
    if (c.ValueIndex == cNoValue)
        return; // nothing to sort by
    std::vector<int> rows;
    // Compared as numbers, so 9 comes before 10; as text "10" would come first. A text that is no
    // integer counts as 0.
    if (c.Kind == ftInt) {
        std::vector<qlonglong> keys;
        keys.reserve(m_rows.size());
        for (const auto& r : m_rows)
            keys.push_back(valueAt(*r, c.ValueIndex).toLongLong());
        rows = sortedRows(keys, order);
    } else if (c.Kind == ftFlo || c.Kind == ftTime || c.Kind == ftFMTBCD) {
        std::vector<double> keys;
        keys.reserve(m_rows.size());
        for (const auto& r : m_rows) {
            // Times and the amount are read from the record itself. A time's text would not
            // convert to a number and every row would get 0, while the amount's text is limited to
            // 15 digits.
            if (c.ValueIndex == cOrderTime)
                keys.push_back(timeNumber(r->OrderTime));
            else if (c.ValueIndex == cOrderHandlerTime)
                keys.push_back(timeNumber(r->OrderHandlerTime));
            else if (c.ValueIndex == cReceivables)
                keys.push_back(r->Receivables);
            else
                keys.push_back(valueAt(*r, c.ValueIndex).toDouble());
        }
        rows = sortedRows(keys, order);
    } else {
        std::vector<QString> keys;
        keys.reserve(m_rows.size());
        for (const auto& r : m_rows)
            keys.push_back(valueAt(*r, c.ValueIndex).toCaseFolded());
        rows = sortedRows(keys, order);
    }

    // Must come before the persistent indexes are read, since views may save their state as
    // persistent indexes in answer to this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> newRowOf(m_rows.size());
    Records sorted;
    sorted.reserve(m_rows.size());
    std::vector<bool> checked;
    checked.reserve(m_checked.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The inverse of `rows`: with rows {2, 0, 1}, old row 2 moves to 0, old row 0 to 1 and old
        // row 1 to 2, so newRowOf is {1, 2, 0}.
        newRowOf[size_t(rows[i])] = int(i);
        // Leaves a null pointer in m_rows, so no record may be read through it until the sorted
        // vector is put in place below.
        sorted.push_back(std::move(m_rows[size_t(rows[i])]));
        checked.push_back(m_checked[size_t(rows[i])]);
    }
    m_rows = std::move(sorted);
    m_checked = std::move(checked);
    QModelIndexList after;
    after.reserve(before.size());
    // Selection and current row are held as persistent indexes. Mapping them keeps them on the
    // same orders and not on the same positions.
    for (const QModelIndex& index : before)
        after.append(createIndex(newRowOf[size_t(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TGridLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // The cell is painted first; the other way round its background would cover the lines.
    QStyledItemDelegate::paint(painter, option, index);
    PaintGridLines(painter, option.rect);
}

void TGridLineDelegate::PaintGridLines(QPainter* painter, const QRect& cell) {
    painter->save();
    painter->setPen(QColor(0xd4, 0xd4, 0xd4));
    // QRect's right and bottom edges are the last pixels inside the cell, so the lines are not
    // painted over by the neighbouring cells.
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->restore();
}

QSize TGridLineDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // Four pixels of extra height; the width stays as Qt computes it.
    return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 4);
}

} // namespace qel::orderdesk

#include "Uupdateordercommon.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace qel::ordersource {

namespace {

enum Column {
    cChoose,
    cOrderCode,
    cOrderFrom,
    cOrderStatus,
    cClientType,
    cChannel,
    cChannelCom,
    cChannelComMan,
    cSalesMan,
    cCustomerName,
    cTel,
    cCellPhone,
    cSaleClass,
    cReceivables,
    cSeatCount,
    cCreateUser,
    cOrderTime,
    cHandlerUser,
    cHandlerTime,
    cInvoiceHead,
    cFetchWay,
    cFetchAddress,
    cComment,
};
static_assert(cComment + 1 == kOrderTreeColumns);

struct ColumnInfo {
    const char* title;
    int width;
};

// clang-format off
constexpr std::array<ColumnInfo, kOrderTreeColumns> kColumns = {{
    {"选择", 0}, {"订单编号", 65}, {"订单来源", 85}, {"订单状态", 85}, {"顾客类别", 80},
    {"渠道", 85}, {"渠道商", 85}, {"渠道商代表", 85}, {"销售代表", 85}, {"姓名", 80},
    {"电话", 90}, {"手机号码", 90}, {"销售政策", 100}, {"应收金额", 100}, {"座位数量", 60},
    {"预订操作员", 80}, {"预订时间", 140}, {"订单处理员", 90}, {"订单处理时间", 140},
    {"订单发票抬头", 180}, {"配送方式", 80}, {"配送地址", 250}, {"备注", 200},
}};
// clang-format on

QString timeText(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString statusText(const QString& status) {
    if (status == QLatin1String("A"))
        return QStringLiteral("已提票");
    if (status == QLatin1String("B"))
        return QStringLiteral("未处理");
    if (status == QLatin1String("C"))
        return QStringLiteral("已取消");
    if (status == QLatin1String("R"))
        return QStringLiteral("已支付");
    return {};
}

QString clientTypeText(const QString& type) {
    if (type == QLatin1String("1"))
        return QStringLiteral("会员");
    if (type == QLatin1String("3"))
        return QStringLiteral("散客");
    return QStringLiteral("渠道商");
}

QString fetchWayText(const QString& way) {
    if (way == QLatin1String("1"))
        return QStringLiteral("现场取票");
    if (way == QLatin1String("2"))
        return QStringLiteral("送票上门");
    return {};
}

template <class Key>
std::vector<int> sortedRows(const std::vector<Key>& keys, Qt::SortOrder order) {
    std::vector<int> rows(keys.size());
    std::iota(rows.begin(), rows.end(), 0);
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    else
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return keys[b] < keys[a]; });
    return rows;
}

qint64 timeKey(const QDateTime& time) {
    return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

TOrderTreeModel::TOrderTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void TOrderTreeModel::SetRows(std::vector<TOrderNoderData> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    m_checked = -1;
    endResetModel();
}

void TOrderTreeModel::Clear() {
    SetRows({});
}

void TOrderTreeModel::SetCheckedRow(int row) {
    if (row < -1 || row >= OrderCount() || row == m_checked)
        return;
    const int before = m_checked;
    m_checked = row;
    for (const int changed : {before, row})
        if (changed >= 0)
            emit dataChanged(index(changed, cChoose), index(changed, cChoose),
                             {Qt::CheckStateRole});
    if (row >= 0)
        emit Checked(row);
}

QString TOrderTreeModel::CellText(const TOrderNoderData& o, int column) {
    switch (column) {
    case cOrderCode:
        return o.OrderCode;
    case cOrderFrom:
        return o.OrderFrom == QLatin1String("3") ? QStringLiteral("网上订单")
                                                 : QStringLiteral("呼叫中心订单");
    case cOrderStatus:
        return statusText(o.OrderStatus);
    case cClientType:
        return clientTypeText(o.ClientType);
    case cChannel:
        return o.ClientChannel;
    case cChannelCom:
        return o.ClientChannelCom;
    case cChannelComMan:
        return o.ClientChannelComMan;
    case cSalesMan:
        return o.ClientSalesMan;
    case cCustomerName:
        return o.CustomerName;
    case cTel:
        return o.CustomerTel;
    case cCellPhone:
        return o.CustomerCellPhone;
    case cSaleClass:
        return o.SaleClassName;
    case cReceivables:
        return QString::number(o.Receivables, 'g', 15);
    case cSeatCount:
        return QString::number(o.SeatCount);
    case cCreateUser:
        return o.CreateUser;
    case cOrderTime:
        return timeText(o.OrderTime);
    case cHandlerUser:
        return o.OrderHandlerUser;
    case cHandlerTime:
        return timeText(o.OrderHandlerTime);
    case cInvoiceHead:
        return o.InvoiceHead;
    case cFetchWay:
        return fetchWayText(o.FetchWay);
    case cFetchAddress:
        return o.FetchAddress;
    case cComment:
        return o.ShippingComment;
    default:
        return {};
    }
}

QString TOrderTreeModel::ColumnTitle(int column) {
    return column >= 0 && column < kOrderTreeColumns
               ? QString::fromUtf8(kColumns[size_t(column)].title)
               : QString();
}

int TOrderTreeModel::ColumnWidth(int column) {
    return column >= 0 && column < kOrderTreeColumns ? kColumns[size_t(column)].width : 0;
}

QModelIndex TOrderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= OrderCount() || column < 0 ||
        column >= kOrderTreeColumns)
        return {};
    return createIndex(row, column);
}

QModelIndex TOrderTreeModel::parent(const QModelIndex&) const {
    return {};
}

int TOrderTreeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : OrderCount();
}

int TOrderTreeModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kOrderTreeColumns;
}

QVariant TOrderTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this)
        return {};
    const TOrderNoderData& order = Order(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return CellText(order, index.column());
    case Qt::CheckStateRole:
        if (index.column() == cChoose)
            return index.row() == m_checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == cReceivables || index.column() == cSeatCount)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool TOrderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.model() != this ||
        index.column() != cChoose)
        return false;
    // A radio button is switched off only by switching another one on.
    if (value.toInt() != Qt::Checked)
        return false;
    SetCheckedRow(index.row());
    return true;
}

QVariant TOrderTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kOrderTreeColumns)
        return {};
    if (role == Qt::DisplayRole)
        return ColumnTitle(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags TOrderTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == cChoose)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

void TOrderTreeModel::sort(int column, Qt::SortOrder order) {
    if (column <= cChoose || column >= kOrderTreeColumns || m_rows.size() < 2)
        return;
    std::vector<int> rows;
    if (column == cReceivables) {
        std::vector<double> keys;
        for (const TOrderNoderData& r : m_rows)
            keys.push_back(r.Receivables);
        rows = sortedRows(keys, order);
    } else if (column == cSeatCount || column == cOrderTime || column == cHandlerTime) {
        std::vector<qint64> keys;
        for (const TOrderNoderData& r : m_rows)
            keys.push_back(column == cSeatCount   ? qint64(r.SeatCount)
                           : column == cOrderTime ? timeKey(r.OrderTime)
                                                  : timeKey(r.OrderHandlerTime));
        rows = sortedRows(keys, order);
    } else {
        std::vector<QString> keys;
        for (const TOrderNoderData& r : m_rows)
            keys.push_back(CellText(r, column).toCaseFolded());
        rows = sortedRows(keys, order);
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> newRowOf(m_rows.size());
    std::vector<TOrderNoderData> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        newRowOf[size_t(rows[i])] = int(i);
        sorted.push_back(std::move(m_rows[size_t(rows[i])]));
    }
    m_rows = std::move(sorted);
    if (m_checked >= 0)
        m_checked = newRowOf[size_t(m_checked)];
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(createIndex(newRowOf[size_t(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TRadioButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
        TGridLineDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionViewItem cell = opt;
    cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    PaintGridLines(painter, opt.rect);

    QStyleOptionButton radio;
    radio.rect = style->subElementRect(QStyle::SE_RadioButtonIndicator, &radio, widget);
    radio.rect.moveCenter(opt.rect.center());
    radio.state = QStyle::State_Enabled |
                  (opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, painter, widget);
}

bool TRadioButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (!(model->flags(index) & Qt::ItemIsUserCheckable))
        return TGridLineDelegate::editorEvent(event, model, option, index);
    bool on = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        on = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        on = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    if (!on)
        return TGridLineDelegate::editorEvent(event, model, option, index);
    return model->setData(index, Qt::Checked, Qt::CheckStateRole);
}

} // namespace qel::ordersource

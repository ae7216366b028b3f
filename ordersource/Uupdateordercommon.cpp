/*
 * Builds the 23 columns of the order tree and answers for text, title and width by column number.
 * One table, kColumns, drives all three: its key leads to the desk's catalogue for titles and
 * kinds and to OrderValue for the cell text. NameOrderCodes fills in the names that belong to a
 * row's codes. The delegate reads the model's check state to draw a radio button, and a click or
 * key goes back to the model through setData.
 */
#include "Uupdateordercommon.h"

#include "Uorderhandlerconsts.h"

#include <array>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace qel::ordersource {

namespace {

// An entry's position in kColumns is its column number, so inserting or moving one shifts each
// later column for whoever addresses it by number.
struct ColumnInfo {
    const char* key; // of the desk's column catalogue; none for "选择"
    int width;
};

// clang-format off
constexpr std::array<ColumnInfo, kOrderTreeColumns> kColumns = {{
    {"", 0}, {"OrderCode", 65}, {"OrderFrom", 85}, {"OrderStatus", 85}, {"CustomerType", 80},
    {"ClientChannel", 85}, {"ClientChannelCom", 85}, {"ClientChannelComMan", 85},
    {"ClientSalesMan", 85}, {"CustomerName", 80}, {"CustomerTelNo", 90},
    {"CustomerMobileNo", 90}, {"SaleClassName", 100}, {"Receivables", 100}, {"SeatCount", 60},
    {"CreateUser", 80}, {"OrderTime", 140}, {"OrderHandlerUser", 90}, {"OrderHandlerTime", 140},
    {"OrderCheckHeader", 180}, {"ShippingWay", 80}, {"ShippingAddress", 250},
    {"ShippingComment", 200},
}};
// clang-format on

QString keyOf(int column) {
    // Column -1 or 23 gives an empty key instead of a read outside the array; column 0 has an
    // empty key of its own.
    return column >= 0 && column < kOrderTreeColumns
               ? QString::fromLatin1(kColumns[size_t(column)].key)
               : QString();
}

std::vector<orderdesk::TOrderResultColumn> columns() {
    std::vector<orderdesk::TOrderResultColumn> list{
        {QString(), QStringLiteral("选择"), orderdesk::ftStr}};
    // Starts at 1 because column 0 has no catalogue key and is written out above. The list has to
    // follow the order of kColumns, since CellText and ColumnWidth use the same numbers.
    for (int column = 1; column < kOrderTreeColumns; ++column) {
        const orderdesk::TOrderTitleCatalogueEntry entry =
            orderdesk::OrderTitleCatalogueEntry(orderdesk::OrderTitleCatalogueIndex(keyOf(column)));
        list.push_back({entry.Key, entry.Title, entry.Kind});
    }
    return list;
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
    // An unlisted status gets no name.
    return {};
}

QString clientTypeText(const QString& type) {
    if (type == QLatin1String("1"))
        return QStringLiteral("会员");
    if (type == QLatin1String("3"))
        return QStringLiteral("散客");
    // The fallback takes any type other than 1 and 3, an empty one included: type 2 becomes 渠道商.
    return QStringLiteral("渠道商");
}

QString fetchWayText(const QString& way) {
    if (way == QLatin1String("1"))
        return QStringLiteral("现场取票");
    if (way == QLatin1String("2"))
        return QStringLiteral("送票上门");
    return {};
}

} // namespace

void NameOrderCodes(TodrHOrderInfoRecord& o) {
    // Only code 3 counts as an online order; any other source, even an empty one, is named a call
    // centre order.
    o.OrderFrom.Name = o.OrderFrom.Code == QLatin1String("3") ? QStringLiteral("网上订单")
                                                              : QStringLiteral("呼叫中心订单");
    o.OrderStatus.Name = statusText(o.OrderStatus.Code);
    o.CustomerType.Name = clientTypeText(o.CustomerType.Code);
    o.ShippingWay.Name = fetchWayText(o.ShippingWay.Code);
}

TOrderTreeModel::TOrderTreeModel(QObject* parent) : TOrderResultModel(parent) {
    SetColumns(columns());
    SetChoice(orderdesk::TOrderChoice::One);
    SetPlainCells(true);
}

QString TOrderTreeModel::CellText(const TodrHOrderInfoRecord& order, int column) {
    return OrderValue(order, keyOf(column));
}

QString TOrderTreeModel::ColumnTitle(int column) {
    if (column == 0)
        return QStringLiteral("选择");
    // A key the catalogue lacks gives a negative index, which must not reach the entry lookup;
    // such a column has an empty title.
    const int entry = orderdesk::OrderTitleCatalogueIndex(keyOf(column));
    return entry < 0 ? QString() : orderdesk::OrderTitleCatalogueEntry(entry).Title;
}

int TOrderTreeModel::ColumnWidth(int column) {
    return column >= 0 && column < kOrderTreeColumns ? kColumns[size_t(column)].width : 0;
}

void TRadioButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    // Fills in the features and check state from the index; the option as passed in does not carry
    // them yet, so the test below depends on this call.
    initStyleOption(&opt, index);
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
        TGridLineDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The copy draws the cell's background and text without the indicator flag; otherwise the
    // style would put a square check box beside the radio button.
    QStyleOptionViewItem cell = opt;
    cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    PaintGridLines(painter, opt.rect);

    QStyleOptionButton radio;
    radio.rect = style->subElementRect(QStyle::SE_RadioButtonIndicator, &radio, widget);
    // Only the size of the style's rectangle matters, as its centre is moved to the middle of the
    // cell.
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
    // Acts on the release, and only inside the cell, so pressing here and letting go elsewhere
    // chooses nothing.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        on = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        on = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    if (!on)
        return TGridLineDelegate::editorEvent(event, model, option, index);
    // Writes Checked whatever the state was, so a second click on the chosen row does not switch
    // it off.
    return model->setData(index, Qt::Checked, Qt::CheckStateRole);
}

} // namespace qel::ordersource

#include "ordersearchscreen.h"

#include "core/errors.h"
#include "core/texts.h"
#include "orderresultmodel.h"
#include "ui/actionlist.h"
#include "ui/errorfunnel.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/uiseams.h"
#include "Uuisearchproductinorderhandler.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTimeEdit>
#include <QToolTip>
#include <QTreeView>

namespace qel::orderdesk {

namespace {

// Answers a tool-tip event over the tree's rows with the seats of the selected order.
class SeatHintFilter : public QObject {
public:
    // Parented to the viewport it watches, so it is deleted with it and the tree reference does
    // not outlive the tree.
    SeatHintFilter(QTreeView& tree, std::function<const TodrHOrderInfoRecord*()> selected)
        : QObject(tree.viewport()), m_tree(tree), m_selected(std::move(selected)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip)
            return QObject::eventFilter(watched, event);
        ShowRowHint(m_tree, *static_cast<QHelpEvent*>(event), OrderSeatHint(m_selected()));
        // Ends the event here, so the view does not go on to show its own tip from the model's
        // ToolTipRole.
        return true;
    }

private:
    QTreeView& m_tree;
    std::function<const TodrHOrderInfoRecord*()> m_selected;
};

} // namespace

// Call it once per tree, since each call adds another filter and another set of connections. Tree
// and model must both outlive the connections made here; the handlers are copied.
void SetUpResultTree(QTreeView& tree, TOrderResultModel& model,
                     const TResultTreeHandlers& handlers) {
    // The rows and headers keep their own colours whatever colour the caption takes.
    QPalette rows = QApplication::palette(&tree);
    // Setting each colour to its own value looks idle, but it marks the colour as set on this
    // widget. Unset colours are inherited, and the tree would turn blue along with the caption
    // when SetResultCaption changes the group box around it.
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            rows.setColor(group, role, rows.color(group, role));
    tree.setPalette(rows);
    // Must come before selectionModel() is used below: setModel gives the tree a new selection
    // model, and a connection to an earlier one would never fire.
    tree.setModel(&model);
    tree.setItemDelegate(new TGridLineDelegate(&tree));
    QHeaderView* header = tree.header();
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 shows no arrow, as the rows start in the order they were given. A header click
    // only reaches headerClicked; sorting and moving the arrow are up to that handler.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);

    // A copy, because `handlers` is only a reference and the model and the filter call this long
    // after the function has returned.
    const auto selected = handlers.selectedOrder;
    model.SetHintProvider([selected] { return OrderSeatHint(selected()); });
    tree.viewport()->installEventFilter(new SeatHintFilter(tree, selected));
    QObject::connect(header, &QHeaderView::sectionClicked, &tree, handlers.headerClicked);
    // The lambda drops the signal's two selection arguments, which the handler does not take.
    QObject::connect(tree.selectionModel(), &QItemSelectionModel::selectionChanged, &tree,
                     [changed = handlers.selectionChanged] { changed(); });
    // Qt sends this signal only while the tree's context menu policy is Qt::CustomContextMenu,
    // which is not set here.
    QObject::connect(&tree, &QWidget::customContextMenuRequested, &tree, handlers.menuRequested);
}

// The event position must be in viewport coordinates, as indexAt expects; that holds when the
// event was sent to the viewport. Over the empty area below the rows an open tip is hidden.
void ShowRowHint(QTreeView& tree, const QHelpEvent& event, const QString& hint) {
    if (hint.isEmpty() || !tree.indexAt(event.pos()).isValid())
        QToolTip::hideText();
    else
        QToolTip::showText(event.globalPos(), hint, tree.viewport(), {}, kHintHidePauseMs);
}

// The amount is rounded to two decimals: 3 seats and 450.5 give "3" and "450.50" in the text.
QString OrderTotalsText(qint32 seatTotal, double moneyTotal) {
    return QString::asprintf("查询的订单座位总数  %d  个！", seatTotal) + QStringLiteral(",") +
           QString::asprintf("查询的订单总金额  %.2f  元！", moneyTotal);
}

// `notFound` is set on every call and is meant for SetResultCaption, which picks the colour by it.
// With no orders the totals are left out.
QString SearchResultCaption(int count, qint32 seatTotal, double moneyTotal, bool& notFound) {
    const QString caption = QStringLiteral("查询结果：");
    notFound = count == 0;
    if (notFound)
        return caption + QStringLiteral("未找到订单记录，请确认查询条件是否正确！");
    return caption + QString::asprintf("共找到%d条订单记录！", count) + QStringLiteral("-----") +
           OrderTotalsText(seatTotal, moneyTotal);
}

// Without an order the show part stays empty, but the totals are still given.
QString SelectedOrderCaption(const TodrHOrderInfoRecord* order, qint32 seatTotal,
                             double moneyTotal) {
    QString caption = QStringLiteral("演出：");
    if (order)
        caption += order->ProductName + QLatin1Char(' ') + order->PlaceName + QLatin1Char(' ') +
                   order->ProductHappenTime.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return caption + QStringLiteral("-----") + OrderTotalsText(seatTotal, moneyTotal);
}

void SetResultCaption(QGroupBox& rollOut, const QString& caption, bool notFound) {
    rollOut.setTitle(caption);
    QPalette palette = rollOut.palette();
    // The normal colour comes from the parent, because the box's own palette may still hold the
    // blue of an earlier empty search. Without a parent the box itself has to serve.
    const QWidget* screen = rollOut.parentWidget() ? rollOut.parentWidget() : &rollOut;
    const QColor color =
        notFound ? QColor(Qt::blue) : screen->palette().color(QPalette::WindowText);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    rollOut.setPalette(palette);
}

// Three outcomes: an empty text without an order, which means no tip at all; advice on how to
// fetch the seats when none are loaded; otherwise one line per seat.
QString OrderSeatHint(const TodrHOrderInfoRecord* order) {
    if (!order)
        return {};
    // Has to come before SeatInfoList is dereferenced below.
    if (!order->HasSeatInfo())
        return QStringLiteral(
            "当前订单没有座位信息，如果您想要查看当前订单的座位信息，但又不想通过订单取票窗口"
            "查看的话，请单击舅标右键“获取座位信息”！");
    QString hint = QStringLiteral("订单号'%1', 座位信息如下：\r\n").arg(order->OrderCode) +
                   QStringLiteral("－－－－－－－－－－－－－－－－－") + QStringLiteral("\r\n");
    for (const auto& seat : *order->SeatInfoList)
        hint += QStringList{seat->SectionName, seat->FloorName, seat->RowName, seat->SeatNo,
                            seat->PriceLevel}
                    .join(QLatin1Char(' ')) +
                QStringLiteral("级\r\n");
    // Removes the last "\r\n", two characters, so the tip does not end in a blank line.
    hint.chop(2);
    return hint;
}

// Qt shows the special text only while the picker stands at its minimum, so unlimited needs both
// the text and the minimum value. Going back only clears the text: the picker then shows its
// minimum as an ordinary value until the caller sets another, as ShowWindow does.
void SetPickerUnlimited(QDateTimeEdit* picker, bool unlimited) {
    const bool showsDate = picker->displayedSections() & QDateTimeEdit::DateSections_Mask;
    const QString blank = showsDate ? QStringLiteral("0000-00-00") : QStringLiteral("00:00:00");
    picker->setSpecialValueText(unlimited ? blank : QString());
    if (unlimited)
        picker->setDateTime(picker->minimumDateTime());
    picker->setEnabled(!unlimited);
}

// ---- the order-creation window --------------------------------------------------------

TOrderTimeWindow::TOrderTimeWindow(QComboBox* define, QDateEdit* beginDate, QTimeEdit* beginTime,
                                   QDateEdit* endDate, QTimeEdit* endTime, QString section)
    : m_define(define), m_beginDate(beginDate), m_beginTime(beginTime), m_endDate(endDate),
      m_endTime(endTime), m_section(std::move(section)) {}

// Has to run before ShowUnlimited or ShowWindow, which look the entries up by text and would
// otherwise find nothing and select index -1.
void TOrderTimeWindow::AddItems() {
    m_define->addItems({QString::fromUtf8(kCustomDefineText), QString::fromUtf8(kNoLimitText)});
}

bool TOrderTimeWindow::IsUnlimited() const {
    return m_define->currentText() == QString::fromUtf8(kNoLimitText);
}

// While the window is unlimited the pickers stand at their minimum, so Begin and End carry no real
// limit. Ask IsUnlimited first.
QDateTime TOrderTimeWindow::Begin() const {
    return QDateTime(m_beginDate->date(), m_beginTime->time());
}

QDateTime TOrderTimeWindow::End() const {
    return QDateTime(m_endDate->date(), m_endTime->time());
}

void TOrderTimeWindow::SetPickersUnlimited(bool unlimited) {
    // The element type is spelled out because date and time pickers are different classes and the
    // list type could not be deduced.
    for (QDateTimeEdit* picker :
         std::initializer_list<QDateTimeEdit*>{m_beginDate, m_endDate, m_beginTime, m_endTime})
        SetPickerUnlimited(picker, unlimited);
}

void TOrderTimeWindow::ShowUnlimited() {
    m_define->setCurrentIndex(m_define->findText(QString::fromUtf8(kNoLimitText)));
    SetPickersUnlimited(true);
}

// The pickers are filled last. SetPickersUnlimited must first clear the blank text, and should the
// combo box change run DefineChanged, the times given here still win.
void TOrderTimeWindow::ShowWindow(const QDateTime& begin, const QDateTime& end) {
    m_define->setCurrentIndex(m_define->findText(QString::fromUtf8(kCustomDefineText)));
    SetPickersUnlimited(false);
    m_beginDate->setDate(begin.date());
    m_beginTime->setTime(begin.time());
    m_endDate->setDate(end.date());
    m_endTime->setTime(end.time());
}

void TOrderTimeWindow::ShowSetting(const TOrderTimePeriodSetting& setting) {
    QDateTime begin, end;
    // Extraction is tried only for a defined period, and it fills begin and end. If it fails, the
    // window falls back to unlimited.
    if (setting.BeginOrderTimeKind == otkNoDefine || !ExtractOrderTimeSetting(setting, begin, end))
        ShowUnlimited();
    else
        ShowWindow(begin, end);
}

void TOrderTimeWindow::DefineChanged() {
    if (IsUnlimited()) {
        SetPickersUnlimited(true);
        return;
    }
    // The clock is read once, so both ends match: at 14:30 the default window runs from 14:30
    // yesterday to 14:30 today. A period defined in the configuration under m_section takes its
    // place.
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime begin = now.addDays(-1);
    QDateTime end = now;
    const TOrderTimePeriodSetting setting = LoadOrderTimeSettingFromConfigFile(m_section);
    if (setting.BeginOrderTimeKind != otkNoDefine)
        ExtractOrderTimeSetting(setting, begin, end);
    ShowWindow(begin, end);
}

// ---- keyboard ------------------------------------------------------------------------

void TArrowKeysOnly::InstallOn(QComboBox* combo) {
    // The combo box owns the filter, so nothing has to be kept or freed by the caller.
    combo->installEventFilter(new TArrowKeysOnly(combo));
}

// Returning true swallows the key. Up, Down, Tab and Backtab pass, so the choice can be changed
// and the focus moved, while letters, Enter and the rest never reach the combo box. Releases are
// filtered like presses, and mouse events are untouched.
bool TArrowKeysOnly::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const int k = static_cast<QKeyEvent*>(event)->key();
    return k != Qt::Key_Up && k != Qt::Key_Down && k != Qt::Key_Tab && k != Qt::Key_Backtab;
}

// ---- show search ---------------------------------------------------------------------

std::vector<std::unique_ptr<TodrHOrderInfoRecord>>
CopyOrderRecords(const TodrHOrderInfoList& orders, qint32& seatTotal, double& moneyTotal) {
    // Both totals start from zero whatever the caller passed in, so an empty list gives 0 and 0.
    seatTotal = 0;
    moneyTotal = 0;
    std::vector<std::unique_ptr<TodrHOrderInfoRecord>> rows;
    rows.reserve(size_t(orders.Count()));
    for (int i = 0; i < orders.Count(); ++i) {
        // Each row is a clone, so the result can be sorted, changed or freed without touching
        // `orders`. The totals are added from the clones in the same pass.
        rows.push_back(orders.GetCloneItems(i));
        seatTotal += rows.back()->SeatCount;
        moneyTotal += rows.back()->Receivables;
    }
    return rows;
}

Action* AddGetOrderSeatInfoAction(ActionList& actions,
                                  std::function<const TodrHOrderInfoRecord*()> selectedOrder,
                                  std::function<void()> load) {
    Action* const action =
        actions.add(QStringLiteral("act_GetOrderSeatInfo"), QStringLiteral("获取座位信息"));
    // The selected order is asked for at each update, so the action follows the selection. It is
    // enabled just when OrderSeatHint would advise fetching the seats: an order is selected and
    // its seats are not loaded.
    action->setOnUpdate([selectedOrder = std::move(selectedOrder)](Action& a) {
        const TodrHOrderInfoRecord* order = selectedOrder();
        a.setEnabled(order && !order->HasSeatInfo());
    });
    action->setOnExecute([load = std::move(load)](Action&) { load(); });
    return action;
}

bool ChooseProducts(TUIOrderHandlerSearchProduct& dialog, TSelectedProducts& selected) {
    bool chosen = false;
    runShowingErrors([&] {
        {
            // The wait cursor while the dialog loads, not while the operator chooses.
            HourglassCursor hourglass;
            dialog.FormShow();
        }
        if (runModal(dialog) != QDialog::Accepted)
            return;
        selected = dialog.GetSelectedProducts();
        chosen = true;
    });
    return chosen;
}

} // namespace qel::orderdesk

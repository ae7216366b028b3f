#pragma once

// What the order desk's and the order review's search screens share: the result
// tree's set-up, its caption and seat hint, the order-creation window's controls,
// the arrow-keys-only choice lists and the show search.

#include "Uorderhandlercommon.h"
#include "Uuiorderhandlersetting.h"

#include <functional>
#include <memory>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <vector>

class QComboBox;
class QPoint;
class QDateEdit;
class QDateTimeEdit;
class QGroupBox;
class QHelpEvent;
class QTimeEdit;
class QTreeView;
class QWidget;

namespace qel {
class Action;
class ActionList;
} // namespace qel

namespace qel::orderdesk {

class TOrderResultModel;
class TUIOrderHandlerSearchProduct;
struct TSelectedProducts;

// Items of the window combos.
inline constexpr const char* kCustomDefineText = "自定义";
inline constexpr const char* kNoLimitText = "无限制";
// How long the seat hint of a row stays up.
inline constexpr int kHintHidePauseMs = 30000;

// What a search screen does when the operator works its result tree.
struct TResultTreeHandlers {
    std::function<const TodrHOrderInfoRecord*()> selectedOrder;
    std::function<void(int column)> headerClicked;
    std::function<void()> selectionChanged;
    std::function<void(const QPoint& pos)> menuRequested;
};

// Shows `model` in `tree` as the result lists do: grid lines, movable and
// resizable columns with sort glyphs, the rows' own colours whatever colour the
// caption takes, and every row hinting the seats of the selected order. The
// handlers get the header clicks, selection changes and context-menu requests.
void SetUpResultTree(QTreeView& tree, TOrderResultModel& model,
                     const TResultTreeHandlers& handlers);
// Answers a tool-tip event over the tree's rows with `hint` (none when empty or
// when no row is under the mouse).
void ShowRowHint(QTreeView& tree, const QHelpEvent& event, const QString& hint);

// "查询的订单座位总数  n  个！,查询的订单总金额  m  元！"
QString OrderTotalsText(qint32 seatTotal, double moneyTotal);
// The caption after a search of `count` orders; `notFound` when there were none.
QString SearchResultCaption(int count, qint32 seatTotal, double moneyTotal, bool& notFound);
// The caption while `order` (or nothing) is selected.
QString SelectedOrderCaption(const TodrHOrderInfoRecord* order, qint32 seatTotal,
                             double moneyTotal);
// Writes the caption into the result roll-out, in blue for "nothing found".
void SetResultCaption(QGroupBox& rollOut, const QString& caption, bool notFound);
// The seats of `order` line by line, or how to load them; empty without an order.
QString OrderSeatHint(const TodrHOrderInfoRecord* order);

// A date or time picker that limits nothing shows "0000-00-00" (or "00:00:00")
// and is off; otherwise its normal display, on.
void SetPickerUnlimited(QDateTimeEdit* picker, bool unlimited);

// The order-creation window: a combo of "自定义" and "无限制" and four pickers. The
// period stored under `section` of "CONFIGURE.CONF" is what "自定义" proposes.
class TOrderTimeWindow {
public:
    TOrderTimeWindow(QComboBox* define, QDateEdit* beginDate, QTimeEdit* beginTime,
                     QDateEdit* endDate, QTimeEdit* endTime, QString section);

    // Fills the combo's two items.
    void AddItems();
    bool IsUnlimited() const;
    QDateTime Begin() const;
    QDateTime End() const;
    // The combo on "无限制", the pickers blank and off.
    void ShowUnlimited();
    // The combo on "自定义", the pickers on and showing the window.
    void ShowWindow(const QDateTime& begin, const QDateTime& end);
    // What a stored period proposes: its window, or "无限制" when it limits nothing.
    void ShowSetting(const TOrderTimePeriodSetting& setting);
    // The operator chose in the combo: "无限制" blanks the pickers; "自定义" shows the
    // stored window, or yesterday to now when the stored period limits nothing.
    void DefineChanged();
    const QString& Section() const { return m_section; }

private:
    void SetPickersUnlimited(bool unlimited);

    QComboBox* m_define;
    QDateEdit* m_beginDate;
    QTimeEdit* m_beginTime;
    QDateEdit* m_endDate;
    QTimeEdit* m_endTime;
    QString m_section;
};

// Lets only the arrow keys (and Tab, to leave) reach a choice list: typing would
// jump to another entry.
class TArrowKeysOnly : public QObject {
    Q_OBJECT
public:
    explicit TArrowKeysOnly(QObject* parent) : QObject(parent) {}
    // Installs one filter, owned by `combo`.
    static void InstallOn(QComboBox* combo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The rows of a result model for `orders`, each a copy, and the seats and money
// they add up to.
std::vector<std::unique_ptr<TodrHOrderInfoRecord>>
CopyOrderRecords(const TodrHOrderInfoList& orders, qint32& seatTotal, double& moneyTotal);

// Adds "获取座位信息" to `actions`: on while the selected order's seats are not
// loaded yet; `load` loads them.
Action* AddGetOrderSeatInfoAction(ActionList& actions,
                                  std::function<const TodrHOrderInfoRecord*()> selectedOrder,
                                  std::function<void()> load);

// Runs a show search dialog: loads it under the hourglass, lets the operator
// choose, and gives the ticked shows. False when cancelled or when loading failed
// (the error box said why).
bool ChooseProducts(TUIOrderHandlerSearchProduct& dialog, TSelectedProducts& selected);

} // namespace qel::orderdesk

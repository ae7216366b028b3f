/*
 * Shows a dialog for editing the order-time window and, if the options ask for it, the
 * shipping-list printer. The constructor fills the combos, connects the signals and then loads the
 * stored values into the controls, keeping a copy in m_loaded. On OK the controls are read back
 * and compared with that copy, and only changed parts are written; a refused window, an empty
 * printer or a failed write keeps the dialog open. Combo indexes are converted directly to kinds
 * and day counts, so the order of the items is part of the logic.
 */
#include "Uuiorderhandlersettingdlg.h"
#include "ui_Uuiorderhandlersettingdlg.h"

#include "core/errors.h"
#include "core/texts.h"
#include "ui/qeldialog.h"
#include "ui/uiseams.h"

#include <QSignalBlocker>

namespace qel::orderdesk {

namespace {

// Items of cmbOrderTimeSort.
constexpr int kSortCustom = 0;
constexpr int kSortNoDefine = 1;

const QString kBadWindowText =
    QStringLiteral("订单创建时间段设置不正确，可能是起始时间大于或等于截止时间引起的！");

// The kind combos list the kinds in their declared order.
void fillKinds(QComboBox* combo) {
    // showEnd and kindOf convert directly between index and TOrderTimeKind, so items and enum must
    // be changed together.
    combo->addItems({QStringLiteral("提前"), QStringLiteral("当天"), QStringLiteral("无限制")});
}

// Index 0 is one day: showEnd subtracts 1 to find the item and GetSettings adds it back.
void fillDays(QComboBox* combo) {
    for (int days = 1; days <= kMaxOrderDates; ++days)
        combo->addItem(QStringLiteral("%1天").arg(days));
}

// An index outside the enum, such as -1 for no selection, counts as unlimited.
TOrderTimeKind kindOf(const QComboBox* combo) {
    const int index = combo->currentIndex();
    return index >= otkTodayBefore && index <= otkNoDefine ? TOrderTimeKind(index) : otkNoDefine;
}

void showEnd(QComboBox* kind, QComboBox* days, QTimeEdit* time, TOrderTimeKind value, qint32 dates,
             const QTime& at) {
    kind->setCurrentIndex(value);
    // A stored count of 5 selects index 4. The bounds keep an out-of-range count on a real item;
    // kinds without days rest on the first item, which is hidden anyway.
    days->setCurrentIndex(value == otkTodayBefore ? qBound(1, dates, kMaxOrderDates) - 1 : 0);
    time->setTime(at.isValid() ? at : QTime(0, 0));
}

void applyEndVisibility(TOrderTimeKind kind, QComboBox* days, QTimeEdit* time) {
    days->setVisible(kind == otkTodayBefore);
    time->setVisible(kind != otkNoDefine);
}

} // namespace

TUIOrderHandlerSetting::TUIOrderHandlerSetting(QWidget* parent)
    : TUIOrderHandlerSetting(Options(), parent) {}

TUIOrderHandlerSetting::TUIOrderHandlerSetting(const Options& options, QWidget* parent)
    : QDialog(parent), m_options(options), ui(std::make_unique<Ui::TUIOrderHandlerSetting>()) {
    ui->setupUi(this);
    ui->cmbOrderTimeSort->addItems({QStringLiteral("自定义"), QStringLiteral("无限制")});
    fillKinds(ui->cmbBeginOrderDateKind);
    fillKinds(ui->cmbEndOrderDateKind);
    fillDays(ui->cmbBeginOrderDate);
    fillDays(ui->cmbEndOrderDate);
    ui->gbPrinter->setVisible(m_options.withPrinter);

    // Connected after the items are in place, because adding the first items to an empty combo
    // changes its index and would already run these handlers.
    connect(ui->cmbOrderTimeSort, &QComboBox::currentIndexChanged, this,
            &TUIOrderHandlerSetting::cmbOrderTimeSortChange);
    connect(ui->cmbBeginOrderDateKind, &QComboBox::currentIndexChanged, this,
            &TUIOrderHandlerSetting::ApplyKindVisibility);
    connect(ui->cmbEndOrderDateKind, &QComboBox::currentIndexChanged, this,
            &TUIOrderHandlerSetting::ApplyKindVisibility);
    connect(ui->bnOK, &QPushButton::clicked, this, &TUIOrderHandlerSetting::bnOKClick);
    connect(ui->bnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Loaded when the dialog is made: it is made right before it is shown.
    InitializeUIElement();
}

void TUIOrderHandlerSetting::InitializeUIElement() {
    m_loaded.OrderTimeSetting = LoadOrderTimeSettingFromConfigFile(m_options.timeSection);
    const TOrderTimePeriodSetting& s = m_loaded.OrderTimeSetting;
    {
        // The blockers keep the index changes below from running cmbOrderTimeSortChange and
        // ApplyKindVisibility while the ends are half loaded. Visibility is applied once
        // afterwards instead.
        const QSignalBlocker blockSort(ui->cmbOrderTimeSort);
        const QSignalBlocker blockBegin(ui->cmbBeginOrderDateKind);
        const QSignalBlocker blockEnd(ui->cmbEndOrderDateKind);
        // Looking at the begin kind is enough: the loaded setting is normalised, so either both
        // ends are NoDefine or neither is.
        const bool noDefine = s.BeginOrderTimeKind == otkNoDefine;
        ui->cmbOrderTimeSort->setCurrentIndex(noDefine ? kSortNoDefine : kSortCustom);
        showEnd(ui->cmbBeginOrderDateKind, ui->cmbBeginOrderDate, ui->dtpBeginOrderTime,
                s.BeginOrderTimeKind, s.BeginOrderDates, s.BeginOrderTime);
        showEnd(ui->cmbEndOrderDateKind, ui->cmbEndOrderDate, ui->dtpEndOrderTime,
                s.EndOrderTimeKind, s.EndOrderDates, s.EndOrderTime);
        ui->cmbBeginOrderDateKind->setEnabled(!noDefine);
        ui->cmbEndOrderDateKind->setEnabled(!noDefine);
    }
    ApplyKindVisibility();

    if (m_options.withPrinter) {
        m_loaded.PrinterName = LoadPrinterNameFromConfigFile();
        ui->cmbPrinters->clear();
        // The empty entry takes index 0 and stands for no printer, so GetSettings accepts a name
        // only from index 1 on. A stored printer that is not installed leaves index -1, and OK
        // then asks for a choice.
        ui->cmbPrinters->addItem(QString());
        ui->cmbPrinters->addItems(printerNames());
        // No entry at all when the stored printer is not installed here.
        ui->cmbPrinters->setCurrentIndex(
            ui->cmbPrinters->findText(m_loaded.PrinterName, Qt::MatchExactly));
    }
}

void TUIOrderHandlerSetting::ApplyKindVisibility() {
    applyEndVisibility(kindOf(ui->cmbBeginOrderDateKind), ui->cmbBeginOrderDate,
                       ui->dtpBeginOrderTime);
    applyEndVisibility(kindOf(ui->cmbEndOrderDateKind), ui->cmbEndOrderDate, ui->dtpEndOrderTime);
}

// Switching to custom starts again from one day before until today but leaves both times as they
// are. Switching to unlimited sets both kinds and locks their combos. In custom mode a single end
// can still be set to unlimited by hand; GetSettings then normalises the pair.
void TUIOrderHandlerSetting::cmbOrderTimeSortChange() {
    const bool custom = ui->cmbOrderTimeSort->currentIndex() == kSortCustom;
    if (custom) {
        ui->cmbBeginOrderDateKind->setCurrentIndex(otkTodayBefore);
        ui->cmbBeginOrderDate->setCurrentIndex(0);
        ui->cmbEndOrderDateKind->setCurrentIndex(otkToday);
    } else {
        ui->cmbBeginOrderDateKind->setCurrentIndex(otkNoDefine);
        ui->cmbEndOrderDateKind->setCurrentIndex(otkNoDefine);
    }
    ui->cmbBeginOrderDateKind->setEnabled(custom);
    ui->cmbEndOrderDateKind->setEnabled(custom);
    ApplyKindVisibility();
}

TOrderHandlerSetting TUIOrderHandlerSetting::GetSettings() const {
    TOrderHandlerSetting result;
    TOrderTimePeriodSetting& s = result.OrderTimeSetting;
    s.BeginOrderTimeKind = kindOf(ui->cmbBeginOrderDateKind);
    s.EndOrderTimeKind = kindOf(ui->cmbEndOrderDateKind);
    // An end that is "无限制" keeps no days or time of its own, and makes the
    // whole window unlimited.
    if (s.BeginOrderTimeKind != otkNoDefine) {
        s.BeginOrderDates = ui->cmbBeginOrderDate->currentIndex() + 1;
        s.BeginOrderTime = ui->dtpBeginOrderTime->time();
    }
    if (s.EndOrderTimeKind != otkNoDefine) {
        s.EndOrderDates = ui->cmbEndOrderDate->currentIndex() + 1;
        s.EndOrderTime = ui->dtpEndOrderTime->time();
    }
    NormalizeOrderTimeSetting(s);
    if (m_options.withPrinter && ui->cmbPrinters->currentIndex() > 0)
        result.PrinterName = ui->cmbPrinters->currentText();
    return result;
}

// False means the window was refused and the user has been told. A failed write leaves as
// ConfigError, which bnOKClick catches.
bool TUIOrderHandlerSetting::SaveTimeSetting(const TOrderTimePeriodSetting& setting) {
    QDateTime begin, end;
    // An unlimited window makes the extraction return false and skips the check. Equal moments are
    // refused as well: one day before at 08:00 until one day before at 08:00 spans nothing.
    if (ExtractOrderTimeSetting(setting, begin, end) && begin >= end) {
        ShowErrorMessage(kBadWindowText, texts::kErrorTitle);
        return false;
    }
    SaveOrderTimeSettingToConfigFile(setting, m_options.timeSection);
    // Updated only after the write succeeded. If the printer check then keeps the dialog open, the
    // window is already stored, and the next OK finds it unchanged and does not write it again.
    m_loaded.OrderTimeSetting = setting;
    return true;
}

void TUIOrderHandlerSetting::bnOKClick() {
    const TOrderHandlerSetting entered = GetSettings();
    try {
        // An unchanged window is neither checked nor written, so changing just the printer does
        // not depend on the stored window passing the order check.
        if (!CompareOrderTimeSetting(entered.OrderTimeSetting, m_loaded.OrderTimeSetting) &&
            !SaveTimeSetting(entered.OrderTimeSetting))
            return;
        if (m_options.withPrinter) {
            if (entered.PrinterName.isEmpty()) {
                ShowPromptMessage(QStringLiteral("请设置配送单打印机名称！"), texts::kHintTitle);
                return;
            }
            if (entered.PrinterName != m_loaded.PrinterName) {
                SavePrinterNameToConfigFile(entered.PrinterName);
                m_loaded.PrinterName = entered.PrinterName;
            }
        }
    } catch (const ConfigError& e) {
        // Covers both writes. m_loaded still holds the old value of the part that failed, so
        // another OK tries that part again.
        ShowErrorMessage(e.message(), texts::kErrorTitle);
        return;
    }
    accept();
}

bool ShowOrderHandlerSettingDialog(QWidget* parent) {
    TUIOrderHandlerSetting dialog(parent);
    return runModal(dialog) == QDialog::Accepted;
}

// Defined here because the unique_ptr needs the complete generated Ui class to delete it, and the
// header only declares that class.
TUIOrderHandlerSetting::~TUIOrderHandlerSetting() = default;

} // namespace qel::orderdesk

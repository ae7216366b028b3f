#include "Uuiorderhandlersettingdlg.h"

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
    combo->addItems({QStringLiteral("提前"), QStringLiteral("当天"), QStringLiteral("无限制")});
}

void fillDays(QComboBox* combo) {
    for (int days = 1; days <= kMaxOrderDates; ++days)
        combo->addItem(QStringLiteral("%1天").arg(days));
}

TOrderTimeKind kindOf(const QComboBox* combo) {
    const int index = combo->currentIndex();
    return index >= otkTodayBefore && index <= otkNoDefine ? TOrderTimeKind(index) : otkNoDefine;
}

void showEnd(QComboBox* kind, QComboBox* days, QTimeEdit* time, TOrderTimeKind value, qint32 dates,
             const QTime& at) {
    kind->setCurrentIndex(value);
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
    : QDialog(parent), m_options(options) {
    setupUi(this);
    cmbOrderTimeSort->addItems({QStringLiteral("自定义"), QStringLiteral("无限制")});
    fillKinds(cmbBeginOrderDateKind);
    fillKinds(cmbEndOrderDateKind);
    fillDays(cmbBeginOrderDate);
    fillDays(cmbEndOrderDate);
    gbPrinter->setVisible(m_options.withPrinter);

    connect(cmbOrderTimeSort, &QComboBox::currentIndexChanged, this,
            &TUIOrderHandlerSetting::cmbOrderTimeSortChange);
    connect(cmbBeginOrderDateKind, &QComboBox::currentIndexChanged, this,
            &TUIOrderHandlerSetting::ApplyKindVisibility);
    connect(cmbEndOrderDateKind, &QComboBox::currentIndexChanged, this,
            &TUIOrderHandlerSetting::ApplyKindVisibility);
    connect(bnOK, &QPushButton::clicked, this, &TUIOrderHandlerSetting::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Loaded when the dialog is made: it is made right before it is shown.
    InitializeUIElement();
}

void TUIOrderHandlerSetting::InitializeUIElement() {
    m_loaded.OrderTimeSetting = LoadOrderTimeSettingFromConfigFile(m_options.timeSection);
    const TOrderTimePeriodSetting& s = m_loaded.OrderTimeSetting;
    {
        const QSignalBlocker blockSort(cmbOrderTimeSort);
        const QSignalBlocker blockBegin(cmbBeginOrderDateKind);
        const QSignalBlocker blockEnd(cmbEndOrderDateKind);
        const bool noDefine = s.BeginOrderTimeKind == otkNoDefine;
        cmbOrderTimeSort->setCurrentIndex(noDefine ? kSortNoDefine : kSortCustom);
        showEnd(cmbBeginOrderDateKind, cmbBeginOrderDate, dtpBeginOrderTime, s.BeginOrderTimeKind,
                s.BeginOrderDates, s.BeginOrderTime);
        showEnd(cmbEndOrderDateKind, cmbEndOrderDate, dtpEndOrderTime, s.EndOrderTimeKind,
                s.EndOrderDates, s.EndOrderTime);
        cmbBeginOrderDateKind->setEnabled(!noDefine);
        cmbEndOrderDateKind->setEnabled(!noDefine);
    }
    ApplyKindVisibility();

    if (m_options.withPrinter) {
        m_loaded.PrinterName = LoadPrinterNameFromConfigFile();
        cmbPrinters->clear();
        cmbPrinters->addItem(QString());
        cmbPrinters->addItems(printerNames());
        // No entry at all when the stored printer is not installed here.
        cmbPrinters->setCurrentIndex(cmbPrinters->findText(m_loaded.PrinterName, Qt::MatchExactly));
    }
}

void TUIOrderHandlerSetting::ApplyKindVisibility() {
    applyEndVisibility(kindOf(cmbBeginOrderDateKind), cmbBeginOrderDate, dtpBeginOrderTime);
    applyEndVisibility(kindOf(cmbEndOrderDateKind), cmbEndOrderDate, dtpEndOrderTime);
}

void TUIOrderHandlerSetting::cmbOrderTimeSortChange() {
    const bool custom = cmbOrderTimeSort->currentIndex() == kSortCustom;
    if (custom) {
        cmbBeginOrderDateKind->setCurrentIndex(otkTodayBefore);
        cmbBeginOrderDate->setCurrentIndex(0);
        cmbEndOrderDateKind->setCurrentIndex(otkToday);
    } else {
        cmbBeginOrderDateKind->setCurrentIndex(otkNoDefine);
        cmbEndOrderDateKind->setCurrentIndex(otkNoDefine);
    }
    cmbBeginOrderDateKind->setEnabled(custom);
    cmbEndOrderDateKind->setEnabled(custom);
    ApplyKindVisibility();
}

TOrderHandlerSetting TUIOrderHandlerSetting::GetSettings() const {
    TOrderHandlerSetting result;
    TOrderTimePeriodSetting& s = result.OrderTimeSetting;
    s.BeginOrderTimeKind = kindOf(cmbBeginOrderDateKind);
    s.EndOrderTimeKind = kindOf(cmbEndOrderDateKind);
    // An end that is "无限制" keeps no days or time of its own, and makes the
    // whole window unlimited.
    if (s.BeginOrderTimeKind != otkNoDefine) {
        s.BeginOrderDates = cmbBeginOrderDate->currentIndex() + 1;
        s.BeginOrderTime = dtpBeginOrderTime->time();
    }
    if (s.EndOrderTimeKind != otkNoDefine) {
        s.EndOrderDates = cmbEndOrderDate->currentIndex() + 1;
        s.EndOrderTime = dtpEndOrderTime->time();
    }
    NormalizeOrderTimeSetting(s);
    if (m_options.withPrinter && cmbPrinters->currentIndex() > 0)
        result.PrinterName = cmbPrinters->currentText();
    return result;
}

bool TUIOrderHandlerSetting::SaveTimeSetting(const TOrderTimePeriodSetting& setting) {
    QDateTime begin, end;
    if (ExtractOrderTimeSetting(setting, begin, end) && begin >= end) {
        ShowErrorMessage(kBadWindowText, texts::kErrorTitle);
        return false;
    }
    SaveOrderTimeSettingToConfigFile(setting, m_options.timeSection);
    m_loaded.OrderTimeSetting = setting;
    return true;
}

void TUIOrderHandlerSetting::bnOKClick() {
    const TOrderHandlerSetting entered = GetSettings();
    try {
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
        ShowErrorMessage(e.message(), texts::kErrorTitle);
        return;
    }
    accept();
}

bool ShowOrderHandlerSettingDialog(QWidget* parent) {
    TUIOrderHandlerSetting dialog(parent);
    return runModal(dialog) == QDialog::Accepted;
}

} // namespace qel::orderdesk

/*
 * Builds the report conditions panel at run time: a period preset, two optional dates, sort and
 * statistic choices and one or two buttons. Presets and edits by hand both end in writeConditions,
 * which copies the dates into the conditions dataset whose address the caller receives. Controls
 * and dataset exist only between InitCreateReportComponentUI and FreeCreateReportComponentUI, so
 * pointers to them must not be kept beyond that.
 */
#include "createreportbox.h"

#include "reportframe.h"

#include "dataset/clientdataset.h"
#include "ui/actionlist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qel {

struct TCreateReportBox::Ui {
    QWidget* panel = nullptr; // owns every control below
    QComboBox* period = nullptr;
    QCheckBox* fromCheck = nullptr;
    QDateEdit* from = nullptr;
    QCheckBox* toCheck = nullptr;
    QDateEdit* to = nullptr;
    QLabel* sortLabel = nullptr;
    QComboBox* sort = nullptr;
    QLabel* statisticLabel = nullptr;
    QComboBox* statistic = nullptr;
    QPushButton* generate = nullptr;
    QPushButton* second = nullptr;
    ClientDataSet conditions;
    // Set while applyPreset moves the controls, so that their signals are not taken for edits by
    // the user.
    bool presetting = false;
};

TCreateReportBox::TCreateReportBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CreateReportBox"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TCreateReportBox::~TCreateReportBox() = default;

void TCreateReportBox::SetSortOptionVisible(bool visible) {
    // Remembered as well as applied, so the option can be set before the controls exist;
    // InitCreateReportComponentUI applies it then.
    m_sortVisible = visible;
    if (m_ui) {
        m_ui->sortLabel->setVisible(visible);
        m_ui->sort->setVisible(visible);
    }
}

void TCreateReportBox::SetStatisticOptionVisible(bool visible) {
    m_statisticVisible = visible;
    if (m_ui) {
        m_ui->statisticLabel->setVisible(visible);
        m_ui->statistic->setVisible(visible);
    }
}

// May be called again: the old panel is dropped first, which ends the life of the conditions
// handed out earlier. Without a second action its button is not created.
void TCreateReportBox::InitCreateReportComponentUI(Action* generate, Action* second,
                                                   ClientDataSet*& conditions) {
    FreeCreateReportComponentUI();
    m_ui = std::make_unique<Ui>();
    Ui& ui = *m_ui;
    ui.panel = new QWidget(this);
    ui.panel->setObjectName(QStringLiteral("ReportBoxPanel"));
    layout()->addWidget(ui.panel);
    auto* row = new QHBoxLayout(ui.panel);
    row->setContentsMargins(8, 6, 8, 6);
    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    ui.period = static_cast<QComboBox*>(named(new QComboBox(ui.panel), "cboPeriod"));
    // applyPreset takes the position in this list as the preset, so the entries must keep the
    // order of the constants such as Custom and Today.
    ui.period->addItems({QStringLiteral("自定义"), QStringLiteral("今天"), QStringLiteral("本周"),
                         QStringLiteral("本月"), QStringLiteral("本年"), QStringLiteral("不限")});
    ui.fromCheck = static_cast<QCheckBox*>(
        named(new QCheckBox(QStringLiteral("起始时间："), ui.panel), "chkFromTime"));
    ui.from = static_cast<QDateEdit*>(named(new QDateEdit(ui.panel), "dtFromTime"));
    ui.toCheck = static_cast<QCheckBox*>(
        named(new QCheckBox(QStringLiteral("截止时间："), ui.panel), "chkToTime"));
    ui.to = static_cast<QDateEdit*>(named(new QDateEdit(ui.panel), "dtToTime"));
    for (QDateEdit* d : {ui.from, ui.to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    ui.sortLabel = new QLabel(QStringLiteral("排序："), ui.panel);
    ui.sort = static_cast<QComboBox*>(named(new QComboBox(ui.panel), "cboSort"));
    ui.sort->addItems({QStringLiteral("升序"), QStringLiteral("降序")});
    ui.statisticLabel = new QLabel(QStringLiteral("统计："), ui.panel);
    ui.statistic = static_cast<QComboBox*>(named(new QComboBox(ui.panel), "cboStatistic"));
    ui.statistic->addItems({QStringLiteral("按日"), QStringLiteral("按月")});
    ui.generate = static_cast<QPushButton*>(named(new QPushButton(ui.panel), "btnCreateReport"));
    row->addWidget(new QLabel(QStringLiteral("时间段："), ui.panel));
    row->addWidget(ui.period);
    row->addSpacing(12);
    row->addWidget(ui.fromCheck);
    row->addWidget(ui.from);
    row->addSpacing(12);
    row->addWidget(ui.toCheck);
    row->addWidget(ui.to);
    row->addSpacing(12);
    row->addWidget(ui.sortLabel);
    row->addWidget(ui.sort);
    row->addWidget(ui.statisticLabel);
    row->addWidget(ui.statistic);
    row->addStretch(1);
    row->addWidget(ui.generate);
    if (generate)
        generate->bind(ui.generate);
    if (second) {
        ui.second = static_cast<QPushButton*>(named(new QPushButton(ui.panel), "btnSecondAction"));
        row->addWidget(ui.second);
        second->bind(ui.second);
    }
    SetSortOptionVisible(m_sortVisible);
    SetStatisticOptionVisible(m_statisticVisible);

    // The dataset and the list entries must be ready before the connects: filling an empty combo
    // box already changes its index, and the handlers write to the dataset.
    createConditionDataSet(ui.conditions);
    connect(ui.period, &QComboBox::currentIndexChanged, this, &TCreateReportBox::applyPreset);
    // An edit by hand switches the period to Custom, for which applyPreset returns at once, so the
    // dates just entered stay as they are.
    const auto edited = [this] {
        if (!m_ui->presetting)
            m_ui->period->setCurrentIndex(Custom);
        writeConditions();
    };
    for (QCheckBox* c : {ui.fromCheck, ui.toCheck})
        connect(c, &QCheckBox::toggled, this, edited);
    for (QDateEdit* d : {ui.from, ui.to})
        connect(d, &QDateEdit::dateChanged, this, edited);
    ui.period->setCurrentIndex(Today);
    // QComboBox signals only a changed index; the direct call fills the first conditions in any
    // case.
    applyPreset(Today);
    conditions = &ui.conditions;
}

void TCreateReportBox::FreeCreateReportComponentUI() {
    if (!m_ui)
        return;
    // Deleting the panel deletes its child controls and their signal connections, before the
    // struct that the handlers use goes away.
    delete m_ui->panel;
    m_ui.reset();
}

void TCreateReportBox::applyPreset(int index) {
    Ui& ui = *m_ui;
    const QDate today = QDate::currentDate();
    QDate from = today, to = today;
    switch (index) {
    case Custom:
        return;
    case ThisWeek:
        // Qt counts Monday as 1, so the week runs from Monday to Sunday: on a Wednesday, 1 - 3 =
        // -2 days leads to Monday, and 6 more to Sunday.
        from = today.addDays(1 - today.dayOfWeek());
        to = from.addDays(6);
        break;
    case ThisMonth:
        from = QDate(today.year(), today.month(), 1);
        // The day before the first of the next month, whatever the month's length: 1 February
        // leads to 1 March and back to 28 or 29 February.
        to = from.addMonths(1).addDays(-1);
        break;
    case ThisYear:
        from = QDate(today.year(), 1, 1);
        to = QDate(today.year(), 12, 31);
        break;
    default:
        break;
    }
    ui.presetting = true;
    // Unbounded unticks both dates, which writeConditions turns into two NULL bounds; the date
    // fields themselves still move to today.
    const bool bounded = index != Unbounded;
    ui.fromCheck->setChecked(bounded);
    ui.toCheck->setChecked(bounded);
    ui.from->setDate(from);
    ui.to->setDate(to);
    ui.presetting = false;
    // The setters above signal only real changes, so this call is needed when the preset matches
    // what the controls already show.
    writeConditions();
}

// An unticked date is stored as NULL and its field disabled. A ticked one is stored as midnight at
// the start of that day, so ToTime by itself does not reach the end of the last day.
void TCreateReportBox::writeConditions() {
    Ui& ui = *m_ui;
    ui.from->setEnabled(ui.fromCheck->isChecked());
    ui.to->setEnabled(ui.toCheck->isChecked());
    ClientDataSet& c = ui.conditions;
    c.First();
    c.Edit();
    const auto set = [&c](const char* name, bool on, const QDate& date) {
        Field f = c.FieldByName(QString::fromLatin1(name));
        if (on)
            f.SetValue(QDateTime(date, QTime(0, 0)));
        else
            f.Clear();
    };
    set("FromTime", ui.fromCheck->isChecked(), ui.from->date());
    set("ToTime", ui.toCheck->isChecked(), ui.to->date());
    c.Post();
    c.MergeChangeLog();
}

// Like the accessors below, returns null while no panel is built.
QComboBox* TCreateReportBox::PeriodChoice() const {
    return m_ui ? m_ui->period : nullptr;
}
QCheckBox* TCreateReportBox::FromCheck() const {
    return m_ui ? m_ui->fromCheck : nullptr;
}
QDateEdit* TCreateReportBox::FromDate() const {
    return m_ui ? m_ui->from : nullptr;
}
QCheckBox* TCreateReportBox::ToCheck() const {
    return m_ui ? m_ui->toCheck : nullptr;
}
QDateEdit* TCreateReportBox::ToDate() const {
    return m_ui ? m_ui->to : nullptr;
}
// The combo box exists even when SetSortOptionVisible has hidden it, so a non-null result does not
// mean that the user can see it.
QComboBox* TCreateReportBox::SortChoice() const {
    return m_ui ? m_ui->sort : nullptr;
}
QComboBox* TCreateReportBox::StatisticChoice() const {
    return m_ui ? m_ui->statistic : nullptr;
}

} // namespace qel

#include "uUIMonthProfitReport.h"

#include "previewwheel.h"
#include "uCDMonthProfitReport.h"
#include "vshowreport.h"

#include "ui/snapin.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qel::revenuereport {

TUIMonthProfitReport::TUIMonthProfitReport(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UIMonthProfitReport"));
    setWindowTitle(QStringLiteral("月营收报表"));
    resize(870, 640);

    // Created before the connection at the end of the constructor, which needs it. As a child of
    // the form it is deleted by Qt.
    SnapIn = new TQELCSnapIn(this);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    auto* bar = new QHBoxLayout(top);
    bar->setContentsMargins(8, 6, 8, 6);
    const auto label = [top](const char* name, const QString& text) {
        auto* l = new QLabel(text, top);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    Label1 = label("Label1", QStringLiteral("报表类型："));
    ComboBox1 = new QComboBox(top);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The order is a contract: the index is passed on as the query's kind and also selects the
    // template, so 0 is all, 1 rentals and 2 performances. Reordering the texts would change what
    // each one reports.
    ComboBox1->addItems({QStringLiteral("所有"), QStringLiteral("租场"), QStringLiteral("演出")});
    ComboBox1->setCurrentIndex(0);
    Label2 = label("Label2", QStringLiteral("演出时间："));
    // The pickers hold whole days; the data module widens them to date-time bounds itself.
    const auto datePicker = [top](const char* name) {
        auto* picker = new QDateEdit(top);
        picker->setObjectName(QLatin1String(name));
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return picker;
    };
    dtBegin = datePicker("dtBegin");
    Label3 = label("Label3", QStringLiteral("~"));
    dtEnd = datePicker("dtEnd");
    BitBtn1 = new QPushButton(top);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    bar->addWidget(Label1);
    bar->addWidget(ComboBox1);
    bar->addSpacing(16);
    bar->addWidget(Label2);
    bar->addWidget(dtBegin);
    bar->addWidget(Label3);
    bar->addWidget(dtEnd);
    bar->addSpacing(16);
    bar->addWidget(BitBtn1);
    bar->addStretch(1);

    Preview = new TVShowReport(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    // The wheel over the pages goes through the form's handlers too, so Ctrl scrolls sideways.
    new PreviewWheelRouter(
        *this, *Preview, [this](Qt::KeyboardModifiers shift) { return FormMouseWheelDown(shift); },
        [this](Qt::KeyboardModifiers shift) { return FormMouseWheelUp(shift); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    // The stretch of 1 gives all spare height to the preview, leaving the bar at its natural
    // height.
    layout->addWidget(Preview, 1);

    // FormCreate: the data module lives as long as the form.
    CDMonthProfitReport = std::make_unique<TCDMonthProfitReport>(*this);
    // Possible only once the module exists, since the action belongs to it.
    CDMonthProfitReport->actReport->bind(BitBtn1);
    Preview->SetDataSet(&CDMonthProfitReport->cdsReport);
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this,
            &TUIMonthProfitReport::SnapInContextChange);
}

// FormDestroy: the data module goes with the form.
TUIMonthProfitReport::~TUIMonthProfitReport() = default;

// Replaces the module's whole context, so the next query uses the new domain and owner and the
// next report prints the new user name. Rows already loaded stay as they are.
void TUIMonthProfitReport::SnapInContextChange(TQELCSnapIn*) {
    CDMonthProfitReport->QELContext.SetAsString(SnapIn->Context());
}

// Both dates come from one reading of the clock, so midnight passing in between cannot shift one
// of them. On the 31st of a month the period starts on the 1st, and as both end days count, the
// default covers 31 days.
void TUIMonthProfitReport::FormShow() {
    const QDateTime now = QDateTime::currentDateTime();
    dtBegin->setDateTime(now.addDays(-30));
    dtEnd->setDateTime(now);
}

void TUIMonthProfitReport::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the window reappears, so without the flag, hiding and
    // showing the form would overwrite the dates the user had picked.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Down is +1 and up is -1. Both handlers report the notch as handled in every case, even when the
// preview has nothing left to scroll.
bool TUIMonthProfitReport::FormMouseWheelDown(Qt::KeyboardModifiers shift) {
    scrollPreviewByNotch(*Preview, shift, +1);
    return true;
}

bool TUIMonthProfitReport::FormMouseWheelUp(Qt::KeyboardModifiers shift) {
    scrollPreviewByNotch(*Preview, shift, -1);
    return true;
}

} // namespace qel::revenuereport

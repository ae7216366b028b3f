/*
 * Small helpers that snap-in screens call while they build tool bars, open dialogs and load data.
 * The deferred load is the one piece that holds state: a watcher parented to the screen listens
 * for its show event and its SnapIn's context signal, and both paths meet in one check that queues
 * the work once. The dataset helpers act directly on the caller's dataset and keep nothing.
 */
#include "snapinsupport.h"

#include "adapters/changelog.h"
#include "core/errors.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace qel {

namespace {

// Queues its work once the widget it watches has been shown and its SnapIn holds a
// context, whichever comes last, then goes.
class FirstShowWatcher : public QObject {
public:
    // The SnapIn is looked up only here, so it must already be a child of the screen; one added
    // later counts as absent and its context is not waited for.
    FirstShowWatcher(QWidget& screen, std::function<void()> work)
        : QObject(&screen), m_screen(screen), m_work(std::move(work)),
          m_snapIn(screen.findChild<TQELCSnapIn*>(QStringLiteral("SnapIn"))) {
        screen.installEventFilter(this);
        if (m_snapIn)
            connect(m_snapIn, &TQELCSnapIn::OnContextChange, this, &FirstShowWatcher::tryStart);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            m_shown = true;
            tryStart();
        }
        return false;
    }

private:
    void tryStart() {
        // Both triggers land here. A second context set before the deferred delete runs is stopped
        // by m_started, as m_work has been moved away by then.
        if (!m_shown || m_started || (m_snapIn && m_snapIn->Context().isEmpty()))
            return;
        m_started = true;
        // The screen is the timer's context, so the work is dropped if the screen dies first, and
        // it no longer depends on this watcher.
        QTimer::singleShot(0, &m_screen, std::move(m_work));
        // Deferred because the call comes from inside this object's own event filter or slot.
        deleteLater();
    }

    QWidget& m_screen;
    std::function<void()> m_work;
    TQELCSnapIn* const m_snapIn;
    bool m_shown = false;
    bool m_started = false;
};

} // namespace

void loadOnFirstShow(QWidget& screen, std::function<void()> load) {
    new FirstShowWatcher(screen, std::move(load));
}

QWidget* addActionButton(QToolBar& bar, QAction* action, const char* buttonName) {
    // Without an icon text of its own, Qt derives the button's text from the caption with '&' and
    // "..." stripped.
    action->setIconText(action->text());
    bar.addAction(action);
    QWidget* const button = bar.widgetForAction(action);
    button->setObjectName(QString::fromLatin1(buttonName));
    return button;
}

QToolButton* addPlainButton(QToolBar& bar, const char* buttonName, const QString& text) {
    auto* const button = new QToolButton(&bar);
    button->setObjectName(QString::fromLatin1(buttonName));
    button->setText(text);
    bar.addWidget(button);
    return button;
}

QString propertyDialogTitle(DataSetState state, const QString& subject) {
    switch (state) {
    case DataSetState::Insert:
        return QStringLiteral("新建") + subject;
    case DataSetState::Edit:
        return QStringLiteral("编辑") + subject;
    default:
        return QStringLiteral("查看") + subject;
    }
}

void centreOnScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

FieldDef dataField(const char* name, FieldType type, int size, const char* label, bool required) {
    FieldDef def;
    def.name = QString::fromLatin1(name);
    def.type = type;
    def.size = size;
    def.displayLabel = QString::fromUtf8(label);
    def.required = required;
    return def;
}

bool scopeMayChange(const TQELContext& context, const QString& ownerGroup) {
    if (context.SeesWholeNode())
        return true;
    return context.Scope() == DataScope::Group && context.GroupCode == ownerGroup;
}

void emptyDataSet(ClientDataSet& dataSet) {
    if (!dataSet.Active())
        return;
    dataSet.Cancel();
    dataSet.First();
    while (!dataSet.IsEmpty())
        dataSet.Delete();
    // Without this the deletions would stay in the change log and count as changes.
    dataSet.MergeChangeLog();
}

bool requiredFieldsFilled(ClientDataSet& dataSet) {
    if (const auto empty = firstEmptyRequiredField(dataSet)) {
        ShowPromptMessage(QStringLiteral("\"%1\"不能为空!").arg(empty->DisplayLabel()),
                          texts::kPromptTitle);
        return false;
    }
    return true;
}

} // namespace qel

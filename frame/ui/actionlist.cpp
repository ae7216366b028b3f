#include "actionlist.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

namespace qel {

Action::Action(const QString& caption, QObject* parent) : QAction(caption, parent) {
    connect(this, &QAction::triggered, this, [this] { execute(); });
    // The tool tip follows the caption, the shortcut and the state.
    connect(this, &QAction::changed, this, &Action::refreshToolTip);
    refreshToolTip();
}

void Action::update() {
    if (m_onUpdate)
        m_onUpdate(*this);
}

void Action::setEnabledOr(bool enabled, const QString& whyNot) {
    m_whyNot = enabled ? QString() : whyNot;
    setEnabled(enabled);
    refreshToolTip();
}

QString Action::unavailableText() const {
    return isEnabled() || m_whyNot.isEmpty() ? QString() : QStringLiteral("不可用: ") + m_whyNot;
}

// The caption, the shortcut in brackets, and while disabled the reason on a line
// of its own.
void Action::refreshToolTip() {
    if (m_refreshing)
        return;
    m_refreshing = true;
    QString tip = text().trimmed();
    if (!shortcut().isEmpty())
        tip += QStringLiteral(" (%1)").arg(shortcut().toString(QKeySequence::NativeText));
    if (const QString unavailable = unavailableText(); !unavailable.isEmpty())
        tip += QLatin1Char('\n') + unavailable;
    if (toolTip() != tip)
        setToolTip(tip);
    m_refreshing = false;
}

bool Action::execute() {
    update();
    if (!isEnabled() || !m_onExecute || m_executing)
        return false;
    // A handler that opens a modal dialog runs the event loop; a second click
    // meanwhile must not run it again.
    m_executing = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_executing};
    m_onExecute(*this);
    return true;
}

void Action::bind(QAbstractButton* button) {
    auto sync = [this, button] {
        button->setText(text());
        button->setEnabled(isEnabled());
        if (!button->isWindow()) // a button not yet placed must not pop up on its own
            button->setVisible(isVisible());
        button->setToolTip(toolTip() == text() ? QString() : toolTip());
        if (isCheckable()) {
            button->setCheckable(true);
            button->setChecked(isChecked());
        }
    };
    sync();
    connect(this, &QAction::changed, button, sync);
    connect(button, &QAbstractButton::clicked, this, [this] { trigger(); });
    button->addAction(this);
}

// --- ActionList --------------------------------------------------------------

ActionList::ActionList(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("ActionList"));
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &ActionList::runIdleUpdate);
    m_heartbeat.setInterval(m_intervalMs);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] {
        if (m_sinceLastUpdate.elapsed() >= m_intervalMs)
            runIdleUpdate();
    });
    m_sinceLastUpdate.start();
    setIdleUpdates(true);
}

ActionList::~ActionList() {
    disconnect(m_dispatcherConnection);
}

Action* ActionList::add(const QString& name, const QString& caption, const QKeySequence& shortcut) {
    auto* a = new Action(caption, this);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    m_actions.append(a);
    return a;
}

Action* ActionList::action(const QString& name) const {
    for (Action* a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void ActionList::updateAll() {
    for (Action* a : m_actions)
        a->update();
    m_sinceLastUpdate.restart();
}

void ActionList::setMinimumIntervalMs(int ms) {
    m_intervalMs = qMax(1, ms);
    m_heartbeat.setInterval(m_intervalMs);
}

void ActionList::setIdleUpdates(bool on) {
    disconnect(m_dispatcherConnection);
    m_dispatcherConnection = {};
    m_idleTimer.stop();
    m_heartbeat.stop();
    if (!on)
        return;
    m_heartbeat.start();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (dispatcher)
        m_dispatcherConnection = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                                         &ActionList::aboutToBlock);
}

void ActionList::aboutToBlock() {
    // The loop goes idle right after our own update ran: nothing new happened
    // since, so do not wake it again.
    if (m_updatedSinceBlock) {
        m_updatedSinceBlock = false;
        return;
    }
    if (m_idleTimer.isActive())
        return;
    const qint64 wait = qMax<qint64>(0, m_intervalMs - m_sinceLastUpdate.elapsed());
    m_idleTimer.start(int(wait));
}

void ActionList::runIdleUpdate() {
    updateAll();
    m_updatedSinceBlock = true;
    emit idleUpdated();
}

} // namespace qel

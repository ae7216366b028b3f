#pragma once

#include <functional>
#include <QAction>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QList>
#include <QTimer>

class QAbstractButton;

namespace qel {

// An action as the forms use it: a QAction with an execute handler and an update
// handler that sets its enabled and visible state. Controls bound to it follow
// its caption and state: push buttons and check boxes through bind(), tool
// buttons through QToolButton::setDefaultAction, menu entries through
// QMenu::addAction.
class Action : public QAction {
    Q_OBJECT
public:
    using Handler = std::function<void(Action&)>;

    explicit Action(const QString& caption, QObject* parent = nullptr);

    void setOnExecute(Handler handler) { m_onExecute = std::move(handler); }
    void setOnUpdate(Handler handler) { m_onUpdate = std::move(handler); }
    bool hasUpdateHandler() const { return bool(m_onUpdate); }

    // Runs the update handler (if any).
    void update();
    // Brings the state up to date, then runs the execute handler if the action is
    // enabled. Returns whether it ran. triggered() (click, shortcut, menu) ends here.
    bool execute();

    // A push button or check box that shows the caption and state and triggers the
    // action when clicked. The action's shortcut works in the button's window.
    void bind(QAbstractButton* button);

    // Enables the action, or disables it and says why in its tool tip ("没有选中订单").
    // Every tool tip names the action's shortcut, so a clerk learns the keys.
    void setEnabledOr(bool enabled, const QString& whyNot);
    // The reason the tool tip gives while disabled; empty when enabled or none given.
    const QString& whyNot() const { return m_whyNot; }
    // That reason as the tool tip words it ("不可用: …"); empty while enabled or none given.
    QString unavailableText() const;

private:
    void refreshToolTip();

    Handler m_onExecute;
    Handler m_onUpdate;
    bool m_executing = false;
    QString m_whyNot;
    bool m_refreshing = false;
};

// The actions of a form or data module. Every update handler runs when the
// application goes idle (the event loop is about to wait), at most once per
// interval so that an update that itself causes events does not keep the CPU busy.
// A slow heartbeat of the same interval also runs them where the loop never
// waits (processEvents loops such as QTest::qWait).
class ActionList : public QObject {
    Q_OBJECT
public:
    explicit ActionList(QObject* parent = nullptr);
    ~ActionList() override;

    // A new action owned by the list, with an objectName for tests and lookups.
    Action* add(const QString& name, const QString& caption,
                const QKeySequence& shortcut = QKeySequence());
    Action* action(const QString& name) const;
    const QList<Action*>& actions() const { return m_actions; }

    // Runs every update handler now.
    void updateAll();

    int minimumIntervalMs() const { return m_intervalMs; }
    void setMinimumIntervalMs(int ms);
    // Idle updates on (default) or off.
    void setIdleUpdates(bool on);

signals:
    // The update handlers ran because the application went idle (or on the heartbeat).
    void idleUpdated();

private:
    void aboutToBlock();
    void runIdleUpdate();

    QList<Action*> m_actions;
    QTimer m_idleTimer;
    QTimer m_heartbeat;
    QElapsedTimer m_sinceLastUpdate;
    int m_intervalMs = 100;
    bool m_updatedSinceBlock = false;
    QMetaObject::Connection m_dispatcherConnection;
};

} // namespace qel

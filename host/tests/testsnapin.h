#pragma once

#include "ui/snapinplugin.h"

#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace qel {
class ActionList;
class TQELCSnapIn;
} // namespace qel

// The smallest snap-in: shows who is logged in, keeps every context it was given
// (property "receivedContexts") and has one action, enabled only with a user in
// the context, that greets the user in a prompt box. A context of the user "fails"
// makes the hand-over throw, as a data module whose first load fails would. The
// context it held when first shown is kept too ("contextAtFirstShow").
class TUIHostTest : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList receivedContexts MEMBER m_received)
    Q_PROPERTY(QString contextAtFirstShow MEMBER m_atFirstShow)
public:
    explicit TUIHostTest(QWidget* parent);

    qel::TQELCSnapIn* SnapIn;
    qel::ActionList* ActionList;
    QLabel* lblUser;
    QPushButton* btnHello;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SnapInContextChange(qel::TQELCSnapIn* sender);
    QString m_context;
    QStringList m_received;
    QString m_atFirstShow;
    bool m_shown = false;
};

class HostTestPlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "testsnapin.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

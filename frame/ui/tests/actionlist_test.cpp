#include "ui/actionlist.h"

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace qel;

namespace {
// Runs the event loop the way the application does, so that it goes idle.
void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

TEST(ActionList, BoundControlsFollowTheUpdateHandler) {
    ActionList list;
    list.setIdleUpdates(false);
    bool allowed = false;
    int executed = 0;
    Action* save = list.add(QStringLiteral("actSave"), QStringLiteral("保存"),
                            QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setOnUpdate([&](Action& a) { a.setEnabled(allowed); });
    save->setOnExecute([&](Action&) { ++executed; });
    Action* hidden = list.add(QStringLiteral("actHidden"), QStringLiteral("隐藏"));
    hidden->setOnUpdate([&](Action& a) { a.setVisible(allowed); });

    QWidget window;
    auto* button = new QPushButton(&window);
    auto* toolButton = new QToolButton(&window);
    auto* hiddenButton = new QPushButton(&window);
    save->bind(button);
    toolButton->setDefaultAction(save);
    hidden->bind(hiddenButton);
    QMenu menu;
    menu.addAction(save);
    window.show();

    list.updateAll();
    EXPECT_EQ(button->text(), QStringLiteral("保存"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(toolButton->isEnabled());
    EXPECT_FALSE(menu.actions().first()->isEnabled());
    EXPECT_FALSE(hiddenButton->isVisible());
    button->click();
    EXPECT_EQ(executed, 0);

    allowed = true;
    list.updateAll();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(toolButton->isEnabled());
    EXPECT_TRUE(hiddenButton->isVisible());
    button->click();
    toolButton->click();
    EXPECT_EQ(executed, 2);

    save->setText(QStringLiteral("另存"));
    EXPECT_EQ(button->text(), QStringLiteral("另存"));
    EXPECT_EQ(list.action(QStringLiteral("actSave")), save);
}

TEST(ActionList, ExecuteChecksTheStateFirst) {
    // A state gone stale since the last idle update must not let the handler run.
    ActionList list;
    list.setIdleUpdates(false);
    bool allowed = true;
    int executed = 0;
    Action* a = list.add(QStringLiteral("actDelete"), QStringLiteral("删除"));
    a->setOnUpdate([&](Action& self) { self.setEnabled(allowed); });
    a->setOnExecute([&](Action&) { ++executed; });
    list.updateAll();
    allowed = false;
    EXPECT_FALSE(a->execute());
    EXPECT_EQ(executed, 0);
    allowed = true;
    EXPECT_TRUE(a->execute()); // brings the state up to date by itself
    EXPECT_EQ(executed, 1);
    a->trigger(); // what a click or shortcut ends in
    EXPECT_EQ(executed, 2);
}

TEST(ActionList, UpdateHandlersRunWhenTheApplicationGoesIdle) {
    ActionList list;
    list.setMinimumIntervalMs(20);
    int updates = 0;
    QString state = QStringLiteral("a");
    Action* a = list.add(QStringLiteral("actOne"), QStringLiteral("一"));
    a->setOnUpdate([&](Action& self) {
        ++updates;
        self.setEnabled(state == QStringLiteral("b"));
    });

    // The spy's wait runs the event loop until it has gone idle and the handlers ran.
    QSignalSpy idle(&list, &ActionList::idleUpdated);
    ASSERT_TRUE(idle.wait(10000));
    EXPECT_GE(updates, 1);
    EXPECT_FALSE(a->isEnabled());

    state = QStringLiteral("b");
    QTimer::singleShot(10, [] {}); // some activity, as a keystroke would be
    ASSERT_TRUE(idle.wait(10000));
    EXPECT_TRUE(a->isEnabled());

    // Loops that never wait (QTest::qWaitFor) still see the handlers run.
    state = QStringLiteral("c");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !a->isEnabled(); }, 10000));

    // A quiet application does not keep calling the handlers more than the
    // interval allows.
    const int before = updates;
    runEventLoopFor(400);
    EXPECT_LE(updates - before, 400 / 20 + 2);
}

// A disabled action says why in its tool tip, on its tool button too; the shortcut is
// always named, and the reason goes once the action is enabled again.
TEST(ActionList, TheToolTipNamesTheShortcutAndWhyTheActionIsOff) {
    ActionList list;
    list.setIdleUpdates(false);
    bool selected = false;
    Action* take =
        list.add(QStringLiteral("actTake"), QStringLiteral(" 取票 "), QKeySequence(Qt::Key_F5));
    take->setOnUpdate([&](Action& a) { a.setEnabledOr(selected, QStringLiteral("没有选中订单")); });
    QToolButton button;
    button.setDefaultAction(take);

    list.updateAll();
    EXPECT_FALSE(take->isEnabled());
    EXPECT_EQ(take->toolTip(), QStringLiteral("取票 (F5)\n不可用: 没有选中订单"));
    EXPECT_EQ(button.toolTip(), take->toolTip());

    selected = true;
    list.updateAll();
    EXPECT_TRUE(take->isEnabled());
    EXPECT_EQ(take->toolTip(), QStringLiteral("取票 (F5)"));
    EXPECT_TRUE(take->whyNot().isEmpty());

    take->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_EQ(take->toolTip(), QStringLiteral("取票 (Ctrl+T)"));
}

#include "ui/snapinsupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QWidget>

using namespace qel;

// The host shows a screen and hands it the context in the same turn: the load
// must wait for the event loop, and a screen hidden and shown again loads no more.
TEST(SnapInSupport, TheFirstShowLoadsOnceAfterTheContextCouldBeHandedOver) {
    QWidget screen;
    int loads = 0;
    loadOnFirstShow(screen, [&] { ++loads; });
    QApplication::processEvents();
    EXPECT_EQ(loads, 0) << "not before the screen is shown";

    screen.show();
    EXPECT_EQ(loads, 0) << "queued, not run inside show()";
    QApplication::processEvents();
    EXPECT_EQ(loads, 1);

    screen.hide();
    screen.show();
    QApplication::processEvents();
    EXPECT_EQ(loads, 1);
}

TEST(SnapInSupport, NoLoadForAScreenGoneBeforeTheQueuedCall) {
    int loads = 0;
    {
        QWidget screen;
        loadOnFirstShow(screen, [&] { ++loads; });
        screen.show();
    }
    QApplication::processEvents();
    EXPECT_EQ(loads, 0);
}

#include "core/errors.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QWidget>
#include <stdexcept>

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

// Our own errors, the library's and anything else thrown all end in the same box.
TEST(ErrorFunnel, EveryThrownKindIsShownInTheErrorBoxAndReportedAsFailed) {
    struct Case {
        const char* name;
        std::function<void()> work;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"Error", [] { throw Error(QStringLiteral("数据库连接已断开")); }, "数据库连接已断开"},
        {"DatabaseError", [] { throw DatabaseError(QStringLiteral("表不存在")); }, "表不存在"},
        {"std::exception", [] { throw std::out_of_range("index 7"); }, "index 7"},
        {"not an exception", [] { throw 42; }, "系统错误，请重新操作！"},
    };
    for (const Case& c : cases) {
        MessageRecorder messages;
        EXPECT_FALSE(runShowingErrors(c.work)) << c.name;
        using Message = RecordingMessageSink::Message;
        const QList<Message> shown = {{MessageKind::Error, QString::fromUtf8(c.shown), "错误"}};
        EXPECT_EQ(messages.messages(), shown) << c.name;
    }
    MessageRecorder messages;
    EXPECT_TRUE(runShowingErrors([] {}));
    EXPECT_TRUE(messages.isEmpty());
}

// A screen with a SnapIn loads only with the login, whether the host hands it over
// before the first show or after it; once either way.
TEST(SnapInSupport, TheFirstLoadWaitsForTheContextInEitherOrder) {
    for (const bool contextFirst : {true, false}) {
        SCOPED_TRACE(contextFirst ? "context, then show" : "show, then context");
        QWidget screen;
        auto* snapIn = new TQELCSnapIn(&screen);
        QStringList loadedWith;
        loadOnFirstShow(screen, [&] { loadedWith << snapIn->Context(); });
        if (contextFirst)
            snapIn->SetContext(QStringLiteral("login"));
        QApplication::processEvents();
        screen.show();
        QApplication::processEvents();
        if (!contextFirst) {
            EXPECT_TRUE(loadedWith.isEmpty()) << "not without the login";
            snapIn->SetContext(QStringLiteral("login"));
            QApplication::processEvents();
        }
        snapIn->SetContext(QStringLiteral("login again"));
        screen.hide();
        screen.show();
        QApplication::processEvents();
        EXPECT_EQ(loadedWith, QStringList{QStringLiteral("login")});
    }
}

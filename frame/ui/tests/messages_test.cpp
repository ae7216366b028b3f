/*
 * Checks where the message functions send their boxes. With a sink installed, each call is
 * recorded and a confirmation is answered from queued answers or a default; with none, a real
 * QMessageBox opens and a queued click answers it. Sinks are installed by scope, so the end of a
 * scope brings the previous one back.
 */
#include "ui/qeldialog.h"
#include "ui/recordingmessagesink.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

using namespace qel;

TEST(MessageSink, RecordsEveryBoxAndAnswersFromTheScript) {
    // The constructor argument is the fallback answer. The queued Yes is used first, so the two
    // confirmations below get Yes, then No.
    RecordingMessageSink sink(kMessageNo);
    ScopedMessageSink installed(sink);
    sink.queueAnswer(kMessageYes);

    ShowPromptMessage(QStringLiteral("保存成功"), QStringLiteral("提示信息"));
    ShowWarningMessage(QStringLiteral("请输入名称"), QStringLiteral("警告"));
    ShowErrorMessage(QStringLiteral("删除失败"), QStringLiteral("错误"));
    EXPECT_EQ(ShowConfirmMessage(QStringLiteral("确定删除吗?"), QStringLiteral("请确认")),
              kMessageYes);
    EXPECT_EQ(ShowConfirmMessage(QStringLiteral("再次确认?"), QStringLiteral("请确认")),
              kMessageNo); // script used up: the default answer

    ASSERT_EQ(sink.messages().size(), 5);
    const MessageKind kinds[] = {MessageKind::Prompt, MessageKind::Warning, MessageKind::Error,
                                 MessageKind::Confirm, MessageKind::Confirm};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sink.messages()[i].kind, kinds[i]) << i;
    EXPECT_EQ(sink.messages()[1].text, QStringLiteral("请输入名称"));
    EXPECT_EQ(sink.messages()[1].title, QStringLiteral("警告"));
    // The text is matched by part, and the kind must match too: the word occurs in an error and a
    // confirmation, but not in the prompt.
    EXPECT_TRUE(sink.contains(MessageKind::Error, QStringLiteral("删除")));
    EXPECT_FALSE(sink.contains(MessageKind::Prompt, QStringLiteral("删除")));
    EXPECT_EQ(sink.messagesOf(MessageKind::Confirm).size(), 2);
}

TEST(MessageSink, ScopesNestAndRestoreThePreviousSink) {
    MessageRecorder outer;
    {
        MessageRecorder inner(kMessageNo);
        ShowErrorMessage(QStringLiteral("inner"), QStringLiteral("错误"));
        EXPECT_EQ(ShowConfirmMessage(QStringLiteral("q"), QStringLiteral("请确认")), kMessageNo);
        EXPECT_EQ(inner.messages().size(), 2);
    }
    // One message in the outer recorder shows that the two sent to the inner one did not reach it
    // as well.
    ShowErrorMessage(QStringLiteral("outer"), QStringLiteral("错误"));
    ASSERT_EQ(outer.messages().size(), 1);
    EXPECT_EQ(outer.messages()[0].text, QStringLiteral("outer"));
}

namespace {
// Clicks the button with `role` in the message box once it is up.
void clickWhenShown(QMessageBox::StandardButton which, QString* seenTitle, QString* seenText) {
    // Must be called before the box opens, because the box blocks its caller. The zero timer fires
    // inside the box's own event loop. The pointers are copied into the lambda, so the strings
    // they point to must outlive the box.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        *seenTitle = box->windowTitle();
        *seenText = box->text();
        // The click ends the box, so its title and text are read first.
        box->button(which)->click();
    });
}
} // namespace

TEST(MessageSink, TheRealBoxAnswersSixForYesAndSevenForNo) {
    // Without a sink the functions fall through to the real message box.
    setMessageSink(nullptr);
    QString title, text;
    clickWhenShown(QMessageBox::Yes, &title, &text);
    // The answers are 6 and 7, not the values of Qt's button constants, so callers can compare
    // with plain numbers.
    EXPECT_EQ(ShowConfirmMessage(QStringLiteral("确定吗?"), QStringLiteral("请确认")), 6);
    EXPECT_EQ(title, QStringLiteral("请确认"));
    EXPECT_EQ(text, QStringLiteral("确定吗?"));

    // The timer fires once, so each box needs its own queued click; without it the call would wait
    // for a user.
    clickWhenShown(QMessageBox::No, &title, &text);
    EXPECT_EQ(ShowConfirmMessage(QStringLiteral("确定吗?"), QStringLiteral("请确认")), 7);

    clickWhenShown(QMessageBox::Ok, &title, &text);
    ShowErrorMessage(QStringLiteral("读取失败"), QStringLiteral("错误信息"));
    EXPECT_EQ(title, QStringLiteral("错误信息"));
    EXPECT_EQ(text, QStringLiteral("读取失败"));
}

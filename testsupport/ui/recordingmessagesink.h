#pragma once

#include "ui/qeldialog.h"

#include <deque>
#include <ostream>
#include <QList>
#include <QString>

namespace qel {

// A message sink for tests: keeps every box shown, in order, and answers
// confirmations from a queue of scripted answers (then the default answer).
// Install it with ScopedMessageSink, or use MessageRecorder, which installs itself.
class RecordingMessageSink : public MessageSink {
public:
    // One box as shown; boxes compare as values, so a test checks one in one line:
    //   EXPECT_EQ(messages.messages()[0], (Message{MessageKind::Error, text, title}));
    struct Message {
        MessageKind kind;
        QString text;
        QString title;
        bool operator==(const Message&) const = default;
    };

    explicit RecordingMessageSink(int defaultAnswer = kMessageYes)
        : m_defaultAnswer(defaultAnswer) {}

    void show(MessageKind kind, const QString& text, const QString& title) override;
    int confirm(const QString& text, const QString& title) override;

    void queueAnswer(int answer) { m_answers.push_back(answer); }
    void setDefaultAnswer(int answer) { m_defaultAnswer = answer; }
    int pendingAnswers() const { return int(m_answers.size()); }

    const QList<Message>& messages() const { return m_messages; }
    QList<Message> messagesOf(MessageKind kind) const;
    bool contains(MessageKind kind, const QString& textPart) const;
    bool isEmpty() const { return m_messages.isEmpty(); }
    void clear() { m_messages.clear(); }

private:
    QList<Message> m_messages;
    std::deque<int> m_answers;
    int m_defaultAnswer;
};

// How GoogleTest prints a box that differs from the one expected.
void PrintTo(const RecordingMessageSink::Message& message, std::ostream* out);

// Records into a RecordingMessageSink it owns, installed for its lifetime.
class MessageRecorder : public RecordingMessageSink {
public:
    explicit MessageRecorder(int defaultAnswer = kMessageYes)
        : RecordingMessageSink(defaultAnswer), m_scope(*this) {}

private:
    ScopedMessageSink m_scope;
};

} // namespace qel

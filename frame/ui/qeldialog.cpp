#include "qeldialog.h"
#include "recordingmessagesink.h"

#include <QApplication>
#include <QMessageBox>

namespace qel {

namespace {

QWidget* dialogParent() {
    return QApplication::activeWindow();
}

class MessageBoxSink : public MessageSink {
public:
    void show(MessageKind kind, const QString& text, const QString& title) override {
        switch (kind) {
        case MessageKind::Warning:
            QMessageBox::warning(dialogParent(), title, text);
            break;
        case MessageKind::Error:
            QMessageBox::critical(dialogParent(), title, text);
            break;
        default:
            QMessageBox::information(dialogParent(), title, text);
            break;
        }
    }
    int confirm(const QString& text, const QString& title) override {
        const auto answer = QMessageBox::question(
            dialogParent(), title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        return answer == QMessageBox::Yes ? kMessageYes : kMessageNo;
    }
};

MessageBoxSink& messageBoxSink() {
    static MessageBoxSink sink;
    return sink;
}

MessageSink* g_sink = nullptr;

} // namespace

MessageSink& messageSink() {
    return g_sink ? *g_sink : messageBoxSink();
}

MessageSink* setMessageSink(MessageSink* sink) {
    MessageSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

void ShowPromptMessage(const QString& text, const QString& title) {
    messageSink().show(MessageKind::Prompt, text, title);
}

void ShowWarningMessage(const QString& text, const QString& title) {
    messageSink().show(MessageKind::Warning, text, title);
}

void ShowErrorMessage(const QString& text, const QString& title) {
    messageSink().show(MessageKind::Error, text, title);
}

int ShowConfirmMessage(const QString& text, const QString& title) {
    return messageSink().confirm(text, title);
}

// --- RecordingMessageSink ----------------------------------------------------

void RecordingMessageSink::show(MessageKind kind, const QString& text, const QString& title) {
    m_messages.append({kind, text, title});
}

int RecordingMessageSink::confirm(const QString& text, const QString& title) {
    m_messages.append({MessageKind::Confirm, text, title});
    if (m_answers.empty())
        return m_defaultAnswer;
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

QList<RecordingMessageSink::Message> RecordingMessageSink::messagesOf(MessageKind kind) const {
    QList<Message> result;
    for (const Message& m : m_messages)
        if (m.kind == kind)
            result.append(m);
    return result;
}

bool RecordingMessageSink::contains(MessageKind kind, const QString& textPart) const {
    for (const Message& m : m_messages)
        if (m.kind == kind && m.text.contains(textPart))
            return true;
    return false;
}

} // namespace qel

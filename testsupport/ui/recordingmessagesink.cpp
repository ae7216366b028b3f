/*
 * Appends each message box to one list instead of opening a window, and takes the answers to
 * confirmations from a queue. show and confirm write to the same list, so it keeps the order of
 * calls across both, and the queries only read it.
 */
#include "ui/recordingmessagesink.h"

namespace qel {

void RecordingMessageSink::show(MessageKind kind, const QString& text, const QString& title) {
    m_messages.append({kind, text, title});
}

int RecordingMessageSink::confirm(const QString& text, const QString& title) {
    m_messages.append({MessageKind::Confirm, text, title});
    // Tested first because front() on an empty deque is undefined. With two answers queued, the
    // third call gets the default.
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

void PrintTo(const RecordingMessageSink::Message& message, std::ostream* out) {
    // The kind's integer value is the index, so these names must follow the order of the
    // MessageKind enumerators.
    static const char* const kinds[] = {"Prompt", "Warning", "Error", "Confirm"};
    *out << kinds[int(message.kind)] << " [" << message.title.toStdString() << "] "
         << message.text.toStdString();
}

} // namespace qel

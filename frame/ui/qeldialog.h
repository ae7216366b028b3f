#pragma once

#include <memory>
#include <QString>

namespace qel {

// The four message boxes of the system: text first, title second. They go
// through one replaceable sink, so that tests record them and script the answers
// instead of blocking on a modal box.
enum class MessageKind { Prompt, Warning, Error, Confirm };

inline constexpr int kMessageYes = 6;
inline constexpr int kMessageNo = 7;

void ShowPromptMessage(const QString& text, const QString& title);
void ShowWarningMessage(const QString& text, const QString& title);
void ShowErrorMessage(const QString& text, const QString& title);
// 6 (Yes) or 7 (No).
int ShowConfirmMessage(const QString& text, const QString& title);

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(MessageKind kind, const QString& text, const QString& title) = 0;
    virtual int confirm(const QString& text, const QString& title) = 0;
};

// The sink in use (the QMessageBox one unless replaced). The sink is not owned:
// whoever installs it keeps it alive until the previous one is back.
MessageSink& messageSink();
MessageSink*
setMessageSink(MessageSink* sink); // nullptr: the QMessageBox sink; returns the previous

// Installs a sink for its lifetime.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink& sink) : m_previous(setMessageSink(&sink)) {}
    ~ScopedMessageSink() { setMessageSink(m_previous); }
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink* m_previous;
};

} // namespace qel

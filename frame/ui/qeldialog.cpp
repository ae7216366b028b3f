/*
 * Sends the message functions through one replaceable sink and falls back to QMessageBox when none
 * is set. The Show functions ask messageSink() anew at each call, so a newly installed sink takes
 * effect at once.
 */
#include "qeldialog.h"

#include <QApplication>
#include <QMessageBox>

namespace qel {

namespace {

// Null when no window of the program is active; the box then has no parent.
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
        // Prompt ends up here. Questions do not come this way but through confirm().
        default:
            QMessageBox::information(dialogParent(), title, text);
            break;
        }
    }
    int confirm(const QString& text, const QString& title) override {
        // No is the default button, so a hasty Enter does not confirm. An answer other than Yes
        // gives 7.
        const auto answer = QMessageBox::question(
            dialogParent(), title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        return answer == QMessageBox::Yes ? kMessageYes : kMessageNo;
    }
};

MessageBoxSink& messageBoxSink() {
    static MessageBoxSink sink;
    return sink;
}

// Null stands for the QMessageBox sink.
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

} // namespace qel

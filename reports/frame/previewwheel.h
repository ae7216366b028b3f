#pragma once

#include <functional>
#include <QObject>

class QWidget;

namespace qel {

class TVShowReport;

// The wheel over a report form, and over the pages of its embedded preview, goes
// through the form's wheel handlers, so that Ctrl scrolls sideways over the pages
// too: a notch towards the user calls `wheelDown`, one away `wheelUp`; what they
// return tells whether the event was handled. An event without a notch is left alone.
// Lives as a child of the form.
class PreviewWheelRouter : public QObject {
public:
    using Handler = std::function<bool(Qt::KeyboardModifiers)>;
    PreviewWheelRouter(QWidget& form, TVShowReport& preview, Handler wheelDown, Handler wheelUp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_wheelDown;
    Handler m_wheelUp;
};

// One wheel notch on the preview: it scrolls by its wheel step, sideways with Ctrl
// held; `direction` +1 goes down (right), -1 up (left).
void scrollPreviewByNotch(TVShowReport& preview, Qt::KeyboardModifiers shift, int direction);

} // namespace qel

/*
 * Routes wheel turns over a report form and its preview pages to one of two handlers by direction,
 * and scrolls the preview by one wheel step.
 */
#include "previewwheel.h"

#include "vshowreport.h"

#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace qel {

PreviewWheelRouter::PreviewWheelRouter(QWidget& form, TVShowReport& preview, Handler wheelDown,
                                       Handler wheelUp)
    : QObject(&form), m_wheelDown(std::move(wheelDown)), m_wheelUp(std::move(wheelUp)) {
    form.installEventFilter(this);
    // Over the pages Qt delivers the wheel to the viewport first, so the form's filter alone would
    // come too late.
    preview.PageView()->viewport()->installEventFilter(this);
}

bool PreviewWheelRouter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint angle = wheel->angleDelta();
    // A sideways turn has y 0, so x decides; y = -120 calls m_wheelDown.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return false;
    const bool handled =
        delta < 0 ? m_wheelDown(wheel->modifiers()) : m_wheelUp(wheel->modifiers());
    wheel->setAccepted(handled);
    return handled;
}

void scrollPreviewByNotch(TVShowReport& preview, Qt::KeyboardModifiers shift, int direction) {
    const int step = preview.GetWheelInc(shift);
    QScrollBar* bar =
        (shift & Qt::ControlModifier) ? preview.HorzScrollBar() : preview.VertScrollBar();
    // setValue clamps to the bar's range, so the ends need no check.
    bar->setValue(bar->value() + direction * step);
}

} // namespace qel

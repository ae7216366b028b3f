/*
 * Pushes a wait cursor when a guard is created, pops it when the guard dies and counts live
 * guards.
 */
#include "hourglasscursor.h"

#include <QApplication>
#include <QCursor>

namespace qel {

namespace {
int g_depth = 0;
}

HourglassCursor::HourglassCursor()
    : m_active(qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // Without a QApplication just the count changes.
    if (m_active)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++g_depth;
}

HourglassCursor::~HourglassCursor() {
    --g_depth;
    if (m_active)
        QApplication::restoreOverrideCursor();
}

int HourglassCursor::depth() {
    return g_depth;
}

} // namespace qel

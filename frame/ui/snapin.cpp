/*
 * Stores the context text before signalling, so handlers that read it back see the new value.
 */
#include "snapin.h"

namespace qel {

TQELCSnapIn::TQELCSnapIn(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("SnapIn"));
}

void TQELCSnapIn::SetContext(const QString& context) {
    m_context = context;
    emit OnContextChange(this);
}

} // namespace qel

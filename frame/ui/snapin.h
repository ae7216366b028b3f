#pragma once

#include <QObject>
#include <QString>

namespace qel {

// The snap-in component on every main form, named "SnapIn": the host sets the
// login context through it, and each set raises OnContextChange.
class TQELCSnapIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QString Context READ Context WRITE SetContext NOTIFY OnContextChange)
public:
    explicit TQELCSnapIn(QObject* parent);

    bool Active() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    const QString& Context() const { return m_context; }
    // Sets the context and raises OnContextChange, even when the text is the same.
    void SetContext(const QString& context);

signals:
    void OnContextChange(qel::TQELCSnapIn* sender);

private:
    bool m_active = false;
    QString m_context;
};

} // namespace qel

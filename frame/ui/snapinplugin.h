#pragma once

#include <QString>
#include <QtPlugin>

class QWidget;

namespace qel {

// What a snap-in plug-in gives the host: its name (the deliverable, "merchclass"),
// the caption the host lists it under, and its main form. The form owns a
// TQELCSnapIn named "SnapIn" through which the host hands over the context; the
// host owns and frees the form.
class ISnapInPlugin {
public:
    virtual ~ISnapInPlugin() = default;
    virtual QString name() const = 0;
    virtual QString caption() const = 0;
    virtual QWidget* createMainForm(QWidget* parent) = 0;
};

} // namespace qel

#define QEL_SNAPIN_IID "com.qel.client.ISnapInPlugin/1.0"
Q_DECLARE_INTERFACE(qel::ISnapInPlugin, QEL_SNAPIN_IID)

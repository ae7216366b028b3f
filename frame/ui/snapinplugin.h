#pragma once

#include <QObject>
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

#if defined(QEL_SNAPIN_NAME) && defined(QEL_SNAPIN_CAPTION)
// The base of a plug-in entry: its name and caption are those of its JSON metadata,
// which the build (qel_add_snapin) reads and hands in, so they are written once.
class SnapInPlugin : public QObject, public ISnapInPlugin {
public:
    QString name() const override { return QString::fromUtf8(QEL_SNAPIN_NAME); }
    QString caption() const override { return QString::fromUtf8(QEL_SNAPIN_CAPTION); }
};
#endif

} // namespace qel

#define QEL_SNAPIN_IID "com.qel.client.ISnapInPlugin/1.0"
Q_DECLARE_INTERFACE(qel::ISnapInPlugin, QEL_SNAPIN_IID)

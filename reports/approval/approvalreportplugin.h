/*
 * Declares the plug-in object that tells a host the name and caption of the approval report and
 * creates its main form.
 */
#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel {

// The plug-in entry of "审批报表".
class ApprovalReportPlugin : public QObject, public ISnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "approvalreport.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QString name() const override { return QStringLiteral("approvalreport"); }
    QString caption() const override { return QStringLiteral("审批报表"); }
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel

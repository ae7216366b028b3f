#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

// The plug-in entry of "订单来源管理": the host lists it and creates its screen.
class OrderSourcePlugin : public QObject, public qel::ISnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "ordersource.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QString name() const override;
    QString caption() const override;
    QWidget* createMainForm(QWidget* parent) override;
};

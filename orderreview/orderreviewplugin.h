#pragma once

#include "ui/snapinplugin.h"

#include <QObject>

namespace qel::orderreview {

// The plug-in entry of "订单审核管理": the host lists it and creates its screen.
class OrderReviewPlugin : public qel::SnapInPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QEL_SNAPIN_IID FILE "orderreview.json")
    Q_INTERFACES(qel::ISnapInPlugin)
public:
    QWidget* createMainForm(QWidget* parent) override;
};

} // namespace qel::orderreview

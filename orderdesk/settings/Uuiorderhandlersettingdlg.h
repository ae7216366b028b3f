#pragma once

#include "Uuiorderhandlersetting.h"

#include <memory>
#include <QDialog>

namespace Ui {
class TUIOrderHandlerSetting;
}

namespace qel::orderdesk {

// "设置选项": the default order-creation window and the shipping-list printer.
// The controls are members under their own names (and object names).
class TUIOrderHandlerSetting : public QDialog {
    Q_OBJECT
public:
    struct Options {
        QString timeSection = QLatin1String(kOrderHandlerTimeSection);
        bool withPrinter = true; // the printer group and its check
    };

    explicit TUIOrderHandlerSetting(QWidget* parent = nullptr);
    explicit TUIOrderHandlerSetting(const Options& options, QWidget* parent = nullptr);
    ~TUIOrderHandlerSetting() override;

    // What the controls hold now.
    TOrderHandlerSetting GetSettings() const;

private:
    void InitializeUIElement();
    void ApplyKindVisibility();
    void cmbOrderTimeSortChange();
    void bnOKClick();
    bool SaveTimeSetting(const TOrderTimePeriodSetting& setting);

    Options m_options;
    TOrderHandlerSetting m_loaded; // as read when the dialog opened (or last saved)

    std::unique_ptr<Ui::TUIOrderHandlerSetting> ui;
};

// Opens the dialog modally; true when it closed with OK.
bool ShowOrderHandlerSettingDialog(QWidget* parent = nullptr);

} // namespace qel::orderdesk

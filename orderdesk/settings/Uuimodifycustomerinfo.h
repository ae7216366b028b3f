#pragma once

#include "Uorderhandlercommon.h"

#include <memory>
#include <QDialog>

namespace Ui {
class TUIModifyCustomerInfo;
}

namespace qel {
class Action;
class ActionList;
} // namespace qel

namespace qel::orderdesk {

// "修改顾客信息": the customer and delivery data of one order, written to the
// server and, once saved, back into the caller's record.
class TUIModifyCustomerInfo : public QDialog {
    Q_OBJECT
public:
    explicit TUIModifyCustomerInfo(TodrHOrderInfoRecord& record, QWidget* parent = nullptr);
    ~TUIModifyCustomerInfo() override;

    ActionList& Actions() const { return *m_actions; }

private:
    void FormShow();
    void cmbCertificatedTypeChange();
    // Whether anything differs from what the dialog opened with.
    bool IsModified() const;
    void act_SaveModifiedCustomerInfoExecute();
    const TCertificateTypeInfoRecord_KRV& ChosenCertificateType() const;
    TShippingWayTypeInfoRecord ChosenShippingWay() const;

    void reloadRecord();

    TodrHOrderInfoRecord& m_record;
    // The empty entry first, then the provider's types; the order's own type when
    // the provider does not list it.
    QList<TCertificateTypeInfoRecord_KRV> m_certificateTypes;
    // The provider's ways, and the order's own way when it is none of them.
    TShippingWayTypeInfoArr m_shippingWays;
    qint32 m_openedIdentTypeID = 0;
    ActionList* m_actions;
    Action* act_SaveModifiedCustomerInfo;

    std::unique_ptr<Ui::TUIModifyCustomerInfo> ui;
};

// Opens the dialog modally on `record`; true when the data were saved.
bool ShowModifyCustomerInfoDialog(TodrHOrderInfoRecord& record, QWidget* parent = nullptr);

} // namespace qel::orderdesk

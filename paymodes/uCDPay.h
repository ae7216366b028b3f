#pragma once

#include "core/context.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace qel {
class Action;
class ActionList;
class ClientDataSet;
enum class SendResult;
} // namespace qel

namespace qel::paymodes {

class TUIPayProp;

// The data module of the pay modes: the login context, the pay modes in display
// order, the node's offers of each pay mode per module, and the actions with
// their edit flows. The screen owns it; the dialog lives for one flow.
class TCDPay : public QObject {
    Q_OBJECT
public:
    explicit TCDPay(QObject* owner);
    ~TCDPay() override;

    qel::TQELContext QELContext;
    qel::ClientDataSet* const cdsPay;
    qel::ClientDataSet* const cdsPay_DisPlay;

    qel::ActionList* const QELActionList1;
    qel::Action* const actAdd;
    qel::Action* const actModifiy;
    qel::Action* const actDel;
    qel::Action* const actRetrieve;
    qel::Action* const actHelp;
    qel::Action* const actClose;
    qel::Action* const actSave;
    qel::Action* const actPassword;
    qel::Action* const actGetPay;
    qel::Action* const actGetPayDisplay;

    // The dialog of the running add or edit flow, else null.
    QPointer<TUIPayProp> UIPayProp;

    void actGetPayExecute();
    void actGetPayDisplayExecute();
    void actRetrieveExecute();
    void actAddExecute();
    void actModifiyExecute();
    void actDelExecute();
    void actSaveExecute();

    // The pay-mode code can be typed only into a new pay mode.
    void SetDataSetReadOnly(bool isNew);
    // Sends the pending pay-mode changes and, for a new or deleted pay mode, its
    // offers. `mode` is "Insert", "Edit" or "Del".
    bool SetPay(const QString& mode);
    // The required-field check, with its prompt.
    bool ValidData(QObject* sender = nullptr);

private:
    qel::SendResult sendChanges(const QString& mode);
    bool appendMissingOffers();
    void editInDialog(bool isNew);
    bool scopeMayChangePayModes() const;
    bool currentIsFixedPayMode() const;
    void load(qel::ClientDataSet* target, bool offers);
    QWidget* screen() const;

    bool m_outdated = false; // the last send found the row changed by another workstation
};

} // namespace qel::paymodes

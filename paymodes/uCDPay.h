#pragma once

#include "ui/codetablescreen.h"

#include <QPointer>

namespace qel {
enum class SendResult;
} // namespace qel

namespace qel::paymodes {

class TUIPayProp;

// The data module of the pay modes: the pay modes in display order, the node's
// offers of each pay mode per module, and the edit flows of the code-table
// actions. The dialog lives for one flow.
class TCDPay : public CodeTableModule {
    Q_OBJECT
public:
    explicit TCDPay(QObject* owner);
    ~TCDPay() override;

    qel::ClientDataSet* const cdsPay;
    qel::ClientDataSet* const cdsPay_DisPlay;

    qel::Action* const actGetPay;
    qel::Action* const actGetPayDisplay;

    // The dialog of the running add or edit flow, else null.
    QPointer<TUIPayProp> UIPayProp;

    void actGetPayExecute();
    void actGetPayDisplayExecute();
    void actRetrieveExecute() override;
    void actDelExecute() override;
    void actSaveExecute() override;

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
    void editInDialog(bool isNew) override;
    bool mayChange() const override;
    // "G", "X" and "K" are built into the order and sale screens.
    bool currentMayChange() const override;

    bool m_outdated = false; // the last send found the row changed by another workstation
};

} // namespace qel::paymodes

#pragma once

#include "ui/codetablescreen.h"

#include <QPointer>

namespace qel {
enum class SendResult;
} // namespace qel

namespace qel::merchclass {

class TUISellClassProp;

// The data module of the merchandise classes: the class list and the edit flows
// of the code-table actions. The edit dialog exists only while an add or edit flow
// runs.
class TCDSellClass : public CodeTableModule {
    Q_OBJECT
public:
    explicit TCDSellClass(QObject* owner);
    ~TCDSellClass() override;

    qel::ClientDataSet* const cdsSellClass;
    qel::Action* const actGetSellClass;

    // The dialog of the running add or edit flow, else null.
    QPointer<TUISellClassProp> UISellClassProp;

    void actGetSellClassExecute();
    void actRetrieveExecute() override;
    void actDelExecute() override;
    void actSaveExecute() override;

    // The class code can be typed only into a new class.
    void SetDataSetReadOnly(bool isNew);
    // Sends the pending changes; true when there were none or the server took them.
    bool SetSellClass();
    // The required-field check, with its prompt.
    bool ValidData(QObject* sender = nullptr);

private:
    qel::SendResult sendChanges();
    void editInDialog(bool isNew) override;
    bool mayChange() const override;
};

} // namespace qel::merchclass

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

namespace qel::merchclass {

class TUISellClassProp;

// The data module of the merchandise classes: the login context, the class list
// and the actions with their edit flows. The screen owns it; the edit dialog
// exists only while an add or edit flow runs.
class TCDSellClass : public QObject {
    Q_OBJECT
public:
    explicit TCDSellClass(QObject* owner);
    ~TCDSellClass() override;

    qel::TQELContext QELContext;
    qel::ClientDataSet* const cdsSellClass;

    qel::ActionList* const QELActionList1;
    qel::Action* const actAdd;
    qel::Action* const actModifiy;
    qel::Action* const actDel;
    qel::Action* const actRetrieve;
    qel::Action* const actHelp;
    qel::Action* const actClose;
    qel::Action* const actSave;
    qel::Action* const actPassword;
    qel::Action* const actGetSellClass;

    // The dialog of the running add or edit flow, else null.
    QPointer<TUISellClassProp> UISellClassProp;

    void actGetSellClassExecute();
    void actRetrieveExecute();
    void actAddExecute();
    void actModifiyExecute();
    void actDelExecute();
    void actSaveExecute();

    // The class code can be typed only into a new class.
    void SetDataSetReadOnly(bool isNew);
    // Sends the pending changes; true when there were none or the server took them.
    bool SetSellClass();
    // The required-field check, with its prompt.
    bool ValidData(QObject* sender = nullptr);

private:
    qel::SendResult sendChanges();
    void editInDialog(bool isNew);
    bool scopeMayChangeClasses() const;
    QWidget* screen() const;
};

} // namespace qel::merchclass

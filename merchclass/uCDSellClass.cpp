/*
 * Loads the list of merchandise classes from the server, lets the clerk add, edit or delete one
 * locally, and sends the pending changes back. The shared state is cdsSellClass: a load fills it,
 * the edit dialog works on its current row, and its change log holds what the server has not taken
 * yet. Saving and deleting both end in sendChanges, which passes the delta to TCASell and merges
 * the log once the adapter accepts it. The login context QELContext supplies the node, user and
 * owner codes stamped on a new class.
 */
#include "uCDSellClass.h"

#include "adapters/changelog.h"
#include "adapters/tcasell.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "ui/actionlist.h"
#include "ui/codetableflow.h"
#include "ui/snapinsupport.h"
#include "uUISellClassProp.h"

#include <QDateTime>

namespace qel::merchclass {

namespace {

// The persistent fields of the class list: labels, required flags and
// visibility are kept whenever the server's packet replaces the rows.
QList<FieldDef> sellClassFields() {
    QList<FieldDef> fields = {
        dataField("NODECODE", FieldType::String, 2, "", true),
        dataField("SELLCLASSCODE", FieldType::String, 4, "种类编号", true),
        dataField("CNAME", FieldType::String, 20, "名称(中文)", true),
        dataField("ENAME", FieldType::String, 20, "名称(英文)", false),
        dataField("CREATEUSER", FieldType::String, 8, "创建人", false),
        dataField("CREATETIME", FieldType::DateTime, 0, "创建时间", false),
        dataField("DESCRIPTION", FieldType::String, 255, "描述", false),
        dataField("OWNERCODE", FieldType::String, 5, "", false),
    };
    // Index 0 relies on NODECODE being listed first. The field is required yet hidden, so the
    // clerk cannot type it and editInDialog has to fill it.
    fields[0].visible = false;
    return fields;
}

} // namespace

TCDSellClass::TCDSellClass(QObject* owner)
    : CodeTableModule(owner, QStringLiteral("CDSellClass")), cdsSellClass(new ClientDataSet(this)),
      actGetSellClass(
          QELActionList1->add(QStringLiteral("actGetSellClass"), QStringLiteral("卖品种类"))) {
    cdsSellClass->setObjectName(QStringLiteral("cdsSellClass"));
    // Define the fields, then close: the list is open only once the server filled it.
    cdsSellClass->CreateDataSet(sellClassFields());
    cdsSellClass->Close();

    actGetSellClass->setOnExecute([this](Action&) { actGetSellClassExecute(); });
    setUpActions(*cdsSellClass);
}

TCDSellClass::~TCDSellClass() = default;

bool TCDSellClass::mayChange() const {
    return scopeMayChange(QELContext, QELContext.GetOwnerCode());
}

// --- loading -------------------------------------------------------------------

void TCDSellClass::actGetSellClassExecute() {
    load(*cdsSellClass, [this] { return TCASell().GetSellClass(QELContext.AsString()); });
}

void TCDSellClass::actRetrieveExecute() {
    actGetSellClassExecute();
}

// --- add and edit --------------------------------------------------------------

void TCDSellClass::editInDialog(bool isNew) {
    runPropertyDialogOf<TUISellClassProp>(
        UISellClassProp, *this, screen(), *cdsSellClass, [&](TUISellClassProp&) {
            // Set on each run because the flag stays on the field: after editing an existing class
            // the code would otherwise still be locked for a new one.
            SetDataSetReadOnly(isNew);
            if (!isNew) {
                cdsSellClass->Edit();
                return;
            }
            // Insert comes before the assignments so that they land in the new row. The four
            // values have no control in the dialog, and CREATETIME is taken from the workstation's
            // clock.
            cdsSellClass->Insert();
            cdsSellClass->FieldByName(QStringLiteral("CREATETIME"))
                .SetAsDateTime(QDateTime::currentDateTime());
            cdsSellClass->FieldByName(QStringLiteral("NODECODE")).SetAsString(QELContext.NodeCode);
            cdsSellClass->FieldByName(QStringLiteral("CREATEUSER"))
                .SetAsString(QELContext.UserCode);
            cdsSellClass->FieldByName(QStringLiteral("OWNERCODE"))
                .SetAsString(QELContext.GetOwnerCode());
        });
}

void TCDSellClass::SetDataSetReadOnly(bool isNew) {
    cdsSellClass->FieldByName(QStringLiteral("SELLCLASSCODE")).SetReadOnly(!isNew);
}

bool TCDSellClass::ValidData(QObject* /*sender*/) {
    return requiredFieldsFilled(*cdsSellClass);
}

void TCDSellClass::actSaveExecute() {
    // Without a running dialog there is nothing to save, and an unfilled required field stops the
    // save before the row is posted.
    TUISellClassProp* const dialog = UISellClassProp;
    if (!dialog || !ValidData(dialog))
        return;
    postAndSendFromDialog(
        *cdsSellClass, QStringLiteral("NODECODE;SELLCLASSCODE"), *dialog,
        [this] { return hasChangesToSend(*cdsSellClass); }, [this] { return sendChanges(); });
}

// --- sending and deleting ----------------------------------------------------------

bool TCDSellClass::SetSellClass() {
    // Refused and any other result that is not Stored become false here.
    return sendChanges() == SendResult::Stored;
}

SendResult TCDSellClass::sendChanges() {
    // Nothing to send counts as success, so a dialog confirmed without a change is not reported as
    // a failure.
    if (!hasChangesToSend(*cdsSellClass)) {
        cdsSellClass->CancelUpdates();
        return SendResult::Stored;
    }
    return sendShowingErrors([this] {
        TCASell adapter;
        if (!adapter.SetSellClass(QELContext.AsString(), cdsSellClass->Delta()))
            return SendResult::Refused;
        // Merged only after the adapter returned true. On a refusal the log keeps the changes, so
        // the delta still describes them.
        cdsSellClass->MergeChangeLog();
        return SendResult::Stored;
    });
}

void TCDSellClass::actDelExecute() {
    deleteFromList(QStringLiteral("您确定要删除这个种类吗？"),
                   [this] {
                       // The row goes from the local list first, which puts the deletion into the
                       // delta that SetSellClass then sends.
                       cdsSellClass->Delete();
                       return SetSellClass();
                   },
                   {cdsSellClass});
}

} // namespace qel::merchclass

#pragma once

// The flow the code-table screens share (merchandise classes, pay modes,
// merchandise items): a list, a property dialog over its current record for a new
// or a changed row, the dialog's "确定", and the delete from the list.

#include "ui/errorfunnel.h"

#include <functional>
#include <initializer_list>
#include <QPointer>

class QDialog;
class QString;
class QWidget;

namespace qel {

class ClientDataSet;

// What sending a data module's changes came to.
enum class SendResult {
    Stored,
    Refused,  // the server kept nothing: a key is taken
    Failed,   // the error box said why
    Outdated, // another workstation changed or deleted the row: the box said so,
              // and the screen reloads before the operator decides again
};

// Runs `send` under the hourglass; an Error on the way is shown and is Failed
// (Outdated when the row was changed meanwhile).
SendResult sendShowingErrors(const std::function<SendResult()>& send);

// One add or edit flow: `begin` puts the current record of `list` into insert or
// edit state and fills what the flow presets, then `dialog` runs modally. A flow
// that ends without OK drops the unsaved record and every posted but unsent change
// of `list` and of `alsoDropped`. True when the dialog was accepted.
bool runPropertyDialog(ClientDataSet& list, QDialog& dialog, const std::function<void()>& begin,
                       std::initializer_list<ClientDataSet*> alsoDropped = {});

// runPropertyDialog with a dialog of its own: `Dialog(dataModule, parent)` is made
// for the flow, reachable through `slot` while it runs and gone afterwards. An
// Error on the way is shown. True when the dialog was accepted.
template <class Dialog, class DataModule>
bool runPropertyDialogOf(QPointer<Dialog>& slot, DataModule& dataModule, QWidget* parent,
                         ClientDataSet& list, const std::function<void(Dialog&)>& begin,
                         std::initializer_list<ClientDataSet*> alsoDropped = {}) {
    bool accepted = false;
    runShowingErrors([&] {
        Dialog dialog(dataModule, parent);
        slot = &dialog;
        accepted = runPropertyDialog(
            list, dialog, [&] { begin(dialog); }, alsoDropped);
    });
    slot = nullptr;
    return accepted;
}

// The "确定" of a property dialog over the current record of `list`: posts it; a
// key (`keyFields`, ';'-separated) that another row of the list holds already is
// prompted as taken, and a post the dataset refuses is shown with its reason. Then
// the dialog closes when `somethingToSend` says there is nothing to send, else the
// change is sent and the dialog accepted once it is stored. A change not stored
// stays posted for another try; only a refusal by the server (a key taken there)
// is prompted as a taken code, a failure was shown by `send` already.
void postAndSendFromDialog(ClientDataSet& list, const QString& keyFields, QDialog& dialog,
                           const std::function<bool()>& somethingToSend,
                           const std::function<SendResult()>& send);

// The delete of a code-table screen: asks `question` ("请确认"); on Yes runs
// `deleteAndSend`, which deletes the rows and sends them. When it reports them not
// stored, the changes of `undoneWhenNotStored` are undone, so that the lists show
// what is stored. An Error on the way is shown.
void deleteFromList(const QString& question, const std::function<bool()>& deleteAndSend,
                    std::initializer_list<ClientDataSet*> undoneWhenNotStored);

} // namespace qel

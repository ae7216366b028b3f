#include "codetableflow.h"

#include "core/errors.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/snapinsupport.h"
#include "ui/uiseams.h"

#include <QDialog>
#include <QString>

namespace qel {

namespace {

// The values of `keyFields` (';'-separated) in the current record.
QVariantList keyOf(ClientDataSet& list, const QStringList& keyFields) {
    QVariantList key;
    for (const QString& name : keyFields)
        key.append(list.FieldByName(name).Value());
    return key;
}

// Whether `key` stands in more than one row of the list, the posted record
// included. The whole list counts, also the rows a filter hides.
bool keyTakenInList(const ClientDataSet& list, const QStringList& keyFields,
                    const QVariantList& key) {
    const DataPacket rows = list.Data();
    QList<int> columns;
    for (const QString& name : keyFields)
        columns.append(rows.fieldIndex(name));
    int holders = 0;
    for (const QVariantList& row : rows.rows) {
        bool same = true;
        for (int i = 0; i < columns.size() && same; ++i)
            same = columns[i] >= 0 && row.value(columns[i]).toString() == key[i].toString();
        if (same && ++holders > 1)
            return true;
    }
    return false;
}

} // namespace

SendResult sendShowingErrors(const std::function<SendResult()>& send) {
    SendResult result = SendResult::Failed;
    runShowingErrors([&] {
        HourglassCursor wait;
        try {
            result = send();
        } catch (const RowChangedError& e) {
            showError(e);
            result = SendResult::Outdated;
        }
    });
    return result;
}

bool runPropertyDialog(ClientDataSet& list, QDialog& dialog, const std::function<void()>& begin,
                       std::initializer_list<ClientDataSet*> alsoDropped) {
    begin();
    if (runModal(dialog) == QDialog::Accepted)
        return true;
    list.Cancel();
    list.CancelUpdates();
    for (ClientDataSet* other : alsoDropped)
        other->CancelUpdates();
    return false;
}

void postAndSendFromDialog(ClientDataSet& list, const QString& keyFields, QDialog& dialog,
                           const std::function<bool()>& somethingToSend,
                           const std::function<SendResult()>& send) {
    // Read before the post: a filter may hide the posted record and move the cursor.
    const QStringList keyNames = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QVariantList key = keyOf(list, keyNames);
    try {
        list.Post();
    } catch (const Error& e) {
        // The dataset refuses a post only for an empty required field.
        ShowErrorMessage(e.message(), texts::kErrorTitle);
        return;
    }
    if (keyTakenInList(list, keyNames, key)) {
        ShowPromptMessage(texts::kCodeTaken, texts::kPromptTitle);
        return;
    }
    if (!somethingToSend()) {
        list.CancelUpdates();
        dialog.reject();
        return;
    }
    try {
        switch (send()) {
        case SendResult::Stored:
            ShowPromptMessage(dialog.windowTitle() + QStringLiteral("成功！"), texts::kPromptTitle);
            dialog.accept();
            break;
        case SendResult::Refused:
            ShowPromptMessage(texts::kCodeTaken, texts::kPromptTitle);
            break;
        case SendResult::Outdated: // the error box said so; `send` may close the dialog
        case SendResult::Failed:
            break;
        }
    } catch (const std::exception&) {
        ShowErrorMessage(texts::kSystemErrorRetry, texts::kErrorInfoTitle);
    }
}

void deleteFromList(const QString& question, const std::function<bool()>& deleteAndSend,
                    std::initializer_list<ClientDataSet*> undoneWhenNotStored) {
    if (ShowConfirmMessage(question, texts::kConfirmTitle) != kMessageYes)
        return;
    runShowingErrors([&] {
        if (deleteAndSend())
            return;
        for (ClientDataSet* list : undoneWhenNotStored)
            list->CancelUpdates();
    });
}

} // namespace qel

/*
 * Keeps a control and one record field in step in both directions. A FieldDataLink reports changes
 * of the record to the control, and the control's own signals go through setRecordField, which
 * posts at once. Values shown from the record are set with signals blocked, so that they are not
 * written back as a choice. The handlers hold the record by plain pointer, so it has to live as
 * long as the control can signal.
 */
#include "fieldbinding.h"

#include "core/datetimetext.h"
#include "dataset/clientdataset.h"
#include "ui/dbcontrols.h"
#include "ui/dblookupcombobox.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace qel::ordersource {

namespace {

// Delete or Backspace on a lookup combo chooses nothing.
class ClearKeyFilter : public QObject {
public:
    ClearKeyFilter(QObject* parent, std::function<void()> clear)
        : QObject(parent), m_clear(std::move(clear)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
                m_clear();
                // Reports the key as handled, so the combo does not act on it as well.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_clear;
};

} // namespace

void setRecordField(ClientDataSet& record, const QString& fieldName, const QString& value) {
    if (!record.Active() || record.IsEmpty())
        return;
    // A record already being edited is left in that state; the post below then saves its pending
    // changes too.
    if (record.State() == DataSetState::Browse)
        record.Edit();
    Field field = record.FieldByName(fieldName);
    // Tested before the type, so an empty date becomes NULL and is not parsed.
    if (value.isEmpty())
        field.Clear();
    else if (field.DataType() == FieldType::DateTime)
        field.SetAsDateTime(parseDateTimeText(value));
    else
        field.SetAsString(value);
    record.Post();
}

void bindLookupField(DBLookupComboBox* combo, ClientDataSet* record, const QString& fieldName,
                     std::function<void(const QString& key)> chosen) {
    auto* link = new FieldDataLink(combo);
    const auto show = [combo, link] {
        const QSignalBlocker block(combo);
        combo->SetKeyValue(link->displayText());
    };
    QObject::connect(link, &FieldDataLink::changed, combo, show);
    // A list loaded or filtered anew shows the record's value again.
    if (ClientDataSet* list = combo->listSource())
        QObject::connect(list, &ClientDataSet::dataReset, combo, show);
    // Set after the connections, so a change signalled while attaching already reaches the combo.
    link->setSource(record, fieldName);

    // The field is written first, so `chosen` finds the new key in the record.
    const auto choose = [record, fieldName, chosen](const QString& key) {
        setRecordField(*record, fieldName, key);
        if (chosen)
            chosen(key);
    };
    QObject::connect(combo, &DBLookupComboBox::Click, combo,
                     [combo, choose] { choose(combo->KeyValue()); });
    combo->installEventFilter(new ClearKeyFilter(combo, [choose] { choose(QString()); }));
}

void bindDateField(QDateEdit* edit, ClientDataSet* record, const QString& fieldName) {
    auto* link = new FieldDataLink(edit);
    QObject::connect(link, &FieldDataLink::changed, edit, [edit, link] {
        const auto field = link->field();
        // A NULL field leaves the edit on its former day, as a date edit has no empty state.
        if (!field || !link->hasRecord() || field->IsNull())
            return;
        const QSignalBlocker block(edit);
        edit->setDate(field->AsDateTime().date());
    });
    link->setSource(record, fieldName);
    QObject::connect(edit, &QDateEdit::dateChanged, edit, [record, fieldName](const QDate& day) {
        setRecordField(*record, fieldName, dayStartText(day));
    });
}

} // namespace qel::ordersource

#pragma once

// Controls that show and set one field of a one-record condition dataset: the
// record holds the value, the control shows it, and what the operator chooses is
// written (and posted) into the record at once.

#include <functional>
#include <QString>

class QDateEdit;

namespace qel {
class ClientDataSet;
class DBLookupComboBox;
} // namespace qel

namespace qel::ordersource {

// The combo shows the entry of the field's value (none when it is not listed); the
// operator's choice, or Delete / Backspace for none, goes into the field and then
// `chosen` runs with the new key.
void bindLookupField(DBLookupComboBox* combo, ClientDataSet* record, const QString& fieldName,
                     std::function<void(const QString& key)> chosen = {});

// The date edit shows the field's day; a day set in it goes into the field at midnight.
void bindDateField(QDateEdit* edit, ClientDataSet* record, const QString& fieldName);

// Writes `value` (empty: NULL) into the record's field and posts it.
void setRecordField(ClientDataSet& record, const QString& fieldName, const QString& value);

} // namespace qel::ordersource

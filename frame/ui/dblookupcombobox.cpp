/*
 * Fills a combo box from the rows of a dataset: the display text of one field becomes the entry,
 * and the value of another is kept as item data and serves as the key. Dataset signals lead to
 * relist, which rebuilds the entries and puts the former key back. A change of index leads to
 * chosen, which may move the dataset's cursor. The flag m_relisting keeps the two paths apart, so
 * that a rebuild does not move the cursor.
 */
#include "dblookupcombobox.h"

#include "dataset/clientdataset.h"

namespace qel {

DBLookupComboBox::DBLookupComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, &DBLookupComboBox::chosen);
    // Qt emits activated for a user's choice alone, whereas currentIndexChanged also fires when
    // code sets the index.
    connect(this, &QComboBox::activated, this, [this] { emit Click(); });
}

void DBLookupComboBox::setListSource(ClientDataSet* dataSet, const QString& keyField,
                                     const QString& listField) {
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    m_keyField = keyField;
    m_listField = listField;
    if (dataSet) {
        connect(dataSet, &ClientDataSet::dataReset, this, &DBLookupComboBox::relist);
        connect(dataSet, &ClientDataSet::rowChanged, this, &DBLookupComboBox::relist);
        connect(dataSet, &ClientDataSet::rowInserted, this, &DBLookupComboBox::relist);
        connect(dataSet, &ClientDataSet::rowRemoved, this, &DBLookupComboBox::relist);
    }
    relist();
}

ClientDataSet* DBLookupComboBox::listSource() const {
    return m_dataSet;
}

QString DBLookupComboBox::KeyValue() const {
    return currentIndex() < 0 ? QString() : currentData().toString();
}

int DBLookupComboBox::indexOfKey(const QString& key) const {
    const QString wanted = key.trimmed();
    // A blank key matches nothing, not even an entry whose own key is blank.
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < count(); ++i)
        if (itemData(i).toString().trimmed() == wanted)
            return i;
    return -1;
}

void DBLookupComboBox::SetKeyValue(const QString& key) {
    setCurrentIndex(indexOfKey(key));
}

void DBLookupComboBox::SetFirst() {
    setCurrentIndex(count() > 0 ? 0 : -1);
}

// Rebuilding the entries is no choice of the operator's: the dataset's cursor stays.
void DBLookupComboBox::relist() {
    // Read before clear(), which drops the current index and the key with it.
    const QString kept = KeyValue();
    m_relisting = true;
    clear();
    if (m_dataSet && m_dataSet->Active()) {
        const auto key = m_dataSet->FindField(m_keyField);
        const auto list = m_dataSet->FindField(m_listField);
        if (key && list) {
            for (int row = 0; row < m_dataSet->RecordCount(); ++row)
                addItem(m_dataSet->DisplayText(row, list->Index()).trimmed(),
                        m_dataSet->ValueAt(row, key->Index()));
        }
    }
    // Still under m_relisting, so putting the old choice back does not reach Locate.
    setCurrentIndex(indexOfKey(kept));
    m_relisting = false;
}

void DBLookupComboBox::chosen(int index) {
    if (!m_movesCursor || m_relisting || index < 0 || !m_dataSet || !m_dataSet->Active())
        return;
    if (m_dataSet->State() != DataSetState::Browse)
        return; // a record being edited is not left behind
    m_dataSet->Locate(m_keyField, itemData(index));
}

} // namespace qel

/*
 * Mirrors two columns of a dataset as combo entries, the list field as text and the key field as
 * item data. The dataset's reset, insert and remove signals run reload, which rebuilds the
 * entries; a changed index runs follow, which moves the dataset to the chosen key. The link goes
 * one way: a move made in the dataset itself leaves the selection alone.
 */
#include "dblookupcombobox.h"

#include "dataset/clientdataset.h"

using namespace qel;

DBLookupComboBox::DBLookupComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, &DBLookupComboBox::follow);
    // activated comes only from the user's choice, so SetKeyValue and reload change the index
    // without emitting clicked.
    connect(this, &QComboBox::activated, this, [this] { emit clicked(); });
}

void DBLookupComboBox::setListSource(ClientDataSet* dataSet, const QString& keyField,
                                     const QString& listField) {
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    m_keyField = keyField;
    m_listField = listField;
    if (dataSet) {
        connect(dataSet, &ClientDataSet::dataReset, this, &DBLookupComboBox::reload);
        connect(dataSet, &ClientDataSet::rowInserted, this, &DBLookupComboBox::reload);
        connect(dataSet, &ClientDataSet::rowRemoved, this, &DBLookupComboBox::reload);
    }
    reload();
}

QString DBLookupComboBox::KeyValue() const {
    return currentIndex() < 0 ? QString() : currentData().toString();
}

void DBLookupComboBox::SetKeyValue(const QString& key) {
    const QString wanted = key.trimmed();
    for (int i = 0; i < count(); ++i) {
        if (itemData(i).toString().trimmed() == wanted) {
            setCurrentIndex(i);
            return;
        }
    }
    setCurrentIndex(-1);
}

void DBLookupComboBox::SetFirst() {
    setCurrentIndex(count() > 0 ? 0 : -1);
}

// The entries are rebuilt from the rows; the chosen key stays chosen when it is
// still there.
void DBLookupComboBox::reload() {
    const QString chosen = KeyValue();
    // Clearing and refilling change the index by themselves; the flag keeps follow from moving the
    // dataset meanwhile.
    m_reloading = true;
    clear();
    if (m_dataSet && m_dataSet->Active() && m_dataSet->FindField(m_keyField) &&
        m_dataSet->FindField(m_listField)) {
        const QVariantList keys = m_dataSet->Column(m_keyField);
        const QVariantList names = m_dataSet->Column(m_listField);
        for (int i = 0; i < keys.size(); ++i)
            addItem(names.value(i).toString().trimmed(), keys[i].toString());
    }
    setCurrentIndex(-1);
    m_reloading = false;
    // The flag is already down here, so restoring the key also moves the dataset back to that
    // record through follow.
    if (!chosen.isEmpty())
        SetKeyValue(chosen);
}

void DBLookupComboBox::follow(int index) {
    if (m_reloading || index < 0 || !m_dataSet || !m_dataSet->Active())
        return;
    if (m_dataSet->State() != DataSetState::Browse)
        return;
    m_dataSet->Locate(m_keyField, itemData(index));
}

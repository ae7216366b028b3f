/*
 * Fills a combo box from a dataset and remembers the chosen key apart from the shown entry.
 * Dataset signals lead to relist, which rebuilds the entries and looks the remembered key up
 * again, so a key hidden by a filter returns when its row does.
 */
#include "dblookupcombo.h"

#include "dataset/clientdataset.h"

#include <QSignalBlocker>

namespace merchsale {

DBLookupComboBox::DBLookupComboBox(QWidget* parent) : QComboBox(parent) {
    // Qt emits activated for user choices, not for setCurrentIndex, so Click() stays silent when
    // code sets the value.
    connect(this, &QComboBox::activated, this, [this](int index) {
        m_key = itemData(index).toString();
        emit Click();
    });
}

void DBLookupComboBox::setListSource(qel::ClientDataSet* dataSet, const QString& keyField,
                                     const QString& listField) {
    m_dataSet = dataSet;
    m_keyField = keyField;
    m_listField = listField;
    connect(dataSet, &qel::ClientDataSet::dataReset, this, &DBLookupComboBox::relist);
    connect(dataSet, &qel::ClientDataSet::rowChanged, this, &DBLookupComboBox::relist);
    connect(dataSet, &qel::ClientDataSet::rowInserted, this, &DBLookupComboBox::relist);
    connect(dataSet, &qel::ClientDataSet::rowRemoved, this, &DBLookupComboBox::relist);
    relist();
}

QString DBLookupComboBox::KeyValue() const {
    return currentIndex() < 0 ? QString() : m_key;
}

void DBLookupComboBox::SetKeyValue(const QString& key) {
    m_key = key;
    const QSignalBlocker quiet(this);
    // An unlisted key shows no entry, yet m_key keeps it for the next relist.
    setCurrentIndex(key.isEmpty() ? -1 : findData(key));
}

void DBLookupComboBox::relist() {
    // Keeps the rebuild from signalling index changes.
    const QSignalBlocker quiet(this);
    clear();
    if (!m_dataSet || !m_dataSet->Active())
        return;
    const auto key = m_dataSet->FindField(m_keyField);
    const auto list = m_dataSet->FindField(m_listField);
    if (!key || !list)
        return;
    for (int row = 0; row < m_dataSet->RecordCount(); ++row)
        addItem(m_dataSet->DisplayText(row, list->Index()),
                m_dataSet->ValueAt(row, key->Index()).toString());
    setCurrentIndex(m_key.isEmpty() ? -1 : findData(m_key));
}

} // namespace merchsale

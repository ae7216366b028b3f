/*
 * Fills a combo box from two columns of a dataset: the shown field becomes the item text, the key
 * field the item data. The dataset signals it listens to all lead to one full rebuild, which keeps
 * the chosen key if it is still listed. OnClick hangs on activated, which Qt raises for a user's
 * choice and not for setCurrentIndex.
 */
#include "dblookupcombobox.h"

#include "dataset/clientdataset.h"

namespace qel {

TQELDBLookupComboBox::TQELDBLookupComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, [this] { emit OnClick(); });
}

void TQELDBLookupComboBox::SetListSource(ClientDataSet* listSource, const QString& keyField,
                                         const QString& listFields, int listFieldIndex) {
    // Without this the former source would go on triggering rebuilds, and setting the same source
    // twice would connect it twice.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = listSource;
    m_keyField = keyField;
    const QStringList fields = listFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // An index outside the list falls back to the key: "CNAME;ENAME" with index 2 shows the key
    // field.
    m_shownField = fields.value(listFieldIndex, keyField);
    if (m_source) {
        connect(m_source, &ClientDataSet::dataReset, this, &TQELDBLookupComboBox::rebuild);
        connect(m_source, &ClientDataSet::rowInserted, this, &TQELDBLookupComboBox::rebuild);
        connect(m_source, &ClientDataSet::rowRemoved, this, &TQELDBLookupComboBox::rebuild);
        connect(m_source, &ClientDataSet::rowChanged, this, &TQELDBLookupComboBox::rebuild);
    }
    rebuild();
}

QVariant TQELDBLookupComboBox::KeyValue() const {
    return currentIndex() >= 0 ? currentData() : QVariant();
}

void TQELDBLookupComboBox::SetKeyValue(const QVariant& key) {
    // Keys are compared as text, as rebuild() stores them. findData gives -1 for an unlisted key,
    // which clears the choice.
    setCurrentIndex(key.isNull() ? -1 : findData(key.toString()));
}

void TQELDBLookupComboBox::rebuild() {
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    // Read before clear(), which drops the choice along with the items.
    const QVariant kept = KeyValue();
    const QSignalBlocker block(this);
    clear();
    if (m_source && m_source->Active()) {
        const QVariantList keys = m_source->Column(m_keyField);
        const QVariantList shown = m_source->Column(m_shownField);
        for (qsizetype i = 0; i < keys.size(); ++i)
            addItem(shown.value(i).toString(), keys[i].toString());
    }
    setCurrentIndex(kept.isNull() ? -1 : findData(kept.toString()));
    m_rebuilding = false;
}

} // namespace qel

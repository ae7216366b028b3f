#pragma once

#include <QComboBox>
#include <QPointer>

namespace qel {
class ClientDataSet;
}

namespace merchsale {

// A lookup combo over a dataset: lists `listField` of the visible rows and keeps
// the chosen row's `keyField` as its value. It follows the dataset (a new filter
// or content re-lists it, keeping the value while the key is still listed).
// Click() is raised when the clerk picks an entry.
class DBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);

    void setListSource(qel::ClientDataSet* dataSet, const QString& keyField,
                       const QString& listField);
    // The key of the shown entry; empty when none is shown.
    QString KeyValue() const;
    // Shows the entry of that key (none when it is not listed).
    void SetKeyValue(const QString& key);

signals:
    void Click();

private:
    void relist();

    QPointer<qel::ClientDataSet> m_dataSet;
    QString m_keyField;
    QString m_listField;
    QString m_key;
};

} // namespace merchsale

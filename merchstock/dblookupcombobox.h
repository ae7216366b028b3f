#pragma once

#include <QComboBox>
#include <QPointer>
#include <QString>

#include "dataset/clientdataset.h"

// A drop-down list of a dataset's records, shown by one field and identified by
// another (the key). Choosing an entry makes its record the dataset's current one;
// the list follows the dataset's rows as they are loaded or change.
class DBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);

    void setListSource(qel::ClientDataSet* dataSet, const QString& keyField,
                       const QString& listField);
    qel::ClientDataSet* listSource() const { return m_dataSet; }

    // The key of the chosen entry; empty when none is chosen.
    QString KeyValue() const;
    // Chooses the entry of that key (compared trimmed); none when there is no such entry.
    void SetKeyValue(const QString& key);
    void SetFirst(); // the first entry, when there is one

signals:
    // The operator chose an entry (as Delphi's OnClick of a lookup combo).
    void clicked();

private:
    void reload();
    void follow(int index);

    QPointer<qel::ClientDataSet> m_dataSet;
    QString m_keyField;
    QString m_listField;
    bool m_reloading = false;
};

#pragma once

#include <QComboBox>
#include <QPointer>
#include <QString>

namespace qel {

class ClientDataSet;

// A drop-down list of a dataset's visible rows, shown by one field (`listField`)
// and identified by another (`keyField`). The list follows the dataset: loading,
// filtering, inserting, removing or changing rows lists it anew, and the chosen key
// stays chosen while it is still listed. Keys are compared trimmed (padded
// character columns). Optionally, choosing an entry makes its row the dataset's
// current one, while the dataset is browsing.
class DBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);

    void setListSource(ClientDataSet* dataSet, const QString& keyField, const QString& listField);
    ClientDataSet* listSource() const;

    // Off by default: the list only reads the dataset.
    void setMovesCursor(bool moves) { m_movesCursor = moves; }
    bool movesCursor() const { return m_movesCursor; }

    // The key of the chosen entry; empty when none is chosen.
    QString KeyValue() const;
    // Chooses the entry of that key; none when it is not listed.
    void SetKeyValue(const QString& key);
    void SetFirst(); // the first entry, when there is one

signals:
    // The operator chose an entry (not raised when code chooses one).
    void Click();

private:
    int indexOfKey(const QString& key) const;
    void relist();
    void chosen(int index);

    QPointer<ClientDataSet> m_dataSet;
    QString m_keyField;
    QString m_listField;
    bool m_movesCursor = false;
    bool m_relisting = false;
};

} // namespace qel

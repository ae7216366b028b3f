#pragma once

#include <QComboBox>
#include <QPointer>
#include <QVariant>

namespace qel {

class ClientDataSet;

// A drop-down list of the visible rows of a dataset: shows one of its list fields
// and stands for the key field's value of the chosen row. It follows the dataset
// (filter, index, new content): a key that is no longer listed is dropped. Nothing
// chosen: the key is null and the box shows nothing. OnClick is raised when the
// user chooses a row.
class TQELDBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TQELDBLookupComboBox(QWidget* parent = nullptr);

    // listFields: ';'-separated; the one at `listFieldIndex` is shown.
    void SetListSource(ClientDataSet* listSource, const QString& keyField,
                       const QString& listFields, int listFieldIndex = 0);

    QVariant KeyValue() const;
    // Chooses the row with that key; nothing when no visible row has it.
    void SetKeyValue(const QVariant& key);
    bool HasChoice() const { return currentIndex() >= 0; }
    void ClearChoice() { setCurrentIndex(-1); }

signals:
    void OnClick();

private:
    void rebuild();

    QPointer<ClientDataSet> m_source;
    QString m_keyField;
    QString m_shownField;
    bool m_rebuilding = false;
};

} // namespace qel

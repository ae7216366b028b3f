/*
 * Binds a line editor to one field of a dataset's current record. Reset, move and state signals
 * run refresh, which replaces the text; typing runs edited, which writes to the field only while
 * the record is in Edit or Insert.
 */
#include "fieldedit.h"

#include "dataset/clientdataset.h"

using namespace qel;

FieldEdit::FieldEdit(QWidget* parent) : QLineEdit(parent) {
    // setText does not emit textEdited, so what refresh shows is never written back to the field.
    connect(this, &QLineEdit::textEdited, this, &FieldEdit::edited);
}

void FieldEdit::setDataSource(ClientDataSet* dataSet, const QString& fieldName) {
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    m_fieldName = fieldName;
    if (dataSet) {
        connect(dataSet, &ClientDataSet::dataReset, this, &FieldEdit::refresh);
        connect(dataSet, &ClientDataSet::currentChanged, this, &FieldEdit::refresh);
        connect(dataSet, &ClientDataSet::stateChanged, this, &FieldEdit::refresh);
    }
    refresh();
}

void FieldEdit::refresh() {
    if (!m_dataSet || !m_dataSet->Active()) {
        clear();
        return;
    }
    const auto field = m_dataSet->FindField(m_fieldName);
    // A record being inserted has values to show even if the dataset holds no rows yet.
    const bool hasRecord = m_dataSet->State() != DataSetState::Browse || !m_dataSet->IsEmpty();
    setText(field && hasRecord && !field->IsNull() ? field->AsString() : QString());
}

void FieldEdit::edited(const QString& text) {
    if (!m_dataSet || !m_dataSet->Active())
        return;
    const DataSetState state = m_dataSet->State();
    if (state != DataSetState::Edit && state != DataSetState::Insert)
        return;
    auto field = m_dataSet->FindField(m_fieldName);
    if (!field || field->ReadOnly())
        return;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (text.trimmed().isEmpty())
        field->Clear();
    else if (ok)
        field->SetAsFloat(value);
}

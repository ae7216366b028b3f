#pragma once

#include <QLineEdit>
#include <QPointer>

#include "dataset/clientdataset.h"

// A line editor of one numeric field that shows the record's value when the
// record is loaded, moved to or changes state, and keeps what the operator typed
// (or a blanked text) while other fields of the same record are written. What is
// typed goes into the record when it is a number; an empty text clears the field.
class FieldEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FieldEdit(QWidget* parent = nullptr);
    void setDataSource(qel::ClientDataSet* dataSet, const QString& fieldName);

private:
    void refresh();
    void edited(const QString& text);

    QPointer<qel::ClientDataSet> m_dataSet;
    QString m_fieldName;
};

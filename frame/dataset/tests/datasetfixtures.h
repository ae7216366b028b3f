/*
 * Builds field definitions and reads a dataset's columns as string lists, so tests can compare
 * rows in one line.
 */
#pragma once

#include "dataset/clientdataset.h"

#include <QStringList>

namespace qel::test {

inline FieldDef field(const QString& name, FieldType type = FieldType::String, int size = 0) {
    FieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    return def;
}

// One text column's values over the visible rows, in order.
inline QStringList texts(const ClientDataSet& ds, const QString& fieldName) {
    QStringList result;
    // A NULL becomes an empty string here, so the result cannot tell the two apart.
    for (const QVariant& v : ds.Column(fieldName))
        result.append(v.toString());
    return result;
}

inline QStringList codes(const ClientDataSet& ds) {
    return texts(ds, QStringLiteral("CODE"));
}

} // namespace qel::test

#pragma once

#include "reportdocument.h"
#include "reporttemplate.h"

#include <QMap>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace qel::report {

// The rows a report lays out, column by column, in the order they are shown.
struct ReportTable {
    QStringList fields;
    std::vector<QVariantList> columns; // one per field, all of rowCount values

    int rowCount() const { return columns.empty() ? 0 : int(columns.front().size()); }
    int column(const QString& name) const; // without regard to case; -1 when absent
    void addColumn(const QString& name, QVariantList values);
};

// Lays the rows out into pages: bands, group breaks (a group breaks when its key or
// the key of a group around it changes), aggregates, page breaks. `parameters` are
// keyed by upper-case name and win over the template's defaults.
// Throws qel::Error when an expression names an unknown group.
ReportDocument layoutReport(const ReportTemplate& tpl, const ReportTable& data,
                            const QMap<QString, QVariant>& parameters);

} // namespace qel::report

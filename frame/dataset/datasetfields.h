#pragma once

// The fields of a ClientDataSet (internal): the data fields as loaded, the
// calculated and lookup fields defined on it, the properties set on fields by name,
// and finding a field without regard to case.

#include "datapacket.h"
#include "filterexpression.h"

#include <optional>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <vector>

namespace qel {
class ClientDataSet;
}

namespace qel::detail {

enum class FieldKind { Data, Calculated, Lookup };

// A lookup field: the value of `resultField` in `lookupSet` where `lookupKeyFields`
// equal this row's `keyFields` (';'-separated lists).
struct LookupDef {
    QPointer<ClientDataSet> lookupSet;
    QString lookupKeyFields;
    QString keyFields;
    QString resultField;
};

struct ExtraField {
    FieldDef def;
    FieldKind kind = FieldKind::Calculated;
    LookupDef lookup;
};

struct FieldInfo {
    FieldDef def;
    FieldKind kind = FieldKind::Data;
    int slot = 0;                // data: value column; calculated: calc position; lookup: extra
    std::vector<int> lookupKeys; // this dataset's key fields of a lookup field
};

// Field properties set by CreateDataSet or the Field setters, kept when SetData later
// brings a field of the same name.
struct FieldOverride {
    std::optional<QString> label;
    std::optional<bool> visible;
    std::optional<bool> readOnly;
    std::optional<bool> required;
};

QStringList splitNames(const QString& names);
[[noreturn]] void throwNoField(const QString& name);

class FieldLayout {
public:
    // The data fields as loaded; calculated and lookup fields follow them.
    void setDataFields(QList<FieldDef> defs);
    void addExtra(ExtraField extra); // throws when the name is taken
    void clearData() { setDataFields({}); }

    int count() const { return static_cast<int>(m_fields.size()); }
    int dataCount() const { return m_dataCount; }
    int calcCount() const { return m_calcCount; }
    const FieldInfo& at(int i) const { return m_fields[i]; }
    FieldDef& defAt(int i) { return m_fields[i].def; }
    const ExtraField& extra(int slot) const { return m_extras[slot]; }
    QList<FieldDef> dataDefs() const;

    int indexOf(const QString& name) const;
    int require(const QString& name) const; // throws when absent
    std::vector<int> requireAll(const QString& names) const;
    FilterExpression::FieldResolver resolver() const;

    FieldOverride& overrideFor(const QString& name);

private:
    void rebuild();

    QList<FieldDef> m_dataDefs;
    std::vector<ExtraField> m_extras;
    std::vector<FieldInfo> m_fields;
    QHash<QString, int> m_byName;
    QHash<QString, FieldOverride> m_overrides;
    int m_dataCount = 0;
    int m_calcCount = 0;
};

} // namespace qel::detail

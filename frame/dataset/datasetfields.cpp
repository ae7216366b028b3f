/*
 * Merges the loaded data fields and the calculated and lookup fields into one list, data fields
 * first, with an index by name. Each change to either source runs rebuild(), which starts again
 * from m_dataDefs and m_extras and lays the overrides on top. A property changed only through
 * defAt() is therefore lost at the next rebuild, unless it is also recorded through overrideFor().
 */
#include "datasetfields.h"

#include "core/errors.h"

namespace qel::detail {

namespace {

// The keys of m_byName and m_overrides both have to go through here, so that storing and finding
// agree on case.
QString nameKey(const QString& name) {
    return name.toLower();
}

void applyOverride(FieldDef& def, const FieldOverride& o) {
    if (o.label)
        def.displayLabel = *o.label;
    if (o.visible)
        def.visible = *o.visible;
    if (o.readOnly)
        def.readOnly = *o.readOnly;
    if (o.required)
        def.required = *o.required;
}

} // namespace

QStringList splitNames(const QString& names) {
    QStringList result;
    for (const QString& part : names.split(u';')) {
        // Spaces around a name are dropped and empty parts skipped, so "Id; ;Code " gives Id and
        // Code.
        const QString t = part.trimmed();
        if (!t.isEmpty())
            result.append(t);
    }
    return result;
}

void throwNoField(const QString& name) {
    throw Error(QStringLiteral("字段“%1”不存在").arg(name));
}

void FieldLayout::setDataFields(QList<FieldDef> defs) {
    m_dataDefs = std::move(defs);
    rebuild();
}

void FieldLayout::addExtra(ExtraField extra) {
    // Checked before anything is stored, so a throw leaves the layout as it was.
    if (indexOf(extra.def.name) >= 0)
        throw Error(QStringLiteral("字段“%1”已存在").arg(extra.def.name));
    m_extras.push_back(std::move(extra));
    rebuild();
}

void FieldLayout::rebuild() {
    std::vector<FieldInfo> next;
    next.reserve(m_dataDefs.size() + m_extras.size());
    for (int i = 0; i < m_dataDefs.size(); ++i)
        next.push_back(FieldInfo{m_dataDefs.at(i), FieldKind::Data, i, {}});
    m_calcCount = 0;
    for (int i = 0; i < static_cast<int>(m_extras.size()); ++i) {
        const ExtraField& e = m_extras[i];
        // Calculated fields are numbered among themselves, lookup fields by their place in
        // m_extras: calculated, lookup, calculated get slots 0, 1, 1.
        const int slot = e.kind == FieldKind::Calculated ? m_calcCount++ : i;
        next.push_back(FieldInfo{e.def, e.kind, slot, {}});
    }
    m_fields = std::move(next);
    m_dataCount = static_cast<int>(m_dataDefs.size());
    m_byName.clear();
    for (int i = 0; i < count(); ++i) {
        FieldInfo& f = m_fields[i];
        const QString key = nameKey(f.def.name);
        const auto o = m_overrides.constFind(key);
        if (o != m_overrides.constEnd())
            applyOverride(f.def, *o);
        // Of two columns with one name (a join), the first is the one found.
        if (!m_byName.contains(key))
            m_byName.insert(key, i);
    }
    // A second pass, because a key may be a later field and m_byName has to be complete. A name
    // not found gives -1 and is tried again at the next rebuild.
    for (FieldInfo& f : m_fields) {
        if (f.kind != FieldKind::Lookup)
            continue;
        for (const QString& name : splitNames(m_extras[f.slot].lookup.keyFields))
            f.lookupKeys.push_back(indexOf(name));
    }
}

QList<FieldDef> FieldLayout::dataDefs() const {
    QList<FieldDef> defs;
    // Taken from m_fields rather than m_dataDefs, so the overrides are included.
    defs.reserve(m_dataCount);
    for (int i = 0; i < m_dataCount; ++i)
        defs.append(m_fields[i].def);
    return defs;
}

int FieldLayout::indexOf(const QString& name) const {
    return m_byName.value(nameKey(name), -1);
}

int FieldLayout::require(const QString& name) const {
    const int i = indexOf(name);
    if (i < 0)
        throwNoField(name);
    return i;
}

std::vector<int> FieldLayout::requireAll(const QString& names) const {
    std::vector<int> result;
    for (const QString& name : splitNames(names))
        result.push_back(require(name));
    return result;
}

FilterExpression::FieldResolver FieldLayout::resolver() const {
    // Captures this, so the layout has to outlive the resolver. A bound index is a position in
    // m_fields, which a rebuild can shift.
    return [this](const QString& name) -> std::optional<FilterExpression::BoundField> {
        const int i = indexOf(name);
        if (i < 0)
            return std::nullopt;
        return FilterExpression::BoundField{i, m_fields[i].def.type};
    };
}

FieldOverride& FieldLayout::overrideFor(const QString& name) {
    // Adds an empty entry when there is none. A change to it reaches the field only at the next
    // rebuild(), and the reference may not outlast the adding of another name.
    return m_overrides[nameKey(name)];
}

} // namespace qel::detail

#pragma once

// Filter expressions of the form the modules write (internal): comparisons of
// fields, quoted texts and numbers joined by and/or/not with brackets. Parsed once
// per SetFilter, bound to field positions once per field layout, then evaluated
// per row without further parsing.

#include "datapacket.h"

#include <functional>
#include <memory>
#include <optional>
#include <QString>
#include <QVariant>

namespace qel::detail {

class FilterExpression {
public:
    struct BoundField {
        int index;
        FieldType type;
    };
    using FieldResolver = std::function<std::optional<BoundField>(const QString& name)>;
    using ValueReader = std::function<QVariant(int fieldIndex)>;

    // Throws qel::Error when the text is not a well-formed expression.
    static std::unique_ptr<FilterExpression> parse(const QString& text);
    ~FilterExpression();

    // Throws qel::Error naming a field the resolver does not know.
    void bind(const FieldResolver& resolve);
    bool matches(const ValueReader& read) const;

    struct Node;

private:
    FilterExpression();
    std::unique_ptr<Node> m_root;
};

} // namespace qel::detail

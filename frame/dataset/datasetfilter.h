#pragma once

// The filter of a ClientDataSet (internal): the expression as written, parsed once
// and bound to the fields once per field layout, whether it is on, and the per-row
// callback beside it.

#include "datasetfields.h"
#include "filterexpression.h"

#include <functional>
#include <memory>

namespace qel::detail {

class Filter {
public:
    // An expression parsed (throws on a malformed one) and bound when `fields` is
    // given (throws naming an unknown field), ready to take the current one's place.
    struct Parsed {
        QString text;
        std::unique_ptr<FilterExpression> expression;
        bool bound = false;
    };
    static Parsed parse(const QString& expression, const FieldLayout* fields);
    void assign(Parsed parsed);
    const QString& text() const { return m_text; }
    // Binds to a new field layout; throws naming an unknown field (left unbound).
    void bind(const FieldLayout& fields);
    void bindIfUnbound(const FieldLayout& fields);

    bool on = false;
    std::function<bool(ClientDataSet&)> onRecord;

    // Whether the expression lets the row through (true without a bound expression).
    bool expressionMatches(const FilterExpression::ValueReader& read) const {
        return !m_expression || !m_bound || m_expression->matches(read);
    }

private:
    QString m_text;
    std::unique_ptr<FilterExpression> m_expression;
    bool m_bound = false;
};

} // namespace qel::detail

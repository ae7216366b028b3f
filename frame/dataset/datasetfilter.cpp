/*
 * Parsing and binding work on a separate Parsed value, so a malformed expression or an unknown
 * field throws before assign() replaces the filter in force.
 */
#include "datasetfilter.h"

namespace qel::detail {

Filter::Parsed Filter::parse(const QString& expression, const FieldLayout* fields) {
    Parsed parsed;
    parsed.text = expression;
    if (!expression.trimmed().isEmpty()) {
        parsed.expression = FilterExpression::parse(expression);
        if (fields)
            parsed.expression->bind(fields->resolver());
    }
    parsed.bound = fields != nullptr;
    return parsed;
}

void Filter::assign(Parsed parsed) {
    m_text = std::move(parsed.text);
    m_expression = std::move(parsed.expression);
    m_bound = parsed.bound;
}

void Filter::bind(const FieldLayout& fields) {
    // Cleared first, so a bind that throws leaves the filter unbound and expressionMatches() lets
    // rows through.
    m_bound = false;
    if (!m_expression)
        return;
    m_expression->bind(fields.resolver());
    m_bound = true;
}

void Filter::bindIfUnbound(const FieldLayout& fields) {
    if (m_expression && !m_bound)
        bind(fields);
}

} // namespace qel::detail

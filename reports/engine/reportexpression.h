#pragma once

#include <memory>
#include <QString>
#include <QVariant>

namespace qel::report {

// What an expression can ask while it is evaluated: the current row's fields, the
// report's parameters and the aggregates over a scope (a group or the whole
// report). Page numbers are not known at layout time; PAGE() and PAGES() yield
// placeholders that the renderer replaces (see pageNumberPlaceholder()).
class Node;
class EvalContext {
public:
    virtual ~EvalContext() = default;
    virtual QVariant field(const QString& name) const = 0;
    virtual QVariant param(const QString& name) const = 0;
    enum class Aggregate { Sum, Count, Min, Max, Avg };
    // `scope` is empty (the cell's natural scope), "REPORT" or a group name.
    virtual QVariant aggregate(Aggregate kind, const Node* argument,
                               const QString& scope) const = 0;
    // 1-based number of the current row in the report, 0 outside the rows.
    virtual int rowNumber() const = 0;
};

// A compiled expression of the template language:
//   literals        12, 3.5, 'text' ('' inside for a quote), "text"
//   fields          PRODUCTNAME or [PRODUCT NAME] (without regard to case)
//   parameters      $USERPRINTNAME
//   operators       + - * / (a + with a text on either side joins texts),
//                   = <> != < > <= >= (in XML write &lt; or use !=), unary -, brackets
//   functions       FORMAT(v, '0.00' | '#,##0.00' | 'yyyy-MM-dd'), MONEY(v) ("#,##0.00"),
//                   DATE(v) ("yyyy-MM-dd"), DATETIME(v) ("yyyy-MM-dd HH:mm"),
//                   IIF(c, a, b), ISNULL(v), TEXT(v), ROUND(v, n), PARAM('NAME'),
//                   SUM(e [, scope]), COUNT([e] [, scope]), MIN, MAX, AVG,
//                   PAGE(), PAGES(), ROWNO() (the row's number), NOW()
// A NULL operand makes arithmetic NULL and counts as empty text when joined.
class Expression {
public:
    // Throws qel::Error with the position on a malformed text.
    static std::shared_ptr<const Expression> parse(const QString& text);

    QVariant evaluate(const EvalContext& context) const;
    bool usesPageNumbers() const { return m_pageNumbers; }
    const QString& text() const { return m_text; }

    ~Expression();

private:
    Expression() = default;
    QString m_text;
    std::unique_ptr<Node> m_root;
    bool m_pageNumbers = false;
};

// Evaluates an aggregate's argument node for one row of the caller's context.
QVariant evaluateNode(const Node* node, const EvalContext& context);

// How a value is shown: numbers by a pattern like "0.00", "#,##0.00" or "0",
// date-times by a Qt pattern ("yyyy-MM-dd HH:mm"). Without a pattern numbers take
// their shortest text and date-times "yyyy-MM-dd HH:mm:ss". NULL is empty text.
QString displayText(const QVariant& value, const QString& pattern = QString());

// Placeholders that PAGE() and PAGES() put into a text; the renderer substitutes them.
QString pageNumberPlaceholder();
QString pageCountPlaceholder();
QString substitutePageNumbers(QString text, int pageNumber, int pageCount);

} // namespace qel::report

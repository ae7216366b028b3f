/*
 * Turns an expression text into a tree of nodes and evaluates the tree against a context that
 * supplies fields, parameters, row numbers and aggregates. The parser descends from comparison
 * through sum and product to unary and primary, and that depth gives the operators their
 * precedence. A faulty text throws while it is parsed; arithmetic on values that are not numbers
 * gives null instead. Function names and argument counts are checked in parsing, and evaluation
 * indexes the arguments on the strength of that. Page numbers come out as placeholders, to be
 * filled in when a page is painted.
 */
#include "reportexpression.h"

#include "core/datetimetext.h"
#include "core/errors.h"
#include "core/rounding.h"

#include <cmath>
#include <QDateTime>
#include <QLocale>
#include <vector>

namespace qel::report {

namespace {

enum class Op { Literal, Field, Param, Neg, Add, Sub, Mul, Div, Eq, Ne, Lt, Gt, Le, Ge, Call };

// Goes by the stored type: the text "12" is not a number here, though toNumber() accepts it. A
// bool is a number in neither.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::Long:
        return true;
    default:
        return false;
    }
}

bool isInteger(const QVariant& v) {
    return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}

// A text that holds a number (PostgreSQL numeric sums arrive as text) counts as one.
bool toNumber(const QVariant& v, double& out) {
    // A null of a number type would convert to 0 and pass a missing value off as a real zero.
    if (v.isNull())
        return false;
    if (isNumber(v)) {
        out = v.toDouble();
        return true;
    }
    bool ok = false;
    out = v.toString().trimmed().toDouble(&ok);
    return ok;
}

QVariant numberResult(double value, bool integral) {
    // 9e15 lies just below 2^53, up to which a double holds each integer exactly. Larger results
    // stay doubles.
    if (integral && std::abs(value) < 9e15)
        return QVariant::fromValue<qint64>(qint64(std::llround(value)));
    return QVariant(value);
}

// Only the sign of the result counts. Two texts compare as text, so "10" comes before "9"; if one
// side is not text and both read as numbers, as with 10 and "9", they compare by value.
int compareValues(const QVariant& a, const QVariant& b) {
    double x = 0, y = 0;
    if (!isText(a) || !isText(b)) {
        if (toNumber(a, x) && toNumber(b, y))
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Null displays as empty text, so it equals '' but not 0.
    const QString s = displayText(a), t = displayText(b);
    return s.compare(t);
}

// Numbers are judged by value, texts by spelling: "0", "" and "false" in any case are false, while
// the text "0.00" is true.
bool truthy(const QVariant& v) {
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    double d = 0;
    if (isNumber(v) && toNumber(v, d))
        return d != 0;
    const QString s = v.toString();
    return !s.isEmpty() && s != QLatin1String("0") &&
           s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

// Takes only two things from the pattern, the number of decimals and whether to group. '#' and '0'
// count alike, so "0.##" always shows two decimals, and other characters of the pattern are not
// printed.
QString formatNumber(double value, const QString& pattern) {
    const int dot = pattern.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (dot >= 0) {
        for (int i = dot + 1; i < pattern.size() &&
                              (pattern[i] == QLatin1Char('0') || pattern[i] == QLatin1Char('#'));
             ++i)
            ++decimals;
    }
    const bool grouping = pattern.contains(QLatin1Char(','));
    // Money is shown as it is booked: rounded half to even on the scaled value.
    const double scale = std::pow(10.0, decimals);
    // With two decimals 0.125 becomes 12.5, then 12, and shows 0.12; 0.375 becomes 37.5, then 38,
    // and shows 0.38.
    const double rounded = std::nearbyint(value * scale) / scale;
    // Built without the sign, so that the grouping below counts digits only.
    QString text = QString::number(std::abs(rounded), 'f', decimals);
    if (grouping) {
        const int intEnd = decimals > 0 ? text.indexOf(QLatin1Char('.')) : int(text.size());
        // Works from the right, so earlier insertions do not move the later places: 1234567.50
        // becomes 1234,567.50, then 1,234,567.50. Stopping above 0 keeps 123 from becoming ,123.
        for (int i = intEnd - 3; i > 0; i -= 3)
            text.insert(i, QLatin1Char(','));
    }
    // Tests the rounded value, so -0.001 with two decimals shows 0.00 and not -0.00.
    if (rounded < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

// One such letter anywhere makes the whole pattern a date pattern, so a number pattern cannot
// carry a unit such as "m".
bool looksLikeDatePattern(const QString& pattern) {
    for (const char c : {'y', 'M', 'd', 'H', 'h', 'm', 's'}) {
        if (pattern.contains(QLatin1Char(c)))
            return true;
    }
    return false;
}

QDateTime toDateTime(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return parseDateTimeText(v.toString());
}

} // namespace

// One node of the tree, owning its operands, so dropping the root frees everything. Literal, Field
// and Param have no operands, Neg has one, the other operators two, and Call has as many as
// checkCall() let through.
class Node {
public:
    Op op = Op::Literal;
    QVariant value; // literal, or the name of a field/parameter/function
    // Function names are stored in upper case, field and parameter names as written.
    QString name;
    std::vector<std::unique_ptr<Node>> args;
};

namespace {

class Parser {
public:
    explicit Parser(const QString& text) : m_text(text) {}

    std::unique_ptr<Node> parseAll(bool& pageNumbers) {
        // Parsing stops where the grammar ends, so anything left over is an error: "1 2" reads 1
        // and fails at the 2.
        auto node = parseComparison();
        skipSpace();
        if (m_pos < m_text.size())
            fail(QStringLiteral("unexpected '%1'").arg(m_text.mid(m_pos, 10)));
        pageNumbers = m_pageNumbers;
        return node;
    }

private:
    // Being noreturn, it may end a function that has to return a value.
    [[noreturn]] void fail(const QString& what) const {
        throw Error(QStringLiteral("expression \"%1\" at %2: %3").arg(m_text).arg(m_pos).arg(what));
    }
    void skipSpace() {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    // Moves past the token only on a match. Leading blanks are skipped either way, so callers can
    // try one token after another.
    bool take(QStringView token) {
        skipSpace();
        if (QStringView(m_text).mid(m_pos).startsWith(token)) {
            m_pos += token.size();
            return true;
        }
        return false;
    }
    static std::unique_ptr<Node> binary(Op op, std::unique_ptr<Node> l, std::unique_ptr<Node> r) {
        auto n = std::make_unique<Node>();
        n->op = op;
        n->args.push_back(std::move(l));
        n->args.push_back(std::move(r));
        return n;
    }

    std::unique_ptr<Node> parseComparison() {
        auto left = parseSum();
        // The two-character operators are tried first; "<" taken early from "<=" would leave a "="
        // where an operand is expected.
        for (;;) {
            Op op;
            if (take(u"<="))
                op = Op::Le;
            else if (take(u">="))
                op = Op::Ge;
            else if (take(u"<>") || take(u"!="))
                op = Op::Ne;
            else if (take(u"<"))
                op = Op::Lt;
            else if (take(u">"))
                op = Op::Gt;
            else if (take(u"="))
                op = Op::Eq;
            else
                return left;
            left = binary(op, std::move(left), parseSum());
        }
    }
    // The loop folds to the left: 10 - 4 - 3 is (10 - 4) - 3 = 3. Each operand is a whole product,
    // so 2 + 3 * 4 gives 14.
    std::unique_ptr<Node> parseSum() {
        auto left = parseProduct();
        for (;;) {
            if (take(u"+"))
                left = binary(Op::Add, std::move(left), parseProduct());
            else if (take(u"-"))
                left = binary(Op::Sub, std::move(left), parseProduct());
            else
                return left;
        }
    }
    std::unique_ptr<Node> parseProduct() {
        auto left = parseUnary();
        for (;;) {
            if (take(u"*"))
                left = binary(Op::Mul, std::move(left), parseUnary());
            else if (take(u"/"))
                left = binary(Op::Div, std::move(left), parseUnary());
            else
                return left;
        }
    }
    // Calls itself for the operand, so signs may be repeated. The sign binds tighter than a
    // product: -2 * 3 is (-2) * 3.
    std::unique_ptr<Node> parseUnary() {
        if (take(u"-")) {
            auto n = std::make_unique<Node>();
            n->op = Op::Neg;
            n->args.push_back(parseUnary());
            return n;
        }
        // A plus sign leaves no node, so it does not force its operand to be a number.
        if (take(u"+"))
            return parseUnary();
        return parsePrimary();
    }
    // A doubled quote stands for one: 'it''s' gives it's. The other kind of quote needs no
    // doubling. Expects m_pos on the opening quote.
    QString quoted(QChar quote) {
        QString out;
        ++m_pos;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos++];
            if (c == quote) {
                if (m_pos < m_text.size() && m_text[m_pos] == quote) {
                    out += quote;
                    ++m_pos;
                    continue;
                }
                return out;
            }
            out += c;
        }
        fail(QStringLiteral("unterminated text"));
    }
    // Letters are those of Unicode, so Chinese field names work without brackets. May return an
    // empty name, which the '$' case has to check for.
    QString identifier() {
        const int start = m_pos;
        while (m_pos < m_text.size() &&
               (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_')))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }
    std::unique_ptr<Node> parsePrimary() {
        skipSpace();
        if (m_pos >= m_text.size())
            fail(QStringLiteral("value expected"));
        auto n = std::make_unique<Node>();
        const QChar c = m_text[m_pos];
        if (c == QLatin1Char('(')) {
            ++m_pos;
            auto inner = parseComparison();
            if (!take(u")"))
                fail(QStringLiteral("')' expected"));
            // No node is needed for the brackets; the shape of the tree already holds the
            // grouping.
            return inner;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            n->value = quoted(c);
            return n;
        }
        if (c.isDigit() ||
            (c == QLatin1Char('.') && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit())) {
            const int start = m_pos;
            // Collects digits and dots freely and leaves the judgement to the conversion: "1.2.3"
            // fails there, as does a whole number too large for 64 bits. Exponents are not read,
            // so "1e5" stops after the 1.
            while (m_pos < m_text.size() &&
                   (m_text[m_pos].isDigit() || m_text[m_pos] == QLatin1Char('.')))
                ++m_pos;
            const QString number = m_text.mid(start, m_pos - start);
            bool ok = false;
            if (number.contains(QLatin1Char('.')))
                n->value = number.toDouble(&ok);
            else
                n->value = QVariant::fromValue<qint64>(number.toLongLong(&ok));
            if (!ok)
                fail(QStringLiteral("bad number"));
            return n;
        }
        if (c == QLatin1Char('[')) {
            // The name runs to the first ']', so it may hold blanks and operators but no ']'
            // itself.
            const int end = m_text.indexOf(QLatin1Char(']'), m_pos);
            if (end < 0)
                fail(QStringLiteral("']' expected"));
            n->op = Op::Field;
            n->name = m_text.mid(m_pos + 1, end - m_pos - 1).trimmed();
            m_pos = end + 1;
            return n;
        }
        if (c == QLatin1Char('$')) {
            ++m_pos;
            n->op = Op::Param;
            // Read directly after the '$', so a blank between them is an error.
            n->name = identifier();
            if (n->name.isEmpty())
                fail(QStringLiteral("parameter name expected"));
            return n;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const QString name = identifier();
            // Only the bracket makes a call: DATE alone is a field of that name.
            if (take(u"(")) {
                n->op = Op::Call;
                // Upper case here lets sum(x) and SUM(x) match the same entry in checkCall() and
                // call().
                n->name = name.toUpper();
                // An empty list is taken first, because parseComparison() would demand a value at
                // the ")".
                if (!take(u")")) {
                    do {
                        n->args.push_back(parseComparison());
                    } while (take(u","));
                    if (!take(u")"))
                        fail(QStringLiteral("')' expected"));
                }
                checkCall(*n);
                return n;
            }
            n->op = Op::Field;
            n->name = name;
            return n;
        }
        fail(QStringLiteral("unexpected '%1'").arg(c));
    }

    // call() reads its arguments without checking how many there are, so these limits protect it.
    // A new function needs an entry here and a branch in call(), which treats a name it does not
    // test for as AVG.
    void checkCall(const Node& n) {
        struct Arity {
            const char* name;
            int min, max;
        };
        static const Arity known[] = {
            {"FORMAT", 2, 2}, {"MONEY", 1, 1}, {"DATE", 1, 1},  {"DATETIME", 1, 1}, {"IIF", 3, 3},
            {"ISNULL", 1, 1}, {"TEXT", 1, 1},  {"ROUND", 1, 2}, {"PARAM", 1, 1},    {"SUM", 1, 2},
            {"COUNT", 0, 2},  {"MIN", 1, 2},   {"MAX", 1, 2},   {"AVG", 1, 2},      {"PAGE", 0, 0},
            {"PAGES", 0, 0},  {"ROWNO", 0, 0}, {"NOW", 0, 0},
        };
        for (const Arity& a : known) {
            if (n.name == QLatin1String(a.name)) {
                const int count = int(n.args.size());
                if (count < a.min || count > a.max)
                    fail(QStringLiteral("%1 takes %2 to %3 arguments")
                             .arg(n.name)
                             .arg(a.min)
                             .arg(a.max));
                // The prefix covers PAGE and PAGES. A new name that begins with PAGE would set the
                // flag too.
                if (n.name.startsWith(QLatin1String("PAGE")))
                    m_pageNumbers = true;
                return;
            }
        }
        fail(QStringLiteral("unknown function %1").arg(n.name));
    }

    // A reference, so the text must outlive the parser.
    const QString& m_text;
    int m_pos = 0;
    bool m_pageNumbers = false;
};

QVariant arithmetic(Op op, const QVariant& a, const QVariant& b) {
    // A text on either side makes + join: '1' + 2 is "12", and a null adds nothing to the text.
    // The other operators still read the text as a number, so '5' - 2 is 3.
    if (op == Op::Add && (isText(a) || isText(b)))
        return displayText(a) + displayText(b);
    double x = 0, y = 0;
    // Null or non-numeric operands make the result null rather than counting as 0.
    if (!toNumber(a, x) || !toNumber(b, y))
        return QVariant();
    const bool integral = isInteger(a) && isInteger(b);
    switch (op) {
    case Op::Add:
        return numberResult(x + y, integral);
    case Op::Sub:
        return numberResult(x - y, integral);
    case Op::Mul:
        return numberResult(x * y, integral);
    case Op::Div:
        // Division does not truncate: 7 / 2 is 3.5. Dividing by zero gives null, which is
        // displayed as nothing.
        return y == 0 ? QVariant() : QVariant(x / y);
    default:
        return QVariant();
    }
}

// A missing scope argument becomes an empty name.
QString scopeArgument(const Node& n, std::size_t index, const EvalContext& context) {
    return n.args.size() > index ? evaluateNode(n.args[index].get(), context).toString()
                                 : QString();
}

QVariant call(const Node& n, const EvalContext& context) {
    // Evaluates on demand, so IIF works out only the branch it returns.
    const auto arg = [&](std::size_t i) { return evaluateNode(n.args[i].get(), context); };
    const QString& f = n.name;
    if (f == QLatin1String("FORMAT"))
        return displayText(arg(0), arg(1).toString());
    // The result is text, 1,234.50 for 1234.5, so a + after it joins instead of adding.
    if (f == QLatin1String("MONEY"))
        return displayText(arg(0), QStringLiteral("#,##0.00"));
    if (f == QLatin1String("DATE"))
        return displayText(arg(0), QStringLiteral("yyyy-MM-dd"));
    if (f == QLatin1String("DATETIME"))
        return displayText(arg(0), QStringLiteral("yyyy-MM-dd HH:mm"));
    if (f == QLatin1String("IIF"))
        return truthy(arg(0)) ? arg(1) : arg(2);
    if (f == QLatin1String("ISNULL")) {
        const QVariant v = arg(0);
        // An empty text counts as null too; 0 and a text of blanks do not.
        return v.isNull() || (isText(v) && v.toString().isEmpty());
    }
    if (f == QLatin1String("TEXT"))
        return displayText(arg(0));
    if (f == QLatin1String("ROUND")) {
        double x = 0;
        if (!toNumber(arg(0), x))
            return QVariant();
        const int digits = n.args.size() > 1 ? arg(1).toInt() : 0;
        // Other digit counts scale by a power of ten: ROUND(2.25, 1) goes to 22.5, then 22 under
        // the default rounding mode, and gives 2.2.
        return digits == 2
                   ? round2(x)
                   : (digits == 0
                          ? round0(x)
                          : std::nearbyint(x * std::pow(10, digits)) / std::pow(10, digits));
    }
    if (f == QLatin1String("PARAM"))
        return context.param(arg(0).toString());
    // A text that stands in for the number, so PAGE() + 1 shows 31 on page 3, and comparing PAGE()
    // with a number does not see the final value.
    if (f == QLatin1String("PAGE"))
        return pageNumberPlaceholder();
    if (f == QLatin1String("ROWNO"))
        return context.rowNumber();
    // Read afresh at each evaluation, so two cells of a report can show different times.
    if (f == QLatin1String("NOW"))
        return QDateTime::currentDateTime();
    if (f == QLatin1String("PAGES"))
        return pageCountPlaceholder();
    using A = EvalContext::Aggregate;
    if (f == QLatin1String("COUNT")) {
        // COUNT() and COUNT('scope') count rows; COUNT(e [, scope]) counts non-NULL values.
        if (n.args.empty())
            return context.aggregate(A::Count, nullptr, QString());
        // Looks at the node and not at its value: only a quoted text written in the expression is
        // a scope, while a field that holds text is counted.
        if (n.args.size() == 1 && n.args[0]->op == Op::Literal && isText(n.args[0]->value))
            return context.aggregate(A::Count, nullptr, n.args[0]->value.toString());
        return context.aggregate(A::Count, n.args[0].get(), scopeArgument(n, 1, context));
    }
    const A kind = f == QLatin1String("SUM")   ? A::Sum
                   : f == QLatin1String("MIN") ? A::Min
                   : f == QLatin1String("MAX") ? A::Max
                                               : A::Avg;
    // The first argument is passed as a tree and not as a value; the scope name is evaluated here,
    // in the current context.
    return context.aggregate(kind, n.args[0].get(), scopeArgument(n, 1, context));
}

} // namespace

// Expects a node, not null. Both sides of a binary operator are evaluated whatever the first one
// gives.
QVariant evaluateNode(const Node* node, const EvalContext& context) {
    const Node& n = *node;
    switch (n.op) {
    case Op::Literal:
        return n.value;
    case Op::Field:
        return context.field(n.name);
    case Op::Param:
        return context.param(n.name);
    case Op::Neg: {
        double x = 0;
        const QVariant v = evaluateNode(n.args[0].get(), context);
        // Stays integral for an integer; a numeric text gives a double, and anything else null.
        return toNumber(v, x) ? numberResult(-x, isInteger(v)) : QVariant();
    }
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
    case Op::Div:
        return arithmetic(n.op, evaluateNode(n.args[0].get(), context),
                          evaluateNode(n.args[1].get(), context));
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Gt:
    case Op::Le:
    case Op::Ge: {
        const QVariant a = evaluateNode(n.args[0].get(), context);
        const QVariant b = evaluateNode(n.args[1].get(), context);
        // One ordering serves all six operators, so they cannot contradict each other on the same
        // pair.
        const int c = compareValues(a, b);
        switch (n.op) {
        case Op::Eq:
            return c == 0;
        case Op::Ne:
            return c != 0;
        case Op::Lt:
            return c < 0;
        case Op::Gt:
            return c > 0;
        case Op::Le:
            return c <= 0;
        // Only Ge is left to reach this.
        default:
            return c >= 0;
        }
    }
    case Op::Call:
        return call(n, context);
    }
    return QVariant();
}

// Defined here, where Node is complete and the tree can be deleted.
Expression::~Expression() = default;

std::shared_ptr<const Expression> Expression::parse(const QString& text) {
    std::shared_ptr<Expression> e(new Expression);
    e->m_text = text;
    Parser parser(e->m_text);
    // Throws at the first mistake, so a caller gets an expression with a whole tree or none. The
    // flag tells whether PAGE or PAGES occurs in it.
    e->m_root = parser.parseAll(e->m_pageNumbers);
    return e;
}

QVariant Expression::evaluate(const EvalContext& context) const {
    return evaluateNode(m_root.get(), context);
}

QString displayText(const QVariant& value, const QString& pattern) {
    if (value.isNull() || !value.isValid())
        return QString();
    const int type = value.typeId();
    if (!pattern.isEmpty()) {
        // A real date takes the pattern as a date format, whatever letters it holds.
        if (type == QMetaType::QDateTime || type == QMetaType::QDate)
            return toDateTime(value).toString(pattern);
        const bool datePattern = looksLikeDatePattern(pattern);
        double x = 0;
        // Numeric text is formatted as well: "1234.5" with "#,##0.00" shows 1,234.50.
        if (!datePattern && toNumber(value, x))
            return formatNumber(x, pattern);
        if (datePattern) {
            const QDateTime dt = toDateTime(value);
            if (dt.isValid())
                return dt.toString(pattern);
        }
        // A value that the pattern does not suit is shown as it stands rather than dropped.
        return value.toString();
    }
    if (type == QMetaType::QDateTime)
        return value.toDateTime().toString(QLatin1String(kDateTimeFormat));
    if (type == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows 0.3. From 1e15 on the exponent
    // form appears.
    if (type == QMetaType::Double || type == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 15);
    // truthy() ignores case, so the text "False" still reads as false.
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

// Control characters frame the letter so that ordinary text is not taken for a placeholder. The
// letter must not be a hex digit: "\x01A" would be read as the single character 0x1A.
QString pageNumberPlaceholder() {
    return QStringLiteral("\x01P\x02");
}
QString pageCountPlaceholder() {
    return QStringLiteral("\x01N\x02");
}

// Works on its own copy, replaces each occurrence and returns a text without placeholders
// unchanged. With page 2 of 5, a text joining PAGE(), '/' and PAGES() becomes 2/5.
QString substitutePageNumbers(QString text, int pageNumber, int pageCount) {
    text.replace(pageNumberPlaceholder(), QString::number(pageNumber));
    text.replace(pageCountPlaceholder(), QString::number(pageCount));
    return text;
}

} // namespace qel::report

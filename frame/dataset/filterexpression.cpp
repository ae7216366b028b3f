/*
 * Turns a filter text into a tree of conditions and tests one row at a time against it. The text
 * is cut into tokens, a recursive descent parser builds the nodes, and binding gives each field
 * operand its position and type and picks how the two sides of a comparison are compared.
 * Evaluation then walks the tree and fetches field values through a reader callback. Binding has
 * to come between parsing and evaluation, because until then field operands hold index -1. It can
 * be repeated for another field layout, since it starts again from the literals as written.
 */
#include "filterexpression.h"

#include "core/datetimetext.h"
#include "core/errors.h"
#include "fieldvalue.h"

#include <vector>

namespace qel::detail {

namespace {

enum class CompareOp { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };
enum class CompareMode { Text, Numeric, DateTime };

// One side of a comparison. The kind decides which members count: a field uses name, index and
// type, a text literal uses text and written, a number literal uses number. A text literal gets a
// number as well when chooseMode settles on a numeric comparison.
struct Operand {
    enum Kind { FieldRef, TextLiteral, NumberLiteral } kind = TextLiteral;
    QString name; // field name as written
    // Stays -1 until bindOperand stores the position found by the resolver.
    int index = -1;
    FieldType type = FieldType::String;
    // The form used for comparing. chooseMode may replace it with a normalised date, which is why
    // the original is kept beside it.
    QString text;
    QString written; // the literal as written; binding starts from it again
    double number = 0;
};

struct Token {
    enum Kind { End, LeftParen, RightParen, Operator, Text, Number, Identifier } kind = End;
    QString text;
    double number = 0;
    // Zero-based offset in the expression; the messages add 1 to count characters from one.
    int position = 0;
};

[[noreturn]] void fail(const QString& expression, const QString& reason) {
    throw Error(QStringLiteral("过滤条件“%1”有误：%2").arg(expression, reason));
}

bool isIdentifierStart(QChar c) {
    return c.isLetter() || c == u'_';
}
// A dot, a dollar or a hash may follow the first character but not start a name, so T1.CODE is
// read as one identifier.
bool isIdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$' || c == u'#';
}

// Splits the expression in one pass. Keywords come out as plain identifiers, because the parser
// decides from their place whether a word such as "is" is a keyword. The list ends with an End
// token, so it is not empty even for a blank text.
std::vector<Token> tokenize(const QString& s) {
    std::vector<Token> tokens;
    int i = 0;
    const int n = static_cast<int>(s.size());
    // A sign belongs to a number just where an operand may begin: at the start, after an operator
    // or bracket, or after and/or/not. "A = -1" therefore gives the number -1, while the minus in
    // "A -1" is refused as an unknown character.
    auto previousAllowsSign = [&tokens] {
        if (tokens.empty())
            return true;
        const Token& t = tokens.back();
        if (t.kind == Token::Operator || t.kind == Token::LeftParen)
            return true;
        return t.kind == Token::Identifier &&
               (t.text.compare(QLatin1String("and"), Qt::CaseInsensitive) == 0 ||
                t.text.compare(QLatin1String("or"), Qt::CaseInsensitive) == 0 ||
                t.text.compare(QLatin1String("not"), Qt::CaseInsensitive) == 0);
    };
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.position = i;
        if (c == u'(' || c == u')') {
            t.kind = c == u'(' ? Token::LeftParen : Token::RightParen;
            ++i;
        } else if (c == u'\'') {
            t.kind = Token::Text;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s.at(i) == u'\'') {
                    // Two quotes in a row inside a text stand for one quote and do not end it:
                    // 'O''K' gives O'K.
                    if (i + 1 < n && s.at(i + 1) == u'\'') {
                        t.text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                t.text += s.at(i++);
            }
            if (!closed)
                fail(s, QStringLiteral("文本缺少结束的引号"));
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            t.kind = Token::Operator;
            t.text = c;
            ++i;
            // Takes a second character at once, so "<=" does not become "<" and "=". The pair "=="
            // also passes here and is turned down later by parseComparison.
            if (i < n && (s.at(i) == u'=' || (c == u'<' && s.at(i) == u'>'))) {
                t.text += s.at(i);
                ++i;
            }
            if (t.text == QLatin1String("!"))
                fail(s, QStringLiteral("无法识别的字符“!”"));
        } else if (c.isDigit() || c == u'.' ||
                   ((c == u'-' || c == u'+') && i + 1 < n &&
                    (s.at(i + 1).isDigit() || s.at(i + 1) == u'.') && previousAllowsSign())) {
            t.kind = Token::Number;
            const int start = i;
            ++i;
            while (i < n && (s.at(i).isDigit() || s.at(i) == u'.'))
                ++i;
            bool ok = false;
            t.number = s.mid(start, i - start).toDouble(&ok);
            if (!ok)
                fail(s, QStringLiteral("数字“%1”无效").arg(s.mid(start, i - start)));
        } else if (c == u'[') {
            // Brackets let a name hold spaces and signs that a bare name cannot. Blanks just
            // inside the brackets are dropped.
            t.kind = Token::Identifier;
            const int close = static_cast<int>(s.indexOf(u']', i + 1));
            if (close < 0)
                fail(s, QStringLiteral("字段名缺少“]”"));
            t.text = s.mid(i + 1, close - i - 1).trimmed();
            i = close + 1;
        } else if (isIdentifierStart(c)) {
            t.kind = Token::Identifier;
            const int start = i;
            while (i < n && isIdentifierChar(s.at(i)))
                ++i;
            t.text = s.mid(start, i - start);
        } else {
            fail(s, QStringLiteral("无法识别的字符“%1”").arg(c));
        }
        tokens.push_back(std::move(t));
    }
    // The closing End token lets the parser peek without a bounds check. The parser stops or fails
    // on it and does not take it, so its position stays inside the list.
    Token end;
    end.position = n;
    tokens.push_back(end);
    return tokens;
}

} // namespace

// The kind decides which members are in use: And and Or have both children, Not has just the left
// one, Compare uses a, b, op and mode, and IsNull uses a and negated. Each node owns its children.
struct FilterExpression::Node {
    enum Kind { And, Or, Not, Compare, IsNull } kind = Compare;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
    Operand a;
    Operand b;
    CompareOp op = CompareOp::Equal;
    CompareMode mode = CompareMode::Text;
    bool negated = false; // "is not null"
};

namespace {

using Node = FilterExpression::Node;

// Recursive descent with one method per level of precedence: or binds loosest, then and, then not.
// "A=1 or B=2 and C=3" is thus grouped as A=1 or (B=2 and C=3).
class Parser {
public:
    explicit Parser(const QString& text) : m_text(text), m_tokens(tokenize(text)) {}

    // The whole text has to be used up. In "A=1 B=2" the first comparison is complete at B, which
    // has offset 4, so the message names character 5.
    std::unique_ptr<Node> parseAll() {
        if (peek().kind == Token::End)
            fail(m_text, QStringLiteral("条件为空"));
        auto root = parseOr();
        if (peek().kind != Token::End)
            fail(m_text, QStringLiteral("第 %1 个字符处有多余的内容").arg(peek().position + 1));
        return root;
    }

private:
    const Token& peek() const { return m_tokens[m_pos]; }
    Token take() { return m_tokens[m_pos++]; }
    bool isKeyword(const char* word) const {
        const Token& t = peek();
        return t.kind == Token::Identifier &&
               t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    std::unique_ptr<Node> binary(Node::Kind kind, std::unique_ptr<Node> l,
                                 std::unique_ptr<Node> r) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->left = std::move(l);
        node->right = std::move(r);
        return node;
    }

    std::unique_ptr<Node> parseOr() {
        auto left = parseAnd();
        while (isKeyword("or")) {
            take();
            left = binary(Node::Or, std::move(left), parseAnd());
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd() {
        auto left = parseNot();
        while (isKeyword("and")) {
            take();
            left = binary(Node::And, std::move(left), parseNot());
        }
        return left;
    }

    // A "not" covers just the next comparison, bracket or further "not": "not A=1 and B=2" means
    // (not A=1) and B=2. Brackets enclose conditions, not operands, so "(A) = 1" is refused.
    std::unique_ptr<Node> parseNot() {
        if (isKeyword("not")) {
            take();
            return binary(Node::Not, parseNot(), nullptr);
        }
        if (peek().kind == Token::LeftParen) {
            take();
            auto inner = parseOr();
            if (peek().kind != Token::RightParen)
                fail(m_text, QStringLiteral("缺少右括号"));
            take();
            return inner;
        }
        return parseComparison();
    }

    // Reads one operand and then either "is [not] null" or an operator with a second operand.
    // Either side of an operator may be a field or a literal, so "5 < AMOUNT" is accepted.
    std::unique_ptr<Node> parseComparison() {
        auto node = std::make_unique<Node>();
        node->a = parseOperand();
        if (isKeyword("is")) {
            take();
            node->kind = Node::IsNull;
            if (isKeyword("not")) {
                take();
                node->negated = true;
            }
            if (!isKeyword("null"))
                fail(m_text, QStringLiteral("“is”之后应为“null”"));
            take();
            if (node->a.kind != Operand::FieldRef)
                fail(m_text, QStringLiteral("“is null”只能用于字段"));
            return node;
        }
        if (peek().kind != Token::Operator)
            fail(m_text, QStringLiteral("第 %1 个字符处应为比较运算符").arg(peek().position + 1));
        const QString op = take().text;
        if (op == QLatin1String("="))
            node->op = CompareOp::Equal;
        else if (op == QLatin1String("<>") || op == QLatin1String("!="))
            node->op = CompareOp::NotEqual;
        else if (op == QLatin1String("<"))
            node->op = CompareOp::Less;
        else if (op == QLatin1String(">"))
            node->op = CompareOp::Greater;
        else if (op == QLatin1String("<="))
            node->op = CompareOp::LessOrEqual;
        else if (op == QLatin1String(">="))
            node->op = CompareOp::GreaterOrEqual;
        else
            fail(m_text, QStringLiteral("无法识别的运算符“%1”").arg(op));
        node->b = parseOperand();
        return node;
    }

    Operand parseOperand() {
        const Token& t = peek();
        Operand o;
        switch (t.kind) {
        case Token::Text:
            o.kind = Operand::TextLiteral;
            o.text = t.text;
            o.written = t.text;
            break;
        case Token::Number:
            o.kind = Operand::NumberLiteral;
            o.number = t.number;
            break;
        case Token::Identifier:
            // Keywords are refused as operands, so an incomplete condition such as "A = and B = 1"
            // is reported where it breaks instead of looking for a field called "and".
            if (isKeyword("and") || isKeyword("or") || isKeyword("not") || isKeyword("is") ||
                isKeyword("null"))
                fail(m_text,
                     QStringLiteral("第 %1 个字符处应为字段名、文本或数字").arg(t.position + 1));
            o.kind = Operand::FieldRef;
            o.name = t.text;
            break;
        default:
            fail(m_text,
                 QStringLiteral("第 %1 个字符处应为字段名、文本或数字").arg(t.position + 1));
        }
        take();
        return o;
    }

    QString m_text;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
};

// For a field this depends on its type, so bindOperand has to run first.
bool isNumericOperand(const Operand& o) {
    return o.kind == Operand::NumberLiteral ||
           (o.kind == Operand::FieldRef && isNumericType(o.type));
}

std::optional<double> parseNumber(const QString& text) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Literals need no binding. When a field is unknown the exception leaves the operands visited
// earlier with their new positions, so the tree has to be bound again before use.
void bindOperand(Operand& o, const FilterExpression::FieldResolver& resolve) {
    if (o.kind != Operand::FieldRef)
        return;
    const auto field = resolve(o.name);
    if (!field)
        throw Error(QStringLiteral("过滤条件中的字段“%1”不存在").arg(o.name));
    o.index = field->index;
    o.type = field->type;
}

// Picks the comparison mode from the operand types and prepares the literals for it. Both operands
// must be bound already.
void chooseMode(Node& node) {
    Operand& a = node.a;
    Operand& b = node.b;
    // An earlier bind may have rewritten a literal as a date. If the field is a plain text in the
    // new layout, the comparison needs the literal as it was written.
    for (Operand* o : {&a, &b})
        o->text = o->written;
    // One numeric side is enough: AMOUNT > '10' compares with the number 10, and a text field
    // compared with the literal 5 has its row values parsed as numbers.
    if (isNumericOperand(a) || isNumericOperand(b)) {
        // A numeric field against a text that is not a number compares as text.
        for (Operand* o : {&a, &b}) {
            if (o->kind != Operand::TextLiteral)
                continue;
            const auto n = parseNumber(o->text);
            if (!n) {
                node.mode = CompareMode::Text;
                return;
            }
            o->number = *n;
        }
        node.mode = CompareMode::Numeric;
        return;
    }
    const auto isDateField = [](const Operand& o) {
        return o.kind == Operand::FieldRef && o.type == FieldType::DateTime;
    };
    // Dates are compared as text, so a literal that parses as a date is rewritten through
    // dateTimeText. One that does not parse is left as written.
    if (isDateField(a) || isDateField(b)) {
        node.mode = CompareMode::DateTime;
        for (Operand* o : {&a, &b}) {
            if (o->kind != Operand::TextLiteral)
                continue;
            const QDateTime dt = parseDateTimeText(o->text);
            if (dt.isValid())
                o->text = dateTimeText(dt);
        }
        return;
    }
    node.mode = CompareMode::Text;
}

void bindNode(Node& node, const FilterExpression::FieldResolver& resolve) {
    switch (node.kind) {
    case Node::And:
    case Node::Or:
        bindNode(*node.left, resolve);
        bindNode(*node.right, resolve);
        return;
    case Node::Not:
        bindNode(*node.left, resolve);
        return;
    case Node::IsNull:
        bindOperand(node.a, resolve);
        return;
    case Node::Compare:
        bindOperand(node.a, resolve);
        bindOperand(node.b, resolve);
        chooseMode(node);
        return;
    }
}

// Gives the operand's number, or nothing when the field is NULL or its text is not a number. A
// text literal can be used here because chooseMode has already stored its number.
std::optional<double> numberOf(const Operand& o, const FilterExpression::ValueReader& read) {
    if (o.kind != Operand::FieldRef)
        return o.number;
    const QVariant v = read(o.index);
    if (isNullValue(v))
        return std::nullopt;
    if (v.typeId() == QMetaType::QString)
        return parseNumber(v.toString());
    return valueFloat(v);
}

// NULL reads as the empty text.
QString textOf(const Operand& o, const FilterExpression::ValueReader& read) {
    if (o.kind == Operand::FieldRef)
        return valueText(read(o.index));
    if (o.kind == Operand::NumberLiteral)
        return floatText(o.number);
    return o.text;
}

// Uses just the sign of c, since QString::compare promises no particular magnitude.
bool holds(CompareOp op, int c) {
    switch (op) {
    case CompareOp::Equal:
        return c == 0;
    case CompareOp::NotEqual:
        return c != 0;
    case CompareOp::Less:
        return c < 0;
    case CompareOp::Greater:
        return c > 0;
    case CompareOp::LessOrEqual:
        return c <= 0;
    case CompareOp::GreaterOrEqual:
        return c >= 0;
    }
    return false;
}

// Tests one row. The right side of and/or is not evaluated, and its fields not read, when the left
// side settles the result. There is no third "unknown" truth value: for a NULL number N, "N = 1"
// is false and so "not N = 1" is true.
bool evaluate(const Node& node, const FilterExpression::ValueReader& read) {
    switch (node.kind) {
    case Node::And:
        return evaluate(*node.left, read) && evaluate(*node.right, read);
    case Node::Or:
        return evaluate(*node.left, read) || evaluate(*node.right, read);
    case Node::Not:
        return !evaluate(*node.left, read);
    case Node::IsNull: {
        const QVariant v = read(node.a.index);
        // In a text field an empty text counts as NULL. Comparing with negated turns the same test
        // into "is not null".
        const bool isNull = isNullValue(v) || (isTextType(node.a.type) && valueText(v).isEmpty());
        return isNull != node.negated;
    }
    case Node::Compare:
        break;
    }
    if (node.mode == CompareMode::Numeric) {
        const auto a = numberOf(node.a, read);
        const auto b = numberOf(node.b, read);
        if (!a || !b)
            return false; // a NULL number satisfies no comparison
        return holds(node.op, *a < *b ? -1 : (*b < *a ? 1 : 0));
    }
    if (node.mode == CompareMode::DateTime) {
        // A missing date satisfies no comparison (only "is null").
        for (const Operand* o : {&node.a, &node.b}) {
            if (o->kind == Operand::FieldRef && isNullValue(read(o->index)))
                return false;
        }
    }
    // Text and date modes both end here, with a case-sensitive comparison of character codes.
    return holds(node.op,
                 QString::compare(textOf(node.a, read), textOf(node.b, read), Qt::CaseSensitive));
}

} // namespace

// Defined here, where Node is a complete type, because destroying the unique_ptr to the root needs
// its definition.
FilterExpression::FilterExpression() = default;
FilterExpression::~FilterExpression() = default;

// The constructor is private, which rules out make_unique. If parsing throws, the unique_ptr frees
// the half-built object.
std::unique_ptr<FilterExpression> FilterExpression::parse(const QString& text) {
    std::unique_ptr<FilterExpression> e(new FilterExpression);
    e->m_root = Parser(text).parseAll();
    return e;
}

void FilterExpression::bind(const FieldResolver& resolve) {
    bindNode(*m_root, resolve);
}

// The reader is called for each mention of a field that is evaluated, and twice for a date field
// in a comparison, so it should be cheap.
bool FilterExpression::matches(const ValueReader& read) const {
    return evaluate(*m_root, read);
}

} // namespace qel::detail

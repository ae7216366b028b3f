#include "columnstore.h"

#include <algorithm>

namespace qel {

namespace {

bool isNullVariant(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

template <typename T> void eraseAt(std::vector<T>& v, int at) {
    if (!v.empty())
        v.erase(v.begin() + at);
}

template <typename T> void insertAt(std::vector<T>& v, int at, T value) {
    v.insert(v.begin() + at, std::move(value));
}

template <typename T> std::vector<T> picked(const std::vector<T>& v, const std::vector<int>& rows) {
    std::vector<T> out;
    if (v.empty())
        return out;
    out.reserve(rows.size());
    for (const int r : rows)
        out.push_back(v[r]);
    return out;
}

template <typename T> std::vector<T> range(const std::vector<T>& v, int first, int count) {
    if (v.empty())
        return {};
    return std::vector<T>(v.begin() + first, v.begin() + first + count);
}

} // namespace

// --- one column ------------------------------------------------------------------

QVariant ColumnStore::Column::nullValue() const {
    return nullType.isValid() ? QVariant(nullType) : QVariant();
}

QVariant ColumnStore::Column::value(int row) const {
    switch (kind) {
    case Kind::Variant:
        return any[row];
    case Kind::Unset:
        return nullValue();
    default:
        break;
    }
    if (isNull(row))
        return nullValue();
    switch (kind) {
    case Kind::Text:
        return QVariant(text[row]);
    case Kind::Whole:
        switch (valueType.id()) {
        case QMetaType::Int:
            return QVariant(static_cast<int>(whole[row]));
        case QMetaType::UInt:
            return QVariant(static_cast<uint>(whole[row]));
        case QMetaType::ULongLong:
            return QVariant(static_cast<qulonglong>(whole[row]));
        default:
            return QVariant(static_cast<qlonglong>(whole[row]));
        }
    case Kind::Real:
        return QVariant(real[row]);
    case Kind::Bool:
        return QVariant(whole[row] != 0);
    case Kind::DateTime:
        return QVariant(when[row]);
    default:
        return {};
    }
}

void ColumnStore::Column::reserve(int rows) {
    switch (kind) {
    case Kind::Text:
        text.reserve(rows);
        break;
    case Kind::Whole:
    case Kind::Bool:
        whole.reserve(rows);
        break;
    case Kind::Real:
        real.reserve(rows);
        break;
    case Kind::DateTime:
        when.reserve(rows);
        break;
    case Kind::Variant:
        any.reserve(rows);
        break;
    case Kind::Unset:
        break;
    }
    if (!nulls.empty())
        nulls.reserve(rows);
}

void ColumnStore::Column::sizeVectors(int rows) {
    text.resize(kind == Kind::Text ? rows : 0);
    real.resize(kind == Kind::Real ? rows : 0);
    when.resize(kind == Kind::DateTime ? rows : 0);
    whole.resize(kind == Kind::Whole || kind == Kind::Bool ? rows : 0);
}

void ColumnStore::Column::becomeVariant(int rows) {
    if (kind == Kind::Variant)
        return;
    std::vector<QVariant> values;
    values.reserve(rows);
    for (int r = 0; r < rows; ++r)
        values.push_back(value(r));
    kind = Kind::Variant;
    text = {};
    whole = {};
    real = {};
    when = {};
    nulls = {};
    any = std::move(values);
}

void ColumnStore::Column::erase(int at) {
    eraseAt(nulls, at);
    eraseAt(text, at);
    eraseAt(whole, at);
    eraseAt(real, at);
    eraseAt(when, at);
    eraseAt(any, at);
}

void ColumnStore::Column::keep(const std::vector<int>& rows) {
    nulls = picked(nulls, rows);
    text = picked(text, rows);
    whole = picked(whole, rows);
    real = picked(real, rows);
    when = picked(when, rows);
    any = picked(any, rows);
}

// --- the store ---------------------------------------------------------------------

ColumnStore::ColumnStore(int columns) : m_columns(static_cast<size_t>(std::max(columns, 0))) {}

void ColumnStore::setColumnCount(int columns) {
    const int before = columnCount();
    m_columns.resize(static_cast<size_t>(std::max(columns, 0)));
    for (int c = before; c < columnCount(); ++c) {
        // Rows so far hold plain NULLs in the new columns.
        m_columns[c].hasNullType = m_rows > 0;
    }
}

void ColumnStore::appendColumn(std::vector<QVariant> values) {
    values.resize(static_cast<size_t>(m_rows));
    Column c;
    c.kind = Kind::Variant;
    c.any = std::move(values);
    m_columns.push_back(std::move(c));
}

void ColumnStore::removeColumns(int first, int count) {
    first = std::clamp(first, 0, columnCount());
    count = std::clamp(count, 0, columnCount() - first);
    m_columns.erase(m_columns.begin() + first, m_columns.begin() + first + count);
}

void ColumnStore::reserve(int rows) {
    for (Column& c : m_columns)
        c.reserve(rows);
}

void ColumnStore::squeeze() {
    for (Column& c : m_columns) {
        c.nulls.shrink_to_fit();
        c.text.shrink_to_fit();
        c.whole.shrink_to_fit();
        c.real.shrink_to_fit();
        c.when.shrink_to_fit();
        c.any.shrink_to_fit();
    }
}

QVariant ColumnStore::value(int row, int column) const {
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return {};
    return m_columns[column].value(row);
}

bool ColumnStore::isNull(int row, int column) const {
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return true;
    const Column& c = m_columns[column];
    switch (c.kind) {
    case Kind::Unset:
        return true;
    case Kind::Variant:
        return isNullVariant(c.any[row]);
    default:
        return c.isNull(row);
    }
}

const QString* ColumnStore::text(int row, int column) const {
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return nullptr;
    const Column& c = m_columns[column];
    if (c.kind == Kind::Text && !c.isNull(row))
        return &c.text[row];
    if (c.kind == Kind::Variant && c.any[row].typeId() == QMetaType::QString &&
        !c.any[row].isNull())
        return static_cast<const QString*>(c.any[row].constData());
    return nullptr;
}

const QString* ColumnStore::lastText(int column) const {
    const Column& c = m_columns[column];
    if (c.kind != Kind::Text || c.text.empty() || (!c.nulls.empty() && c.nulls.back()))
        return nullptr;
    return &c.text.back();
}

QVariantList ColumnStore::row(int row) const {
    QVariantList values;
    values.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        values.append(value(row, c));
    return values;
}

ColumnStore::Kind ColumnStore::kindOf(const QVariant& value, QMetaType* type) {
    *type = value.metaType();
    switch (value.typeId()) {
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Kind::Whole;
    case QMetaType::Double:
        return Kind::Real;
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::QDateTime:
        return Kind::DateTime;
    default:
        return Kind::Variant;
    }
}

// Puts `value` into a new row `at` of a column that had `rows` rows (`replace`: into
// the existing row instead). A column that cannot keep it typed becomes a QVariant
// column.
void ColumnStore::Column::place(int at, int rows, const QVariant& value, bool replace) {
    const bool null = isNullVariant(value);
    QMetaType type = value.metaType();
    const Kind k = null ? Kind::Unset : kindOf(value, &type);
    if (kind != Kind::Variant) {
        if (null) {
            // A NULL is a NULL: a typed column keeps the type of its first one.
            if (!hasNullType) {
                hasNullType = true;
                nullType = type;
            }
        } else if (k == Kind::Variant) {
            becomeVariant(rows);
        } else if (kind == Kind::Unset) {
            kind = k;
            valueType = type;
            if (rows > 0)
                nulls.assign(rows, 1); // every row so far is NULL
            sizeVectors(rows);
        } else if (kind != k || valueType != type) {
            becomeVariant(rows);
        }
    }
    if (kind == Kind::Variant) {
        if (replace)
            any[at] = value;
        else
            any.insert(any.begin() + at, value);
        return;
    }
    if (kind == Kind::Unset)
        return; // all NULL, of the one NULL type
    if (null && nulls.empty())
        nulls.assign(rows, 0);
    if (!nulls.empty()) {
        if (replace)
            nulls[at] = null ? 1 : 0;
        else
            nulls.insert(nulls.begin() + at, null ? 1 : 0);
    }
    const auto store = [&](auto& vector, auto item) {
        if (replace)
            vector[at] = std::move(item);
        else
            vector.insert(vector.begin() + at, std::move(item));
    };
    switch (kind) {
    case Kind::Text:
        store(text, null ? QString() : value.toString());
        break;
    case Kind::Whole:
        store(whole, null ? qint64(0) : value.toLongLong());
        break;
    case Kind::Bool:
        store(whole, qint64(!null && value.toBool() ? 1 : 0));
        break;
    case Kind::Real:
        store(real, null ? 0.0 : value.toDouble());
        break;
    case Kind::DateTime:
        store(when, null ? QDateTime() : value.toDateTime());
        break;
    default:
        break;
    }
}

void ColumnStore::appendText(int column, QString value) {
    Column& c = m_columns[column];
    if (c.kind != Kind::Text) {
        appendValue(column, QVariant(std::move(value)));
        return;
    }
    c.text.push_back(std::move(value));
    if (!c.nulls.empty())
        c.nulls.push_back(0);
}

void ColumnStore::appendWhole(int column, qint64 value, QMetaType type) {
    Column& c = m_columns[column];
    if (c.kind != Kind::Whole || c.valueType != type) {
        QVariant v;
        switch (type.id()) {
        case QMetaType::Int:
            v = QVariant(static_cast<int>(value));
            break;
        case QMetaType::UInt:
            v = QVariant(static_cast<uint>(value));
            break;
        case QMetaType::ULongLong:
            v = QVariant(static_cast<qulonglong>(value));
            break;
        default:
            v = QVariant(static_cast<qlonglong>(value));
            break;
        }
        appendValue(column, v);
        return;
    }
    c.whole.push_back(value);
    if (!c.nulls.empty())
        c.nulls.push_back(0);
}

void ColumnStore::appendReal(int column, double value) {
    Column& c = m_columns[column];
    if (c.kind != Kind::Real) {
        appendValue(column, QVariant(value));
        return;
    }
    c.real.push_back(value);
    if (!c.nulls.empty())
        c.nulls.push_back(0);
}

void ColumnStore::appendBool(int column, bool value) {
    Column& c = m_columns[column];
    if (c.kind != Kind::Bool) {
        appendValue(column, QVariant(value));
        return;
    }
    c.whole.push_back(value ? 1 : 0);
    if (!c.nulls.empty())
        c.nulls.push_back(0);
}

void ColumnStore::appendNull(int column, QMetaType type) {
    appendValue(column, type.isValid() ? QVariant(type) : QVariant());
}

void ColumnStore::appendValue(int column, const QVariant& value) {
    m_columns[column].place(m_rows, m_rows, value, false);
}

void ColumnStore::appendRow(const QVariantList& values) {
    for (int c = 0; c < columnCount(); ++c) {
        if (c < values.size())
            appendValue(c, values.at(c));
        else
            appendValue(c, QVariant());
    }
    ++m_rows;
}

void ColumnStore::setValue(int row, int column, const QVariant& value) {
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return;
    m_columns[column].place(row, m_rows, value, true);
}

void ColumnStore::setRow(int row, const QVariantList& values) {
    for (int c = 0; c < columnCount(); ++c)
        setValue(row, c, c < values.size() ? values.at(c) : QVariant());
}

void ColumnStore::insertRow(int at, const QVariantList& values) {
    at = std::clamp(at, 0, m_rows);
    for (int c = 0; c < columnCount(); ++c)
        m_columns[c].place(at, m_rows, c < values.size() ? values.at(c) : QVariant(), false);
    ++m_rows;
}

void ColumnStore::removeRow(int at) {
    if (at < 0 || at >= m_rows)
        return;
    for (Column& c : m_columns)
        c.erase(at);
    --m_rows;
}

void ColumnStore::keepRows(const std::vector<int>& rows) {
    for (Column& c : m_columns)
        c.keep(rows);
    m_rows = static_cast<int>(rows.size());
}

ColumnStore ColumnStore::slice(int first, int count) const {
    ColumnStore out;
    first = std::clamp(first, 0, m_rows);
    count = std::clamp(count, 0, m_rows - first);
    out.m_rows = count;
    out.m_columns.reserve(m_columns.size());
    for (const Column& c : m_columns) {
        Column s;
        s.kind = c.kind;
        s.valueType = c.valueType;
        s.nullType = c.nullType;
        s.hasNullType = c.hasNullType;
        s.nulls = range(c.nulls, first, count);
        s.text = range(c.text, first, count);
        s.whole = range(c.whole, first, count);
        s.real = range(c.real, first, count);
        s.when = range(c.when, first, count);
        s.any = range(c.any, first, count);
        out.m_columns.push_back(std::move(s));
    }
    return out;
}

} // namespace qel

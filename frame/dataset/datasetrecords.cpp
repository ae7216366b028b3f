/*
 * Holds the rows in three parallel stores: data values, row info and calculated values, matched by
 * row number. insert(), erase() and keep() therefore have to change all three alike. The data
 * values may be shared with others, so each write to them calls detach() first, which copies the
 * store when someone else still holds it.
 */
#include "datasetrecords.h"

namespace qel::detail {

Records::Records() : m_values(std::make_shared<ColumnStore>()) {}

void Records::load(std::shared_ptr<ColumnStore> values, int dataCount, int calcCount,
                   qint64& nextId) {
    m_values = values ? std::move(values) : std::make_shared<ColumnStore>();
    // A store that already has the right width stays shared, with no copy made.
    if (m_values->columnCount() != dataCount) {
        detach();
        m_values->setColumnCount(dataCount);
    }
    const int n = m_values->rowCount();
    m_info.assign(static_cast<size_t>(n), RowInfo{});
    // Advances the caller's counter, so later rows get fresh identities.
    for (RowInfo& info : m_info)
        info.id = nextId++;
    m_calcCount = calcCount;
    m_calc.assign(calcCount > 0 ? static_cast<size_t>(n) : 0, QVariantList(calcCount));
}

void Records::clear() {
    m_values = std::make_shared<ColumnStore>();
    m_info.clear();
    m_calc.clear();
}

void Records::setCalcCount(int calcCount) {
    m_calcCount = calcCount;
    if (calcCount == 0) {
        m_calc.clear();
        return;
    }
    // Rows keep the calculated values they have; added slots are null.
    m_calc.resize(m_info.size());
    for (QVariantList& values : m_calc)
        values.resize(calcCount);
}

void Records::detach() {
    // Another packet or dataset still reads these values: change a copy.
    if (m_values.use_count() > 1)
        m_values = std::make_shared<ColumnStore>(*m_values);
}

void Records::setValue(int row, int column, const QVariant& value) {
    detach();
    m_values->setValue(row, column, value);
}

void Records::setRowValues(int row, const QVariantList& values) {
    detach();
    m_values->setRow(row, values);
}

QVariant Records::calc(int row, int slot) const {
    if (m_calc.empty())
        return {};
    return m_calc[row].value(slot);
}

const QVariantList& Records::calcRow(int row) const {
    // Gives the returned reference something lasting to point to when there are no calculated
    // values.
    static const QVariantList none;
    return m_calc.empty() ? none : m_calc[row];
}

void Records::setCalcRow(int row, QVariantList values) {
    if (m_calc.empty())
        return;
    // Pads or cuts the list, so each row keeps m_calcCount slots.
    values.resize(m_calcCount);
    m_calc[row] = std::move(values);
}

void Records::clearCalc(int row) {
    if (!m_calc.empty())
        m_calc[row] = QVariantList(m_calcCount);
}

void Records::insert(int at, qint64 id) {
    detach();
    m_values->insertRow(at, {});
    RowInfo info;
    info.id = id;
    m_info.insert(m_info.begin() + at, info);
    // Tests the count rather than m_calc, which is also empty when there are no rows yet; the
    // first row would otherwise get no slots.
    if (m_calcCount > 0)
        m_calc.insert(m_calc.begin() + at, QVariantList(m_calcCount));
}

void Records::erase(int at) {
    detach();
    m_values->removeRow(at);
    m_info.erase(m_info.begin() + at);
    if (!m_calc.empty())
        m_calc.erase(m_calc.begin() + at);
}

void Records::keep(const std::vector<int>& rows) {
    // Listing all rows in their present order changes nothing, so this returns before detach()
    // could copy a shared store.
    if (static_cast<int>(rows.size()) == count()) {
        bool same = true;
        for (int i = 0; i < count() && same; ++i)
            same = rows[i] == i;
        if (same)
            return;
    }
    detach();
    m_values->keepRows(rows);
    std::vector<RowInfo> info;
    info.reserve(rows.size());
    for (const int r : rows)
        info.push_back(m_info[r]);
    m_info = std::move(info);
    if (!m_calc.empty()) {
        std::vector<QVariantList> calc;
        calc.reserve(rows.size());
        // Moves the values out, so `rows` must not list a row twice. Keeping rows 0 and 2 of three
        // makes old row 2 the new row 1.
        for (const int r : rows)
            calc.push_back(std::move(m_calc[r]));
        m_calc = std::move(calc);
    }
}

} // namespace qel::detail

/*
 * Turns a table of rows and a banded template into positioned texts and lines on pages. Group
 * breaks are worked out for the whole table first; one pass over the rows then closes the groups
 * that ended, opens the new ones and emits the detail band, starting a new page when a band does
 * not fit. The layouter is itself the context its cell expressions are evaluated in, so the
 * current row, the scope level and the group ranges have to be right before a band is placed.
 */
#include "reportlayout.h"

#include "core/errors.h"

#include <cmath>
#include <QHash>

namespace qel::report {

int ReportTable::column(const QString& name) const {
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A field and its values share one index in the two lists, so both are appended together. The
// values must hold one entry per row, since the row count is taken from the first column.
void ReportTable::addColumn(const QString& name, QVariantList values) {
    fields.append(name);
    columns.push_back(std::move(values));
}

namespace {

// Slack for comparing added-up heights: in floating point 0.1 + 0.2 comes out slightly above 0.3,
// and a band that fits exactly would otherwise move to the next page.
constexpr qreal kEpsilon = 0.001;

// Numeric columns arrive as numbers or, from some drivers, as numeric text.
bool numberOf(const QVariant& v, double& out) {
    // Dates and booleans are turned down before the general conversion, so that SUM does not add
    // true as 1.
    bool ok = false;
    switch (v.typeId()) {
    case QMetaType::QString:
        out = v.toString().trimmed().toDouble(&ok);
        return ok;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::Bool:
        return false;
    default:
        out = v.toDouble(&ok);
        return ok;
    }
}

struct Range {
    int begin = 0;
    int end = 0;
};

class Layouter : public EvalContext {
public:
    Layouter(const ReportTemplate& tpl, const ReportTable& data,
             const QMap<QString, QVariant>& params)
        : t(tpl), m_data(data), m_params(params) {
        for (int i = 0; i < data.fields.size(); ++i)
            m_columns.insert(data.fields[i].toUpper(), i);
        m_area = t.printableArea();
        m_bodyBottom = m_area.bottom() - (t.pageFooter ? t.pageFooter->height : 0);
        doc.pageSize = t.pageSize;
        // Cells refer to fonts by index, so the document's list must keep the template's order.
        for (const FontSpec& f : t.fonts)
            doc.fonts.append(f.font());
    }

    ReportDocument run() {
        const int n = m_data.rowCount();
        const int levels = int(t.groups.size());
        m_report = Range{0, n};
        m_groupRange.assign(levels, Range{0, n});
        computeGroups(n, levels);

        startPage();
        for (int i = 0; i < n; ++i) {
            const int breakAt = i == 0 ? 0 : m_breakLevel[i];
            if (i > 0) {
                // Footers belong to the group that just ended: the row steps back so that fields
                // show its last row, and the ranges are still the old ones. With three levels and
                // a break at level 1, the footers of levels 2 and 1 are emitted, then the headers
                // of levels 1 and 2, while level 0 stays open.
                m_row = i - 1;
                for (int l = levels - 1; l >= breakAt; --l)
                    groupFooter(l);
            }
            m_row = i;
            for (int l = breakAt; l < levels; ++l) {
                // Set before the header is placed, so totals in a header already cover the whole
                // group, including the rows still to come.
                m_groupRange[l] = Range{i, m_groupEnd[l][i]};
                groupHeader(l);
            }
            if (t.detail)
                emitBand(*t.detail, levels - 1);
        }
        if (n > 0) {
            m_row = n - 1;
            for (int l = levels - 1; l >= 0; --l)
                groupFooter(l);
        }
        // The summary sees the last row, or no row for an empty table, where fields are NULL and
        // ROWNO() is 0.
        m_row = n > 0 ? n - 1 : -1;
        if (t.summary)
            emitBand(*t.summary, -1);
        finishPage();
        return std::move(doc);
    }

    // --- EvalContext ----------------------------------------------------------
    QVariant field(const QString& name) const override {
        if (m_row < 0 || m_row >= m_data.rowCount())
            return QVariant();
        const int column = columnOf(name);
        return column < 0 ? QVariant() : m_data.columns[column].at(m_row);
    }

    QVariant param(const QString& name) const override {
        const QString key = name.toUpper();
        const auto it = m_params.constFind(key);
        if (it != m_params.constEnd())
            return *it;
        return t.parameters.value(key);
    }

    QVariant aggregate(Aggregate kind, const Node* argument, const QString& scope) const override {
        const Range r = rangeOf(scope);
        // Evaluating the argument moves m_row over the range; the row is put back afterwards
        // because the rest of the band reads it too.
        const int saved = m_row;
        double sum = 0;
        int count = 0;
        bool integral = true;
        QVariant best;
        double bestNumber = 0;
        for (int i = r.begin; i < r.end; ++i) {
            if (!argument) {
                ++count;
                continue;
            }
            m_row = i;
            const QVariant v = evaluateNode(argument, *this);
            if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
                continue;
            ++count;
            double x = 0;
            const bool ok = numberOf(v, x);
            if (kind == Aggregate::Min || kind == Aggregate::Max) {
                // Numbers are compared as numbers, so 9 is below 10; values that are not numeric
                // are compared by their text.
                const bool better =
                    !best.isValid() ||
                    (ok ? (kind == Aggregate::Min ? x < bestNumber : x > bestNumber)
                        : (kind == Aggregate::Min ? v.toString() < best.toString()
                                                  : v.toString() > best.toString()));
                if (better) {
                    best = v;
                    bestNumber = x;
                }
                continue;
            }
            if (ok) {
                sum += x;
                // One floating-point or fractional value makes the whole sum a double: integers 2
                // and 3 with the text "2.5" give 7.5, while 2 and 3 alone give the integer 5.
                if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float ||
                    x != std::floor(x))
                    integral = false;
            }
        }
        m_row = saved;
        switch (kind) {
        case Aggregate::Count:
            return count;
        case Aggregate::Sum:
            return integral ? QVariant::fromValue<qint64>(qint64(std::llround(sum)))
                            : QVariant(sum);
        case Aggregate::Avg:
            return count == 0 ? QVariant() : QVariant(sum / count);
        default:
            return best;
        }
    }

    int rowNumber() const override {
        return m_row >= 0 && m_row < m_data.rowCount() ? m_row + 1 : 0;
    }

private:
    // The template's expressions name their fields with the same strings row after
    // row: found once per string (kept here, so its characters stay where they are).
    int columnOf(const QString& name) const {
        // The address of the characters is the key, which spares upper-casing the name for each
        // cell. The length is compared as well, since strings of different length can start at one
        // address.
        const auto known = m_byText.constFind(name.constData());
        if (known != m_byText.constEnd() && known->first.size() == name.size())
            return known->second;
        const auto it = m_columns.constFind(name.toUpper());
        const int column = it == m_columns.constEnd() ? -1 : *it;
        m_byText.insert(name.constData(), {name, column});
        return column;
    }

    Range rangeOf(const QString& scope) const {
        // Without a scope the level of the band being placed decides: a footer of level 1 totals
        // its own group, a band placed with -1 the whole report.
        if (scope.isEmpty())
            return m_scopeLevel >= 0 ? m_groupRange[m_scopeLevel] : m_report;
        const QString name = scope.toUpper();
        if (name == QLatin1String("REPORT"))
            return m_report;
        for (std::size_t l = 0; l < t.groups.size(); ++l) {
            if (t.groups[l].name == name)
                return m_groupRange[l];
        }
        throw Error(QStringLiteral("report template: unknown group \"%1\"").arg(scope));
    }

    void computeGroups(int n, int levels) {
        // A row starts a group at level l when its key or the key of an outer group
        // differs from the previous row's.
        m_breakLevel.assign(n, levels);
        std::vector<QString> previous(levels);
        for (int i = 0; i < n; ++i) {
            m_row = i;
            int breakAt = levels;
            for (int l = 0; l < levels; ++l) {
                const QVariant k = t.groups[l].key->evaluate(*this);
                // NULL gets a mark of its own, because displayText() would turn it into empty text
                // and merge it with a group whose key is empty.
                QString key = k.isNull() ? QStringLiteral("\x01") : displayText(k);
                if (breakAt == levels && (i == 0 || key != previous[l]))
                    breakAt = l;
                // Stored for each level even after a break is found, or the next row would be
                // compared with an outdated key.
                previous[l] = std::move(key);
            }
            m_breakLevel[i] = i == 0 ? 0 : breakAt;
        }
        m_groupEnd.assign(levels, std::vector<int>(n, n));
        for (int l = 0; l < levels; ++l) {
            int end = n;
            // Walks backwards carrying the end of the current group. With two levels and break
            // levels 0, 2, 1, 2, 0 the ends at level 1 are 2, 2, 4, 4, 5.
            for (int j = n - 1; j >= 0; --j) {
                m_groupEnd[l][j] = end;
                if (m_breakLevel[j] <= l)
                    end = j;
            }
        }
    }

    void groupHeader(int level) {
        const GroupTemplate& g = t.groups[level];
        if (!g.header)
            return;
        // Keep a header with the first row below it.
        const qreal next = t.detail ? t.detail->height : 0;
        emitBand(*g.header, level, next);
    }

    void groupFooter(int level) {
        if (t.groups[level].footer)
            emitBand(*t.groups[level].footer, level);
    }

    void startPage() {
        doc.pages.emplace_back();
        m_y = m_area.top();
        m_bodyOnPage = false;
        if (t.pageHeader)
            place(*t.pageHeader, -1);
        if (doc.pages.size() == 1 && t.title)
            place(*t.title, -1);
        if (t.columnHeader)
            place(*t.columnHeader, -1);
    }

    void finishPage() {
        if (!t.pageFooter)
            return;
        m_y = m_area.bottom() - t.pageFooter->height;
        place(*t.pageFooter, -1);
    }

    void emitBand(const BandTemplate& band, int scopeLevel, qreal keepWith = 0) {
        // Both breaks need a body band on the page already, or a page without body rows would be
        // left behind. With the body ending at 275, m_y at 262, a header of 8 and a row of 6 to
        // keep with it, 276 is too far and the header moves on.
        const bool breakFirst = band.pageBreakBefore && m_bodyOnPage;
        const bool noRoom = m_y + band.height + keepWith > m_bodyBottom + kEpsilon && m_bodyOnPage;
        if (breakFirst || noRoom) {
            finishPage();
            startPage();
        }
        place(band, scopeLevel);
        m_bodyOnPage = true;
    }

    void place(const BandTemplate& band, int scopeLevel) {
        // Set before the cells are evaluated, as aggregates without a scope read it. Headers
        // placed by a page break use -1, and the band that caused the break then sets its own
        // level again.
        m_scopeLevel = scopeLevel;
        ReportDocument::Page& page = doc.pages.back();
        const QPointF origin(m_area.left(), m_y);
        for (const CellTemplate& c : band.cells) {
            ReportDocument::Text text;
            text.rect = c.rect.translated(origin);
            if (c.expr) {
                text.text = displayText(c.expr->evaluate(*this), c.format);
                // Marks a text that still holds placeholders, since the page count is not known
                // until the last page is laid out.
                text.dynamic = c.expr->usesPageNumbers();
            } else {
                text.text = c.text;
            }
            text.font = c.font;
            text.alignment = c.alignment | (c.wrap ? int(Qt::TextWordWrap) : 0);
            text.frame = c.frame;
            text.frameWidth = float(c.frameWidth);
            text.fill = c.fill.isValid() ? c.fill.rgba() : 0;
            text.color = c.color.rgba();
            if (text.text.isEmpty() && !text.frame && !text.fill)
                continue;
            page.texts.push_back(std::move(text));
        }
        for (const LineTemplate& l : band.lines)
            page.lines.push_back(ReportDocument::Line{l.line.translated(origin), float(l.width)});
        m_y += band.height;
    }

    const ReportTemplate& t;
    const ReportTable& m_data;
    const QMap<QString, QVariant>& m_params;
    QHash<QString, int> m_columns;
    mutable QHash<const QChar*, std::pair<QString, int>> m_byText;
    mutable int m_row = -1;
    int m_scopeLevel = -1;
    Range m_report;
    std::vector<Range> m_groupRange;
    // Outermost level that breaks at each row; a value equal to the number of levels means no
    // break.
    std::vector<int> m_breakLevel;
    std::vector<std::vector<int>> m_groupEnd;
    QRectF m_area;
    qreal m_bodyBottom = 0;
    qreal m_y = 0;
    bool m_bodyOnPage = false;
    ReportDocument doc;
};

} // namespace

ReportDocument layoutReport(const ReportTemplate& tpl, const ReportTable& data,
                            const QMap<QString, QVariant>& parameters) {
    Layouter layouter(tpl, data, parameters);
    return layouter.run();
}

} // namespace qel::report

/*
 * Reads a report template from XML into bands, cells and groups with compiled expressions,
 * checking it on the way. The text is parsed to a DOM, then one reader walks the elements and
 * fills a single template object; an unknown element or a bad length throws an error with its line
 * number. Fonts are collected in one list that cells refer to by index, and groups in another,
 * ordered from the outermost inwards. Order matters in the XML: bands are measured against the
 * page, and cells derive from the default font, as read up to that point.
 */
#include "reporttemplate.h"

#include "core/errors.h"

#include <QDomDocument>
#include <QFile>
#include <QPageSize>

namespace qel::report {

QFont FontSpec::font() const {
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    // The template's family first, then any CJK face the system has.
    f.setFamilies(
        {family, QString::fromLatin1(kDefaultFontFamily), QStringLiteral("Noto Sans CJK SC")});
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// In millimetres from the page's top left corner. A4 is 210 x 297; with margins of 15 at the sides
// and 12 above and below, the area starts at 15, 12 and is 180 wide and 273 high.
QRectF ReportTemplate::printableArea() const {
    return QRectF(margins.left(), margins.top(),
                  pageSize.width() - margins.left() - margins.right(),
                  pageSize.height() - margins.top() - margins.bottom());
}

namespace {

[[noreturn]] void invalid(const QDomElement& e, const QString& what) {
    throw Error(QStringLiteral("report template, line %1: %2").arg(e.lineNumber()).arg(what));
}

// An absent or empty attribute takes the fallback, or is an error when required. Negative numbers
// are refused but zero is accepted, so even a required height may be 0.
qreal length(const QDomElement& e, const char* name, qreal fallback, bool required = false) {
    const QString text = e.attribute(QLatin1String(name));
    if (text.isEmpty()) {
        if (required)
            invalid(e, QStringLiteral("<%1> needs %2").arg(e.tagName(), QLatin1String(name)));
        return fallback;
    }
    bool ok = false;
    const qreal v = text.toDouble(&ok);
    if (!ok || v < 0)
        invalid(e, QStringLiteral("%1=\"%2\" is not a length").arg(QLatin1String(name), text));
    return v;
}

// Blank means the fallback. A text other than true, yes or 1 counts as false, so bold="false" on a
// cell switches off a bold default font.
bool flag(const QDomElement& e, const char* name, bool fallback = false) {
    const QString v = e.attribute(QLatin1String(name)).trimmed().toLower();
    if (v.isEmpty())
        return fallback;
    return v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1");
}

// Takes what QColor can parse, such as a colour name or #rrggbb. The fallback is returned
// unchecked and may be an invalid colour, which stands for no fill.
QColor color(const QDomElement& e, const char* name, const QColor& fallback) {
    const QString v = e.attribute(QLatin1String(name));
    if (v.isEmpty())
        return fallback;
    const QColor c(v);
    if (!c.isValid())
        invalid(e, QStringLiteral("bad colour \"%1\"").arg(v));
    return c;
}

// The parser knows the position within the expression but not where that stands in the XML, so its
// error is thrown again with the element's line.
std::shared_ptr<const Expression> expression(const QDomElement& e, const QString& text) {
    try {
        return Expression::parse(text);
    } catch (const Error& error) {
        invalid(e, error.message());
    }
}

class Reader {
public:
    ReportTemplate t;

    void read(const QDomElement& root) {
        if (root.tagName() != QLatin1String("report"))
            invalid(root, QStringLiteral("the root element must be <report>"));
        if (root.hasAttribute(QStringLiteral("alias")))
            t.alias = root.attribute(QStringLiteral("alias")).toUpper();
        // Entry 0 is the default font and has to exist before the elements are read: the font
        // element changes it in place, and cells start from it.
        t.fonts.append(FontSpec{QString::fromLatin1(kDefaultFontFamily), 9, false, false});
        // Shared with the nested groups, because the detail band may stand at the top level or
        // inside a group but may occur once in total.
        bool detailSeen = false;
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString tag = e.tagName();
            if (tag == QLatin1String("page"))
                readPage(e);
            else if (tag == QLatin1String("font"))
                t.fonts[0] = fontOf(e, t.fonts[0]);
            else if (tag == QLatin1String("parameter"))
                t.parameters.insert(e.attribute(QStringLiteral("name")).toUpper(),
                                    e.attribute(QStringLiteral("default")));
            else if (tag == QLatin1String("title"))
                t.title = band(e, BandKind::Title);
            else if (tag == QLatin1String("pageheader"))
                t.pageHeader = band(e, BandKind::PageHeader);
            else if (tag == QLatin1String("columnheader"))
                t.columnHeader = band(e, BandKind::ColumnHeader);
            else if (tag == QLatin1String("group"))
                readGroup(e, detailSeen);
            else if (tag == QLatin1String("detail")) {
                if (detailSeen)
                    invalid(e, QStringLiteral("a second <detail>"));
                detailSeen = true;
                t.detail = band(e, BandKind::Detail);
            } else if (tag == QLatin1String("summary"))
                t.summary = band(e, BandKind::Summary);
            else if (tag == QLatin1String("pagefooter"))
                t.pageFooter = band(e, BandKind::PageFooter);
            else
                invalid(e, QStringLiteral("unknown element <%1>").arg(tag));
        }
        // Checked after the loop, when the heights of all three are known. They are taken from
        // each page: in an area 273 high, heights of 20, 8 and 10 leave 235 for the body, which
        // needs at least 5.
        const qreal fixed = (t.pageHeader ? t.pageHeader->height : 0) +
                            (t.columnHeader ? t.columnHeader->height : 0) +
                            (t.pageFooter ? t.pageFooter->height : 0);
        if (t.printableArea().height() - fixed < 5)
            invalid(root, QStringLiteral("no room left on the page for the body"));
    }

private:
    void readPage(const QDomElement& e) {
        const QString size = e.attribute(QStringLiteral("size"), QStringLiteral("A4")).toUpper();
        QSizeF mm;
        // A width makes the size custom whatever name is given, and the height is then required
        // too.
        if (size == QLatin1String("CUSTOM") || e.hasAttribute(QStringLiteral("width"))) {
            mm = QSizeF(length(e, "width", 0, true), length(e, "height", 0, true));
        } else {
            const QPageSize::PageSizeId id = size == QLatin1String("A3")       ? QPageSize::A3
                                             : size == QLatin1String("A5")     ? QPageSize::A5
                                             : size == QLatin1String("B5")     ? QPageSize::B5
                                             : size == QLatin1String("LETTER") ? QPageSize::Letter
                                             : size == QLatin1String("A4")     ? QPageSize::A4
                                                                               : QPageSize::Custom;
            if (id == QPageSize::Custom)
                invalid(e, QStringLiteral("unknown page size \"%1\"").arg(size));
            mm = QPageSize::size(id, QPageSize::Millimeter);
        }
        // Swaps the sides once the size is known, so A4 becomes 297 x 210. A custom size is
        // swapped as well, even if it is already wider than high.
        if (e.attribute(QStringLiteral("orientation")).toLower() == QLatin1String("landscape"))
            mm.transpose();
        if (mm.width() < 20 || mm.height() < 20)
            invalid(e, QStringLiteral("page too small"));
        // Size and margins are both stored before the check below, as printableArea() reads them
        // from the template.
        t.pageSize = mm;
        t.margins = QMarginsF(length(e, "left", 15), length(e, "top", 12), length(e, "right", 15),
                              length(e, "bottom", 12));
        if (t.printableArea().width() < 10 || t.printableArea().height() < 10)
            invalid(e, QStringLiteral("margins leave no room"));
    }

    // Starts from the base and changes what the element names. When family and font are both
    // given, font wins because it is read last.
    FontSpec fontOf(const QDomElement& e, const FontSpec& base) {
        FontSpec f = base;
        if (e.hasAttribute(QStringLiteral("family")))
            f.family = e.attribute(QStringLiteral("family"));
        if (e.hasAttribute(QStringLiteral("font")))
            f.family = e.attribute(QStringLiteral("font"));
        f.pointSize = length(e, "size", base.pointSize);
        if (f.pointSize < 1)
            invalid(e, QStringLiteral("font size too small"));
        f.bold = flag(e, "bold", base.bold);
        f.italic = flag(e, "italic", base.italic);
        return f;
    }

    // Equal fonts share one entry, so a cell without font attributes gets index 0. Indexes handed
    // out stay valid because entries are appended and not removed or reordered.
    int fontIndex(const FontSpec& f) {
        int i = t.fonts.indexOf(f);
        if (i < 0) {
            t.fonts.append(f);
            i = int(t.fonts.size()) - 1;
        }
        return i;
    }

    void readGroup(const QDomElement& e, bool& detailSeen) {
        GroupTemplate g;
        g.name = e.attribute(QStringLiteral("name")).toUpper();
        // Default names count from 1: an unnamed outermost group is GROUP1, an unnamed one inside
        // it GROUP2. Names are kept in upper case because aggregate scopes are compared that way.
        if (g.name.isEmpty())
            g.name = QStringLiteral("GROUP%1").arg(t.groups.size() + 1);
        const QString key = e.attribute(QStringLiteral("key"));
        if (key.trimmed().isEmpty())
            invalid(e, QStringLiteral("<group> needs a key"));
        g.key = expression(e, key);
        // The index is also the group's level in the layout. The group is reached through it from
        // here on, since a nested group appends to the same vector, which may move its elements
        // and invalidate a reference.
        const std::size_t index = t.groups.size();
        t.groups.push_back(std::move(g));
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            const QString tag = c.tagName();
            if (tag == QLatin1String("header"))
                t.groups[index].header = band(c, BandKind::GroupHeader);
            else if (tag == QLatin1String("footer"))
                t.groups[index].footer = band(c, BandKind::GroupFooter);
            else if (tag == QLatin1String("group")) {
                // Right after this group was added the size is index + 1; a larger one means a
                // nested group has been read already. The levels form a single chain, so a second
                // child has no place in it.
                if (t.groups.size() != index + 1)
                    invalid(c, QStringLiteral("only one nested group per group"));
                readGroup(c, detailSeen);
            } else if (tag == QLatin1String("detail")) {
                if (detailSeen)
                    invalid(c, QStringLiteral("a second <detail>"));
                detailSeen = true;
                t.detail = band(c, BandKind::Detail);
            } else
                invalid(c, QStringLiteral("unknown element <%1> in <group>").arg(tag));
        }
    }

    BandTemplate band(const QDomElement& e, BandKind kind) {
        BandTemplate b;
        b.kind = kind;
        b.height = length(e, "height", 0, true);
        b.pageBreakBefore =
            e.attribute(QStringLiteral("pagebreak")).toLower() == QLatin1String("before");
        // The layout places a band in one piece and does not split it over pages, so a higher one
        // could not fit anywhere.
        if (b.height > t.printableArea().height())
            invalid(e, QStringLiteral("band higher than the page"));
        // Positions are relative to the band's top left corner; the layout shifts them to where
        // the band lands on the page.
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            if (c.tagName() == QLatin1String("cell"))
                b.cells.push_back(cell(c));
            else if (c.tagName() == QLatin1String("line"))
                b.lines.push_back(LineTemplate{QLineF(length(c, "x1", 0), length(c, "y1", 0),
                                                      length(c, "x2", 0), length(c, "y2", 0)),
                                               length(c, "width", 0.3)});
            else
                invalid(c, QStringLiteral("unknown element <%1> in a band").arg(c.tagName()));
        }
        return b;
    }

    CellTemplate cell(const QDomElement& e) {
        CellTemplate c;
        c.rect = QRectF(length(e, "x", 0), length(e, "y", 0), length(e, "w", 0, true),
                        length(e, "h", 0, true));
        // Counts the sources of the content so that a second one is refused. None at all is
        // allowed, for a cell that is just a frame or a fill.
        int contents = 0;
        if (e.hasAttribute(QStringLiteral("text"))) {
            c.text = e.attribute(QStringLiteral("text"));
            ++contents;
        }
        if (e.hasAttribute(QStringLiteral("field"))) {
            // The brackets let names with blanks through the expression parser: PRODUCT NAME
            // becomes [PRODUCT NAME].
            c.expr = expression(e, QLatin1Char('[') + e.attribute(QStringLiteral("field")) +
                                       QLatin1Char(']'));
            ++contents;
        }
        if (e.hasAttribute(QStringLiteral("param"))) {
            c.expr = expression(e, QLatin1Char('$') + e.attribute(QStringLiteral("param")));
            ++contents;
        }
        if (e.hasAttribute(QStringLiteral("expr"))) {
            c.expr = expression(e, e.attribute(QStringLiteral("expr")));
            ++contents;
        }
        if (contents > 1)
            invalid(e, QStringLiteral("a cell has one of text, field, param or expr"));
        c.format = e.attribute(QStringLiteral("format"));
        c.font = fontIndex(fontOf(e, t.fonts[0]));

        const QString align =
            e.attribute(QStringLiteral("align"), QStringLiteral("left")).toLower();
        const QString valign =
            e.attribute(QStringLiteral("valign"), QStringLiteral("center")).toLower();
        int h = Qt::AlignLeft, v = Qt::AlignVCenter;
        if (align == QLatin1String("center"))
            h = Qt::AlignHCenter;
        else if (align == QLatin1String("right"))
            h = Qt::AlignRight;
        else if (align != QLatin1String("left"))
            invalid(e, QStringLiteral("bad align \"%1\"").arg(align));
        if (valign == QLatin1String("top"))
            v = Qt::AlignTop;
        else if (valign == QLatin1String("bottom"))
            v = Qt::AlignBottom;
        else if (valign != QLatin1String("center"))
            invalid(e, QStringLiteral("bad valign \"%1\"").arg(valign));
        // The horizontal and vertical flags of Qt occupy separate bits, so one value can carry
        // both.
        c.alignment = h | v;

        const QString frame =
            e.attribute(QStringLiteral("frame"), QStringLiteral("none")).toLower();
        // Sides add up as bits, so "left, bottom" sets two of them. The word none adds nothing and
        // does not cancel a side named beside it.
        for (const QString& side : frame.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString s = side.trimmed();
            if (s == QLatin1String("all"))
                c.frame |= FrameAll;
            else if (s == QLatin1String("left"))
                c.frame |= FrameLeft;
            else if (s == QLatin1String("top"))
                c.frame |= FrameTop;
            else if (s == QLatin1String("right"))
                c.frame |= FrameRight;
            else if (s == QLatin1String("bottom"))
                c.frame |= FrameBottom;
            else if (s != QLatin1String("none"))
                invalid(e, QStringLiteral("bad frame \"%1\"").arg(s));
        }
        c.frameWidth = length(e, "framewidth", 0.2);
        c.fill = color(e, "fill", QColor());
        c.color = color(e, "color", Qt::black);
        c.wrap = flag(e, "wrap");
        return c;
    }
};

} // namespace

ReportTemplate ReportTemplate::fromXml(const QString& xml) {
    QDomDocument doc;
    QString message;
    int line = 0;
    // On malformed XML there is no element to take the line from, so the parser's own line number
    // is used.
    if (!doc.setContent(xml, &message, &line))
        throw Error(QStringLiteral("report template, line %1: %2").arg(line).arg(message));
    Reader reader;
    reader.read(doc.documentElement());
    return std::move(reader.t);
}

ReportTemplate ReportTemplate::fromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("report template %1: %2").arg(path, file.errorString()));
    // The bytes are decoded as UTF-8 whatever encoding the XML declaration names.
    return fromXml(QString::fromUtf8(file.readAll()));
}

} // namespace qel::report

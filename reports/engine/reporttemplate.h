#pragma once

#include "reportexpression.h"

#include <memory>
#include <optional>
#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QMap>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

namespace qel::report {

// A report template (*.rep): an XML file of our own, read with QtXml. Lengths are
// millimetres. The format, by example:
//
//   <report alias="CDSREPORT">
//     <page size="A4" orientation="portrait" left="15" top="12" right="15" bottom="12"/>
//     <font family="Noto Sans CJK SC" size="9"/>            default font of every cell
//     <parameter name="USERPRINTNAME" default=""/>
//     <title height="20"> cells </title>                    first page only
//     <pageheader height="6"> ... </pageheader>             every page
//     <columnheader height="8"> ... </columnheader>         every page, below the header
//     <group name="type" key="PRODUCTTYPE">                 breaks when the key changes
//       <header height="7"> ... </header>
//       <group name="day" key="DATE(HAPPENTIME)"> ... </group>   nested groups
//       <footer height="7"> ... </footer>
//     </group>
//     <detail height="6"> ... </detail>                     one per row
//     <summary height="10"> ... </summary>                  after the last row
//     <pagefooter height="8"> ... </pagefooter>             bottom of every page
//   </report>
//
// Cells: <cell x="0" y="0" w="60" h="6" .../> with exactly one content attribute:
// text="fixed text", field="NAME", param="NAME" or expr="expression" (see
// Expression); optional format="0.00" | "#,##0.00" | "yyyy-MM-dd", align="left|center|right",
// valign="top|center|bottom", font="family", size="9" (points), bold="true", italic="true",
// frame="all" | "none" | any of "left,top,right,bottom", framewidth="0.2", fill="#eeeeee",
// wrap="true", color="#000000". Lines: <line x1="0" y1="0" x2="180" y2="0" width="0.3"/>.
// A band may say pagebreak="before" (group headers: start each group on a new page).

enum class BandKind {
    Title,
    PageHeader,
    ColumnHeader,
    GroupHeader,
    GroupFooter,
    Detail,
    Summary,
    PageFooter
};

enum FrameSide : quint8 {
    FrameLeft = 1,
    FrameTop = 2,
    FrameRight = 4,
    FrameBottom = 8,
    FrameAll = 15
};

struct CellTemplate {
    QRectF rect;  // within the band
    QString text; // fixed text when expr is null
    std::shared_ptr<const Expression> expr;
    QString format;
    int font = 0; // index into ReportTemplate::fonts
    int alignment = Qt::AlignLeft | Qt::AlignVCenter;
    quint8 frame = 0;
    qreal frameWidth = 0.2;
    QColor fill; // invalid: none
    QColor color = Qt::black;
    bool wrap = false;
};

struct LineTemplate {
    QLineF line;
    qreal width = 0.3;
};

struct BandTemplate {
    BandKind kind = BandKind::Detail;
    qreal height = 0;
    bool pageBreakBefore = false;
    std::vector<CellTemplate> cells;
    std::vector<LineTemplate> lines;
};

struct GroupTemplate {
    QString name;
    std::shared_ptr<const Expression> key;
    std::optional<BandTemplate> header;
    std::optional<BandTemplate> footer;
};

struct FontSpec {
    QString family;
    qreal pointSize = 9;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontSpec&) const = default;
    QFont font() const;
};

inline constexpr const char* kDefaultFontFamily = "Noto Sans CJK SC";

struct ReportTemplate {
    QString alias = QStringLiteral("CDSREPORT");
    QSizeF pageSize{210, 297}; // mm, after orientation
    QMarginsF margins{15, 12, 15, 12};
    QList<FontSpec> fonts;              // [0] is the default font
    QMap<QString, QVariant> parameters; // upper-case name -> default
    std::optional<BandTemplate> title, pageHeader, columnHeader, detail, summary, pageFooter;
    std::vector<GroupTemplate> groups; // outermost first

    QRectF printableArea() const;

    // Throws qel::Error when the file cannot be read or is not a valid template.
    static ReportTemplate fromFile(const QString& path);
    static ReportTemplate fromXml(const QString& xml);
};

} // namespace qel::report

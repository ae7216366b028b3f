#include "uCDBookingMoneyReport.h"

namespace qel::bookingreport {

namespace {

// The header bands of the two groups.
const char* const kUserHeader = R"rep(
    <header height="7">
      <cell x="2.26" y="0" w="170" h="7" frame="left,top,bottom" align="right" valign="center" field="USERNAME"/>
      <cell x="172.26" y="0" w="13" h="7" frame="right,top,bottom" text=""/>
    </header>)rep";
// One 183 mm cell, as wide as the staff header's 170 and 13 together. Those two leave out the side
// where they meet, so they look like a single box.
const char* const kProductHeader = R"rep(
    <header height="7">
      <cell x="2.26" y="0" w="183" h="7" frame="all" align="center" valign="center" field="PRODUCTNAME"/>
    </header>)rep";

// Ends a group with its label and the sum of its tickets. The widths repeat the detail columns: 60
// + 33 = 93 for the blank cell, then 41 and 49, so the sum stands under the ticket counts.
// Changing a column means changing it here too.
QString footer(const char* label) {
    return QStringLiteral(R"rep(
    <footer height="7">
      <cell x="2.26" y="0" w="93" h="7" frame="all" text=""/>
      <cell x="95.26" y="0" w="41" h="7" frame="all" align="center" valign="center" text="%1"/>
      <cell x="136.26" y="0" w="49" h="7" frame="all" align="center" valign="center" expr="SUM(SEATCOUNT)" format="0"/>
    </footer>)rep")
        .arg(QString::fromUtf8(label));
}

} // namespace

// Uses the same rule as LayoutText: 1 is by performance, everything else by staff.
QString TCDBookingMoneyReport::GetcdsReportName(int groupBy) {
    return groupBy == 1 ? QStringLiteral("BookingMoneyReport_Product")
                        : QStringLiteral("BookingMoneyReport_User");
}

// A4 portrait, 10 mm margins: per staff member and performance (or, grouped by
// performance, per performance and staff member) the tickets of each section, with
// a subtotal per inner group and a total per outer group. Arial has no Chinese
// glyphs here; the CJK face of the other reports takes its place at the same
// 13-pixel (about 10 pt) height.
QString TCDBookingMoneyReport::LayoutText(int groupBy) {
    const bool byProduct = groupBy == 1;
    const QString outer = byProduct ? QStringLiteral("<group name=\"PRODUCT\" key=\"PRODUCTNAME\">")
                                    : QStringLiteral("<group name=\"USER\" key=\"USERNAME\">");
    const QString inner = byProduct
                              ? QStringLiteral("<group name=\"USER\" key=\"USERNAME\">")
                              : QStringLiteral("<group name=\"PRODUCT\" key=\"PRODUCTNAME\">");
    // Each header has to move together with its group tag, otherwise a band would show the name of
    // the other group's key.
    const QString outerHeader = QString::fromUtf8(byProduct ? kProductHeader : kUserHeader);
    const QString innerHeader = QString::fromUtf8(byProduct ? kUserHeader : kProductHeader);
    // One arg() call fills all six places in a single pass, so a percent sign inside an inserted
    // text is not expanded again. %5, the subtotal, stands inside the inner group and %6, the
    // total, after its closing tag. The period line prints 不限 for an open bound: a start alone
    // gives the date, 至 and 不限, and two open bounds give a single 不限.
    return QStringLiteral(R"rep(<?xml version="1.0" encoding="UTF-8"?>
<report alias="frxDBDataset1">
  <page size="A4" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
  <font family="Noto Sans CJK SC" size="10"/>
  <parameter name="USERPRINTNAME" default=""/>
  <parameter name="BEGINSALETIME" default=""/>
  <parameter name="ENDSALETIME" default=""/>
  <title height="15">
    <cell x="58" y="3" w="82" h="8" size="18" align="center" frame="none" text="员工预订门票汇总报表"/>
  </title>
  <pageheader height="7">
    <cell x="2.26" y="0" w="90" h="6" size="9" frame="none"
          expr="'预订时间：' + IIF($BEGINSALETIME = '', IIF($ENDSALETIME = '', '不限', '不限 至 ' + $ENDSALETIME), $BEGINSALETIME + ' 至 ' + IIF($ENDSALETIME = '', '不限', $ENDSALETIME))"/>
    <cell x="92.26" y="0" w="46" h="6" size="9" frame="none" expr="'制表人：' + $USERPRINTNAME"/>
    <cell x="138.26" y="0" w="47" h="6" size="9" frame="none" align="right"
          expr="'打印时间：' + FORMAT(NOW(), 'yyyy-MM-dd HH:mm')"/>
  </pageheader>
  <columnheader height="8">
    <cell x="2.26" y="1" w="60" h="7" frame="all" align="center" valign="center" text="演出计划"/>
    <cell x="62.26" y="1" w="33" h="7" frame="all" align="center" valign="center" text="销售类型"/>
    <cell x="95.26" y="1" w="41" h="7" frame="all" align="center" valign="center" text="门票类型"/>
    <cell x="136.26" y="1" w="49" h="7" frame="all" align="center" valign="center" text="门票数"/>
  </columnheader>
  %1%2
    %3%4%5
    </group>%6
  </group>
  <detail height="7">
    <cell x="2.26" y="0" w="60" h="7" frame="all" valign="center" field="PRODUCTNAME"/>
    <cell x="62.26" y="0" w="33" h="7" frame="all" align="center" valign="center" text="成人票"/>
    <cell x="95.26" y="0" w="41" h="7" frame="all" align="center" valign="center" field="SECTIONNAME"/>
    <cell x="136.26" y="0" w="49" h="7" frame="all" align="center" valign="center" field="SEATCOUNT" format="0"/>
  </detail>
  <pagefooter height="6">
    <cell x="75" y="0" w="20" h="5" frame="none" align="right" expr="PAGE()"/>
  </pagefooter>
</report>
)rep")
        .arg(outer, outerHeader, inner, innerHeader, footer("小计"), footer("合计"));
}

} // namespace qel::bookingreport

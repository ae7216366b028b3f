#include "uCDBookingMoneyReport.h"

#include "uUIBookingMoneyReport.h"

#include "createreportbox.h"
#include "qelvtuser.h"
#include "searchproductbox.h"

#include "core/errors.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "ui/errorfunnel.h"
#include "ui/qeldialog.h"

#include <QComboBox>

namespace qel::bookingreport {

namespace {

// These names must match the column aliases of BookingReportSql apart from case, and the index
// fields set in the constructor. The list both creates cdsReport and shapes each packet loaded
// into it.
QList<FieldDef> reportFields() {
    return {
        reportField("USERNAME", FieldType::String, 20),
        reportField("PRODUCTNAME", FieldType::String, 128),
        reportField("PLACENAME", FieldType::String, 64),
        reportField("HAPPENTIME", FieldType::DateTime),
        reportField("SECTIONNAME", FieldType::String, 16),
        reportField("SEATCOUNT", FieldType::Float),
    };
}

const ReportModuleKind kKind{
    "CDBookingMoneyReport",
    "frxDBDataset1",
    {texts::kStartAfterEnd, texts::kHintTitle},
    {QStringLiteral("请先选择销售员！"), texts::kHintTitle},
    {texts::kChooseShowFirst, texts::kHintTitle},
    {texts::kNoRecords, texts::kPromptTitle},
};

} // namespace

TCDBookingMoneyReport::TCDBookingMoneyReport(TUIBookingMoneyReport& form)
    : TCDReportModule(kKind, {form.CreateReportBox, form.SearchProductBox, form.QELVTUser}),
      m_form(form) {
    cdsReport.CreateDataSet(reportFields());
    // frxDBDataset1 is a reference to the inherited RpAlias1, so this names that one object. The
    // text must stay equal to the one in kKind.
    frxDBDataset1.setObjectName(QStringLiteral("frxDBDataset1"));
    fxRptBookingMoney.setObjectName(QStringLiteral("fxRptBookingMoney"));
    fxRptBookingMoney.SetAliasList(&frxDBDataset1);
    // Grouped by performance the rows go by place, performance, time, then staff member.
    cdsReport.AddIndex(GetcdsReportName(1),
                       QStringLiteral("PLACENAME;PRODUCTNAME;HAPPENTIME;USERNAME;SECTIONNAME"));
}

TCDBookingMoneyReport::~TCDBookingMoneyReport() = default;

int TCDBookingMoneyReport::QueryReport(const ReportPeriod& period, const QString& userCodes,
                                       const QString& productCodes) {
    return DoGetReportData(contextString(), userCodes, productCodes, period.beginText,
                           period.endText, m_form.cbGroupBy->currentIndex());
}

// Both code lists go in as they are, while the node code is escaped by sqlQuote. Neither list may
// be empty, as that would leave "in ()". The three values are filled in by one arg call, so a "%2"
// inside a value is not taken for a placeholder.
QString BookingReportSql(const TQELContext& context, const QString& userCodes,
                         const QString& productCodes, const QString& beginText,
                         const QString& endText) {
    // The code lists come quoted from productCodeListText/userCodeListText. The orders,
    // sections and users are those of the login's node: codes repeat across nodes.
    QString sql =
        QStringLiteral(
            "select u.CNAME as UserName, p.CNAME as ProductName, pl.CNAME as PlaceName, "
            "p.HAPPENTIME as HappenTime, sum(o.SEATCOUNT) as SEATCOUNT, s.CNAME as SECTIONNAME "
            "from QEL_ORDER_SHOW o "
            "left join QEL_PRODUCT p on o.NODECODE = p.NODECODE and o.PRODUCTCODE = p.PRODUCTCODE "
            "left join QEL_PLACE pl on pl.NODECODE = p.NODECODE and pl.PLACECODE = p.PLACECODE "
            "left join QEL_USER u on o.NODECODE = u.NODECODE and o.CREATEUSER = u.USERCODE "
            "left join QEL_SECTION_SHOW s on o.SECTIONCODE = s.SECTIONCODE "
            "and o.PRODUCTCODE = s.PRODUCTCODE and o.NODECODE = s.NODECODE "
            "where o.NODECODE = '%1' and o.CREATEUSER in (%2) and p.ProductCode in (%3) "
            "and o.ORDERSTATUS = 'B'")
            .arg(sqlQuote(context.NodeCode), userCodes, productCodes);
    // Extends the where clause, so it has to be added before the group by.
    sql += periodCondition(QStringLiteral("o.CREATETIME"), beginText, endText);
    // Orders of 2 and 3 seats by one user for the same performance and section come back as a
    // single row of 5.
    sql += QStringLiteral(" group by u.CNAME, pl.CNAME, p.CNAME, p.HAPPENTIME, s.CNAME"
                          " order by UserName, PlaceName, ProductName, HappenTime, SECTIONNAME");
    return sql;
}

QString TCDBookingMoneyReport::ReportSql(const QString& userCodes, const QString& productCodes,
                                         const QString& beginText, const QString& endText) const {
    return BookingReportSql(QELContext, userCodes, productCodes, beginText, endText);
}

int TCDBookingMoneyReport::DoGetReportData(const QString& context, const QString& userCodes,
                                           const QString& productCodes, const QString& beginText,
                                           const QString& endText, int /*groupBy*/) {
    // The grouping choice does not change the statement, only the layout and the
    // order the rows are laid out in.
    if (!runShowingErrors([&] {
            const DataPacket packet =
                m_pipe.GetData(context, ReportSql(userCodes, productCodes, beginText, endText));
            cdsReport.SetData(conformPacket(packet, reportFields()));
        }))
        return -1;
    return cdsReport.RecordCount();
}

void TCDBookingMoneyReport::ShowReport() {
    // Prepared afresh on every run, from the rows of the last query.
    const int groupBy = m_form.cbGroupBy->currentIndex();
    // Choice 1 sorts by the index from the constructor, place first. Otherwise no index is named
    // and the rows keep the statement's order, user first, which the staff layout groups on.
    cdsReport.SetIndexName(groupBy == 1 ? GetcdsReportName(1) : QString());
    fxRptBookingMoney.SetTemplateText(LayoutText(groupBy));
    // Needs the row order and the template set above. When it fails, the run ends before
    // parameters are set or anything is executed.
    if (!fxRptBookingMoney.Prepare())
        return;
    // The period, who prints and when, on every page as the other reports show them.
    setReportParameters(fxRptBookingMoney, reportParameters());
    fxRptBookingMoney.Execute();
}

} // namespace qel::bookingreport

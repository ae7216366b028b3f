#include "uCDBookingMoneyReport.h"

#include "uUIBookingMoneyReport.h"

#include "createreportbox.h"
#include "qelvtuser.h"
#include "reportframe.h"
#include "searchproductbox.h"

#include "core/errors.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "ui/qeldialog.h"

#include <QComboBox>

namespace qel {

namespace {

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

} // namespace

TCDBookingMoneyReport::TCDBookingMoneyReport(TUIBookingMoneyReport& form) : m_form(form) {
    setObjectName(QStringLiteral("CDBookingMoneyReport"));
    QELActionList1.setObjectName(QStringLiteral("QELActionList1"));
    actGetReport = QELActionList1.add(QStringLiteral("actGetReport"), QStringLiteral("生成报表"));
    actGetReport->setOnExecute([this](Action&) { actGetReportExecute(); });

    cdsReport.setObjectName(QStringLiteral("cdsReport"));
    cdsReport.CreateDataSet(reportFields());
    frxDBDataset1.setObjectName(QStringLiteral("frxDBDataset1"));
    frxDBDataset1.Add(QStringLiteral("frxDBDataset1"), &cdsReport);
    fxRptBookingMoney.setObjectName(QStringLiteral("fxRptBookingMoney"));
    fxRptBookingMoney.SetAliasList(&frxDBDataset1);
    // Grouped by performance the rows go by place, performance, time, then staff member.
    cdsReport.AddIndex(GetcdsReportName(1),
                       QStringLiteral("PLACENAME;PRODUCTNAME;HAPPENTIME;USERNAME;SECTIONNAME"));
}

TCDBookingMoneyReport::~TCDBookingMoneyReport() = default;

void TCDBookingMoneyReport::SetContext(const QString& context) {
    m_context = context;
    QELContext.SetAsString(context);
}

void TCDBookingMoneyReport::PrepareInitData() {
    TCreateReportBox* box = m_form.CreateReportBox;
    if (!box->GetQELContext())
        return;
    box->InitCreateReportComponentUI(actGetReport, nullptr, m_conditions);
    m_form.SearchProductBox->ShowSearchData();
}

void TCDBookingMoneyReport::actGetReportExecute() {
    runGenerateReport([this] { return CreateReport(); }, [this] { ShowReport(); });
}

QString TCDBookingMoneyReport::GenerateMultiUserCodeStr() const {
    return userCodeListText(m_form.QELVTUser->SelectedUserCodes());
}

QString TCDBookingMoneyReport::GenerateMultiProductCodeStr() const {
    return productCodeListText(m_form.SearchProductBox->SelectedProductCodes());
}

bool TCDBookingMoneyReport::CreateReport() {
    const std::optional<ReportPeriod> chosen =
        reportPeriodOrPrompt(m_conditions, texts::kStartAfterEnd, texts::kHintTitle);
    if (!chosen)
        return false;
    const ReportPeriod& period = *chosen;
    const QString users = GenerateMultiUserCodeStr();
    if (users.isEmpty()) {
        ShowPromptMessage(QStringLiteral("请先选择销售员！"), texts::kHintTitle);
        return false;
    }
    const QString products = GenerateMultiProductCodeStr();
    if (products.isEmpty()) {
        ShowPromptMessage(texts::kChooseShowFirst, texts::kHintTitle);
        return false;
    }
    const int rows = DoGetReportData(m_context, users, products, period.beginText, period.endText,
                                     m_form.cbGroupBy->currentIndex());
    if (rows < 0)
        return false; // the failure was shown; rows of an earlier query are not reported again
    if (rows < 1) {
        ShowPromptMessage(texts::kNoRecords, texts::kPromptTitle);
        return false;
    }
    return !cdsReport.IsEmpty();
}

QString TCDBookingMoneyReport::ReportSql(const QString& userCodes, const QString& productCodes,
                                         const QString& beginText, const QString& endText) const {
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
            .arg(sqlQuote(QELContext.NodeCode), userCodes, productCodes);
    sql += periodCondition(QStringLiteral("o.CREATETIME"), beginText, endText);
    sql += QStringLiteral(" group by u.CNAME, pl.CNAME, p.CNAME, p.HAPPENTIME, s.CNAME"
                          " order by UserName, PlaceName, ProductName, HappenTime, SECTIONNAME");
    return sql;
}

int TCDBookingMoneyReport::DoGetReportData(const QString& context, const QString& userCodes,
                                           const QString& productCodes, const QString& beginText,
                                           const QString& endText, int /*groupBy*/) {
    // The grouping choice does not change the statement, only the layout and the
    // order the rows are laid out in.
    try {
        const DataPacket packet =
            m_pipe.GetData(context, ReportSql(userCodes, productCodes, beginText, endText));
        cdsReport.SetData(conformPacket(packet, reportFields()));
    } catch (const Error& e) {
        ShowErrorMessage(e.message(), texts::kErrorTitle);
        return -1;
    }
    return cdsReport.RecordCount();
}

void TCDBookingMoneyReport::ShowReport() {
    // Prepared afresh on every run, from the rows of the last query.
    const int groupBy = m_form.cbGroupBy->currentIndex();
    cdsReport.SetIndexName(groupBy == 1 ? GetcdsReportName(1) : QString());
    fxRptBookingMoney.SetTemplateText(LayoutText(groupBy));
    if (fxRptBookingMoney.Prepare())
        fxRptBookingMoney.Execute();
}

} // namespace qel

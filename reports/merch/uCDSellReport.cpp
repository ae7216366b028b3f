#include "uCDSellReport.h"

#include "uUISellReport.h"

#include "createreportbox.h"
#include "qelvtuser.h"
#include "vshowreport.h"

#include "adapters/tcasell.h"
#include "core/errors.h"
#include "core/rounding.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "pipe/dbpipe.h"
#include "ui/dblookupcombobox.h"
#include "ui/qeldialog.h"

#include <QComboBox>
#include <QRadioButton>

namespace qel::merchreport {

namespace {

// Both kinds are told apart by this value alone: an index other than 0, even -1 for no selection,
// counts as the stock summary.
constexpr int kSalesList = 0; // ComboBox1: "销售清单"; 1: "库存汇总"

const ReportModuleKind kKind{
    "CDSellReport",
    "CDSREPORT",
    {texts::kStartAfterDeadline, texts::kPromptTitle},
    {QStringLiteral("用户不能为空"), texts::kHintTitle},
    {},
    {QStringLiteral("无卖品记录！"), texts::kHintTitle},
};

// One layout serves both statements, so each SELECT fills the columns it lacks with constants: 0
// as TOTALAMOUNT for sales, 0 as discount and '0' as PayName for stock. A column added here has to
// be added to both.
QList<FieldDef> reportFields() {
    return {
        reportField("USERNAME", FieldType::String, 20, "用户"),
        reportField("SELLCLASSNAME", FieldType::String, 20, "卖品种类"),
        reportField("SELLNAME", FieldType::String, 20, "卖品"),
        reportField("AMOUNT", FieldType::Integer, 0, "数量"),
        reportField("unitprice", FieldType::Float, 0, "单价", false),
        reportField("DISCOUNT", FieldType::Integer, 0, "折扣(%)"),
        reportField("TotalAmount", FieldType::Integer, 0, "累计数量"),
        reportField("MONEY", FieldType::Float, 0, "金额", false),
        reportField("CREATETIME", FieldType::DateTime, 0, "创建时间", true, true),
        reportField("PAYNAME", FieldType::String, 20, "支付方式", false),
        reportField("sellcode", FieldType::String, 20, "", false),
        reportField("usercode", FieldType::String, 8, "", false),
        reportField("sellclasscode", FieldType::String, 8, "", false),
    };
}

// The form's class box uses SELLCLASSCODE as its key and CNAME as its text, so these two names
// must stay.
QList<FieldDef> sellClassFields() {
    return {
        reportField("NODECODE", FieldType::String, 2, "", false, true),
        reportField("SELLCLASSCODE", FieldType::String, 4, "种类编号", true, true),
        reportField("CNAME", FieldType::String, 20, "名称(中文)", true, true),
        reportField("ENAME", FieldType::String, 20, "名称(英文)"),
        reportField("CREATEUSER", FieldType::String, 8, "创建人"),
        reportField("CREATETIME", FieldType::DateTime, 0, "创建时间"),
        reportField("DESCRIPTION", FieldType::String, 255, "描述"),
        reportField("OWNERCODE", FieldType::String, 5),
    };
}

} // namespace

// The base receives the form's widget pointers by value, so the form has to assign them before it
// creates this module.
TCDSellReport::TCDSellReport(TUISellReport& form)
    : TCDReportModule(kKind, {form.CreateReportBox, nullptr, form.QELVTUser, form.Preview}),
      m_form(form) {
    cdsReport.CreateDataSet(reportFields());
    // RECEIVABLES and TOTALPRICE carry the same captions as unitprice and MONEY but hold the
    // rounded values that cdsReportCalcFields computes.
    cdsReport.AddCalculatedField(reportField("RECEIVABLES", FieldType::Float, 0, "单价"));
    cdsReport.AddCalculatedField(reportField("TOTALPRICE", FieldType::Float, 0, "金额"));
    cdsReport.SetOnCalcFields([this](ClientDataSet& ds) { cdsReportCalcFields(ds); });
    // MyIndex sorts by user first, for the sales list. MyIndex2 leaves the user out, so stock rows
    // of one class stay together whoever created them.
    cdsReport.AddIndex(QStringLiteral("MyIndex"),
                       QStringLiteral("UserCode;SellClassCode;SellCode;CREATETIME"));
    cdsReport.AddIndex(QStringLiteral("MyIndex2"),
                       QStringLiteral("SellClassCode;SellCode;CREATETIME"));
    cdsReport.SetIndexName(QStringLiteral("MyIndex"));
    cdsSellClass.setObjectName(QStringLiteral("cdsSellClass"));
    cdsSellClass.CreateDataSet(sellClassFields());

    RpSellReport.setObjectName(QStringLiteral("RpSellReport"));
    RpSell_total.setObjectName(QStringLiteral("RpSell_total"));
    RpSellUp_Total.setObjectName(QStringLiteral("RpSellUp_Total"));
    for (TVReport* report : {&RpSellReport, &RpSell_total, &RpSellUp_Total})
        report->SetAliasList(&RpAlias1);
}

TCDSellReport::~TCDSellReport() = default;

// Refills the list behind the form's class box. PrepareOwnData calls it, and the packet is brought
// to the fixed layout before it replaces the old rows.
void TCDSellReport::GetSellSalss() {
    TCASell sell;
    cdsSellClass.SetData(
        conformPacket(sell.GetSellClass(QELContext.AsString()), sellClassFields()));
}

// The product codes are ignored because neither statement has a condition on them.
int TCDSellReport::QueryReport(const ReportPeriod& period, const QString& userCodes,
                               const QString& /*productCodes*/) {
    return DoGetSaleReportData(period.beginText, period.endText, userCodes);
}

// The user codes enter the text unescaped, so they must already be a quoted, non-empty list such
// as 'A1','A2'. With node 01, class 0102 and the sales list, the conditions read d.NODECODE = '01'
// and u.usercode in ('A1','A2') and d.ISPAYED = 2 and c.sellclasscode = '0102', followed by the
// period.
QString SellReportSql(const TQELContext& context, bool salesList, const QString& sellClass,
                      const QString& beginText, const QString& endText, const QString& userCodes) {
    // Both kinds keep to the login's node: merchandise and user codes are unique only
    // within a node.
    QString sql;
    // The joins are left joins, but the condition on u.usercode drops a row that finds no user. In
    // the sales list the user is matched on the node of the sale o, so a line without its sale
    // drops out too.
    if (salesList)
        sql = QStringLiteral(
            "select c.sellclasscode, s.sellcode, u.usercode, c.cname as sellclassname, "
            "s.cname as SellName, d.amount, d.money, d.price as unitprice, u.cname as username, "
            "d.createtime, d.discount, p.Cname as PayName, 0 as TOTALAMOUNT "
            "from QEL_SELL_SALE_DISCOUNT_SHOW d "
            "left join QEL_SELL_SALE_SHOW o on o.sellsalecode = d.sellsalecode "
            "and o.nodecode = d.nodecode "
            "left join QEL_SELL_SHOW s on s.sellcode = d.sellcode and s.nodecode = d.nodecode "
            "and s.sellclasscode = d.sellclasscode "
            "left join QEL_SELL_CLASS_SHOW c on c.sellclasscode = d.sellclasscode "
            "and d.nodecode = c.nodecode "
            "left join QEL_USER u on u.usercode = d.createuser and o.nodecode = u.nodecode "
            "left join QEL_PAYMODE p on p.paymodecode = o.paymodecode "
            "where d.NODECODE = '%1' and u.usercode in (%2) and d.ISPAYED = 2");
    else
        sql = QStringLiteral(
            "select d.sellclasscode, d.sellcode, u.usercode, c.cname as sellclassname, "
            "d.cname as SellName, d.amount, d.price as unitprice, u.cname as username, "
            "d.createtime, d.amount * d.price as money, d.TOTALAMOUNT, 0 as discount, "
            "'0' as PayName "
            "from QEL_SELL_SHOW d "
            "left join QEL_SELL_CLASS_SHOW c on c.sellclasscode = d.sellclasscode "
            "and d.nodecode = c.nodecode "
            "left join QEL_USER u on u.usercode = d.CREATEUSER and d.nodecode = u.nodecode "
            "where d.NODECODE = '%1' and u.usercode in (%2)");
    // Both places are filled in one call, so a "%2" inside the node code would stay plain text.
    sql = sql.arg(sqlQuote(context.NodeCode), userCodes);
    // The condition tests the joined class, so choosing a class also drops rows whose class record
    // is not found. Without a choice they stay, with an empty class name.
    if (!sellClass.isEmpty())
        sql += QStringLiteral(" and c.sellclasscode = '%1'").arg(sqlQuote(sellClass));
    // For the sales list this is the time of the sale line, for the stock summary the time the
    // item was created.
    sql += periodCondition(QStringLiteral("d.createtime"), beginText, endText);
    return sql;
}

QString TCDSellReport::SaleReportSql(const QString& beginText, const QString& endText,
                                     const QString& userCodes) const {
    return SellReportSql(QELContext, m_form.ComboBox1->currentIndex() == kSalesList,
                         m_form.DBLookupComboBox1->KeyValue(), beginText, endText, userCodes);
}

int TCDSellReport::DoGetSaleReportData(const QString& beginText, const QString& endText,
                                       const QString& userCodes) {
    const bool salesList = m_form.ComboBox1->currentIndex() == kSalesList;
    TCADBPipe pipe;
    const DataPacket packet =
        pipe.GetData(QELContext.AsString(), SaleReportSql(beginText, endText, userCodes));
    // The packet is fetched before cdsReport is touched, so if the pipe throws, the earlier rows
    // remain.
    cdsReport.SetData(conformPacket(packet, reportFields()));
    // Each kind hides the column that its statement fills with a constant 0.
    cdsReport.FieldByName(QStringLiteral("TotalAmount")).SetVisible(!salesList);
    cdsReport.FieldByName(QStringLiteral("DISCOUNT")).SetVisible(salesList);
    cdsReport.SetIndexName(salesList ? QStringLiteral("MyIndex") : QStringLiteral("MyIndex2"));
    return cdsReport.RecordCount();
}

// MONEY and unitprice keep their unrounded values; only the two calculated fields pass through
// round2.
void TCDSellReport::cdsReportCalcFields(ClientDataSet& dataset) {
    dataset.FieldByName(QStringLiteral("TOTALPRICE"))
        .SetAsFloat(round2(dataset.FieldByName(QStringLiteral("MONEY")).AsFloat()));
    dataset.FieldByName(QStringLiteral("RECEIVABLES"))
        .SetAsFloat(round2(dataset.FieldByName(QStringLiteral("unitprice")).AsFloat()));
}

// The kind is tested before the radio buttons because the form also checks rbHZ for the stock
// summary. In the other order, stock rows would go to the sales summary template.
void TCDSellReport::ShowReport() {
    if (m_form.ComboBox1->currentIndex() != kSalesList)
        ShowSellUp_TotalReport();
    else if (m_form.rbHZ->isChecked())
        ShowSell_TotalReport();
    else
        ShowSellReport();
}

void TCDSellReport::ShowSellReport() {
    runTemplate(RpSellReport, "SellReport_sell.rep");
}

void TCDSellReport::ShowSell_TotalReport() {
    runTemplate(RpSell_total, "SellReport_sell_Total.rep");
}

void TCDSellReport::ShowSellUp_TotalReport() {
    runTemplate(RpSellUp_Total, "SellReport_up_Total.rep");
}

// Building the run and running it both happen inside the try, so a standard exception from either
// ends here with a general message, and the caller is not told of the failure.
void TCDSellReport::runTemplate(TVReport& report, const char* templateName) {
    try {
        runReport(report, reportRun(templateName));
    } catch (const std::exception&) { // qel::Error included
        ShowErrorMessage(QStringLiteral("系统操作失败，请与管理员联系！"), texts::kPromptTitle);
    }
}

} // namespace qel::merchreport

#include "uCDApproveReport.h"

#include "uUIApproveReport.h"

#include "createreportbox.h"
#include "searchproductbox.h"

#include "adapters/tcareportlibrary.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "pipe/dbpipe.h"
#include "ui/dblookupcombobox.h"
#include "ui/qeldialog.h"

#include <QComboBox>
#include <QSet>

namespace qel::approvalreport {

namespace {

const char* const kTemplate = "ApproveReport.rep";

// These columns serve twice, to create cdsReport and to conform each packet loaded into it, so a
// new column is needed both here and in the select list of ApproveReportSql. ISAPPROVE feeds the
// calculated status and PRODUCTCODE the index.
QList<FieldDef> reportFields() {
    return {
        reportField("ORDERCODE", FieldType::String, 8, "订单编号", true, true),
        reportField("PRODUCTNAME", FieldType::String, 128, "演出名称"),
        reportField("HAPPENTIME", FieldType::DateTime, 0, "演出时间"),
        reportField("SALECLASSNAME", FieldType::String, 64, "销售政策"),
        reportField("SEATCOUNT", FieldType::Integer, 0, "张数"),
        reportField("RECEIVABLES", FieldType::Float, 0, "金额"),
        reportField("HANDLENAME", FieldType::String, 20, "出票人"),
        reportField("APPROVENAME", FieldType::String, 20, "审批人"),
        reportField("ISAPPROVE", FieldType::String, 1, "审批状态", false),
        reportField("PRODUCTCODE", FieldType::String, 8, "", false),
        reportField("CREATETIME", FieldType::DateTime, 0, "订单创建时间"),
    };
}

// OWNERCODE names the group above; OnFilterGroup follows it to find the groups below the login's.
QList<FieldDef> groupFields() {
    return {reportField("NODECODE", FieldType::String, 2, "", true, true),
            reportField("GROUPCODE", FieldType::String, 5, "", true, true),
            reportField("CNAME", FieldType::String, 64),
            reportField("OWNERCODE", FieldType::String, 5)};
}

// Shared by the issuer and approver lists, and matched by the four columns GetUserBrief selects.
QList<FieldDef> userFields() {
    return {reportField("NODECODE", FieldType::String, 2, "", false, true),
            reportField("GROUPCODE", FieldType::String, 5, "所属用户组", false),
            reportField("USERCODE", FieldType::String, 8, "用户名", true, true),
            reportField("CNAME", FieldType::String, 20, "名称(中文)", true, true)};
}

// Adds the surrounding quotes as well, so callers pass the bare code: 01001 becomes '01001'.
QString quoted(const QString& value) {
    return QLatin1Char('\'') + sqlQuote(value) + QLatin1Char('\'');
}

// The entries are matched by position, so their order has to follow the declaration of
// ReportModuleKind.
const ReportModuleKind kKind{
    "CDApproveReport",
    "CDSREPORT",
    {texts::kStartAfterDeadline, texts::kPromptTitle},
    {},
    {texts::kChooseShowFirst, texts::kHintTitle},
    {texts::kNoRecords, texts::kPromptTitle},
};

} // namespace

// The base class receives the form's two boxes here, so the form must have set those pointers
// before it creates this module.
TCDApproveReport::TCDApproveReport(TUIApproveReport& form)
    : TCDReportModule(kKind, {form.CreateReportBox, form.SearchProductBox}), m_form(form) {
    cdsReport.CreateDataSet(reportFields());
    // Calculated on the client, hence absent from reportFields() and from the statement.
    cdsReport.AddCalculatedField(reportField("ISAPPROVENAME", FieldType::String, 8, "审批状态"));
    cdsReport.SetOnCalcFields([this](ClientDataSet& ds) { cdsReportCalcFields(ds); });
    // Ordering by performance code keeps the orders of one performance together; the statement
    // itself has no order by.
    cdsReport.AddIndex(QStringLiteral("MyIndex"), QStringLiteral("ProductCode"));
    cdsReport.SetIndexName(QStringLiteral("MyIndex"));

    cdsGroupBrief.setObjectName(QStringLiteral("cdsGroupBrief"));
    cdsGroupBrief.CreateDataSet(groupFields());
    cdsGroupBrief.SetIndexFieldNames(QStringLiteral("CNAME"));
    // Two data sets with the same columns and order, one behind the issuer box and one behind the
    // approver box.
    for (ClientDataSet* users : {&cdsUserBrief, &cdsUser}) {
        users->CreateDataSet(userFields());
        users->SetIndexFieldNames(QStringLiteral("CName"));
    }
    cdsUserBrief.setObjectName(QStringLiteral("cdsUserBrief"));
    cdsUser.setObjectName(QStringLiteral("cdsUser"));

    RpApprover.setObjectName(QStringLiteral("RpApprover"));
    RpApprover.SetAliasList(&RpAlias1);
}

TCDApproveReport::~TCDApproveReport() = default;

// The order matters: OnFilterGroup walks the rows that GetGroupBrief has just loaded. The users
// arrive for the whole node and are cut down only when the form calls OnFilterUser.
void TCDApproveReport::PrepareOwnData() {
    GetGroupBrief();
    OnFilterGroup();
    GetUserBrief();
}

void TCDApproveReport::GetGroupBrief() {
    TCAReportLibrary library;
    const DataPacket packet = library.GetGroupBrief(QELContext.AsString(), QStringLiteral("2"));
    // The old filter belongs to the previous rows; OnFilterGroup builds a new one from the fresh
    // list and switches it on.
    cdsGroupBrief.SetFiltered(false);
    cdsGroupBrief.SetData(conformPacket(packet, groupFields()));
}

// One query serves both user lists, so issuers and approvers start from the same rows.
void TCDApproveReport::GetUserBrief() {
    TCADBPipe2 pipe;
    const DataPacket packet = conformPacket(
        pipe.GetData(QELContext.AsString(),
                     QStringLiteral("select NODECODE, GROUPCODE, USERCODE, CNAME from QEL_USER "
                                    "where NODECODE = '%1'")
                         .arg(sqlQuote(QELContext.NodeCode))),
        userFields());
    cdsUserBrief.SetData(packet);
    cdsUser.SetData(packet);
}

// Builds one filter expression listing each allowed group. If the login's group A owns B and D,
// and B owns C, the result is A, B, C and D joined with "or". With scope Group or Own the
// expression stays at the login's group alone.
void TCDApproveReport::OnFilterGroup() {
    cdsGroupBrief.SetFiltered(false);
    QString filter = QStringLiteral("GroupCode = ") + quoted(QELContext.GroupCode);
    const DataScope scope = QELContext.Scope();
    if (scope != DataScope::Group && scope != DataScope::Own) {
        // Every group below the login's, depth first; a group is visited once, so an
        // owner cycle cannot make the descent endless.
        const DataPacket groups = cdsGroupBrief.Data();
        const int code = groups.fieldIndex(QStringLiteral("GROUPCODE"));
        const int owner = groups.fieldIndex(QStringLiteral("OWNERCODE"));
        // Starting with the login's own group keeps it from being added a second time when a group
        // further down names it as a child.
        QSet<QString> visited{QELContext.GroupCode};
        // A std::function because the lambda calls itself by name; it captures by reference, so
        // filter and visited are shared by all levels of the descent.
        const std::function<void(const QString&)> descend = [&](const QString& parent) {
            for (const QVariantList& row : groups.rows) {
                const QString child = row.value(code).toString();
                if (row.value(owner).toString() != parent || child == parent ||
                    visited.contains(child))
                    continue;
                visited.insert(child);
                filter += QStringLiteral(" or GroupCode = ") + quoted(child);
                descend(child);
            }
        };
        descend(QELContext.GroupCode);
    }
    cdsGroupBrief.SetFilter(filter);
    cdsGroupBrief.SetFiltered(true);
}

void TCDApproveReport::OnFilterUser(const QString& groupCode) {
    // Without a sales point the condition 1=0 matches no row, so both lists are empty rather than
    // showing the whole node. The Own condition is joined with "and" and can only narrow this
    // further.
    QString filter = groupCode.trimmed().isEmpty()
                         ? QStringLiteral("1=0")
                         : QStringLiteral("GroupCode = ") + quoted(groupCode);
    if (QELContext.Scope() == DataScope::Own)
        filter += QStringLiteral(" and UserCode = ") + quoted(QELContext.UserCode);
    for (ClientDataSet* users : {&cdsUserBrief, &cdsUser}) {
        users->SetFilter(filter);
        users->SetFiltered(true);
    }
}

// The user codes are ignored: this report takes issuer and approver from the form's combo boxes,
// in ReportSql.
int TCDApproveReport::QueryReport(const ReportPeriod& period, const QString& /*userCodes*/,
                                  const QString& productCodes) {
    return DoGetData(productCodes, period.beginText, period.endText);
}

// A fixed select comes first, then each condition is appended with a leading "and". productCodes
// goes in as it stands, so it must already be a quoted, comma-separated list with at least one
// code; an empty one would give "in ()". The left joins keep orders whose sales class, issuer or
// approver has no matching row.
QString ApproveReportSql(const TQELContext& context, const ApproveReportChoice& choice,
                         const QString& productCodes, const QString& beginText,
                         const QString& endText) {
    // The orders of the login's node only: order, group and performance codes are
    // unique within a node.
    QString sql =
        QStringLiteral(
            "select o.ordercode, o.RECEIVABLES, o.SEATCOUNT, s.cname as SaleclassName, "
            "p.HAPPENTIME, p.CNAME as PRODUCTNAME, o.CREATETIME, u1.cname as handleName, "
            "u2.cname as approveName, o.isapprove, p.ProductCode "
            "from QEL_ORDER_SHOW o "
            "left join QEL_SALECLASS s on s.saleclasscode = o.saleclasscode "
            "and s.nodecode = o.nodecode and s.productcode = o.productcode "
            "left join QEL_PRODUCT p on p.productcode = o.productcode and p.nodecode = o.nodecode "
            "left join QEL_USER u1 on u1.usercode = o.orderhandleruser and u1.nodecode = "
            "o.nodecode "
            "left join QEL_USER u2 on u2.usercode = o.approveuser and u2.nodecode = o.nodecode "
            "where o.NODECODE = '%1' and o.ProductCode in (%2) and o.SEATCOUNT > 0 "
            "and o.ORDERSTATUS in ('A','B') and o.CREATEGROUP = '%3'")
            .arg(sqlQuote(context.NodeCode), productCodes, sqlQuote(choice.group));
    sql += periodCondition(QStringLiteral("o.CREATETIME"), beginText, endText);
    // 'P' marks an approved order and 'Y' one still awaiting approval, in step with
    // cdsReportCalcFields. The default covers state 0 and any other value, such as -1 from a combo
    // box without a selection.
    switch (choice.state) {
    case 1:
        sql += QStringLiteral(" and o.isapprove = 'P'");
        break;
    case 2:
        sql += QStringLiteral(" and o.isapprove = 'Y'");
        break;
    default:
        sql += QStringLiteral(" and o.isapprove in ('P','Y')");
        break;
    }
    // Comparing the joined user's code also drops orders without a matching issuer, since null
    // equals nothing; the approver condition below works the same way.
    if (!choice.issuer.isEmpty())
        sql += QStringLiteral(" and u1.USERCODE = '%1'").arg(sqlQuote(choice.issuer));
    if (!choice.approver.isEmpty())
        sql += QStringLiteral(" and u2.USERCODE = '%1'").arg(sqlQuote(choice.approver));
    return sql;
}

QString TCDApproveReport::ReportSql(const QString& productCodes, const QString& beginText,
                                    const QString& endText) const {
    // The choice is filled by position: group, state, issuer, approver. The last two are both
    // strings, so swapping them would still compile.
    return ApproveReportSql(QELContext,
                            {m_form.cboGroup->KeyValue(), m_form.ComboBox1->currentIndex(),
                             m_form.cboUser->KeyValue(), m_form.cboUserApp->KeyValue()},
                            productCodes, beginText, endText);
}

int TCDApproveReport::DoGetData(const QString& productCodes, const QString& beginText,
                                const QString& endText) {
    TCADBPipe2 pipe;
    const DataPacket packet =
        pipe.GetData(QELContext.AsString(), ReportSql(productCodes, beginText, endText));
    // Reached only when GetData returned; if it throws, cdsReport keeps the rows it had.
    cdsReport.SetData(conformPacket(packet, reportFields()));
    cdsReport.SetIndexName(QStringLiteral("MyIndex"));
    return cdsReport.RecordCount();
}

// Fills the status text for one row. 'Y' depends on the order's age at the moment of calculation,
// so the same row can change its label later without any change in the data.
void TCDApproveReport::cdsReportCalcFields(ClientDataSet& dataset) {
    const QString state = dataset.FieldByName(QStringLiteral("ISAPPROVE")).AsString();
    Field name = dataset.FieldByName(QStringLiteral("ISAPPROVENAME"));
    if (state == QLatin1String("P")) {
        name.SetAsString(QStringLiteral("已审批"));
    } else if (state == QLatin1String("Y")) {
        const QDateTime created = dataset.FieldByName(QStringLiteral("CREATETIME")).AsDateTime();
        constexpr qint64 kTwoDaysMs = 2LL * 24 * 3600 * 1000;
        // Strictly more than 172,800,000 ms counts as overdue: 47 hours old is still 待审批, 49 hours
        // is 未审批. An order without a valid creation time counts as overdue.
        const bool overdue =
            !created.isValid() || created.msecsTo(QDateTime::currentDateTime()) > kTwoDaysMs;
        name.SetAsString(overdue ? QStringLiteral("未审批") : QStringLiteral("待审批"));
    } else {
        // Any other letter, or none, leaves the status blank.
        name.Clear();
    }
}

void TCDApproveReport::ShowReport() {
    runReport(RpApprover, reportRun(kTemplate));
}

} // namespace qel::approvalreport

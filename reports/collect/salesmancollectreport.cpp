#include "salesmancollectreport.h"

namespace qel::collectreport {

const CollectReportKind& salesManCollectReportKind() {
    // Representatives and channels are grouped by id or code as well as by name, so two of the
    // same name stay apart. The hidden id and code fields are there for the sort order.
    static const CollectReportKind kind{
        "UISalesManCollectReport",
        "销售代表报表",
        "CDSalesManCollectReport",
        "SaleManCollectReport.rep",
        "Y",
        "r.PRICELEVEL, s.price as CostPrice, o.salesmanid, m.name as salesmanname, "
        "o.channel_code, n.channel_name, sum(r.AMOUNT) as TotalAmount, "
        "sum(r.PRICE) as TotalMoney",
        [](const TQELContext&) {
            // Inner joins: an order without a representative, or with a channel that has no entry,
            // leaves the report with its tickets and money.
            return QStringLiteral(
                "inner join QEL_CLIENT_CHANNEL n on n.channel_code = o.channel_code "
                "inner join QEL_CLIENT_SALESMAN m on m.id = o.salesmanid");
        },
        "o.salesmanid, m.name, o.channel_code, n.channel_name, r.PRICELEVEL, s.price",
        {
            reportField("PRICELEVEL", FieldType::String, 1, "票价等级", true, true),
            reportField("COSTPRICE", FieldType::Float, 0, "票价"),
            reportField("SALESMANID", FieldType::Integer, 0, "", false),
            reportField("SALESMANNAME", FieldType::String, 20, "销售代表"),
            reportField("CHANNEL_CODE", FieldType::String, 5, "", false),
            reportField("CHANNEL_NAME", FieldType::String, 64, "渠道"),
            reportField("TOTALAMOUNT", FieldType::Float, 0, "张数"),
            reportField("TOTALMONEY", FieldType::Float, 0, "实际收入"),
        },
        "SALESMANID;CHANNEL_CODE;PRICELEVEL;COSTPRICE",
    };
    return kind;
}

TCDSalesManCollectReport::TCDSalesManCollectReport(TUISalesManCollectReport& form)
    : TCDCollectReport(form, salesManCollectReportKind()) {}

TUISalesManCollectReport::TUISalesManCollectReport(QWidget* parent)
    : TUICollectReport(salesManCollectReportKind(), parent) {
    // The base form is complete by now, so the data module can refer to it.
    FormCreate(std::make_unique<TCDSalesManCollectReport>(*this));
}

} // namespace qel::collectreport

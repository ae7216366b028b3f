#include "clientchannelcollectreport.h"

#include "core/sqltext.h"

namespace qel::collectreport {

// Built on the first call and shared afterwards. A new column has to be added to the select list
// and the fields under the same name, and to the group by unless it is a sum.
const CollectReportKind& clientChannelCollectReportKind() {
    static const CollectReportKind kind{
        "UIClientChannelCollectReport",
        "渠道销售报表",
        "CDClientChannelCollectReport",
        "ClientChannelCollectReport.rep",
        "Y",
        "r.PRICELEVEL, s.price as CostPrice, o.channel_code, n.channel_name, "
        "o.channel_com_code, m.channel_com_name, sum(r.AMOUNT) as TotalAmount, "
        "sum(r.PRICE) as TotalMoney",
        // Only the channel companies of the login's organisation.
        [](const TQELContext& context) {
            // Inner joins, so an order drops out when its channel or channel company has no
            // record, or when the company has another OWNERGROUP.
            return QStringLiteral(
                       "inner join QEL_CLIENT_CHANNEL n on n.channel_code = o.channel_code "
                       "inner join QEL_CLIENT_CHANNEL_COM m on "
                       "m.channel_com_code = o.channel_com_code and m.OWNERGROUP = '%1'")
                .arg(sqlQuote(context.owner().GetOwnerCode()));
        },
        "o.channel_code, n.channel_name, o.channel_com_code, m.channel_com_name, r.PRICELEVEL, "
        "s.price",
        {
            reportField("PRICELEVEL", FieldType::String, 1, "票价等级", true, true),
            reportField("COSTPRICE", FieldType::Float, 0, "票价"),
            reportField("CHANNEL_CODE", FieldType::String, 5, "", false),
            reportField("CHANNEL_NAME", FieldType::String, 64, "渠道"),
            reportField("CHANNEL_COM_CODE", FieldType::String, 8, "", false),
            reportField("CHANNEL_COM_NAME", FieldType::String, 128, "渠道商"),
            reportField("TOTALAMOUNT", FieldType::Float, 0, "张数"),
            reportField("TOTALMONEY", FieldType::Float, 0, "实际收入"),
        },
        "CHANNEL_CODE;CHANNEL_COM_CODE;PRICELEVEL;COSTPRICE",
    };
    return kind;
}

TCDClientChannelCollectReport::TCDClientChannelCollectReport(TUIClientChannelCollectReport& form)
    : TCDCollectReport(form, clientChannelCollectReportKind()) {}

TUIClientChannelCollectReport::TUIClientChannelCollectReport(QWidget* parent)
    : TUICollectReport(clientChannelCollectReportKind(), parent) {
    // Has to run after the base constructor, because the data module takes the search and report
    // boxes from the finished form.
    FormCreate(std::make_unique<TCDClientChannelCollectReport>(*this));
}

} // namespace qel::collectreport

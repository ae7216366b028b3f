#include "oddcustomercollectreport.h"

namespace qel::collectreport {

const CollectReportKind& oddCustomerCollectReportKind() {
    // Each select expression that is not a sum comes back in the group by, and each result column
    // has a field of its name; a new column needs all three.
    static const CollectReportKind kind{
        "UIOddCustomerCollectReport",
        "散客销售报表",
        "CDOddCustomerCollectReport",
        "OddCustomerCollectReport.rep",
        "N",
        "r.SALECLASSCODE, c.CName as SaleClass, r.PRICELEVEL, s.price as CostPrice, "
        "sum(r.AMOUNT) as TotalAmount, sum(r.PRICE) as TotalMoney",
        // Sale class codes repeat across nodes: the ledger row's own node's class.
        [](const TQELContext&) {
            // A left join keeps ledger rows whose class has no entry, with a null name; an inner
            // join would take their tickets and money out of the totals.
            return QStringLiteral("left join QEL_SaleClass c on r.ProductCode = c.ProductCode "
                                  "and r.SaleClassCode = c.SaleClassCode "
                                  "and c.NODECODE = r.NODECODE");
        },
        "r.SALECLASSCODE, c.CName, r.PRICELEVEL, s.price",
        {
            reportField("SALECLASSCODE", FieldType::String, 8, "", false),
            reportField("SALECLASS", FieldType::String, 64, "销售政策"),
            reportField("PRICELEVEL", FieldType::String, 1, "票价等级", true, true),
            reportField("COSTPRICE", FieldType::Float, 0, "票价"),
            reportField("TOTALAMOUNT", FieldType::Float, 0, "张数"),
            reportField("TOTALMONEY", FieldType::Float, 0, "实际收入"),
        },
        "SALECLASSCODE;PRICELEVEL;COSTPRICE",
    };
    return kind;
}

TCDOddCustomerCollectReport::TCDOddCustomerCollectReport(TUIOddCustomerCollectReport& form)
    : TCDCollectReport(form, oddCustomerCollectReportKind()) {}

TUIOddCustomerCollectReport::TUIOddCustomerCollectReport(QWidget* parent)
    : TUICollectReport(oddCustomerCollectReportKind(), parent) {
    // The shared base of the form is already built here, so the data module can take a reference
    // to it.
    FormCreate(std::make_unique<TCDOddCustomerCollectReport>(*this));
}

} // namespace qel::collectreport

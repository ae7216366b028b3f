/*
 * Plugs order review into the shared orderdesk units and supplies its filter choices, state names,
 * search and batch approval. The two provider accessors first register a variant with orderdesk,
 * and searches go through one of them, so the registration precedes the query. The variant's row
 * binder turns each row's ISApprove flag and order time into a state, then into the display name
 * stored on the record.
 */
#include "Uorderapprovecommon.h"

#include "pipe/dbpipe.h"

namespace qel::orderreview {

const TOrderApproveTypeInfoArr& _GetOrderApproveTyoeInfoArr() {
    static const TOrderApproveTypeInfoArr table = {
        {QStringLiteral("D"), QStringLiteral("待审核(48小时内订单)")},
        {QStringLiteral("Y"), QStringLiteral("查看全部未审核订单")},
        {QStringLiteral("P"), QStringLiteral("查看全部已审核订单")},
        {QStringLiteral("N"), QStringLiteral("查看全部订单")},
    };
    return table;
}

// Takes the derived state from OrderApproveStateOf, not the filter codes above: "D" and "N" have
// no name here and give an empty string.
QString GetOrderApproveDisplayName(const QString& state) {
    if (state == QLatin1String("Y_48"))
        return QStringLiteral("待审核");
    if (state == QLatin1String("Y"))
        return QStringLiteral("未审核");
    if (state == QLatin1String("P"))
        return QStringLiteral("已审核");
    return {};
}

QString OrderApproveStateOf(const QString& isApprove, const QDateTime& orderTime,
                            const QDateTime& now) {
    // The bound is inclusive: a "Y" order exactly kReviewWindowSecs old becomes "Y_48", one a
    // second older stays "Y". An invalid time also leaves the flag unchanged.
    if (isApprove == QLatin1String("Y") && orderTime.isValid() &&
        orderTime >= now.addSecs(-kReviewWindowSecs))
        return QStringLiteral("Y_48");
    return isApprove;
}

TodrHDataProvider::TodrHDataProvider(TosORBClient* client, const TQELContext* context)
    : m_client(client), m_context(context) {}

bool TodrHDataProvider::OrderApprove_Pass(const QStringList& OrderCodeList, int Count) {
    if (OrderCodeList.isEmpty() || Count <= 0)
        return false;
    const QString sql = GetOrderApprovePassSQL(m_context->NodeCode, m_context->GroupCode,
                                               m_context->UserCode, OrderCodeList);
    // Count is the row total expected from the single statement, so approving three orders passes
    // {3}.
    TCADBPipe2 pipe(m_client ? *m_client : ORB());
    // Kept only when every order of the batch was still waiting: a batch of which
    // another reviewer took a part is undone whole, so that the orders it left stay
    // waiting and a retry after a new search can succeed.
    return pipe.ExecSQLs(m_context->AsString(), {sql}, {Count});
}

void UseOrderApproveUnits() {
    // The static initializer registers the variant once, even under concurrent first calls.
    static const bool done = [] {
        orderdesk::TOrderUnitsVariant variant;
        variant.MakeOrderPipe = [] { return std::make_shared<TCADBPipe>(); };
        variant.BindRecord = [](const orderdesk::TOrderRowReader& row,
                                TodrHOrderInfoRecord& record) {
            // Reads record.OrderTime, which must be filled before this binder runs.
            record.ApproveStateName = GetOrderApproveDisplayName(
                OrderApproveStateOf(row.Text(QStringLiteral("ISApprove")), record.OrderTime));
        };
        variant.MakeDataProvider = [] { return std::make_unique<TodrHDataProvider>(); };
        orderdesk::SetOrderUnitsVariant(std::move(variant));
        return true;
    }();
    (void)done;
}

TodrHDataProvider& odrHDataProvider() {
    UseOrderApproveUnits();
    // The reference cast throws std::bad_cast if orderdesk holds a provider of another type.
    return dynamic_cast<TodrHDataProvider&>(orderdesk::odrHDataProvider());
}

TodrHOrderInfoDataProvider& odrHOrderInfoDataProvider() {
    UseOrderApproveUnits();
    return orderdesk::odrHOrderInfoDataProvider();
}

std::unique_ptr<TodrHOrderInfoList>
SearchOrderHandlerInfoEx(const TOrderApproveSearchCondition& condition) {
    return odrHOrderInfoDataProvider().SearchOrders(GetOrderInfoSQL(condition));
}

} // namespace qel::orderreview

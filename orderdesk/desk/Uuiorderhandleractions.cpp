// The order desk's actions on the selected order and on the whole result: taking
// tickets, cancelling, the statement, the shipping list and its setup, the
// customer's data and the export to Excel.

#include "ui_Uuiorderhandler.h"
#include "Uuiorderhandler.h"

#include "core/datetimetext.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "dataset/dataset2excel.h"
#include "orderpurchase.h"
#include "orderresultmodel.h"
#include "outside/member/memberagent.h"
#include "outside/saleticket/saleticketcore.h"
#include "outside/shippinglist/shippinglist.h"
#include "privileges/usysprivilegebase.h"
#include "ui/actionlist.h"
#include "ui/errorfunnel.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/uiseams.h"
#include "Uuimodifycustomerinfo.h"
#include "Uuiorderhandlerprop.h"
#include "Uuiorderhandlersetting.h"

#include <QDateTime>
#include <QFileInfo>

namespace qel::orderdesk {

namespace {

// The reason shown by the update handlers that need a selection, kept in one place so the actions
// word it alike.
const QString kNoOrderSelected = QStringLiteral("没有选中订单");

// An order is open in state "B", "N" or "R"; any other code, an empty one included, counts as
// closed. The take action uses this both for its update and for its run, so the two agree on what
// is open.
bool isOpenOrder(const TodrHOrderInfoRecord& order) {
    const QString& status = order.OrderStatus.Code;
    return status == QLatin1String("B") || status == QLatin1String("N") ||
           status == QLatin1String("R");
}

// A collected order prints its statement when it is an online order whose pay
// mode prints one, or a member's.
bool mayPrintNote(const TodrHOrderInfoRecord& order) {
    // State "A" is required of both kinds. IsPrintNote counts only for source "3", while a
    // member's order qualifies from any source: "A" from "2" with a member passes, "A" from "3"
    // without a member and with IsPrintNote false does not.
    return order.OrderStatus.Code == QLatin1String("A") &&
           ((order.OrderFrom.Code == QLatin1String("3") && order.IsPrintNote) ||
            OrderHasMember(order));
}

// A call-centre order's customer is changed only by the operator who booked it.
bool mayModifyCustomer(const TodrHOrderInfoRecord& order) {
    // For a source other than "2" the first test already decides and CreateUser is not looked at.
    return order.OrderFrom.Code != QLatin1String("2") || order.CreateUser == _odrHContext.UserCode;
}

// Drops seconds and milliseconds, so 19:30:45 becomes 19:30:00. An invalid time stays a null
// QDateTime instead of turning into a midnight that looks real.
QDateTime toMinutes(const QDateTime& value) {
    return value.isValid()
               ? QDateTime(value.date(), QTime(value.time().hour(), value.time().minute()))
               : QDateTime();
}

// Builds one column of the shipping list's dataset. The size matters for the string columns, the
// dates and the total pass 0; the label is decoded as UTF-8.
FieldDef shippingField(const char* name, FieldType type, int size, const char* label) {
    FieldDef def;
    def.name = QLatin1String(name);
    def.type = type;
    def.size = size;
    def.displayLabel = QString::fromUtf8(label);
    return def;
}

// Built once, at the first call, and shared by reference afterwards. The names must match those
// PrepareOrderShippingListDataEx writes, so a column added or renamed here has to change there
// too.
const QList<FieldDef>& shippingFields() {
    static const QList<FieldDef> fields = {
        shippingField("Ordercode", FieldType::String, 8, "订单号"),
        shippingField("OrderDate", FieldType::DateTime, 0, "下单时间"),
        shippingField("CustomerName", FieldType::String, 20, "收件人"),
        shippingField("CustomerPhone", FieldType::String, 24, "联系电话"),
        shippingField("OrderFrom", FieldType::String, 20, "订单来源"),
        shippingField("ShippingAddress", FieldType::String, 100, "地址"),
        shippingField("ShippingTime", FieldType::DateTime, 0, ""),
        shippingField("ShippingUser", FieldType::String, 20, ""),
        shippingField("InvoiceHeader", FieldType::String, 64, "发票抬头"),
        shippingField("Comment", FieldType::String, 128, "备注说明"),
        shippingField("ProductName", FieldType::String, 64, "演出名称"),
        shippingField("ProductHappenTime", FieldType::DateTime, 0, "演出时间"),
        shippingField("PlaceName", FieldType::String, 64, "所属剧场"),
        shippingField("TotalPrice", FieldType::Float, 0, "总计"),
        shippingField("ItemsInfo", FieldType::String, 500, ""),
    };
    return fields;
}

} // namespace

// Connects the order actions to their handlers: the update handler decides the state and its
// reason, the execute handler does the work. The actions must already be in m_actions, and
// act_PrintShippingList, which starts as null, must be assigned before this is called because it
// is used through its member.
void TUIOrderHandler::CreateOrderActions() {
    const auto named = [this](const char* name) { return m_actions->action(QLatin1String(name)); };

    Action* act_OrderHandler = named("act_OrderHandler");
    act_OrderHandler->setOnUpdate([this](Action& a) { act_CanHandleOrderUpdate(a); });
    act_OrderHandler->setOnExecute([this](Action&) { act_OrderHandlerExecute(); });

    Action* act_CancelOrder = named("act_CancelOrder");
    act_CancelOrder->setOnUpdate([this](Action& a) { act_CanCancelOrderUpdate(a); });
    act_CancelOrder->setOnExecute([this](Action&) { CancelSelectedOrder(); });

    // With no order selected the statement keeps its state: it starts disabled.
    Action* act_PrintNote = named("act_PrintNote");
    act_PrintNote->setEnabled(false);
    act_PrintNote->setOnUpdate([this](Action& a) { act_PrintNoteUpdate(a); });
    act_PrintNote->setOnExecute([this](Action&) { PrintNote(); });

    act_PrintShippingList->setOnUpdate(
        [this](Action& a) { a.setEnabledOr(GetSelectedOrderInfo() != nullptr, kNoOrderSelected); });
    act_PrintShippingList->setOnExecute([this](Action&) { PrintShippingList(); });

    // The printer setup gets no update handler, since it depends on neither the selection nor the
    // result.
    named("act_PrintShippingListSet")->setOnExecute([this](Action&) {
        runShowingErrors([this] { shippinglist::ShippingListReportPrintSet(this); });
    });

    Action* act_ModifiyOrderCustomerInfo = named("act_ModifiyOrderCustomerInfo");
    act_ModifiyOrderCustomerInfo->setOnUpdate(
        [this](Action& a) { act_ModifiyOrderCustomerInfoUpdate(a); });
    act_ModifiyOrderCustomerInfo->setOnExecute(
        [this](Action&) { ModifySelectedOrderCustomerInfo(); });

    Action* act_ExportExcel = named("act_ExportExcel");
    act_ExportExcel->setOnUpdate([this](Action& a) { act_ExportExcelUpdate(a); });
    act_ExportExcel->setOnExecute([this](Action&) { ExportExcel(); });
}

// ---- the take and cancel checks ---------------------------------------------------------

const TCanOrderHandlerRecord*
TUIOrderHandler::CheckOrderHandler(const TodrHOrderInfoRecord& order) {
    // The cache is keyed by the show, not the order: two orders of one show cost a single round of
    // questions. The record returned stays valid while more shows are added, because the list
    // holds each one by its own pointer.
    if (const TCanOrderHandlerRecord* known = m_canOrderHandler.Find(order.ProductCode))
        return known;
    // Both answers are fetched before Add, so a failure of the second question leaves no
    // half-filled entry behind.
    try {
        saleticket::TSaleTicketCore& core = saleticket::_SaleTicketCoreIntf();
        const QString context = _odrHContext.AsString();
        const bool canHandle = core.CanHandleOrder(context, order.ProductCode);
        const bool canCancel = core.CanCancelOrder(context, order.ProductCode);
        return m_canOrderHandler.Add(order.ProductCode, canHandle, canCancel);
    } catch (const Error&) {
        // Asked again at the next update; until then the actions stay off.
        return nullptr;
    }
}

namespace {

// Why an order that is no longer open cannot be taken or cancelled.
QString closedOrderReason(const TodrHOrderInfoRecord& order) {
    // Expects an order that isOpenOrder has already turned down. "A" is named as collected, "C"
    // and "U" both as cancelled, and a state without wording of its own is shown by its name.
    const QString& status = order.OrderStatus.Code;
    if (status == QLatin1String("A"))
        return QStringLiteral("订单已提票");
    if (status == QLatin1String("C") || status == QLatin1String("U"))
        return QStringLiteral("订单已取消");
    return QStringLiteral("订单状态为“%1”").arg(order.OrderStatus.Name);
}

} // namespace

// Open, selected, and the sale-ticket core allows it for the show (`allowed` reads
// the take or the cancel answer); else the reason.
void TUIOrderHandler::UpdateOrderAction(Action& action,
                                        bool (*allowed)(const TCanOrderHandlerRecord&),
                                        const QString& noRight) {
    // The tests run from cheap to costly: selection, then state, then the core. A closed order is
    // therefore explained without asking the core at all, and its show gets no cache entry from
    // here.
    const TodrHOrderInfoRecord* order = GetSelectedOrderInfo();
    if (m_model->OrderCount() == 0 || !order) {
        action.setEnabledOr(false, kNoOrderSelected);
        return;
    }
    if (!isOpenOrder(*order)) {
        action.setEnabledOr(false, closedOrderReason(*order));
        return;
    }
    // Null means the question failed, not that the answer was no, so it gets its own reason. That
    // state can change at the next update, whereas a cached refusal stays.
    const TCanOrderHandlerRecord* check = CheckOrderHandler(*order);
    if (!check)
        action.setEnabledOr(false, QStringLiteral("无法向售票系统确认，稍后再试"));
    else
        action.setEnabledOr(allowed(*check), noRight);
}

// The lambda captures nothing, which is what lets it convert to the plain function pointer
// UpdateOrderAction takes.
void TUIOrderHandler::act_CanHandleOrderUpdate(Action& action) {
    UpdateOrderAction(
        action, [](const TCanOrderHandlerRecord& c) { return c.CanHandle; },
        QStringLiteral("没有这场演出的取票权限"));
}

void TUIOrderHandler::act_CanCancelOrderUpdate(Action& action) {
    UpdateOrderAction(
        action, [](const TCanOrderHandlerRecord& c) { return c.CanCancel; },
        QStringLiteral("没有这场演出的取消订单权限"));
}

// Takes the selected order out after it was collected or cancelled. Callers must not use their
// order pointer afterwards, as the record belonged to the removed row.
void TUIOrderHandler::RemoveSelectedOrder() {
    const QModelIndexList rows = ui->vstSearchResult->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const int row = rows.first().row();
    // The totals are reduced while the record can still be read, before RemoveOrder. With 12 seats
    // and 5000 in the list, removing an order of 3 seats and 840 leaves 9 and 4160.
    if (const TodrHOrderInfoRecord* order = m_model->Order(row)) {
        m_seatTotal -= order->SeatCount;
        m_moneyTotal -= order->Receivables;
    }
    m_model->RemoveOrder(row);
    // Run by hand so that whatever depends on the selection follows the shortened list.
    vstSearchResultChange();
}

// ---- take tickets -------------------------------------------------------------------------

void TUIOrderHandler::act_OrderHandlerExecute() {
    TodrHOrderInfoRecord* order = GetSelectedOrderInfo();
    if (!order)
        return;
    // Refused here already when the checks refuse: the core would refuse too.
    const TCanOrderHandlerRecord* check = isOpenOrder(*order) ? CheckOrderHandler(*order) : nullptr;
    // A closed order, a refusal and a core that could not be asked all end here with the same
    // message. This is stricter than cancelling, where an unanswered check is left to the core.
    if (!check || !check->CanHandle) {
        ShowErrorMessage(QStringLiteral("该订单不能在本销售点取票！"), texts::kErrorTitle);
        return;
    }
    // Declared outside the block so that the dialog outlives the hourglass: the wait cursor covers
    // the building of the dialog and is gone when the operator starts working in it.
    std::unique_ptr<TUIOrderHandlerProp> dialog;
    {
        HourglassCursor hourglass;
        dialog = std::make_unique<TUIOrderHandlerProp>(this);
        dialog->SetOrderInfo(order);
        dialog->SetConnectKpxByDB(m_connectKpxByDB);
        dialog->SetPrintShippingListAction(act_PrintShippingList);
    }
    // Acceptance alone drops the order from the list; a dialog closed in another way leaves the
    // row and the totals as they were.
    if (runModal(*dialog) == QDialog::Accepted)
        RemoveSelectedOrder();
}

// ---- cancel -------------------------------------------------------------------------------

void TUIOrderHandler::CancelSelectedOrder() {
    TodrHOrderInfoRecord* order = GetSelectedOrderInfo();
    if (!order)
        return;
    using saleticket::TCancelForeBook_Result;
    // A return inside the lambda ends only the lambda, which here is the rest of the operation.
    runShowingErrors([&] {
        // Refused here already when the checks refuse: the core would refuse too.
        TCancelForeBook_Result refused = saleticket::CancelResultOfStatus(order->OrderStatus.Code);
        // Success at this point means just that the state raises no objection. The show's check
        // comes next, and when it says no, CancelRule is asked for the particular reason to
        // display. A null check lets the order through, as CancelForeBook gives the final answer
        // anyway.
        if (refused == TCancelForeBook_Result::Success) {
            const TCanOrderHandlerRecord* check = CheckOrderHandler(*order);
            if (check && !check->CanCancel)
                refused =
                    saleticket::CancelResultOfRule(saleticket::_SaleTicketCoreIntf().CancelRule(
                        _odrHContext.AsString(), order->ProductCode));
        }
        if (refused != TCancelForeBook_Result::Success) {
            ShowErrorMessage(saleticket::_ResultSaleTicketCoreMsg(refused), texts::kErrorTitle);
            return;
        }
        // Asked after the refusals, so the operator does not confirm a cancellation that is
        // already known to fail.
        if (ShowConfirmMessage(QStringLiteral("确认取消当前所选订单？"), texts::kConfirmTitle) !=
            kMessageYes)
            return;
        // Kept outside the block so that the hourglass ends before a result message opens.
        TCancelForeBook_Result result;
        {
            HourglassCursor hourglass;
            result = saleticket::_SaleTicketCoreIntf().CancelForeBook(_odrHContext.AsString(),
                                                                      order->OrderCode);
        }
        // The row goes only when the core reports success. A refusal, for instance because the
        // order changed elsewhere meanwhile, keeps it and shows the reason.
        if (result == TCancelForeBook_Result::Success)
            RemoveSelectedOrder();
        else
            ShowErrorMessage(saleticket::_ResultSaleTicketCoreMsg(result), texts::kErrorTitle);
    });
}

// ---- statement ------------------------------------------------------------------------------

void TUIOrderHandler::act_PrintNoteUpdate(Action& action) {
    if (const TodrHOrderInfoRecord* order = GetSelectedOrderInfo())
        action.setEnabledOr(mayPrintNote(*order),
                            QStringLiteral("只有已提票的网上订单或会员订单才能打印对帐单"));
}

void TUIOrderHandler::PrintNote() {
    TodrHOrderInfoRecord* order = GetSelectedOrderInfo();
    if (!order)
        return;
    // Tested again because the method is public and can be called whatever the action's state is.
    if (!mayPrintNote(*order)) {
        ShowErrorMessage(QStringLiteral("只有已提票的网上订单或会员订单才能打印对帐单！"),
                         texts::kErrorTitle);
        return;
    }
    runShowingErrors([&] {
        HourglassCursor hourglass;
        const member::TMemberInfoRecord_SKRV record = MemberPurchaseRecord(*order);
        // The member units keep a context of their own, so the operator's context is handed over
        // as a string before the agent is called.
        member::_QELContext.SetAsString(_odrHContext.AsString());
        if (!member::MemberSysAgentIntf().SaveMemberPurchaseInfo(record, OrderHasMember(*order),
                                                                 order->IsPrintNote, this))
            ShowWarningMessage(QStringLiteral("打印对帐单失败！，请与管理员联系！"),
                               texts::kWarningTitle);
    });
}

// ---- shipping list --------------------------------------------------------------------------

void TUIOrderHandler::PrepareOrderShippingListDataEx(TodrHOrderInfoRecord& order) {
    // Makes one item for each run of seats with the same price level and takes amount and total
    // from the run's first seat. Those figures must therefore stand for the whole level, and seats
    // of one level must be adjacent: levels 1, 2, 3, 3 give three items, but 1, 2, 1 would give
    // the first level twice.
    const TodrHSeatInfoList& seats = order.GetSeatInfo();
    QStringList items;
    double total = 0;
    QString level;
    // Without the flag a first seat whose level is empty would equal the initial empty level and
    // be skipped.
    bool first = true;
    for (const auto& seat : seats) {
        if (!first && seat->PriceLevel == level)
            continue;
        first = false;
        level = seat->PriceLevel;
        items << FormatFloat0Dot2(seat->Price) + QStringLiteral("×") +
                     QString::number(seat->SeatAmount);
        total += seat->TotalPrice;
    }
    QString info = order.ProductHappenTime.toString(QStringLiteral("MM月dd日")) +
                   QStringLiteral("《") + order.ProductName + QStringLiteral("》");
    // Two items to a line, each followed by a space: three items give "\r\n880×1 680.5×1 \r\n280×2
    // ". The inner test covers the last line of an odd count.
    for (int i = 0; i < items.size(); i += 2) {
        info += QStringLiteral("\r\n") + items[i] + QLatin1Char(' ');
        if (i + 1 < items.size())
            info += items[i + 1] + QLatin1Char(' ');
    }

    ClientDataSet& list = *cdsRpOrderShipping;
    // The columns are defined before the record is appended, and Post below completes it, so the
    // data passed to the printer holds this order.
    list.CreateDataSet(shippingFields());
    list.Append();
    const auto set = [&list](const char* field, const QVariant& value) {
        list.FieldByName(QLatin1String(field)).SetValue(value);
    };
    set("Ordercode", order.OrderCode);
    set("OrderDate", toMinutes(order.OrderTime));
    set("CustomerName", order.CustomerName);
    set("CustomerPhone",
        order.CustomerCellPhone.isEmpty() ? order.CustomerTel : order.CustomerCellPhone);
    set("OrderFrom", order.OrderFrom.Name);
    set("ShippingAddress", order.FetchAddress);
    set("ShippingTime", QDateTime::currentDateTime());
    set("ShippingUser", _odrHContext.UserName);
    set("InvoiceHeader", order.InvoiceHead);
    set("Comment", order.ShippingComment);
    set("ProductName", order.ProductName);
    set("ProductHappenTime", toMinutes(order.ProductHappenTime));
    set("PlaceName", order.PlaceName);
    set("TotalPrice", total);
    set("ItemsInfo", info);
    list.Post();
}

void TUIOrderHandler::PrintShippingList() {
    TodrHOrderInfoRecord* order = GetSelectedOrderInfo();
    if (!order)
        return;
    runShowingErrors([&] {
        HourglassCursor hourglass;
        // Read at each print, so a printer set up while the screen is open is used at once. An
        // empty name stops here, before the shipping dataset is touched.
        const QString printer = LoadPrinterNameFromConfigFile();
        if (printer.isEmpty()) {
            ShowPromptMessage(QStringLiteral("请先设置配送单打印机名称！"), texts::kHintTitle);
            return;
        }
        PrepareOrderShippingListDataEx(*order);
        QString error;
        // The list prints on a printer of its own: the application's printer stays
        // the one it was when the screen was made.
        if (!shippinglist::PrintShippingList(cdsRpOrderShipping->Data(), printer, &error))
            ShowErrorMessage(error, texts::kErrorTitle);
    });
}

// ---- customer ---------------------------------------------------------------------------------

void TUIOrderHandler::act_ModifiyOrderCustomerInfoUpdate(Action& action) {
    const TodrHOrderInfoRecord* order = GetSelectedOrderInfo();
    if (!order)
        action.setEnabledOr(false, kNoOrderSelected);
    else
        action.setEnabledOr(mayModifyCustomer(*order),
                            QStringLiteral("呼叫中心订单的顾客信息只能由预订它的操作员修改"));
}

void TUIOrderHandler::ModifySelectedOrderCustomerInfo() {
    TodrHOrderInfoRecord* order = GetSelectedOrderInfo();
    if (!order)
        return;
    if (!mayModifyCustomer(*order)) {
        ShowErrorMessage(QStringLiteral("呼叫中心订单的顾客信息只能由预订它的操作员修改！"),
                         texts::kErrorTitle);
        return;
    }
    runShowingErrors([&] {
        // The dialog receives the list's own record by reference. When it reports no change there
        // is nothing to redraw.
        if (!ShowModifyCustomerInfoDialog(*order, this))
            return;
        // The row is looked up by order number, not taken from the selection. The signal spans the
        // first to the last column so that the whole row is redrawn, and is left out when the
        // order is not listed.
        const int row = m_model->FindOrder(order->OrderCode);
        if (row >= 0)
            emit m_model->dataChanged(m_model->index(row, 0),
                                      m_model->index(row, m_model->columnCount() - 1));
    });
}

// ---- export -----------------------------------------------------------------------------------

void TUIOrderHandler::act_ExportExcelUpdate(Action& action) {
    // An empty list is reported before the privilege is considered, so the reason fits what the
    // operator sees.
    if (m_model->OrderCount() == 0)
        action.setEnabledOr(false, QStringLiteral("没有查询结果"));
    else
        action.setEnabledOr(m_privileges->CanToExcel(), QStringLiteral("没有导出 Excel 的权限"));
}

// Static because it is assigned as a callback and needs no screen. It decides by field name and
// leaves the other columns untouched.
void TUIOrderHandler::dtst2xclAfterDetailCell(TExcelCell& cell) {
    const QString& name = cell.Field.name;
    if (name == QLatin1String("RECEIVABLES")) {
        // The amount goes through the "0.##" text and back to a number: 680.504 becomes 680.5 and
        // the cell can still be summed. A null amount stays empty.
        if (!cell.Value.isNull())
            cell.Value = FormatFloat0Dot2(cell.Value.toDouble()).toDouble();
        return;
    }
    if (name == QLatin1String("PRODUCTHAPPENTIME") || name == QLatin1String("ORDERTIME") ||
        name == QLatin1String("ORDERHANDLERTIME")) {
        if (!cell.Value.isNull())
            cell.Value = dateTimeText(cell.Value.toDateTime());
        // Set for a null time too, so the column has one kind of cell throughout.
        cell.CellKind = TExcelCell::Text;
    }
}

void TUIOrderHandler::ExportExcel() {
    if (!m_privileges->CanToExcel()) {
        ShowErrorMessage(QStringLiteral("您没有将订单导出为EXCEL的权限！"), texts::kErrorTitle);
        return;
    }
    runShowingErrors([&] {
        // The source is the provider's dataset, not the list's model, so an order that was found
        // but is not listed is exported as well. That is why emptiness is judged by RecordCount
        // here and by OrderCount in the action's update.
        ClientDataSet& data = odrHOrderInfoDataProvider().GetExportExcelDS();
        if (data.RecordCount() == 0) {
            ShowErrorMessage(QStringLiteral("数据为空，不转换为Excel。"), texts::kErrorTitle);
            return;
        }
        QString path = getSaveFileName(this, QStringLiteral("导出EXCEL"), QString(),
                                       QStringLiteral("电子表格 (*.xlsx)"));
        if (path.isEmpty()) {
            ShowErrorMessage(QStringLiteral("没有指定保存文件!"), texts::kErrorTitle);
            return;
        }
        // "订单" becomes "订单.xlsx". Any suffix counts, so a name ending in ".b" is left as typed.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".xlsx");
        // Caught here to put the export's own wording before the reason; errors from outside this
        // block are left to runShowingErrors.
        try {
            bool saved = false;
            {
                HourglassCursor hourglass;
                TDataset2Excel excel(data);
                // The hook has to be in place before SaveToFile, which writes the cells.
                excel.OnDetailCell = dtst2xclAfterDetailCell;
                saved = excel.SaveToFile(path);
            }
            if (saved)
                ShowPromptMessage(QStringLiteral("数据转换成excel文档成功！"), texts::kHintTitle);
            else
                ShowPromptMessage(QStringLiteral("数据转换成excel文档失败！"), texts::kHintTitle);
        } catch (const Error& e) {
            ShowErrorMessage(QStringLiteral("数据转换成excel文档时出错,原因如下: ") + e.message(),
                             texts::kErrorTitle);
        }
    });
}

} // namespace qel::orderdesk

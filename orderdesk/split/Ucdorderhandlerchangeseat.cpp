/*
 * Splits chosen seats off an order into a new one: it shows the order's seats on a seat map, turns
 * the selection into rows for the server and reports the answer. The context, the order row and
 * the map have to be set before Initialise, which loads product, prices, kinds, section and suite
 * figures and then the seats. Execute runs a fixed chain in which each step fills a client dataset
 * that later steps read: marks in cdsSeat, cdsSeatName, cdsReclaimSeatData,
 * cdsReclaimCountAndMoney, then the server call. Suite orders have their own rules for which seats
 * may move and how the money is worked out. While m_executing is set, the actions are disabled and
 * a second Execute returns at once.
 */
#include "Ucdorderhandlerchangeseat.h"

#include "adapters/tcabackgroundreclaim.h"
#include "adapters/tcafreesaleshow.h"
#include "adapters/tcamapseatshow.h"
#include "core/context.h"
#include "core/rounding.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "pipe/dbpipe.h"
#include "ui/actionlist.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/seatmapconfig.h"
#include "ui/seatmapview.h"
#include "ui/snapinsupport.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace qel::orderdesk {

namespace {

using texts::kConfirmTitle;
using texts::kErrorTitle;
using texts::kHintTitle;
using texts::kWarningTitle;

// The seat fields the chosen seats keep, as the seat adapters give them.
QList<FieldDef> seatNameFields() {
    // This list also drives the copying in FillChosenSeats: a field added here is taken over from
    // either seat source if that source has a field of the same name.
    return {dataField("SEATCODE", FieldType::Integer),
            dataField("SECTIONCODE", FieldType::String, 8),
            dataField("FLOORNO", FieldType::Integer),
            dataField("ROWNO", FieldType::Integer),
            dataField("SEATNO", FieldType::Integer),
            dataField("STATUS", FieldType::String, 1),
            dataField("KIND", FieldType::String, 1),
            dataField("PRICELEVEL", FieldType::String, 1),
            dataField("ORDERCODE", FieldType::String, 16),
            dataField("SECTIONNAME", FieldType::String, 20),
            dataField("FLOORNAME", FieldType::String, 20),
            dataField("ROWNAME", FieldType::String, 20)};
}

QList<FieldDef> reclaimSeatFields() {
    // GetReclaimSeatData fills these fields by name, so a renamed field has to be changed there
    // too. PRICE, TICKETPRICE and DISCOUNT may stay null when no matching price or discount row is
    // found.
    return {dataField("NODECODE", FieldType::String, 2),
            dataField("PRODUCTCODE", FieldType::String, 8),
            dataField("PLACECODE", FieldType::String, 5),
            dataField("SEATCODE", FieldType::Integer),
            dataField("ORDERCODE", FieldType::String, 16),
            dataField("PRICELEVEL", FieldType::String, 1),
            dataField("PRICE", FieldType::Float),
            dataField("SALEGROUP", FieldType::String, 5),
            dataField("SALEUSER", FieldType::String, 8),
            dataField("SALETIME", FieldType::DateTime),
            dataField("RETURNGROUP", FieldType::String, 5),
            dataField("RETURNUSER", FieldType::String, 8),
            dataField("RETURNTIME", FieldType::DateTime),
            dataField("SEATSTATUS", FieldType::String, 1),
            dataField("SECTIONNAME", FieldType::String, 20),
            dataField("FLOORNAME", FieldType::String, 20),
            dataField("ROWNAME", FieldType::String, 20),
            dataField("SEATNAME", FieldType::String, 20),
            dataField("KINDNAME", FieldType::String, 20),
            dataField("TICKETPRICE", FieldType::Float),
            dataField("DISCOUNT", FieldType::Float)};
}

QList<FieldDef> countAndMoneyFields() {
    // One row stands for a run of neighbouring seats with the same price level. Price is text
    // here, while the discount and the money are numbers.
    return {dataField("PriceLevel", FieldType::String, 1),
            dataField("Price", FieldType::String, 16), dataField("Discount", FieldType::Float),
            dataField("ReclaimCount", FieldType::Integer),
            dataField("ReclaimMoney", FieldType::Float)};
}

} // namespace

TCDOrderHandlerChangeSeat::TCDOrderHandlerChangeSeat(QObject* parent)
    : QObject(parent), QELActionList1(new ActionList(this)) {
    setObjectName(QStringLiteral("CDOrderHandlerChangeSeat"));
    QELActionList1->setObjectName(QStringLiteral("QELActionList1"));
    // The datasets are children of this object and are freed with it; the object name repeats the
    // member name.
    const auto dataSet = [this](const char* name) {
        auto* set = new ClientDataSet(this);
        set->setObjectName(QLatin1String(name));
        return set;
    };
    cdsOrderInfo = dataSet("cdsOrderInfo");
    cdsProduct = dataSet("cdsProduct");
    cdsPlace = dataSet("cdsPlace");
    cdsSection = dataSet("cdsSection");
    cdsPrice = dataSet("cdsPrice");
    cdsSeat = dataSet("cdsSeat");
    cdsKind = dataSet("cdsKind");
    cdsOrderSeats = dataSet("cdsOrderSeats");
    cdsSeatName = dataSet("cdsSeatName");
    cdsSeatInfo = dataSet("cdsSeatInfo");
    cdsOrderDiscount = dataSet("cdsOrderDiscount");
    cdsSuite = dataSet("cdsSuite");
    cdsReclaimSeatData = dataSet("cdsReclaimSeatData");
    cdsReclaimCountAndMoney = dataSet("cdsReclaimCountAndMoney");

    cdsKind->CreateDataSet(
        {dataField("KIND", FieldType::String, 1), dataField("NAME", FieldType::String, 20)});
    cdsSeatName->CreateDataSet(seatNameFields());
    // KindName is not stored with the seat but looked up in cdsKind by KIND, so its value depends
    // on the kinds that Initialise puts there.
    cdsSeatName->AddLookupField(dataField("KindName", FieldType::String, 20), cdsKind,
                                QStringLiteral("KIND"), QStringLiteral("KIND"),
                                QStringLiteral("NAME"));
    cdsReclaimSeatData->CreateDataSet(reclaimSeatFields());
    cdsReclaimCountAndMoney->CreateDataSet(countAndMoneyFields());

    actRefreshSeat =
        QELActionList1->add(QStringLiteral("actRefreshSeat"), QStringLiteral("刷新座位"));
    // Until SetSeatMap has been called m_map is null and the action stays disabled. The same guard
    // stands first in the other two updates, because they also call the map.
    actRefreshSeat->setOnUpdate([this](Action& a) { a.setEnabled(m_map && !m_executing); });
    // The refresh fetches seats from the server and can fail, so it runs inside runShowingErrors;
    // clearing the selection below works on local data only.
    actRefreshSeat->setOnExecute([this](Action&) { runShowingErrors([this] { RefreshSeat(); }); });
    actClearSelected =
        QELActionList1->add(QStringLiteral("actClearSelected"), QStringLiteral("取消选定"));
    actClearSelected->setOnUpdate([this](Action& a) {
        a.setEnabled(m_map && !m_executing && m_map->GetSelectedCellCount() > 0);
    });
    actClearSelected->setOnExecute([this](Action&) { ClearSelected(); });
    actExecute = QELActionList1->add(QStringLiteral("actExecute"), QStringLiteral("执行！"));
    actExecute->setOnUpdate([this](Action& a) {
        // An order without a section code cannot be split, even with cells selected.
        a.setEnabled(m_map && !m_executing && !OrderText("SECTIONCODE").isEmpty() &&
                     m_map->GetSelectedCellCount() > 0);
    });
}

TCDOrderHandlerChangeSeat::~TCDOrderHandlerChangeSeat() = default;

void TCDOrderHandlerChangeSeat::SetContext(const QString& context) {
    m_context = context;
}

void TCDOrderHandlerChangeSeat::SetOrderInfo(const DataPacket& orderRow) {
    cdsOrderInfo->SetData(orderRow);
}

// The map is used at once and must not be null. It is bound to the datasets here, so later loads
// only need UpdateSection or UpdateSeat to show. The filter is a starting value that Initialise
// narrows to the order's own seats.
void TCDOrderHandlerChangeSeat::SetSeatMap(TQELSeatMapCompositeShow* map) {
    m_map = map;
    m_map->SetSectionDataSet(cdsSection);
    m_map->SetSeatDataSet(cdsSeat);
    m_map->SetPriceDataSet(cdsPrice);
    m_map->SetWorkState(QStringLiteral("C"));
    m_map->SetFilter(QStringLiteral("STATUS='B'"));
}

// A closed or empty dataset and an unknown field all give an empty text, so comparisons with a
// code simply come out false. The trim lets values padded with blanks match the literals used
// here.
QString TCDOrderHandlerChangeSeat::OrderText(const char* field) const {
    if (!cdsOrderInfo->Active() || cdsOrderInfo->IsEmpty())
        return {};
    const auto f = cdsOrderInfo->FindField(QLatin1String(field));
    return f ? f->AsString().trimmed() : QString();
}

bool TCDOrderHandlerChangeSeat::IsSuite() const {
    return OrderText("ISSUITE") == QLatin1String("Y");
}

void TCDOrderHandlerChangeSeat::ShowElapsed(qint64 ms) {
    // Converts to seconds, so 1234 ms is shown as 1.234.
    m_map->SetPrompt(QStringLiteral("共计耗时 ") + QString::number(double(ms) / 1000) +
                     QStringLiteral("秒."));
}

// The order of the loads matters: the place needs the product's PLACECODE, the suite figures need
// the order's seats, and the seats come last, when section, prices and filter are in place.
void TCDOrderHandlerChangeSeat::Initialise() {
    QElapsedTimer timer;
    timer.start();
    const TQELContext ctx = TQELContext::fromString(m_context);
    const QString product = OrderText("PRODUCTCODE");
    const QString order = OrderText("ORDERCODE");

    cdsProduct->SetData(TCADBPipe2().GetData(
        m_context, QStringLiteral("select PLACECODE,MAPCODE,DOMAINCODE,CNAME,HAPPENTIME from "
                                  "QEL_PRODUCT where NODECODE='%1' and PRODUCTCODE='%2'")
                       .arg(sqlQuote(ctx.NodeCode), sqlQuote(product))));
    // An unknown product gives an empty place code; the place query then runs with it, and the
    // caption leaves out the parts that are not found.
    const QString place = cdsProduct->IsEmpty()
                              ? QString()
                              : cdsProduct->FieldByName(QStringLiteral("PLACECODE")).AsString();
    cdsPlace->SetData(TCADBPipe2().GetData(
        m_context,
        QStringLiteral("select CNAME from QEL_PLACE where NODECODE='%1' and PLACECODE='%2'")
            .arg(sqlQuote(ctx.NodeCode), sqlQuote(place))));

    cdsPrice->SetData(TCAMapSeatShow().GetPrice(m_context, product));
    // Adds rows that carry only a price level. A price looked up through such a row is null, and
    // GetReclaimSeatData then leaves PRICE unset.
    for (const char* level : {"L", "S", "X", "Y", "Z"}) {
        cdsPrice->Append();
        cdsPrice->FieldByName(QStringLiteral("PRICELEVEL")).SetAsString(QLatin1String(level));
        cdsPrice->Post();
    }

    // Initialise may run again for another order; without emptying, the kinds would be appended a
    // second time.
    emptyDataSet(*cdsKind);
    const auto addKind = [this](const QString& code, const QString& name) {
        cdsKind->Append();
        cdsKind->FieldByName(QStringLiteral("KIND")).SetAsString(code);
        cdsKind->FieldByName(QStringLiteral("NAME")).SetAsString(name);
        cdsKind->Post();
    };
    addKind(QStringLiteral("N"), QStringLiteral("普通票"));
    for (int i = 0; i < TSeatMapConfig::kKindCount; ++i)
        addKind(_SeatMapConfig.GetKindCode(i), _SeatMapConfig.GetKindName(i));

    QStringList caption;
    if (!cdsPlace->IsEmpty())
        caption << cdsPlace->FieldByName(QStringLiteral("CNAME")).AsString();
    // Missing parts are skipped, not left blank, so the join adds no stray spaces between the
    // place, the time and the name.
    if (!cdsProduct->IsEmpty()) {
        caption << cdsProduct->FieldByName(QStringLiteral("HAPPENTIME"))
                       .AsDateTime()
                       .toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                << cdsProduct->FieldByName(QStringLiteral("CNAME")).AsString();
    }
    m_productCaption = caption.join(QLatin1Char(' '));

    cdsSection->SetData(TCAMapSeatShow().GetSection(m_context, product, OrderText("SECTIONCODE")));

    // Cleared first because LoadSuiteFigures is skipped for orders that are no suite and returns
    // early when no sale class is found; figures of the previous order would otherwise stay in
    // force.
    m_seatsPerSuite = m_giftSeatsPerSuite = m_suiteCount = 0;
    // The order's full seat list is needed to count its suites, and for pay mode M, where
    // FillChosenSeats takes the whole order. It has to be loaded before LoadSuiteFigures, which
    // divides its record count.
    if (IsSuite() || OrderText("PAYMODECODE") == QLatin1String("M"))
        cdsOrderSeats->SetData(TCABackGroundReclaim().GetOrderSeatsByOrderCode(m_context, order));
    if (IsSuite())
        LoadSuiteFigures();

    // Limits the map to seats of this order in status B; the order code is quoted because it
    // becomes part of an expression.
    m_map->SetFilter(QStringLiteral("OrderCode='%1' and Status = 'B'").arg(sqlQuote(order)));
    m_map->UpdateSection();
    m_map->ClearData();
    RefreshSeat();
    // Replaces the shorter time that RefreshSeat has just shown with the time of the whole load.
    ShowElapsed(timer.elapsed());
}

void TCDOrderHandlerChangeSeat::LoadSuiteFigures() {
    const TQELContext ctx = TQELContext::fromString(m_context);
    // The node is named too: show and sale-class codes are a node's own.
    cdsSuite->SetData(TCADBPipe2().GetData(
        m_context,
        QStringLiteral("select s.SaleClassCode, l.PriceLevel, s.TicketNum, l.TotalPrices, "
                       "l.Discount, l.GiftNum from QEL_SALECLASS s left join QEL_SALECLASSLEVEL l "
                       "on s.ProductCode=l.ProductCode and s.SALECLASSCODE=l.SaleClassCode "
                       "and l.NODECODE=s.NODECODE where s.NODECODE='%1' and s.ProductCode='%2' "
                       "and s.SaleClassCode='%3' order by l.PriceLevel")
            .arg(sqlQuote(ctx.NodeCode), sqlQuote(OrderText("PRODUCTCODE")),
                 sqlQuote(OrderText("SALECLASSCODE")))));
    // Leaves the sizes at the zeros set by Initialise.
    if (cdsSuite->IsEmpty())
        return;
    // The first price level decides the type and the suite size for the whole sale class; the
    // other rows are used later for their own prices.
    cdsSuite->First();
    const Field totalPrices = cdsSuite->FieldByName(QStringLiteral("TotalPrices"));
    const Field giftNum = cdsSuite->FieldByName(QStringLiteral("GiftNum"));
    // A total price wins over a gift count when both are present. A sale class without level rows
    // has nulls in both through the left join and counts as a discount class.
    m_saleClassType = !totalPrices.IsNull() ? TSaleClassType::optTotalPrices
                      : !giftNum.IsNull()   ? TSaleClassType::optGiftNum
                                            : TSaleClassType::optDiscount;
    m_giftSeatsPerSuite = int(giftNum.AsInteger());
    // Gift seats belong to the suite: 4 tickets and 1 gift make 5 seats, so an order of 10 seats
    // has 2 suites. The division drops a remainder, and an order smaller than one suite gives 0.
    m_seatsPerSuite =
        int(cdsSuite->FieldByName(QStringLiteral("TicketNum")).AsInteger()) + m_giftSeatsPerSuite;
    // A sale class without figures has no suite size; CanReclaim refuses it.
    m_suiteCount = m_seatsPerSuite > 0 ? cdsOrderSeats->RecordCount() / m_seatsPerSuite : 0;
}

void TCDOrderHandlerChangeSeat::RefreshSeat() {
    QElapsedTimer timer;
    timer.start();
    HourglassCursor hourglass;
    // The selection goes before the seats are replaced, so cells chosen on the old data do not
    // carry over to the new.
    m_map->ClearSelection();
    cdsSeat->SetData(
        TCAFreeSaleShow().GetSeat(m_context, OrderText("SECTIONCODE"), OrderText("PRODUCTCODE")));
    m_map->UpdateSeat();
    ShowElapsed(timer.elapsed());
}

// The choice lives in two places, the selected cells of the map and the marks in cdsSeat, and both
// have to be cleared.
void TCDOrderHandlerChangeSeat::ClearSelected() {
    m_map->ClearSelection();
    ForgetGatheredSeats();
}

void TCDOrderHandlerChangeSeat::ForgetGatheredSeats() {
    // Gathered seats are held as pending changes of cdsSeat, so cancelling the updates drops the
    // marks and keeps the loaded seats. Before the first load the dataset is closed and there is
    // nothing to cancel.
    if (cdsSeat->Active())
        cdsSeat->CancelUpdates();
}

void TCDOrderHandlerChangeSeat::ReloadAfterRefusal() {
    RefreshSeat();
}

void TCDOrderHandlerChangeSeat::FillChosenSeats() {
    emptyDataSet(*cdsSeatName);
    // The user's selection counts for orders that are no suite, and for suite orders with more
    // than one suite whose ORDERFROM is not 3. In the remaining cases, and for pay mode M in
    // general, the whole order is taken whatever was selected. A suite order with m_suiteCount 1
    // therefore moves complete.
    const bool byChoice = (!IsSuite() || (m_suiteCount > 1 && OrderText("ORDERFROM") != "3")) &&
                          OrderText("PAYMODECODE") != QLatin1String("M");
    const QList<FieldDef> keptFields = seatNameFields();
    const auto copyRow = [this, &keptFields](ClientDataSet& from, int row) {
        cdsSeatName->Append();
        // Fields are matched by name because the two sources may differ in their columns; one that
        // the source lacks stays null in the copy.
        for (const FieldDef& kept : keptFields) {
            if (const auto source = from.FindField(kept.name))
                cdsSeatName->FieldByName(kept.name).SetValue(from.ValueAt(row, source->Index()));
        }
        cdsSeatName->Post();
    };
    if (byChoice) {
        // The seat dataset is neither filtered nor sorted, so a changed row's index
        // is its row.
        for (int row : cdsSeat->ChangedRows(QStringLiteral("STATUS = 'B'")))
            copyRow(*cdsSeat, row);
    } else {
        // Takes the order's seats as Initialise loaded them, which it did for suites and pay mode
        // M, the cases that lead here.
        for (int row = 0; row < cdsOrderSeats->RecordCount(); ++row)
            copyRow(*cdsOrderSeats, row);
    }
    cdsSeatName->First();
}

bool TCDOrderHandlerChangeSeat::Execute() {
    if (m_executing || !m_map)
        return false;
    // Set before the first server call, so a second Execute arriving during the work returns at
    // the check above.
    m_executing = true;
    // Disabled by hand because the action's state is otherwise recomputed only at an update.
    actExecute->setEnabled(false);
    HourglassCursor hourglass;
    // However this ends, the marks of this choice never reach the next one.
    struct Done {
        TCDOrderHandlerChangeSeat* self;
        ~Done() {
            // The destructor also runs on the early returns and on exceptions. The flag has to be
            // reset before updateAll, since the update handlers read it and would keep the actions
            // disabled.
            self->ForgetGatheredSeats();
            self->m_executing = false;
            self->QELActionList1->updateAll();
        }
    } done{this};

    // Drops marks left in cdsSeat first, so that FillChosenSeats sees only what GatherSelectedSeat
    // marks now.
    ForgetGatheredSeats();
    m_map->GatherSelectedSeat();
    FillChosenSeats();
    // Has to come before the reclaim rows are built, because they look up their ticket price and
    // discount in what is loaded here.
    LoadSaleInformation();

    // CanReclaim has already told or asked the user, so no further message is needed.
    if (!CanReclaim())
        return false;
    GetReclaimSeatData();
    // Counts the rows to be sent, not the chosen seats: seats without a SEATCODE have been left
    // out.
    const int moving = cdsReclaimSeatData->RecordCount();
    if (moving == 0) {
        ShowWarningMessage(QStringLiteral("请选择要拆分的座位！"), kWarningTitle);
        return false;
    }
    // At least one seat has to remain in the old order: with a SEATCOUNT of 6, moving 6 is refused
    // and moving 5 goes on.
    if (moving == cdsOrderInfo->FieldByName(QStringLiteral("SEATCOUNT")).AsInteger()) {
        ShowWarningMessage(QStringLiteral("不能将该订单所有座位拆分成一个新订单，请重新选择！"),
                           kWarningTitle);
        m_map->ClearSelection();
        return false;
    }
    GetReclaimCountAndMoney();
    // m_seatCodes and the seat rows come from the same pass in GetReclaimSeatData, so both
    // describe the same seats.
    const QString result = TCABackGroundReclaim().OrderHandlerSplit(
        m_context, m_seatCodes, cdsOrderInfo->Data(), cdsReclaimSeatData->Data(),
        cdsReclaimCountAndMoney->Data());
    if (SplitAnswerStored(result))
        return true;
    // The order or its seats changed meanwhile (or the answer said nothing): show
    // what the server holds now.
    ReloadAfterRefusal();
    return false;
}

bool TCDOrderHandlerChangeSeat::SplitAnswerStored(const QString& answer) {
    // Tested first, because N is a single character and would otherwise end in the message for
    // unknown answers.
    if (answer == QLatin1String("N")) {
        ShowPromptMessage(QStringLiteral("该拆分订单时出现异常，请检查！"), kHintTitle);
        return false;
    }
    // An answer of more than one character is taken as the code of the new order. An empty one or
    // any other single character falls through to the error, and the caller reloads the seats.
    if (answer.size() > 1) {
        m_newOrderCode = answer;
        ShowPromptMessage(QStringLiteral("订单拆分成功，生成新订单：") + answer, kHintTitle);
        return true;
    }
    ShowErrorMessage(
        QStringLiteral("订单拆分失败：服务器返回了无法识别的结果“%1”，请检查！").arg(answer),
        kErrorTitle);
    return false;
}

void TCDOrderHandlerChangeSeat::LoadSaleInformation() {
    const QString order = OrderText("ORDERCODE");
    cdsSeatInfo->SetData(TCABackGroundReclaim().GetReclaimSeatInfo(m_context, order));
    // One level's ticket price, total and discount as stored for this order. Fetched again on each
    // Execute, so the figures sent do not date from when the order was opened.
    cdsOrderDiscount->SetData(TCADBPipe2().GetData(
        m_context,
        QStringLiteral("select PriceLevel, TotalPrice, TicketPrice, Price, Discount, OrderCode "
                       "from QEL_ORDER_DISCOUNT_SHOW where NodeCode='%1' and OrderCode='%2'")
            .arg(sqlQuote(TQELContext::fromString(m_context).NodeCode), sqlQuote(order))));
}

bool TCDOrderHandlerChangeSeat::CanReclaim() {
    if (!IsSuite())
        return true;
    // Checked before the suite count, so that a missing sale class gets its own message and is not
    // treated as a single suite.
    if (m_seatsPerSuite <= 0) {
        ShowWarningMessage(QStringLiteral("该订单的销售政策没有每套座位数，无法按套票拆分！"),
                           kWarningTitle);
        return false;
    }
    // With several suites the user may move some of them, provided the selection is made of whole
    // ones. After a refusal the refresh clears the selection so that choosing starts afresh.
    if (m_suiteCount > 1) {
        if (ValidSuitTicket())
            return true;
        RefreshSeat();
        return false;
    }
    // Here the order has no more than one suite and FillChosenSeats has taken all its seats, so
    // the user has to agree to moving them together.
    return ShowConfirmMessage(QStringLiteral("该座位属于套票,拆分时整套票将会全部拆分出来,您确认要"
                                             "拆分这些座位吗?"),
                              kConfirmTitle) == kMessageYes;
}

bool TCDOrderHandlerChangeSeat::ValidSuitTicket() {
    const int chosen = cdsSeatName->RecordCount();
    // With 5 seats per suite, 10 chosen seats pass and 7 are refused. An empty choice passes here,
    // since 0 leaves no remainder, and is caught by Execute when no rows result.
    if (m_seatsPerSuite <= 0 || chosen % m_seatsPerSuite != 0) {
        ShowWarningMessage(QStringLiteral("请选择完整的套票座位！"), kWarningTitle);
        return false;
    }
    const int suites = chosen / m_seatsPerSuite;
    const QVariantList levels = cdsSeatName->Column(QStringLiteral("PRICELEVEL"));
    const QVariantList states = cdsSeatName->Column(QStringLiteral("STATUS"));
    int run = 0;
    for (int i = 0; i < levels.size(); ++i) {
        ++run;
        const bool last = i + 1 == levels.size();
        // Checks each run of equal price levels when the level changes. With 5 seats per suite, 5
        // of one level and 5 of another pass, while 3 and 7 fail at the first change. The last run
        // needs no check: the total and the earlier runs are multiples of the suite size, so the
        // rest is one too.
        if (!last && levels[i] != levels[i + 1]) {
            if (run % m_seatsPerSuite != 0) {
                ShowWarningMessage(QStringLiteral("票价等级选择不对，不属于完整套票，请重新选择！"),
                                   kWarningTitle);
                return false;
            }
            run = 0;
        }
    }
    if (m_giftSeatsPerSuite > 0) {
        int reserved = 0;
        int gifts = 0;
        for (const QVariant& s : states) {
            reserved += s.toString() == QLatin1String("B");
            gifts += s.toString() == QLatin1String("G");
        }
        // Passes when the chosen seats all have status B, or when the seats with status G match
        // the gifts due: 2 suites with 1 gift each need exactly 2.
        if (reserved != chosen && gifts != m_giftSeatsPerSuite * suites) {
            ShowWarningMessage(QStringLiteral("赠票座位的选择不对，不属于完整套票，请重新选择！"),
                               kWarningTitle);
            return false;
        }
    }
    return true;
}

void TCDOrderHandlerChangeSeat::GetReclaimSeatData() {
    const TQELContext ctx = TQELContext::fromString(m_context);
    emptyDataSet(*cdsReclaimSeatData);
    // Taken once, so the seats of one split share the same return time.
    const QString now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString place = cdsProduct->IsEmpty()
                              ? QString()
                              : cdsProduct->FieldByName(QStringLiteral("PLACECODE")).AsString();
    QStringList codes;
    for (cdsSeatName->First(); !cdsSeatName->Eof(); cdsSeatName->Next()) {
        const Field code = cdsSeatName->FieldByName(QStringLiteral("SEATCODE"));
        // A row without a seat code cannot be named to the server, so it gets neither a reclaim
        // row nor an entry in the code list.
        if (code.IsNull())
            continue;
        const QString level = cdsSeatName->FieldByName(QStringLiteral("PRICELEVEL")).AsString();
        const auto put = [this](const char* field, const QVariant& value) {
            cdsReclaimSeatData->FieldByName(QLatin1String(field)).SetValue(value);
        };
        const auto seat = [this](const char* field) {
            return cdsSeatName->FieldByName(QLatin1String(field)).Value();
        };
        cdsReclaimSeatData->Append();
        put("NODECODE", ctx.NodeCode);
        put("PRODUCTCODE", OrderText("PRODUCTCODE"));
        put("PLACECODE", place);
        put("SEATCODE", code.Value());
        put("ORDERCODE", OrderText("ORDERCODE"));
        put("PRICELEVEL", level);
        const QVariant price =
            cdsPrice->Lookup(QStringLiteral("PRICELEVEL"), {level}, QStringLiteral("PRICE"));
        // A level without a price leaves the field null instead of storing a zero that would look
        // like a real price.
        if (!price.isNull())
            put("PRICE", price);
        put("SALEGROUP", OrderText("CREATEGROUP"));
        put("SALEUSER", OrderText("CREATEUSER"));
        put("SALETIME", cdsOrderInfo->FieldByName(QStringLiteral("CREATETIME")).Value());
        // The sale fields above name who created the order; the return fields name the user who is
        // splitting it now.
        put("RETURNGROUP", ctx.GroupCode);
        put("RETURNUSER", ctx.UserCode);
        put("RETURNTIME", now);
        put("SEATSTATUS", seat("STATUS"));
        put("SECTIONNAME", seat("SECTIONNAME"));
        put("FLOORNAME", seat("FLOORNAME"));
        put("ROWNAME", seat("ROWNAME"));
        put("SEATNAME", cdsSeatName->FieldByName(QStringLiteral("SEATNO")).AsString());
        put("KINDNAME", cdsSeatName->FieldByName(QStringLiteral("KindName")).AsString());
        // Locate moves cdsOrderDiscount to the level's row, and both values are read from there.
        // Without such a row the two fields stay null.
        if (cdsOrderDiscount->Locate(QStringLiteral("PriceLevel"), level)) {
            put("TICKETPRICE",
                round2(cdsOrderDiscount->FieldByName(QStringLiteral("TicketPrice")).AsFloat()));
            put("DISCOUNT",
                round2(cdsOrderDiscount->FieldByName(QStringLiteral("Discount")).AsFloat()));
        }
        cdsReclaimSeatData->Post();
        codes << code.AsString();
    }
    // Built from the codes collected in the loop, one for each posted row and in the same order.
    m_seatCodes = codeList(codes);
}

void TCDOrderHandlerChangeSeat::GetReclaimCountAndMoney() {
    emptyDataSet(*cdsReclaimCountAndMoney);
    const bool suite = IsSuite();
    const bool online = OrderText("ORDERFROM") == QLatin1String("3");
    // Both lists come from the same rows, so one index names the same seat in each.
    const QVariantList levels = cdsReclaimSeatData->Column(QStringLiteral("PRICELEVEL"));
    const QVariantList prices = cdsReclaimSeatData->Column(QStringLiteral("PRICE"));
    // Tells a level without a discount row from one whose value is zero, and each caller decides
    // what a missing row means.
    const auto breakdown = [this](const QString& level, const char* field) -> std::optional<Field> {
        if (!cdsOrderDiscount->Locate(QStringLiteral("PriceLevel"), level))
            return std::nullopt;
        return cdsOrderDiscount->FieldByName(QLatin1String(field));
    };
    const auto add = [this](const QString& level, const QString& price, double discount, int n,
                            double money) {
        cdsReclaimCountAndMoney->Append();
        cdsReclaimCountAndMoney->FieldByName(QStringLiteral("PriceLevel")).SetAsString(level);
        cdsReclaimCountAndMoney->FieldByName(QStringLiteral("Price")).SetAsString(price);
        cdsReclaimCountAndMoney->FieldByName(QStringLiteral("Discount")).SetAsFloat(discount);
        cdsReclaimCountAndMoney->FieldByName(QStringLiteral("ReclaimCount")).SetAsInteger(n);
        cdsReclaimCountAndMoney->FieldByName(QStringLiteral("ReclaimMoney")).SetAsFloat(money);
        cdsReclaimCountAndMoney->Post();
    };
    for (int first = 0; first < levels.size();) {
        // Collects neighbouring rows of one level: A, A, B gives a run of 2 and a run of 1. Equal
        // levels that are not adjacent produce separate rows.
        int end = first;
        while (end < levels.size() && levels[end] == levels[first])
            ++end;
        const QString level = levels[first].toString();
        const int n = end - first;
        if (!suite) {
            // The money is the ticket price times the seats, so 3 seats at 80 give 240. A level
            // without a discount row adds no row.
            if (const auto ticket = breakdown(level, "TicketPrice"))
                add(level, breakdown(level, "Price")->AsString(),
                    breakdown(level, "Discount")->AsFloat(), n, ticket->AsFloat() * n);
        } else if (cdsSuite->Locate(QStringLiteral("PriceLevel"), level)) {
            // The price of the run's first seat stands for the whole run; a null price becomes 0.
            const double p = prices[first].toDouble();
            // Number of whole suites in the run: 10 seats at 5 per suite give 2. The test avoids a
            // division by zero.
            const int k = m_seatsPerSuite > 0 ? n / m_seatsPerSuite : 0;
            const double totalPrices =
                cdsSuite->FieldByName(QStringLiteral("TotalPrices")).AsFloat();
            const double classDiscount =
                cdsSuite->FieldByName(QStringLiteral("Discount")).AsFloat();
            const double ticketNum =
                double(cdsSuite->FieldByName(QStringLiteral("TicketNum")).AsInteger());
            double money = 0;
            double discount = 0;
            // Take 2 suites of 4 tickets and 1 gift at price 100. A total price of 300 gives 600,
            // and the gift type gives 4 * 100 * 2 = 800, leaving the gift seats unpaid. The
            // discount type charges each seat of the suite: with 5 seats and a discount of 80 it
            // gives 0.8 * 2 * 100 * 5 = 800.
            switch (m_saleClassType) {
            case TSaleClassType::optTotalPrices:
                money = totalPrices * k;
                break;
            case TSaleClassType::optGiftNum:
                money = ticketNum * p * k;
                break;
            case TSaleClassType::optDiscount:
                money = classDiscount / 100 * k * p * m_seatsPerSuite;
                break;
            }
            // A discount class brings its own rate; the other types take the rate stored with the
            // order, or 0 when the level has no row.
            if (m_saleClassType == TSaleClassType::optDiscount)
                discount = classDiscount;
            else if (const auto d = breakdown(level, "Discount"))
                discount = d->AsFloat();
            // For ORDERFROM 3 the stored total of the level replaces the computed money, whatever
            // the number of seats in the run, and a missing row gives 0.
            if (online) {
                const auto total = breakdown(level, "TotalPrice");
                money = total ? total->AsFloat() : 0;
            }
            add(level, QString::number(p), discount, n, money);
        }
        // Goes on after the run just handled; end is at least first + 1, so the loop comes to an
        // end.
        first = end;
    }
}

} // namespace qel::orderdesk

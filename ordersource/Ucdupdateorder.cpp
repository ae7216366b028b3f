/*
 * Serves a window where a user finds a show, lists its recent orders and changes the channel,
 * company, representative and salesman recorded as an order's source. Reference lists and search
 * results are held in client datasets, which methods fill from the server and then narrow with
 * local filters. A search runs from cdsCondition into cdsProduct; GetOrder then fills cdsOrder,
 * and PerformFilldata copies it into the tree model. A change works on the current record of
 * cdsOrder: GetUpdateNo must first read that order's update number, and SetOrderClient then edits
 * the row, sends the change and puts the row back if the server does not accept it.
 */
#include "Ucdupdateorder.h"

#include "adapters/adaptersupport.h"
#include "adapters/tcaproductshow.h"
#include "adapters/tcasalesearchshow.h"
#include "adapters/tcaupdateorder.h"
#include "core/errors.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "pipe/dbpipe.h"
#include "ui/actionlist.h"
#include "ui/errorfunnel.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/snapinsupport.h"
#include "Uorderhandlerconsts.h"
#include "Uupdateordercommon.h"

namespace qel::ordersource {

namespace {

// Length in days of the default search period that ResetCondition sets, counted from today.
constexpr int kConditionDays = 60;

// The columns of the order query, as the order dataset keeps them.
QList<FieldDef> orderFields() {
    // The order must match orderSelectList, column for column. GetOrder, the constructor and
    // showStoredOrder all use this one list, which is why showStoredOrder can copy a fetched row
    // into cdsOrder by index. A new column has to go in at the same place here and in the select
    // list.
    return {
        dataField("SELECTED", FieldType::Integer),
        dataField("NODECODE", FieldType::String, 2),
        dataField("ORDERCODE", FieldType::String, 8),
        dataField("SALECLASSCODE", FieldType::String, 8),
        dataField("SECTIONCODE", FieldType::String, 8),
        dataField("ORDERFROM", FieldType::String, 1),
        dataField("PRODUCTCODE", FieldType::String, 8),
        dataField("INVOICEHEAD", FieldType::String, 64),
        dataField("PRODUCTNAME", FieldType::String, 128),
        dataField("PRODUCTOWNERGROUP", FieldType::String, 5),
        dataField("ISGIFT", FieldType::String, 1),
        dataField("MEMBERID", FieldType::Integer),
        dataField("PLACENAME", FieldType::String, 64),
        dataField("PRODUCTHAPPENTIME", FieldType::DateTime),
        dataField("USERREGTYPE", FieldType::String, 1),
        dataField("SALECLASSNAME", FieldType::String, 64),
        dataField("SEATCOUNT", FieldType::Integer),
        dataField("RECEIVABLES", FieldType::Float),
        dataField("CREATEGROUP", FieldType::String, 5),
        dataField("CREATEUSER", FieldType::String, 8),
        dataField("ORDERTIME", FieldType::DateTime),
        dataField("CLIENTTYPE", FieldType::String, 1),
        dataField("CUSTOMERNAME", FieldType::String, 20),
        dataField("CUSTOMERCELLPHONE", FieldType::String, 24),
        dataField("SHIPPINGCOMMENT", FieldType::String, 128),
        dataField("CHANNEL_CODE", FieldType::String, 5),
        dataField("CHANNEL_COM_CODE", FieldType::String, 8),
        dataField("SALESMANID", FieldType::Integer),
        dataField("CHANNELMANID", FieldType::Integer),
        dataField("CUSTOMERTEL", FieldType::String, 24),
        dataField("FETCHADDRESS", FieldType::String, 100),
        dataField("FETCHWAY", FieldType::String, 1),
        dataField("ORDERSTATUS", FieldType::String, 1),
        dataField("ORDERHANDLERUSER", FieldType::String, 8),
        dataField("ORDERHANDLERTIME", FieldType::DateTime),
        dataField("IDENTTYPENAME", FieldType::String, 32),
        dataField("CERTIFICATETYPE", FieldType::String, 32),
        dataField("IDENTCODE", FieldType::String, 32),
        dataField("PAYMODECODE", FieldType::String, 1),
        dataField("ISFEEMEMBER", FieldType::String, 5),
        dataField("CLIENTCHANNEL", FieldType::String, 64),
        dataField("CLIENTCHANNELCOM", FieldType::String, 128),
        dataField("CLIENTCHANNELCOMMAN", FieldType::String, 32),
        dataField("CLIENTSALESMAN", FieldType::String, 20),
        dataField("FOREBOOKMONEY", FieldType::Float),
        dataField("UpdateNo", FieldType::Integer),
    };
}

// The columns that come with a show search; the texts at HAPPENTIME and CNAME are their captions.
// PLACENAME, PRODUCTCLASSNAME and WEEK are missing on purpose: the constructor adds them as lookup
// and calculated fields, since they are worked out on the client.
QList<FieldDef> productFields() {
    return {
        dataField("PRODUCTCODE", FieldType::String, 8),
        dataField("PLACECODE", FieldType::String, 5),
        dataField("HAPPENTIME", FieldType::DateTime, 0, "上演时间"),
        dataField("CNAME", FieldType::String, 128, "名称(中文)"),
        dataField("ENAME", FieldType::String, 128),
        dataField("ISREGIE", FieldType::String, 1),
        dataField("PLACEGROUP", FieldType::String, 5),
        dataField("CREATEGROUP", FieldType::String, 5),
        dataField("PRODUCTCLASSCODE", FieldType::String, 8),
        dataField("PRODUCTINTRO", FieldType::Memo),
        dataField("USERREGTYPE", FieldType::String, 1),
        dataField("POINTEDENTREPRENEUR", FieldType::String, 5),
        dataField("PRODUCTOWNERGROUP", FieldType::String, 5),
    };
}

// The order query's select list: the shared one with the order's channel keys
// after the shipping comment, and its update number last.
QString orderSelectList() {
    // The split at 24 depends on the shared list's order: items 0 to 23 run from NODECODE to
    // SHIPPINGCOMMENT, so with the leading "selected" the four channel keys land at indexes 25 to
    // 28, where orderFields has them. If a shared item is added or removed before that point, both
    // the split and orderFields must change.
    const QStringList& items = orderdesk::OrderBaseSelectItems();
    QStringList list{QStringLiteral("0 as selected")};
    list << items.mid(0, 24)
         << QStringList{QStringLiteral("c.CHANNEL_CODE"), QStringLiteral("c.CHANNEL_COM_CODE"),
                        QStringLiteral("c.SALESMANID"), QStringLiteral("c.CHANNELMANID")}
         << items.mid(24) << QStringLiteral("c.UPDATENO");
    return QStringLiteral("select ") + list.join(QStringLiteral(", "));
}

// Returns a condition that begins with " and", so it can only be appended to a statement that
// already has a where clause. The value is quoted by sqlLiteral, but the column goes in as it
// stands and must be a name fixed in the code. Both go in through one arg call, so a "%1" inside a
// value is not replaced again.
QString equals(const char* column, const QString& value) {
    return QStringLiteral(" and %1 = %2").arg(QLatin1String(column), sqlLiteral(value));
}

// A dataset holding one empty record to edit.
void oneEmptyRecord(ClientDataSet& dataset, const QList<FieldDef>& fields) {
    // Merging the change log makes the empty record the starting state, so that it does not count
    // as a change of its own.
    dataset.CreateDataSet(fields);
    dataset.Append();
    dataset.Post();
    dataset.MergeChangeLog();
}

// Writes null instead of an empty text. This matters for SALESMANID and CHANNELMANID, which are
// integer fields though their ids arrive as text: an empty text is no number, while null says that
// none was chosen.
void setText(Field field, const QString& text) {
    if (text.isEmpty())
        field.Clear();
    else
        field.SetAsString(text);
}

QString trimmedText(ClientDataSet& dataset, const char* field) {
    return dataset.FieldByName(QLatin1String(field)).AsString().trimmed();
}

} // namespace

// The datasets and the action list are children of this object, so Qt deletes them with it.
// Members are initialised in the order the class declares them, so QELActionList1 has to be
// declared before the two actions that it creates.
TCDUpdateOrder::TCDUpdateOrder(QObject* owner)
    : QObject(owner), cdsChannel(new ClientDataSet(this)), cdsChannelCom(new ClientDataSet(this)),
      cdsChannelMen(new ClientDataSet(this)), cdsSalesMen(new ClientDataSet(this)),
      cdsOrder(new ClientDataSet(this)), cdsOrderClient(new ClientDataSet(this)),
      cdsOrderUpdate(new ClientDataSet(this)), cdsCondtion1(new ClientDataSet(this)),
      cdsCondition(new ClientDataSet(this)), cdsProduct(new ClientDataSet(this)),
      cdsPlaceBrief(new ClientDataSet(this)), cdsProductClassBrief(new ClientDataSet(this)),
      cdsCityBrief(new ClientDataSet(this)), QELActionList1(new ActionList(this)),
      actRetrieve(QELActionList1->add(QStringLiteral("actRetrieve"), QStringLiteral("查询"))),
      actReset(QELActionList1->add(QStringLiteral("actReset"), QStringLiteral("重置"))) {
    // The object names repeat the member names, so the parts can be found by name through Qt, for
    // instance with findChild.
    setObjectName(QStringLiteral("CDUpdateOrder"));
    QELActionList1->setObjectName(QStringLiteral("QELActionList1"));
    const std::pair<ClientDataSet*, const char*> names[] = {
        {cdsChannel, "cdsChannel"},
        {cdsChannelCom, "cdsChannelCom"},
        {cdsChannelMen, "cdsChannelMen"},
        {cdsSalesMen, "cdsSalesMen"},
        {cdsOrder, "cdsOrder"},
        {cdsOrderClient, "cdsOrderClient"},
        {cdsOrderUpdate, "cdsOrderUpdate"},
        {cdsCondtion1, "cdsCondtion1"},
        {cdsCondition, "cdsCondition"},
        {cdsProduct, "cdsProduct"},
        {cdsPlaceBrief, "cdsPlaceBrief"},
        {cdsProductClassBrief, "cdsProductClassBrief"},
        {cdsCityBrief, "cdsCityBrief"},
    };
    for (const auto& [dataset, name] : names)
        dataset->setObjectName(QLatin1String(name));

    // No company and no representative is listed until its parent is chosen.
    cdsChannelCom->CreateDataSet({dataField("CHANNEL_COM_CODE", FieldType::String, 8),
                                  dataField("CHANNEL_COM_NAME", FieldType::String, 128),
                                  dataField("CHANNEL_CODE", FieldType::String, 5),
                                  dataField("OWNERGROUP", FieldType::String, 5)});
    cdsChannelCom->SetFilter(QStringLiteral("CHANNEL_CODE=''"));
    cdsChannelCom->SetFiltered(true);
    cdsChannelCom->Close();
    cdsChannelMen->CreateDataSet({dataField("ID", FieldType::Integer),
                                  dataField("NAME", FieldType::String, 32),
                                  dataField("CHANNEL_COM_CODE", FieldType::String, 8)});
    cdsChannelMen->SetFilter(QStringLiteral("CHANNEL_COM_CODE=''"));
    cdsChannelMen->SetFiltered(true);
    cdsChannelMen->Close();

    // Created and closed at once: the fields are defined, but the dataset stays inactive until
    // GetOrder fills it. PerformFilldata and SetOrderClient test for that state.
    cdsOrder->CreateDataSet(orderFields());
    cdsOrder->Close();
    cdsOrderClient->CreateDataSet({dataField("ORDERCODE", FieldType::String, 8),
                                   dataField("CHANNEL_CODE", FieldType::String, 5),
                                   dataField("CHANNEL_COM_CODE", FieldType::String, 8),
                                   dataField("SALESMANID", FieldType::Integer),
                                   dataField("CHANNELMANID", FieldType::Integer),
                                   dataField("UpdateNo", FieldType::Integer)});
    // The condition datasets hold exactly one record each, which is edited in place.
    // ResetCondition relies on this when it calls Edit without appending first.
    oneEmptyRecord(*cdsCondtion1, {dataField("CHANNEL_CODE", FieldType::String, 5),
                                   dataField("CHANNEL_COM_CODE", FieldType::String, 8),
                                   dataField("SALESMANID", FieldType::Integer),
                                   dataField("ID", FieldType::Integer)});
    oneEmptyRecord(*cdsCondition, {dataField("FROMDATE", FieldType::DateTime),
                                   dataField("TODATE", FieldType::DateTime),
                                   dataField("PLACECODE", FieldType::String, 16),
                                   dataField("PRODUCTCLASSCODE", FieldType::String, 16),
                                   dataField("TRADESHOW", FieldType::String, 1, "内部售票"),
                                   dataField("CITYCODE", FieldType::String, 8)});

    cdsProduct->CreateDataSet(productFields());
    // The lookup fields take their text from cdsPlaceBrief and cdsProductClassBrief by code, so
    // GetPlaceBrief and GetProductClassBrief have to run for the names of places and classes to
    // appear.
    cdsProduct->AddLookupField(dataField("PLACENAME", FieldType::String, 64, "剧场名称"),
                               cdsPlaceBrief, QStringLiteral("PLACECODE"),
                               QStringLiteral("PLACECODE"), QStringLiteral("CNAME"));
    cdsProduct->AddLookupField(dataField("PRODUCTCLASSNAME", FieldType::String, 32, "演出类别"),
                               cdsProductClassBrief, QStringLiteral("PRODUCTCLASSCODE"),
                               QStringLiteral("PRODUCTCLASSCODE"), QStringLiteral("CNAME"));
    cdsProduct->AddCalculatedField(dataField("WEEK", FieldType::String, 8, "星期"));
    cdsProduct->SetOnCalcFields([this](ClientDataSet& d) { cdsProductCalcFields(d); });
    cdsProduct->SetOnFilterRecord([this](ClientDataSet& d) { return cdsProductFilterRecord(d); });
    cdsProduct->Close();

    // A retrieval talks to the server and can throw, so it runs inside runShowingErrors. Resetting
    // only touches local datasets and is called directly.
    actRetrieve->setOnExecute(
        [this](Action&) { runShowingErrors([this] { actRetrieveExecute(); }); });
    actReset->setOnExecute([this](Action&) { actResetExecute(); });
}

TCDUpdateOrder::~TCDUpdateOrder() = default;

// --- reference lists ---------------------------------------------------------------

void TCDUpdateOrder::GetChannel() {
    cdsChannel->SetData(TCAUpdateOrder().GetChannel(QELContext.AsString()));
}

void TCDUpdateOrder::GetChannelCom() {
    // Companies are loaded in one go and then narrowed on the client by FilterChannelCom, so
    // choosing another channel needs no further request.
    cdsChannelCom->SetData(TCAUpdateOrder().GetChannelCom(QELContext.AsString(), {}, {}));
}

void TCDUpdateOrder::GetChannelComManData() {
    cdsChannelMen->SetData(TCAUpdateOrder().GetChannelMen(QELContext.AsString(), {}));
}

void TCDUpdateOrder::GetSalesMen() {
    // Unlike the channel lists, this one is requested for the user's own owner group, so no local
    // filter follows.
    cdsSalesMen->SetData(
        TCAUpdateOrder().GetSalesMen(QELContext.AsString(), QELContext.OwnerGroup));
}

void TCDUpdateOrder::GetCityBrief() {
    TCADBPipe pipe;
    const DataPacket packet = pipe.GetData(
        QELContext.AsString(),
        QStringLiteral("select NodeCode, CityCode, CName from QEL_PLACE_CITY where NodeCode = %1")
            .arg(sqlLiteral(QELContext.NodeCode)));
    cdsCityBrief->SetData(adapters::conform(packet, {dataField("NODECODE", FieldType::String, 2),
                                                     dataField("CITYCODE", FieldType::String, 8),
                                                     dataField("CNAME", FieldType::String, 32)}));
}

void TCDUpdateOrder::GetPlaceBrief() {
    // Places are fetched once; later calls return at once and keep the loaded list together with
    // its filter and index. A place added on the server meanwhile does not appear until the
    // dataset is closed and loaded again.
    if (cdsPlaceBrief->Active())
        return;
    cdsPlaceBrief->SetData(TCAProductShow().GetValidPlaceBrief(QELContext.AsString(), true));
    // The index on CNAME makes the list run in order of name rather than in the order the server
    // sent it.
    cdsPlaceBrief->AddIndex(QStringLiteral("idxCName"), QStringLiteral("CNAME"));
    cdsPlaceBrief->SetIndexName(QStringLiteral("idxCName"));
}

void TCDUpdateOrder::GetProductClassBrief() {
    if (cdsProductClassBrief->Active())
        return;
    cdsProductClassBrief->SetData(TCAProductShow().GetProductClassBrief(QELContext.AsString()));
    cdsProductClassBrief->AddIndex(QStringLiteral("idxCName"), QStringLiteral("CNAME"));
    cdsProductClassBrief->SetIndexName(QStringLiteral("idxCName"));
}

void TCDUpdateOrder::FilterChannelCom(const QString& channelCode) {
    // The filter is switched off while its text changes and on again afterwards, so the new
    // condition takes effect as a whole. Only companies of the user's own owner group are listed,
    // even when other groups have companies under the same channel.
    cdsChannelCom->SetFiltered(false);
    cdsChannelCom->SetFilter(QStringLiteral("CHANNEL_CODE = %1 and OWNERGROUP = %2")
                                 .arg(sqlLiteral(channelCode), sqlLiteral(QELContext.OwnerGroup)));
    cdsChannelCom->SetFiltered(true);
}

void TCDUpdateOrder::FilterChannelMen(const QString& channelComCode) {
    // Representatives depend on the company alone. After a new channel is chosen, this has to be
    // called again with the new company, or the representatives of the former one stay listed.
    cdsChannelMen->SetFiltered(false);
    cdsChannelMen->SetFilter(
        QStringLiteral("CHANNEL_COM_CODE = %1").arg(sqlLiteral(channelComCode)));
    cdsChannelMen->SetFiltered(true);
}

void TCDUpdateOrder::FilterPlaceByCity(const QString& cityCode) {
    // An empty city code means all places: the filter is already off at this point and the method
    // returns without setting another.
    cdsPlaceBrief->SetFiltered(false);
    if (cityCode.isEmpty())
        return;
    cdsPlaceBrief->SetFilter(QStringLiteral("CityCode = %1").arg(sqlLiteral(cityCode)));
    cdsPlaceBrief->SetFiltered(true);
}

// --- the show search ---------------------------------------------------------------

void TCDUpdateOrder::ResetCondition() {
    // The period runs from midnight today to midnight 60 days later. On 1 March it is 1 March
    // 00:00 to 30 April 00:00, so a show on the evening of 30 April lies after its end.
    const QDate today = QDate::currentDate();
    cdsCondition->Edit();
    cdsCondition->FieldByName(QStringLiteral("FROMDATE"))
        .SetAsDateTime(QDateTime(today, QTime(0, 0)));
    cdsCondition->FieldByName(QStringLiteral("TODATE"))
        .SetAsDateTime(QDateTime(today.addDays(kConditionDays), QTime(0, 0)));
    for (const char* name : {"PLACECODE", "PRODUCTCLASSCODE", "TRADESHOW", "CITYCODE"})
        cdsCondition->FieldByName(QLatin1String(name)).Clear();
    cdsCondition->Post();
    // The city has just been cleared, so the place list must not stay narrowed to the city chosen
    // before.
    cdsPlaceBrief->SetFiltered(false);
}

void TCDUpdateOrder::SearchProduct() {
    cdsProduct->SetData(
        TCASaleSearchShow().SearchProduct(QELContext.AsString(), cdsCondition->Data()));
}

// Returns "1" when at least one property row of the user's group holds 1, and an empty text
// otherwise, also when the group has no rows. The result decides in cdsProductFilterRecord how
// strictly shows are filtered.
QString TCDUpdateOrder::GetObjectProperty() {
    TCADBPipe pipe;
    const DataPacket packet =
        pipe.GetData(QELContext.AsString(),
                     QStringLiteral("select * from QEL_OBJECT_PROPERTY_SHOW where "
                                    "OBJECTTYPE = 'G' and OBJECTCODE = %1 and NODECODE = %2")
                         .arg(sqlLiteral(QELContext.GroupCode), sqlLiteral(QELContext.NodeCode)));
    const int column = packet.fieldIndex(QStringLiteral("ObjectProperty"));
    for (const QVariantList& row : packet.rows)
        if (row.value(column).toString().trimmed() == QLatin1String("1"))
            return QStringLiteral("1");
    return {};
}

void TCDUpdateOrder::FilterProductByOwnerGroup() {
    const QString owner = sqlLiteral(QELContext.GetOwnerCode());
    cdsProduct->SetFiltered(false);
    // The single arg call fills both places marked %1, so a show passes when the owner code either
    // created it or owns it.
    cdsProduct->SetFilter(QStringLiteral("CreateGroup = %1 or ProductOwnerGroup = %1").arg(owner));
    cdsProduct->SetFiltered(true);
}

// Decides whether a show is listed for the user's group. A show with ISREGIE 'Y' is listed for the
// group that created it and no other, whatever the group's property. Other shows are all let
// through unless the property is "1"; then the group must have created the show or be its
// POINTEDENTREPRENEUR. Codes are compared trimmed, so padding from the database does not matter.
bool TCDUpdateOrder::cdsProductFilterRecord(ClientDataSet& d) const {
    const QString& group = QELContext.GroupCode;
    const QString createGroup = trimmedText(d, "CREATEGROUP");
    if (trimmedText(d, "ISREGIE") == QLatin1String("Y"))
        return createGroup == group;
    if (m_groupObjectProperty != QLatin1String("1"))
        return true;
    return createGroup == group || trimmedText(d, "POINTEDENTREPRENEUR") == group;
}

void TCDUpdateOrder::cdsProductCalcFields(ClientDataSet& d) {
    static const char* const kDays[] = {"星期天", "星期一", "星期二", "星期三",
                                        "星期四", "星期五", "星期六"};
    const QDateTime happen = d.FieldByName(QStringLiteral("HAPPENTIME")).AsDateTime();
    Field week = d.FieldByName(QStringLiteral("WEEK"));
    // A show without a valid time gets no weekday; dayOfWeek would return 0 for an invalid date
    // and the show would be labelled as a Sunday.
    if (!happen.isValid()) {
        week.Clear();
        return;
    }
    // Sunday first; Qt counts Monday as 1 and Sunday as 7.
    week.SetAsString(QString::fromUtf8(kDays[happen.date().dayOfWeek() % 7]));
}

void TCDUpdateOrder::actRetrieveExecute() {
    HourglassCursor wait;
    // SearchProduct sends the data of cdsCondition, so an edit that is still open is posted first
    // to be part of the search.
    if (cdsCondition->State() == DataSetState::Edit ||
        cdsCondition->State() == DataSetState::Insert)
        cdsCondition->Post();
    // Read before the search, because cdsProductFilterRecord uses it for every record it judges.
    // Set later, the new shows would be filtered by the value of the previous retrieval.
    m_groupObjectProperty = GetObjectProperty();
    SearchProduct();
    FilterProductByOwnerGroup();
}

void TCDUpdateOrder::actResetExecute() {
    if (ShowConfirmMessage(QStringLiteral("您确定要重新选择查询条件吗？"), texts::kConfirmTitle) !=
        kMessageYes)
        return;
    ResetCondition();
    // The listed shows belong to the old conditions, so they are dropped; a new list appears only
    // after the next retrieval.
    cdsProduct->Close();
}

// --- the orders ----------------------------------------------------------------------

QString TCDUpdateOrder::GetOrderSQL(const TOrderSearch& search) const {
    // The window on the handling time and the status 'A' apply to every search, including one by
    // order code. An order outside them is not found even if its code is right.
    const CollectionWindow window = recentCollectionWindow();
    QString sql = orderSelectList() + orderdesk::OrderBaseFromClause(QELContext.OwnerGroup);
    sql += QStringLiteral(" and o.ORDERHANDLERTIME >= %1 and o.ORDERHANDLERTIME <= %2")
               .arg(sqlLiteral(window.from), sqlLiteral(window.to));
    sql += QStringLiteral(" and o.ORDERSTATUS = 'A'");
    // Index 2 keeps client type 3, index 1 keeps types other than 3 and 1, and any other index
    // adds no condition. In SQL a null type does not satisfy "not in", so an order without a type
    // is left out under index 1.
    if (search.OrderFromIndex == 2)
        sql += QStringLiteral(" and o.CLIENTTYPE = '3'");
    else if (search.OrderFromIndex == 1)
        sql += QStringLiteral(" and o.CLIENTTYPE not in ('3','1')");
    if (!search.OrderCode.isEmpty())
        sql += equals("o.OrderCode", search.OrderCode);
    if (!search.ChannelCode.isEmpty())
        sql += equals("c.CHANNEL_CODE", search.ChannelCode);
    if (!search.ChannelComCode.isEmpty())
        sql += equals("c.CHANNEL_COM_CODE", search.ChannelComCode);
    if (!search.ChannelManId.isEmpty())
        sql += equals("c.CHANNELMANID", search.ChannelManId);
    // An order code identifies the order by itself, so the selected show limits the search only
    // when no code is given. The channel conditions above still apply in both cases.
    if (search.OrderCode.isEmpty())
        sql += equals("o.productcode", m_selectedProductCode);
    return sql;
}

void TCDUpdateOrder::GetOrder(const TOrderSearch& search) {
    TCADBPipe pipe;
    cdsOrder->SetData(
        adapters::conform(pipe.GetData(QELContext.AsString(), GetOrderSQL(search)), orderFields()));
}

void TCDUpdateOrder::InitVST_Perform(TOrderTreeModel& tree, ClientDataSet& dataset) {
    // Clears the old rows before filling; RefreshVST_Perform skips this step and leaves the
    // replacement to SetOrders.
    tree.Clear();
    RefreshVST_Perform(tree, dataset);
}

void TCDUpdateOrder::RefreshVST_Perform(TOrderTreeModel& tree, ClientDataSet& dataset) {
    PerformFilldata(tree, dataset);
}

// Copies each record of the dataset into a row object and hands them all to the tree, which takes
// over ownership. An inactive dataset yields no rows, so the tree is emptied rather than left with
// old orders.
void TCDUpdateOrder::PerformFilldata(TOrderTreeModel& tree, ClientDataSet& dataset) {
    orderdesk::TOrderResultModel::Records rows;
    if (dataset.Active()) {
        rows.reserve(size_t(dataset.RecordCount()));
        // Both helpers read from the record the loop currently stands on, so they are only
        // meaningful inside it.
        const auto text = [&](const char* name) {
            return dataset.FieldByName(QLatin1String(name)).AsString();
        };
        const auto time = [&](const char* name) {
            return dataset.FieldByName(QLatin1String(name)).AsDateTime();
        };
        for (dataset.First(); !dataset.Eof(); dataset.Next()) {
            auto row = std::make_unique<orderdesk::TodrHOrderInfoRecord>();
            row->OrderCode = text("OrderCode");
            row->OrderFrom.Code = text("OrderFrom");
            row->OrderStatus.Code = text("OrderStatus");
            row->CustomerType.Code = text("CLIENTTYPE");
            row->ClientChannel = text("ClientChannel");
            row->ClientChannelCom = text("ClientChannelCom");
            row->ClientChannelComMan = text("ClientChannelComMan");
            row->ClientSalesMan = text("ClientSalesMan");
            row->CustomerName = text("CustomerName");
            row->CustomerTel = text("CUSTOMERTEL");
            row->CustomerCellPhone = text("CUSTOMERCELLPHONE");
            row->SaleClassName = text("SaleClassName");
            row->Receivables = dataset.FieldByName(QStringLiteral("Receivables")).AsFloat();
            row->SeatCount = qint32(dataset.FieldByName(QStringLiteral("SeatCount")).AsInteger());
            row->CreateUser = text("CreateUser");
            row->OrderTime = time("OrderTime");
            row->OrderHandlerUser = text("OrderHandlerUser");
            row->OrderHandlerTime = time("OrderHandlerTime");
            row->CertificateType.IdentTypeName = text("CertificateType");
            row->IdentCode = text("IDENTCODE");
            row->InvoiceHead = text("INVOICEHEAD");
            row->ShippingWay.Code = text("FETCHWAY");
            row->FetchAddress = text("FETCHADDRESS");
            row->ShippingComment = text("ShippingComment");
            // Called after the codes have been copied, when the row is otherwise complete.
            NameOrderCodes(*row);
            rows.push_back(std::move(row));
        }
        // Filling moves the dataset's cursor and leaves it on the first record. GetUpdateNo and
        // SetOrderClient act on the current record, so after filling from cdsOrder the wanted
        // order has to be located again.
        dataset.First();
    }
    tree.SetOrders(std::move(rows));
}

// Reads the update number of the current order's client record and keeps it in cdsOrderUpdate for
// SetOrderClient. Returns false when there is no such record or its number is not above 0. The
// dataset is replaced in either case, so no number of an earlier order is left behind.
bool TCDUpdateOrder::GetUpdateNo() {
    TCADBPipe pipe;
    const DataPacket packet = pipe.GetData(
        QELContext.AsString(),
        QStringLiteral("select UpdateNo from QEL_ORDER_CLIENT_SHOW where OrderCode = %1"
                       " and NodeCode = %2")
            .arg(sqlLiteral(trimmedText(*cdsOrder, "ORDERCODE")),
                 sqlLiteral(trimmedText(*cdsOrder, "NODECODE"))));
    cdsOrderUpdate->SetData(adapters::conform(packet, {dataField("UpdateNo", FieldType::Integer)}));
    return !cdsOrderUpdate->IsEmpty() &&
           cdsOrderUpdate->FieldByName(QStringLiteral("UpdateNo")).AsInteger() > 0;
}

void TCDUpdateOrder::editCurrentOrder(const QString& channelCode, const QString& channelComCode,
                                      const QString& salesManId, const QString& channelManId) {
    const auto nameOf = [](ClientDataSet* list, const char* keyField, const QString& key,
                           const char* nameField) {
        // An empty key or a list that has not been loaded gives an empty name, which setText then
        // stores as null.
        if (key.isEmpty() || !list->Active())
            return QString();
        return list->Lookup(QLatin1String(keyField), {key}, QLatin1String(nameField)).toString();
    };
    cdsOrder->Edit();
    setText(cdsOrder->FieldByName(QStringLiteral("CHANNEL_CODE")), channelCode);
    setText(cdsOrder->FieldByName(QStringLiteral("CHANNEL_COM_CODE")), channelComCode);
    setText(cdsOrder->FieldByName(QStringLiteral("SALESMANID")), salesManId);
    setText(cdsOrder->FieldByName(QStringLiteral("CHANNELMANID")), channelManId);
    // The order now counts as coming through a channel company's client type '2', and the name of
    // an individual customer no longer applies to the row, so it is cleared.
    cdsOrder->FieldByName(QStringLiteral("CLIENTTYPE")).SetAsString(QStringLiteral("2"));
    cdsOrder->FieldByName(QStringLiteral("CustomerName")).Clear();
    setText(cdsOrder->FieldByName(QStringLiteral("CLIENTCHANNEL")),
            nameOf(cdsChannel, "CHANNEL_CODE", channelCode, "CHANNEL_NAME"));
    setText(cdsOrder->FieldByName(QStringLiteral("CLIENTCHANNELCOM")),
            nameOf(cdsChannelCom, "CHANNEL_COM_CODE", channelComCode, "CHANNEL_COM_NAME"));
    setText(cdsOrder->FieldByName(QStringLiteral("CLIENTCHANNELCOMMAN")),
            nameOf(cdsChannelMen, "ID", channelManId, "NAME"));
    setText(cdsOrder->FieldByName(QStringLiteral("CLIENTSALESMAN")),
            nameOf(cdsSalesMen, "ID", salesManId, "NAME"));
    cdsOrder->Post();
}

// The order's row as the server has it now, or as it was before the change when
// the server cannot say.
void TCDUpdateOrder::showStoredOrder(const QVariantList& before) {
    // The code is taken from the saved values, not from the current record, which editCurrentOrder
    // has already changed.
    const QString orderCode =
        before.value(cdsOrder->FieldByName(QStringLiteral("ORDERCODE")).Index()).toString();
    QVariantList values = before;
    try {
        TCADBPipe pipe;
        const DataPacket stored = adapters::conform(
            pipe.GetData(QELContext.AsString(),
                         orderSelectList() + orderdesk::OrderBaseFromClause(QELContext.OwnerGroup) +
                             equals("o.OrderCode", orderCode)),
            orderFields());
        // Only a single matching row is trusted to be the order; with none or several, the saved
        // values stay. The query omits the time window, status and show conditions of GetOrderSQL,
        // so an order that has since left the list's conditions can still be read.
        if (stored.rows.size() == 1)
            values = stored.rows.first();
    } catch (const Error&) {
        // The values from before the change are shown instead.
    }
    // If the order is no longer in the dataset, there is no row to restore.
    if (!cdsOrder->Locate(QStringLiteral("ORDERCODE"), orderCode))
        return;
    cdsOrder->Edit();
    // Copying by index works because the saved values and the fetched row both follow orderFields.
    // A fetched row also resets SELECTED to 0, since the select list supplies that constant,
    // whereas the saved values keep the mark.
    for (int i = 0; i < cdsOrder->FieldCount() && i < values.size(); ++i)
        cdsOrder->Fields(i).SetValue(values[i]);
    cdsOrder->Post();
    // Without the merge, the edit and its undoing would stay in the change log as pending changes.
    cdsOrder->MergeChangeLog();
}

// Changes the source of the current order and returns true only when the server accepted it. The
// local row is edited before the request, so each path that fails after that must go through
// showStoredOrder. With no current order it returns false without a message.
bool TCDUpdateOrder::SetOrderClient(const QString& channelCode, const QString& channelComCode,
                                    const QString& salesManId, const QString& channelManId) {
    if (!cdsOrder->Active() || cdsOrder->IsEmpty())
        return false;
    // The number that GetUpdateNo read, or 0 when the order has no client record yet.
    const qint64 updateNo =
        cdsOrderUpdate->Active() && !cdsOrderUpdate->IsEmpty()
            ? cdsOrderUpdate->FieldByName(QStringLiteral("UpdateNo")).AsInteger()
            : 0;
    // The whole row is saved before anything is edited, as the fallback for showStoredOrder.
    QVariantList before;
    for (int i = 0; i < cdsOrder->FieldCount(); ++i)
        before << cdsOrder->Fields(i).Value();

    // Emptied first, so that the delta sent below describes this one order and nothing from an
    // earlier attempt.
    emptyDataSet(*cdsOrderClient);
    cdsOrderClient->Append();
    cdsOrderClient->FieldByName(QStringLiteral("ORDERCODE"))
        .SetAsString(cdsOrder->FieldByName(QStringLiteral("ORDERCODE")).AsString());
    setText(cdsOrderClient->FieldByName(QStringLiteral("CHANNEL_CODE")), channelCode);
    setText(cdsOrderClient->FieldByName(QStringLiteral("CHANNEL_COM_CODE")), channelComCode);
    setText(cdsOrderClient->FieldByName(QStringLiteral("SALESMANID")), salesManId);
    setText(cdsOrderClient->FieldByName(QStringLiteral("CHANNELMANID")), channelManId);
    // The record carries the next number: 4 read from the server is sent as 5, and an order
    // without a client record is sent with 1.
    cdsOrderClient->FieldByName(QStringLiteral("UpdateNo")).SetAsInteger(updateNo + 1);
    cdsOrderClient->Post();
    editCurrentOrder(channelCode, channelComCode, salesManId, channelManId);

    QString refusal;
    try {
        HourglassCursor wait;
        TCAUpdateOrder adapter;
        if (adapter.SetOrder(QELContext.AsString(), cdsOrderClient->Delta())) {
            // The server has the change now, so both datasets take it as their settled state;
            // otherwise it would still count as pending.
            cdsOrderClient->MergeChangeLog();
            cdsOrder->MergeChangeLog();
            ShowPromptMessage(QStringLiteral("修改成功"), texts::kHintTitle);
            return true;
        }
        // Kept outside the try block because the adapter, which holds the reason, is destroyed at
        // its end.
        refusal = adapter.RefusalReason();
    } catch (const std::exception& e) {
        // The row is restored before the message opens, so the user does not see the failed change
        // behind it. Errors of type Error during the re-read are absorbed there and do not hide
        // the one reported here.
        showStoredOrder(before);
        ShowErrorMessage(errorText(e), texts::kErrorTitle);
        return false;
    }
    showStoredOrder(before);
    // A refusal is an answer and not an error, so it is shown as a hint, with a general text when
    // the server gave no reason.
    ShowPromptMessage(refusal.isEmpty() ? QStringLiteral("订单来源未能修改") : refusal,
                      texts::kHintTitle);
    return false;
}

} // namespace qel::ordersource

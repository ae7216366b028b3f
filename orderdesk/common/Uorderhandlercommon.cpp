#include "Uorderhandlercommon.h"

#include "core/datetimetext.h"
#include "core/sqltext.h"
#include "dataset/clientdataset.h"
#include "pipe/dbpipe.h"
#include "privileges/usysprivilegebase.h"
#include "UAsyncGetSeatInfo.h"
#include "Uorderhandlerconsts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <QHash>

namespace qel::orderdesk {

// The shared order-info provider keeps the address of this object and reads its text on every
// call, so a change here applies from the next query on.
TQELContext _odrHContext;
// Not owned here. While it is null, _GetOrderFromTypeInfoArr adds nothing and order source names
// come out empty.
const TSPOrderHandler* SPOrderHandler = nullptr;

// ---- seats and orders ----------------------------------------------------------

int TodrHSeatInfoList::Find(const QString& seatCode) const {
    // Searches from the front, so with duplicate seat codes the lowest index wins; an empty list
    // gives -1.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->SeatCode == seatCode)
            return i;
    return -1;
}

// The seat list is copied in depth, so the two records never share one. A list not loaded yet
// stays null, and the copy then loads its own on the first GetSeatInfo.
TodrHOrderInfoRecord::TodrHOrderInfoRecord(const TodrHOrderInfoRecord& other)
    : TodrHOrderInfoFields(other),
      SeatInfoList(other.SeatInfoList ? std::make_unique<TodrHSeatInfoList>(*other.SeatInfoList)
                                      : nullptr) {}

// The copy is finished before this record is touched: if copying throws, for instance for lack of
// memory, the target keeps its old fields and seats.
TodrHOrderInfoRecord& TodrHOrderInfoRecord::operator=(const TodrHOrderInfoRecord& other) {
    if (this != &other) {
        TodrHOrderInfoRecord copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Loads the seats on the first call, blocking the caller, and answers from memory afterwards. The
// provider returns a list even for an order without seats, so null means only "not loaded" and an
// empty result is not queried again.
TodrHSeatInfoList& TodrHOrderInfoRecord::GetSeatInfo() {
    if (!SeatInfoList)
        SeatInfoList = odrHOrderInfoDataProvider().SearchOrderHandlerSeatInfo(_odrHContext.NodeCode,
                                                                              OrderCode);
    return *SeatInfoList;
}

// References from an earlier GetSeatInfo die here. If the new query throws, the list stays null
// and the next GetSeatInfo tries again.
TodrHSeatInfoList& TodrHOrderInfoRecord::RefreshSeatInfo() {
    SeatInfoList.reset();
    return GetSeatInfo();
}

// Accepts null. The record must have no other owner: one that sits in a TodrHOrderInfoList is
// freed by that list.
void Free_odrHOrderInfo(TodrHOrderInfoRecord* record) {
    delete record;
}

// ---- columns ---------------------------------------------------------------------

std::unique_ptr<TOrderTitleInfoRecord> TOrderTitleInfoRecord::FromCatalogue(int index,
                                                                            bool visible) {
    // Copies the catalogue entry into a record of its own. ColumnIndex keeps its default, so
    // GetOrderTitleInfoRecord finds the record by column only after a caller has set it.
    const TOrderTitleCatalogueEntry entry = OrderTitleCatalogueEntry(index);
    auto record = std::make_unique<TOrderTitleInfoRecord>();
    record->Index = entry.Index;
    record->Key = entry.Key;
    record->Kind = entry.Kind;
    record->Title = entry.Title;
    record->Width = entry.Width;
    record->Visible = visible;
    return record;
}

// The pointer still belongs to the list and is valid only while its record stays there; an unknown
// key gives null.
TOrderTitleInfoRecord* TOrderTitleInfoList::Find(const QString& key) const {
    for (const auto& record : *this)
        if (record->Key == key)
            return record.get();
    return nullptr;
}

TOrderTitleInfoRecord* TOrderTitleInfoList::GetOrderTitleInfoRecord(int columnIndex) const {
    // Without this test a negative argument could match a record whose own ColumnIndex is
    // negative.
    if (columnIndex < 0)
        return nullptr;
    for (const auto& record : *this)
        if (record->ColumnIndex == columnIndex)
            return record.get();
    return nullptr;
}

// ---- code tables -------------------------------------------------------------------

namespace {

// Works for any record type with Code and Name. The first match wins and an unknown code gives an
// empty text, which the display-name functions pass on unchanged.
template <class Records> QString nameOf(const Records& records, const QString& code) {
    for (const auto& r : records)
        if (r.Code == code)
            return r.Name;
    return {};
}

} // namespace

// With a handler the array is rebuilt, so calling twice makes no duplicates; without one the
// caller's content stays as it was. Each source is listed only if CanViewOrders allows it, so the
// result may be empty.
void _GetOrderFromTypeInfoArr(TOrderFromTypeInfoArr& arr) {
    if (!SPOrderHandler)
        return;
    arr.clear();
    if (SPOrderHandler->CanViewOrders(QStringLiteral("2")))
        arr.append({QStringLiteral("2"), QStringLiteral("呼叫中心订单")});
    if (SPOrderHandler->CanViewOrders(QStringLiteral("3")))
        arr.append({QStringLiteral("3"), QStringLiteral("网上订单")});
}

// Built once and handed out by reference for the life of the program. The codes N and U have no
// row of their own; GetOrderStatusDisplayname maps them first.
const TOrderStatusTypeInfoArr& _GetOrderStatusTypeInfoArr() {
    static const TOrderStatusTypeInfoArr table = {
        {QStringLiteral("B"), QStringLiteral("未处理")},
        {QStringLiteral("A"), QStringLiteral("已提票")},
        {QStringLiteral("C"), QStringLiteral("已取消")},
        {QStringLiteral("R"), QStringLiteral("已支付")},
    };
    return table;
}

// Used for display names. It knows way 3 too, so an order carrying that code gets a name although
// TodrHDataProvider::GetShippingWays offers just 1 and 2.
const TShippingWayTypeInfoArr& _GetShippingWayTypeInfoArr() {
    static const TShippingWayTypeInfoArr table = {
        {QStringLiteral("1"), QStringLiteral("现场取票")},
        {QStringLiteral("2"), QStringLiteral("送票上门")},
        {QStringLiteral("3"), QStringLiteral("配送至网点")},
    };
    return table;
}

// The array is built anew on each call because it depends on viewing rights. For a source that may
// not be viewed the name is empty, even though the code is a known one.
QString GetOrderFromDisplayName(const QString& code) {
    TOrderFromTypeInfoArr arr;
    _GetOrderFromTypeInfoArr(arr);
    return nameOf(arr, code);
}

QString GetShippingWayDisplayName(const QString& code) {
    return nameOf(_GetShippingWayTypeInfoArr(), code);
}

QString GetOrderStatusDisplayname(const QString& code) {
    // Two stored codes share the name of another: N is looked up as B and shows 未处理, U is looked
    // up as C and shows 已取消. Other codes are looked up as they are.
    QString mapped = code;
    if (code == QLatin1String("N"))
        mapped = QStringLiteral("B");
    else if (code == QLatin1String("U"))
        mapped = QStringLiteral("C");
    return nameOf(_GetOrderStatusTypeInfoArr(), mapped);
}

QString GetPayModeDisplayName(const QString& orderFrom, const QString& payModeCode) {
    // GetPayModes leaves out modes the user has no right to, so their names come back empty here.
    // It also asks for the privileges on each call, which matters when this is used in a loop.
    return nameOf(odrHDataProvider().GetPayModes(orderFrom), payModeCode);
}

// ---- TodrHDataProvider -----------------------------------------------------------

namespace {

QString contextText() {
    return _odrHContext.AsString();
}

// Uses a pipe made for this one call and the context text as it is at that moment.
DataPacket readPacket(const QString& sql) {
    TCADBPipe pipe;
    return pipe.GetData(contextText(), sql);
}

QString cell(const DataPacket& packet, const QVariantList& row, const char* column) {
    // A column the packet lacks and a row shorter than its field list both end as an empty text,
    // so callers can't tell them from an empty cell.
    const int at = packet.fieldIndex(QLatin1String(column));
    return at < 0 ? QString() : row.value(at).toString();
}

// Code/name lists of the reference tables: an empty item first, then the rows.
template <class Item>
QList<Item> codeNameList(const QString& sql, const char* codeColumn, const char* nameColumn) {
    const DataPacket packet = readPacket(sql);
    QList<Item> items;
    items.reserve(packet.rows.size() + 1);
    // Item 0 is the blank one, so the list is never empty and row n of the table stands at n + 1.
    // A blank place or class code is what _Search_Product_SQL reads as no restriction.
    items.append(Item{});
    for (const QVariantList& row : packet.rows)
        items.append(Item{cell(packet, row, codeColumn), cell(packet, row, nameColumn)});
    return items;
}

// First ISVALID of a system switch, or `absent` when there is no such row.
QString switchValue(TTPDBPipe& pipe, const QString& context, const char* module,
                    const QString& absent) {
    // The module name is put between the quotes as it stands, so it has to be a plain constant, as
    // it is at both callers.
    const DataPacket packet = pipe.GetData(
        context, QStringLiteral("select ISVALID from QEL_SYSINFO_SHOW where CUSTOMMODULE = '%1'")
                     .arg(QLatin1String(module)));
    // `absent` stands for a missing row only. A row whose ISVALID is null gives an empty text
    // instead.
    if (packet.rows.isEmpty())
        return absent;
    return packet.rows.first().value(0).toString();
}

} // namespace

// What one provider keeps between calls. For the data sets, being active means loaded: the getters
// query only while a set is inactive, and then work from memory.
struct TodrHDataProvider::Private {
    // A flag of its own, since an empty list can also be the true content of the table and must
    // not cause a new query each time.
    bool certificatesLoaded = false;
    QList<TCertificateTypeInfoRecord_KRV> certificates;
    // Shared by GetPayModes, which filters it for a moment, and NeedPrintNote, which needs the
    // rows of every module.
    ClientDataSet payModes;
    // Whether a pay mode prints a statement, by action module and code; made from
    // the pay-mode rows when first asked (an order search asks once per order).
    std::optional<QHash<QString, bool>> printNotes;
    ClientDataSet creditCompanies;
    ClientDataSet products;
};

TodrHDataProvider::TodrHDataProvider() : d(std::make_unique<Private>()) {}
// Defined here because the unique_ptr can delete Private only where the type is complete.
TodrHDataProvider::~TodrHDataProvider() = default;

const QList<TCertificateTypeInfoRecord_KRV>& TodrHDataProvider::GetCertificateTypes() {
    // The list is read once per provider. Later changes to the table show after the provider has
    // been replaced, through SetOrderUnitsVariant or FinalizeOrderUnits.
    if (d->certificatesLoaded)
        return d->certificates;
    const DataPacket packet =
        readPacket(QStringLiteral("select IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE"
                                  " from QEL_MEMBER_IDENTTYPE order by IDENTTYPEID"));
    const int id = packet.fieldIndex(QStringLiteral("IDENTTYPEID"));
    // Clears what an earlier call may have left if it threw before setting the flag; otherwise
    // rows would appear twice.
    d->certificates.clear();
    for (const QVariantList& row : packet.rows)
        d->certificates.append({cell(packet, row, "CERTIFICATETYPE"),
                                cell(packet, row, "IDENTTYPENAME"), row.value(id).toInt()});
    d->certificatesLoaded = true;
    return d->certificates;
}

const TShippingWayTypeInfoArr& TodrHDataProvider::GetShippingWays() const {
    static const TShippingWayTypeInfoArr ways = {
        {QStringLiteral("1"), QStringLiteral("现场取票")},
        {QStringLiteral("2"), QStringLiteral("送票上门")},
    };
    return ways;
}

// Lists the places of the current node only; the node code is read from _odrHContext at each call,
// so nothing has to be refreshed when it changes.
QList<TPlaceItem> TodrHDataProvider::GetPlace() {
    return codeNameList<TPlaceItem>(
        QStringLiteral("select PLACECODE, CNAME from QEL_PLACE where NODECODE = %1")
            .arg(sqlLiteral(_odrHContext.NodeCode)),
        "PLACECODE", "CNAME");
}

QList<TProductClassItem> TodrHDataProvider::GetProductClass() {
    return codeNameList<TProductClassItem>(
        QStringLiteral("select PRODUCTCLASSCODE, CNAME from QEL_PRODUCTCLASS where NODECODE = %1")
            .arg(sqlLiteral(_odrHContext.NodeCode)),
        "PRODUCTCLASSCODE", "CNAME");
}

QList<TSectionItem> TodrHDataProvider::GetSections(const QString& productCode) {
    return codeNameList<TSectionItem>(
        QStringLiteral("select SECTIONCODE, CNAME from QEL_SECTION_SHOW"
                       " where NODECODE = %1 and PRODUCTCODE = %2 order by CNAME")
            .arg(sqlLiteral(_odrHContext.NodeCode), sqlLiteral(productCode)),
        "SECTIONCODE", "CNAME");
}

void TodrHDataProvider::GetPayModeData() {
    // The map is derived from these rows, so it goes whenever they are reloaded. Otherwise
    // NeedPrintNote would keep answering from the old rows.
    d->printNotes.reset();
    d->payModes.SetData(readPacket(QStringLiteral(
        "select d.PAYMODECODE, d.ACTIONMODULE, p.CNAME, d.IsPrintNote"
        " from QEL_PAYMODE_DISPLAY d inner join QEL_PAYMODE p on d.PAYMODECODE = p.PAYMODECODE"
        " order by p.Display")));
}

QList<TPayModeItem> TodrHDataProvider::GetPayModes(const QString& orderFrom) {
    // Order sources map to action modules: "2" gives "02" and "3" gives "03". Any other source
    // leaves the module empty, so rows of neither module pass the filter.
    const QString module = orderFrom == QLatin1String("2")   ? QStringLiteral("02")
                           : orderFrom == QLatin1String("3") ? QStringLiteral("03")
                                                             : QString();
    TSPSystemPri privileges;
    // The rights come from the member context, not from _odrHContext, and are fetched again on
    // every call.
    privileges.InitialGetPrivileges(member::_QELContext.AsString(), QStringLiteral("3"));
    // The clauses that end in "and" rely on the module clause always coming last. For source "2"
    // without either right the filter is (PAYMODECODE <> 'G') and (PAYMODECODE <> 'K') and
    // (ACTIONMODULE = '02').
    QString filter;
    if (!privileges.HasPayModePri(QStringLiteral("G")))
        filter += QStringLiteral("(PAYMODECODE <> 'G') and ");
    if (!privileges.HasPayModePri(QStringLiteral("K")))
        filter += QStringLiteral("(PAYMODECODE <> 'K') and ");
    filter += QStringLiteral("(ACTIONMODULE = %1)").arg(sqlLiteral(module));

    if (!d->payModes.Active())
        GetPayModeData();
    ClientDataSet& modes = d->payModes;
    // The filter is this call's alone: NeedPrintNote locates among every row.
    struct FilterGuard {
        ClientDataSet& set;
        // Runs on every way out, an exception included. The guard is made before the filter is
        // set, so a failure while setting it is undone as well.
        ~FilterGuard() {
            set.SetFiltered(false);
            set.SetFilter(QString());
        }
    } guard{modes};
    modes.SetFilter(filter);
    modes.SetFiltered(true);
    QList<TPayModeItem> items;
    for (modes.First(); !modes.Eof(); modes.Next())
        items.append({modes.FieldByName(QStringLiteral("PAYMODECODE")).AsString(),
                      modes.FieldByName(QStringLiteral("CNAME")).AsString()});
    return items;
}

bool TodrHDataProvider::NeedPrintNote(const QString& /*memberID*/, const QString& actionModule,
                                      const QString& payModeCode) {
    if (!d->payModes.Active())
        GetPayModeData();
    if (!d->creditCompanies.Active())
        GetCreditCompanyData();
    // Built on the first question and kept until GetPayModeData runs again; after that each answer
    // is one hash lookup instead of a search through the rows.
    if (!d->printNotes) {
        // The first row of a module and code counts, as a search from the top finds it.
        QHash<QString, bool> notes;
        const DataPacket rows = d->payModes.Data();
        const int module = rows.fieldIndex(QStringLiteral("ACTIONMODULE"));
        const int code = rows.fieldIndex(QStringLiteral("PAYMODECODE"));
        const int note = rows.fieldIndex(QStringLiteral("IsPrintNote"));
        for (const QVariantList& row : rows.rows) {
            // The line break keeps the two parts apart: module "0" with code "3A" and module "03"
            // with code "A" would otherwise both become "03A". The lookup at the end must join
            // them the same way.
            const QString key =
                row.value(module).toString() + QLatin1Char('\n') + row.value(code).toString();
            if (!notes.contains(key))
                notes.insert(key, row.value(note).toString() == QLatin1String("Y"));
        }
        d->printNotes = std::move(notes);
    }
    // A module and code without a row count as "no statement", as does any IsPrintNote value other
    // than "Y".
    return d->printNotes->value(actionModule + QLatin1Char('\n') + payModeCode, false);
}

void TodrHDataProvider::GetCreditCompanyData() {
    // The rows are those of the node and owner at the time of loading. GetCreditCompanyList reuses
    // them until this method is called again.
    d->creditCompanies.SetData(readPacket(
        QStringLiteral("select * from QEL_CREDIT_COMPONY where NodeCode = %1"
                       " and ISValid = 'Y' and OwnerCode = %2 order by COMPONY_NAME")
            .arg(sqlLiteral(_odrHContext.NodeCode), sqlLiteral(_odrHContext.GetOwnerCode()))));
}

QList<TCreditCompanyItem> TodrHDataProvider::GetCreditCompanyList() {
    if (!d->creditCompanies.Active())
        GetCreditCompanyData();
    ClientDataSet& companies = d->creditCompanies;
    QList<TCreditCompanyItem> items;
    for (companies.First(); !companies.Eof(); companies.Next())
        items.append({companies.FieldByName(QStringLiteral("COMPONY_CODE")).AsString(),
                      companies.FieldByName(QStringLiteral("COMPONY_NAME")).AsString()});
    return items;
}

// Returns a position in the list, not a code: for the codes A, M, C it is 1. Without an "M" it is
// 0, the first entry, and an empty list gives 0 too, so the caller has to check the size before
// indexing.
int TodrHDataProvider::GetFeeMemberPayModes(const QList<TPayModeItem>& payModes) {
    for (int i = 0; i < payModes.size(); ++i)
        if (payModes[i].Code == QLatin1String("M"))
            return i;
    return 0;
}

bool TodrHDataProvider::NeedPostPurchaInfo() {
    const DataPacket packet = readPacket(QStringLiteral("select * from QEL_SYSINFO_SHOW"));
    // The first row with this module name decides, and only "Y" counts as on. No such row means
    // off.
    for (const QVariantList& row : packet.rows)
        if (cell(packet, row, "CUSTOMMODULE") == QLatin1String("POSTMEMBERPURCHAINFO"))
            return cell(packet, row, "IsValid") == QLatin1String("Y");
    return false;
}

QString TodrHDataProvider::GetConnectKpxByDB(QString& value) {
    TCADBPipe pipe;
    // The answer goes both into `value` and into the return value; a missing switch gives an empty
    // text in both.
    value = switchValue(pipe, contextText(), "CONNECTKPXBYDB", QString());
    return value;
}

QString TodrHDataProvider::_Search_Product_SQL(const QString& placeCode,
                                               const QString& productClassCode,
                                               const QDateTime& beginTime, const QDateTime& endTime,
                                               const QString& productName) const {
    // One arg() call with all three values fills the marks in a single pass, so a value that
    // itself contains "%2" is not filled again. Both ends of the time range are included.
    QString sql = QStringLiteral("select p.NODECODE, p.PRODUCTCODE, p.CNAME, p.HAPPENTIME,"
                                 " p.PRODUCTOWNERGROUP, l.CName as PLACENAME from QEL_PRODUCT p"
                                 " inner join QEL_PLACE l on p.NodeCode = l.NodeCode"
                                 " and p.PlaceCode = l.PlaceCode"
                                 " where p.NODECODE = %1 and p.STATUS in ('5', '6')"
                                 " and p.HAPPENTIME between %2 and %3")
                      .arg(sqlLiteral(_odrHContext.NodeCode), sqlLiteral(dateTimeText(beginTime)),
                           sqlLiteral(dateTimeText(endTime)));
    // The optional conditions are appended after arg() has run, so a percent sign in a place,
    // class or product name is never taken for a mark. An empty argument adds no condition.
    if (!placeCode.isEmpty())
        sql += QStringLiteral(" and p.PLACECODE = ") + sqlLiteral(placeCode);
    if (!productClassCode.isEmpty())
        sql += QStringLiteral(" and p.PRODUCTCLASSCODE = ") + sqlLiteral(productClassCode);
    if (!productName.isEmpty())
        sql += QStringLiteral(" and p.CNAME like ") + ContainsPatternLiteral(productName);
    return sql;
}

void TodrHDataProvider::SearchProduct(const QString& placeCode, const QString& productClassCode,
                                      const QDateTime& beginTime, const QDateTime& endTime,
                                      const QString& productName) {
    // The query runs before SetData, so if reading fails the previous result stays in the data
    // set.
    d->products.SetData(readPacket(
        _Search_Product_SQL(placeCode, productClassCode, beginTime, endTime, productName)));
}

// The same object for the provider's whole life: a reference survives further searches while its
// rows are replaced. Before the first SearchProduct it holds no data.
ClientDataSet& TodrHDataProvider::ProductDataSet() {
    return d->products;
}

bool TodrHDataProvider::UpdateCustomerClientInfo(const QString& orderCode,
                                                 const QString& customerName,
                                                 const QString& address, const QString& tel,
                                                 const QString& cellPhone, const QString& identCode,
                                                 const QString& comment, const QString& invoiceHead,
                                                 const QString& fetchWay, qint32 identTypeID) {
    // Passing null for the opened values switches the comparison off: these values overwrite
    // whatever the rows hold by now.
    return UpdateCustomerClientInfo(orderCode,
                                    {customerName, address, tel, cellPhone, identCode, comment,
                                     invoiceHead, fetchWay, identTypeID},
                                    nullptr);
}

bool TodrHDataProvider::UpdateCustomerClientInfo(const QString& orderCode,
                                                 const TCustomerClientInfo& info,
                                                 const TCustomerClientInfo* opened) {
    // Shared by both updates and by the check that follows a failure, so all of them speak of the
    // same order.
    const QString where = QStringLiteral(" where NODECODE = %1 and ORDERCODE = %2")
                              .arg(sqlLiteral(_odrHContext.NodeCode), sqlLiteral(orderCode));
    // Every text the statements write must still be what the screen showed: one the
    // operator left alone would otherwise undo another workstation's change to it.
    const auto unchangedSince = [&](const char* column, const QString& before) {
        // The screen shows a NULL as an empty text, so the column is compared the same way: TEL
        // that is NULL matches an opened value of ''. A plain "=" would never be true for NULL and
        // the update would find no row.
        return QStringLiteral(" and coalesce(%1, '') = %2")
            .arg(QLatin1String(column), sqlLiteral(before));
    };
    TCADBPipe2 pipe;
    // The condition is joined on after arg() has filled the seven values, because the opened texts
    // are free text and may contain percent signs.
    const QString client =
        QStringLiteral("update QEL_ORDER_CLIENT_SHOW set CNAME = %1, CADDRESS = %2, TEL = %3,"
                       " CELLPHONE = %4, IDENTTYPEID = %5, IDENTCODE = %6, COMMENT = %7")
            .arg(sqlLiteral(info.CustomerName), sqlLiteral(info.Address), sqlLiteral(info.Tel),
                 sqlLiteral(info.CellPhone), QString::number(info.IdentTypeID),
                 sqlLiteral(info.IdentCode), sqlLiteral(info.Comment)) +
        where +
        (opened ? unchangedSince("CNAME", opened->CustomerName) +
                      unchangedSince("CADDRESS", opened->Address) +
                      unchangedSince("TEL", opened->Tel) +
                      unchangedSince("CELLPHONE", opened->CellPhone) +
                      unchangedSince("IDENTCODE", opened->IdentCode) +
                      unchangedSince("COMMENT", opened->Comment)
                : QString());
    // Changes the order row under the same rule: with opened values, INVOICEHEAD and FETCHWAY must
    // still be what the screen showed.
    const QString order =
        QStringLiteral("update QEL_ORDER_SHOW set INVOICEHEAD = %1, FETCHWAY = %2")
            .arg(sqlLiteral(info.InvoiceHead), sqlLiteral(info.FetchWay)) +
        where +
        (opened ? unchangedSince("INVOICEHEAD", opened->InvoiceHead) +
                      unchangedSince("FETCHWAY", opened->FetchWay)
                : QString());
    // Both rows or neither: a client row updated beside an order row that was not
    // would leave the order half-changed while reporting failure.
    if (pipe.ExecSQLs(contextText(), {client, order}, {1, 1}))
        return true;
    // The rows are there, so what the screen opened with is not what they hold.
    const QString stillThere =
        QStringLiteral("select ORDERCODE from QEL_ORDER_CLIENT_SHOW") + where;
    // Tells the two reasons for a failure apart. If the client row is still found, its contents or
    // those of the order row have moved on and the caller gets RowChangedError; if it is gone, the
    // answer is false. Without opened values there is nothing to compare, so it is false at once.
    if (opened && !pipe.GetData(contextText(), stillThere).rows.isEmpty())
        throw RowChangedError();
    return false;
}

// ---- TodrHOrderInfoDataProvider ----------------------------------------------------

namespace {

// SearchOrders names the nested breakdown column with this text and OrderColumns looks it up by
// it, so both must use the one constant.
const QString kDiscountField = QStringLiteral("OrderDiscountDataSet");

QString valueText(const QVariant& value) {
    if (value.isNull())
        return {};
    const int type = value.typeId();
    // Fifteen significant digits hide binary rounding noise: 180.0 becomes "180" and 0.1 + 0.2
    // becomes "0.3". From 1e15 on the text switches to exponent form.
    if (type == QMetaType::Double || type == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

// The date-time of "YYYY-MM-DD hh:nn:ss" text, read without the general parser:
// an order search reads three of them per order.
QDateTime dateTimeOf(const QString& text) {
    // Tests only the length and the separators; the digits are checked while they are read. Text
    // in another layout goes to the general parser below.
    if (text.size() == 19 && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-') &&
        text[10] == QLatin1Char(' ') && text[13] == QLatin1Char(':') &&
        text[16] == QLatin1Char(':')) {
        auto number = [&](int from, int length) {
            int n = 0;
            for (int i = from; i < from + length; ++i) {
                const int digit = text[i].digitValue();
                if (digit < 0)
                    return -1;
                n = n * 10 + digit;
            }
            return n;
        };
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2));
        // A month 13 or an hour 25 fits the layout but is no valid date or time, so the general
        // parser has the last word on it.
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    // Empty text gives an invalid QDateTime without calling the parser.
    return text.isEmpty() ? QDateTime() : parseDateTimeText(text);
}

// The value of `key` in `memo`, made by `make` the first time it is asked for.
template <typename Key, typename Value, typename Make>
const Value& memoized(QHash<Key, Value>& memo, const Key& key, Make make) {
    auto it = memo.constFind(key);
    if (it == memo.constEnd())
        it = memo.insert(key, make());
    return *it;
}

// What the records of one search look up again and again: the display texts of
// prices and seat amounts, the date-times of texts that repeat (a show's time), or
// come again one after another.
struct SearchMemo {
    QHash<double, QString> prices;
    QHash<qint64, QString> amounts;
    QString lastTimeText[2];
    QDateTime lastTime[2];
    // Only compared, never read through: it tells whether the two positions below belong to the
    // field list at hand.
    const FieldDef* breakdownFields = nullptr;
    int price = -1;
    int seats = -1;

    const QString& priceText(const QVariant& v) {
        return memoized(prices, v.toDouble(), [&] { return valueText(v); });
    }
    QString amountText(const QVariant& v) {
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return valueText(v);
        return memoized(amounts, v.toLongLong(), [&] { return valueText(v); });
    }
    QDateTime dateTime(int which, const QString& text) {
        if (text != lastTimeText[which]) {
            lastTimeText[which] = text;
            lastTime[which] = dateTimeOf(text);
        }
        return lastTime[which];
    }
    // The performances' times: a search's orders are of a few shows, in any order.
    QDateTime showTime(const QString& text) {
        return memoized(showTimes, text, [&] { return dateTimeOf(text); });
    }
    QHash<QString, QDateTime> showTimes;
};

// What a record takes from the database or the user's rights, asked once per code
// of a search, on the thread that owns the connection.
struct CodeMemo {
    QHash<QString, bool> printNotes;
    QHash<QString, QString> orderFromNames;
    QHash<QString, qint32> certificateIds;

    void complete(TodrHOrderInfoRecord& r) {
        r.IsPrintNote = memoized(printNotes, r.PayModeCode, [&] {
            return odrHDataProvider().NeedPrintNote(r.MemberID, QStringLiteral("03"),
                                                    r.PayModeCode);
        });
        r.OrderFrom.Name = memoized(orderFromNames, r.OrderFrom.Code,
                                    [&] { return GetOrderFromDisplayName(r.OrderFrom.Code); });
        const QString& certificate = r.CertificateType.CertificateType;
        r.CertificateType.IdentTypeID =
            memoized(certificateIds, certificate, [&] { return _GetCertificateID(certificate); });
    }
};

// "180X2;280X1;": price, "X", seat amount and ";" for each breakdown row.
QString describeBreakdown(const QVariant& nested, SearchMemo& memo) {
    // An order without a breakdown packet gets an empty description. The exact type is tested
    // because the cast below reads the variant's content directly, without copying the packet.
    if (nested.metaType() != QMetaType::fromType<DataPacket>())
        return {};
    const auto& breakdown = *static_cast<const DataPacket*>(nested.constData());
    // The details of one search share their field list: found once.
    if (breakdown.fields.constData() != memo.breakdownFields) {
        memo.breakdownFields = breakdown.fields.constData();
        memo.price = breakdown.fieldIndex(QStringLiteral("Price"));
        memo.seats = breakdown.fieldIndex(QStringLiteral("SeatAmount"));
    }
    // Both columns are needed; if one is missing there is no description rather than half of one.
    if (memo.price < 0 || memo.seats < 0)
        return {};
    QString text;
    for (int r = 0; r < breakdown.rowCount(); ++r) {
        const QVariant price = breakdown.value(r, memo.price);
        // A null leaves its side empty but keeps the marks: a null price with 2 seats gives "X2;",
        // and a price of 180 with null seats gives "180X;".
        text += (price.isNull() ? QString() : memo.priceText(price)) + QLatin1Char('X');
        const QVariant seats = breakdown.value(r, memo.seats);
        text += (seats.isNull() ? QString() : memo.amountText(seats)) + QLatin1Char(';');
    }
    return text;
}

// Where the columns a record is built from stand in the order packet, found once
// per search.
struct OrderColumns {
    explicit OrderColumns(const DataPacket& p) : packet(p) {}
    int operator()(const char* name) const { return packet.fieldIndex(QLatin1String(name)); }
    // Must stay declared before the positions. Members are initialised in the order of
    // declaration, and each position is found through this reference.
    const DataPacket& packet;
    const int OrderCode = (*this)("OrderCode"), SectionCode = (*this)("SectionCode"),
              IsGift = (*this)("IsGift"), ProductCode = (*this)("ProductCode"),
              UserRegType = (*this)("UserRegType"), ProductName = (*this)("ProductName"),
              PlaceName = (*this)("PlaceName"), SaleClassCode = (*this)("SaleclassCode"),
              SaleClassName = (*this)("SaleclassName"), CreateUser = (*this)("CreateUser"),
              CreateGroup = (*this)("CreateGroup"), MemberID = (*this)("MemberID"),
              ClientChannel = (*this)("ClientChannel"),
              ClientChannelCom = (*this)("ClientChannelCom"),
              ClientChannelComMan = (*this)("ClientChannelComMan"),
              ClientSalesMan = (*this)("ClientSalesMan"), CustomerName = (*this)("CUSTOMERNAME"),
              CustomerTel = (*this)("CUSTOMERTEL"),
              CustomerCellPhone = (*this)("CUSTOMERCELLPHONE"),
              FetchAddress = (*this)("FETCHADDRESS"), ShippingComment = (*this)("ShippingComment"),
              InvoiceHead = (*this)("INVOICEHEAD"), IdentCode = (*this)("IDENTCODE"),
              OrderHandlerUser = (*this)("ORDERHANDLERUSER"), PayModeCode = (*this)("PayModeCode"),
              ProductOwnerGroup = (*this)("ProductOwnerGroup"),
              ISFeeMember = (*this)("ISFeeMember"), FetchWay = (*this)("FETCHWAY"),
              OrderFrom = (*this)("OrderFrom"), ClientType = (*this)("CLIENTTYPE"),
              CertificateType = (*this)("CERTIFICATETYPE"),
              IdentTypeName = (*this)("IDENTTYPENAME"), OrderStatus = (*this)("ORDERSTATUS"),
              SeatCount = (*this)("SeatCount"), Receivables = (*this)("Receivables"),
              ForeBookMoney = (*this)("ForeBookMoney"),
              ProductHappenTime = (*this)("ProductHappenTime"),
              OrderHandlerTime = (*this)("OrderHandlerTime"), OrderTime = (*this)("OrderTime"),
              Discounts = packet.fieldIndex(kDiscountField);
};

// A value of the order packet's row; texts are shared with the packet, not copied.
struct OrderRow {
    // Only refers to the packet, so a row value must not outlive it.
    const DataPacket& packet;
    int row;
    QVariant value(int column) const { return packet.value(row, column); }
    QString text(int column) const {
        // Cells that hold text are returned directly; numbers and other kinds go through
        // valueText, so a price stored as 180.0 reads "180".
        if (const QString* t = packet.text(row, column))
            return *t;
        return valueText(packet.value(row, column));
    }
};

// What a record holds besides the plain texts: names of codes, numbers, date-times.
void bindRest(const OrderRow& row, const OrderColumns& c, SearchMemo& memo,
              TodrHOrderInfoRecord& record) {
    TodrHOrderInfoRecord* r = &record;
    auto text = [&](int column) { return row.text(column); };
    const QString from = text(c.OrderFrom);
    r->CreateUser = from == QLatin1String("3")
                        ? QLatin1Char('(') + text(c.CreateGroup) + QStringLiteral(")网上售票")
                        : text(c.CreateUser);
    r->Description = describeBreakdown(row.value(c.Discounts), memo);
    const QString fetchWay = text(c.FetchWay);
    r->ShippingWay = {fetchWay, GetShippingWayDisplayName(fetchWay)};
    r->OrderFrom.Code = from;
    const QString clientType = text(c.ClientType);
    r->CustomerType = {clientType, member::GetCustomerTypeDisplayName(clientType)};
    r->CertificateType.CertificateType = text(c.CertificateType);
    r->CertificateType.IdentTypeName = text(c.IdentTypeName);
    const QString status = text(c.OrderStatus);
    r->OrderStatus = {status, GetOrderStatusDisplayname(status)};
    r->SeatCount = row.value(c.SeatCount).toInt();
    r->Receivables = row.value(c.Receivables).toDouble();
    r->ForeBookMoney = row.value(c.ForeBookMoney).toDouble();
    r->ProductHappenTime = memo.showTime(text(c.ProductHappenTime));
    r->OrderHandlerTime = memo.dateTime(0, text(c.OrderHandlerTime));
    r->OrderTime = memo.dateTime(1, text(c.OrderTime));
}

// The fields that are the row's texts as they are, and their columns.
struct PlainText {
    const int OrderColumns::*column;
    QString TodrHOrderInfoFields::*field;
};
constexpr PlainText kPlainTexts[] = {
    {&OrderColumns::OrderCode, &TodrHOrderInfoFields::OrderCode},
    {&OrderColumns::SectionCode, &TodrHOrderInfoFields::SectionCode},
    {&OrderColumns::IsGift, &TodrHOrderInfoFields::IsGift},
    {&OrderColumns::ProductCode, &TodrHOrderInfoFields::ProductCode},
    {&OrderColumns::UserRegType, &TodrHOrderInfoFields::UserRegType},
    {&OrderColumns::ProductName, &TodrHOrderInfoFields::ProductName},
    {&OrderColumns::PlaceName, &TodrHOrderInfoFields::PlaceName},
    {&OrderColumns::SaleClassCode, &TodrHOrderInfoFields::SaleClassCode},
    {&OrderColumns::SaleClassName, &TodrHOrderInfoFields::SaleClassName},
    {&OrderColumns::MemberID, &TodrHOrderInfoFields::MemberID},
    {&OrderColumns::ClientChannel, &TodrHOrderInfoFields::ClientChannel},
    {&OrderColumns::ClientChannelCom, &TodrHOrderInfoFields::ClientChannelCom},
    {&OrderColumns::ClientChannelComMan, &TodrHOrderInfoFields::ClientChannelComMan},
    {&OrderColumns::ClientSalesMan, &TodrHOrderInfoFields::ClientSalesMan},
    {&OrderColumns::CustomerName, &TodrHOrderInfoFields::CustomerName},
    {&OrderColumns::CustomerTel, &TodrHOrderInfoFields::CustomerTel},
    {&OrderColumns::CustomerCellPhone, &TodrHOrderInfoFields::CustomerCellPhone},
    {&OrderColumns::FetchAddress, &TodrHOrderInfoFields::FetchAddress},
    {&OrderColumns::ShippingComment, &TodrHOrderInfoFields::ShippingComment},
    {&OrderColumns::InvoiceHead, &TodrHOrderInfoFields::InvoiceHead},
    {&OrderColumns::IdentCode, &TodrHOrderInfoFields::IdentCode},
    {&OrderColumns::OrderHandlerUser, &TodrHOrderInfoFields::OrderHandlerUser},
    {&OrderColumns::PayModeCode, &TodrHOrderInfoFields::PayModeCode},
    {&OrderColumns::ProductOwnerGroup, &TodrHOrderInfoFields::ProductOwnerGroup},
    {&OrderColumns::ISFeeMember, &TodrHOrderInfoFields::ISFeeMember},
};

// The records of `count` rows of the packet, what the packet alone gives of them
// (CodeMemo completes them). The plain texts go column by column over a block of
// rows: row by row, every one of forty columns is a cache miss of its own.
void bindRecords(const DataPacket& packet, const int* rows, size_t count, const OrderColumns& c,
                 SearchMemo& memo, std::unique_ptr<TodrHOrderInfoRecord>* out) {
    for (size_t i = 0; i < count; ++i)
        out[i] = std::make_unique<TodrHOrderInfoRecord>();
    for (const PlainText& plain : kPlainTexts) {
        const int column = c.*plain.column;
        for (size_t i = 0; i < count; ++i)
            (*out[i]).*plain.field = OrderRow{packet, rows[i]}.text(column);
    }
    for (size_t i = 0; i < count; ++i)
        bindRest(OrderRow{packet, rows[i]}, c, memo, *out[i]);
}

// A search's records from the rows of its packet, in dataset order, a block at a
// time: first while the rows are still on their way (the server, not this side,
// takes most of a large search's time), then from the whole packet. The breakdown
// comes with the whole packet: the records made meanwhile are described then.
class RecordMaker {
public:
    // Records of the next block of rows come so far; false when no block is complete.
    bool meanwhile(const DataPacket& arriving) {
        if (arriving.fields.isEmpty()) { // the rows start again
            *this = RecordMaker();
            return false;
        }
        if (!m_columns)
            m_columns = std::make_unique<OrderColumns>(arriving);
        if (arriving.rowCount() - m_scanned < static_cast<int>(kBlock))
            return false;
        make(arriving, *m_columns, m_scanned + static_cast<int>(kBlock));
        m_described = m_rows.size();
        return true;
    }
    void finish(const DataPacket& packet) {
        const OrderColumns columns(packet);
        for (size_t i = 0; i < m_described; ++i)
            m_records[i]->Description =
                describeBreakdown(packet.value(m_rows[i], columns.Discounts), m_memo);
        make(packet, columns, packet.rowCount());
    }
    // The rows the records are of, and the records.
    const std::vector<int>& rows() const { return m_rows; }
    std::vector<std::unique_ptr<TodrHOrderInfoRecord>>& records() { return m_records; }

private:
    static constexpr size_t kBlock = 64;

    void make(const DataPacket& packet, const OrderColumns& c, int upTo) {
        const size_t first = m_rows.size();
        for (int i = m_scanned; i < upTo; ++i) {
            // Unhandled call-centre orders ("N") are not for the desk.
            const OrderRow values{packet, i};
            if (values.text(c.OrderFrom) == QLatin1String("3") ||
                values.text(c.OrderStatus) != QLatin1String("N"))
                m_rows.push_back(i);
        }
        m_scanned = upTo;
        m_records.resize(m_rows.size());
        for (size_t b = first; b < m_rows.size(); b += kBlock)
            bindRecords(packet, m_rows.data() + b, std::min(kBlock, m_rows.size() - b), c, m_memo,
                        m_records.data() + b);
    }

    std::unique_ptr<OrderColumns> m_columns; // of the rows on their way
    int m_scanned = 0;                       // rows looked at
    size_t m_described = 0;                  // records made before the breakdown came
    std::vector<int> m_rows;
    std::vector<std::unique_ptr<TodrHOrderInfoRecord>> m_records;
    SearchMemo m_memo;
};

// The export's fields in order: name, visible, label, kind, size.
struct ExportField {
    const char* name;
    bool visible;
    const char* label;
    FieldType type;
    int size;
};

// The order here is the field order of the export. ORDERFROM, CLIENTTYPE, FETCHWAY and PAYMODECODE
// are hidden but have to stay, as the computed names are made from them. The array size must
// follow the number of entries, or the spare ones would have a null name.
const std::array<ExportField, 32> kExportDataFields = {{
    {"NODECODE", false, "", FieldType::String, 2},
    {"ORDERCODE", true, "订单编号", FieldType::String, 8},
    {"SALECLASSCODE", false, "", FieldType::String, 8},
    {"SECTIONCODE", false, "", FieldType::String, 8},
    {"ORDERFROM", false, "", FieldType::String, 1},
    {"PRODUCTCODE", false, "", FieldType::String, 8},
    {"INVOICEHEAD", true, "发票抬头", FieldType::String, 64},
    // As wide as the show's name: two characters would cut every name short.
    {"PRODUCTNAME", true, "演出名称", FieldType::String, 128},
    {"PRODUCTOWNERGROUP", false, "", FieldType::String, 5},
    {"ISGIFT", false, "", FieldType::String, 1},
    {"MEMBERID", false, "", FieldType::Integer, 0},
    {"PLACENAME", true, "演出剧场", FieldType::String, 64},
    {"PRODUCTHAPPENTIME", true, "演出时间", FieldType::DateTime, 0},
    {"SALECLASSNAME", true, "销售政策", FieldType::String, 64},
    {"SEATCOUNT", true, "座位数量", FieldType::Integer, 0},
    {"RECEIVABLES", true, "应收金额", FieldType::Float, 0},
    {"CREATEUSER", true, "预定操作员", FieldType::String, 8},
    {"ORDERTIME", true, "预定时间", FieldType::DateTime, 0},
    {"CLIENTTYPE", false, "", FieldType::String, 1},
    {"CUSTOMERNAME", true, "顾客姓名", FieldType::String, 20},
    {"CUSTOMERCELLPHONE", true, "顾客手机", FieldType::String, 24},
    {"SHIPPINGCOMMENT", true, "配送备注", FieldType::String, 128},
    {"CUSTOMERTEL", true, "顾客电话", FieldType::String, 24},
    {"FETCHADDRESS", true, "配送地址", FieldType::String, 100},
    {"FETCHWAY", false, "", FieldType::String, 1},
    {"ORDERSTATUS", false, "", FieldType::String, 1},
    {"ORDERHANDLERUSER", true, "订单处理人", FieldType::String, 8},
    {"ORDERHANDLERTIME", true, "订单处理时间", FieldType::DateTime, 0},
    {"IDENTTYPENAME", true, "证件类型", FieldType::String, 32},
    {"CERTIFICATETYPE", false, "", FieldType::String, 32},
    {"IDENTCODE", true, "证件号码", FieldType::String, 32},
    {"PAYMODECODE", false, "", FieldType::String, 1},
}};

// These fields are not copied from the orders: the OnCalcFields handler fills them by name, so a
// renamed field has to be changed there too.
const std::array<ExportField, 4> kExportCalcFields = {{
    {"ORDERFROMNAME", true, "订单来源", FieldType::String, 20},
    {"CLIENTTYPENAME", true, "顾客类型", FieldType::String, 20},
    {"FETCHWAYNAME", true, "配送方式", FieldType::String, 20},
    {"PAYMODENAME", true, "支付方式", FieldType::String, 20},
}};

FieldDef fieldDef(const ExportField& f) {
    FieldDef def;
    def.name = QLatin1String(f.name);
    def.type = f.type;
    def.size = f.size;
    // The labels are Chinese and stored as UTF-8, so they can't be read as Latin-1 like the field
    // names.
    def.displayLabel = QString::fromUtf8(f.label);
    def.visible = f.visible;
    return def;
}

QString clientTypeName(const QString& clientType) {
    if (clientType == QLatin1String("1"))
        return QStringLiteral("会员");
    if (clientType == QLatin1String("3"))
        return QStringLiteral("散客");
    // The answer for every code other than 1 and 3, an empty one included.
    return QStringLiteral("渠道商");
}

} // namespace

int TOrderRowReader::columnOf(const QString& column) const {
    // A missing column is remembered as -1 as well, so it too is searched for only once. Positions
    // hold for the packet, not for a row, which is why one reader can serve all rows of a search.
    auto it = m_columns.constFind(column);
    if (it == m_columns.constEnd())
        it = m_columns.insert(column, m_packet.fieldIndex(column));
    return *it;
}

QVariant TOrderRowReader::Value(const QString& column) const {
    const int at = columnOf(column);
    // A missing column gives a null value, which Text turns into an empty text and DateTime into
    // an invalid time.
    return at < 0 ? QVariant() : m_packet.value(m_row, at);
}

QString TOrderRowReader::Text(const QString& column) const {
    return valueText(Value(column));
}

QDateTime TOrderRowReader::DateTime(const QString& column) const {
    return dateTimeOf(Text(column));
}

struct TodrHOrderInfoDataProvider::Private {
    std::shared_ptr<TTPDBPipe> pipe;
    // Borrowed: it must outlive the provider. It may be null, in which case the context text and
    // the owner are empty.
    const TQELContext* context;
    ClientDataSet orders;
    // The last search's packet until someone asks for the order dataset: loading
    // it costs as much as binding the records, and most searches never need it.
    std::optional<DataPacket> pendingOrders;
    ClientDataSet exportSet;
    RecordBinder binder;
    // Pay modes by order source while the export computes its names.
    QHash<QString, QList<TPayModeItem>> exportPayModes;

    QString contextText() const { return context ? context->AsString() : QString(); }
    ClientDataSet& orderDataSet() {
        if (pendingOrders) {
            // Moving out of an optional leaves it filled with an emptied packet, so the reset is
            // needed; without it the next call would replace the orders with that remainder.
            orders.SetData(std::move(*pendingOrders));
            pendingOrders.reset();
        }
        return orders;
    }
};

TodrHOrderInfoDataProvider::TodrHOrderInfoDataProvider(std::shared_ptr<TTPDBPipe> pipe,
                                                       const TQELContext* context)
    : d(std::make_unique<Private>()) {
    d->pipe = std::move(pipe);
    d->context = context;
    for (const ExportField& f : kExportCalcFields)
        d->exportSet.AddCalculatedField(fieldDef(f));
    // The handler keeps `this`, which is sound because the data set belongs to the provider and
    // goes with it.
    d->exportSet.SetOnCalcFields([this](ClientDataSet& row) {
        const QString from = row.FieldByName(QStringLiteral("ORDERFROM")).AsString();
        const QString payMode = row.FieldByName(QStringLiteral("PAYMODECODE")).AsString();
        // GetPayModes fetches privileges on each call, so its list is kept per order source while
        // an export runs: rows from two sources cost two calls, however many rows there are.
        auto modes = d->exportPayModes.find(from);
        if (modes == d->exportPayModes.end())
            modes = d->exportPayModes.insert(from, odrHDataProvider().GetPayModes(from));
        row.FieldByName(QStringLiteral("ORDERFROMNAME")).SetAsString(GetOrderFromDisplayName(from));
        row.FieldByName(QStringLiteral("CLIENTTYPENAME"))
            .SetAsString(clientTypeName(row.FieldByName(QStringLiteral("CLIENTTYPE")).AsString()));
        row.FieldByName(QStringLiteral("FETCHWAYNAME"))
            .SetAsString(
                GetShippingWayDisplayName(row.FieldByName(QStringLiteral("FETCHWAY")).AsString()));
        row.FieldByName(QStringLiteral("PAYMODENAME")).SetAsString(nameOf(*modes, payMode));
    });
}

TodrHOrderInfoDataProvider::~TodrHOrderInfoDataProvider() = default;

void TodrHOrderInfoDataProvider::SetRecordBinder(RecordBinder binder) {
    // The binder runs after the standard fields are set, so it can read or replace them. It
    // applies from the next search on.
    d->binder = std::move(binder);
}

std::unique_ptr<TodrHOrderInfoList>
TodrHOrderInfoDataProvider::SearchOrderHandlerInfoEx(const QString& orderCode) {
    // Without a context the owner is passed on as an empty text.
    const QString owner = d->context ? d->context->GetOwnerCode() : QString();
    return SearchOrders(GetOrderInfoSQL(owner, orderCode));
}

std::unique_ptr<TodrHOrderInfoList>
TodrHOrderInfoDataProvider::SearchOrderHandlerInfoExPS(const QString& orderPassword) {
    const QString owner = d->context ? d->context->GetOwnerCode() : QString();
    return SearchOrders(GetOrderPSInfoSQL(owner, orderPassword));
}

std::unique_ptr<TodrHOrderInfoList> TodrHOrderInfoDataProvider::SearchOrderHandlerInfoEx(
    const TOrderHandlerSearchCondition& condition) {
    return SearchOrders(GetOrderInfoSQL(condition), GetOrderKeySQL(condition));
}

std::unique_ptr<TodrHOrderInfoList>
TodrHOrderInfoDataProvider::SearchOrders(const QString& orderSql, const QString& keySql) {
    // The previous search's orders go first: a search never holds two results at once.
    d->pendingOrders.reset();
    d->orders.Close();
    RecordMaker maker;
    const DataPacket packet = d->pipe->GetMasterDetailData(
        d->contextText(), orderSql, GetOrderDiscountInfoSQL(), kDiscountField, keySql,
        [&](const DataPacket& arriving) { return maker.meanwhile(arriving); });
    // The records are read from the packet itself, in dataset order, before the
    // packet becomes the order dataset's content.
    auto list = std::make_unique<TodrHOrderInfoList>();
    maker.finish(packet);
    const std::vector<int>& rows = maker.rows();
    std::vector<std::unique_ptr<TodrHOrderInfoRecord>>& records = maker.records();
    CodeMemo codes;
    TOrderRowReader row(packet);
    for (size_t i = 0; i < rows.size(); ++i) {
        codes.complete(*records[i]);
        row.SetRow(rows[i]);
        if (d->binder)
            d->binder(row, *records[i]);
        list->Add(std::move(records[i]));
    }
    d->pendingOrders = packet;
    return list;
}

// Also runs on the seat loader's thread, with a provider of its own. It may therefore use only the
// pipe, the context and locals, never the shared providers or _odrHContext.
std::unique_ptr<TodrHSeatInfoList>
TodrHOrderInfoDataProvider::SearchOrderHandlerSeatInfo(const QString& nodeCode,
                                                       const QString& orderCode) {
    ClientDataSet seats;
    seats.SetData(d->pipe->GetData(d->contextText(), GetOrderSeatInfoExSQL(nodeCode, orderCode)));
    auto list = std::make_unique<TodrHSeatInfoList>();
    // The fields are looked up once before the loop; each then reads the row the data set
    // currently stands on.
    const Field section = seats.FieldByName(QStringLiteral("SectionName"));
    const Field floor = seats.FieldByName(QStringLiteral("FloorName"));
    const Field rowName = seats.FieldByName(QStringLiteral("RowName"));
    const Field seatCode = seats.FieldByName(QStringLiteral("SeatCode"));
    const Field seatNo = seats.FieldByName(QStringLiteral("SeatNo"));
    const Field status = seats.FieldByName(QStringLiteral("Status"));
    const Field level = seats.FieldByName(QStringLiteral("PriceLevel"));
    const Field price = seats.FieldByName(QStringLiteral("Price"));
    const Field discount = seats.FieldByName(QStringLiteral("Discount"));
    const Field total = seats.FieldByName(QStringLiteral("TOTALPRICE"));
    const Field amount = seats.FieldByName(QStringLiteral("SeatAmount"));
    for (seats.First(); !seats.Eof(); seats.Next()) {
        auto seat = std::make_unique<TodrHSeatInfoRecord>();
        seat->SectionName = section.AsString();
        seat->FloorName = floor.AsString();
        seat->RowName = rowName.AsString();
        seat->SeatCode = seatCode.AsString();
        seat->SeatNo = seatNo.AsString();
        seat->Status = status.AsString();
        seat->PriceLevel = level.AsString();
        // Rounds instead of cutting off: a stored 94.9999999 becomes 95, where a plain conversion
        // would give 94.
        seat->Discount = qint32(std::lround(discount.AsFloat()));
        seat->SeatAmount = qint32(amount.AsInteger());
        seat->Price = price.AsFloat();
        seat->TotalPrice = total.AsFloat();
        list->Add(std::move(seat));
    }
    return list;
}

// Loads the last search's packet on the first call. The next search closes this data set, so its
// rows must not be relied on beyond that.
ClientDataSet& TodrHOrderInfoDataProvider::OrderDataSet() {
    return d->orderDataSet();
}

ClientDataSet& TodrHOrderInfoDataProvider::GetExportExcelDS() {
    DataPacket packet;
    for (const ExportField& f : kExportDataFields)
        packet.fields.append(fieldDef(f));
    // Asking for the order data set also loads a packet still waiting. Before any search it is
    // inactive, and the export then has its fields but no rows.
    if (ClientDataSet& orders = d->orderDataSet(); orders.Active()) {
        const DataPacket source = orders.Data();
        // For each export field its position in the orders, found once for all rows; -1 marks a
        // field the orders lack, which is exported as null.
        QList<int> from;
        for (const FieldDef& def : packet.fields)
            from.append(source.fieldIndex(def.name));
        packet.rows.reserve(source.rows.size());
        for (const QVariantList& row : source.rows) {
            QVariantList values;
            values.reserve(packet.fields.size());
            for (int i = 0; i < packet.fields.size(); ++i) {
                QVariant value = from[i] < 0 ? QVariant() : row.value(from[i]);
                if (packet.fields[i].type == FieldType::DateTime && !value.isNull()) {
                    // The orders carry times as text while the export field is a real date-time,
                    // so they are converted. Text that can't be read becomes null instead of an
                    // invalid time.
                    const QDateTime when = parseDateTimeText(value.toString());
                    value = when.isValid() ? QVariant(when) : QVariant();
                }
                values.append(std::move(value));
            }
            packet.rows.append(std::move(values));
        }
    }
    // Emptied before the load so that names follow the present rights, even if an earlier export
    // broke off, and again afterwards because the lists serve one export only.
    d->exportPayModes.clear();
    d->exportSet.SetData(std::move(packet));
    d->exportPayModes.clear();
    return d->exportSet;
}

QString TodrHOrderInfoDataProvider::IsOrderVaildDay(QString& value) {
    // A missing row counts as "N". The answer goes both into `value` and into the return value.
    value = switchValue(*d->pipe, d->contextText(), "ORDER_VALID_DAY", QStringLiteral("N"));
    return value;
}

namespace {
void appendChoiceRow(DataPacket& data, const char* codeColumn, const char* nameColumn) {
    QVariantList row;
    // The row needs a cell for each field before the two can be set by position. Both columns must
    // exist in the packet, as their positions are used unchecked.
    for (int i = 0; i < data.fields.size(); ++i)
        row.append(QVariant());
    row[data.fieldIndex(QLatin1String(codeColumn))] = QStringLiteral("-1");
    row[data.fieldIndex(QLatin1String(nameColumn))] = QStringLiteral("<请选择>");
    // The choice goes to the end of the list, and its code "-1" is what the caller has to
    // recognise as nothing chosen.
    data.rows.append(row);
}
} // namespace

void TodrHOrderInfoDataProvider::GetChannelComMan(DataPacket& data) {
    // Replaces whatever the caller's packet held before.
    data = d->pipe->GetData(d->contextText(), GetChannelInfoExSQL());
    appendChoiceRow(data, "CHANNEL_CODE", "CHANNEL_NAME");
}

void TodrHOrderInfoDataProvider::GetChannelCom(DataPacket& data) {
    data = d->pipe->GetData(d->contextText(), GetChannelComInfoExSQL());
    appendChoiceRow(data, "CHANNEL_COM_CODE", "CHANNEL_COM_NAME");
}

// ---- unit level ----------------------------------------------------------------------

namespace {

// Holds the shared objects and the variant they are made from. clear keeps the variant, so an
// accessor called afterwards makes a new object from the same one.
struct Units {
    TOrderUnitsVariant variant;
    std::unique_ptr<TodrHDataProvider> data;
    std::unique_ptr<TodrHOrderInfoDataProvider> orderInfo;
    std::unique_ptr<TAsyncGetSeatInfo> loader;

    void clear() {
        // The loader first: it may still be running a query.
        loader.reset();
        orderInfo.reset();
        data.reset();
    }
    ~Units() { clear(); }
};

Units& units() {
    // Made on first use and destroyed at program exit. The accessors fill its members without a
    // lock, so they are meant for one thread.
    static Units u;
    return u;
}

} // namespace

void SetOrderUnitsVariant(TOrderUnitsVariant variant) {
    units().variant = std::move(variant);
    // Dropping the providers makes the next access build them from the new variant; references
    // taken earlier are dead. The loader stays, since it uses none of the variant's factories.
    units().orderInfo.reset();
    units().data.reset();
}

TodrHDataProvider& odrHDataProvider() {
    Units& u = units();
    if (!u.data)
        u.data = u.variant.MakeDataProvider ? u.variant.MakeDataProvider()
                                            : std::make_unique<TodrHDataProvider>();
    return *u.data;
}

// On first use the pipe comes from the variant or else from the default broker, and the variant's
// binder, if set, is installed before anyone can search.
TodrHOrderInfoDataProvider& odrHOrderInfoDataProvider() {
    Units& u = units();
    if (!u.orderInfo) {
        std::shared_ptr<TTPDBPipe> pipe = u.variant.MakeOrderPipe
                                              ? u.variant.MakeOrderPipe()
                                              : std::make_shared<TTPDBPipe>(ORB());
        u.orderInfo = std::make_unique<TodrHOrderInfoDataProvider>(std::move(pipe), &_odrHContext);
        if (u.variant.BindRecord)
            u.orderInfo->SetRecordBinder(u.variant.BindRecord);
    }
    return *u.orderInfo;
}

TAsyncGetSeatInfo& AsyncGetSeatInfo() {
    Units& u = units();
    if (!u.loader)
        u.loader = std::make_unique<TAsyncGetSeatInfo>();
    return *u.loader;
}

const TShippingWayTypeInfoArr& _GetShippingWays() {
    return odrHDataProvider().GetShippingWays();
}

const QList<TCertificateTypeInfoRecord_KRV>& _GetCertificateTypes() {
    return odrHDataProvider().GetCertificateTypes();
}

qint32 _GetCertificateID(const QString& certificateType) {
    // Walks the cached certificate list; the first match counts and -1 stands for an unknown type.
    for (const TCertificateTypeInfoRecord_KRV& t : _GetCertificateTypes())
        if (t.CertificateType == certificateType)
            return t.IdentTypeID;
    return -1;
}

bool UpdateCustomerClientInfo(const QString& orderCode, const QString& customerName,
                              const QString& address, const QString& tel, const QString& cellPhone,
                              const QString& identCode, const QString& comment,
                              const QString& invoiceHead, const QString& fetchWay,
                              qint32 identTypeID) {
    // Takes the overload without opened values, so changes made meanwhile by others are
    // overwritten without notice.
    return odrHDataProvider().UpdateCustomerClientInfo(orderCode, customerName, address, tel,
                                                       cellPhone, identCode, comment, invoiceHead,
                                                       fetchWay, identTypeID);
}

void FinalizeOrderUnits() {
    // Blocks until a running seat query has ended, because the loader is stopped first. Calling it
    // before exit keeps this from being left to static destruction.
    units().clear();
}

} // namespace qel::orderdesk

#pragma once

// The order desk's data layer: its context, the two providers, the order and
// seat records with their owning lists, the column list, the code tables and the
// background seat loader. Everything but the seat loader's query runs on the
// user-interface thread.

#include "core/context.h"
#include "core/errors.h"
#include "dataset/datapacket.h"
#include "outside/member/membertypes.h"
#include "Uorderhandlertypes.h"

#include <functional>
#include <memory>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <stdexcept>
#include <vector>

namespace qel {
class ClientDataSet;
class TSPOrderHandler;
class TTPDBPipe;
} // namespace qel

namespace qel::orderdesk {

using member::TCertificateTypeInfoRecord_KRV;
using member::TCustomerTypeInfoRecord_KRV;

// The desk's own context: the screen copies the host's context into it and every
// server call of the desk passes its text.
extern TQELContext _odrHContext;

// The privilege object the desk screen registers for the order-source table; it
// must clear it before the object goes away. While it is null the table stays as
// the caller passed it.
extern const TSPOrderHandler* SPOrderHandler;

// ---- owning lists --------------------------------------------------------------

// A list that owns its records: replacing, deleting or clearing an entry frees the
// record. Copies of the list copy every record.
template <class T> class TOwningList {
public:
    TOwningList() = default;
    TOwningList(const TOwningList& other) { AppendCopiesOf(other); }
    TOwningList& operator=(const TOwningList& other) {
        if (this != &other) {
            Clear();
            AppendCopiesOf(other);
        }
        return *this;
    }
    TOwningList(TOwningList&&) noexcept = default;
    TOwningList& operator=(TOwningList&&) noexcept = default;
    virtual ~TOwningList() = default;

    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // Takes the record over; returns its index.
    int Add(std::unique_ptr<T> item) {
        m_items.push_back(checked(std::move(item)));
        return Count() - 1;
    }
    void Insert(int index, std::unique_ptr<T> item) {
        if (index < 0 || index > Count())
            throw std::out_of_range("list index out of range");
        m_items.insert(m_items.begin() + index, checked(std::move(item)));
    }
    T* Items(int index) const { return m_items.at(size_t(index)).get(); }
    // Replaces entry `index`, freeing the record that was there.
    void SetItems(int index, std::unique_ptr<T> item) {
        m_items.at(size_t(index)) = checked(std::move(item));
    }
    // A new, independent copy of entry `index`.
    std::unique_ptr<T> GetCloneItems(int index) const {
        return std::make_unique<T>(*m_items.at(size_t(index)));
    }
    void Delete(int index) { m_items.erase(m_items.begin() + checkedIndex(index)); }
    // Hands entry `index` to the caller and removes it from the list.
    std::unique_ptr<T> Extract(int index) {
        std::unique_ptr<T> item = std::move(m_items.at(size_t(index)));
        m_items.erase(m_items.begin() + index);
        return item;
    }
    void Clear() { m_items.clear(); }
    // Clears the list, then appends a copy of every entry of `other`.
    void Assign(const TOwningList& other) { *this = other; }

    auto begin() const { return m_items.cbegin(); }
    auto end() const { return m_items.cend(); }

private:
    static std::unique_ptr<T> checked(std::unique_ptr<T> item) {
        if (!item)
            throw std::invalid_argument("a list entry must hold a record");
        return item;
    }
    int checkedIndex(int index) const {
        if (index < 0 || index >= Count())
            throw std::out_of_range("list index out of range");
        return index;
    }
    void AppendCopiesOf(const TOwningList& other) {
        m_items.reserve(other.m_items.size());
        for (const auto& item : other.m_items)
            m_items.push_back(std::make_unique<T>(*item));
    }

    std::vector<std::unique_ptr<T>> m_items;
};

// ---- seats ---------------------------------------------------------------------

struct TodrHSeatInfoRecord {
    QString SectionName;
    QString FloorName;
    QString RowName;
    QString SeatCode;
    QString SeatNo;
    QString Status;
    QString PriceLevel;
    qint32 Discount = 0;
    qint32 SeatAmount = 0;
    double Price = 0;
    double TotalPrice = 0;
};

class TodrHSeatInfoList : public TOwningList<TodrHSeatInfoRecord> {
public:
    // Index of the first seat with that code, -1 when none.
    int Find(const QString& seatCode) const;
};

// ---- orders --------------------------------------------------------------------

// The values of an order as the result list holds them (everything but the seats).
struct TodrHOrderInfoFields {
    QString OrderCode;
    QString SectionCode;
    QString IsGift;
    QString ProductCode;
    QString UserRegType;
    QString ProductName;
    QString PlaceName;
    QString SaleClassCode;
    QString SaleClassName;
    QString CreateUser; // online orders: "(" + creating group + ")网上售票"
    QString MemberID;
    QString ClientChannel;
    QString ClientChannelCom;
    QString ClientChannelComMan;
    QString ClientSalesMan;
    QString CustomerName;
    QString CustomerTel;
    QString CustomerCellPhone;
    QString FetchAddress;
    QString ShippingComment;
    QString InvoiceHead;
    QString IdentCode;
    QString OrderHandlerUser;
    QString PayModeCode;
    QString ProductOwnerGroup;
    QString Description; // price breakdown: "180X2;280X1;"
    QString ISFeeMember;
    QString ApproveStateName; // filled only by builds that review orders
    bool IsPrintNote = false;
    TShippingWayTypeInfoRecord ShippingWay;
    TOrderFromTypeInfoRecord OrderFrom;
    TCustomerTypeInfoRecord_KRV CustomerType;
    TCertificateTypeInfoRecord_KRV CertificateType;
    TOrderStatusTypeInfoRecord OrderStatus;
    qint32 SeatCount = 0;
    double Receivables = 0;
    double ForeBookMoney = 0;
    QDateTime ProductHappenTime;
    QDateTime OrderHandlerTime;
    QDateTime OrderTime;
};

// One order of the result list. It owns its seat list, which is loaded on demand;
// a copy copies the seats as well.
struct TodrHOrderInfoRecord : TodrHOrderInfoFields {
    std::unique_ptr<TodrHSeatInfoList> SeatInfoList; // absent until loaded

    TodrHOrderInfoRecord() = default;
    TodrHOrderInfoRecord(const TodrHOrderInfoRecord& other);
    TodrHOrderInfoRecord& operator=(const TodrHOrderInfoRecord& other);
    TodrHOrderInfoRecord(TodrHOrderInfoRecord&&) noexcept = default;
    TodrHOrderInfoRecord& operator=(TodrHOrderInfoRecord&&) noexcept = default;

    bool HasSeatInfo() const { return SeatInfoList != nullptr; }
    // The seats, loaded first (with the desk's node) when absent.
    TodrHSeatInfoList& GetSeatInfo();
    // Drops the seats and loads them again.
    TodrHSeatInfoList& RefreshSeatInfo();
};

class TodrHOrderInfoList : public TOwningList<TodrHOrderInfoRecord> {};

// Frees a record that a tree node held.
void Free_odrHOrderInfo(TodrHOrderInfoRecord* record);

// The member attached to an order, filled by the ticket collection.
struct TOrderMemberInfoItem {
    QString MemberID;
    QString Balance;
    QString SwitchValue; // the CONNECTKPXBYDB value the member was queried with
    QString MemberName;
    QString MemberCardNo;
};

// ---- result-list columns ---------------------------------------------------------

struct TOrderTitleInfoRecord {
    int Index = -1;       // catalogue index
    int ColumnIndex = -1; // position among the visible columns, -1 when hidden
    QString Key;
    TFieldType Kind = ftStr;
    QString Title;
    int Width = 0;
    bool Visible = true;

    // The record of catalogue entry `index` (0..24).
    static std::unique_ptr<TOrderTitleInfoRecord> FromCatalogue(int index, bool visible = true);
};

class TOrderTitleInfoList : public TOwningList<TOrderTitleInfoRecord> {
public:
    // The first record with that key, or none.
    TOrderTitleInfoRecord* Find(const QString& key) const;
    // The record shown at that column position; none for -1 or when absent.
    TOrderTitleInfoRecord* GetOrderTitleInfoRecord(int columnIndex) const;
};

// ---- code tables -------------------------------------------------------------------

// "2" call centre and "3" online, each only when SPOrderHandler lets the user view
// it; built on every call. While SPOrderHandler is null `arr` is left untouched.
void _GetOrderFromTypeInfoArr(TOrderFromTypeInfoArr& arr);
const TOrderStatusTypeInfoArr& _GetOrderStatusTypeInfoArr();
const TShippingWayTypeInfoArr& _GetShippingWayTypeInfoArr();

QString GetOrderFromDisplayName(const QString& code);
QString GetShippingWayDisplayName(const QString& code);
// Online orders use N for unhandled and U for cancelled: shown as B and C.
QString GetOrderStatusDisplayname(const QString& code);
// The name of the pay mode among those offered for orders of that source.
QString GetPayModeDisplayName(const QString& orderFrom, const QString& payModeCode);

// ---- search condition errors ---------------------------------------------------------

enum EodrSearchConditionType {
    ECustomerNameRequired,
    EPhoneOrCellPhoneRequired,
    EIDRequired,
    EProductRequired,
    EOrderFromRequired
};

class EodrSearchCondition : public Error {
public:
    EodrSearchCondition(const QString& message, EodrSearchConditionType type)
        : Error(message), m_type(type) {}
    EodrSearchConditionType ConditionType() const { return m_type; }

private:
    EodrSearchConditionType m_type;
};

// ---- providers ---------------------------------------------------------------------

// Reference data, system switches, the show search and the customer update.
// Lists returned by value belong to the caller; the others are loaded once and
// kept for the provider's life.
// The customer data of an order that the customer dialog writes.
struct TCustomerClientInfo {
    QString CustomerName, Address, Tel, CellPhone, IdentCode, Comment, InvoiceHead, FetchWay;
    qint32 IdentTypeID = 0;
};

class TodrHDataProvider {
public:
    TodrHDataProvider();
    virtual ~TodrHDataProvider();
    TodrHDataProvider(const TodrHDataProvider&) = delete;
    TodrHDataProvider& operator=(const TodrHDataProvider&) = delete;

    // Identity types of every node in IDENTTYPEID order; loaded once.
    const QList<TCertificateTypeInfoRecord_KRV>& GetCertificateTypes();
    // "1" and "2": delivery to an outlet is not offered here.
    const TShippingWayTypeInfoArr& GetShippingWays() const;
    // Each list begins with an empty item.
    QList<TPlaceItem> GetPlace();
    QList<TProductClassItem> GetProductClass();
    QList<TSectionItem> GetSections(const QString& productCode);

    void GetPayModeData();
    // The pay modes offered for orders of that source ("2" call centre, "3" online),
    // in display order, without G and K unless the member context may use them.
    QList<TPayModeItem> GetPayModes(const QString& orderFrom);
    bool NeedPrintNote(const QString& memberID, const QString& actionModule,
                       const QString& payModeCode);
    void GetCreditCompanyData();
    QList<TCreditCompanyItem> GetCreditCompanyList();
    // Index of the first "M" entry; 0 when there is none.
    static int GetFeeMemberPayModes(const QList<TPayModeItem>& payModes);

    bool NeedPostPurchaInfo();
    // ISVALID of CONNECTKPXBYDB, empty when the switch is absent; also stored in `value`.
    QString GetConnectKpxByDB(QString& value);

    // Loads the show search's result into ProductDataSet().
    void SearchProduct(const QString& placeCode, const QString& productClassCode,
                       const QDateTime& beginTime, const QDateTime& endTime,
                       const QString& productName);
    ClientDataSet& ProductDataSet();
    QString _Search_Product_SQL(const QString& placeCode, const QString& productClassCode,
                                const QDateTime& beginTime, const QDateTime& endTime,
                                const QString& productName) const;

    // As below, and only while the texts the screen opened with (`opened`) are still
    // stored: a customer another workstation changed meanwhile throws RowChangedError
    // with nothing changed. The identity type is written as chosen.
    bool UpdateCustomerClientInfo(const QString& orderCode, const TCustomerClientInfo& info,
                                  const TCustomerClientInfo* opened);
    // Rewrites the customer of an order, then its invoice head and fetch way, in one
    // transaction; true only when both statements changed exactly one row, else
    // nothing is changed. The second runs only after the first did.
    bool UpdateCustomerClientInfo(const QString& orderCode, const QString& customerName,
                                  const QString& address, const QString& tel,
                                  const QString& cellPhone, const QString& identCode,
                                  const QString& comment, const QString& invoiceHead,
                                  const QString& fetchWay, qint32 identTypeID);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// One row of an order packet, its columns found without regard to case.
class TOrderRowReader {
public:
    explicit TOrderRowReader(const DataPacket& packet) : m_packet(packet) {}
    void SetRow(int row) { m_row = row; }
    int Row() const { return m_row; }
    // Null when the packet has no such column.
    QVariant Value(const QString& column) const;
    // Numbers as the datasets print them ("180", "59.7"), NULL as empty text.
    QString Text(const QString& column) const;
    // "YYYY-MM-DD hh:nn:ss" text as a date-time; invalid when empty.
    QDateTime DateTime(const QString& column) const;

private:
    int columnOf(const QString& column) const;
    const DataPacket& m_packet;
    int m_row = 0;
    mutable QHash<QString, int> m_columns;
};

// Hands the seat list to its receiver, who then owns it.
using TGetSeatInfoEvent = std::function<void(std::unique_ptr<TodrHSeatInfoList> SeatInfoList)>;

// Order searches, seat lists, the export dataset and the channel lists.
class TodrHOrderInfoDataProvider {
public:
    // Sends order and seat queries through `pipe` with `context`'s text. The desk's
    // singleton uses a transport proxy on ORB() and _odrHContext. (Shared, so that a
    // TCADBPipe given as a TTPDBPipe is freed as what it is.)
    explicit TodrHOrderInfoDataProvider(std::shared_ptr<TTPDBPipe> pipe,
                                        const TQELContext* context = &_odrHContext);
    ~TodrHOrderInfoDataProvider();
    TodrHOrderInfoDataProvider(const TodrHOrderInfoDataProvider&) = delete;
    TodrHOrderInfoDataProvider& operator=(const TodrHOrderInfoDataProvider&) = delete;

    std::unique_ptr<TodrHOrderInfoList> SearchOrderHandlerInfoEx(const QString& orderCode);
    std::unique_ptr<TodrHOrderInfoList> SearchOrderHandlerInfoExPS(const QString& orderPassword);
    std::unique_ptr<TodrHOrderInfoList>
    SearchOrderHandlerInfoEx(const TOrderHandlerSearchCondition& condition);
    // Runs an order query (one of the builders' texts) with its price breakdown and
    // turns the rows into records; what the searches above share.
    // `keySql`: the found orders' keys alone, each once (optional; see GetMasterDetailData).
    std::unique_ptr<TodrHOrderInfoList> SearchOrders(const QString& orderSql,
                                                     const QString& keySql = QString());
    std::unique_ptr<TodrHSeatInfoList> SearchOrderHandlerSeatInfo(const QString& nodeCode,
                                                                  const QString& orderCode);

    // The rows of the last search (with the hidden ones), in the export's fields.
    ClientDataSet& GetExportExcelDS();
    // The dataset of the last search, with the nested "OrderDiscountDataSet".
    ClientDataSet& OrderDataSet();

    // ISVALID of ORDER_VALID_DAY, "N" when the switch is absent; also stored in `value`.
    QString IsOrderVaildDay(QString& value);
    // The channel list with a last row "-1" "<请选择>".
    void GetChannelComMan(DataPacket& data);
    // The channel-company list with a last row "-1" "<请选择>".
    void GetChannelCom(DataPacket& data);

    // Called for every order row after the shared fields are bound: the order
    // review's build fills its review state here.
    using RecordBinder =
        std::function<void(const TOrderRowReader& orderRow, TodrHOrderInfoRecord&)>;
    void SetRecordBinder(RecordBinder binder);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// ---- unit-level access ----------------------------------------------------------------

// What the order review's build of these units sets before their first use: the
// pipe of the order-info singleton (a data pipe of its own instead of the
// transport proxy), the binder of the extra record fields and the data provider
// (one that adds the approval).
struct TOrderUnitsVariant {
    std::function<std::shared_ptr<TTPDBPipe>()> MakeOrderPipe;
    TodrHOrderInfoDataProvider::RecordBinder BindRecord;
    std::function<std::unique_ptr<TodrHDataProvider>()> MakeDataProvider;
};
void SetOrderUnitsVariant(TOrderUnitsVariant variant);

TodrHDataProvider& odrHDataProvider();
TodrHOrderInfoDataProvider& odrHOrderInfoDataProvider();
class TAsyncGetSeatInfo;
TAsyncGetSeatInfo& AsyncGetSeatInfo();

const TShippingWayTypeInfoArr& _GetShippingWays();
const QList<TCertificateTypeInfoRecord_KRV>& _GetCertificateTypes();
// Identity type number of a certificate type code, -1 when the list has none.
qint32 _GetCertificateID(const QString& certificateType);
bool UpdateCustomerClientInfo(const QString& orderCode, const QString& customerName,
                              const QString& address, const QString& tel, const QString& cellPhone,
                              const QString& identCode, const QString& comment,
                              const QString& invoiceHead, const QString& fetchWay,
                              qint32 identTypeID);

// Frees the providers and the seat loader (waiting for its running query) and
// forgets the cached reference data: what unloading the module does. The next use
// creates them afresh.
void FinalizeOrderUnits();

} // namespace qel::orderdesk

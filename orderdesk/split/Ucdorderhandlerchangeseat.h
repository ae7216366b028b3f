#pragma once

#include <memory>
#include <QObject>
#include <QString>

namespace qel {
class Action;
class ActionList;
class ClientDataSet;
class TQELSeatMapCompositeShow;
struct DataPacket;
} // namespace qel

namespace qel::orderdesk {

// How a suite's money is counted: a package price, paid seats plus gift seats, or
// a discount on every seat.
enum class TSaleClassType { optTotalPrices, optGiftNum, optDiscount };

// The data of the split screen: the order, its show, the section's seat map, the
// order's seats and the two outputs of a split (the seats that move and the count
// and money per price level), and the three actions "刷新座位", "取消选定", "执行！".
class TCDOrderHandlerChangeSeat : public QObject {
    Q_OBJECT
public:
    explicit TCDOrderHandlerChangeSeat(QObject* parent = nullptr);
    ~TCDOrderHandlerChangeSeat() override;

    void SetContext(const QString& context);
    const QString& Context() const { return m_context; }
    // The order to split: its whole QEL_ORDER_SHOW row.
    void SetOrderInfo(const DataPacket& orderRow);
    // The map the operator chooses on; set before Initialise.
    void SetSeatMap(TQELSeatMapCompositeShow* map);

    // Loads the show, its prices and seat kinds, the order's section and seats and
    // draws the map.
    void Initialise();
    void RefreshSeat();   // "刷新座位"
    void ClearSelected(); // "取消选定"
    // "执行！": true when the split was stored (the screen then closes with OK).
    bool Execute();

    // Steps of Execute, public for their tests.
    // The seats' sale information and the order's price breakdown.
    void LoadSaleInformation();
    bool CanReclaim();
    bool ValidSuitTicket();
    void GetReclaimSeatData();
    void GetReclaimCountAndMoney();
    // What the split call answered: a new order's code (reported, true), "N" or
    // anything else (reported as a failure, false).
    bool SplitAnswerStored(const QString& answer);

    QString ProductCaption() const { return m_productCaption; }
    QString NewOrderCode() const { return m_newOrderCode; }
    // The quoted seat codes of the last GetReclaimSeatData ('a','b').
    QString SeatCodeList() const { return m_seatCodes; }
    bool IsSuite() const;
    TSaleClassType SaleClassType() const { return m_saleClassType; }
    int SeatsPerSuite() const { return m_seatsPerSuite; }
    int GiftSeatsPerSuite() const { return m_giftSeatsPerSuite; }
    int SuiteCount() const { return m_suiteCount; }

    ActionList* QELActionList1;
    Action* actRefreshSeat;
    Action* actClearSelected;
    Action* actExecute;

    ClientDataSet* cdsOrderInfo;
    ClientDataSet* cdsProduct;
    ClientDataSet* cdsPlace;
    ClientDataSet* cdsSection;
    ClientDataSet* cdsPrice;
    ClientDataSet* cdsSeat;
    ClientDataSet* cdsKind;
    ClientDataSet* cdsOrderSeats;
    ClientDataSet* cdsSeatName;
    ClientDataSet* cdsSeatInfo;
    ClientDataSet* cdsOrderDiscount;
    ClientDataSet* cdsSuite;
    ClientDataSet* cdsReclaimSeatData;
    ClientDataSet* cdsReclaimCountAndMoney;

private:
    QString OrderText(const char* field) const;
    void LoadSuiteFigures();
    void FillChosenSeats();
    void ShowElapsed(qint64 ms);
    // Drops the marks a gather left in the seat dataset: only the seats chosen at
    // the next "执行！" may move.
    void ForgetGatheredSeats();
    void ReloadAfterRefusal();

    QString m_context;
    TQELSeatMapCompositeShow* m_map = nullptr;
    QString m_productCaption;
    QString m_newOrderCode;
    QString m_seatCodes;
    TSaleClassType m_saleClassType = TSaleClassType::optDiscount;
    int m_seatsPerSuite = 0;
    int m_giftSeatsPerSuite = 0;
    int m_suiteCount = 0;
    bool m_executing = false;
};

} // namespace qel::orderdesk

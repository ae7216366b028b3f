#pragma once

#include "core/context.h"

#include <QObject>
#include <QString>

namespace qel {
class Action;
class ActionList;
class ClientDataSet;
} // namespace qel

namespace qel::ordersource {

class TOrderTreeModel;

// What the main screen searches orders by.
struct TOrderSearch {
    int OrderFromIndex = 0; // "所有", "渠道商", "散客"
    QString OrderCode;      // as typed; when given, the show is left out
    QString ChannelCode;
    QString ChannelComCode;
    QString ChannelManId;
};

// The data module of the order source: the login context, every dataset, the
// show search, the order query, the order tree's rows and the change itself. The
// main screen owns it; its dialogs reach it through the screen.
class TCDUpdateOrder : public QObject {
    Q_OBJECT
public:
    explicit TCDUpdateOrder(QObject* owner);
    ~TCDUpdateOrder() override;

    TQELContext QELContext;

    ClientDataSet* const cdsChannel;
    ClientDataSet* const cdsChannelCom;
    ClientDataSet* const cdsChannelMen;
    ClientDataSet* const cdsSalesMen;
    ClientDataSet* const cdsOrder;
    ClientDataSet* const cdsOrderClient;
    ClientDataSet* const cdsOrderUpdate;
    ClientDataSet* const cdsCondtion1;
    ClientDataSet* const cdsCondition;
    ClientDataSet* const cdsProduct;
    ClientDataSet* const cdsPlaceBrief;
    ClientDataSet* const cdsProductClassBrief;
    ClientDataSet* const cdsCityBrief;

    ActionList* const QELActionList1;
    Action* const actRetrieve; // "查询": the show search
    Action* const actReset;    // "重置": the show search's condition

    // --- reference lists (server errors reach the caller) --------------------------
    void GetChannel();
    void GetChannelCom();
    void GetChannelComManData();
    void GetSalesMen();
    void GetCityBrief();
    void GetPlaceBrief();        // only while the list is closed
    void GetProductClassBrief(); // only while the list is closed
    // Lists the companies of the channel and of the login's owner group; no channel
    // lists none.
    void FilterChannelCom(const QString& channelCode);
    // Lists the representatives of the company; no company lists none.
    void FilterChannelMen(const QString& channelComCode);
    // Lists the venues of the city; no city lists every venue.
    void FilterPlaceByCity(const QString& cityCode);

    // --- the show search -----------------------------------------------------------
    // From today to 60 days ahead, everywhere; the venue filter off.
    void ResetCondition();
    void SearchProduct();
    // "1" when the login group carries the object property "1", else empty.
    QString GetObjectProperty();
    void FilterProductByOwnerGroup();
    const QString& SelectedProductCode() const { return m_selectedProductCode; }
    void SetSelectedProductCode(const QString& code) { m_selectedProductCode = code; }

    // --- the orders ------------------------------------------------------------------
    QString GetOrderSQL(const TOrderSearch& search) const;
    void GetOrder(const TOrderSearch& search);
    // Fills the tree from the dataset's rows, in their order, none chosen; the dataset
    // ends on its first row.
    void InitVST_Perform(TOrderTreeModel& tree, ClientDataSet& dataset);
    void RefreshVST_Perform(TOrderTreeModel& tree, ClientDataSet& dataset);
    void PerformFilldata(TOrderTreeModel& tree, ClientDataSet& dataset);

    // Reads the current order's update number from the server into cdsOrderUpdate;
    // true when the order was reassigned before.
    bool GetUpdateNo();
    // Sends the reassignment of the current order (keys as text). True, with "修改成功",
    // when the server stored it, and the order's row shows the choices. Otherwise the
    // row shows what is stored again, and a refusal or an error is told in a box.
    bool SetOrderClient(const QString& channelCode, const QString& channelComCode,
                        const QString& salesManId, const QString& channelManId);

private:
    void actRetrieveExecute();
    void actResetExecute();
    bool cdsProductFilterRecord(ClientDataSet& dataset) const;
    void cdsProductCalcFields(ClientDataSet& dataset);
    void editCurrentOrder(const QString& channelCode, const QString& channelComCode,
                          const QString& salesManId, const QString& channelManId);
    void showStoredOrder(const QVariantList& before);

    QString m_groupObjectProperty;
    QString m_selectedProductCode;
};

} // namespace qel::ordersource

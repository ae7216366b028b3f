/*
 * Lets the user find a show by date range, class, city and venue, and remembers the one picked.
 * The filter fields are bound to the data module's cdsCondition record, the search and reset
 * buttons run the data module's own actions, and the grid lists cdsProduct, so the dialog itself
 * keeps just the last choice. ShowCustomModal loads the data before the window opens. Confirming
 * copies the grid's current record into two strings, which the caller reads once the dialog was
 * accepted.
 */
#include "Uuisearchproductinuporderorder.h"

#include "dataset/clientdataset.h"
#include "fieldbinding.h"
#include "Ucdupdateorder.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/dblookupcombobox.h"
#include "ui/hourglasscursor.h"
#include "ui/snapinsupport.h"
#include "ui/uiseams.h"
#include "ui_Uuisearchproductinuporderorder.h"

#include <QHeaderView>

namespace qel::ordersource {

// Members are initialised in the order the header declares them, so ActionList1 has to stay
// declared before the actions that are added to it here.
TUISearchProductInUporderOrder::TUISearchProductInUporderOrder(TCDUpdateOrder& dataModule,
                                                               QWidget* parent)
    : QDialog(parent), ActionList1(new ActionList(this)),
      actOk(ActionList1->add(QStringLiteral("actOk"), QStringLiteral("确定(&O)"))),
      actCancel(ActionList1->add(QStringLiteral("actCancel"), QStringLiteral("关闭"))),
      m_dataModule(dataModule), ui(std::make_unique<Ui::TUISearchProductInUporderOrder>()) {
    ui->setupUi(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());

    ui->dbox_ProductClass->setListSource(dataModule.cdsProductClassBrief,
                                         QStringLiteral("PRODUCTCLASSCODE"),
                                         QStringLiteral("CNAME"));
    ui->DBComb_CityCode->setListSource(dataModule.cdsCityBrief, QStringLiteral("CITYCODE"),
                                       QStringLiteral("CNAME"));
    ui->DBComb_PlaceCode->setListSource(dataModule.cdsPlaceBrief, QStringLiteral("PLACECODE"),
                                        QStringLiteral("CNAME"));
    ClientDataSet* condition = dataModule.cdsCondition;
    bindDateField(ui->dbox_BTime, condition, QStringLiteral("FROMDATE"));
    bindDateField(ui->dbox_ETime, condition, QStringLiteral("TODATE"));
    bindLookupField(ui->dbox_ProductClass, condition, QStringLiteral("PRODUCTCLASSCODE"));
    bindLookupField(ui->DBComb_CityCode, condition, QStringLiteral("CITYCODE"),
                    [this](const QString& city) { cityChosen(city); });
    bindLookupField(ui->DBComb_PlaceCode, condition, QStringLiteral("PLACECODE"));

    dataModule.actRetrieve->bind(ui->BitBtn1);
    dataModule.actReset->bind(ui->btn_ProductReset);

    // The widths pair with the field names by position: 150 for PLACENAME, 160 for HAPPENTIME, 70
    // for WEEK, 300 for CNAME and 100 for PRODUCTCLASSNAME, which then stretches over the rest of
    // the grid.
    ui->dgrd_Product->setDataSet(
        dataModule.cdsProduct, QStringLiteral("PLACENAME;HAPPENTIME;WEEK;CNAME;PRODUCTCLASSNAME"));
    ui->dgrd_Product->setColumnWidths({150, 160, 70, 300, 100});
    ui->dgrd_Product->horizontalHeader()->setStretchLastSection(true);
    connect(ui->dgrd_Product, &QAbstractItemView::doubleClicked, this,
            [this] { actOk->execute(); });

    actOk->setOnExecute([this](Action&) { actOkExecute(); });
    actCancel->setOnExecute([this](Action&) { reject(); });
    actOk->bind(ui->btn_ProductActOk);
    actCancel->bind(ui->btn_ProductActCancel);
}

TUISearchProductInUporderOrder::~TUISearchProductInUporderOrder() = default;

int TUISearchProductInUporderOrder::ShowCustomModal() {
    FormShow();
    centreOnScreen(*this);
    return runModal(*this);
}

void TUISearchProductInUporderOrder::FormShow() {
    HourglassCursor wait;
    m_dataModule.GetProductClassBrief();
    m_dataModule.GetPlaceBrief();
    // Unlike the two calls above, GetCityBrief is not limited to a closed list, so the check is
    // made here to spare a reload at each opening.
    if (!m_dataModule.cdsCityBrief->Active())
        m_dataModule.GetCityBrief();
    // An open cdsProduct means an earlier search, whose condition and result are kept. Otherwise
    // the condition is reset first, because the search that follows works from it.
    if (!m_dataModule.cdsProduct->Active()) {
        m_dataModule.ResetCondition();
        m_dataModule.actRetrieve->execute();
    }
}

void TUISearchProductInUporderOrder::cityChosen(const QString& cityCode) {
    // A venue chosen earlier may lie in another city, so it is dropped when a city is given.
    // Without a city every venue is listed and the chosen one can stay.
    if (!cityCode.isEmpty())
        setRecordField(*m_dataModule.cdsCondition, QStringLiteral("PLACECODE"), QString());
    m_dataModule.FilterPlaceByCity(cityCode);
}

void TUISearchProductInUporderOrder::actOkExecute() {
    ClientDataSet& products = *m_dataModule.cdsProduct;
    // With no search result or an empty one the dialog is still accepted, but with both strings
    // empty. Cancelling leaves the previous choice untouched.
    const bool any = products.Active() && !products.IsEmpty();
    m_selectedProductCode =
        any ? products.FieldByName(QStringLiteral("PRODUCTCODE")).AsString().trimmed() : QString();
    m_selectedProductName =
        any ? products.FieldByName(QStringLiteral("CNAME")).AsString().trimmed() : QString();
    accept();
}

void TUISearchProductInUporderOrder::ClearSelectedProduct() {
    m_selectedProductCode.clear();
    m_selectedProductName.clear();
}

} // namespace qel::ordersource

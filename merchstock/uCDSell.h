#pragma once

#include "vreport.h"

#include "core/context.h"

#include <functional>
#include <QObject>
#include <QPointer>
#include <QString>

namespace qel {
class Action;
class ActionList;
class ClientDataSet;
enum class SendResult;
} // namespace qel

namespace qel::merchstock {

class TUISell;
class TUISellProp;

// The statements the merchandise stock screen sends, on the login's node.
// The stock history of [beginText, endText] of the login's owner as its scope sees
// it: the additions, not the zero-quantity records that edits leave.
QString StockHistorySql(const TQELContext& context, const QString& beginText,
                        const QString& endText);
// The item `sellCode` of class `sellClassCode`, if it exists.
QString ItemExistsSql(const TQELContext& context, const QString& sellCode,
                      const QString& sellClassCode);
// The paid sale lines of that item.
QString ItemSoldSql(const TQELContext& context, const QString& sellCode,
                    const QString& sellClassCode);

// The data module of the merchandise stock: the login context, the items and
// classes, the stock-addition records sent with every save, the item flows (new
// item, edit, add stock, delete) and the stock history report. The screen owns it
// and it reads the screen's conditions; the item dialog exists for one flow.
class TCDSell : public QObject {
    Q_OBJECT
public:
    explicit TCDSell(TUISell& form);
    ~TCDSell() override;

    qel::TQELContext QELContext;
    qel::ClientDataSet* const cdsSell;
    qel::ClientDataSet* const cdsSellClass;
    qel::ClientDataSet* const cdsSellClassTemp;
    qel::ClientDataSet* const cdsSellUp;
    qel::ClientDataSet* const cdsSellUp_Info;
    qel::ClientDataSet* const cdsSellAdd;
    qel::ClientDataSet* const cdsSell_Sale;
    qel::ClientDataSet* const cdsSell_Add;
    qel::ClientDataSet* const cdsReport;
    qel::TRpAlias RpAlias1;
    qel::TVReport RpSellUpReport;

    qel::ActionList* const QELActionList1;
    qel::Action* const actAdd;
    qel::Action* const actModifiy;
    qel::Action* const actDel;
    qel::Action* const actRetrieve;
    qel::Action* const actOldAdd;
    qel::Action* const actClose;
    qel::Action* const actSave;
    qel::Action* const actHistory;

    // "Insert" (new item), "Edit", "OldInsert" (add stock) or "Del".
    QString SaveMode;
    // The item's stock when the running stock addition started.
    qint64 StockAmount = 0;
    // The dialog of the running flow, else null.
    QPointer<TUISellProp> UISellProp;

    void actAddExecute();
    void actModifiyExecute();
    void actDelExecute();
    void actRetrieveExecute();
    void actOldAddExecute();
    void actSaveExecute();
    void actHistoryExecute();

    void GetSell();
    void GetSellClass();
    // Sends the save of SaveMode; true when the server stored it.
    bool SetSell();
    // Builds the one stock-addition record of the save.
    void SetSellUp(const QString& sellCode, const QString& sellClassCode, qint64 amount,
                   double price);
    // Creation stamps of a new item and the required-field check, with its prompt.
    bool ValidData(QObject* sender = nullptr);
    // Server checks: does the current item exist / has it been sold.
    bool AddCondition();
    bool DelCondition();
    // The dialog's field states; isNew only for a new item.
    void SetDataSetReadOnly(bool isNew);
    void cdsReportCalcFields(qel::ClientDataSet& dataSet);

    // Filters the items to one class (the key as the selector holds it).
    void FilterByClass(const QString& sellClassCode);
    // The statement of the stock history of [beginText, endText]: the additions, not
    // the zero-quantity records that edits leave.
    QString HistorySql(const QString& beginText, const QString& endText) const;

private:
    qel::SendResult send();
    bool runDialog(const QString& caption, const std::function<void(TUISellProp&)>& begin);
    void save();
    bool deleteItem();
    void showHistory();
    bool mayChangeItems() const;
    QString currentCode();
    QString currentClass();

    TUISell& m_form;
};

} // namespace qel::merchstock

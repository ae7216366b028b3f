#pragma once

#include "core/context.h"

#include <QObject>
#include <QString>

namespace qel {
class ClientDataSet;
}

namespace qel::merchsale {

// The data module of the merchandise counter: the item and class lists, the pay
// modes, the basket (its lines live on the server as open lines, registered one by
// one as they are added) and the payment that closes it. The counter screen
// creates it and drives it.
class TCDSellSaleShow : public QObject {
    Q_OBJECT
public:
    explicit TCDSellSaleShow(QObject* owner = nullptr);
    ~TCDSellSaleShow() override;

    qel::TQELContext QELContext;

    qel::ClientDataSet* const cdsSellClass;
    qel::ClientDataSet* const cdsSellData;  // items of the chosen class
    qel::ClientDataSet* const cdsSellBreif; // every item, for the names of the lines
    qel::ClientDataSet* const cdsPayMode;
    qel::ClientDataSet* const cdsSellSale;     // the lines as the server knows them
    qel::ClientDataSet* const cdsShowSellSale; // the lines the screen shows
    qel::ClientDataSet* const cdsSellOrder;    // the sale row of a payment

    // Totals of the shown lines.
    qint64 TotalAmount() const;
    double TotalMoney() const;

    // --- loading -------------------------------------------------------------
    void GetInitDatas();
    void GetRefreshDatas();
    void GetSellClassData();
    void GetSellData();
    void GetPayModeData();
    void GetSellSale_NoPay();
    void FilterSellData(const QString& classCode);

    // --- lines ---------------------------------------------------------------
    bool AddSellSaleDiscount(const QString& classCode, const QString& sellCode, const QString& mode,
                             double price, double realMoney, int quantity, int discount,
                             QString& totalAmountText, QString& totalMoneyText);
    bool CanAddOrder(qint64 quantity, qint64 available);
    bool DeleteSellSaleDiscountData(const QString& orderCode);
    bool ModifySellSaleData_Server(int amount, int discount, double money);
    void ModifySellSaleData(qel::ClientDataSet& dataSet, int amount, int discount, double money);
    void InsertSellSaleData(qel::ClientDataSet& dataSet, const QString& classCode,
                            const QString& orderCode, const QString& sellCode, double price,
                            double money, int amount, const QString& discountText,
                            const QString& isPayedText);
    int UpdateSelldDiscountData(const QString& mode, const QString& orderCode,
                                const QString& classCode, const QString& sellCode,
                                QString& newOrderCode);
    void ModifySellAmount(const QString& classCode, const QString& sellCode, qint64 amount,
                          int kind);
    // The whole difference between the total and `finalMoney` onto the last line;
    // false, with an error box and nothing changed, when that line's money would
    // fall below zero or its discount out of range.
    bool ModifySellDiscount_Discount(double finalMoney);

    // --- payment ---------------------------------------------------------------
    bool AddSellSale(double finalMoney, const QString& payModeCode);
    // Why the last payment was refused, in the clerk's words.
    QString PaymentRefusal(const QString& payModeName) const;
    void DoAddSellSale(qint64 amount, double receivables, const QString& payModeCode);
    int UpdateSellOrderAndDiscountData();

private:
    void cdsSellSaleAfterInsert(qel::ClientDataSet& dataSet);
    void cdsSellOrderBeforePost();
    void cdsShowSellSaleCalcFields(qel::ClientDataSet& dataSet);
    void DoAddSellSaleDiscount(const QString& classCode, const QString& sellCode,
                               const QString& mode, double price, double realMoney, int quantity,
                               QString& totalAmountText, QString& totalMoneyText);
    void cancelAndReload();
    void mergeLines();

    int m_lastPayment = 0; // the server's answer to the last payment
};

// The data module of the open counter screen, null when none is open.
extern TCDSellSaleShow* CDSellSaleShow;

} // namespace qel::merchsale

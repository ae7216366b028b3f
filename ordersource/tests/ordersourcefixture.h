#pragma once

// The fixture of the order source's screen tests: the screen opened on a fresh demo
// database as the host opens it, the show search that opens at once answered, the
// order tree read and chosen from, the modification dialog worked through.

#include "core/datetimetext.h"
#include "dataset/clientdataset.h"
#include "snapinscreentest.h"
#include "ui/dblookupcombobox.h"

#include <functional>
#include <memory>
#include <QAbstractItemModel>
#include <QDateTime>
#include <QHash>
#include <QHeaderView>
#include <QSqlQuery>
#include <QTreeView>

namespace qel::test {

// The show every order source test lists the orders of: 舞剧《丝路花雨》, today.
inline const QString kShow = QStringLiteral("PD000004");

class OrderSourceTest : public SnapInDatabaseTest {
protected:
    void SetUp() override {
        SnapInDatabaseTest::SetUp();
        m_operator = std::make_unique<DialogOperator>([this](QDialog& dialog) {
            ++opened[dialog.objectName()];
            if (dialog.objectName() == QLatin1String("TUISearchProductInUporderOrder")) {
                if (onShowSearch)
                    onShowSearch(dialog);
                else if (!show.isEmpty())
                    chooseShow(dialog, show);
            } else if (onDialog) {
                onDialog(dialog);
            }
        });
    }
    void TearDown() override {
        delete screen.data();
        settle();
    }

    // Shows the screen and hands it the context, as the host does; the show search
    // answers with `show` (none: it is closed).
    void open(QWidget* form, const TQELContext& ctx = demoLogin()) {
        screen = form;
        showWithContext(*form, ctx);
        settle();
    }

    // --- the show search ---------------------------------------------------------
    static DBGrid* products(QDialog& search) { return child<DBGrid>(&search, "dgrd_Product"); }
    // The codes the show search lists, top to bottom.
    static QStringList listedShows(QDialog& search) {
        ClientDataSet* shows = products(search)->dataSet();
        return shows->Active() ? textsOf(shows->Column(QStringLiteral("PRODUCTCODE")))
                               : QStringList();
    }
    static void chooseShow(QDialog& search, const QString& code) {
        const int row = int(listedShows(search).indexOf(code));
        ASSERT_GE(row, 0) << "the show search does not list " << code.toStdString();
        products(search)->selectRow(row);
        click(child<QPushButton>(&search, "btn_ProductActOk"));
    }

    // --- the main screen ----------------------------------------------------------
    QTreeView* tree() const { return child<QTreeView>(screen, "vstSearchResult"); }
    QAbstractItemModel* rows() const { return tree()->model(); }
    QString cell(int row, int column) const { return rows()->index(row, column).data().toString(); }
    QStringList column(int c) const {
        QStringList values;
        for (int row = 0; row < rows()->rowCount(); ++row)
            values << cell(row, c);
        return values;
    }
    int rowOf(const QString& orderCode) const { return int(column(1).indexOf(orderCode)); }
    // The row's texts from "订单编号" on, joined by '|'.
    QString rowText(const QString& orderCode) const {
        const int row = rowOf(orderCode);
        QStringList texts;
        for (int c = 1; row >= 0 && c < rows()->columnCount(); ++c)
            texts << cell(row, c);
        return texts.join(QLatin1Char('|'));
    }
    int chosenRow() const {
        for (int row = 0; row < rows()->rowCount(); ++row)
            if (rows()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
                return row;
        return -1;
    }
    // Switches the row's radio button on with the mouse.
    void chooseOrder(const QString& orderCode) {
        const int row = rowOf(orderCode);
        ASSERT_GE(row, 0) << "no row " << orderCode.toStdString();
        const QModelIndex cell = rows()->index(row, 0);
        tree()->scrollTo(cell);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                          tree()->visualRect(cell).center());
    }
    // A double click as the mouse gives it: press and release, then the second press.
    void doubleClick(const QModelIndex& cell) {
        tree()->scrollTo(cell);
        const QPoint at = tree()->visualRect(cell).center();
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    void updateActions() const { child<ActionList>(screen, "ActionList1")->updateAll(); }
    QPushButton* button(const char* name) const {
        return child<QPushButton>(screen, QString::fromLatin1(name));
    }
    void press(const char* name) {
        updateActions();
        click(button(name));
        settle();
    }
    void search() { press("Button1"); }
    DBLookupComboBox* combo(const QObject* parent, const char* name) const {
        return child<DBLookupComboBox>(parent, QString::fromLatin1(name));
    }

    // --- lookup combos --------------------------------------------------------------
    static QStringList listed(QComboBox* combo) { return comboItems(combo); }
    // Chooses the entry as the operator does.
    static void choose(QComboBox* combo, const QString& text) {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << "no entry " << text.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // --- the database ----------------------------------------------------------------
    // The orders of `product` collected in the last 48 hours, by code.
    QStringList collectedLately(const QString& product = kShow) {
        const QDateTime now = QDateTime::currentDateTime();
        return firstColumn(
            database.db(),
            QStringLiteral("select ORDERCODE from QEL_ORDER_SHOW where PRODUCTCODE = "
                           "'%1' and ORDERSTATUS = 'A' and SEATCOUNT > 0 and "
                           "ORDERHANDLERTIME >= '%2' and ORDERHANDLERTIME <= '%3' "
                           "order by ORDERCODE")
                .arg(product, dateTimeText(now.addDays(-2)), dateTimeText(now)));
    }
    QStringList sorted(QStringList list) const {
        list.sort();
        return list;
    }
    static QStringList textsOf(const QVariantList& values) {
        QStringList texts;
        for (const QVariant& v : values)
            texts << v.toString().trimmed();
        return texts;
    }

    QPointer<QWidget> screen;
    QString show = kShow;
    std::function<void(QDialog&)> onShowSearch;
    std::function<void(QDialog&)> onDialog; // every other dialog
    QHash<QString, int> opened;             // dialogs opened, by object name

private:
    std::unique_ptr<DialogOperator> m_operator;
};

} // namespace qel::test

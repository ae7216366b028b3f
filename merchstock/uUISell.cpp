/*
 * Shows the merchandise items of one class in a grid, with a tool bar and a history period, and
 * leaves the data work to TCDSell. The constructor copies the widget pointers, and FormCreate then
 * builds the data module and binds its actions and datasets to the widgets. FormShow, handed to
 * loadOnFirstShow, sets the period, retrieves and filters by the first class. Later clicks in the
 * class selector only change the filter. The login context arrives through SnapIn and is stored in
 * the data module.
 */
#include "uUISell.h"

#include "dataset/clientdataset.h"
#include "uCDSell.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/dblookupcombobox.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"
#include "ui_uUISell.h"

#include <QDateTime>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace qel::merchstock {

namespace {

// The stock and price columns are left-aligned; the price shows two decimals.
class QuantityColumnDelegate : public QStyledItemDelegate {
public:
    QuantityColumnDelegate(QObject* parent, bool money)
        : QStyledItemDelegate(parent), m_money(money) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        const QVariant value = index.data(Qt::EditRole);
        // A null price keeps the text of the base class instead of turning into 0.00; a price of
        // 12.5 shows as 12.50.
        if (m_money && !value.isNull() && value.isValid())
            option->text = QString::number(value.toDouble(), 'f', 2);
    }

private:
    bool m_money;
};

} // namespace

TUISell::TUISell(QWidget* parent)
    : QWidget(parent), SnapIn(new TQELCSnapIn(this)), ui(std::make_unique<Ui::TUISell>()) {
    ui->setupUi(this);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(15);
    setFont(font);
    setAttribute(Qt::WA_DeleteOnClose); // closing the screen frees it
    dtBeginDate = ui->dtBeginDate;
    dtBeginTime = ui->dtBeginTime;
    dtEndDate = ui->dtEndDate;
    dtEndTime = ui->dtEndTime;
    cboSellClass = ui->cboSellClass;
    QELDBGrid1 = ui->QELDBGrid1;
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this, &TUISell::SnapInContextChange);
    // FormCreate uses cboSellClass and QELDBGrid1, so the pointer copies above must come first.
    // CDSell is null until it runs, and SnapInContextChange dereferences CDSell, so a context may
    // only arrive after this call.
    FormCreate();
    loadOnFirstShow(*this, [this] { FormShow(); });
}

TUISell::~TUISell() = default;

void TUISell::FormCreate() {
    // Comes first because the tool bar, the history button, the selector and the grid all take
    // actions or datasets from it.
    CDSell = new TCDSell(*this);
    buildToolBar();
    CDSell->actHistory->bind(ui->Button1);
    cboSellClass->setListSource(CDSell->cdsSellClass, QStringLiteral("SELLCLASSCODE"),
                                QStringLiteral("CNAME"));
    cboSellClass->setMovesCursor(true);
    cboSellClass->setMinimumWidth(200);
    connect(cboSellClass, &DBLookupComboBox::Click, this, &TUISell::cboSellClassClick);
    QELDBGrid1->setDataSet(CDSell->cdsSell, QStringLiteral("SELLCODE;CNAME;ENAME;AMOUNT;PRICE;"
                                                           "TOTALAMOUNT;CHANGETIME"));
    QELDBGrid1->setColumnWidths({110, 245, 237, 150, 150, 150, 170});
    // Column numbers count from 0 in the field list above: 3 is AMOUNT, 4 is PRICE and 5 is
    // TOTALAMOUNT. Reordering that list means changing these numbers and the widths too.
    QELDBGrid1->setItemDelegateForColumn(3, new QuantityColumnDelegate(QELDBGrid1, false));
    QELDBGrid1->setItemDelegateForColumn(4, new QuantityColumnDelegate(QELDBGrid1, true));
    QELDBGrid1->setItemDelegateForColumn(5, new QuantityColumnDelegate(QELDBGrid1, false));
}

void TUISell::buildToolBar() {
    QToolBar& bar = *ui->ToolBar1;
    constexpr int kButtonWidth = 83;
    const auto add = [&bar](QAction* action, const char* buttonName) {
        addActionButton(bar, action, buttonName)->setMinimumWidth(kButtonWidth);
    };
    add(CDSell->actAdd, "ToolButton1");
    add(CDSell->actOldAdd, "ToolButton2");
    bar.addSeparator();
    add(CDSell->actModifiy, "ToolButton3");
    add(CDSell->actDel, "ToolButton4");
    bar.addSeparator();
    add(CDSell->actRetrieve, "ToolButton5");
    bar.addSeparator();
    QToolButton* const closeButton = addPlainButton(bar, "ToolButton7", CDSell->actClose->text());
    closeButton->setAutoRaise(true);
    closeButton->setMinimumWidth(kButtonWidth);
    connect(closeButton, &QToolButton::clicked, this, &TUISell::ToolButton7Click);
}

void TUISell::FormShow() {
    const QDate today = QDate::currentDate();
    dtBeginDate->setDate(today.addDays(-30));
    dtEndDate->setDate(today);
    // The retrieve runs before the selector is put on its first entry, and the filter then takes
    // the key the selector holds.
    CDSell->actRetrieve->execute();
    cboSellClass->SetFirst();
    CDSell->FilterByClass(cboSellClass->KeyValue());
}

void TUISell::cboSellClassClick() {
    // With the class list closed or empty there is no class to filter by, so the current filter
    // stays.
    if (CDSell->cdsSellClass->Active() && CDSell->cdsSellClass->RecordCount() > 0)
        CDSell->FilterByClass(cboSellClass->KeyValue());
}

void TUISell::SnapInContextChange(TQELCSnapIn* sender) {
    CDSell->QELContext.SetAsString(sender->Context());
}

void TUISell::ToolButton7Click() {
    // WA_DeleteOnClose is set, so an accepted close also deletes this screen; nothing may use it
    // afterwards.
    close();
}

} // namespace qel::merchstock

/*
 * Runs the screen that searches orders by show, order code or channel and reassigns the chosen
 * one. Opening waits until the widget was shown and a context with a node code has arrived; then
 * the show search comes first, the reference lists next and the order query last. The query fills
 * cdsOrder, from which FillTree rebuilds the tree. Choosing a tree row stores its order code and
 * moves cdsOrder to that record, on which the modification dialog then works. Both the search
 * combos here and that dialog narrow the same channel lists in the data module, so the filters are
 * restored after the dialog.
 */
#include "Uuiupdateorder.h"

#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "fieldbinding.h"
#include "privileges/usysprivilegebase.h"
#include "Ucdupdateorder.h"
#include "ui/actionlist.h"
#include "ui/dblookupcombobox.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"
#include "ui/uiseams.h"
#include "ui_Uuiupdateorder.h"
#include "Uuisearchproductinuporderorder.h"
#include "Uuiupdateorderprop.h"
#include "Uupdateordercommon.h"

#include <QHeaderView>
#include <QTimer>

namespace qel::ordersource {

TUIUpdateOrder::TUIUpdateOrder(QWidget* parent)
    : QWidget(parent), SnapIn(new TQELCSnapIn(this)), ActionList1(new ActionList(this)),
      actSelectOrder(
          ActionList1->add(QStringLiteral("actSelectOrder"), QStringLiteral("查询订单"))),
      actUpdateClientOrder(
          ActionList1->add(QStringLiteral("actUpdateClientOrder"), QStringLiteral("修改订单"))),
      actSelectProduct(
          ActionList1->add(QStringLiteral("actSelectProduct"), QStringLiteral("查询演出"))),
      Privileges(std::make_unique<TSPSystemPri>()), m_tree(new TOrderTreeModel(this)),
      ui(std::make_unique<Ui::TUIUpdateOrder>()) {
    ui->setupUi(this);
    SnapIn->setObjectName(QStringLiteral("SnapIn"));
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    setAttribute(Qt::WA_DeleteOnClose); // closing the screen frees it
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this, &TUIUpdateOrder::SnapInContextChange);
    FormCreate();
    // The flag is set before the call because openWhenReady does nothing on a screen not yet
    // shown. If the context is still missing, SnapInContextChange brings the next attempt.
    loadOnFirstShow(*this, [this] {
        m_shown = true;
        openWhenReady();
    });
}

TUIUpdateOrder::~TUIUpdateOrder() = default;

void TUIUpdateOrder::FormCreate() {
    // The data module comes first: the search dialog keeps a reference to it, and the combos below
    // are bound to its datasets. Both objects are children of this widget and are freed with it.
    CDUpdateOrder = new TCDUpdateOrder(this);
    UISearchProductInUporderOrder = new TUISearchProductInUporderOrder(*CDUpdateOrder, this);
    ClientDataSet* condition = CDUpdateOrder->cdsCondtion1;

    ui->DBCB_Channel->setListSource(CDUpdateOrder->cdsChannel, QStringLiteral("CHANNEL_CODE"),
                                    QStringLiteral("CHANNEL_NAME"));
    ui->DBCB_ChannelCom->setListSource(CDUpdateOrder->cdsChannelCom,
                                       QStringLiteral("CHANNEL_COM_CODE"),
                                       QStringLiteral("CHANNEL_COM_NAME"));
    ui->DBCB_ChannelMen->setListSource(CDUpdateOrder->cdsChannelMen, QStringLiteral("ID"),
                                       QStringLiteral("NAME"));
    bindLookupField(ui->DBCB_Channel, condition, QStringLiteral("CHANNEL_CODE"),
                    [this](const QString& key) { ChannelChosen(key); });
    bindLookupField(ui->DBCB_ChannelCom, condition, QStringLiteral("CHANNEL_COM_CODE"),
                    [this](const QString& key) { ChannelComChosen(key); });
    bindLookupField(ui->DBCB_ChannelMen, condition, QStringLiteral("ID"));

    QTreeView* tree = ui->vstSearchResult;
    tree->setModel(m_tree);
    tree->setItemDelegate(new TRadioButtonDelegate(tree));
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    // A column whose ColumnWidth is zero or less keeps the header's default size.
    for (int column = 0; column < kOrderTreeColumns; ++column)
        if (const int width = TOrderTreeModel::ColumnWidth(column); width > 0)
            header->resizeSection(column, width);
    // Set after the loop so that 48 replaces whatever width the loop gave column 0.
    header->resizeSection(0, 48);
    connect(header, &QHeaderView::sectionClicked, this,
            &TUIUpdateOrder::vstSearchResultHeaderClick);
    connect(m_tree, &TOrderTreeModel::OrderChosen, this, &TUIUpdateOrder::vstSearchResultChecked);
    connect(tree, &QAbstractItemView::doubleClicked, this,
            &TUIUpdateOrder::vstSearchResultDblClick);

    actSelectOrder->setOnExecute([this](Action&) { actSelectOrderExecute(); });
    actSelectProduct->setOnExecute([this](Action&) { actSelectProductExecute(); });
    actUpdateClientOrder->setOnExecute([this](Action&) { actUpdateClientOrderExecute(); });
    actUpdateClientOrder->setOnUpdate([this](Action& a) {
        const ClientDataSet& orders = *CDUpdateOrder->cdsOrder;
        // The missing privilege is tested first, so a user without it is told that reason even
        // when no order is chosen. The other branch needs both a chosen code and an open,
        // non-empty cdsOrder.
        if (!Privileges->UpdateOrderClient())
            a.setEnabledOr(false, QStringLiteral("没有修改订单来源的权限"));
        else
            a.setEnabledOr(!m_chosenOrderCode.isEmpty() && orders.Active() &&
                               orders.RecordCount() > 0,
                           QStringLiteral("没有选中订单"));
    });
    actSelectOrder->bind(ui->Button1);
    actUpdateClientOrder->bind(ui->bnSetting);
    actSelectProduct->bind(ui->Button2);
    connect(ui->Button3, &QPushButton::clicked, this, &TUIUpdateOrder::Button3Click);
    connect(ui->etOrder, &QLineEdit::returnPressed, this, [this] { actSelectOrder->execute(); });
    ActionList1->updateAll();
}

void TUIUpdateOrder::SnapInContextChange(TQELCSnapIn* sender) {
    CDUpdateOrder->QELContext.SetAsString(sender->Context());
    // An open screen keeps its orders and choices; just the privileges are read anew for the
    // changed context, and the actions are updated to match them.
    if (m_opened) {
        runShowingErrors([this] {
            Privileges->InitialGetPrivileges(CDUpdateOrder->QELContext.AsString(),
                                             QStringLiteral("3"));
        });
        ActionList1->updateAll();
        return;
    }
    // The host may hand the context over while showing the screen: open afterwards.
    QTimer::singleShot(0, this, &TUIUpdateOrder::openWhenReady);
}

// Runs once the screen has been shown and has a context, whichever came last.
void TUIUpdateOrder::openWhenReady() {
    // Called from both the first show and each context change before opening, so whichever comes
    // too early returns here without effect.
    if (m_opened || !m_shown || CDUpdateOrder->QELContext.NodeCode.isEmpty())
        return;
    // Set before FormShow, which runs a modal dialog: a queued call arriving while that dialog is
    // open would otherwise open the screen a second time.
    m_opened = true;
    FormShow();
}

void TUIUpdateOrder::FormShow() {
    runShowingErrors([this] {
        Privileges->InitialGetPrivileges(CDUpdateOrder->QELContext.AsString(), QStringLiteral("3"));
    });
    // Cancelling the show search closes the screen. WA_DeleteOnClose then has the widget deleted,
    // so nothing more may be loaded after close().
    if (!actSelectProductExecute()) {
        close();
        return;
    }
    // The four loads share one block: an error in one skips those after it.
    runShowingErrors([this] {
        HourglassCursor wait;
        CDUpdateOrder->GetChannel();
        CDUpdateOrder->GetChannelComManData();
        CDUpdateOrder->GetSalesMen();
        CDUpdateOrder->GetChannelCom();
    });
    actSelectOrder->execute();
}

// The result turns true as the last step of the block, so a cancelled dialog or an error on the
// way yields false. An accepted dialog counts as chosen even if its result list was empty; the
// show name is then blank, and actSelectOrderExecute asks for a show or an order code.
bool TUIUpdateOrder::actSelectProductExecute() {
    bool chosen = false;
    runShowingErrors([&] {
        if (UISearchProductInUporderOrder->ShowCustomModal() != QDialog::Accepted)
            return;
        ui->etProductName->setText(UISearchProductInUporderOrder->SelectedProductName());
        CDUpdateOrder->SetSelectedProductCode(UISearchProductInUporderOrder->SelectedProductCode());
        chosen = true;
    });
    return chosen;
}

TOrderSearch TUIUpdateOrder::SearchInput() const {
    TOrderSearch search;
    search.OrderFromIndex = ui->cbOrderFrom->currentIndex();
    search.OrderCode = ui->etOrder->text().trimmed();
    search.ChannelCode = ui->DBCB_Channel->KeyValue().trimmed();
    search.ChannelComCode = ui->DBCB_ChannelCom->KeyValue().trimmed();
    search.ChannelManId = ui->DBCB_ChannelMen->KeyValue().trimmed();
    return search;
}

void TUIUpdateOrder::actSelectOrderExecute() {
    // One of the two is enough: a show without an order code, or an order code without a show.
    if (ui->etProductName->text().isEmpty() && ui->etOrder->text().trimmed().isEmpty()) {
        ShowPromptMessage(QStringLiteral("请选择演出或输入订单编号！"), texts::kHintTitle);
        return;
    }
    // The tree is about to be refilled with nothing chosen, so the stored code must go too;
    // otherwise the modify action could stay enabled for an order no longer marked.
    m_chosenOrderCode.clear();
    runShowingErrors([this] {
        HourglassCursor wait;
        CDUpdateOrder->GetOrder(SearchInput());
    });
    FillTree();
}

// The tree shows cdsOrder anew, none chosen, in the order of the sort column if any.
void TUIUpdateOrder::FillTree() {
    CDUpdateOrder->InitVST_Perform(*m_tree, *CDUpdateOrder->cdsOrder);
    // InitVST_Perform puts the rows in dataset order, so a sort picked earlier has to be applied
    // again. The initial -1 means that no column was picked.
    if (m_sortColumn >= 0)
        m_tree->sort(m_sortColumn, m_sortOrder);
    // A column grows to show its longest text whole; it never shrinks.
    QAbstractItemView* view = ui->vstSearchResult;
    QHeaderView* header = ui->vstSearchResult->header();
    // Starts at 1, which leaves column 0 at its set width.
    for (int column = 1; column < kOrderTreeColumns; ++column)
        if (const int wanted = view->sizeHintForColumn(column);
            wanted > header->sectionSize(column))
            header->resizeSection(column, wanted);
    ActionList1->updateAll();
}

void TUIUpdateOrder::vstSearchResultChecked(int row) {
    // The row must exist in the model, as the returned pointer is used unchecked. The dataset is
    // positioned by order code and not by row number, because a sorted tree no longer lines up
    // with the dataset's records.
    m_chosenOrderCode = m_tree->Order(row)->OrderCode;
    CDUpdateOrder->cdsOrder->Locate(QStringLiteral("ORDERCODE"), m_chosenOrderCode);
    ActionList1->updateAll();
}

void TUIUpdateOrder::vstSearchResultDblClick(const QModelIndex& index) {
    // The row is chosen before the action runs, because the action edits the chosen order. A click
    // outside the rows keeps the current choice.
    if (index.isValid())
        m_tree->SetCheckedRow(index.row());
    actUpdateClientOrder->execute();
}

void TUIUpdateOrder::vstSearchResultHeaderClick(int column) {
    QHeaderView* header = ui->vstSearchResult->header();
    if (column > kOrderTreeColumns - 1) {
        m_sortColumn = -1;
        header->setSortIndicatorShown(false);
        return;
    }
    // A new column starts ascending and a repeated click reverses it: clicking columns 3, 3, 5
    // gives 3 ascending, 3 descending, 5 ascending.
    if (column != m_sortColumn) {
        m_sortColumn = column;
        m_sortOrder = Qt::AscendingOrder;
    } else {
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    header->setSortIndicatorShown(true);
    header->setSortIndicator(m_sortColumn, m_sortOrder);
    m_tree->sort(m_sortColumn, m_sortOrder);
}

void TUIUpdateOrder::actUpdateClientOrderExecute() {
    runShowingErrors([this] {
        TUIUpdateOrderProp dialog(*CDUpdateOrder, this);
        // This number came with the last order query. It turns away orders known to be changed
        // already, while the dialog asks the server again before it stores anything.
        if (CDUpdateOrder->cdsOrder->FieldByName(QStringLiteral("UpdateNo")).AsInteger() != 0) {
            ShowPromptMessage(texts::kOrderChangedBefore, texts::kHintTitle);
            return;
        }
        centreOnScreen(dialog);
        runModal(dialog);
        // Done whether the dialog was confirmed or cancelled: it may have narrowed the shared
        // lists, and the rebuilt tree has no chosen row, so the stored code is emptied along with
        // it.
        m_chosenOrderCode.clear();
        RestoreChannelFilters();
        FillTree();
    });
}

void TUIUpdateOrder::ChannelChosen(const QString& channelCode) {
    ClientDataSet& condition = *CDUpdateOrder->cdsCondtion1;
    // Company and representative hang on the channel, so both keys are emptied before the lists
    // change. The representatives stay unlisted until a company of the new channel is chosen.
    setRecordField(condition, QStringLiteral("CHANNEL_COM_CODE"), QString());
    setRecordField(condition, QStringLiteral("ID"), QString());
    CDUpdateOrder->FilterChannelCom(channelCode);
    CDUpdateOrder->FilterChannelMen(QString());
}

void TUIUpdateOrder::ChannelComChosen(const QString& channelComCode) {
    setRecordField(*CDUpdateOrder->cdsCondtion1, QStringLiteral("ID"), QString());
    CDUpdateOrder->FilterChannelMen(channelComCode);
}

// The modification dialog narrows the shared lists to its own choices; the search
// combos list what their own choices allow again.
void TUIUpdateOrder::RestoreChannelFilters() {
    // The filters are derived from the keys in cdsCondtion1, which belong to this screen's combos;
    // the dialog sets its own combos without writing to that record.
    ClientDataSet& condition = *CDUpdateOrder->cdsCondtion1;
    CDUpdateOrder->FilterChannelCom(
        condition.FieldByName(QStringLiteral("CHANNEL_CODE")).AsString().trimmed());
    CDUpdateOrder->FilterChannelMen(
        condition.FieldByName(QStringLiteral("CHANNEL_COM_CODE")).AsString().trimmed());
}

// The chosen show is held in three places, the name field, the search dialog and the data module,
// and all three are emptied together so that no later query uses a show that is not displayed. The
// listed orders and the order source combo stay as they are.
void TUIUpdateOrder::Button3Click() {
    ui->etProductName->clear();
    UISearchProductInUporderOrder->ClearSelectedProduct();
    CDUpdateOrder->SetSelectedProductCode(QString());
    ui->etOrder->clear();
    for (const char* name : {"CHANNEL_CODE", "CHANNEL_COM_CODE", "SALESMANID", "ID"})
        setRecordField(*CDUpdateOrder->cdsCondtion1, QLatin1String(name), QString());
}

} // namespace qel::ordersource

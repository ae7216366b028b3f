#include "Uuisearchproductinorderhandler.h"
#include "ui_Uuisearchproductinorderhandler.h"

#include "core/errors.h"
#include "core/inifile.h"
#include "core/programfolder.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "ui/actionlist.h"
#include "ui/errorfunnel.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/uiseams.h"

#include <QHeaderView>
#include <QSignalBlocker>

namespace qel::orderdesk {

namespace {

// The values are used as column numbers of vstProducts, so they must follow the column order of
// the form.
enum Column { colCheck, colName, colHappenTime, colPlace };
constexpr int kCodeRole = Qt::UserRole;
// Keeps the real date and time beside the displayed text, so sorting does not depend on the
// display format.
constexpr int kTimeRole = Qt::UserRole + 1;
constexpr int kDaysBack = 15;
constexpr int kDaysAhead = 60;

// A result row: sorts by text without regard to case, the performance time by time.
class ProductNode : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The tree widget calls this when it sorts. The displayed time stops at the minute, while the
    // stored value also orders rows that differ only in seconds. A row outside a tree compares by
    // name.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : colName;
        if (column == colHappenTime)
            return data(colHappenTime, kTimeRole).toDateTime() <
                   other.data(colHappenTime, kTimeRole).toDateTime();
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

// An empty result is allowed: ResetConditions then stays on the first place.
QString configuredPlaceCode() {
    return IniFile(clientConfigPath())
        .readString(QLatin1String(kOrderDeskConfigSection), QLatin1String(kDefaultPlaceKey))
        .trimmed();
}

} // namespace

TUIOrderHandlerSearchProduct::TUIOrderHandlerSearchProduct(QWidget* parent)
    : QDialog(parent), m_actions(new ActionList(this)),
      ui(std::make_unique<Ui::TUIOrderHandlerSearchProduct>()) {
    ui->setupUi(this);
    act_OK = m_actions->add(QStringLiteral("act_OK"), QStringLiteral("确定(&O)"));
    act_Cancel = m_actions->add(QStringLiteral("act_Cancel"), QStringLiteral("取消(&C)"));
    act_OK->setOnUpdate([this](Action& a) { a.setEnabled(CheckedCount() > 0); });
    act_OK->setOnExecute([this](Action&) { accept(); });
    act_Cancel->setOnExecute([this](Action&) { reject(); });
    act_OK->bind(ui->bnOK);
    act_Cancel->bind(ui->bnCancel);

    ui->vstProducts->setColumnWidth(colCheck, 50);
    ui->vstProducts->setColumnWidth(colName, 350);
    ui->vstProducts->setColumnWidth(colHappenTime, 150);
    ui->vstProducts->setColumnWidth(colPlace, 220);
    ui->vstProducts->header()->setStretchLastSection(false);
    ui->vstProducts->header()->setSectionsClickable(true);
    connect(ui->vstProducts->header(), &QHeaderView::sectionClicked, this,
            &TUIOrderHandlerSearchProduct::HeaderClick);
    // Ticking a row emits itemChanged, so the OK button follows the number of ticked rows at once.
    connect(ui->vstProducts, &QTreeWidget::itemChanged, m_actions, &ActionList::updateAll);

    connect(ui->bnSearch, &QPushButton::clicked, this,
            &TUIOrderHandlerSearchProduct::bnSearchClick);
    connect(ui->bnSelectAll, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    connect(ui->bnSelectNone, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
    connect(ui->bnReset, &QPushButton::clicked, this, &TUIOrderHandlerSearchProduct::bnResetClick);
    m_actions->updateAll();
}

int TUIOrderHandlerSearchProduct::ShowCustomModal() {
    FormShow();
    return runModal(*this);
}

// The order counts: ResetConditions picks indexes from the loaded lists and the default place, and
// SearchProducts reads the controls it has set. Nothing is caught here, so an error in the first
// search leaves through ShowCustomModal before the dialog opens, unlike one raised by the search
// button.
void TUIOrderHandlerSearchProduct::FormShow() {
    {
        const HourglassCursor wait;
        m_classes = odrHDataProvider().GetProductClass();
        m_places = odrHDataProvider().GetPlace();
    }
    ui->cbProductClass->clear();
    for (const TProductClassItem& item : m_classes)
        ui->cbProductClass->addItem(item.Name);
    ui->cbPlace->clear();
    for (const TPlaceItem& item : m_places)
        ui->cbPlace->addItem(item.Name);
    m_defaultPlaceCode = configuredPlaceCode();
    ResetConditions();
    SearchProducts();
}

// Sets the inputs only; result rows and their ticks stay until the next search.
void TUIOrderHandlerSearchProduct::ResetConditions() {
    const QDate today = QDate::currentDate();
    // With today at 20 March the range runs from 5 March to 19 May.
    ui->dtpBeginTime->setDate(today.addDays(-kDaysBack));
    ui->dtpEndTime->setDate(today.addDays(kDaysAhead));
    ui->cbProductClass->setCurrentIndex(m_classes.isEmpty() ? -1 : 0);
    int place = m_places.isEmpty() ? -1 : 0;
    // Index 0 is already the default, so the loop starts at 1. A configured code that matches no
    // place leaves that default, and with several matches the last one wins.
    for (int i = 1; i < m_places.size() && !m_defaultPlaceCode.isEmpty(); ++i)
        if (m_places[i].Code == m_defaultPlaceCode)
            place = i;
    ui->cbPlace->setCurrentIndex(place);
    ui->edt_productname->clear();
}

void TUIOrderHandlerSearchProduct::bnResetClick() {
    ResetConditions();
}

void TUIOrderHandlerSearchProduct::bnSearchClick() {
    runShowingErrors([&] { SearchProducts(); });
}

void TUIOrderHandlerSearchProduct::SearchProducts() {
    const int classIndex = ui->cbProductClass->currentIndex();
    const int placeIndex = ui->cbPlace->currentIndex();
    // Without a valid selection the provider receives an empty code; the place below is handled
    // alike.
    const QString classCode =
        classIndex >= 0 && classIndex < m_classes.size() ? m_classes[classIndex].Code : QString();
    const QString placeCode =
        placeIndex >= 0 && placeIndex < m_places.size() ? m_places[placeIndex].Code : QString();
    // Both ends at midnight: shows later on the end day are not found.
    const QDateTime begin(ui->dtpBeginTime->date(), QTime(0, 0));
    const QDateTime end(ui->dtpEndTime->date(), QTime(0, 0));

    const HourglassCursor wait;
    TodrHDataProvider& provider = odrHDataProvider();
    // The call must come before the data set is read, since the rows below are built from the
    // provider's ProductDataSet.
    provider.SearchProduct(placeCode, classCode, begin, end, ui->edt_productname->text().trimmed());
    ClientDataSet& products = provider.ProductDataSet();

    // The rows belong to the tree from their creation, so each text or check state set on them
    // would emit itemChanged and run updateAll. One call at the end replaces all of those.
    const QSignalBlocker block(ui->vstProducts);
    ui->vstProducts->clear();
    for (products.First(); !products.Eof(); products.Next()) {
        const QDateTime happen = products.FieldByName(QStringLiteral("HAPPENTIME")).AsDateTime();
        auto* node = new ProductNode(ui->vstProducts);
        node->setFlags((node->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
        // Qt draws the box only once a check state has been set; the checkable flag alone does not
        // show it.
        node->setCheckState(colCheck, Qt::Unchecked);
        node->setData(colCheck, kCodeRole,
                      products.FieldByName(QStringLiteral("PRODUCTCODE")).AsString());
        node->setText(colName, products.FieldByName(QStringLiteral("CNAME")).AsString());
        node->setText(colHappenTime, happen.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        node->setData(colHappenTime, kTimeRole, happen);
        node->setText(colPlace, products.FieldByName(QStringLiteral("PLACENAME")).AsString());
    }
    // A negative column, as HeaderClick sets for the check column, leaves the rows in the order of
    // the data set.
    if (m_sortColumn >= 0)
        ui->vstProducts->sortItems(m_sortColumn, m_sortOrder);
    m_actions->updateAll();
}

void TUIOrderHandlerSearchProduct::SetAllChecked(bool checked) {
    {
        // updateAll counts the ticks over all rows, so letting each changed row trigger it would
        // make the work grow with the square of the row count.
        const QSignalBlocker block(ui->vstProducts);
        for (int i = 0; i < ui->vstProducts->topLevelItemCount(); ++i)
            ui->vstProducts->topLevelItem(i)->setCheckState(colCheck,
                                                            checked ? Qt::Checked : Qt::Unchecked);
    }
    ui->vstProducts->viewport()->update();
    m_actions->updateAll();
}

// The first click on a column sorts ascending and further clicks on it alternate. The check column
// cancels the sorting: rows stay where they are now, and the next search shows them in data set
// order.
void TUIOrderHandlerSearchProduct::HeaderClick(int column) {
    QHeaderView* header = ui->vstProducts->header();
    if (column == colCheck || column < 0) {
        m_sortColumn = -1;
        header->setSortIndicatorShown(false);
        return;
    }
    // Must be worked out before m_sortColumn is overwritten, because it asks whether the same
    // column was clicked last time.
    m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder;
    m_sortColumn = column;
    header->setSortIndicatorShown(true);
    ui->vstProducts->sortItems(column, m_sortOrder);
}

int TUIOrderHandlerSearchProduct::CheckedCount() const {
    int count = 0;
    for (int i = 0; i < ui->vstProducts->topLevelItemCount(); ++i)
        count += ui->vstProducts->topLevelItem(i)->checkState(colCheck) == Qt::Checked ? 1 : 0;
    return count;
}

// Collects the ticked rows in the order shown. Rows named X and Y give the names "X;Y;" with a
// closing semicolon, while the codes have commas only between them. Without ticks both texts are
// empty.
TSelectedProducts TUIOrderHandlerSearchProduct::GetSelectedProducts() const {
    QStringList codes;
    QString names;
    for (int i = 0; i < ui->vstProducts->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* node = ui->vstProducts->topLevelItem(i);
        if (node->checkState(colCheck) != Qt::Checked)
            continue;
        // Applied to each code before joining; applied to the joined text it would turn the whole
        // list into a single literal.
        codes << sqlLiteral(node->data(colCheck, kCodeRole).toString());
        names += node->text(colName) + QLatin1Char(';');
    }
    return {codes.join(QLatin1Char(',')), names};
}

TUIOrderHandlerSearchProduct::~TUIOrderHandlerSearchProduct() = default;

} // namespace qel::orderdesk

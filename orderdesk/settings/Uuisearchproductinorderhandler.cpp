#include "Uuisearchproductinorderhandler.h"

#include "core/errors.h"
#include "core/inifile.h"
#include "core/programfolder.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "ui/actionlist.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/uiseams.h"

#include <QHeaderView>
#include <QSignalBlocker>

namespace qel::orderdesk {

namespace {

enum Column { colCheck, colName, colHappenTime, colPlace };
constexpr int kCodeRole = Qt::UserRole;
constexpr int kTimeRole = Qt::UserRole + 1;
constexpr int kDaysBack = 15;
constexpr int kDaysAhead = 60;

// A result row: sorts by text without regard to case, the performance time by time.
class ProductNode : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : colName;
        if (column == colHappenTime)
            return data(colHappenTime, kTimeRole).toDateTime() <
                   other.data(colHappenTime, kTimeRole).toDateTime();
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

QString configuredPlaceCode() {
    return IniFile(clientConfigPath())
        .readString(QLatin1String(kOrderDeskConfigSection), QLatin1String(kDefaultPlaceKey))
        .trimmed();
}

} // namespace

TUIOrderHandlerSearchProduct::TUIOrderHandlerSearchProduct(QWidget* parent)
    : QDialog(parent), m_actions(new ActionList(this)) {
    setupUi(this);
    act_OK = m_actions->add(QStringLiteral("act_OK"), QStringLiteral("确定(&O)"));
    act_Cancel = m_actions->add(QStringLiteral("act_Cancel"), QStringLiteral("取消(&C)"));
    act_OK->setOnUpdate([this](Action& a) { a.setEnabled(CheckedCount() > 0); });
    act_OK->setOnExecute([this](Action&) { accept(); });
    act_Cancel->setOnExecute([this](Action&) { reject(); });
    act_OK->bind(bnOK);
    act_Cancel->bind(bnCancel);

    vstProducts->setColumnWidth(colCheck, 50);
    vstProducts->setColumnWidth(colName, 350);
    vstProducts->setColumnWidth(colHappenTime, 150);
    vstProducts->setColumnWidth(colPlace, 220);
    vstProducts->header()->setStretchLastSection(false);
    vstProducts->header()->setSectionsClickable(true);
    connect(vstProducts->header(), &QHeaderView::sectionClicked, this,
            &TUIOrderHandlerSearchProduct::HeaderClick);
    connect(vstProducts, &QTreeWidget::itemChanged, m_actions, &ActionList::updateAll);

    connect(bnSearch, &QPushButton::clicked, this, &TUIOrderHandlerSearchProduct::bnSearchClick);
    connect(bnSelectAll, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    connect(bnSelectNone, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
    connect(bnReset, &QPushButton::clicked, this, &TUIOrderHandlerSearchProduct::bnResetClick);
    m_actions->updateAll();
}

int TUIOrderHandlerSearchProduct::ShowCustomModal() {
    FormShow();
    return runModal(*this);
}

void TUIOrderHandlerSearchProduct::FormShow() {
    {
        const HourglassCursor wait;
        m_classes = odrHDataProvider().GetProductClass();
        m_places = odrHDataProvider().GetPlace();
    }
    cbProductClass->clear();
    for (const TProductClassItem& item : m_classes)
        cbProductClass->addItem(item.Name);
    cbPlace->clear();
    for (const TPlaceItem& item : m_places)
        cbPlace->addItem(item.Name);
    m_defaultPlaceCode = configuredPlaceCode();
    ResetConditions();
    SearchProducts();
}

void TUIOrderHandlerSearchProduct::ResetConditions() {
    const QDate today = QDate::currentDate();
    dtpBeginTime->setDate(today.addDays(-kDaysBack));
    dtpEndTime->setDate(today.addDays(kDaysAhead));
    cbProductClass->setCurrentIndex(m_classes.isEmpty() ? -1 : 0);
    int place = m_places.isEmpty() ? -1 : 0;
    for (int i = 1; i < m_places.size() && !m_defaultPlaceCode.isEmpty(); ++i)
        if (m_places[i].Code == m_defaultPlaceCode)
            place = i;
    cbPlace->setCurrentIndex(place);
    edt_productname->clear();
}

void TUIOrderHandlerSearchProduct::bnResetClick() {
    ResetConditions();
}

void TUIOrderHandlerSearchProduct::bnSearchClick() {
    try {
        SearchProducts();
    } catch (const Error& e) {
        ShowErrorMessage(e.message(), texts::kErrorTitle);
    }
}

void TUIOrderHandlerSearchProduct::SearchProducts() {
    const int classIndex = cbProductClass->currentIndex();
    const int placeIndex = cbPlace->currentIndex();
    const QString classCode =
        classIndex >= 0 && classIndex < m_classes.size() ? m_classes[classIndex].Code : QString();
    const QString placeCode =
        placeIndex >= 0 && placeIndex < m_places.size() ? m_places[placeIndex].Code : QString();
    // Both ends at midnight: shows later on the end day are not found.
    const QDateTime begin(dtpBeginTime->date(), QTime(0, 0));
    const QDateTime end(dtpEndTime->date(), QTime(0, 0));

    const HourglassCursor wait;
    TodrHDataProvider& provider = odrHDataProvider();
    provider.SearchProduct(placeCode, classCode, begin, end, edt_productname->text().trimmed());
    ClientDataSet& products = provider.ProductDataSet();

    const QSignalBlocker block(vstProducts);
    vstProducts->clear();
    for (products.First(); !products.Eof(); products.Next()) {
        const QDateTime happen = products.FieldByName(QStringLiteral("HAPPENTIME")).AsDateTime();
        auto* node = new ProductNode(vstProducts);
        node->setFlags((node->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
        node->setCheckState(colCheck, Qt::Unchecked);
        node->setData(colCheck, kCodeRole,
                      products.FieldByName(QStringLiteral("PRODUCTCODE")).AsString());
        node->setText(colName, products.FieldByName(QStringLiteral("CNAME")).AsString());
        node->setText(colHappenTime, happen.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        node->setData(colHappenTime, kTimeRole, happen);
        node->setText(colPlace, products.FieldByName(QStringLiteral("PLACENAME")).AsString());
    }
    if (m_sortColumn >= 0)
        vstProducts->sortItems(m_sortColumn, m_sortOrder);
    m_actions->updateAll();
}

void TUIOrderHandlerSearchProduct::SetAllChecked(bool checked) {
    {
        const QSignalBlocker block(vstProducts);
        for (int i = 0; i < vstProducts->topLevelItemCount(); ++i)
            vstProducts->topLevelItem(i)->setCheckState(colCheck,
                                                        checked ? Qt::Checked : Qt::Unchecked);
    }
    vstProducts->viewport()->update();
    m_actions->updateAll();
}

void TUIOrderHandlerSearchProduct::HeaderClick(int column) {
    QHeaderView* header = vstProducts->header();
    if (column == colCheck || column < 0) {
        m_sortColumn = -1;
        header->setSortIndicatorShown(false);
        return;
    }
    m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder;
    m_sortColumn = column;
    header->setSortIndicatorShown(true);
    vstProducts->sortItems(column, m_sortOrder);
}

int TUIOrderHandlerSearchProduct::CheckedCount() const {
    int count = 0;
    for (int i = 0; i < vstProducts->topLevelItemCount(); ++i)
        count += vstProducts->topLevelItem(i)->checkState(colCheck) == Qt::Checked ? 1 : 0;
    return count;
}

TSelectedProducts TUIOrderHandlerSearchProduct::GetSelectedProducts() const {
    QStringList codes;
    QString names;
    for (int i = 0; i < vstProducts->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* node = vstProducts->topLevelItem(i);
        if (node->checkState(colCheck) != Qt::Checked)
            continue;
        codes << sqlLiteral(node->data(colCheck, kCodeRole).toString());
        names += node->text(colName) + QLatin1Char(';');
    }
    return {codes.join(QLatin1Char(',')), names};
}

} // namespace qel::orderdesk

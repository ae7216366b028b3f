/*
 * Queries the performances a login may report on, lists them with check boxes and hands back the
 * codes of the chosen ones. ShowSearchData runs the statement of productSql, rebuilds the list and
 * the place choices from the packet, and leaves it to applyFilters to hide rows. Filtering changes
 * visibility alone, so the check marks sit on the list items until the next ShowSearchData
 * replaces them. The context, held by pointer, and the filter kind are read when the search runs,
 * so both have to be set before it.
 */
#include "searchproductbox.h"

#include "core/context.h"
#include "core/datetimetext.h"
#include "core/sqltext.h"
#include "pipe/dbpipe.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qel {

namespace {
// Column indexes of m_list, in the order of the constructor's header labels; a change of order has
// to be made in both places.
enum Column { NameColumn, TimeColumn, PlaceColumn, CodeColumn };
// Item role for the place code behind the shown place name, so that venues sharing a name are
// still told apart by the filter.
constexpr int kPlaceRole = Qt::UserRole + 1;
} // namespace

TSearchProductBox::TSearchProductBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SearchProductBox"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("etProductName"));
    m_name->setPlaceholderText(QStringLiteral("演出名称"));
    m_place = new QComboBox(this);
    m_place->setObjectName(QStringLiteral("cboPlace"));
    // Wide enough for every venue's name, whichever is chosen.
    m_place->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_selectAll = new QPushButton(QStringLiteral("全选"), this);
    m_selectAll->setObjectName(QStringLiteral("btnSelectAll"));
    m_selectNone = new QPushButton(QStringLiteral("全不选"), this);
    m_selectNone->setObjectName(QStringLiteral("btnNotSelectAll"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvProduct"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("演出名称"), QStringLiteral("演出时间"),
                             QStringLiteral("演出场所"), QStringLiteral("演出编号")});
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the call for all sections, which would otherwise set this column back to its
    // contents' width. The name column takes the room the other three leave.
    m_list->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("演出名称："), this));
    bar->addWidget(m_name, 1);
    bar->addWidget(new QLabel(QStringLiteral("演出场所："), this));
    bar->addWidget(m_place);
    bar->addWidget(m_selectAll);
    bar->addWidget(m_selectNone);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(m_list, 1);

    // Both filters work on the rows already fetched; no new query is run.
    connect(m_name, &QLineEdit::textChanged, this, &TSearchProductBox::applyFilters);
    connect(m_place, &QComboBox::currentIndexChanged, this, &TSearchProductBox::applyFilters);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(m_selectNone, &QPushButton::clicked, this, [this] { SelectAll(false); });
}

// Rows get their check boxes in ShowSearchData, while SelectedProductCodes switches between check
// marks and selected rows at once, so this belongs before the search.
void TSearchProductBox::SetShowSelectCheck(bool show) {
    m_checks = show;
}
void TSearchProductBox::SetShowSelectAllButton(bool show) {
    m_selectAll->setVisible(show);
}
void TSearchProductBox::SetShowNotSelectAllButton(bool show) {
    m_selectNone->setVisible(show);
}
// Only the visibility changes: a place that is already chosen goes on filtering.
void TSearchProductBox::SetCanSelectPlace(bool can) {
    m_place->setVisible(can);
}

// Without a context the values of a default-constructed one go into the statement. Each value
// passes through sqlQuote because it lands between single quotes: a node code such as 0'1 must not
// end the literal early.
QString TSearchProductBox::productSql() const {
    const TQELContext empty;
    const TQELContext& c = m_context ? *m_context : empty;
    // The left join keeps a performance whose place has no row in QEL_PLACE, with a null
    // PLACENAME. Joining on the node as well matches a place code within its own node only.
    QString sql =
        QStringLiteral(
            "select p.PRODUCTCODE, p.CNAME, p.HAPPENTIME, p.PLACECODE, l.CNAME as PLACENAME "
            "from QEL_PRODUCT p left join QEL_PLACE l on l.PLACECODE = p.PLACECODE "
            "and l.NODECODE = p.NODECODE where p.NODECODE = '%1'")
            .arg(sqlQuote(c.NodeCode));
    // The two-argument arg() fills both %2 places in a single pass, so a percent sign inside a
    // code is not taken for a placeholder.
    if (m_filter == FilterProductSQL::F_P_Default)
        sql +=
            QStringLiteral(
                " and p.DOMAINCODE = '%1' and (p.PRODUCTOWNERGROUP = '%2' or p.CREATEGROUP = '%2')"
                " and p.STATUS in (5, 6)")
                .arg(sqlQuote(c.DomainCode), sqlQuote(c.owner().GetOwnerCode()));
    // This order becomes the list order and so the order of SelectedProductCodes; the code settles
    // performances that start at the same time.
    return sql + QStringLiteral(" order by p.HAPPENTIME, p.PRODUCTCODE");
}

void TSearchProductBox::ShowSearchData() {
    // The fetch comes before m_list is cleared, so a DatabaseError leaves the previous list and
    // its check marks in place.
    TCADBPipe pipe;
    const DataPacket packet =
        pipe.GetData(m_context ? m_context->AsString() : QString(), productSql());
    const int code = packet.fieldIndex(QStringLiteral("PRODUCTCODE"));
    const int name = packet.fieldIndex(QStringLiteral("CNAME"));
    const int time = packet.fieldIndex(QStringLiteral("HAPPENTIME"));
    const int placeCode = packet.fieldIndex(QStringLiteral("PLACECODE"));
    const int placeName = packet.fieldIndex(QStringLiteral("PLACENAME"));
    m_list->clear();
    // Keyed by place code, so each venue is offered once however many performances it has, and the
    // choices come sorted by code.
    QMap<QString, QString> places;
    for (const QVariantList& row : packet.rows) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(NameColumn, row.value(name).toString());
        // A time that cannot be parsed is shown as it was received instead of as an empty cell.
        const QDateTime when = parseDateTimeText(row.value(time).toString());
        item->setText(TimeColumn, when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                                 : row.value(time).toString());
        item->setText(PlaceColumn, row.value(placeName).toString());
        item->setText(CodeColumn, row.value(code).toString());
        item->setData(PlaceColumn, kPlaceRole, row.value(placeCode).toString());
        // An item shows a check box only once it has a check state, so this line is also what
        // makes the box appear.
        if (m_checks)
            item->setCheckState(NameColumn, Qt::Unchecked);
        if (!row.value(placeCode).toString().isEmpty())
            places.insert(row.value(placeCode).toString(), row.value(placeName).toString());
    }
    // Clearing and refilling the combo box would run applyFilters through currentIndexChanged at
    // half-filled states; it runs once at the end instead.
    const QSignalBlocker block(m_place);
    m_place->clear();
    // The empty data means no place filter. Being the first item added, this one becomes current,
    // so a new search drops the chosen place but keeps the name text.
    m_place->addItem(QStringLiteral("所有场所"), QString());
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        m_place->addItem(it.value().isEmpty() ? it.key() : it.value(), it.key());
    applyFilters();
}

// A row stays visible when it passes both filters, and an empty filter passes every row. The name
// matches any part of the text regardless of case; the place must equal the stored code.
void TSearchProductBox::applyFilters() {
    const QString text = m_name->text().trimmed();
    const QString place = m_place->currentData().toString();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        const bool byName =
            text.isEmpty() || item->text(NameColumn).contains(text, Qt::CaseInsensitive);
        const bool byPlace =
            place.isEmpty() || item->data(PlaceColumn, kPlaceRole).toString() == place;
        item->setHidden(!(byName && byPlace));
    }
}

void TSearchProductBox::SelectAll(bool checked) {
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        // Hidden rows keep their marks in both directions, so checks can be gathered under one
        // filter after another.
        if (!item->isHidden())
            item->setCheckState(NameColumn, checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Walks the rows from top to bottom, so the order in which they were checked does not matter.
QStringList TSearchProductBox::SelectedProductCodes() const {
    // The filters only narrow what is shown: a performance hidden by them after it was
    // checked stays chosen.
    QStringList codes;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        const bool chosen =
            m_checks ? item->checkState(NameColumn) == Qt::Checked : item->isSelected();
        if (chosen)
            codes.append(item->text(CodeColumn));
    }
    return codes;
}

} // namespace qel

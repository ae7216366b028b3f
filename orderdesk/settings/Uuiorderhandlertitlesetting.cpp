/*
 * Lets the user tick and reorder columns in a tree whose rows mirror the caller's title list.
 * SetTitles builds the rows and keeps a pointer to the list; from then on ticks and moves go into
 * that list at once, without waiting for OK. ShowOrderTitleSettingDialog runs the dialog and, once
 * accepted, sorts the list, saves it and refreshes the columns of the given tree.
 */
#include "Uuiorderhandlertitlesetting.h"
#include "ui_Uuiorderhandlertitlesetting.h"

#include "core/errors.h"
#include "core/texts.h"
#include "ordertitlesettings.h"
#include "ui/actionlist.h"
#include "ui/qeldialog.h"
#include "ui/uiseams.h"

#include <QSignalBlocker>

namespace qel::orderdesk {

namespace {
// Holds the record's key on its row, so a tick finds its record by key and not by position.
constexpr int kKeyRole = Qt::UserRole;
}

TUIOrderHandlerTitleSetting::TUIOrderHandlerTitleSetting(QWidget* parent)
    : QDialog(parent), m_actions(new ActionList(this)),
      ui(std::make_unique<Ui::TUIOrderHandlerTitleSetting>()) {
    ui->setupUi(this);
    actMovePrevious = m_actions->add(QStringLiteral("actMovePrevious"), QStringLiteral("上移"));
    actMoveNext = m_actions->add(QStringLiteral("actMoveNext"), QStringLiteral("下移"));
    actOK = m_actions->add(QStringLiteral("actOK"), QStringLiteral("确定"));
    actClose = m_actions->add(QStringLiteral("actClose"), QStringLiteral("关闭"));

    actMovePrevious->setOnUpdate([this](Action& a) { a.setEnabled(SelectedPosition() > 0); });
    actMovePrevious->setOnExecute([this](Action&) { MoveSelected(-1); });
    actMoveNext->setOnUpdate([this](Action& a) {
        const int position = SelectedPosition();
        // With five rows, positions 0 to 3 can move down and 4 cannot; -1, no selection, disables
        // the button too.
        a.setEnabled(position >= 0 && position < ui->vst_Titles->topLevelItemCount() - 1);
    });
    actMoveNext->setOnExecute([this](Action&) { MoveSelected(+1); });
    actOK->setOnExecute([this](Action&) { accept(); });
    actClose->setOnExecute([this](Action&) { reject(); });

    actMovePrevious->bind(ui->bnMovePrevious);
    actMoveNext->bind(ui->bnMoveNext);
    actOK->bind(ui->bnOK);
    actClose->bind(ui->bnClose);

    connect(ui->vst_Titles, &QTreeWidget::itemChanged, this,
            &TUIOrderHandlerTitleSetting::vst_TitlesChecked);
    // The move buttons follow the selection at once, not only when idle.
    connect(ui->vst_Titles, &QTreeWidget::itemSelectionChanged, m_actions, &ActionList::updateAll);
    m_actions->updateAll();
}

void TUIOrderHandlerTitleSetting::SetTitles(TOrderTitleInfoList& list) {
    // Only the address is kept, so the list must outlive the editing done through this dialog.
    m_list = &list;
    // Filling rows that already belong to the tree emits itemChanged, which would write back into
    // the records being read. The blocker also silences the selection signal, hence the explicit
    // updateAll at the end.
    const QSignalBlocker block(ui->vst_Titles);
    ui->vst_Titles->clear();
    for (const auto& record : list) {
        auto* item = new QTreeWidgetItem(ui->vst_Titles, {record->Title});
        item->setData(0, kKeyRole, record->Key);
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
        item->setCheckState(0, record->Visible ? Qt::Checked : Qt::Unchecked);
    }
    m_actions->updateAll();
}

int TUIOrderHandlerTitleSetting::ShowCustomModal(TOrderTitleInfoList& list) {
    SetTitles(list);
    return runModal(*this);
}

void TUIOrderHandlerTitleSetting::vst_TitlesChecked(QTreeWidgetItem* item) {
    if (!m_list)
        return;
    if (TOrderTitleInfoRecord* record = m_list->Find(item->data(0, kKeyRole).toString()))
        record->Visible = item->checkState(0) == Qt::Checked;
}

int TUIOrderHandlerTitleSetting::SelectedPosition() const {
    const QList<QTreeWidgetItem*> selected = ui->vst_Titles->selectedItems();
    return selected.isEmpty() ? -1 : ui->vst_Titles->indexOfTopLevelItem(selected.first());
}

void TUIOrderHandlerTitleSetting::MoveSelected(int step) {
    const int from = SelectedPosition();
    const int to = from + step;
    // `from` needs its own test: with nothing selected, -1 and a step of +1 give 0, which the
    // range check on `to` would let through.
    if (from < 0 || to < 0 || to >= ui->vst_Titles->topLevelItemCount())
        return;
    {
        const QSignalBlocker block(ui->vst_Titles);
        // The tree gives up ownership of the item here, so it has to be inserted again. `to`
        // counts positions after the removal: moving row 2 down takes it out and inserts it at 3,
        // just behind the former row 3.
        QTreeWidgetItem* item = ui->vst_Titles->takeTopLevelItem(from);
        ui->vst_Titles->insertTopLevelItem(to, item);
        ui->vst_Titles->setCurrentItem(item);
    }
    // The same take and insert on the list keeps rows and records at equal indexes, which the next
    // move relies on.
    if (m_list && from < m_list->Count() && to < m_list->Count())
        m_list->Insert(to, m_list->Extract(from));
    m_actions->updateAll();
}

bool ShowOrderTitleSettingDialog(TOrderTitleInfoList& list, QTreeView& tree, QWidget* parent) {
    TUIOrderHandlerTitleSetting dialog(parent);
    if (dialog.ShowCustomModal(list) != QDialog::Accepted)
        return false;
    // Sorted before saving, so that the saved file and the refreshed columns are given the same
    // order.
    SortOrderTitleInfoList(list);
    try {
        SaveOrderTitlesShowSetToXML(list);
    } catch (const ConfigError& e) {
        // The columns still change for this session.
        ShowErrorMessage(e.message(), texts::kErrorTitle);
    }
    RefreshColumns_vstSearchResult(tree, list);
    return true;
}

TUIOrderHandlerTitleSetting::~TUIOrderHandlerTitleSetting() = default;

} // namespace qel::orderdesk

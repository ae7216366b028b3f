#pragma once

#include "Uorderhandlercommon.h"

#include <memory>
#include <QDialog>

namespace Ui {
class TUIOrderHandlerTitleSetting;
}

class QTreeView;
class QTreeWidgetItem;

namespace qel {
class Action;
class ActionList;
} // namespace qel

namespace qel::orderdesk {

// "销售信息显示设置": ticks and orders the result list's columns. It edits the
// caller's list in place, so edits made before "关闭" stay in memory.
class TUIOrderHandlerTitleSetting : public QDialog {
    Q_OBJECT
public:
    explicit TUIOrderHandlerTitleSetting(QWidget* parent = nullptr);
    ~TUIOrderHandlerTitleSetting() override;

    // Shows `list` and edits it; the dialog's modal result.
    int ShowCustomModal(TOrderTitleInfoList& list);
    // Shows `list` for editing without running the dialog.
    void SetTitles(TOrderTitleInfoList& list);
    ActionList& Actions() const { return *m_actions; }

private:
    void vst_TitlesChecked(QTreeWidgetItem* item);
    // Moves the selected node by `step` (-1 up, +1 down) with its record.
    void MoveSelected(int step);
    int SelectedPosition() const;

    TOrderTitleInfoList* m_list = nullptr;
    ActionList* m_actions;
    Action* actMovePrevious;
    Action* actMoveNext;
    Action* actOK;
    Action* actClose;

    std::unique_ptr<Ui::TUIOrderHandlerTitleSetting> ui;
};

// What the desk's "销售信息显示设置" does: edit the list and, on OK, sort it, save
// it to "OptionsSet.xml" and rebuild the tree's columns. True on OK.
bool ShowOrderTitleSettingDialog(TOrderTitleInfoList& list, QTreeView& tree,
                                 QWidget* parent = nullptr);

} // namespace qel::orderdesk

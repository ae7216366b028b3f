#pragma once

#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace qel {

class TQELContext;

// The user tree of the reports: the node's groups (a group that owns itself is a
// head centre, any other a branch centre) with their valid users below, each with
// a check box. What the login may see follows its data scope: "A"/"C" every group
// of the node, "G" its own group, "N" only itself.
class TQELVTUser : public QTreeWidget {
    Q_OBJECT
public:
    explicit TQELVTUser(QWidget* parent = nullptr);

    void SetQELContext(const TQELContext* context) { m_context = context; }
    const TQELContext* GetQELContext() const { return m_context; }

    // Appended to the group captions.
    QString HeadCentreSuffix;
    QString BranchCentreSuffix;
    // Display options: the user code beside the name, every group expanded, groups
    // without users left out.
    bool ShowUserCode = false;
    bool ExpandGroups = false;
    bool HideEmptyGroups = false;

    // Fetches groups and users (throws qel::DatabaseError) and fills the tree.
    void ShowUsers();

    // The checked user nodes in tree order; nullptr after the last.
    QTreeWidgetItem* GetFirstSelected() const;
    QTreeWidgetItem* GetNextSelected(QTreeWidgetItem* node) const;
    QString GetUserCode(QTreeWidgetItem* node) const;
    // The codes of the checked users, in tree order.
    QStringList SelectedUserCodes() const;

private:
    QList<QTreeWidgetItem*> userNodes() const;
    const TQELContext* m_context = nullptr;
};

} // namespace qel

/*
 * Fills a two-level check tree from two queries, groups on top and users below, and reads the
 * checked users back as codes. ShowUsers narrows both statements by the context's scope, then
 * joins the two row sets in memory by GROUPCODE. Each user node carries its code in a private data
 * role, so the caption can change freely. The reading methods all go through userNodes, which
 * looks at the check boxes afresh on each call.
 */
#include "qelvtuser.h"

#include "core/context.h"
#include "core/sqltext.h"
#include "pipe/dbpipe.h"

namespace qel {

namespace {
constexpr int kUserCodeRole = Qt::UserRole + 1;
}

TQELVTUser::TQELVTUser(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("QELVTUser"));
    setHeaderLabels({QStringLiteral("用户")});
}

void TQELVTUser::ShowUsers() {
    const TQELContext empty;
    // A default context stands in for a missing one, so the code below needs no null check.
    const TQELContext& c = m_context ? *m_context : empty;
    const QString node = sqlQuote(c.NodeCode);
    QString groupSql =
        QStringLiteral("select GROUPCODE, CNAME, OWNERCODE from QEL_GROUP where NODECODE = '%1'")
            .arg(node);
    QString userSql = QStringLiteral("select GROUPCODE, USERCODE, CNAME from QEL_USER where "
                                     "NODECODE = '%1' and ISVALID = 'Y'")
                          .arg(node);
    // Own narrows both statements by group as well, so the tree then shows just that one group.
    // arg() acts on the appended piece alone, leaving quoted values already in the statement
    // untouched.
    if (c.Scope() == DataScope::Group || c.Scope() == DataScope::Own) {
        groupSql += QStringLiteral(" and GROUPCODE = '%1'").arg(sqlQuote(c.GroupCode));
        userSql += QStringLiteral(" and GROUPCODE = '%1'").arg(sqlQuote(c.GroupCode));
    }
    if (c.Scope() == DataScope::Own)
        userSql += QStringLiteral(" and USERCODE = '%1'").arg(sqlQuote(c.UserCode));
    TCADBPipe pipe;
    const DataPacket groups =
        pipe.GetData(c.AsString(), groupSql + QStringLiteral(" order by GROUPCODE"));
    const DataPacket users =
        pipe.GetData(c.AsString(), userSql + QStringLiteral(" order by GROUPCODE, USERCODE"));

    // Cleared after both fetches: if either throws, the old tree and its check marks stay.
    clear();
    const int gCode = groups.fieldIndex(QStringLiteral("GROUPCODE")),
              gName = groups.fieldIndex(QStringLiteral("CNAME")),
              gOwner = groups.fieldIndex(QStringLiteral("OWNERCODE"));
    const int uGroup = users.fieldIndex(QStringLiteral("GROUPCODE")),
              uCode = users.fieldIndex(QStringLiteral("USERCODE")),
              uName = users.fieldIndex(QStringLiteral("CNAME"));
    for (const QVariantList& g : groups.rows) {
        const QString code = g.value(gCode).toString();
        // A group with GROUPCODE 01 and OWNERCODE 01 is a head centre; with OWNERCODE 02 it is a
        // branch.
        const bool head = g.value(gOwner).toString() == code;
        auto* group = new QTreeWidgetItem(this);
        group->setText(0,
                       g.value(gName).toString() + (head ? HeadCentreSuffix : BranchCentreSuffix));
        // With auto-tristate, checking a group checks its users, and a partly checked group shows
        // the middle state.
        group->setFlags(group->flags() | Qt::ItemIsAutoTristate | Qt::ItemIsUserCheckable);
        group->setCheckState(0, Qt::Unchecked);
        for (const QVariantList& u : users.rows) {
            if (u.value(uGroup).toString() != code)
                continue;
            auto* user = new QTreeWidgetItem(group);
            const QString userCode = u.value(uCode).toString();
            user->setText(
                0, ShowUserCode ? QStringLiteral("%1 (%2)").arg(u.value(uName).toString(), userCode)
                                : u.value(uName).toString());
            user->setData(0, kUserCodeRole, userCode);
            user->setFlags(user->flags() | Qt::ItemIsUserCheckable);
            user->setCheckState(0, Qt::Unchecked);
        }
        // Emptiness is known only after the user loop. Deleting a QTreeWidgetItem also takes it
        // out of the tree.
        if (HideEmptyGroups && group->childCount() == 0)
            delete group;
        else if (ExpandGroups)
            group->setExpanded(true);
    }
}

// Group nodes are never returned, even when checked; their users stand for them.
QList<QTreeWidgetItem*> TQELVTUser::userNodes() const {
    QList<QTreeWidgetItem*> nodes;
    for (int g = 0; g < topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = topLevelItem(g);
        for (int u = 0; u < group->childCount(); ++u) {
            if (group->child(u)->checkState(0) == Qt::Checked)
                nodes.append(group->child(u));
        }
    }
    return nodes;
}

QTreeWidgetItem* TQELVTUser::GetFirstSelected() const {
    const QList<QTreeWidgetItem*> nodes = userNodes();
    return nodes.isEmpty() ? nullptr : nodes.first();
}

// Looks the node up in a fresh list, so a node unchecked during the walk is not found and ends it
// with nullptr.
QTreeWidgetItem* TQELVTUser::GetNextSelected(QTreeWidgetItem* node) const {
    const QList<QTreeWidgetItem*> nodes = userNodes();
    const qsizetype i = nodes.indexOf(node);
    return i >= 0 && i + 1 < nodes.size() ? nodes[i + 1] : nullptr;
}

// A group node has nothing under this role and gives an empty string, as does nullptr.
QString TQELVTUser::GetUserCode(QTreeWidgetItem* node) const {
    return node ? node->data(0, kUserCodeRole).toString() : QString();
}

QStringList TQELVTUser::SelectedUserCodes() const {
    QStringList codes;
    for (QTreeWidgetItem* node = GetFirstSelected(); node; node = GetNextSelected(node))
        codes.append(GetUserCode(node));
    return codes;
}

} // namespace qel

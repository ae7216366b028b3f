/*
 * Exercises the input widgets of the report forms: the report box with its period, the performance
 * search box and the staff tree. The controls are clicked or set as a user would, and then the
 * results a report takes from them are compared: the condition dataset, the chosen performance
 * codes and the chosen user codes. The search box and the tree read a test database, which has to
 * be connected before they load; the report box needs none.
 */
#include "createreportbox.h"
#include "qelvtuser.h"
#include "reportframe.h"
#include "searchproductbox.h"
#include "testsupport.h"

#include "core/context.h"
#include "core/datetimetext.h"
#include "core/sqltext.h"
#include "dataset/clientdataset.h"
#include "testsupport/printqstring.h"
#include "ui/actionlist.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace qel;

namespace {

// A login on node 01 whose user, group and scope vary. The fixed node, domain and owner codes are
// the ones the counting query of the performance list spells out again.
TQELContext loginOf(const char* user, const char* group, const char* scope) {
    TQELContext c;
    c.NodeCode = QStringLiteral("01");
    c.GroupCode = QString::fromLatin1(group);
    c.UserCode = QString::fromLatin1(user);
    c.UserScope = QString::fromLatin1(scope);
    c.DomainCode = QStringLiteral("01");
    c.OwnerCode = QStringLiteral("01001");
    c.OwnerGroup = QStringLiteral("01001");
    return c;
}

// The performance search box of demo at the head office, on the demo node, its
// performances searched.
class SearchProductBoxTest : public ::testing::Test {
protected:
    // The order matters: the search needs the connection, and the box needs the context its
    // statement is built from.
    void SetUp() override {
        db.connectORB();
        box.SetQELContext(&context);
        box.ShowSearchData();
    }

    // Members are destroyed in reverse order, so the box goes before the context it points to, and
    // the database goes last.
    test::TestDatabase db;
    const TQELContext context = loginOf("demo", "01001", "A");
    TSearchProductBox box;
};

// The codes of the rows the filters leave visible, in list order; column 3 holds the performance
// code.
QStringList visibleCodes(const TSearchProductBox& box) {
    QStringList codes;
    for (int i = 0; i < box.ProductList()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = box.ProductList()->topLevelItem(i);
        if (!item->isHidden())
            codes.append(item->text(3));
    }
    return codes;
}

} // namespace

// Follows one condition dataset through the period controls: today at first, then changed by hand,
// then set by a preset and finally open at both ends.
TEST(CreateReportBoxTest, ThePeriodControlsFillTheConditionDataset) {
    ActionList actions;
    int generated = 0;
    Action* generate = actions.add(QStringLiteral("actGetReport"), QStringLiteral("生成报表"));
    // The counter shows that a click on the box's button reaches the action passed to
    // InitCreateReportComponentUI.
    generate->setOnExecute([&](Action&) { ++generated; });
    TCreateReportBox box;
    TQELContext context;
    EXPECT_EQ(box.GetQELContext(), nullptr);
    box.SetQELContext(&context);
    box.SetSortOptionVisible(true);
    // Set by InitCreateReportComponentUI to the box's own dataset, so it is read only until
    // FreeCreateReportComponentUI below.
    ClientDataSet* conditions = nullptr;
    box.InitCreateReportComponentUI(generate, nullptr, conditions);
    ASSERT_NE(conditions, nullptr);
    // isVisible() is true only when the parents are shown as well, so the box must be shown before
    // the choices are checked.
    box.show();

    auto* button = box.findChild<QPushButton*>(QStringLiteral("btnCreateReport"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("生成报表"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(generated, 1);
    EXPECT_TRUE(box.SortChoice()->isVisible());
    EXPECT_FALSE(box.StatisticChoice()->isVisible());

    const QDate today = QDate::currentDate();
    auto period = periodOfConditions(*conditions);
    ASSERT_TRUE(period.has_value());
    EXPECT_EQ(period->beginText, dayStartText(today)) << "today at start";
    EXPECT_EQ(period->endText, dayEndText(today));

    // Unchecking the start empties FromTime, and the period choice moves to Custom because the
    // dates no longer match a preset.
    box.FromCheck()->setChecked(false);
    EXPECT_EQ(box.PeriodChoice()->currentIndex(), int(TCreateReportBox::Custom));
    EXPECT_TRUE(conditions->FieldByName(QStringLiteral("FromTime")).IsNull());
    box.FromCheck()->setChecked(true);
    // The end is still today, so a start three days later reverses the period and no value comes
    // back.
    box.FromDate()->setDate(today.addDays(3));
    EXPECT_FALSE(periodOfConditions(*conditions).has_value()) << "start after end";

    // A preset replaces the dates set by hand: on 17 March 2026 the start becomes 2026-03-01,
    // whatever FromDate held before.
    box.PeriodChoice()->setCurrentIndex(TCreateReportBox::ThisMonth);
    period = periodOfConditions(*conditions);
    ASSERT_TRUE(period.has_value());
    EXPECT_EQ(period->beginParam, QDate(today.year(), today.month(), 1).toString(Qt::ISODate));
    // Two null fields mean a period open at both ends, which is a valid period, unlike the
    // reversed one above.
    box.PeriodChoice()->setCurrentIndex(TCreateReportBox::Unbounded);
    EXPECT_TRUE(conditions->FieldByName(QStringLiteral("FromTime")).IsNull());
    EXPECT_TRUE(conditions->FieldByName(QStringLiteral("ToTime")).IsNull());
    EXPECT_EQ(periodOfConditions(*conditions)->beginText, QString::fromLatin1(kOpenBoundText));

    box.FreeCreateReportComponentUI();
    EXPECT_FALSE(box.Initialized());
    EXPECT_EQ(box.findChild<QPushButton*>(QStringLiteral("btnCreateReport")), nullptr);
}

// Takes one box through the default filter, the whole node, a name filter and the check buttons;
// each step builds on the rows and marks the step before left.
TEST_F(SearchProductBoxTest, ListsTheLoginsPerformancesAndKeepsTheChosenCodesInOrder) {
    const QStringList offered = visibleCodes(box);
    EXPECT_TRUE(offered.contains(QStringLiteral("PD000001")));
    EXPECT_FALSE(offered.contains(QStringLiteral("PD000009"))) << "another organisation's show";
    // Only what is on sale or played: not the one in preparation (3) nor the closed one (9).
    EXPECT_FALSE(offered.contains(QStringLiteral("PD000010")));
    EXPECT_FALSE(offered.contains(QStringLiteral("PD000011")));
    // Counts with the default filter's conditions written out again, so a row too many or too few
    // is noticed even when the codes named above come out right.
    const int own =
        int(test::scalar(
                db.db(),
                QStringLiteral(
                    "select count(*) from QEL_PRODUCT where NODECODE = '01' and "
                    "DOMAINCODE = '01' and (PRODUCTOWNERGROUP = '01001' or CREATEGROUP = '01001') "
                    "and STATUS in (5, 6)"))
                .toInt());
    EXPECT_EQ(offered.size(), own);

    // Setting the filter only stores it; the list changes with the next search. The three codes
    // left out before now have to appear.
    box.SetFilterProductSQL(FilterProductSQL::F_P_Null);
    box.ShowSearchData();
    for (const char* code : {"PD000009", "PD000010", "PD000011"})
        EXPECT_TRUE(visibleCodes(box).contains(QLatin1String(code))) << code;

    // The text change refilters at once. Two plays at least are needed, so that one can be
    // unchecked below and another remains.
    box.NameFilter()->setText(QStringLiteral("话剧"));
    const QStringList plays = visibleCodes(box);
    ASSERT_GE(plays.size(), 2);
    for (const QString& code : plays)
        EXPECT_TRUE(box.ProductList()
                        ->findItems(code, Qt::MatchExactly, 3)
                        .first()
                        ->text(0)
                        .contains(QStringLiteral("话剧")));
    // The name filter is still on, so the button checks the plays alone and the chosen codes equal
    // the visible ones.
    QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("btnSelectAll")), Qt::LeftButton);
    EXPECT_EQ(box.SelectedProductCodes(), plays);
    // With plays A, B and C, unchecking A leaves B and C, which is plays.mid(1).
    box.ProductList()
        ->findItems(plays.first(), Qt::MatchExactly, 3)
        .first()
        ->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(box.SelectedProductCodes(), plays.mid(1));
    // No code follows itself here, so productCodeListText has no repeat to drop and agrees with
    // codeList.
    EXPECT_EQ(productCodeListText(box.SelectedProductCodes()), codeList(plays.mid(1)));
    // The checked rows are all visible under the name filter, so clearing the visible ones empties
    // the choice.
    QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("btnNotSelectAll")),
                      Qt::LeftButton);
    EXPECT_TRUE(box.SelectedProductCodes().isEmpty());

    // The quote in the node code has to stay inside the SQL literal: the statement runs, matches
    // no node and leaves the list empty.
    TQELContext quoted = context;
    quoted.NodeCode = QStringLiteral("0'1");
    box.SetQELContext(&quoted);
    box.ShowSearchData();
    EXPECT_EQ(box.ProductList()->topLevelItemCount(), 0);
}

// The filters only narrow what is shown: a performance checked before the name or
// the place filter hid it is still chosen, as its check box shows once it is back.
TEST_F(SearchProductBoxTest, CheckedPerformancesStayChosenWhileTheFiltersHideThem) {
    // Checks the row with this code, hidden or not. A failed ASSERT leaves only the lambda, not
    // the test around it.
    const auto check = [&](const QString& code) {
        const QList<QTreeWidgetItem*> found =
            box.ProductList()->findItems(code, Qt::MatchExactly, 3);
        ASSERT_EQ(found.size(), 1) << code.toStdString();
        found.first()->setCheckState(0, Qt::Checked);
    };

    // The play is checked under one name filter and the dance under another that hides the play,
    // so the first mark has to outlast the second filter.
    box.NameFilter()->setText(QStringLiteral("话剧"));
    const QStringList plays = visibleCodes(box);
    ASSERT_FALSE(plays.isEmpty());
    check(plays.first());
    box.NameFilter()->setText(QStringLiteral("舞剧"));
    const QStringList dances = visibleCodes(box);
    ASSERT_FALSE(dances.isEmpty());
    ASSERT_FALSE(dances.contains(plays.first()));
    check(dances.first());

    // The expected order is read from the unfiltered list, not from the order of checking: a dance
    // listed above the play comes first although it was checked second.
    box.NameFilter()->clear();
    QStringList inListOrder;
    for (const QString& code : visibleCodes(box))
        if (code == plays.first() || code == dances.first())
            inListOrder.append(code);
    EXPECT_EQ(box.SelectedProductCodes(), inListOrder);

    // Hidden by name or by place: chosen all the same.
    box.NameFilter()->setText(QStringLiteral("不存在的演出"));
    EXPECT_TRUE(visibleCodes(box).isEmpty());
    EXPECT_EQ(box.SelectedProductCodes(), inListOrder);
    box.NameFilter()->clear();
    // Which rows the last place hides does not matter; the choice has to be the same.
    box.PlaceFilter()->setCurrentIndex(box.PlaceFilter()->count() - 1);
    EXPECT_EQ(box.SelectedProductCodes(), inListOrder);
    EXPECT_EQ(productCodeListText(box.SelectedProductCodes()), codeList(inListOrder));
}

// Loads the tree for three scopes, then checks a group and a single user and walks the result.
TEST(QELVTUserTest, ShowsTheUsersTheScopeAllowsAndWalksTheCheckedOnes) {
    test::TestDatabase db;
    db.connectORB();
    struct Case {
        TQELContext login;
        int groups;
        QStringList users; // in tree order
    };
    // In the same group, scope G shows lina her colleague as well, while scope N shows wangfang
    // only herself.
    const std::vector<Case> cases = {
        {loginOf("lina", "01003", "G"), 1, {"lina", "wangfang"}},
        {loginOf("wangfang", "01003", "N"), 1, {"wangfang"}},
    };
    for (const Case& c : cases) {
        TQELVTUser tree;
        tree.SetQELContext(&c.login);
        tree.ShowUsers();
        EXPECT_EQ(tree.topLevelItemCount(), c.groups) << c.login.UserCode.toStdString();
        QStringList users;
        // Users sit one level below their group, so the two loops flatten the tree in display
        // order.
        for (int g = 0; g < tree.topLevelItemCount(); ++g)
            for (int u = 0; u < tree.topLevelItem(g)->childCount(); ++u)
                users.append(tree.GetUserCode(tree.topLevelItem(g)->child(u)));
        EXPECT_EQ(users, c.users) << c.login.UserCode.toStdString();
    }

    const TQELContext all = loginOf("demo", "01001", "A");
    TQELVTUser tree;
    tree.HeadCentreSuffix = QStringLiteral("(总中心)");
    tree.BranchCentreSuffix = QStringLiteral("(分中心)");
    tree.SetQELContext(&all);
    tree.ShowUsers();
    // Scope A has to show each group of the node, so the count comes from the table.
    const int groups =
        int(test::scalar(db.db(),
                         QStringLiteral("select count(*) from QEL_GROUP where NODECODE = '01'"))
                .toInt());
    ASSERT_EQ(tree.topLevelItemCount(), groups);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("剧院票务中心(总中心)"));
    EXPECT_EQ(tree.topLevelItem(1)->text(0), QStringLiteral("大剧院售票处(分中心)"));
    QStringList branch;
    for (int u = 0; u < tree.topLevelItem(1)->childCount(); ++u)
        branch.append(tree.GetUserCode(tree.topLevelItem(1)->child(u)));
    EXPECT_EQ(branch, QStringList{QStringLiteral("zhangwei")}) << "an invalid user is left out";

    EXPECT_EQ(tree.GetFirstSelected(), nullptr);
    // Checking the group stands for its users: lina and wangfang are walked and the group item
    // itself is not. The walk follows the tree, so demo comes first although it was checked last,
    // and a null item ends it.
    tree.topLevelItem(2)->setCheckState(0, Qt::Checked); // the whole call centre
    tree.topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    QStringList walked;
    for (QTreeWidgetItem* n = tree.GetFirstSelected(); n; n = tree.GetNextSelected(n))
        walked.append(tree.GetUserCode(n));
    EXPECT_EQ(walked, (QStringList{QStringLiteral("demo"), QStringLiteral("lina"),
                                   QStringLiteral("wangfang")}));
    EXPECT_EQ(tree.SelectedUserCodes(), walked);
}

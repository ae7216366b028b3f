/*
 * Takes the order column titles through a full circuit: a TOrderTitleInfoList is loaded, edited
 * directly or through the dialog's own buttons, saved to OptionsSet.xml, read into a fresh list
 * and shown as the columns of a tree. The load and save functions take no path, so a case that
 * looks at the file keeps a test::ProgramFolder alive and finds the file inside it. Damaged,
 * oversized and unreplaceable files are planted at the same place, and the checks then cover both
 * the list that results and what is left on disk. Dialog cases run without a user, because
 * TitleDialogScript plays the steps and presses the closing button.
 */
#include "ordertitlesettings.h"
#include "screenshot.h"
#include "Uorderhandlerconsts.h"
#include "Uuiorderhandlertitlesetting.h"

#include "core/errors.h"
#include "testsupport.h"
#include "ui/actionlist.h"
#include "ui/recordingmessagesink.h"
#include "ui/uiseams.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeWidget>
#include <unistd.h>

using namespace qel;
using namespace qel::orderdesk;

namespace {

// The tests plant and inspect the file through this path, so it has to match the place where the
// load and save functions look while the given folder is alive.
QString optionsSet(const test::ProgramFolder& folder) {
    return folder.file(QStringLiteral("OptionsSet.xml"));
}

// ASSERT_TRUE needs a void function and leaves only this helper, so a caller carries on after a
// failed open. Truncate lets one folder receive a second, shorter file without remains of the
// first.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Index is a record's place in the catalogue, not in the list, so the result shows the
// arrangement: after the ninth title is moved to the front it reads 8, 0, 1 and so on.
QList<int> indexes(const TOrderTitleInfoList& list) {
    QList<int> result;
    for (const auto& r : list)
        result << r->Index;
    return result;
}

// The keys come out in list order, so comparing the result checks the arrangement of the visible
// titles as well as which ones are visible.
QStringList visibleKeys(const TOrderTitleInfoList& list) {
    QStringList result;
    for (const auto& r : list)
        if (r->Visible)
            result << r->Key;
    return result;
}

QList<int> catalogueOrder() {
    QList<int> result;
    for (int i = 0; i < kOrderTitleCount; ++i)
        result << i;
    return result;
}

void expectCatalogueAllVisible(const TOrderTitleInfoList& list) {
    EXPECT_EQ(indexes(list), catalogueOrder());
    EXPECT_EQ(visibleKeys(list).size(), kOrderTitleCount);
    // Stops here on a list of the wrong length, because the reads of Items(24) below rely on 25
    // entries.
    ASSERT_EQ(list.Count(), kOrderTitleCount);
    EXPECT_EQ(list.Items(0)->Title, QStringLiteral("订单编号"));
    EXPECT_EQ(list.Items(24)->Title, QStringLiteral("备注"));
    EXPECT_EQ(list.Items(24)->Width, 200);
}

// EXPECT is used because ASSERT cannot return from a function that yields a value. After a failed
// open or parse the document is null, and its elements are null too, so the caller's checks fail
// without a crash.
QDomDocument readDocument(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    EXPECT_TRUE(document.setContent(&file)) << "the file is well-formed";
    EXPECT_EQ(document.documentElement().tagName(), QStringLiteral("OptionsSet"));
    return document;
}

// Gives a null element when the node is absent, which callers test with isNull.
QDomElement desksElement(const QDomDocument& document) {
    return document.documentElement().firstChildElement(
        QStringLiteral("OrderHandler_OrderTitlesShowSet"));
}

// The dialog with its controls, run through the modal seam by a script.
struct TitleDialogScript {
    // Optional; runs once the dialog is shown and before the closing button is pressed.
    std::function<void(TUIOrderHandlerTitleSetting&, QTreeWidget&)> steps;
    // Object name of the button that ends the dialog; bnClose leaves without saving.
    QString clickButton = QStringLiteral("bnOK");
    // The lambda reads steps and clickButton through this at the moment a dialog runs, so a test
    // may set them after construction and change them between two dialogs. For the same reason a
    // script must stay where it was built and not be copied.
    ScopedModalRunner runner{[this](QDialog& dialog) {
        // The cast is unchecked, so a script may only be alive while this one kind of dialog is
        // run modally.
        auto& d = static_cast<TUIOrderHandlerTitleSetting&>(dialog);
        auto* tree = d.findChild<QTreeWidget*>(QStringLiteral("vst_Titles"));
        EXPECT_NE(tree, nullptr);
        d.show();
        if (steps)
            steps(d, *tree);
        // The click is handled before mouseClick returns, so result() already holds the outcome of
        // the button.
        QTest::mouseClick(d.findChild<QPushButton*>(clickButton), Qt::LeftButton);
        return d.result();
    }};
};

} // namespace

TEST(OrderTitles, WithoutFileTheCatalogueInItsOrderAllVisible) {
    test::ProgramFolder folder;
    TOrderTitleInfoList list;
    GetOrderTitlesShowSetByXML(list);
    expectCatalogueAllVisible(list);
    SortOrderTitleInfoList(list);
    // With nothing hidden the column numbers have no gaps, so the column number equals the list
    // position.
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Items(i)->ColumnIndex, i);
}

TEST(OrderTitles, HidingAllButTwoSavesAndReopensThem) {
    test::ProgramFolder folder;
    TOrderTitleInfoList list;
    QTreeWidget resultTree;
    InitialOrderTitlesShow(list, resultTree);
    EXPECT_EQ(resultTree.columnCount(), kOrderTitleCount);

    TitleDialogScript script;
    script.steps = [](TUIOrderHandlerTitleSetting& d, QTreeWidget& tree) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("销售信息显示设置"));
        ASSERT_EQ(tree.topLevelItemCount(), kOrderTitleCount);
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            // Leaves catalogue entries 0 and 8 checked and hides the other 23.
            QTreeWidgetItem* item = tree.topLevelItem(i);
            EXPECT_EQ(item->checkState(0), Qt::Checked);
            if (item->text(0) != QStringLiteral("订单编号") &&
                item->text(0) != QStringLiteral("姓名"))
                item->setCheckState(0, Qt::Unchecked);
        }
        // "姓名" goes first.
        tree.setCurrentItem(tree.topLevelItem(8));
        // Each click moves the current entry up by one, so eight clicks take it from position 8 to
        // 0. This depends on the moved node staying current after each click.
        for (int i = 0; i < 8; ++i)
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bnMovePrevious")),
                              Qt::LeftButton);
        EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("姓名"));
        saveScreenshot(d, QStringLiteral("titles"));
    };
    EXPECT_TRUE(ShowOrderTitleSettingDialog(list, resultTree));

    // The file: 25 positions and the two visible keys in list order.
    const QDomDocument document = readDocument(optionsSet(folder));
    const QDomElement element = desksElement(document);
    // Takes the children by position, not by name, so the order of the two nodes in the file is
    // checked as well.
    const QDomElement sortNode = element.firstChildElement();
    const QDomElement showNode = sortNode.nextSiblingElement();
    EXPECT_EQ(sortNode.tagName(), QStringLiteral("OrderTitlesSortItem"));
    EXPECT_EQ(showNode.tagName(), QStringLiteral("OrderTitlesShowItem"));
    EXPECT_TRUE(showNode.nextSiblingElement().isNull());
    EXPECT_EQ(sortNode.attributes().count(), 25);
    // Sort_k holds the catalogue index at list position k - 1. The arrangement is now 8, 0 to 7, 9
    // to 24, so Sort_1 is 8 and Sort_2 is 0. From Sort_10 on the move has no effect: position 9
    // holds 9 again.
    EXPECT_EQ(sortNode.attribute(QStringLiteral("Sort_1")), QStringLiteral("8"));
    EXPECT_EQ(sortNode.attribute(QStringLiteral("Sort_2")), QStringLiteral("0"));
    EXPECT_EQ(sortNode.attribute(QStringLiteral("Sort_10")), QStringLiteral("9"));
    EXPECT_EQ(sortNode.attribute(QStringLiteral("Sort_25")), QStringLiteral("24"));
    EXPECT_EQ(showNode.attributes().count(), 2);
    // The visible keys are numbered on their own from 1, without gaps for the hidden titles
    // between them.
    EXPECT_EQ(showNode.attribute(QStringLiteral("TitlesShow_1")), QStringLiteral("CustomerName"));
    EXPECT_EQ(showNode.attribute(QStringLiteral("TitlesShow_2")), QStringLiteral("OrderCode"));

    // The desk's columns follow at once.
    ASSERT_EQ(resultTree.columnCount(), 2);
    EXPECT_EQ(resultTree.headerItem()->text(0), QStringLiteral("姓名"));
    EXPECT_EQ(resultTree.headerItem()->text(1), QStringLiteral("订单编号"));
    // The widths belong to the titles and travel with them: 80 for the entry moved to the front,
    // 85 for the one that was first before.
    EXPECT_EQ(resultTree.columnWidth(0), 80);
    EXPECT_EQ(resultTree.columnWidth(1), 85);
    EXPECT_EQ(list.GetOrderTitleInfoRecord(1)->Key, QStringLiteral("OrderCode"));

    // Reopening restores the same order and the two columns.
    TOrderTitleInfoList reopened;
    // A second list and tree are used so that the result can come only from the file.
    QTreeWidget reopenedTree;
    InitialOrderTitlesShow(reopened, reopenedTree);
    EXPECT_EQ(indexes(reopened), indexes(list));
    EXPECT_EQ(visibleKeys(reopened),
              QStringList({QStringLiteral("CustomerName"), QStringLiteral("OrderCode")}));
    EXPECT_EQ(reopenedTree.columnCount(), 2);
    EXPECT_EQ(reopened.GetOrderTitleInfoRecord(0)->Title, QStringLiteral("姓名"));
    // Position 2 holds catalogue entry 1, which was hidden, and a hidden record has column number
    // -1.
    EXPECT_EQ(reopened.Items(2)->ColumnIndex, -1);
}

TEST(OrderTitles, MoveButtonsFollowTheSelection) {
    test::ProgramFolder folder;
    TOrderTitleInfoList list;
    GetOrderTitlesShowSetByXML(list);
    TUIOrderHandlerTitleSetting dialog;
    // The dialog edits this very list: the moves below are read back from it without any OK. The
    // list is declared before the dialog so that it outlives it.
    dialog.SetTitles(list);
    dialog.show();
    auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("vst_Titles"));
    auto* up = dialog.findChild<QPushButton*>(QStringLiteral("bnMovePrevious"));
    auto* down = dialog.findChild<QPushButton*>(QStringLiteral("bnMoveNext"));
    ASSERT_TRUE(tree && up && down);
    EXPECT_EQ(up->text(), QStringLiteral("上移"));
    EXPECT_EQ(down->text(), QStringLiteral("下移"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("bnOK"))->text(),
              QStringLiteral("确定"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("bnClose"))->text(),
              QStringLiteral("关闭"));

    // Nothing selected: neither moves.
    dialog.Actions().updateAll();
    EXPECT_FALSE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());

    // "备注", the last entry, can move up but not down.
    tree->setCurrentItem(tree->topLevelItem(24));
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("备注"));
    // No updateAll here: changing the current item has to refresh the button states by itself.
    EXPECT_TRUE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());
    // Runs the action directly, past the disabled button. It has to refuse by returning false and
    // leave the last entry at position 24.
    EXPECT_FALSE(dialog.Actions().action(QStringLiteral("actMoveNext"))->execute());
    EXPECT_EQ(list.Items(24)->Key, QStringLiteral("ShippingComment"));
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(tree->topLevelItem(23)->text(0), QStringLiteral("备注"));
    // A move swaps two neighbours, so the entry above comes down to 24. Tree and list are both
    // checked because each holds the order and the two have to stay in step.
    EXPECT_EQ(tree->topLevelItem(24)->text(0), QStringLiteral("购票信息描述"));
    EXPECT_EQ(list.Items(23)->Key, QStringLiteral("ShippingComment"));
    EXPECT_EQ(list.Items(24)->Key, QStringLiteral("Description"));
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("备注"))
        << "the moved node stays selected";
    EXPECT_TRUE(down->isEnabled());

    // The first entry moves down, not up.
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(list.Items(0)->Key, QStringLiteral("OrderFrom"));
    EXPECT_EQ(list.Items(1)->Key, QStringLiteral("OrderCode"));
    // Moves only exchange entries; none is lost or duplicated.
    EXPECT_EQ(list.Count(), kOrderTitleCount);
}

TEST(OrderTitles, CloseKeepsTheEditsInMemoryOnly) {
    test::ProgramFolder folder;
    TOrderTitleInfoList list;
    QTreeWidget resultTree;
    InitialOrderTitlesShow(list, resultTree);
    TitleDialogScript script;
    script.clickButton = QStringLiteral("bnClose");
    script.steps = [](TUIOrderHandlerTitleSetting&, QTreeWidget& tree) {
        // The change of the check mark goes straight into the list record, without waiting for a
        // button.
        tree.topLevelItem(3)->setCheckState(0, Qt::Unchecked);
    };
    // False means the dialog was left without OK. The list keeps the edit, while the file is not
    // created and the desk's columns stay as they were.
    EXPECT_FALSE(ShowOrderTitleSettingDialog(list, resultTree));
    EXPECT_FALSE(list.Items(3)->Visible);
    EXPECT_FALSE(QFile::exists(optionsSet(folder)));
    // The tree still has the full number of columns although one record in the list is now hidden;
    // only an accepted dialog refreshes it.
    EXPECT_EQ(resultTree.columnCount(), kOrderTitleCount);

    // The next OK saves it.
    script.clickButton = QStringLiteral("bnOK");
    script.steps = [](TUIOrderHandlerTitleSetting&, QTreeWidget& tree) {
        // The second dialog is filled from the same list, so it opens with the edit that Close
        // left there.
        EXPECT_EQ(tree.topLevelItem(3)->checkState(0), Qt::Unchecked);
    };
    EXPECT_TRUE(ShowOrderTitleSettingDialog(list, resultTree));
    EXPECT_EQ(resultTree.columnCount(), kOrderTitleCount - 1);
    TOrderTitleInfoList reopened;
    GetOrderTitlesShowSetByXML(reopened);
    EXPECT_FALSE(reopened.Items(3)->Visible);
    EXPECT_EQ(visibleKeys(reopened).size(), kOrderTitleCount - 1);
}

// A damaged element gives the whole catalogue, all visible; a save repairs the file
// and keeps what else the file holds.
TEST(OrderTitles, DamagedFilesGiveTheCatalogueAndASaveRepairsThem) {
    // Builds a complete reversed arrangement: Sort_1 is 24, Sort_3 is 22 and Sort_25 is 0. The
    // replacements below search for Sort_3 with the value 22 and would change nothing if this
    // formula changed.
    QString sorted;
    for (int k = 1; k <= 25; ++k)
        sorted += QStringLiteral(" Sort_%1=\"%2\"").arg(k).arg(25 - k);
    const QByteArray reversed = sorted.toUtf8();
    // Only one title is shown here, so a loader that rejected the arrangement but still used this
    // node would leave one visible column and fail the check for the whole catalogue.
    const QByteArray show = "<OrderTitlesShowItem TitlesShow_1=\"OrderCode\"/>";
    auto file = [&](const QByteArray& sortItem) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OptionsSet><Other keep=\"1\"/>"
               "<OrderHandler_OrderTitlesShowSet>" +
               sortItem + show + "</OrderHandler_OrderTitlesShowSet></OptionsSet>";
    };
    // Each copy is damaged at Sort_3 alone: no number, 25 (one past the last index), a negative
    // value, 24 (already used by Sort_1), and a misspelt name that keeps the attribute count at 25
    // but leaves no Sort_3.
    QByteArray notNumber = reversed, outOfRange = reversed, negative = reversed,
               repeated = reversed, misnamed = reversed;
    notNumber.replace("Sort_3=\"22\"", "Sort_3=\"x\"");
    outOfRange.replace("Sort_3=\"22\"", "Sort_3=\"25\"");
    negative.replace("Sort_3=\"22\"", "Sort_3=\"-1\"");
    repeated.replace("Sort_3=\"22\"", "Sort_3=\"24\"");
    misnamed.replace("Sort_3=", "Sort_03=");
    const QByteArray cases[] = {
        "<OptionsSet><OrderHandler_OrderTitlesShowSet><OrderTitlesSortItem Sort_1=\"3\"", // cut off
        "not xml at all",
        "",
        file("<OrderTitlesSortItem" + notNumber + "/>"),
        file("<OrderTitlesSortItem" + outOfRange + "/>"),
        file("<OrderTitlesSortItem" + negative + "/>"),
        file("<OrderTitlesSortItem" + repeated + "/>"),
        file("<OrderTitlesSortItem" + misnamed + "/>"),
        // Two stored positions, the rest filled in: index 24 twice.
        file("<OrderTitlesSortItem Sort_1=\"24\" Sort_2=\"0\"/>"),
        // No arrangement at all: every column rather than none.
        "<OptionsSet><OrderHandler_OrderTitlesShowSet/></OptionsSet>",
    };
    for (const QByteArray& content : cases) {
        SCOPED_TRACE(content.left(80).toStdString());
        // A new folder for each case keeps the file repaired in one round out of the next.
        test::ProgramFolder folder;
        writeFile(optionsSet(folder), content);
        TOrderTitleInfoList list;
        GetOrderTitlesShowSetByXML(list);
        expectCatalogueAllVisible(list);

        // One title is hidden before saving so that a repaired file can be told from another
        // fallback, which would show all 25.
        list.Items(0)->Visible = false;
        SaveOrderTitlesShowSetToXML(list);
        TOrderTitleInfoList repaired;
        GetOrderTitlesShowSetByXML(repaired);
        EXPECT_EQ(indexes(repaired), catalogueOrder());
        EXPECT_FALSE(repaired.Items(0)->Visible);
        EXPECT_EQ(visibleKeys(repaired).size(), kOrderTitleCount - 1);
        const QDomDocument document = readDocument(optionsSet(folder));
        EXPECT_FALSE(desksElement(document).isNull());
        // Applies to the inputs that carry a foreign element; it has to survive the save and stay
        // in first place.
        if (content.contains("<Other")) {
            EXPECT_EQ(document.documentElement().firstChildElement().tagName(),
                      QStringLiteral("Other"));
        }
    }

    // The undamaged forms of the same file read as written.
    test::ProgramFolder folder;
    writeFile(optionsSet(folder), file("<OrderTitlesSortItem" + reversed + "/>"));
    TOrderTitleInfoList list;
    GetOrderTitlesShowSetByXML(list);
    EXPECT_EQ(list.Items(0)->Index, 24);
    EXPECT_EQ(list.Items(24)->Index, 0);
    EXPECT_EQ(visibleKeys(list), QStringList{QStringLiteral("OrderCode")});
    // A shorter arrangement (from a smaller catalogue) is completed in catalogue order.
    writeFile(optionsSet(folder), file("<OrderTitlesSortItem Sort_1=\"1\" Sort_2=\"0\"/>"));
    // Loads into a list that already holds 25 records, so the old ones must be replaced and not
    // added to.
    GetOrderTitlesShowSetByXML(list);
    // The stored pair covers indexes 0 and 1, and positions 3 to 25 take their own indexes 2 to
    // 24, so the result is the catalogue with its first two entries swapped. The earlier pair 24
    // and 0 fails under the same filling, since 24 would occur twice and 1 not at all.
    QList<int> expected = catalogueOrder();
    expected.swapItemsAt(0, 1);
    EXPECT_EQ(indexes(list), expected);
}

TEST(OrderTitles, ARepairKeepsTheDamagedFileAndAnUnreadableOneIsNeverReplaced) {
    TOrderTitleInfoList list;
    GetOrderTitlesShowSetByXML(list);
    { // damaged: repaired, the old bytes kept beside it
        test::ProgramFolder folder;
        // The text breaks off inside a tag, so it cannot be parsed and its other element cannot be
        // carried over. The copy has to match these bytes exactly.
        const QByteArray damaged = "<OptionsSet><OrderReview a=\"1\"/><cut off";
        writeFile(optionsSet(folder), damaged);
        SaveOrderTitlesShowSetToXML(list);
        QFile backup(optionsSet(folder) + QStringLiteral(".bak"));
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
        EXPECT_EQ(backup.readAll(), damaged);
        EXPECT_FALSE(desksElement(readDocument(optionsSet(folder))).isNull());
    }
    { // too large to be ours: refused, named, untouched
        test::ProgramFolder folder;
        // 5 << 20 is 5242880 spaces, and the two tags add 25 bytes. The text is well-formed, so
        // only its size can be the ground for refusing it.
        const QByteArray huge = "<OptionsSet>" + QByteArray(5 << 20, ' ') + "</OptionsSet>";
        writeFile(optionsSet(folder), huge);
        try {
            SaveOrderTitlesShowSetToXML(list);
            // Reached only when the save did not throw.
            ADD_FAILURE() << "replaced";
        } catch (const ConfigError& e) {
            // The message has to contain the full path so that the user can find the file.
            EXPECT_TRUE(e.message().contains(optionsSet(folder))) << e.message().toStdString();
        }
        EXPECT_EQ(QFileInfo(optionsSet(folder)).size(), huge.size());
        // and reading it gives the catalogue instead of parsing megabytes
        TOrderTitleInfoList read;
        GetOrderTitlesShowSetByXML(read);
        expectCatalogueAllVisible(read);
    }
}

TEST(OrderTitles, SaveKeepsOtherElementsAndFailsLoudly) {
    test::ProgramFolder folder;
    writeFile(optionsSet(folder),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<OptionsSet><OrderReview><Columns a=\"1\"/></OrderReview>"
              "<OrderHandler_OrderTitlesShowSet><Old/><OrderTitlesSortItem Sort_1=\"0\"/>"
              "</OrderHandler_OrderTitlesShowSet><Tail>文字</Tail></OptionsSet>");
    TOrderTitleInfoList list;
    GetOrderTitlesShowSetByXML(list);
    SaveOrderTitlesShowSetToXML(list);
    QFile file(optionsSet(folder));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(&file));
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.firstChildElement(QStringLiteral("OrderReview"))
                  .firstChildElement(QStringLiteral("Columns"))
                  .attribute(QStringLiteral("a")),
              QStringLiteral("1"));
    // Non-ASCII text of a foreign element has to come through the read and write unchanged.
    EXPECT_EQ(root.firstChildElement(QStringLiteral("Tail")).text(), QStringLiteral("文字"));
    const QDomElement element =
        root.firstChildElement(QStringLiteral("OrderHandler_OrderTitlesShowSet"));
    // Two children are the arrangement and the visible keys; the former Old node is gone.
    EXPECT_EQ(element.childNodes().count(), 2) << "the element is rewritten, not appended to";
    EXPECT_TRUE(
        element.nextSiblingElement(QStringLiteral("OrderHandler_OrderTitlesShowSet")).isNull());
    file.close();

    // A file that cannot be replaced is reported, not ignored.
    test::ProgramFolder blocked;
    // A directory at the file's path cannot be replaced by a file, and unlike a permission bit
    // this also holds when the tests run as root.
    ASSERT_TRUE(QDir().mkpath(optionsSet(blocked)));
    EXPECT_THROW(SaveOrderTitlesShowSetToXML(list), ConfigError);
}

TEST(OrderTitles, ColumnsOnAStandardModelAndOnAnotherModel) {
    TOrderTitleInfoList list;
    // The second argument is the visibility, so entry 0 is hidden while 8 and 24 are visible.
    for (int index : {8, 0, 24})
        list.Add(TOrderTitleInfoRecord::FromCatalogue(index, index != 0));
    SortOrderTitleInfoList(list);
    // Visible records are numbered in list order and the hidden one is passed over, which gives 0,
    // -1, 1.
    EXPECT_EQ(list.Items(0)->ColumnIndex, 0);
    EXPECT_EQ(list.Items(1)->ColumnIndex, -1);
    EXPECT_EQ(list.Items(2)->ColumnIndex, 1);

    QTreeView view;
    // Starts with seven columns so that the refresh has to remove the surplus as well as set the
    // titles.
    QStandardItemModel model(0, 7);
    view.setModel(&model);
    RefreshColumns_vstSearchResult(view, list);
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("备注"));
    EXPECT_EQ(view.columnWidth(0), 80);
    EXPECT_EQ(view.columnWidth(1), 200);

    // A model of the desk's own gives the columns; the widths still come from here.
    struct OrdersModel : QAbstractTableModel {
        // Held by reference, so the column count follows later changes to the list, which has to
        // outlive the model.
        const TOrderTitleInfoList& titles;
        explicit OrdersModel(const TOrderTitleInfoList& t) : titles(t) {}
        int rowCount(const QModelIndex&) const override { return 0; }
        int columnCount(const QModelIndex&) const override {
            int n = 0;
            for (const auto& r : titles)
                n += r->Visible ? 1 : 0;
            return n;
        }
        QVariant data(const QModelIndex&, int) const override { return {}; }
    } orders(list);
    QTreeView other;
    other.setModel(&orders);
    // This model offers no way to set its columns, so the refresh has to cope with that and still
    // apply the widths.
    RefreshColumns_vstSearchResult(other, list);
    EXPECT_EQ(orders.columnCount({}), 2);
    EXPECT_EQ(other.columnWidth(0), 80);
    EXPECT_EQ(other.columnWidth(1), 200);

    QTreeWidget none;
    // The list is not sorted again after these edits, so the refresh itself has to notice that
    // nothing is visible any more.
    list.Items(0)->Visible = false;
    list.Items(2)->Visible = false;
    RefreshColumns_vstSearchResult(none, list);
    EXPECT_EQ(none.columnCount(), 0);
}

TEST(OrderTitles, AnUnwritableFileIsReportedAndTheColumnsStillChange) {
    test::ProgramFolder folder;
    ASSERT_TRUE(QDir().mkpath(optionsSet(folder))); // a folder where the file should be
    MessageRecorder messages;
    TOrderTitleInfoList list;
    QTreeWidget resultTree;
    InitialOrderTitlesShow(list, resultTree);
    TitleDialogScript script;
    script.steps = [](TUIOrderHandlerTitleSetting&, QTreeWidget& tree) {
        tree.topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    };
    // The result tells that OK was pressed, not that the file was written: the failed save shows
    // up only as the one recorded message.
    EXPECT_TRUE(ShowOrderTitleSettingDialog(list, resultTree));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("错误"));
    EXPECT_EQ(resultTree.columnCount(), kOrderTitleCount - 1);
    // The first catalogue entry is hidden, so the second one now heads the tree.
    EXPECT_EQ(resultTree.headerItem()->text(0), QStringLiteral("订单来源"));
}

// A second name for the old file keeps the old content: the new file was written
// beside it and renamed over it, so a crash mid-write cannot leave it truncated.
TEST(OrderTitles, SaveReplacesTheFileNeverRewritesItInPlace) {
    test::ProgramFolder folder;
    const QByteArray old = "<OptionsSet><Other keep=\"1\"/></OptionsSet>";
    writeFile(optionsSet(folder), old);
    const QString before = folder.file(QStringLiteral("OptionsSet.before"));
    // The hard link gives the existing file a second name, so it has to be made after the file is
    // written and before the save. Writing in place would change the content under both names.
    ASSERT_EQ(::link(QFile::encodeName(optionsSet(folder)).constData(),
                     QFile::encodeName(before).constData()),
              0);
    TOrderTitleInfoList list;
    GetOrderTitlesShowSetByXML(list);
    SaveOrderTitlesShowSetToXML(list);
    QFile kept(before);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
    // The usual name leads to the new content, which shows that the save really took place.
    EXPECT_FALSE(desksElement(readDocument(optionsSet(folder))).isNull());
}

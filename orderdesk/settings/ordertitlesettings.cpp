/*
 * Loads, applies and stores which catalogue columns a result list shows and in what order, as one
 * element of an XML file that also holds other settings. Loading turns the file into a document,
 * then into an order of catalogue indexes, then into records with a Visible flag; without a usable
 * order it falls back to the whole catalogue. Saving reads the file again, swaps its own element
 * and replaces the file in one step. Column numbers and the tree's headers are derived from the
 * list, so both have to be renewed after the list changes.
 */
#include "ordertitlesettings.h"

#include "core/errors.h"
#include "core/programfolder.h"
#include "Uorderhandlerconsts.h"

#include <optional>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QSet>
#include <QStandardItemModel>
#include <QTreeWidget>

namespace qel::orderdesk {

namespace {

const QString kElementName = QStringLiteral("OrderHandler_OrderTitlesShowSet");
const QString kSortItemName = QStringLiteral("OrderTitlesSortItem");
const QString kShowItemName = QStringLiteral("OrderTitlesShowItem");
const QString kSortPrefix = QStringLiteral("Sort_");
const QString kShowPrefix = QStringLiteral("TitlesShow_");

QString optionsSetPath() {
    return programFile(QLatin1String(kOptionsSetFileName));
}

// Column settings are a few kilobytes; anything far larger is not ours to parse.
constexpr qint64 kMaxOptionsSetSize = 4 * 1024 * 1024;

// The states are kept apart because a save treats them differently: Missing starts a new document,
// Readable is edited, Damaged is backed up and replaced, Unreadable stops the save. Loading makes
// no difference between the last two and Missing.
struct OptionsSetFile {
    enum State { Missing, Readable, Damaged, Unreadable } state = Missing;
    QDomDocument document; // when Readable
    QString reason;        // when Unreadable
};

OptionsSetFile readOptionsSetFile() {
    OptionsSetFile result;
    const QString path = optionsSetPath();
    const QFileInfo info(path);
    if (!info.exists())
        return result;
    QFile file(path);
    // Set in advance, so that each refusal below only has to give a reason; if the reason is still
    // empty afterwards, the file is open. A file of exactly 4 * 1024 * 1024 = 4194304 bytes is
    // still read.
    result.state = OptionsSetFile::Unreadable;
    if (info.isDir())
        result.reason = QStringLiteral("是文件夹");
    else if (info.size() > kMaxOptionsSetSize)
        result.reason = QStringLiteral("过大 (%1 字节)").arg(info.size());
    else if (!file.open(QIODevice::ReadOnly))
        result.reason = file.errorString();
    if (!result.reason.isEmpty())
        return result;
    // A file of zero bytes has no root element, so it counts as Damaged, not as Missing, and is
    // backed up before a save.
    if (!result.document.setContent(&file) || result.document.documentElement().isNull()) {
        result.state = OptionsSetFile::Damaged;
        // Drops whatever the parser had built, so that a save finds a null root and starts anew.
        result.document = QDomDocument();
        return result;
    }
    result.state = OptionsSetFile::Readable;
    return result;
}

// The file as a document; none when it is missing, unreadable or not well-formed.
std::optional<QDomDocument> readOptionsSet() {
    OptionsSetFile file = readOptionsSetFile();
    if (file.state != OptionsSetFile::Readable)
        return std::nullopt;
    return file.document;
}

void fillFromCatalogue(TOrderTitleInfoList& list) {
    list.Clear();
    for (int index = 0; index < kOrderTitleCount; ++index)
        list.Add(TOrderTitleInfoRecord::FromCatalogue(index, true));
}

// The catalogue index at each position: "Sort_k" for the positions the node has
// attributes for, k - 1 for the others. None unless that is an arrangement of the
// whole catalogue (every index once).
std::optional<QList<int>> readSortOrder(const QDomElement& sortNode) {
    // Every attribute counts, whatever its name. In a catalogue of five, Sort_1="2", Sort_2="0",
    // Sort_3="1" gives 3 and the order 2, 0, 1, 3, 4.
    const int stored = sortNode.attributes().count();
    QList<int> order;
    QSet<int> seen;
    for (int k = 1; k <= kOrderTitleCount; ++k) {
        int index = k - 1;
        if (k <= stored) {
            bool numeric = false;
            // An absent attribute reads as an empty string, which is no number, so a gap in the
            // numbering makes the whole order unusable.
            index = sortNode.attribute(kSortPrefix + QString::number(k)).trimmed().toInt(&numeric);
            if (!numeric)
                return std::nullopt;
        }
        // Also catches a short list that clashes with the filled-in rest: with Sort_1="3" alone,
        // position 4 would get index 3 a second time.
        if (index < 0 || index >= kOrderTitleCount || seen.contains(index))
            return std::nullopt;
        seen.insert(index);
        order.append(index);
    }
    return order;
}

} // namespace

void GetOrderTitlesShowSetByXML(TOrderTitleInfoList& list) {
    const std::optional<QDomDocument> document = readOptionsSet();
    const QDomElement element =
        document ? document->documentElement().firstChildElement(kElementName) : QDomElement();
    // A null element has null children, so a missing file, a missing element and a missing sort
    // node all end as a null sortNode.
    const QDomElement sortNode = element.firstChildElement(kSortItemName);
    // A missing or damaged arrangement shows every column rather than none at all,
    // which the column dialog could not repair.
    const std::optional<QList<int>> order =
        sortNode.isNull() ? std::nullopt : readSortOrder(sortNode);
    if (!order) {
        fillFromCatalogue(list);
        return;
    }

    const QDomElement showNode = element.firstChildElement(kShowItemName);
    // Zero leaves every record visible. A list saved with all columns hidden writes no such
    // attribute, so it loads with all of them shown.
    const int shown = showNode.attributes().count();
    QSet<QString> visibleKeys;
    for (int j = 1; j <= shown; ++j) {
        const QString key = showNode.attribute(kShowPrefix + QString::number(j));
        if (!key.isEmpty())
            visibleKeys.insert(key);
    }
    list.Clear();
    for (const int index : *order) {
        auto record = TOrderTitleInfoRecord::FromCatalogue(index, true);
        if (shown > 0)
            record->Visible = visibleKeys.contains(record->Key);
        list.Add(std::move(record));
    }
}

void SaveOrderTitlesShowSetToXML(const TOrderTitleInfoList& list) {
    // Read anew for each save, so that settings written by others since the columns were loaded
    // are carried over.
    const OptionsSetFile existing = readOptionsSetFile();
    // A file that is there but could not be read may hold other settings: never
    // replaced by one that holds only ours.
    if (existing.state == OptionsSetFile::Unreadable)
        throw ConfigError(
            QStringLiteral("无法读取文件 %1（%2），为免丢失其中的其他设置，不改写此文件")
                .arg(optionsSetPath(), existing.reason));
    // A damaged file cannot be kept in place: it is replaced by a fresh one, and the
    // old one stays beside it for whoever wants to repair it by hand.
    if (existing.state == OptionsSetFile::Damaged) {
        const QString backup = optionsSetPath() + QStringLiteral(".bak");
        // QFile::copy does not overwrite, so an earlier backup has to go first; just the latest
        // damaged file is kept.
        QFile::remove(backup);
        if (!QFile::copy(optionsSetPath(), backup))
            throw ConfigError(QStringLiteral("文件 %1 已损坏，且无法备份为 %2，不改写此文件")
                                  .arg(optionsSetPath(), backup));
    }
    QDomDocument document = existing.document;
    QDomElement root = document.documentElement();
    // An existing root is kept whatever its name, since loading does not check that name either.
    if (root.isNull()) {
        document.appendChild(document.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        root = document.createElement(QStringLiteral("OptionsSet"));
        document.appendChild(root);
    }
    QDomElement element = root.firstChildElement(kElementName);
    if (element.isNull()) {
        element = document.createElement(kElementName);
        root.appendChild(element);
    }
    // The old nodes must go before the new ones are appended: firstChildElement takes the first
    // match, so loading would keep finding the old ones.
    while (!element.firstChild().isNull())
        element.removeChild(element.firstChild());

    QDomElement sortNode = document.createElement(kSortItemName);
    QDomElement showNode = document.createElement(kShowItemName);
    // Both counters are raised before use, so the numbers start at 1 without gaps, as loading
    // expects. Indexes 2, 0, 1 with the second hidden give Sort_1="2", Sort_2="0", Sort_3="1", and
    // TitlesShow_1 and TitlesShow_2 with the keys of indexes 2 and 1.
    int k = 0;
    int j = 0;
    for (const auto& record : list) {
        sortNode.setAttribute(kSortPrefix + QString::number(++k), record->Index);
        if (record->Visible)
            showNode.setAttribute(kShowPrefix + QString::number(++j), record->Key);
    }
    element.appendChild(sortNode);
    element.appendChild(showNode);

    // QSaveFile writes beside the target and replaces it on commit, so a failure on the way leaves
    // the old file as it was.
    QSaveFile file(optionsSetPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(document.toByteArray(2)) < 0 ||
        !file.commit())
        throw ConfigError(
            QStringLiteral("无法保存文件 %1：%2").arg(file.fileName(), file.errorString()));
}

// The list itself is not reordered. Visible, hidden, visible gives 0, -1, 1.
void SortOrderTitleInfoList(TOrderTitleInfoList& list) {
    int column = 0;
    for (const auto& record : list)
        record->ColumnIndex = record->Visible ? column++ : -1;
}

void RefreshColumns_vstSearchResult(QTreeView& tree, const TOrderTitleInfoList& list) {
    QStringList titles;
    QList<int> widths;
    for (const auto& record : list) {
        if (record->Visible) {
            titles << record->Title;
            widths << record->Width;
        }
    }
    if (auto* widget = qobject_cast<QTreeWidget*>(&tree)) {
        // Setting the count first also removes columns left from a longer list; the labels alone
        // would not reduce it.
        widget->setColumnCount(int(titles.size()));
        widget->setHeaderLabels(titles);
    } else if (auto* model = qobject_cast<QStandardItemModel*>(tree.model())) {
        model->setColumnCount(int(titles.size()));
        model->setHorizontalHeaderLabels(titles);
    }
    // Comes last because a header ignores a width for a section it does not have yet.
    for (int column = 0; column < widths.size(); ++column)
        tree.setColumnWidth(column, widths[column]);
}

void InitialOrderTitlesShow(TOrderTitleInfoList& list, QTreeView& tree) {
    GetOrderTitlesShowSetByXML(list);
    SortOrderTitleInfoList(list);
    RefreshColumns_vstSearchResult(tree, list);
}

} // namespace qel::orderdesk

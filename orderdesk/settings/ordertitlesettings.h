#pragma once

// The result list's columns: which catalogue columns the desk shows, and in which
// order, kept in "OptionsSet.xml" beside the program under the element
// OrderHandler_OrderTitlesShowSet. Every other element of the file is kept.

#include "Uorderhandlercommon.h"

class QTreeView;

namespace qel::orderdesk {

inline constexpr const char* kOptionsSetFileName = "OptionsSet.xml";

// The column list from the file: the catalogue in its own order, all visible, when
// the file, its element or a usable order is missing (a damaged file included).
void GetOrderTitlesShowSetByXML(TOrderTitleInfoList& list);
// Rewrites the desk's element from the list, atomically. Throws ConfigError when
// the file cannot be written.
void SaveOrderTitlesShowSetToXML(const TOrderTitleInfoList& list);
// Visible records get ColumnIndex 0, 1, 2 ... in list order, hidden ones -1.
void SortOrderTitleInfoList(TOrderTitleInfoList& list);
// One column per visible record, in list order, with its title and width. A
// QTreeWidget or a QStandardItemModel gets its columns set here; any other model
// is expected to take its columns from the same list, and gets the widths.
void RefreshColumns_vstSearchResult(QTreeView& tree, const TOrderTitleInfoList& list);
// Load, sort and build the columns.
void InitialOrderTitlesShow(TOrderTitleInfoList& list, QTreeView& tree);

} // namespace qel::orderdesk

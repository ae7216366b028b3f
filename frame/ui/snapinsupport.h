#pragma once

// What the snap-ins share: their screens' tool buttons; their data modules' dataset
// fields, who may change what an owner shares with its groups and the errors of an
// operator's action. The code-table screens' own flow is in codetableflow.h.

#include "core/context.h"
#include "dataset/datapacket.h"
#include "ui/errorfunnel.h" // runShowingErrors, for every action

#include <functional>

class QAction;
class QToolBar;
class QToolButton;
class QWidget;

namespace qel {

class ClientDataSet;
enum class DataSetState;

// Puts `action` on `bar` as a tool button named `buttonName` showing the action's
// caption as it stands (blanks included); returns the button.
QWidget* addActionButton(QToolBar& bar, QAction* action, const char* buttonName);
// Puts a tool button of no action on `bar`, named `buttonName`, showing `text`.
QToolButton* addPlainButton(QToolBar& bar, const char* buttonName, const QString& text);

// Runs `load` once, queued, when the screen has been shown and its "SnapIn" holds a
// context, in whichever order the two come: a screen that loads on show never
// loads without the login. A screen without a SnapIn loads on its first show.
void loadOnFirstShow(QWidget& screen, std::function<void()> load);

// The title of a property dialog over a record in `state`: "新建", "编辑" or "查看"
// before `subject`.
QString propertyDialogTitle(DataSetState state, const QString& subject);
// Centres a dialog on the primary screen, where the property dialogs open.
void centreOnScreen(QWidget& window);

// A field of a data module's dataset; `label` is UTF-8.
FieldDef dataField(const char* name, FieldType type, int size = 0, const char* label = "",
                   bool required = false);

// Scopes "A" and "C" may change what the owner shares; scope "G" only from the
// group `ownerGroup`.
bool scopeMayChange(const TQELContext& context, const QString& ownerGroup);

// Drops every record of an open dataset and its change log, the edit of the
// current record included: empty as if loaded so. A closed one is left alone.
void emptyDataSet(ClientDataSet& dataSet);

// False, with the prompt naming it, when a required field of the current record
// is empty.
bool requiredFieldsFilled(ClientDataSet& dataSet);

} // namespace qel

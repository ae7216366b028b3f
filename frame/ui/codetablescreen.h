#pragma once

// The parts of a code-table snap-in (merchandise classes, pay modes): its data
// module with the actions such a screen offers, its list screen (a tool bar over
// the list) and its property dialog over the list's current record. The flow they
// run is in codetableflow.h.

#include "core/context.h"
#include "dataset/datapacket.h"

#include <functional>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

class QPushButton;
class QToolBar;

namespace qel {

class Action;
class ActionList;
class ClientDataSet;
class DBGrid;
class TQELCSnapIn;

// The data module of a code-table screen: the login context and the actions. The
// screen owns it. Add is on while the list is open and the login may change the
// table; edit and delete also need a current row that may be changed.
class CodeTableModule : public QObject {
    Q_OBJECT
public:
    ~CodeTableModule() override;

    TQELContext QELContext;

    ActionList* const QELActionList1;
    Action* const actAdd;
    Action* const actModifiy;
    Action* const actDel;
    Action* const actRetrieve;
    Action* const actHelp;
    Action* const actClose;
    Action* const actSave; // the property dialog's "确定"
    Action* const actPassword;

    void actAddExecute() { editInDialog(true); }
    void actModifiyExecute() { editInDialog(false); }
    virtual void actRetrieveExecute() = 0;
    virtual void actDelExecute() = 0;
    virtual void actSaveExecute() = 0;

protected:
    CodeTableModule(QObject* owner, const QString& objectName);

    // Ties the actions to `list`, once the list exists.
    void setUpActions(ClientDataSet& list);
    virtual bool mayChange() const = 0;
    virtual bool currentMayChange() const { return true; }
    virtual void editInDialog(bool isNew) = 0;
    // Fills `list` with what `read` gets from the server, under the hourglass; an
    // error is shown.
    static void load(ClientDataSet& list, const std::function<DataPacket()>& read);
    // The screen that owns the module, the parent of its dialogs.
    QWidget* screen() const;
};

// The list screen of a code table, built on a form with a tool bar and a grid.
class CodeTableScreen : public QWidget {
    Q_OBJECT
public:
    ~CodeTableScreen() override;

    TQELCSnapIn* const SnapIn;

protected:
    struct Parts {
        QToolBar* bar;
        DBGrid* grid;
        ClientDataSet* list;
        QString columns; // ';'-separated fields the grid shows
        QList<int> widths;
        QString helpPage;
        bool offersDelete = true;  // false: "删除" is there, but off
        bool helpIsAction = false; // "帮助" shows the module's action, else a plain button
    };

    explicit CodeTableScreen(QWidget* parent);

    // After the form is set up: the screen frees itself when closed, `module` gets
    // the host's login, the tool bar its buttons ("ToolButton1" to "ToolButton5",
    // "ToolButton13" to close), the grid the list, and `load` runs once the screen is
    // shown with a login.
    void setUpScreen(CodeTableModule& module, const Parts& parts, std::function<void()> load);
};

// The property dialog of a code-table screen over the list's current record: of
// a fixed size, titled for the record's state and centred when shown; "确定" runs
// the module's save, "关闭" closes.
class CodeTableDialog : public QDialog {
    Q_OBJECT
public:
    ~CodeTableDialog() override;

protected:
    explicit CodeTableDialog(QWidget* parent);

    void setUpDialog(CodeTableModule& module, ClientDataSet& list, const QString& subject,
                     const QSize& size, QPushButton* ok, QPushButton* close);
    void showEvent(QShowEvent* event) override;

private:
    ClientDataSet* m_list = nullptr;
    QString m_subject;
};

} // namespace qel

#pragma once

// The fixture of a test that drives one snap-in screen on a fresh demo database:
// the screen opened as the host opens it, its tool buttons pressed as the operator
// presses them, its list read and chosen from, and the stored rows checked.

#include "core/context.h"
#include "dataset/clientdataset.h"
#include "pipe/broker.h" // the data-aware controls hold their dataset
#include "screentest.h"
#include "testsupport.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QDialog>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QStringList>
#include <QTableView>
#include <QToolButton>
#include <string>
#include <vector>

namespace qel::test {

// A recorded message box, compared as a value.
using Message = RecordingMessageSink::Message;

// The prompt of a code-table screen for a code another row holds.
inline const QString kCodeTakenPrompt = QStringLiteral("\"编号\"重复，请重新输入！");

// A login of scope `scope` in `group` and whether it may change what owner 01001
// shares with its groups.
struct ScopeCase {
    const char* scope;
    const char* group;
    bool mayChange;
};
inline const std::vector<ScopeCase> kOwnerScopeCases = {{"A", "01002", true},
                                                        {"C", "01002", true},
                                                        {"G", "01001", true},
                                                        {"G", "01003", false},
                                                        {"N", "01001", false}};

// The demo operator "demo" of node "01": `scope` in `group`, whose owner (code and
// group) is `owner`.
inline TQELContext demoLogin(const QString& scope = QStringLiteral("A"),
                             const QString& group = QStringLiteral("01001"),
                             const QString& owner = QStringLiteral("01001")) {
    TQELContext ctx;
    ctx.NodeCode = QStringLiteral("01");
    ctx.GroupCode = group;
    ctx.UserCode = QStringLiteral("demo");
    ctx.UserScope = scope;
    ctx.OwnerCode = owner;
    ctx.OwnerGroup = owner;
    return ctx;
}

// The login context of user `user` of node "01" as the host builds it from the user
// and group tables of `db`; fails the test when there is no such user.
inline TQELContext userLogin(QSqlDatabase& db, const QString& user) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(
        QStringLiteral(
            "select u.GROUPCODE, u.USERSCOPE, u.CNAME, g.OWNERCODE, g.OWNERGROUP, g.DOMAINCODE"
            " from QEL_USER u join QEL_GROUP g on g.NODECODE = u.NODECODE"
            " and g.GROUPCODE = u.GROUPCODE where u.NODECODE = '01' and u.USERCODE = '%1'")
            .arg(QString(user).replace(QLatin1Char('\''), QLatin1String("''")))));
    EXPECT_TRUE(q.next()) << "no user " << user.toStdString();
    TQELContext ctx;
    ctx.NodeCode = QStringLiteral("01");
    ctx.UserCode = user;
    ctx.GroupCode = q.value(0).toString();
    ctx.UserScope = q.value(1).toString();
    ctx.UserName = q.value(2).toString();
    ctx.OwnerCode = q.value(3).toString();
    ctx.OwnerGroup = q.value(4).toString();
    ctx.DomainCode = q.value(5).toString();
    return ctx;
}

// Shows a main form a plug-in made and hands it the context, as the host does.
inline void showWithContext(QWidget& screen, const TQELContext& ctx) {
    auto* snapIn = screen.findChild<TQELCSnapIn*>("SnapIn");
    ASSERT_TRUE(snapIn);
    screen.show();
    snapIn->SetContext(ctx.AsString());
    settle();
}

// The rows the list "QELDBGrid1" of a plug-in's main form shows once the form is
// made, shown and given the demo login as the host does; -1, failing the test,
// when the plug-in (called `name` with `caption`) or its form is missing.
inline int pluginScreenRows(const QString& path, const QString& name, const QString& caption) {
    ISnapInPlugin* const plugin = loadSnapInPlugin(path, name, caption);
    if (!plugin)
        return -1;
    std::unique_ptr<QWidget> screen(plugin->createMainForm(nullptr));
    EXPECT_TRUE(screen);
    if (!screen)
        return -1;
    showWithContext(*screen, demoLogin());
    auto* list = child<QTableView>(screen.get(), "QELDBGrid1");
    const int rows = list && !::testing::Test::HasFatalFailure() ? list->model()->rowCount() : -1;
    screen.reset();
    settle();
    return rows;
}

// A fresh demo database the broker points at, and the messages shown meanwhile.
class SnapInDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { database.connectORB(); }

    int count(const QString& sql) { return scalar(database.db(), sql).toInt(); }
    void exec(const QString& sql) {
        QSqlQuery q(database.db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    // Renames `table` out of the way, so that every statement on it fails, and back.
    void moveTableAway(const QString& table) {
        exec(QStringLiteral("alter table %1 rename to %1_AWAY").arg(table));
    }
    void bringTableBack(const QString& table) {
        exec(QStringLiteral("alter table %1_AWAY rename to %1").arg(table));
    }
    // The broker loses its server (an address nobody answers at), and finds it again.
    void cutServer() {
        m_connected = ORB().Settings();
        ConnectionSettings unreachable = m_connected;
        unreachable.path = QStringLiteral("/nonexistent/qel/none.db");
        unreachable.port = 1;
        ORB().SetActive(false);
        ORB().SetSettings(unreachable);
    }
    void restoreServer() {
        ORB().SetSettings(m_connected);
        ORB().SetActive(true);
    }

    TestDatabase database;
    MessageRecorder messages;

private:
    ConnectionSettings m_connected;
};

// `Form` is the screen's main form class (with its `SnapIn` member).
template <typename Form> class SnapInScreenTest : public SnapInDatabaseTest {
protected:
    void TearDown() override { delete form.data(); }

    // Opens the screen as the host does: create, show, hand over the context.
    void open(const TQELContext& ctx = demoLogin()) {
        // The server checks the rights of the operator it is connected as.
        if (usingPostgres() && ctx.NodeCode == QLatin1String("01") && !ctx.UserCode.isEmpty() &&
            ORB().Settings().user != QStringLiteral("qel_01_") + ctx.UserCode &&
            count(QStringLiteral(
                      "select count(*) from QEL_OPERATOR_ROLE where ROLENAME = 'qel_01_%1'")
                      .arg(QString(ctx.UserCode).replace(QLatin1Char('\''), QLatin1String("''")))) >
                0)
            database.connectORBAs(ctx.UserCode);
        form = new Form;
        form->show();
        form->SnapIn->SetContext(ctx.AsString());
        settle();
    }

    // Opens the screen with the login of each case in turn (owner 01001), runs
    // `check` on it and closes it again.
    void forEachScope(const std::vector<ScopeCase>& cases,
                      const std::function<void(const ScopeCase&)>& check) {
        for (const ScopeCase& c : cases) {
            SCOPED_TRACE(std::string(c.scope) + "/" + c.group);
            open(demoLogin(QString::fromLatin1(c.scope), QString::fromLatin1(c.group)));
            check(c);
            delete form.data();
        }
    }

    Action* action(const char* name) const {
        return child<Action>(form, QString::fromLatin1(name));
    }
    void updateActions() const { child<ActionList>(form, "QELActionList1")->updateAll(); }
    QToolButton* toolButton(const char* name) const {
        return child<QToolButton>(form, QString::fromLatin1(name));
    }
    // The captions of these tool buttons, '|'-separated.
    QString toolButtonTexts(std::initializer_list<const char*> names) const {
        QStringList texts;
        for (const char* name : names)
            texts << toolButton(name)->text();
        return texts.join(QLatin1Char('|'));
    }
    // Presses a tool button the way the operator does (after the idle update).
    void press(const char* button) {
        updateActions();
        click(toolButton(button));
    }

    DBGrid* grid() const { return child<DBGrid>(form, "QELDBGrid1"); }
    // The texts of column `c` of the list, top to bottom.
    QStringList column(int c) const {
        QStringList values;
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            values << grid()->model()->index(row, c).data().toString();
        return values;
    }
    // Chooses the first row whose first column shows `code`.
    void selectCode(const QString& code) const {
        const int row = int(column(0).indexOf(code));
        ASSERT_GE(row, 0) << "no row " << code.toStdString();
        grid()->selectRow(row);
    }

    // The delete of a code-table screen asks `question` first; answered No, it
    // deletes nothing.
    void declineDelete(const QString& question) {
        messages.clear();
        messages.queueAnswer(kMessageNo);
        updateActions();
        EXPECT_TRUE(action("actDel")->execute());
        EXPECT_EQ(messages.messages(),
                  (QList<Message>{{MessageKind::Confirm, question, QStringLiteral("请确认")}}));
    }
    // `deleteRow` deletes while `table` is away: after the question, an error box.
    void deleteWithTableAway(const QString& table, const std::function<void()>& deleteRow) {
        moveTableAway(table);
        messages.clear();
        deleteRow();
        bringTableBack(table);
        ASSERT_EQ(messages.messages().size(), 2);
        EXPECT_EQ(messages.messages()[1].kind, MessageKind::Error);
        EXPECT_EQ(messages.messages()[1].title, QStringLiteral("错误"));
    }

    static QLineEdit* edit(QDialog& d, const char* name) {
        return child<QLineEdit>(&d, QString::fromLatin1(name));
    }
    // The property dialog's "确定".
    static void ok(QDialog& d) { click(child<QPushButton>(&d, "Button1")); }

    QPointer<Form> form;
};

} // namespace qel::test

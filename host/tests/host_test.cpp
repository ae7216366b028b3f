#include "clientconfig.h"
#include "core/errors.h"
#include "core/inifile.h"
#include "core/programfolder.h"
#include "hostapp.h"
#include "logindialog.h"
#include "loginservice.h"
#include "pipe/broker.h"
#include "snapinloader.h"
#include "testsupport.h"
#include "testsupport/printqstring.h"
#include "ui/actionlist.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"
#include "workspace.h"

#include "security.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <sodium.h>
#include <stdexcept>

using namespace qel;
using namespace qel::host;

namespace {

const QString kTestSnapIns = QStringLiteral(HOST_TEST_SNAPINS);

// Only the user varies between the tests. The code "fails" makes the test snap-ins throw when they
// are handed the context, and an empty user disables their action.
TQELContext contextOf(const QString& user, const QString& name) {
    TQELContext c;
    c.NodeCode = QStringLiteral("01");
    c.GroupCode = QStringLiteral("G1");
    c.UserCode = user;
    c.UserName = name;
    c.UserScope = QStringLiteral("G");
    return c;
}

// Waits with a running event loop, so that timers and idle work get their turn; a plain sleep
// would hold them up.
void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Replaces what the file held before. ASSERT_TRUE needs a function returning void and leaves only
// this helper, so after a failed open the calling test runs on, marked as failed. The QFile closes
// as it goes out of scope, so the content is complete on return.
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

// --- plug-ins and workspace ---------------------------------------------------

// The module list comes from the files' metadata; a plug-in's code loads when its
// module is first opened. A file that is no plug-in is reported at the listing, a
// plug-in whose code does not load when it is opened.
TEST(SnapInLoader, ListsFromMetadataAndLoadsAPlugInWhenItsModuleOpens) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(kTestSnapIns + QStringLiteral("/libhosttest.so"),
                            dir.filePath(QStringLiteral("libhosttest.so"))));
    // A copy: a file of its own that no other test has loaded.
    const QString copy = dir.filePath(QStringLiteral("libhosttest2.so"));
    ASSERT_TRUE(QFile::copy(kTestSnapIns + QStringLiteral("/libhosttest2.so"), copy));
    ASSERT_TRUE(QFile::link(QStringLiteral(HOST_BROKEN_SNAPINS "/libhosttestunresolved.so"),
                            dir.filePath(QStringLiteral("libunresolved.so"))));
    writeFile(dir.filePath(QStringLiteral("libbroken.so")), "not a shared library\n");
    writeFile(dir.filePath(QStringLiteral("readme.txt")), "ignored\n");

    SnapInLoader loader;
    loader.loadFolder(dir.path());
    ASSERT_EQ(loader.snapIns().size(), 3u);
    // Sorted by caption, not by file name.
    EXPECT_EQ(loader.snapIns()[0].caption, QStringLiteral("Alpha 测试模块"));
    EXPECT_EQ(loader.snapIns()[0].name, QStringLiteral("hosttest2"));
    EXPECT_EQ(loader.snapIns()[1].fileName, QStringLiteral("libhosttest.so"));
    EXPECT_EQ(loader.snapIns()[2].name, QStringLiteral("hosttestunresolved"));
    ASSERT_EQ(loader.failures().size(), 1u);
    EXPECT_EQ(loader.failures()[0].fileName, QStringLiteral("libbroken.so"));
    EXPECT_FALSE(loader.failures()[0].reason.isEmpty());
    EXPECT_TRUE(loader.failureReport().startsWith(QStringLiteral("libbroken.so: ")));
    EXPECT_EQ(loader.find(QStringLiteral("broken")), nullptr);

    const QByteArray copyPath = QFile::encodeName(copy);
    const auto loaded = [&] {
        void* handle = dlopen(copyPath.constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    };
    EXPECT_FALSE(loaded()) << "listed without loading";
    const SnapInLoader::SnapIn* alpha = loader.find(QStringLiteral("hosttest2"));
    ASSERT_NE(alpha, nullptr);
    ISnapInPlugin* plugin = loader.plugin(*alpha);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->caption(), alpha->caption);
    EXPECT_TRUE(loaded());
    EXPECT_EQ(loader.plugin(*alpha), plugin);

    MessageRecorder messages;
    Workspace workspace(loader, Session{contextOf(QStringLiteral("u1"), QString()), QString()});
    EXPECT_EQ(workspace.navigation()->count(), 3) << "still listed";
    EXPECT_EQ(workspace.openSnapIn(QStringLiteral("Delta 测试模块")), nullptr);
    EXPECT_EQ(workspace.tabs()->count(), 0);
    ASSERT_EQ(messages.messagesOf(MessageKind::Error).size(), 1);
    const QString shown = messages.messages()[0].text;
    EXPECT_TRUE(shown.contains(QStringLiteral("Delta 测试模块"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("libunresolved.so: "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("qelHostTestMissing"))) << shown.toStdString();
    EXPECT_NE(workspace.openSnapIn(QStringLiteral("hosttest")), nullptr) << "the others open";

    SnapInLoader none;
    none.loadFolder(dir.filePath(QStringLiteral("missing")));
    EXPECT_TRUE(none.snapIns().empty());
    EXPECT_TRUE(none.failures().empty());
}

TEST(Workspace, FormsGetTheContextAndAreFreedWithTheirTab) {
    SnapInLoader loader;
    loader.loadFolder(kTestSnapIns);
    Session session{contextOf(QStringLiteral("u1"), QStringLiteral("张三")),
                    QStringLiteral("售票一组")};
    Workspace workspace(loader, session);
    workspace.show();

    ASSERT_EQ(workspace.navigation()->count(), 2);
    EXPECT_EQ(workspace.navigation()->item(0)->text(), QStringLiteral("Alpha 测试模块"));
    EXPECT_EQ(workspace.navigation()->item(1)->text(), QStringLiteral("Beta 测试模块"));
    EXPECT_EQ(workspace.findChild<QLabel*>(QStringLiteral("lblStatusGroup"))->text(),
              QStringLiteral("用户组: 售票一组"));

    QPointer<QWidget> form = workspace.openSnapIn(QStringLiteral("hosttest"));
    ASSERT_TRUE(form);
    EXPECT_EQ(workspace.tabs()->count(), 1);
    EXPECT_EQ(workspace.tabs()->tabText(0), QStringLiteral("Beta 测试模块"));
    auto* snapIn = form->findChild<TQELCSnapIn*>(QStringLiteral("SnapIn"));
    ASSERT_NE(snapIn, nullptr);
    EXPECT_EQ(snapIn->Context(), session.context.AsString());
    EXPECT_EQ(form->property("receivedContexts").toStringList(),
              QStringList{session.context.AsString()});
    // Handed over before the form was first shown, so that what loads on show has it.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->property("contextAtFirstShow").toString(), session.context.AsString());
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblUser"))->text(), QStringLiteral("张三"));

    // The form's action follows the context as the application goes idle.
    auto* hello = form->findChild<QPushButton*>(QStringLiteral("btnHello"));
    ASSERT_NE(hello, nullptr);
    runEventLoopFor(250);
    EXPECT_TRUE(hello->isEnabled());
    {
        MessageRecorder messages;
        hello->click();
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0],
                  (RecordingMessageSink::Message{MessageKind::Prompt, QStringLiteral("你好，张三"),
                                                 QStringLiteral("提示信息")}));
    }

    // Opening again shows the same tab; a second snap-in gets its own.
    EXPECT_EQ(workspace.openSnapIn(QStringLiteral("hosttest")), form.data());
    QPointer<QWidget> second = workspace.openSnapIn(QStringLiteral("Alpha 测试模块"));
    ASSERT_TRUE(second);
    EXPECT_EQ(workspace.tabs()->count(), 2);

    // A new context reaches every open form, each time it is set.
    Session nobody{contextOf(QString(), QString()), QString()};
    workspace.setSession(nobody);
    EXPECT_EQ(form->property("receivedContexts").toStringList(),
              (QStringList{session.context.AsString(), nobody.context.AsString()}));
    EXPECT_EQ(second->property("receivedContexts").toStringList().size(), 2);
    form->findChild<ActionList*>(QStringLiteral("ActionList"))->updateAll();
    EXPECT_FALSE(hello->isEnabled());
    workspace.setSession(nobody); // the same text again still raises the event
    EXPECT_EQ(form->property("receivedContexts").toStringList().size(), 3);

    workspace.closeTab(workspace.tabs()->indexOf(form));
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(workspace.tabs()->count(), 1);
    EXPECT_EQ(workspace.openSnapIn(QStringLiteral("nosuch")), nullptr);
}

// An exception thrown by a form while it takes the context must neither close that form nor keep
// the others from getting theirs.
TEST(Workspace, AFailingHandOverIsShownAndTheFormsStay) {
    SnapInLoader loader;
    loader.loadFolder(kTestSnapIns);
    MessageRecorder messages;
    Workspace workspace(loader, Session{contextOf(QStringLiteral("fails"), QString()), QString()});
    QPointer<QWidget> form = workspace.openSnapIn(QStringLiteral("hosttest"));
    ASSERT_TRUE(form);
    QPointer<QWidget> second = workspace.openSnapIn(QStringLiteral("hosttest2"));
    ASSERT_TRUE(second);
    EXPECT_EQ(workspace.tabs()->count(), 2);
    // One error for each of the two forms, both raised while opening.
    ASSERT_EQ(messages.messagesOf(MessageKind::Error).size(), 2u);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("测试模块无法装载数据"));

    messages.clear();
    workspace.setSession(Session{contextOf(QStringLiteral("fails"), QString()), QString()});
    // A single setSession() has to give two errors again: the first form's exception may not end
    // the round before the second form is reached.
    EXPECT_EQ(messages.messagesOf(MessageKind::Error).size(), 2u) << "each form got it";
    messages.clear();
    workspace.setSession(
        Session{contextOf(QStringLiteral("u1"), QStringLiteral("张三")), QString()});
    EXPECT_TRUE(messages.messages().empty());
    // Three entries: the opening, the failing session set again, and the good one. The form notes
    // a context before it throws, so the failed hand-overs count as well.
    EXPECT_EQ(form->property("receivedContexts").toStringList().size(), 3);
}

// The modules of the program folder under their group's heading, the groups in the
// counter's order, in a list that shows every caption whole (in the host's font) and
// keeps its width whatever tab is open; and each of them loads.
TEST(Workspace, TheShippedModulesStandInTheirGroupsWithEveryCaptionWhole) {
    struct RestoredFont {
        const QFont saved = QApplication::font();
        ~RestoredFont() { QApplication::setFont(saved); }
    } restored;
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    SnapInLoader loader;
    loader.loadFolder(QStringLiteral(HOST_SHIPPED_SNAPINS));
    ASSERT_TRUE(loader.failures().empty()) << qPrintable(loader.failureReport());
    Workspace workspace(loader, Session{contextOf(QStringLiteral("u1"), QString()), QString()});
    workspace.show();
    QListWidget* list = workspace.navigation();
    const int width = list->width();
    QStringList headings;
    int modules = 0;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        if (item->flags() == Qt::NoItemFlags) { // a heading
            headings << item->text();
            continue;
        }
        ++modules;
        // The item's left padding of the list's style sheet and the selection mark.
        EXPECT_LE(14 + 3 + list->fontMetrics().horizontalAdvance(item->text()),
                  list->viewport()->width())
            << qPrintable(item->text());
    }
    EXPECT_EQ(headings, (QStringList{QStringLiteral("票务处理"), QStringLiteral("卖品"),
                                     QStringLiteral("设置"), QStringLiteral("报表")}));
    EXPECT_EQ(modules, int(loader.snapIns().size())) << "every module under a heading";
    ASSERT_NE(workspace.openSnapIn(QStringLiteral("paymodes")), nullptr);
    EXPECT_EQ(list->width(), width);
    // Each one's code loads and is the module its metadata lists.
    for (const SnapInLoader::SnapIn& s : loader.snapIns()) {
        QString error;
        const ISnapInPlugin* plugin = loader.plugin(s, &error);
        ASSERT_NE(plugin, nullptr) << qPrintable(error);
        EXPECT_EQ(plugin->caption(), s.caption);
    }
}

// deliverGuarded() runs a callable and passes its result on; an exception is turned into an error
// message and the result false.
TEST(HostApplication, AnErrorLeftByAHandlerIsShownNotFatal) {
    MessageRecorder messages;
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked,
                     [] { throw DatabaseError(QStringLiteral("数据库连接已断开")); });
    button.show();
    EXPECT_FALSE(deliverGuarded([&] {
        // The click is delivered within this call, so the handler's exception travels up through
        // mouseClick() into deliverGuarded().
        QTest::mouseClick(&button, Qt::LeftButton);
        return true;
    }));
    // An exception from outside the program's own error types is shown by its what() text.
    EXPECT_FALSE(deliverGuarded([]() -> bool { throw std::runtime_error("bad_alloc"); }));
    EXPECT_TRUE(deliverGuarded([] { return true; }));
    using Message = RecordingMessageSink::Message;
    // Comparing the whole list also proves that the third call, which threw nothing, left no
    // message.
    EXPECT_EQ(messages.messages(),
              (QList<Message>{{MessageKind::Error, QStringLiteral("数据库连接已断开"), "错误"},
                              {MessageKind::Error, QStringLiteral("bad_alloc"), "错误"}}));
}

// --- login ------------------------------------------------------------------------

namespace {

// Sets up node T9 with one group and three users, of whom only "tester" can log in by password.
// Each test gets a database and a service of its own, so failures counted in one do not slow down
// another.
class Login : public ::testing::Test {
protected:
    // The smallest limits libsodium accepts keep the tests quick. The limits are part of the hash
    // string, so checking a password against it is just as cheap.
    static QString hash(const char* password) {
        return hashPassword(QString::fromUtf8(password), crypto_pwhash_OPSLIMIT_MIN,
                            crypto_pwhash_MEMLIMIT_MIN);
    }

    void SetUp() override {
        // The broker has to be connected before a test logs in, because the service asks the
        // database through ORB() and not through db.db().
        db.connectORB();
        QSqlQuery q(db.db());
        ASSERT_TRUE(q.exec(QStringLiteral(
            "INSERT INTO QEL_GROUP (NODECODE, GROUPCODE, CNAME, OWNERCODE, OWNERGROUP, DOMAINCODE)"
            " VALUES ('T9', 'TG', '测试组', 'OWN1', 'OG1', 'DOM1')")));
        // "tester" and "gone" share this hash, so the right password for "gone" can be refused
        // only because the user is not valid.
        const QString good = hash("正确的密码 1");
        struct {
            const char* user;
            QString hash;
            const char* valid;
        } users[] = {{"tester", good, "Y"}, {"nohash", QString(), "Y"}, {"gone", good, "N"}};
        for (const auto& u : users) {
            q.prepare(QStringLiteral("INSERT INTO QEL_USER (NODECODE, GROUPCODE, USERCODE, CNAME,"
                                     " USERSCOPE, PASSWORDHASH, ISVALID)"
                                     " VALUES ('T9', 'TG', ?, '测试员', 'G', ?, ?)"));
            q.addBindValue(QString::fromUtf8(u.user));
            q.addBindValue(u.hash);
            q.addBindValue(QString::fromUtf8(u.valid));
            ASSERT_TRUE(q.exec()) << u.user;
        }
        // On PostgreSQL each of them logs in as a role of their own, whose password
        // the server keeps (the one without a hash has none).
        if (db.dialect() == Dialect::PostgreSQL) {
            server::createOperator(db.db(), "T9", "tester", QStringLiteral("正确的密码 1"));
            server::createOperator(db.db(), "T9", "nohash", QString());
            server::createOperator(db.db(), "T9", "gone", QStringLiteral("正确的密码 1"));
        }
        // Keeps refusals short: the ten in the next test would need at least 4 s at the default of
        // 400 ms each, against 0.2 s of enforced waiting here.
        service.setFailureTime(20);
    }

    qel::test::TestDatabase db{qel::test::TestDatabase::Schema};
    LoginService service{ORB()};
};

} // namespace

// The login that succeeds fills the context from two tables: user code, name and scope from
// QEL_USER, owner, owner group, domain and group name from QEL_GROUP.
TEST_F(Login, OnlyTheRightPasswordOfAValidUserLetsIn) {
    const auto session = service.authenticate(QStringLiteral("T9"), QStringLiteral("tester"),
                                              QStringLiteral("正确的密码 1"));
    ASSERT_TRUE(session);
    const TQELContext& c = session->context;
    EXPECT_EQ(c.NodeCode, QStringLiteral("T9"));
    EXPECT_EQ(c.GroupCode, QStringLiteral("TG"));
    EXPECT_EQ(c.UserCode, QStringLiteral("tester"));
    EXPECT_EQ(c.UserName, QStringLiteral("测试员"));
    EXPECT_EQ(c.UserScope, QStringLiteral("G"));
    EXPECT_EQ(c.OwnerCode, QStringLiteral("OWN1"));
    EXPECT_EQ(c.GetOwnerCode(), QStringLiteral("OWN1"));
    EXPECT_EQ(c.OwnerGroup, QStringLiteral("OG1"));
    EXPECT_EQ(c.DomainCode, QStringLiteral("DOM1"));
    EXPECT_EQ(session->groupName, QStringLiteral("测试组"));

    // Each row is wrong in one respect where it can be, so that a check left out shows up as a
    // login let through.
    const struct {
        const char* node;
        const char* user;
        const char* password;
    } refused[] = {
        {"T9", "tester", "正确的密码"}, // wrong password
        {"T9", "tester", ""},
        {"T8", "tester", "正确的密码 1"},        // another node
        {"T9", "nobody", "正确的密码 1"},        // no such user
        {"T9", "nohash", ""},                    // no hash: never by password
        {"T9", "gone", "正确的密码 1"},          // not valid any more
        {"T9", "x' OR '1'='1", "x"},             // quotes stay inside the literal
        {"T9", "t\\' OR 1=1 --", "x"},           // and a backslash is no escape
        {"T9", "testerXtester", "正确的密码 1"}, // longer than a user code can be
    };
    // No user code of a node fails more than three times in this test, below kFreeFailures (5), so
    // each call answers with nothing instead of throwing because of a wait.
    for (const auto& r : refused)
        EXPECT_FALSE(service.authenticate(QString::fromUtf8(r.node), QString::fromUtf8(r.user),
                                          QString::fromUtf8(r.password)))
            << r.user << " / " << r.password;
    // A QString can hold a zero character, so this code is 7 characters long. Cut off at the zero
    // it would read "tester" and, with the right password, let in.
    EXPECT_FALSE(service.authenticate(QStringLiteral("T9"), QStringLiteral("tester") + QChar(0),
                                      QStringLiteral("正确的密码 1")));
}

TEST_F(Login, EveryRefusalTakesTheSameTime) {
    // Well above the fixture's 20 ms, so that the enforced wait is what the clock measures and not
    // the work of the check.
    service.setFailureTime(300);
    const struct {
        const char* user;
        const char* password;
    } refusals[] = {
        {"tester", "wrong"}, {"nobody", "x"}, {"gone", "正确的密码 1"}, {"nohash", "x"}};
    // Four ways to be refused: a wrong password, no such user, a user no longer valid and one
    // without a hash. Each must last the full 300 ms, so none gives its reason away by answering
    // early. Each code fails once, so no growing delay mixes in.
    for (const auto& r : refusals) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(service.authenticate(QStringLiteral("T9"), QString::fromUtf8(r.user),
                                          QString::fromUtf8(r.password)));
        EXPECT_GE(clock.elapsed(), 300) << r.user;
    }
}

TEST_F(Login, RepeatedFailuresOfAUserCodeWaitAGrowingDelayKeptInTheDatabase) {
    if (db.dialect() == Dialect::PostgreSQL)
        GTEST_SKIP() << "a PostgreSQL node's server checks passwords itself";
    // The wait doubles from the fifth failure on: 5 gives 1 s, 6 gives 2 s, 7 gives 4 s. At 40 the
    // doubling would be far beyond the range of an int, and the result must still be the limit of
    // 300.
    EXPECT_EQ(LoginService::delaySeconds(4), 0);
    EXPECT_EQ(LoginService::delaySeconds(5), 1);
    EXPECT_EQ(LoginService::delaySeconds(7), 4);
    EXPECT_EQ(LoginService::delaySeconds(40), LoginService::kMaxDelaySeconds);
    // All five attempts are answered with nothing, the fifth too: four failures before it still
    // mean no wait. "nobody" does not exist and is counted all the same.
    for (const char* user : {"tester", "nobody"})
        for (int i = 0; i < LoginService::kFreeFailures; ++i)
            EXPECT_FALSE(
                service.authenticate(QStringLiteral("T9"), QString::fromLatin1(user), "wrong"));
    EXPECT_EQ(qel::test::scalar(db.db(),
                                "select FAILURES from QEL_LOGIN_FAILURE where USERCODE = 'tester'")
                  .toInt(),
              LoginService::kFreeFailures);
    // Three more failures in a row (the waits between them not sat out here): 8 s.
    QSqlQuery(db.db()).exec("update QEL_LOGIN_FAILURE set FAILURES = FAILURES + 3");
    // Now even the right password waits, for a known user code and an unknown alike,
    // and on another workstation too: the count is the database's.
    LoginService elsewhere(ORB());
    // The update had no where clause, so both codes stand at 5 + 3 = 8 failures. The resulting 8 s
    // leave room for all four attempts below to fall within the wait.
    for (LoginService* s : {&service, &elsewhere})
        for (const char* user : {"tester", "nobody"}) {
            try {
                s->authenticate(QStringLiteral("T9"), QString::fromLatin1(user),
                                QStringLiteral("正确的密码 1"));
                // Reached only when authenticate() did not throw. ADD_FAILURE does not end the
                // test, so the remaining combinations are still tried.
                ADD_FAILURE() << "no wait for " << user;
            } catch (const Error& e) {
                // Only the start of the message is compared, which leaves the rest of its wording
                // free.
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("登录失败次数过多")))
                    << e.message().toStdString();
            }
        }
    // Once the delay has passed, the right password lets in and the count starts over.
    QSqlQuery(db.db()).exec("update QEL_LOGIN_FAILURE set LASTFAILURE = '2000-01-01 00:00:00'");
    // The count is still 8 here; moving the last failure into the past is enough, since the wait
    // runs from that time.
    EXPECT_TRUE(service.authenticate(QStringLiteral("T9"), QStringLiteral("tester"),
                                     QStringLiteral("正确的密码 1")));
    // Starting over means that the row is gone, not that it holds a zero.
    EXPECT_EQ(qel::test::scalar(db.db(),
                                "select count(*) from QEL_LOGIN_FAILURE where USERCODE = 'tester'")
                  .toInt(),
              0);
}

// Drives the dialog without exec(): click() runs the handler before it returns, so the outcome can
// be checked on the next line.
TEST_F(Login, TheDialogSaysWhatIsWrongAndStaysOpen) {
    MessageRecorder messages;
    LoginDialog dialog(service, QStringLiteral("T9"));
    dialog.show();
    dialog.etUserCode->setText(QStringLiteral("tester"));
    dialog.etPassword->setText(QStringLiteral("geheim"));
    dialog.btnOK->click();
    // A refused login leaves the dialog without a session, and the user can try again in the same
    // dialog, as the second half does.
    EXPECT_FALSE(dialog.session());
    EXPECT_EQ(dialog.result(), 0);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("用户名或密码错误"));
    // The field is emptied after a refusal and, further down, after a success, so the typed
    // password does not stay in the widget. The user code is kept: the second attempt types only
    // the password.
    EXPECT_TRUE(dialog.etPassword->text().isEmpty());

    dialog.etPassword->setText(QStringLiteral("正确的密码 1"));
    dialog.btnOK->click();
    ASSERT_TRUE(dialog.session());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.session()->context.UserCode, QStringLiteral("tester"));
    EXPECT_TRUE(dialog.etPassword->text().isEmpty());
    // Looks for the password without its last two characters, so a message quoting just that part
    // would be caught too.
    for (const auto& m : messages.messages())
        EXPECT_FALSE(m.text.contains(QStringLiteral("正确的密码")));
}

TEST_F(Login, DemoLoginOnlyOnADemoInstallation) {
    ClientConfig config;
    config.nodeCode = QStringLiteral("T9");
    // This user has no hash and can never get in by password, so the session below can come only
    // from the passwordless way.
    config.demoUser = QStringLiteral("nohash");
    EXPECT_FALSE(demoSession(config, service)); // no DEMO section
    config.demoInstallation = true;
    const auto session = demoSession(config, service);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->context.UserCode, QStringLiteral("nohash"));
    // Being the configured demo user is not enough; the user must still be valid.
    config.demoUser = QStringLiteral("gone");
    EXPECT_FALSE(demoSession(config, service));
}

// --- client configuration ------------------------------------------------------

TEST(ClientConfiguration, FaultsNameTheFileAndTheKey) {
    // The folder is set up before the path is asked for, so that the configuration written is the
    // one of this test's own folder.
    qel::test::ProgramFolder folder;
    const QString path = clientConfigPath();
    // The third case has no Path for SQLITE, the fourth a Port that is no number, the fifth no
    // node code. The last names a Path, but no such file exists, which must be reported under the
    // same key.
    const struct {
        QByteArray content;
        const char* key; // what the message must name
    } cases[] = {
        {"\xff\xfe\x00garbage[[[\n=\n", "Driver"},
        {"[DATABASE]\nDriver=ORACLE\n[NODE]\nCODE=01\n", "Driver"},
        {"[DATABASE]\nDriver=SQLITE\n[NODE]\nCODE=01\n", "Path"},
        {"[DATABASE]\nDriver=PSQL\nHost=db\nDatabase=qel\nPort=abc\n[NODE]\nCODE=01\n", "Port"},
        {"[DATABASE]\nDriver=PSQL\nHost=db\nDatabase=qel\n", "CODE"},
        {"[DATABASE]\nDriver=SQLITE\nPath=nothere.db\n[NODE]\nCODE=01\n", "Path"},
    };
    for (const auto& c : cases) {
        // Writing replaces the previous case completely, so no key of it can fill a gap in this
        // one.
        writeFile(path, c.content);
        try {
            ClientConfig::load(path);
            ADD_FAILURE() << "accepted: " << c.content.constData();
        } catch (const ConfigError& e) {
            // The path tells the user which file to open and the key which line to correct, so the
            // message needs both.
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.key))) << e.message().toStdString();
        }
    }
}

TEST(ClientConfiguration, AFolderInItsPlaceIsUnreadableNotAMissingKey) {
    qel::test::ProgramFolder folder;
    const QString path = clientConfigPath();
    // Creates a folder under the very name of the configuration file, so the path exists but
    // cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(path));
    try {
        ClientConfig::load(path);
        ADD_FAILURE() << "accepted";
    } catch (const ConfigError& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("文件夹"))) << e.message().toStdString();
        // Treated as an empty file, it would be reported as lacking its first key and send the
        // user looking for the wrong fault.
        EXPECT_FALSE(e.message().contains(QStringLiteral("缺少"))) << e.message().toStdString();
    }
}

TEST(ClientConfiguration, OnlyAnEmbeddedDatabaseMakesADemoInstallation) {
    qel::test::ProgramFolder folder;
    const QString path = clientConfigPath();
    // An empty file is enough here: load() wants the database file to exist, as the "nothere.db"
    // case above shows, but does not open it as a database.
    writeFile(folder.file(QStringLiteral("d.db")), QByteArray());
    writeFile(path, "[DATABASE]\nDriver=SQLITE\nPath=d.db\n[NODE]\nCODE=01\n[DEMO]\nUSER=demo\n");
    EXPECT_TRUE(ClientConfig::load(path).demoInstallation);
    // The same DEMO section on a central database: the driver decides, and the section alone must
    // not open the passwordless way.
    writeFile(path, "[DATABASE]\nDriver=PSQL\nHost=db\nDatabase=qel\n[NODE]\nCODE=01\n"
                    "[DEMO]\nUSER=manager\n");
    const ClientConfig central = ClientConfig::load(path);
    EXPECT_FALSE(central.demoInstallation);
    // No database is opened in this test, so the refusal has to come from the configuration alone.
    LoginService service(ORB());
    EXPECT_FALSE(demoSession(central, service));
}

TEST(ClientConfiguration, TheHostReportsAMissingFileAndExits) {
    qel::test::ProgramFolder folder;
    MessageRecorder messages;
    // Without --demo a missing configuration is an error and nothing is built in its place.
    EXPECT_NE(runHost({QStringLiteral("QELClient2")}), 0);
    ASSERT_EQ(messages.messagesOf(MessageKind::Error).size(), 1);
    EXPECT_TRUE(messages.messages()[0].text.contains(clientConfigPath()));

    writeFile(clientConfigPath(), "[DATABASE]\nDriver=\n");
    messages.clear();
    EXPECT_NE(runHost({QStringLiteral("QELClient2")}), 0);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.messages()[0].text.contains(QStringLiteral("Driver")));

    // A database file that is no database: the message says which file and where it is set.
    writeFile(folder.file(QStringLiteral("broken.db")), "not a database at all");
    // The configuration is already there, so --demo has to work with it and fail on broken.db
    // instead of building a new installation.
    writeFile(clientConfigPath(), "[DATABASE]\nDriver=SQLITE\nPath=broken.db\n[NODE]\nCODE=01\n"
                                  "[DEMO]\nUSER=demo\n");
    messages.clear();
    EXPECT_NE(runHost({QStringLiteral("QELClient2"), QStringLiteral("--demo")}), 0);
    // Exactly one message: the failed opening may not be followed by further errors that hide its
    // cause.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.messages()[0].text.contains(folder.file(QStringLiteral("broken.db"))))
        << messages.messages()[0].text.toStdString();
    EXPECT_TRUE(messages.messages()[0].text.contains(QStringLiteral("[DATABASE]")));
}

// A wrong argument and a module to open that is not there or does not load end the
// run with a code of their own, before any login.
TEST(CommandLine, AWrongArgumentOrAnUnknownModuleEndsTheRun) {
    if (qel::test::usingPostgres())
        GTEST_SKIP() << "the demo installation is SQLite whatever the test database";
    qel::test::ProgramFolder folder;
    MessageRecorder messages;
    EXPECT_EQ(runHost({QStringLiteral("QELClient2"), QStringLiteral("--no-such-option")}), 64);
    EXPECT_EQ(runHost({QStringLiteral("QELClient2"), QStringLiteral("stray")}), 64);
    EXPECT_TRUE(messages.isEmpty()) << "nothing to show before a window";
    EXPECT_EQ(runHost({QStringLiteral("QELClient2"), QStringLiteral("--demo"),
                       QStringLiteral("--screenshot"), folder.file(QStringLiteral("x.png")),
                       QStringLiteral("--snapins"), kTestSnapIns, QStringLiteral("--open"),
                       QStringLiteral("nosuchmodule")}),
              5);
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("x.png"))));
    ORB().SetActive(false);
    EXPECT_EQ(runHost({QStringLiteral("QELClient2"), QStringLiteral("--demo"),
                       QStringLiteral("--screenshot"), folder.file(QStringLiteral("x.png")),
                       QStringLiteral("--snapins"), QStringLiteral(HOST_BROKEN_SNAPINS),
                       QStringLiteral("--open"), QStringLiteral("hosttestunresolved")}),
              5)
        << "a module to open whose code does not load";
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("x.png"))));
    ORB().SetActive(false);
}

// --- the demo installation --------------------------------------------------------

TEST(DemoInstallation, FirstStartBuildsItAndTheScreenshotShowsTheWorkspace) {
    if (qel::test::usingPostgres())
        GTEST_SKIP() << "the demo installation is SQLite whatever the test database";
    qel::test::ProgramFolder folder;
    const QString png = folder.file(QStringLiteral("ws.png"));
    MessageRecorder messages;
    // The folder is empty at this point, so the run has to write the configuration, build the
    // database, log in the demo user, open the module and take the picture.
    ASSERT_EQ(runHost({QStringLiteral("QELClient2"), QStringLiteral("--demo"),
                       QStringLiteral("--screenshot"), png, QStringLiteral("--snapins"),
                       kTestSnapIns, QStringLiteral("--open"), QStringLiteral("hosttest")}),
              0);
    EXPECT_TRUE(messages.isEmpty());

    const IniFile ini(clientConfigPath());
    EXPECT_EQ(ini.readString(QStringLiteral("DATABASE"), QStringLiteral("Driver")),
              QStringLiteral("SQLITE"));
    // A bare file name, not an absolute path; the database is then found in the program folder, as
    // the next checks show.
    EXPECT_EQ(ini.readString(QStringLiteral("DATABASE"), QStringLiteral("Path")),
              QStringLiteral("demo.db"));
    EXPECT_EQ(ini.readString(QStringLiteral("NODE"), QStringLiteral("CODE")), QStringLiteral("01"));
    EXPECT_TRUE(ini.valueExists(QStringLiteral("NODE"), QStringLiteral("SERVER")));
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("demo.db"))));
    // No partly built file may stay behind beside the finished database.
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("demo.db.part"))));
    const QImage shot(png);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 800);

    // The second start uses what the first one made.
    const QDateTime made = QFileInfo(folder.file(QStringLiteral("demo.db"))).lastModified();
    // Both starts share one process. Closing here makes the second run open the database from its
    // file, as a program started anew would.
    ORB().SetActive(false);
    // Names neither a snap-in folder nor a module this time; the run must still end with 0.
    ASSERT_EQ(runHost({QStringLiteral("QELClient2"), QStringLiteral("--demo"),
                       QStringLiteral("--screenshot"), png}),
              0);
    // Building the database anew would have changed the file's time.
    EXPECT_EQ(QFileInfo(folder.file(QStringLiteral("demo.db"))).lastModified(), made);
    ORB().SetActive(false);
}

TEST(DemoInstallation, AScreenshotRunPicturesAndAnswersTheDialogsASnapInOpens) {
    if (qel::test::usingPostgres())
        GTEST_SKIP() << "the demo installation is SQLite whatever the test database";
    qel::test::ProgramFolder folder;
    const QString png = folder.file(QStringLiteral("asks.png"));
    // There is no MessageRecorder in this test, so none takes the snap-in's dialog away. The
    // dialog has to be answered by the run itself, which would otherwise wait in it for a user who
    // is not there.
    ASSERT_EQ(runHost({QStringLiteral("QELClient2"), QStringLiteral("--demo"),
                       QStringLiteral("--screenshot"), png, QStringLiteral("--snapins"),
                       QStringLiteral(HOST_ASKING_SNAPINS), QStringLiteral("--open"),
                       QStringLiteral("hosttestasks")}),
              0)
        << "the run did not wait for an answer";
    EXPECT_FALSE(QImage(png).isNull());
    // Dialog pictures take the name given and a running number: asks.png leads to asks-1.png for
    // the first dialog.
    EXPECT_FALSE(QImage(folder.file(QStringLiteral("asks-1.png"))).isNull()) << "the dialog";
    // A second picture would mean that one dialog was taken twice or that another one came up.
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("asks-2.png"))));
    ORB().SetActive(false);
}

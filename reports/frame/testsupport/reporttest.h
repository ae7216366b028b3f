#pragma once

// What the report snap-in tests share: a demo login, statements on the test's own
// connection, choosing performances and a period as an operator would, and reading
// the report that opens in its own preview window.

#include "createreportbox.h"
#include "pdftext.h"
#include "qelvtuser.h"
#include "screentest.h"
#include "searchproductbox.h"
#include "testsupport.h"
#include "vshowreport.h"

#include "core/context.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapin.h"
#include "ui/uiseams.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <string>
#include <vector>

namespace qel::test {

// A recorded message box, compared as a value.
using Message = RecordingMessageSink::Message;

// demo of the head office: every group of node 01, domain 01, owner 01001.
inline TQELContext demoLogin() {
    return headOfficeLogin();
}

inline void exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

// A performance of node 01 that the head office's search box lists.
inline void addPerformance(QSqlDatabase& db, const QString& code, const QString& name,
                           const QString& happen) {
    exec(db, QStringLiteral("insert into QEL_PRODUCT (NODECODE, PRODUCTCODE, CNAME, HAPPENTIME, "
                            "DOMAINCODE, STATUS, PRODUCTOWNERGROUP, CREATEGROUP, PRODUCTTYPE) "
                            "values ('01', '%1', '%2', '%3', '01', 5, '01001', '01001', '1')")
                 .arg(code, name, happen));
}

// Puts the report templates `names` of the source folder `fromDir` into the test's
// program folder, where the build puts them beside the program.
inline void installTemplates(const ProgramFolder& folder, const QString& fromDir,
                             const QStringList& names) {
    for (const QString& name : names)
        ASSERT_TRUE(QFile::copy(QDir(fromDir).filePath(name), folder.file(name)))
            << name.toStdString();
}

// The main form of the report plug-in at `path`, made as the host makes it: the
// plug-in is called `name` with `caption`, and so is the form, which has its
// "SnapIn". Null, failing the test, when the plug-in does not load.
inline std::unique_ptr<QWidget> reportPluginForm(const QString& path, const QString& name,
                                                 const QString& caption) {
    ISnapInPlugin* const plugin = loadSnapInPlugin(path, name, caption);
    if (!plugin)
        return nullptr;
    std::unique_ptr<QWidget> form(plugin->createMainForm(nullptr));
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_NE(form->findChild<TQELCSnapIn*>(QStringLiteral("SnapIn")), nullptr);
    return form;
}

// How a form gets its login: as the host hands it over, before the form is first
// shown; or shown first and the login after, which must work as well.
enum class Opening { ContextFirst, ShownFirst };

// Shows a report form with `login` handed over in the order `opening` says, its
// first-show work done.
template <typename Form>
void showWithLogin(Form& form, const TQELContext& login, Opening opening = Opening::ContextFirst) {
    if (opening == Opening::ContextFirst)
        form.SnapIn->SetContext(login.AsString());
    form.show();
    if (opening == Opening::ShownFirst) {
        settle();
        form.SnapIn->SetContext(login.AsString());
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    settle();
}

// Opens a report form at `size` with `login`, its first-show work done and its report
// box ready.
template <typename Form>
void openReportForm(std::unique_ptr<Form>& form, const QSize& size, const TQELContext& login,
                    Opening opening = Opening::ContextFirst) {
    form = std::make_unique<Form>();
    form->resize(size);
    ASSERT_NO_FATAL_FAILURE(showWithLogin(*form, login, opening));
    ASSERT_TRUE(form->CreateReportBox->Initialized());
}

// The generate button of a form's report box.
inline QPushButton* generateButton(QWidget* form) {
    return child<QPushButton>(form, QStringLiteral("btnCreateReport"));
}

// Clicks the generate button with each preview window that opens closed at once;
// returns how many opened.
inline int generateClosingPreviews(QWidget* form) {
    DialogOperator preview([](QDialog&) {});
    click(generateButton(form));
    return preview.opened();
}

// Checks the performances with these codes in the search box (the others unchecked).
inline void choosePerformances(TSearchProductBox* box, const QStringList& codes) {
    QTreeWidget* list = box->ProductList();
    int found = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        const bool chosen = codes.contains(item->text(3));
        found += chosen ? 1 : 0;
        item->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
    }
    EXPECT_EQ(found, codes.size()) << "performances listed by the search box";
}

// Checks the users with these codes in the user tree (the others unchecked).
inline void chooseUsers(TQELVTUser* tree, const QStringList& codes) {
    int found = 0;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        for (int u = 0; u < group->childCount(); ++u) {
            const bool chosen = codes.contains(tree->GetUserCode(group->child(u)));
            found += chosen ? 1 : 0;
            group->child(u)->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
        }
    }
    EXPECT_EQ(found, codes.size()) << "users in the tree";
}

// Every group and staff name of the tree shows in full: each item, with its
// indentation and check box, fits the tree as the form lays it out.
inline void expectEveryStaffNameShows(TQELVTUser* tree) {
    ASSERT_GT(tree->topLevelItemCount(), 0);
    const QAbstractItemModel& model = *tree->model();
    const int rootIndent = tree->rootIsDecorated() ? tree->indentation() : 0;
    for (int g = 0; g < model.rowCount(); ++g) {
        const QModelIndex group = model.index(g, 0);
        QList<std::pair<QModelIndex, int>> items{{group, rootIndent}};
        for (int u = 0; u < model.rowCount(group); ++u)
            items.append({model.index(u, 0, group), rootIndent + tree->indentation()});
        for (const auto& [item, indent] : items)
            EXPECT_LE(indent + tree->sizeHintForIndex(item).width(), tree->viewport()->width())
                << item.data().toString().toStdString();
    }
}

// The report box's period: an invalid date leaves that bound open.
inline void choosePeriod(TCreateReportBox* box, const QDate& from, const QDate& to) {
    ASSERT_TRUE(box->Initialized());
    box->FromCheck()->setChecked(from.isValid());
    if (from.isValid())
        box->FromDate()->setDate(from);
    box->ToCheck()->setChecked(to.isValid());
    if (to.isValid())
        box->ToDate()->setDate(to);
}

// With QEL_SCREENSHOTS set, keeps a copy of the file at `path` there as `keptName`, for a
// person to look at the pages.
inline void keepWithScreenshots(const QString& path, const QString& keptName) {
    const QString pictures = qEnvironmentVariable("QEL_SCREENSHOTS");
    if (pictures.isEmpty())
        return;
    QDir().mkpath(pictures);
    const QString kept = QDir(pictures).filePath(keptName);
    QFile::remove(kept);
    QFile::copy(path, kept);
}

// Exports the preview's pages to `pdfPath` through its own button, the save dialog
// answered with that path; expects the file there.
inline void exportThroughPreview(TVShowReport* preview, const QString& pdfPath) {
    ASSERT_NE(preview, nullptr);
    ScopedFileDialogHook hook([&](const FileDialogRequest&) { return pdfPath; });
    click(preview->findChild<QToolButton*>(QStringLiteral("btnExportPdf")));
    EXPECT_TRUE(QFile::exists(pdfPath)) << pdfPath.toStdString();
}

// Runs `generate` and works the preview window the report opens: keeps its picture
// (QEL_SCREENSHOTS) and exports its pages to `pdfPath` through its own button.
// Returns how many preview windows opened.
inline int generateAndExport(const std::function<void()>& generate, const QString& pdfPath,
                             const QString& pictureName) {
    DialogOperator preview([&](QDialog& dialog) {
        dialog.resize(900, 1000);
        saveScreenshot(&dialog, pictureName);
        exportThroughPreview(dialog.findChild<TVShowReport*>(), pdfPath);
    });
    generate();
    if (preview.opened() > 0)
        keepWithScreenshots(pdfPath, pictureName + QStringLiteral(".pdf"));
    return preview.opened();
}

// Answers every report preview window opened while it lives, after `onPreview`
// (when set) worked it; counts them and keeps the document the last one showed.
class PreviewWindows {
public:
    int opened() const { return m_opened; }
    const std::shared_ptr<const report::ReportDocument>& shown() const { return m_shown; }
    std::function<void(QDialog&)> onPreview;

private:
    int m_opened = 0;
    std::shared_ptr<const report::ReportDocument> m_shown;
    ScopedModalRunner m_runner{[this](QDialog& dialog) {
        ++m_opened;
        auto* window = qobject_cast<report::ReportPreviewDialog*>(&dialog);
        EXPECT_NE(window, nullptr);
        if (window)
            m_shown = window->preview()->Document();
        if (onPreview)
            onPreview(dialog);
        return int(QDialog::Accepted);
    }};
};

// A run the report refuses with one prompt: the staff and performances checked (on
// forms that offer them), the period (an invalid date leaves that bound open) and
// the prompt; `name` says what the case is about.
struct PromptCase {
    QStringList users, products;
    QDate from, to;
    QString text, title;
    const char* name = "";
};

// The fixture of a report form's test: a fresh database (the demo, or `content`) the
// broker points at once set up, a program folder for the templates, the boxes shown
// and the form.
template <typename Form> class ReportFormTest : public ::testing::Test {
protected:
    explicit ReportFormTest(TestDatabase::Content content = TestDatabase::Demo)
        : database(content) {}

    void SetUp() override { database.connectORB(); }

    auto& dm() { return form->DataModule(); }
    // Presses the form's generate button.
    void generate() { click(generateButton(form.get())); }

    // The form's choices as an operator makes them (see choosePerformances, chooseUsers,
    // choosePeriod).
    void checkProducts(const QStringList& codes) {
        choosePerformances(form->SearchProductBox, codes);
    }
    void checkUsers(const QStringList& codes) { chooseUsers(form->QELVTUser, codes); }
    void setPeriod(const QDate& from, const QDate& to) {
        choosePeriod(form->CreateReportBox, from, to);
    }

    // A period and what the report lists for it.
    struct PeriodCase {
        QDate from, to;
        QList<int> listed;
    };
    // Each period in turn is generated; `listed` reads what the report lists then.
    void expectPeriods(const std::vector<PeriodCase>& cases,
                       const std::function<QList<int>()>& listed) {
        for (const PeriodCase& c : cases) {
            SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " ~ " +
                         c.to.toString(Qt::ISODate).toStdString());
            setPeriod(c.from, c.to);
            generate();
            EXPECT_EQ(listed(), c.listed);
        }
    }

    // Each case in turn: its choices made, `run` generates (and checks what else it
    // should); the only box shown is the case's prompt.
    void expectPrompts(const std::vector<PromptCase>& cases, const std::function<void()>& run) {
        for (const PromptCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + c.text.toStdString());
            messages.clear();
            if constexpr (requires { form->QELVTUser; })
                chooseUsers(form->QELVTUser, c.users);
            if constexpr (requires { form->SearchProductBox; })
                choosePerformances(form->SearchProductBox, c.products);
            choosePeriod(form->CreateReportBox, c.from, c.to);
            run();
            EXPECT_EQ(messages.messages(),
                      (QList<Message>{{MessageKind::Prompt, c.text, c.title}}));
        }
    }

    TestDatabase database;
    ProgramFolder folder;
    MessageRecorder messages;
    std::unique_ptr<Form> form;
};

} // namespace qel::test

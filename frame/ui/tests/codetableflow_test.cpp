/*
 * Tests the save and delete steps of the code-table screens against an in-memory dataset. Lambdas
 * play the server: they note that they were called and return or throw the chosen outcome. A
 * MessageRecorder catches the prompts, so a test can compare what the operator would read with the
 * dialog's result and the dataset's change count. It is created before the flow runs, since it
 * must be in place when a prompt comes up.
 */
#include "ui/codetableflow.h"

#include "adapters/changelog.h"
#include "core/errors.h"
#include "dataset/clientdataset.h"
#include "ui/recordingmessagesink.h"
#include "ui/snapinsupport.h"

#include <gtest/gtest.h>
#include <QDialog>

using namespace qel;

namespace {

const QString kCodeTaken = QStringLiteral("\"编号\"重复，请重新输入！");

// A list of two codes in two nodes, filtered to node 01: code B of node 02 is
// hidden but still in the list.
void fillList(ClientDataSet& list) {
    list.CreateDataSet({dataField("NODECODE", FieldType::String, 2, "", true),
                        dataField("CODE", FieldType::String, 4, "编号", true),
                        dataField("CNAME", FieldType::String, 20, "名称", true)});
    const char* rows[][3] = {{"01", "A", "one"}, {"02", "B", "two"}};
    for (const auto& row : rows) {
        list.Append();
        for (int i = 0; i < 3; ++i)
            list.Fields(i).SetAsString(QString::fromLatin1(row[i]));
        list.Post();
    }
    // The appended rows become the baseline, so later change counts cover only what a test does
    // itself.
    list.MergeChangeLog();
    list.SetFilter(QStringLiteral("NODECODE = '01'"));
    list.SetFiltered(true);
}

} // namespace

// The dialog's "确定": what the operator sees, whether the change went to the
// server, and how the dialog ends, for each way the save can go.
TEST(CodeTableFlow, TheSaveSaysWhyAChangeWasNotStored) {
    // One row is one way through the save: the record typed, how the server answers, and the
    // message, call and dialog result expected. For example, 01/A repeats a listed key and must
    // stop before the send, while 02/A differs in NODECODE and goes through.
    struct Case {
        const char* what;
        const char* node;
        const char* code;
        const char* name;
        SendResult server;
        bool throws;
        QString message; // the one box shown ("" for none)
        bool sent;
        int result; // the dialog's: -1 still open
    };
    const Case cases[] = {
        {"stored", "01", "C", "three", SendResult::Stored, false, "新建种类成功！", true,
         QDialog::Accepted},
        {"code in the list", "01", "A", "three", SendResult::Stored, false, kCodeTaken, false, -1},
        {"same code in another node", "02", "A", "three", SendResult::Stored, false,
         "新建种类成功！", true, QDialog::Accepted},
        {"code hidden by the filter", "02", "B", "three", SendResult::Stored, false, kCodeTaken,
         false, -1},
        {"code taken on the server", "01", "C", "three", SendResult::Refused, false, kCodeTaken,
         true, -1},
        {"server failure shown by the send", "01", "C", "three", SendResult::Failed, false, "",
         true, -1},
        {"send raises", "01", "C", "three", SendResult::Stored, true, "系统错误，请重新操作！",
         true, -1},
        {"dataset refuses the post", "01", "C", "", SendResult::Stored, false, "字段“名称”必须有值",
         false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRecorder messages;
        ClientDataSet list;
        fillList(list);
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("新建种类"));
        // A new QDialog's result is 0, the same as Rejected, so -1 is set to tell a dialog still
        // open from one closed without saving.
        dialog.setResult(-1);
        // The new record is left unposted here; the flow under test does the post, which is where
        // an empty CNAME is refused.
        list.Insert();
        list.FieldByName(QStringLiteral("NODECODE")).SetAsString(QString::fromLatin1(c.node));
        list.FieldByName(QStringLiteral("CODE")).SetAsString(QString::fromLatin1(c.code));
        list.FieldByName(QStringLiteral("CNAME")).SetAsString(QString::fromLatin1(c.name));
        bool sent = false;
        postAndSendFromDialog(
            list, QStringLiteral("NODECODE;CODE"), dialog, [&] { return hasChangesToSend(list); },
            [&] {
                // Set before the throw, so a send that raises still counts as attempted.
                sent = true;
                if (c.throws)
                    throw Error(QStringLiteral("连接中断"));
                return c.server;
            });
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(dialog.result(), c.result);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty());
        } else {
            // ASSERT rather than EXPECT, because indexing the first message is invalid when none
            // was recorded.
            ASSERT_EQ(messages.messages().size(), 1);
            EXPECT_EQ(messages.messages()[0].text, c.message);
        }
    }
}

TEST(CodeTableFlow, AnEditThatChangedNothingClosesWithoutACall) {
    MessageRecorder messages;
    ClientDataSet list;
    fillList(list);
    QDialog dialog;
    dialog.setResult(-1);
    list.Edit();
    // CNAME is already "one" in the visible record, so this writes the same value and leaves
    // nothing to send.
    list.FieldByName(QStringLiteral("CNAME")).SetAsString(QStringLiteral("one"));
    bool sent = false;
    postAndSendFromDialog(
        list, QStringLiteral("NODECODE;CODE"), dialog, [&] { return hasChangesToSend(list); },
        [&] {
            sent = true;
            return SendResult::Stored;
        });
    EXPECT_FALSE(sent);
    // Rejected, not -1: the dialog was closed, though nothing was stored.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(list.ChangeCount(), 0);
    EXPECT_TRUE(messages.isEmpty());
}

// A delete the server does not take is undone in every list it touched.
TEST(CodeTableFlow, ADeleteNotStoredIsUndone) {
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored" : "not stored");
        MessageRecorder messages;
        ClientDataSet list, details;
        fillList(list);
        fillList(details);
        deleteFromList(QStringLiteral("您确定要删除吗？"),
                       [&] {
                           list.Delete();
                           details.Delete();
                           return stored;
                       },
                       {&list, &details});
        // The lambda only deletes and reports, so a stored delete is still logged as one change
        // here; an undone one leaves none.
        EXPECT_EQ(list.ChangeCount(), stored ? 1 : 0);
        EXPECT_EQ(details.ChangeCount(), stored ? 1 : 0);
        // The filter shows one record, code A: deleted it leaves 0, restored it counts as 1 again.
        EXPECT_EQ(list.RecordCount(), stored ? 0 : 1);
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::Confirm);
        EXPECT_EQ(messages.messages()[0].title, QStringLiteral("请确认"));
    }
    // Answered No: nothing happens.
    MessageRecorder messages(kMessageNo);
    // Stays false only if the No answer keeps the delete lambda from being called.
    bool ran = false;
    deleteFromList(QStringLiteral("您确定要删除吗？"),
                   [&] {
                       ran = true;
                       return true;
                   },
                   {});
    EXPECT_FALSE(ran);
}

/*
 * Checks that an item model over a dataset shows the right columns and texts, follows every edit,
 * sort, filter and reload, and moves the dataset's cursor. The tests change the dataset directly
 * and then read the model, so they prove that changes travel from one to the other through
 * signals. Qt's model tester watches the longest test, and its warnings are caught by a message
 * handler and checked at the end.
 */
#include "dataset/datasetmodel.h"
#include "datasetfixtures.h"

#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace qel;
using qel::test::field;

namespace {

// Collects the model tester's complaints (it reports them as warnings).
class TesterFailures {
public:
    // The list is static because Qt takes a plain function as handler, so messages from an earlier
    // instance must be cleared first.
    TesterFailures() {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&TesterFailures::handler);
    }
    ~TesterFailures() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type >= QtWarningMsg)
            s_messages.append(message);
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

// The codes are deliberately unsorted, the first field is hidden and the last time is NULL.
DataPacket items() {
    DataPacket p;
    FieldDef code = field("SELLCODE");
    code.displayLabel = QStringLiteral("卖品编号");
    FieldDef hidden = field("NODECODE");
    hidden.visible = false;
    p.fields = {hidden, code, field("PRICE", FieldType::Float),
                field("CREATETIME", FieldType::DateTime)};
    const QDateTime t(QDate(2024, 5, 6), QTime(7, 8, 9));
    p.rows = {
        {"01", "003", 12.5, t}, {"01", "001", 3.0, t.addDays(1)}, {"01", "002", 0.25, QVariant()}};
    return p;
}

QStringList column(const QAbstractItemModel& m, int c) {
    QStringList result;
    for (int r = 0; r < m.rowCount(); ++r)
        result << m.data(m.index(r, c)).toString();
    return result;
}

} // namespace

TEST(DataSetModel, HeadersColumnsAndText) {
    ClientDataSet ds;
    ds.SetData(items());
    DataSetModel model(&ds);
    ASSERT_EQ(model.columnCount(), 3) << "hidden fields are not shown";
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("卖品编号"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "PRICE");
    EXPECT_EQ(model.FieldNameAt(0), "SELLCODE");
    EXPECT_EQ(column(model, 1), QStringList({"12.5", "3", "0.25"}));
    EXPECT_EQ(column(model, 2), QStringList({"2024-05-06 07:08:09", "2024-05-07 07:08:09", ""}));
    // The edit role gives the number itself, not its text.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::EditRole), QVariant(12.5));

    // Names match without regard to case, and the listed order becomes the column order, so
    // SELLCODE lands in column 2.
    model.SetColumns("CreateTime;NODECODE;nosuch;SELLCODE");
    ASSERT_EQ(model.columnCount(), 3) << "named hidden fields are shown, unknown names skipped";
    EXPECT_EQ(model.FieldNameAt(1), "NODECODE");
    EXPECT_EQ(column(model, 2), QStringList({"003", "001", "002"}));

    ds.FieldByName("SELLCODE").SetDisplayLabel(QStringLiteral("编号"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("编号"));
}

TEST(DataSetModel, FollowsTheDataSetUnderTheModelTester) {
    ClientDataSet ds;
    ds.SetData(items());
    DataSetModel model(&ds);
    // Declared before the tester so that it catches warnings from the tester's construction and,
    // being destroyed later, from its whole life.
    TesterFailures failures;
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    ds.SetIndexFieldNames("SELLCODE");
    EXPECT_EQ(column(model, 0), QStringList({"001", "002", "003"}));
    ds.First();
    ds.Insert();
    ds.FieldByName("SELLCODE").SetAsString("004");
    ds.Post(); // moves from the top to the end of the order
    EXPECT_EQ(column(model, 0), QStringList({"001", "002", "003", "004"}));
    // An appended row that is cancelled must vanish again, leaving four rows.
    ds.Append();
    ds.Cancel();
    // Puts the cursor on 002, which Edit and later Delete act on.
    ds.Locate("SELLCODE", "002");
    ds.Edit();
    ds.FieldByName("PRICE").SetAsFloat(9.75);
    ds.Post();
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "9.75");
    ds.Delete();
    // At this point 001 costs 3, 003 costs 12.5 and 004 has no price, so 003 alone passes.
    ds.SetFilter("PRICE > 5");
    ds.SetFiltered(true);
    EXPECT_EQ(column(model, 0), QStringList({"003"}));
    ds.SetFiltered(false);
    // Undoes the whole session: 004 goes, 002 returns, and the sort order stays in force.
    ds.CancelUpdates();
    EXPECT_EQ(column(model, 0), QStringList({"001", "002", "003"}));
    ds.SetData(items());
    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);

    EXPECT_TRUE(failures.messages().isEmpty()) << qPrintable(failures.messages().join('\n'));
    // Three each fits Insert, Append and the move at Post as insertions, and that move, Cancel and
    // Delete as removals.
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(removed.count(), 3);
    EXPECT_GE(resets.count(), 5);
    EXPECT_GE(changed.count(), 2);
}

TEST(DataSetModel, CurrentRowMovesTheCursor) {
    ClientDataSet ds;
    ds.SetData(items());
    DataSetModel model(&ds);
    EXPECT_EQ(model.dataSet(), &ds);
    // Model rows count from 0 and RecNo from 1, so row 2 is record 3.
    model.setCurrentRow(2);
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.FieldByName("SELLCODE").AsString(), "002");
    model.setCurrentRow(7);
    EXPECT_EQ(ds.RecNo(), 3) << "rows outside the model are ignored";
}

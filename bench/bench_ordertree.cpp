// The order desk's result tree with 10,000 found orders: binding them (each row a
// copy of its record, then one model reset under a tree view), and sorting by
// "应收金额" (a number) and by "姓名" (text without regard to case). Sorting works on
// the rows in memory; nothing is asked of the database.
#include "orderresultmodel.h"
#include "Uorderhandlerconsts.h"

#include "benchsupport.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QTreeView>
#include <vector>

using namespace qel::orderdesk;

namespace {

constexpr int kOrders = 10000;

// Found orders as the provider hands them over, in a fixed pseudo-random mix.
const TodrHOrderInfoList& foundOrders() {
    static const TodrHOrderInfoList list = [] {
        TodrHOrderInfoList orders;
        QRandomGenerator random(20261218);
        const QStringList surnames = {"王", "李",    "张",    "刘",     "陈",
                                      "杨", "Smith", "smith", "O'Brien"};
        const QDateTime start(QDate(2026, 11, 1), QTime(8, 0));
        for (int i = 0; i < kOrders; ++i) {
            auto o = std::make_unique<TodrHOrderInfoRecord>();
            o->OrderCode = QStringLiteral("1%1").arg(i, 7, 10, QLatin1Char('0'));
            o->CustomerName = surnames[random.bounded(int(surnames.size()))] +
                              QString::number(random.bounded(1000));
            o->CustomerCellPhone =
                QStringLiteral("139%1").arg(random.bounded(100000000), 8, 10, QLatin1Char('0'));
            o->ProductName = QStringLiteral("话剧《雷雨》");
            o->PlaceName = QStringLiteral("大剧院");
            o->OrderFrom = {QStringLiteral("2"), QStringLiteral("呼叫中心订单")};
            o->OrderStatus = {QStringLiteral("B"), QStringLiteral("未处理")};
            o->SeatCount = 1 + random.bounded(6);
            o->Receivables = double(random.bounded(200000)) / 100.0;
            o->OrderTime = start.addSecs(random.bounded(30 * 86400));
            o->Description = QStringLiteral("180X2;280X1;");
            orders.Add(std::move(o));
        }
        return orders;
    }();
    return list;
}

TOrderTitleInfoList allTitles() {
    TOrderTitleInfoList titles;
    for (int i = 0; i < kOrderTitleCount; ++i) {
        titles.Add(TOrderTitleInfoRecord::FromCatalogue(i));
        titles.Items(i)->ColumnIndex = i;
    }
    return titles;
}

TOrderResultModel::Records copies() {
    const TodrHOrderInfoList& list = foundOrders();
    TOrderResultModel::Records rows;
    rows.reserve(size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        rows.push_back(list.GetCloneItems(i));
    return rows;
}

struct Tree {
    TOrderTitleInfoList titles = allTitles();
    TOrderResultModel model;
    QTreeView view;
    Tree() {
        model.SetTitles(titles);
        view.setUniformRowHeights(true);
        view.setModel(&model);
        view.resize(1200, 600);
    }
};

void BM_BindFoundOrders(benchmark::State& state) {
    Tree tree;
    for (auto _ : state) {
        tree.model.SetOrders(copies());
        benchmark::DoNotOptimize(tree.model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}
BENCHMARK(BM_BindFoundOrders)->Unit(benchmark::kMillisecond);

void sortBy(benchmark::State& state, const char* key) {
    Tree tree;
    const int column = OrderTitleCatalogueIndex(QLatin1String(key));
    // A selected row follows the sort, as in the screen.
    for (auto _ : state) {
        state.PauseTiming();
        tree.model.SetOrders(copies());
        tree.view.setCurrentIndex(tree.model.index(kOrders / 2, 0));
        state.ResumeTiming();
        tree.model.sort(column, Qt::AscendingOrder);
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}

void BM_SortByReceivables(benchmark::State& state) {
    sortBy(state, "Receivables");
}
BENCHMARK(BM_SortByReceivables)->Unit(benchmark::kMillisecond);

void BM_SortByCustomerName(benchmark::State& state) {
    sortBy(state, "CustomerName");
}
BENCHMARK(BM_SortByCustomerName)->Unit(benchmark::kMillisecond);

// Bare: the same records copied into a plain vector, and the same keys sorted stably
// (amounts as numbers, names without regard to case) with a row's place followed.
void BM_BareCopyRecords(benchmark::State& state) {
    for (auto _ : state) {
        TOrderResultModel::Records rows = copies();
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}
BENCHMARK(BM_BareCopyRecords)->Unit(benchmark::kMillisecond);

void bareSort(benchmark::State& state, bool byName) {
    const TodrHOrderInfoList& list = foundOrders();
    std::vector<int> order(size_t(list.Count()));
    for (auto _ : state) {
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const TodrHOrderInfoRecord& x = *list.Items(a);
            const TodrHOrderInfoRecord& y = *list.Items(b);
            return byName
                       ? QString::compare(x.CustomerName, y.CustomerName, Qt::CaseInsensitive) < 0
                       : x.Receivables < y.Receivables;
        });
        benchmark::DoNotOptimize(std::find(order.begin(), order.end(), kOrders / 2));
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}
void BM_BareSortByReceivables(benchmark::State& state) {
    bareSort(state, false);
}
BENCHMARK(BM_BareSortByReceivables)->Unit(benchmark::kMillisecond);
void BM_BareSortByCustomerName(benchmark::State& state) {
    bareSort(state, true);
}
BENCHMARK(BM_BareSortByCustomerName)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Without aims: how far the tree's model is from plain work on the same records.
    const int status = qel::bench::runBenchmarks(
        argc, argv,
        {{"binding 10,000 found orders to the result tree / copying them bare", "",
          "BM_BindFoundOrders", "BM_BareCopyRecords", 0},
         {"sorting them by 应收金额 / a bare stable sort", "", "BM_SortByReceivables",
          "BM_BareSortByReceivables", 0},
         {"sorting them by 姓名 / a bare stable sort", "", "BM_SortByCustomerName",
          "BM_BareSortByCustomerName", 0}});
    return status;
}

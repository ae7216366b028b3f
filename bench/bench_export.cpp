// The order desk's Excel export of 65,535 orders (one full sheet): the export
// dataset with its calculated names, through TDataset2Excel and the desk's cell
// hook, against libxlsxwriter writing the same cells bare in constant-memory mode
// (the texts already UTF-8, the numbers already doubles, the widths given). Peak
// memory is what one export adds to the resident set of a process of its own
// (fork; getrusage), in MiB.

#include "dataset/clientdataset.h"
#include "dataset/dataset2excel.h"
#include "pipe/broker.h"
#include "privileges/usysprivilegebase.h"
#include "serverdb.h"
#include "Uorderhandlercommon.h"
#include "Uuiorderhandler.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <QApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <vector>
#include <xlsxwriter.h>

using namespace qel;
using namespace qel::orderdesk;

namespace {

// With the header row the sheet holds 65,536 rows, the limit of the old .xls format.
constexpr int kRows = 65535;

FieldDef def(const char* name, FieldType type) {
    FieldDef d;
    d.name = QLatin1String(name);
    d.type = type;
    return d;
}

// The order query's rows as a busy season holds them.
DataPacket orderRows(int rows) {
    // Builds the packet a search would return, without running one. Values are matched to fields
    // by position: 28 texts, then 6 further fields, 34 values in each row. A field added to the
    // list needs its value at the same place in the row.
    DataPacket p;
    const char* texts[] = {"NODECODE",        "ORDERCODE",       "SALECLASSCODE",
                           "SECTIONCODE",     "ORDERFROM",       "PRODUCTCODE",
                           "INVOICEHEAD",     "PRODUCTNAME",     "PRODUCTOWNERGROUP",
                           "ISGIFT",          "PLACENAME",       "USERREGTYPE",
                           "SALECLASSNAME",   "CREATEGROUP",     "CREATEUSER",
                           "CLIENTTYPE",      "CUSTOMERNAME",    "CUSTOMERCELLPHONE",
                           "SHIPPINGCOMMENT", "CUSTOMERTEL",     "FETCHADDRESS",
                           "FETCHWAY",        "ORDERSTATUS",     "ORDERHANDLERUSER",
                           "IDENTTYPENAME",   "CERTIFICATETYPE", "IDENTCODE",
                           "PAYMODECODE"};
    for (const char* t : texts)
        p.fields << def(t, FieldType::String);
    // The three times are declared as text and filled as yyyy-MM-dd HH:mm:ss, so turning them into
    // times is left to the making of the export dataset.
    p.fields << def("MEMBERID", FieldType::Integer) << def("SEATCOUNT", FieldType::Integer)
             << def("RECEIVABLES", FieldType::Float) << def("PRODUCTHAPPENTIME", FieldType::String)
             << def("ORDERTIME", FieldType::String) << def("ORDERHANDLERTIME", FieldType::String);
    // A fixed start keeps the rows, and with them the size of the written file, the same from day
    // to day.
    const QDateTime start(QDate(2026, 12, 1), QTime(9, 0));
    const QStringList names = {QStringLiteral("张伟"), QStringLiteral("王芳"),
                               QStringLiteral("Tom O'Brien"), QStringLiteral("李娜")};
    const QStringList payModes = {"A", "B", "G", "X", "K"};
    for (int i = 0; i < rows; ++i) {
        const bool online = i % 5 == 0;
        // Ties three columns together: a collected order has status A, a handler and a handling
        // time; any other has status B and nulls in both.
        const bool collected = i % 3 == 0;
        // Row 1 becomes G0000001 with product GP000001, performance number 2, 2 seats, 361.0
        // receivable and a performance one day after the start. Product code, performance number
        // and date all come from i % 40, so they agree with each other. The nulls in the optional
        // columns give the export cells it has to leave out.
        QVariantList r = {
            "01",
            QStringLiteral("G%1").arg(i, 7, 10, QLatin1Char('0')),
            "01",
            "S00101",
            online ? "3" : "2",
            QStringLiteral("GP%1").arg(i % 40, 6, 10, QLatin1Char('0')),
            i % 4 == 0 ? QVariant(QStringLiteral("北京华辰科技有限公司")) : QVariant(),
            QStringLiteral("话剧《雷雨》第%1场").arg(i % 40 + 1),
            "01001",
            "N",
            QStringLiteral("大剧院"),
            "1",
            QStringLiteral("正价"),
            "01003",
            "lina",
            QString::number(i % 4 + 1),
            names[i % names.size()],
            QStringLiteral("1380013%1").arg(i % 10000, 4, 10, QLatin1Char('0')),
            i % 3 == 0 ? QVariant(QStringLiteral("请下午送达")) : QVariant(),
            i % 2 == 0
                ? QVariant(QStringLiteral("010-6677%1").arg(i % 10000, 4, 10, QLatin1Char('0')))
                : QVariant(),
            i % 5 == 1 ? QVariant(QStringLiteral("北京市西城区西长安街%1号").arg(i % 200))
                       : QVariant(),
            QString::number(i % 3 + 1),
            collected ? "A" : "B",
            collected ? QVariant("zhangwei") : QVariant(),
            QStringLiteral("身份证"),
            "01",
            QStringLiteral("11010519800101%1").arg(i % 10000, 4, 10, QLatin1Char('0')),
            payModes[i % payModes.size()],
            i % 4 == 1 ? QVariant(100000 + i) : QVariant(),
            i % 4 + 1,
            180.5 * (i % 4 + 1),
            start.addDays(i % 40).toString("yyyy-MM-dd HH:mm:ss"),
            start.addSecs(-3600 * (i % 500)).toString("yyyy-MM-dd HH:mm:ss"),
            collected ? QVariant(start.addSecs(-600 * (i % 500)).toString("yyyy-MM-dd HH:mm:ss"))
                      : QVariant(),
        };
        // The order time goes back an hour per step of i % 500 and the handling time ten minutes,
        // so handling never precedes the order. Row 3 is ordered at 06:00 and handled at 08:30.
        p.rows.append(std::move(r));
    }
    return p;
}

// The demo node the names come from, and the desk's export dataset over it.
struct Desk {
    // Holds demo.db, which the broker's settings name by path, so the directory has to last as
    // long as the desk is in use.
    QTemporaryDir dir;
    TSPOrderHandler privileges;
    // Sets up in dependent order: the database file, the broker's settings, the operator's
    // context, the privileges for that context, and last the order rows.
    Desk() {
        {
            // The inner block ends the life of this handle before removeDatabase is called. Qt
            // warns that a connection is still in use, and its queries stop working, if a handle
            // outlives the removal.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "bench_export");
            db.setDatabaseName(dir.filePath("demo.db"));
            db.open();
            server::installSchema(db, Dialect::SQLite);
            server::loadDemoData(db, Dialect::SQLite, QDate::currentDate());
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_export"));
        ORB().SetSettings(ConnectionSettings::fromUrl(dir.filePath("demo.db")));
        TQELContext ctx;
        ctx.NodeCode = "01";
        ctx.GroupCode = "01001";
        ctx.UserCode = "demo";
        ctx.UserScope = "A";
        ctx.OwnerCode = "01001";
        ctx.OwnerGroup = "01001";
        _odrHContext = ctx;
        // The privileges are initialised from the same context that was just made current, so both
        // describe one operator.
        privileges.InitialGetPrivileges(ctx.AsString(), "2");
        // The desk's code reaches the privileges through this global pointer. It points at a
        // member, so the destructor clears it before the member goes.
        SPOrderHandler = &privileges;
        // Puts the generated rows straight into the provider's order dataset, where the export
        // dataset takes them from, so no query for 65,535 orders is run.
        odrHOrderInfoDataProvider().OrderDataSet().SetData(orderRows(kRows));
    }
    ~Desk() { SPOrderHandler = nullptr; }
    // Asks the provider on each call. A benchmark that times only the writing must therefore keep
    // the reference from one call made before its loop.
    ClientDataSet& exportSet() { return odrHOrderInfoDataProvider().GetExportExcelDS(); }
};

// Built on the first call and shared by the three benchmarks. Whoever calls it first pays for the
// setup, so each benchmark calls it once before its timed loop.
Desk& desk() {
    static Desk d;
    return d;
}

// The cell hook must be set before SaveToFile, which writes the cells. A failed save ends the
// program, so that no time is reported for a file that was not written.
void exportDesk(ClientDataSet& data, const QString& path) {
    TDataset2Excel excel(data);
    excel.OnDetailCell = TUIOrderHandler::dtst2xclAfterDetailCell;
    if (!excel.SaveToFile(path))
        std::abort();
}

// The same cells, ready to write: per column either UTF-8 texts or numbers.
struct BareCells {
    // The outer index of each of these vectors is the column, so all six have the same length.
    std::vector<std::string> header;
    // Decides which store a column uses: a numeric column fills its entry in numbers and has an
    // empty one in texts, and a text column the reverse.
    std::vector<bool> numeric;
    std::vector<std::vector<std::string>> texts; // [column][row]; empty: no cell
    std::vector<std::vector<double>> numbers;    // [column][row]
    std::vector<std::vector<bool>> present;      // [column][row]
    std::vector<double> widths;
};

// Does all the reading, hooking and converting ahead of time, so that exportBare is left with
// nothing but calls into libxlsxwriter.
BareCells bareCells(ClientDataSet& data) {
    BareCells cells;
    std::vector<int> fields;
    // Keeps the dataset positions of the visible fields. The bare sheet's column numbers count
    // only these, so the two numberings differ as soon as a field is hidden.
    for (int i = 0; i < data.FieldCount(); ++i)
        if (data.FieldDefAt(i).visible)
            fields.push_back(i);
    const int rows = data.RecordCount();
    for (int f : fields) {
        const FieldDef& field = data.FieldDefAt(f);
        cells.header.push_back(field.label().toStdString());
        const bool numeric = field.type == FieldType::Integer || field.type == FieldType::Float;
        cells.numeric.push_back(numeric);
        // Sizes just one of the two stores to the number of rows, so the results can be assigned
        // by row number below.
        cells.texts.emplace_back(numeric ? 0 : size_t(rows));
        cells.numbers.emplace_back(numeric ? size_t(rows) : 0);
        cells.present.emplace_back(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            // The hook works on the cell in place and may change its value, so presence, number
            // and text are taken from the cell after the call. It is the same hook that exportDesk
            // installs.
            TExcelCell cell{field, r, data.ValueAt(r, f)};
            TUIOrderHandler::dtst2xclAfterDetailCell(cell);
            cells.present.back()[size_t(r)] = !cell.Value.isNull();
            if (numeric)
                cells.numbers.back()[size_t(r)] = cell.Value.toDouble();
            else
                cells.texts.back()[size_t(r)] = cell.Value.toString().toStdString();
        }
        cells.widths.push_back(20);
    }
    return cells;
}

// Writes the prepared cells with the same font for header and details. The file name and cells are
// ready, so the time is the library's own.
void exportBare(const BareCells& cells, const std::string& path) {
    lxw_workbook_options options{};
    // In this mode the library keeps only the current row in memory and flushes it when a later
    // one begins. Cells must therefore be written row by row from the top, which is why the row
    // loop is the outer one, although the data lies by column.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_format* header = workbook_add_format(book);
    format_set_font_name(header, "Arial");
    format_set_font_size(header, 13);
    format_set_bold(header);
    lxw_format* detail = workbook_add_format(book);
    format_set_font_name(detail, "Arial");
    format_set_font_size(detail, 13);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    const size_t columns = cells.header.size();
    for (size_t c = 0; c < columns; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), cells.header[c].c_str(), header);
    // The row count comes from the first column; without columns it is 0, and the empty vector is
    // not indexed.
    const size_t rows = cells.present.empty() ? 0 : cells.present[0].size();
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < columns; ++c) {
            // A null value gets no cell at all, rather than an empty text or a zero.
            if (!cells.present[c][r])
                continue;
            if (cells.numeric[c])
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), cells.numbers[c][r],
                                       detail);
            else
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                       cells.texts[c][r].c_str(), detail);
        }
    // Giving the detail format to the column as well covers the places where no cell was written.
    for (size_t c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), cells.widths[c], detail);
    // Closing is what assembles the .xlsx file and frees the workbook with its sheet and formats,
    // so it belongs to the measured work. An error here ends the program, as in exportDesk.
    if (workbook_close(book) != LXW_NO_ERROR)
        std::abort();
}

// The dataset is fetched before the loop, so the time covers the writing alone;
// BM_ExportOrdersWithDataSet includes making it.
void BM_ExportOrders(benchmark::State& state) {
    ClientDataSet& data = desk().exportSet();
    QTemporaryDir dir;
    const QString path = dir.filePath("orders.xlsx");
    for (auto _ : state)
        exportDesk(data, path);
    state.counters["rows"] = data.RecordCount();
    // One more export after the timed loop, so the memory measurement does not touch the time. The
    // counter's name is the one main gives for the memory ratio.
    state.counters["peak_MiB"] = bench::peakAddedMiB([&] { exportDesk(data, path); });
}

// What the operator waits for: the export dataset made from the search (its
// times read, its names calculated), then written.
void BM_ExportOrdersWithDataSet(benchmark::State& state) {
    // Builds the desk before the clock starts; otherwise the first pass would include creating the
    // demo database and the order rows.
    desk();
    QTemporaryDir dir;
    const QString path = dir.filePath("orders.xlsx");
    for (auto _ : state)
        exportDesk(desk().exportSet(), path);
    state.counters["rows"] = desk().exportSet().RecordCount();
}

void BM_ExportBare(benchmark::State& state) {
    // The conversion to texts and doubles is finished before the loop and before the memory
    // measurement, so it appears in neither figure.
    const BareCells cells = bareCells(desk().exportSet());
    QTemporaryDir dir;
    const std::string path = dir.filePath("bare.xlsx").toStdString();
    for (auto _ : state)
        exportBare(cells, path);
    state.counters["rows"] = double(cells.present.empty() ? 0 : cells.present[0].size());
    state.counters["peak_MiB"] = bench::peakAddedMiB([&] { exportBare(cells, path); });
}

} // namespace

// Without arguments the registered name is the function's own name, which is how main refers to
// it.
BENCHMARK(BM_ExportOrders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportOrdersWithDataSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportBare)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // A platform already chosen in the environment is kept; otherwise offscreen lets the program
    // run without a display. QApplication loads its platform plugin when constructed, so this has
    // to come first.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Only the time of writing has an aim, 1.3 times the bare library. The other two entries carry
    // 0, and the second one compares the peak_MiB counters instead of the times.
    return qel::bench::runBenchmarks(
        argc, argv,
        {{"Excel export, 65,535 orders / bare libxlsxwriter", "", "BM_ExportOrders",
          "BM_ExportBare", 1.3},
         {"Excel export, 65,535 orders, peak memory / bare libxlsxwriter", "", "BM_ExportOrders",
          "BM_ExportBare", 0, "peak_MiB"},
         {"Excel export with its dataset made from the search / bare libxlsxwriter", "",
          "BM_ExportOrdersWithDataSet", "BM_ExportBare", 0}});
}

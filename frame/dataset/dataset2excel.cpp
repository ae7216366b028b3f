/*
 * Writes a dataset's visible fields to an xlsx workbook through libxlsxwriter, in a temporary file
 * that is renamed over the target at the end. SaveToFile() walks the rows once, starts a new sheet
 * whenever one is full, and passes each cell through the hook before choosing number, date-time or
 * text. Errors from writing cells are thrown by check(), while a failed close or rename returns
 * false and sets m_lastError.
 */
#include "dataset2excel.h"

#include "core/errors.h"
#include "dataset/clientdataset.h"

#include <cstdio>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <vector>
#include <xlsxwriter.h>

namespace qel {

namespace {

// How many narrow characters a text takes: CJK and full-width ones count twice.
int textWidth(const QString& text) {
    // Counted in UTF-16 units: one Latin letter and one CJK character give 3, and a character
    // stored as a surrogate pair gives 4.
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

// Column widths are in characters of the workbook's default font (Calibri 11);
// the cells are in a larger font.
constexpr double kWidthFactor = 1.25;
// Reached from a text width of 63 on: 63 * 1.25 + 2 is 80.75, which is cut to 80.
constexpr double kMaxWidth = 80;

// Takes date and time as the value itself states them, in whole seconds; milliseconds are dropped.
lxw_datetime excelDateTime(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), double(t.second())};
}

// Digits a number takes as Excel shows it in a General cell.
int numberWidth(double number) {
    char digits[32];
    // snprintf returns the length without the terminator, so 1234.5 gives 6; at most ten
    // significant digits are counted.
    return std::snprintf(digits, sizeof digits, "%.10g", number);
}

// A text as the library takes it, in one buffer used again for every cell.
class Utf8 {
public:
    // The returned pointer is good only until the next call, which overwrites the buffer.
    const char* operator()(const QString& text) {
        // requiredSpace() is an upper bound for the encoded text; the extra byte holds the
        // terminator.
        const qsizetype need = m_encoder.requiredSpace(text.size()) + 1;
        if (m_buffer.size() < need)
            m_buffer.resize(need);
        char* end = m_encoder.appendToBuffer(m_buffer.data(), text);
        *end = '\0';
        return m_buffer.constData();
    }

private:
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    QByteArray m_buffer;
};

void check(lxw_error error) {
    if (error != LXW_NO_ERROR)
        throw Error(QString::fromUtf8(lxw_strerror(error)));
}

// A workbook being written; closed (or discarded) when it goes away.
class Workbook {
public:
    explicit Workbook(const QString& path) {
        lxw_workbook_options options{};
        // Finished rows are not kept in memory, so cells have to be written from the top row down,
        // the header first.
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_book)
            throw Error(QStringLiteral("无法创建文件 %1").arg(path));
    }
    // Closing also frees the book, so it is needed when an exception unwinds SaveToFile() as well.
    ~Workbook() {
        if (m_book)
            workbook_close(m_book);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    lxw_workbook* get() const { return m_book; }
    // The library's result of writing the file out.
    lxw_error close() { return workbook_close(std::exchange(m_book, nullptr)); }

private:
    lxw_workbook* m_book = nullptr;
};

} // namespace

bool TDataset2Excel::SaveToFile(const QString& path) {
    m_lastError.clear();
    const QFileInfo target(path);
    // A name of its own beside the target, so the rename stays on one file system.
    QTemporaryFile reserved(
        target.absoluteDir().filePath(QStringLiteral(".~%1.XXXXXX").arg(target.fileName())));
    // The name is used beyond this object, and Discard below takes over the removal.
    reserved.setAutoRemove(false);
    if (!reserved.open())
        throw Error(
            QStringLiteral("无法在 %1 中写入文件：%2")
                .arg(QDir::toNativeSeparators(target.absolutePath()), reserved.errorString()));
    const QString temporary = reserved.fileName();
    reserved.close();
    // The library makes the file afresh, with the permissions a new file gets.
    QFile::remove(temporary);
    // Declared before the workbook and so destroyed after it: closing the book writes the file,
    // and a removal before that would leave the new file behind.
    struct Discard {
        QString path;
        bool keep = false;
        ~Discard() {
            if (!keep)
                QFile::remove(path);
        }
    } discard{temporary};

    // Sheet column c shows dataset field fields[c], so hidden fields leave no gaps.
    std::vector<int> fields;
    for (int i = 0; i < m_data.FieldCount(); ++i)
        if (m_data.FieldDefAt(i).visible)
            fields.push_back(i);

    Workbook book(temporary);
    lxw_format* header = workbook_add_format(book.get());
    format_set_font_name(header, FontName.toUtf8().constData());
    format_set_font_size(header, FontSize);
    if (HeaderBold)
        format_set_bold(header);
    lxw_format* detail = workbook_add_format(book.get());
    format_set_font_name(detail, FontName.toUtf8().constData());
    format_set_font_size(detail, FontSize);
    lxw_format* dateTime = workbook_add_format(book.get());
    format_set_font_name(dateTime, FontName.toUtf8().constData());
    format_set_font_size(dateTime, FontSize);
    // Excel stores a date-time as a number and would show it as one without this format.
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");

    Utf8 utf8;
    const int rows = m_data.RecordCount();
    // At least one row per sheet, or the loop below would add sheets without ever advancing.
    const int perSheet = std::max(1, MaxRowsPerSheet);
    int row = 0;
    int sheetNo = 0;
    // The body runs at least once, so an empty dataset still gets a sheet with its header. With
    // 150000 rows and 65535 per sheet, the sheets hold 65535, 65535 and 18930 rows.
    do {
        const QByteArray name = QStringLiteral("Sheet%1").arg(++sheetNo).toUtf8();
        lxw_worksheet* sheet = workbook_add_worksheet(book.get(), name.constData());
        if (!sheet)
            throw Error(QStringLiteral("无法添加工作表 %1").arg(QString::fromUtf8(name)));
        std::vector<int> widths(fields.size(), 0);
        for (size_t c = 0; c < fields.size(); ++c) {
            const QString label = m_data.FieldDefAt(fields[c]).label();
            widths[c] = textWidth(label);
            check(
                worksheet_write_string(sheet, 0, lxw_col_t(c), label.toUtf8().constData(), header));
        }
        const int last = std::min(rows, row + perSheet);
        // The dataset row runs on across sheets, while the sheet line starts again at 1, below the
        // header.
        for (lxw_row_t line = 1; row < last; ++row, ++line) {
            for (size_t c = 0; c < fields.size(); ++c) {
                TExcelCell cell{m_data.FieldDefAt(fields[c]), row, m_data.ValueAt(row, fields[c])};
                if (OnDetailCell)
                    OnDetailCell(cell);
                // Tested after the hook, so the hook can blank a cell or fill in a NULL.
                if (cell.Value.isNull())
                    continue;
                const lxw_col_t col = lxw_col_t(c);
                int width = 0;
                if (cell.CellKind == TExcelCell::Auto && (cell.Field.type == FieldType::Integer ||
                                                          cell.Field.type == FieldType::Float)) {
                    const double number = cell.Value.toDouble();
                    width = numberWidth(number);
                    check(worksheet_write_number(sheet, line, col, number, detail));
                } else if (cell.CellKind == TExcelCell::Auto &&
                           cell.Field.type == FieldType::DateTime &&
                           cell.Value.toDateTime().isValid()) {
                    lxw_datetime when = excelDateTime(cell.Value.toDateTime());
                    width = 19; // yyyy-mm-dd hh:mm:ss
                    check(worksheet_write_datetime(sheet, line, col, &when, dateTime));
                } else {
                    // Also takes date-time fields whose value does not convert to a valid
                    // date-time.
                    const QString shown = cell.Value.toString();
                    width = textWidth(shown);
                    check(worksheet_write_string(sheet, line, col, utf8(shown), detail));
                }
                widths[c] = std::max(widths[c], width);
            }
        }
        // Set last because the widths come from the cells just written; a date-time's 19 gives 19
        // * 1.25 + 2 = 25.75. The column format covers the cells skipped as null.
        for (size_t c = 0; c < fields.size(); ++c)
            check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                                       std::min(kMaxWidth, widths[c] * kWidthFactor + 2), detail));
    } while (row < rows);

    // close() has cleared the book's pointer by now, so the destructor does not close it a second
    // time.
    if (const lxw_error closed = book.close(); closed != LXW_NO_ERROR) {
        m_lastError = QString::fromUtf8(lxw_strerror(closed));
        return false;
    }
    // rename() replaces an existing target in one step.
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        m_lastError = QStringLiteral("无法写入 %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    discard.keep = true;
    return true;
}

} // namespace qel

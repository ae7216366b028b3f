// Our calls into libxlsxwriter, which is opened at the first export instead of at
// every start, with the zip and crypto libraries it brings in. The definitions are hidden: they
// serve this library only.
//
// A libxlsxwriter function called anywhere else fails the link as an undefined
// reference: add it below with its signature from xlsxwriter's headers (the compiler
// checks it).
#include "core/ondemandlibrary.h"

#pragma GCC visibility push(hidden)
#include <xlsxwriter.h>
#pragma GCC visibility pop

#define QEL_XLSXWRITER(result, name, parameters, arguments)                                        \
    QEL_ON_DEMAND_FUNCTION(QEL_XLSXWRITER_SONAME, result, name, parameters, arguments)

QEL_XLSXWRITER(lxw_workbook*, workbook_new_opt,
               (const char* filename, lxw_workbook_options* options), (filename, options))
QEL_XLSXWRITER(lxw_error, workbook_close, (lxw_workbook * workbook), (workbook))
QEL_XLSXWRITER(lxw_format*, workbook_add_format, (lxw_workbook * workbook), (workbook))
QEL_XLSXWRITER(lxw_worksheet*, workbook_add_worksheet,
               (lxw_workbook * workbook, const char* sheetname), (workbook, sheetname))
QEL_XLSXWRITER(void, format_set_bold, (lxw_format * format), (format))
QEL_XLSXWRITER(void, format_set_font_name, (lxw_format * format, const char* font_name),
               (format, font_name))
QEL_XLSXWRITER(void, format_set_font_size, (lxw_format * format, double size), (format, size))
QEL_XLSXWRITER(void, format_set_num_format, (lxw_format * format, const char* num_format),
               (format, num_format))
QEL_XLSXWRITER(lxw_error, worksheet_set_column,
               (lxw_worksheet * worksheet, lxw_col_t first_col, lxw_col_t last_col, double width,
                lxw_format* format),
               (worksheet, first_col, last_col, width, format))
QEL_XLSXWRITER(lxw_error, worksheet_write_string,
               (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col, const char* string,
                lxw_format* format),
               (worksheet, row, col, string, format))
QEL_XLSXWRITER(lxw_error, worksheet_write_number,
               (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col, double number,
                lxw_format* format),
               (worksheet, row, col, number, format))
QEL_XLSXWRITER(lxw_error, worksheet_write_datetime,
               (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col, lxw_datetime* datetime,
                lxw_format* format),
               (worksheet, row, col, datetime, format))
QEL_XLSXWRITER(char*, lxw_strerror, (lxw_error error_num), (error_num))

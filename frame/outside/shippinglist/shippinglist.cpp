#include "shippinglist.h"

#include "core/datetimetext.h"
#include "core/errors.h"
#include "core/inifile.h"
#include "core/programfolder.h"
#include "core/texts.h"
#include "reportdocument.h"
#include "ui/errorfunnel.h"
#include "ui/qeldialog.h"
#include "ui/uiseams.h"
#include "ui_shippinglistsetup.h"

#include <QDialog>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

namespace qel::shippinglist {

namespace {

const QString kSection = QStringLiteral("Layout");

struct PaperName {
    TPaper paper;
    const char* key;     // as the file stores it
    const char* caption; // as the dialog offers it
};
// Loading, saving and the dialog all go through this table. A paper size without a row here could
// be neither read from the file, written to it nor chosen.
const PaperName kPapers[] = {
    {TPaper::A4, "A4", "A4"},
    {TPaper::A5, "A5", "A5"},
    {TPaper::B5, "B5", "B5"},
    {TPaper::Custom, "Custom", "自定义"},
};

QString layoutPath() {
    return programFile(QLatin1String(kLayoutFileName));
}

// A missing, non-numeric or out-of-range value gives the fallback; it is not pulled to the nearest
// limit. Copies has a lower limit of 1, so "0" in the file gives the default number of copies.
double readNumber(const IniFile& ini, const char* key, double fallback, double low, double high) {
    bool ok = false;
    const double value = ini.readString(kSection, QLatin1String(key)).toDouble(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

QPageSize pageSizeOf(const TShippingListLayout& layout) {
    switch (layout.Paper) {
    case TPaper::A4:
        return QPageSize(QPageSize::A4);
    case TPaper::A5:
        return QPageSize(QPageSize::A5);
    case TPaper::B5:
        return QPageSize(QPageSize::B5);
    case TPaper::Custom:
        // Only the custom paper leaves the switch and takes its size in millimetres from the
        // layout; for the named papers PaperWidth and PaperHeight have no effect.
        break;
    }
    return QPageSize(QSizeF(layout.PaperWidth, layout.PaperHeight), QPageSize::Millimeter,
                     QStringLiteral("配送单"), QPageSize::ExactMatch);
}

// The first row of a packet, its fields found by name.
class Row {
public:
    explicit Row(const DataPacket& data) : m_data(data) {}
    QVariant value(const char* field) const {
        const int at = m_data.fieldIndex(QLatin1String(field));
        // A field the packet lacks becomes an invalid QVariant, which prints as empty text, or as
        // 0.00 for the total.
        return at < 0 ? QVariant() : m_data.rows.value(0).value(at);
    }
    QString text(const char* field) const {
        const QVariant v = value(field);
        // Date-times are cut to the minute; other types use QVariant's own text form.
        if (v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        return v.toString();
    }
    QString label(const char* field, const char* fallback) const {
        const int at = m_data.fieldIndex(QLatin1String(field));
        const QString own = at < 0 ? QString() : m_data.fields[at].displayLabel;
        // The packet's own label wins over the fallback. The full-width colon is added to either,
        // so fallbacks are passed without one.
        return (own.isEmpty() ? QString::fromUtf8(fallback) : own) + QStringLiteral("：");
    }

private:
    // A reference, not a copy: the packet must outlive the Row.
    const DataPacket& m_data;
};

// Draws one copy of the list from the page's top left; the painter's unit is the
// device pixel, `mm` pixels make a millimetre.
QFont listFont(int fontSize) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(fontSize);
    return font;
}

// Works down the page with y as the top of the next free line; each step draws there and then
// moves y on. It never starts a page itself: that is left to the copy loop in PrintShippingList.
void drawCopy(QPainter& painter, const Row& row, const QRectF& page, double mm, int fontSize) {
    const QFont font = listFont(fontSize);
    QFont title = font;
    title.setPointSizeF(fontSize + 6);
    title.setBold(true);

    double y = page.top();
    painter.setFont(title);
    const double titleHeight = painter.fontMetrics().height() * 1.4;
    painter.drawText(QRectF(page.left(), y, page.width(), titleHeight), Qt::AlignCenter,
                     QStringLiteral("配送单"));
    y += titleHeight;
    painter.drawLine(QPointF(page.left(), y), QPointF(page.right(), y));
    y += 2 * mm;

    painter.setFont(font);
    // Measured once in the list font, so that all values start in one column. A longer display
    // label from the packet does not widen it.
    const double labelWidth =
        painter.fontMetrics().horizontalAdvance(QStringLiteral("备注说明：")) + 2 * mm;
    const auto line = [&](const QString& label, const QString& value, bool bold = false) {
        const QRectF valueRect(page.left() + labelWidth, y, page.width() - labelWidth,
                               page.bottom() - y);
        QFont valueFont = font;
        valueFont.setBold(bold);
        painter.setFont(valueFont);
        // Measured with the same font, box and flags as the drawing, so y moves past exactly the
        // lines a long address wraps into.
        const QRectF used = painter.boundingRect(valueRect, Qt::TextWordWrap, value);
        painter.drawText(valueRect, Qt::TextWordWrap, value);
        // Back to the regular font for the label, and also for the line height taken from the
        // painter's metrics below.
        painter.setFont(font);
        painter.drawText(QRectF(page.left(), y, labelWidth, valueRect.height()),
                         Qt::AlignLeft | Qt::AlignTop, label);
        // An empty value has no height of its own, so at least one line is kept for the label;
        // otherwise the next entry would be drawn over it.
        y += std::max(used.height(), double(painter.fontMetrics().height())) + 1.2 * mm;
    };
    line(row.label("Ordercode", "订单号"), row.text("Ordercode"), true);
    line(row.label("OrderDate", "下单时间"), row.text("OrderDate"));
    line(row.label("OrderFrom", "订单来源"), row.text("OrderFrom"));
    line(row.label("CustomerName", "收件人"), row.text("CustomerName"), true);
    line(row.label("CustomerPhone", "联系电话"), row.text("CustomerPhone"));
    line(row.label("ShippingAddress", "地址"), row.text("ShippingAddress"));
    line(row.label("ProductName", "演出名称"), row.text("ProductName"));
    line(row.label("ProductHappenTime", "演出时间"), row.text("ProductHappenTime"));
    line(row.label("PlaceName", "所属剧场"), row.text("PlaceName"));
    line(row.label("InvoiceHeader", "发票抬头"), row.text("InvoiceHeader"));
    line(row.label("Comment", "备注说明"), row.text("Comment"));
    // The ticket summary keeps its own line breaks: the show, then two items a line.
    line(QStringLiteral("票品："), row.text("ItemsInfo").replace(QStringLiteral("\r\n"), "\n"));
    // Always two decimals, so 380.5 prints as "380.50 元".
    line(row.label("TotalPrice", "总计"),
         QString::asprintf("%.2f", row.value("TotalPrice").toDouble()) + QStringLiteral(" 元"),
         true);

    y += 2 * mm;
    painter.drawLine(QPointF(page.left(), y), QPointF(page.right(), y));
    y += 1.5 * mm;
    // The time printed comes from the packet's ShippingTime, not from the clock. If the field is
    // missing or holds no date, its place stays empty.
    const QDateTime shipped = row.value("ShippingTime").toDateTime();
    painter.drawText(
        QRectF(page.left(), y, page.width(), page.bottom() - y), Qt::AlignLeft,
        QStringLiteral("配送人：%1    打印时间：%2    收件人签收：")
            .arg(row.text("ShippingUser"), shipped.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
}

} // namespace

TShippingListLayout LoadShippingListLayout() {
    TShippingListLayout layout;
    const IniFile ini(layoutPath());
    // Compared without regard to case. A missing or unknown name matches no table row and leaves
    // the default paper, and the orientation below is treated alike.
    const QString paper = ini.readString(kSection, QStringLiteral("Paper"));
    for (const PaperName& p : kPapers)
        if (paper.compare(QLatin1String(p.key), Qt::CaseInsensitive) == 0)
            layout.Paper = p.paper;
    layout.PaperWidth = readNumber(ini, "PaperWidth", layout.PaperWidth, kMinPaper, kMaxPaper);
    layout.PaperHeight = readNumber(ini, "PaperHeight", layout.PaperHeight, kMinPaper, kMaxPaper);
    const QString orientation = ini.readString(kSection, QStringLiteral("Orientation"));
    if (orientation.compare(QLatin1String("Portrait"), Qt::CaseInsensitive) == 0)
        layout.Landscape = false;
    else if (orientation.compare(QLatin1String("Landscape"), Qt::CaseInsensitive) == 0)
        layout.Landscape = true;
    layout.LeftMargin = readNumber(ini, "LeftMargin", layout.LeftMargin, 0, kMaxMargin);
    layout.TopMargin = readNumber(ini, "TopMargin", layout.TopMargin, 0, kMaxMargin);
    // Font size and copies are checked as decimals and then cut to whole numbers: an accepted 2.9
    // becomes 2.
    layout.FontSize = int(readNumber(ini, "FontSize", layout.FontSize, kMinFontSize, kMaxFontSize));
    layout.Copies = int(readNumber(ini, "Copies", layout.Copies, 1, kMaxCopies));
    return layout;
}

void SaveShippingListLayout(const TShippingListLayout& layout) {
    IniFile ini(layoutPath());
    // A missing file is fine, as saving may create it. One that exists but cannot be read stops
    // the save, so that its other contents are not lost by writing over it.
    if (ini.exists() && !ini.reload())
        throw ConfigError(QStringLiteral("无法读取 %1").arg(layoutPath()));
    for (const PaperName& p : kPapers)
        if (p.paper == layout.Paper)
            ini.writeString(kSection, QStringLiteral("Paper"), QLatin1String(p.key));
    ini.writeString(kSection, QStringLiteral("PaperWidth"), QString::number(layout.PaperWidth));
    ini.writeString(kSection, QStringLiteral("PaperHeight"), QString::number(layout.PaperHeight));
    ini.writeString(kSection, QStringLiteral("Orientation"),
                    layout.Landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait"));
    ini.writeString(kSection, QStringLiteral("LeftMargin"), QString::number(layout.LeftMargin));
    ini.writeString(kSection, QStringLiteral("TopMargin"), QString::number(layout.TopMargin));
    ini.writeInteger(kSection, QStringLiteral("FontSize"), layout.FontSize);
    ini.writeInteger(kSection, QStringLiteral("Copies"), layout.Copies);
    QString error;
    if (!ini.save(&error))
        throw ConfigError(QStringLiteral("无法保存 %1：%2").arg(layoutPath(), error));
}

bool PrintShippingList(const DataPacket& data, const QString& printerName, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Checked first because everything after it, even the document name, reads the first row.
    if (data.rows.isEmpty())
        return fail(QStringLiteral("配送单没有内容"));
    const Row row(data);
    const TShippingListLayout layout = LoadShippingListLayout();
    QPrinter printer(QPrinter::HighResolution);
    if (!setUpNamedPrinter(printer, printerName,
                           QStringLiteral("配送单 %1").arg(row.text("Ordercode"))))
        return fail(QStringLiteral("找不到配送单打印机“%1”").arg(printerName));
    printer.setDocName(QStringLiteral("配送单 %1").arg(row.text("Ordercode")));
    // The left margin also serves as the right one and the top as the bottom one. Landscape turns
    // the sheet: custom paper of 100 x 200 mm is then 200 mm wide and 100 mm high. All this is set
    // before the painter begins, so it holds from the first page.
    printer.setPageLayout(QPageLayout(
        pageSizeOf(layout), layout.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(layout.LeftMargin, layout.TopMargin, layout.LeftMargin, layout.TopMargin),
        QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&printer))
        return fail(QStringLiteral("配送单打印机“%1”无法打印").arg(printerName));
    const double mm = printer.resolution() / 25.4;
    // The painter's origin is already the corner inside the margins, so only the size of the paint
    // rectangle is used. Keeping its position too would count the margins twice.
    const QRectF page(QPointF(0, 0),
                      printer.pageLayout().paintRectPixels(printer.resolution()).size());
    for (int copy = 0; copy < layout.Copies; ++copy) {
        // The first copy uses the page opened by the painter's begin.
        if (copy > 0)
            printer.newPage();
        drawCopy(painter, row, page, mm, layout.FontSize);
    }
    // Ending the painter completes the output, so it comes before the PDF repair, and its result
    // shows a printer that failed at the end.
    if (!painter.end())
        return fail(QStringLiteral("配送单打印机“%1”未能完成打印").arg(printerName));
    // A list printed into a file keeps its text searchable and copyable.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        report::repairPdfTextMap(printer.outputFileName(), {listFont(layout.FontSize)});
    return true;
}

bool ShippingListReportPrintSet(QWidget* parent) {
    QDialog dialog(parent);
    Ui::TShippingListSetup ui;
    ui.setupUi(&dialog);
    dialog.setMinimumWidth(320);
    for (const PaperName& p : kPapers)
        ui.cmbPaper->addItem(QString::fromUtf8(p.caption), int(p.paper));
    ui.cmbOrientation->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    for (QDoubleSpinBox* size : {ui.sePaperWidth, ui.sePaperHeight})
        size->setRange(kMinPaper, kMaxPaper);
    for (QDoubleSpinBox* margin : {ui.seLeftMargin, ui.seTopMargin})
        margin->setRange(0, kMaxMargin);
    ui.seFontSize->setRange(kMinFontSize, kMaxFontSize);
    ui.seCopies->setRange(1, kMaxCopies);

    const TShippingListLayout layout = LoadShippingListLayout();
    ui.cmbPaper->setCurrentIndex(ui.cmbPaper->findData(int(layout.Paper)));
    ui.sePaperWidth->setValue(layout.PaperWidth);
    ui.sePaperHeight->setValue(layout.PaperHeight);
    ui.cmbOrientation->setCurrentIndex(layout.Landscape ? 1 : 0);
    ui.seLeftMargin->setValue(layout.LeftMargin);
    ui.seTopMargin->setValue(layout.TopMargin);
    ui.seFontSize->setValue(layout.FontSize);
    ui.seCopies->setValue(layout.Copies);
    const auto customOnly = [&] {
        const bool custom = TPaper(ui.cmbPaper->currentData().toInt()) == TPaper::Custom;
        ui.sePaperWidth->setEnabled(custom);
        ui.sePaperHeight->setEnabled(custom);
    };
    customOnly();
    QObject::connect(ui.cmbPaper, &QComboBox::currentIndexChanged, &dialog, customOnly);
    QObject::connect(ui.btnCancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(ui.btnOK, &QPushButton::clicked, &dialog, [&] {
        TShippingListLayout chosen;
        chosen.Paper = TPaper(ui.cmbPaper->currentData().toInt());
        chosen.PaperWidth = ui.sePaperWidth->value();
        chosen.PaperHeight = ui.sePaperHeight->value();
        chosen.Landscape = ui.cmbOrientation->currentIndex() == 1;
        chosen.LeftMargin = ui.seLeftMargin->value();
        chosen.TopMargin = ui.seTopMargin->value();
        chosen.FontSize = ui.seFontSize->value();
        chosen.Copies = ui.seCopies->value();
        runShowingErrors([&] {
            SaveShippingListLayout(chosen);
            dialog.accept();
        });
    });
    return runModal(dialog) == QDialog::Accepted;
}

} // namespace qel::shippinglist

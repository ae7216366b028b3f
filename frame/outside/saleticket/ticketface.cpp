/*
 * Prints tickets as a job of one page each. BeginJob sets up the named printer and keeps it with
 * its painter, layout and secret key in m_job; each PrintTicket call then signs the ticket's
 * codes, paints the page and counts it, and EndJob closes the painter. PrintTicket gives false
 * unless BeginJob has succeeded and the job is still open. PaintTicket uses none of this job
 * state, so it can draw on any painter.
 */
#include "ticketface.h"

#include "core/errors.h"
#include "core/inifile.h"
#include "core/programfolder.h"
#include "reportdocument.h"
#include "ticketsign.h"
#include "ui/uiseams.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <qrencode.h>

namespace qel::saleticket {

namespace {

const QString kFontFamily = QStringLiteral("Noto Sans CJK SC");

QFont ticketFont(double points, bool bold = false) {
    QFont font(kFontFamily);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Unset, non-numeric and negative values all become -1, no stop. A plain "0" is kept and stops a
// job before its first ticket.
int stopAfterFromEnvironment() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QEL_TICKET_PRINTER_STOP_AFTER", &ok);
    return ok && n >= 0 ? n : -1;
}

// The QR code of `text` as black squares in `box`, with its quiet zone.
void paintQrCode(QPainter& painter, const QString& text, const QRectF& box) {
    const QByteArray data = text.toUtf8();
    // Version 0 lets libqrencode pick the smallest symbol that holds the text, and the last
    // argument keeps upper and lower case apart, which the base64url signature depends on.
    QRcode* code = QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        throw Error(QStringLiteral("票面二维码无法生成"));
    // Four light modules are kept free on each side, hence twice in the divisor: a 33-module code
    // in a 36 mm box gets modules of 36 / 41, about 0.88 mm.
    const int quiet = 4;
    const double module = std::min(box.width(), box.height()) / (code->width + 2 * quiet);
    const QPointF origin(box.center().x() - module * code->width / 2,
                         box.center().y() - module * code->width / 2);
    // Each row's runs of dark modules as one rectangle: a small page to print and
    // a small file to write.
    QVector<QRectF> dark;
    for (int y = 0; y < code->width; ++y) {
        const unsigned char* row = code->data + y * code->width;
        for (int x = 0; x < code->width;) {
            // Only the lowest bit of a module byte is its colour; libqrencode uses the higher bits
            // for other information about the module.
            if (!(row[x] & 1)) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < code->width && (row[x] & 1))
                ++x;
            // A hair wider, so that neighbouring rows leave no seam when scanned.
            dark.append(QRectF(origin.x() + from * module, origin.y() + y * module,
                               (x - from) * module + 0.02, module + 0.02));
        }
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(dark);
    painter.restore();
    QRcode_free(code);
}

} // namespace

struct TQELTicketFace::Job {
    // Declared before the painter, so that it is destroyed after it: a QPainter must not outlive
    // the device it paints on.
    QPrinter printer{QPrinter::HighResolution};
    QPainter painter;
    TTicketFaceLayout layout;
    QByteArray secretKey;
    int printed = 0;
    bool open = false;
};

TQELTicketFace::TQELTicketFace(QObject* parent)
    : QObject(parent), StopAfter(stopAfterFromEnvironment()) {
    setObjectName(QStringLiteral("QELTicketFace"));
}

TQELTicketFace::~TQELTicketFace() {
    if (m_job && m_job->open)
        m_job->painter.end();
}

QString TQELTicketFace::TicketPrinterName() {
    const IniFile ini(programFile(QStringLiteral("CONFIGURE.CONF")));
    const QString name =
        ini.readString(QLatin1String(kTicketPrinterSection), QStringLiteral("PrinterName"))
            .trimmed();
    return name.isEmpty() ? QString::fromUtf8(kPdfPrinterName) : name;
}

bool TQELTicketFace::BeginJob(const TTicketFaceLayout& layout, const QByteArray& secretKey,
                              const QString& document, QString* error) {
    // Dropping the half-built job means that, after a failed start, PrintTicket returns false and
    // EndJob finds nothing to end.
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        m_job.reset();
        return false;
    };
    m_job = std::make_unique<Job>();
    m_job->layout = layout;
    m_job->secretKey = secretKey;
    // Cleared at once, so that a failed start or a real printer does not leave the previous job's
    // file in OutputFile.
    m_outputFile.clear();
    const QString name = TicketPrinterName();
    if (!setUpNamedPrinter(m_job->printer, name, document))
        return fail(QStringLiteral("找不到票据打印机“%1”").arg(name));
    m_job->printer.setDocName(document);
    // Set before the painter begins, so that the first page already has the ticket's size. The
    // page margins are zero because PaintTicket leaves 4 mm of its own.
    m_job->printer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(layout.PaperWidth, layout.PaperHeight), QPageSize::Millimeter,
                              layout.FaceCode, QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    if (!m_job->painter.begin(&m_job->printer))
        return fail(QStringLiteral("票据打印机“%1”无法打印").arg(name));
    m_job->open = true;
    if (m_job->printer.outputFormat() == QPrinter::PdfFormat)
        m_outputFile = m_job->printer.outputFileName();
    return true;
}

bool TQELTicketFace::PrintTicket(const TTicketFaceInfo& ticket) {
    if (!m_job || !m_job->open)
        return false;
    // With StopAfter = 3 the counts 0, 1 and 2 pass; the fourth call ends the job and prints
    // nothing.
    if (StopAfter >= 0 && m_job->printed >= StopAfter) {
        EndJob();
        return false;
    }
    // The painter's begin has already opened the first page, so a new one is asked for only from
    // the second ticket on; otherwise the job would start with a blank page.
    if (m_job->printed > 0 && !m_job->printer.newPage()) {
        EndJob();
        return false;
    }
    // A code with a "|" in it or a key of the wrong size leaves here as an Error, not as false;
    // the ticket is then not counted and the job stays open.
    const QString qr =
        SignedTicketText(m_job->secretKey, ticket.NodeCode, ticket.OrderCode, ticket.SeatCode);
    // The resolution is in dots per inch, so dividing by 25.4 gives dots per millimetre: 600 dpi
    // makes about 23.6.
    PaintTicket(m_job->painter, m_job->layout, ticket, qr, m_job->printer.resolution() / 25.4);
    ++m_job->printed;
    return true;
}

bool TQELTicketFace::EndJob() {
    // No open job counts as success, so EndJob may still be called after PrintTicket has ended the
    // job itself.
    if (!m_job || !m_job->open)
        return true;
    m_job->open = false;
    // The painter has to finish before the text map is repaired, since the PDF file is complete
    // only then.
    const bool ended = m_job->painter.end();
    // Tickets printed into a file keep their text searchable.
    if (!m_outputFile.isEmpty())
        report::repairPdfTextMap(m_outputFile, {ticketFont(9), ticketFont(9, true)});
    return ended;
}

void TQELTicketFace::PaintTicket(QPainter& painter, const TTicketFaceLayout& layout,
                                 const TTicketFaceInfo& t, const QString& qrText, double mm) {
    const double margin = 4 * mm;
    const double width = layout.PaperWidth * mm - 2 * margin;
    double y = margin;
    // Draws wrapped text at y and moves y down by the height it really took, plus the gap. The box
    // is a full paper height tall so that long text has room to wrap.
    const auto text = [&](const QString& line, const QFont& font, int flags = Qt::AlignLeft,
                          double gap = 1) {
        painter.setFont(font);
        const QRectF box(margin, y, width, layout.PaperHeight * mm);
        const QRectF used = painter.boundingRect(box, flags | Qt::TextWordWrap, line);
        painter.drawText(box, flags | Qt::TextWordWrap, line);
        y += used.height() + gap * mm;
    };
    const auto rule = [&] {
        painter.drawLine(QPointF(margin, y), QPointF(margin + width, y));
        y += 2 * mm;
    };

    text(layout.Title, ticketFont(9, true), Qt::AlignHCenter);
    rule();
    text(t.ProductName, ticketFont(12, true), Qt::AlignLeft, 2);
    text(QStringLiteral("演出时间：") + t.HappenTime, ticketFont(9));
    text(QStringLiteral("演出地点：") + t.PlaceName, ticketFont(9), Qt::AlignLeft, 2);
    rule();
    text(t.SectionName + QLatin1Char(' ') + t.FloorName, ticketFont(11, true));
    text(t.RowName + QLatin1Char(' ') + t.SeatNo + QStringLiteral("号"), ticketFont(15, true),
         Qt::AlignLeft, 2);
    text(t.Gift ? QStringLiteral("票价：赠票（%1级）").arg(t.PriceLevel)
                : QStringLiteral("票价：%1元（%2级）")
                      .arg(QString::number(t.Price, 'f', 2), t.PriceLevel),
         ticketFont(10, true), Qt::AlignLeft, 2);

    const double qrSide = std::min(width, 36 * mm);
    // Room for the four small lines under the code, 4.5 mm each. On 80 x 150 mm paper the code's
    // top is 150 - 4 - 18 - 36 = 92 mm; if the text above reaches further down, y wins and the
    // code moves down instead of covering it.
    const double footer = 4 * 4.5 * mm;
    const double qrTop = std::max(y, layout.PaperHeight * mm - margin - footer - qrSide);
    paintQrCode(painter, qrText, QRectF(margin + (width - qrSide) / 2, qrTop, qrSide, qrSide));
    y = qrTop + qrSide + 1 * mm;
    text(QStringLiteral("订单号：") + t.OrderCode, ticketFont(8), Qt::AlignLeft, 0.5);
    text(QStringLiteral("座位编码：") + t.SeatCode, ticketFont(8), Qt::AlignLeft, 0.5);
    text(QStringLiteral("操作员：") + t.Operator, ticketFont(8), Qt::AlignLeft, 0.5);
    text(QStringLiteral("打印时间：") + t.PrintTime, ticketFont(8), Qt::AlignLeft, 0.5);
}

} // namespace qel::saleticket

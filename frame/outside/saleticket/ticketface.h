#pragma once

// TQELTicketFace: the ticket as it is printed, one ticket-sized page a seat, on the
// ticket printer of the workstation: the one named in "CONFIGURE.CONF" (section
// "TicketPrinter", key "PrinterName"), else the PDF printer, through the
// named-printer seam. Each ticket carries a QR code with the node's signature over
// its order and seat (ticketsign.h).
//
// For trying a printer that stops part-way (the reconcile path): with
// QEL_TICKET_PRINTER_STOP_AFTER=N in the environment, or StopAfter set, every print
// job stops after N tickets.

#include <memory>
#include <QObject>
#include <QString>

class QPainter;
class QPrinter;

namespace qel::saleticket {

inline constexpr const char* kTicketPrinterSection = "TicketPrinter";

// A ticket face of the node: its paper and the title at its head.
struct TTicketFaceLayout {
    QString FaceCode;
    QString Title;
    double PaperWidth = 80; // millimetres
    double PaperHeight = 150;
};

// What one ticket shows.
struct TTicketFaceInfo {
    QString NodeCode;
    QString OrderCode;
    QString SeatCode;
    QString ProductName;
    QString HappenTime; // "YYYY-MM-DD hh:nn"
    QString PlaceName;
    QString SectionName;
    QString FloorName;
    QString RowName;
    QString SeatNo;
    QString PriceLevel;
    double Price = 0;
    bool Gift = false;
    QString Operator;
    QString PrintTime; // "YYYY-MM-DD hh:nn:ss"
};

class TQELTicketFace : public QObject {
    Q_OBJECT
public:
    explicit TQELTicketFace(QObject* parent = nullptr);
    ~TQELTicketFace() override;

    // Tickets a job prints before the printer stops; -1 (the default unless the
    // environment says otherwise) for no stop.
    int StopAfter = -1;

    // The printer the tickets go to: the configured one, else the PDF printer.
    static QString TicketPrinterName();

    // Starts a job on the ticket printer with the face's paper; `document` names it
    // (and its file on the PDF printer). False, with `error` set, when the printer
    // cannot be had or cannot start.
    bool BeginJob(const TTicketFaceLayout& layout, const QByteArray& secretKey,
                  const QString& document, QString* error = nullptr);
    // One ticket on a page of its own. False when the printer stopped: the ticket
    // was not printed and the job is over.
    bool PrintTicket(const TTicketFaceInfo& ticket);
    // Ends the job; the pages printed so far are out. False when the printer failed.
    bool EndJob();
    // The PDF file the last job wrote into, empty for a real printer.
    const QString& OutputFile() const { return m_outputFile; }

    // Paints one ticket into a rectangle of `mm` pixels a millimetre (the printer's
    // page, or an image in a test).
    static void PaintTicket(QPainter& painter, const TTicketFaceLayout& layout,
                            const TTicketFaceInfo& ticket, const QString& qrText, double mm);

private:
    struct Job;
    std::unique_ptr<Job> m_job;
    QString m_outputFile;
};

} // namespace qel::saleticket

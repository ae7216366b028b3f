#pragma once

#include "reportdocument.h"

#include <memory>
#include <QAbstractScrollArea>
#include <QDialog>
#include <QWidget>

class QComboBox;
class QLabel;
class QScrollBar;
class QSpinBox;
class QToolButton;

namespace qel {

class ClientDataSet;

namespace report {

// The pages of a document one below the other. Only the pages in view are painted
// (into a small cache of page images), so a long report opens at once.
class ReportPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReportPageView(QWidget* parent = nullptr);

    void setDocument(std::shared_ptr<const ReportDocument> document);
    const ReportDocument* document() const { return m_document.get(); }

    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    void fitWidth();
    void fitPage();

    int currentPage() const; // 0-based, the page at the top of the view
    void showPage(int index);

signals:
    void currentPageChanged(int index);
    void zoomChanged(qreal zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF pagePixels() const; // one page at the current zoom
    int pageTop(int index) const;
    void updateScrollBars();
    const QImage& pageImage(int index);

    std::shared_ptr<const ReportDocument> m_document;
    qreal m_zoom = 1.0;
    int m_lastPage = -1;
    struct CachedPage {
        int index;
        QImage image;
    };
    std::vector<CachedPage> m_cache; // most recent last
};

} // namespace report

// The embedded preview: a tool bar (page navigation, zoom, print, export to PDF)
// above the page view. Its controls are disabled until a report has run.
class TVShowReport : public QWidget {
    Q_OBJECT
public:
    explicit TVShowReport(QWidget* parent = nullptr);

    void SetDocument(std::shared_ptr<const report::ReportDocument> document);
    std::shared_ptr<const report::ReportDocument> Document() const { return m_document; }
    // The report dataset the preview shows (kept for the owner; the document holds the rows).
    void SetDataSet(ClientDataSet* dataset) { m_dataset = dataset; }
    ClientDataSet* DataSet() const { return m_dataset; }

    void EnableControl();
    void DisableControl();
    bool ControlsEnabled() const { return m_enabled; }

    // The page view's scroll bars, for the forms' mouse-wheel handlers.
    QScrollBar* VertScrollBar() const;
    QScrollBar* HorzScrollBar() const;
    // The scroll step of one wheel notch: a page with Shift held, else a few lines.
    int GetWheelInc(Qt::KeyboardModifiers modifiers) const;

    report::ReportPageView* PageView() const { return m_view; }

    void ExportPdf(); // asks for a file name (file-dialog seam)
    void Print();     // print dialog seam

private:
    void updatePageControls();

    std::shared_ptr<const report::ReportDocument> m_document;
    ClientDataSet* m_dataset = nullptr;
    report::ReportPageView* m_view;
    QWidget* m_toolBar;
    QToolButton* m_first;
    QToolButton* m_prior;
    QSpinBox* m_page;
    QLabel* m_pageCount;
    QToolButton* m_next;
    QToolButton* m_last;
    QComboBox* m_zoom;
    QToolButton* m_print;
    QToolButton* m_export;
    bool m_enabled = false;
};

namespace report {

// The preview window of reports shown by the report component itself.
class ReportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreviewDialog(std::shared_ptr<const ReportDocument> document,
                                 QWidget* parent = nullptr);
    TVShowReport* preview() const { return m_preview; }

private:
    TVShowReport* m_preview;
};

} // namespace report
} // namespace qel

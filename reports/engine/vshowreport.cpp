#include "vshowreport.h"

#include "vreport.h"

#include "core/errors.h"
#include "core/texts.h"
#include "ui/errorfunnel.h"
#include "ui/qeldialog.h"
#include "ui/uiseams.h"

#include <cmath>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace qel {
namespace report {

namespace {
constexpr int kGap = 14; // px between pages and around them
// Page images kept for repainting: a few pages, and never much memory at high zoom.
constexpr std::size_t kCachePages = 6;
constexpr qsizetype kCacheBytes = 96 * 1024 * 1024;
constexpr qreal kMinZoom = 0.2, kMaxZoom = 5.0;
} // namespace

ReportPageView::ReportPageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("PageView"));
    // paintEvent fills the exposed area itself, so a background fill by Qt first would be wasted.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

// A null document is accepted and empties the view. The signal is emitted by hand at the end
// because setValue(0) reports nothing when the bar already stands at 0, and listeners must still
// learn of the new page count.
void ReportPageView::setDocument(std::shared_ptr<const ReportDocument> document) {
    m_document = std::move(document);
    m_cache.clear();
    m_lastPage = -1;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    emit currentPageChanged(currentPage());
}

void ReportPageView::setZoom(qreal zoom) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (std::abs(zoom - m_zoom) < 1e-4)
        return;
    // The page must be read before m_zoom changes, since currentPage() divides the scroll position
    // by the page height at the current zoom. Afterwards the view returns to the top of that page;
    // the offset within it is not kept.
    const int page = currentPage();
    m_zoom = zoom;
    m_cache.clear();
    updateScrollBars();
    showPage(page);
    viewport()->update();
    emit zoomChanged(m_zoom);
}

// Page sizes are in millimetres, so mm * dpi / 25.4 gives pixels at zoom 1. At 96 dpi a 210 mm
// page is about 794 px, and a viewport 425 px wide gives (425 - 28) / 794, a zoom of about 0.5.
// The fit is done once: a later resize keeps the zoom. A viewport narrower than the two gaps gives
// a negative zoom, which setZoom raises to kMinZoom.
void ReportPageView::fitWidth() {
    if (!m_document)
        return;
    const qreal pageWidth = m_document->pageSize.width() * logicalDpiX() / 25.4;
    setZoom((viewport()->width() - 2 * kGap) / pageWidth);
}

void ReportPageView::fitPage() {
    if (!m_document)
        return;
    const qreal pageWidth = m_document->pageSize.width() * logicalDpiX() / 25.4;
    const qreal pageHeight = m_document->pageSize.height() * logicalDpiY() / 25.4;
    // The smaller ratio wins, so that both the width and the height fit.
    setZoom(std::min((viewport()->width() - 2 * kGap) / pageWidth,
                     (viewport()->height() - 2 * kGap) / pageHeight));
}

QSizeF ReportPageView::pagePixels() const {
    if (!m_document)
        return {};
    return QSizeF(m_document->pageSize.width() * logicalDpiX() / 25.4 * m_zoom,
                  m_document->pageSize.height() * logicalDpiY() / 25.4 * m_zoom);
}

// Also valid for index == page count, where it gives the height of the whole content. With pages
// 1123 px high the tops are 14, 1151 and 2288, so two pages need 2288 px; updateScrollBars relies
// on this.
int ReportPageView::pageTop(int index) const {
    return kGap + index * (int(std::ceil(pagePixels().height())) + kGap);
}

int ReportPageView::currentPage() const {
    if (!m_document || m_document->pageCount() == 0)
        return 0;
    // The stride must match the one in pageTop and paintEvent. With a stride of 1137 and a view
    // 900 px high, the probed point lies 300 px down: scrolled to 800 it is at 1100, still page 0,
    // and scrolled to 850 it is at 1150, page 1.
    const int stride = int(std::ceil(pagePixels().height())) + kGap;
    // The page that fills most of the upper part of the view.
    const int y = verticalScrollBar()->value() + viewport()->height() / 3;
    return std::clamp(y / std::max(stride, 1), 0, m_document->pageCount() - 1);
}

// Out-of-range indexes are clamped, so the prior and next buttons can pass current - 1 or + 1
// unchecked. The gap above the page stays visible, and the scroll bar's own range can stop the
// last page short of the top.
void ReportPageView::showPage(int index) {
    if (!m_document)
        return;
    index = std::clamp(index, 0, std::max(0, m_document->pageCount() - 1));
    verticalScrollBar()->setValue(pageTop(index) - kGap);
}

// Must run after a change of document, zoom or viewport size. Shrinking a range can pull the bar's
// value back, which arrives in scrollContentsBy like any other scroll.
void ReportPageView::updateScrollBars() {
    const QSizeF page = pagePixels();
    const int pages = m_document ? m_document->pageCount() : 0;
    const int height = pages > 0 ? pageTop(pages) : 0;
    const int width = pages > 0 ? int(std::ceil(page.width())) + 2 * kGap : 0;
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void ReportPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Repaints the whole viewport instead of shifting its pixels; the cached images keep that cheap.
// The signal goes out when the page differs from the last one reported, not for each scroll step.
void ReportPageView::scrollContentsBy(int, int) {
    viewport()->update();
    const int page = currentPage();
    if (page != m_lastPage) {
        m_lastPage = page;
        emit currentPageChanged(page);
    }
}

// The reference points into m_cache and holds until the next call, which may reorder or evict
// entries, so draw the image at once.
const QImage& ReportPageView::pageImage(int index) {
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->index == index) {
            // Moves the hit to the end and keeps the order of the rest: with a, b, c cached, a hit
            // on a leaves b, c, a. The front is therefore the next to be evicted.
            std::rotate(it, it + 1, m_cache.end());
            return m_cache.back().image;
        }
    }
    const QSizeF size = pagePixels();
    const qreal dpr = devicePixelRatioF();
    QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    // Dots per millimetre in device pixels: 96 dpi at zoom 1 and a pixel ratio of 1 gives about
    // 3.78, stored in the image as 3780 dots per metre.
    const qreal dotsPerMm = logicalDpiX() * m_zoom * dpr / 25.4;
    // Fonts are given in points: the image's resolution makes them the page's size.
    image.setDotsPerMeterX(int(std::lround(dotsPerMm * 1000)));
    image.setDotsPerMeterY(int(std::lround(dotsPerMm * 1000)));
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is changed and moved into the cache.
        QPainter painter(&image);
        m_document->renderPage(painter, index, dotsPerMm);
    }
    // Set after painting, so that renderPage works in plain device pixels; set earlier, the
    // painter would scale by the ratio a second time. From here on the image draws at its logical
    // size.
    image.setDevicePixelRatio(dpr);
    // The count or the bytes limit the cache, whichever is smaller. An A4 page at 96 dpi and zoom
    // 1 takes about 3.6 MB, so 28 would fit and the limit of six rules. At zoom 5 it takes about
    // 89 MB, so one would fit, but the floor keeps two, enough for a view across a page break.
    const std::size_t fits = std::size_t(
        std::max<qsizetype>(2, kCacheBytes / std::max<qsizetype>(1, image.sizeInBytes())));
    while (!m_cache.empty() && m_cache.size() >= std::min(kCachePages, fits))
        m_cache.erase(m_cache.begin());
    m_cache.push_back(CachedPage{index, std::move(image)});
    return m_cache.back().image;
}

void ReportPageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), QColor(0x80, 0x80, 0x80));
    if (!m_document || m_document->pageCount() == 0) {
        // An empty preview says how to fill it.
        painter.setPen(Qt::white);
        painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap,
                         m_document ? QStringLiteral("报表没有内容")
                                    : QStringLiteral("选择条件后按“生成报表”，报表显示在这里"));
        return;
    }
    const QSizeF page = pagePixels();
    const int pageWidth = int(std::ceil(page.width()));
    const int pageHeight = int(std::ceil(page.height()));
    const int contentWidth = pageWidth + 2 * kGap;
    // A page narrower than the view is centred; otherwise it starts one gap from the left and
    // moves with the horizontal bar.
    const int x =
        (contentWidth < viewport()->width() ? (viewport()->width() - pageWidth) / 2 : kGap) -
        horizontalScrollBar()->value();
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    const int stride = pageHeight + kGap;
    // Skips the pages above the view: at top 2000 with a stride of 1137, (2000 - 14) / 1137 starts
    // at page 1. Near the start the difference is negative, and max keeps the index at 0.
    const int first = std::max(0, (top - kGap) / stride);
    for (int i = first; i < m_document->pageCount(); ++i) {
        const int y = pageTop(i) - top;
        // y + top is the page's top in content coordinates, the same system as bottom; the pages
        // after it lie lower still, so the loop can end.
        if (y + top > bottom)
            break;
        const QRect target(x, y, pageWidth, pageHeight);
        if (!target.intersects(event->rect()))
            continue;
        // The shadow reaches 3 px past the page, well inside the gap, and the page image then
        // covers the rest of it.
        painter.fillRect(target.translated(3, 3), QColor(0x50, 0x50, 0x50));
        painter.drawImage(target.topLeft(), pageImage(i));
    }
}

} // namespace report

// --- TVShowReport ----------------------------------------------------------------

namespace {
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text,
                        const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}
// int(z * 100) truncates when the labels are made. These steps convert exactly, but 1.15 would
// come out as 114.
const qreal kZoomSteps[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
} // namespace

TVShowReport::TVShowReport(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Preview"));
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("PreviewToolBar"));
    auto* bar = new QHBoxLayout(m_toolBar);
    bar->setContentsMargins(4, 2, 4, 2);
    m_first = toolButton(m_toolBar, "btnFirstPage", QStringLiteral("|◀"), QStringLiteral("第一页"));
    m_prior = toolButton(m_toolBar, "btnPriorPage", QStringLiteral("◀"), QStringLiteral("上一页"));
    m_page = new QSpinBox(m_toolBar);
    m_page->setObjectName(QStringLiteral("spinPage"));
    m_page->setRange(1, 1);
    // Without this, typing 12 would jump to page 1 on the first digit.
    m_page->setKeyboardTracking(false);
    m_pageCount = new QLabel(QStringLiteral("/ 0"), m_toolBar);
    m_pageCount->setObjectName(QStringLiteral("lblPageCount"));
    m_next = toolButton(m_toolBar, "btnNextPage", QStringLiteral("▶"), QStringLiteral("下一页"));
    m_last = toolButton(m_toolBar, "btnLastPage", QStringLiteral("▶|"), QStringLiteral("最后一页"));
    m_zoom = new QComboBox(m_toolBar);
    m_zoom->setObjectName(QStringLiteral("cboZoom"));
    for (qreal z : kZoomSteps)
        m_zoom->addItem(QStringLiteral("%1%").arg(int(z * 100)), z);
    // Negative values mark the two fit modes; the handler of activated tells them from real zoom
    // factors.
    m_zoom->addItem(QStringLiteral("页宽"), -1.0);
    m_zoom->addItem(QStringLiteral("整页"), -2.0);
    // Index 2 is 100%, which must agree with the page view's initial zoom of 1.0.
    m_zoom->setCurrentIndex(2);
    m_print = toolButton(m_toolBar, "btnPrint", QStringLiteral("打印"), QStringLiteral("打印报表"));
    m_export = toolButton(m_toolBar, "btnExportPdf", QStringLiteral("导出PDF"),
                          QStringLiteral("导出为 PDF 文件"));
    bar->addWidget(m_first);
    bar->addWidget(m_prior);
    bar->addWidget(m_page);
    bar->addWidget(m_pageCount);
    bar->addWidget(m_next);
    bar->addWidget(m_last);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(QStringLiteral("缩放："), m_toolBar));
    bar->addWidget(m_zoom);
    bar->addSpacing(12);
    bar->addWidget(m_print);
    bar->addWidget(m_export);
    bar->addStretch(1);

    m_view = new report::ReportPageView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view, 1);

    connect(m_first, &QToolButton::clicked, this, [this] { m_view->showPage(0); });
    connect(m_prior, &QToolButton::clicked, this,
            [this] { m_view->showPage(m_view->currentPage() - 1); });
    connect(m_next, &QToolButton::clicked, this,
            [this] { m_view->showPage(m_view->currentPage() + 1); });
    connect(m_last, &QToolButton::clicked, this,
            [this] { m_view->showPage(m_document ? m_document->pageCount() - 1 : 0); });
    // The check keeps the view where it is when the number names the page already shown; showPage
    // would otherwise jump to that page's top.
    connect(m_page, &QSpinBox::valueChanged, this, [this](int page) {
        if (page - 1 != m_view->currentPage())
            m_view->showPage(page - 1);
    });
    connect(m_view, &report::ReportPageView::currentPageChanged, this,
            [this] { updatePageControls(); });
    // activated answers the user's choice, even of the entry already shown, so a fit can be
    // repeated after a resize.
    connect(m_zoom, &QComboBox::activated, this, [this](int index) {
        const qreal z = m_zoom->itemData(index).toReal();
        if (z == -1.0)
            m_view->fitWidth();
        else if (z == -2.0)
            m_view->fitPage();
        else
            m_view->setZoom(z);
    });
    connect(m_print, &QToolButton::clicked, this, &TVShowReport::Print);
    connect(m_export, &QToolButton::clicked, this, &TVShowReport::ExportPdf);
    // Comes last because updatePageControls reaches into the view and the controls created above.
    DisableControl();
}

void TVShowReport::SetDocument(std::shared_ptr<const report::ReportDocument> document) {
    // Set before the view gets the document: the view emits currentPageChanged from setDocument,
    // and updatePageControls then reads m_document.
    m_document = std::move(document);
    m_view->setDocument(m_document);
    updatePageControls();
}

void TVShowReport::updatePageControls() {
    const int pages = m_document ? m_document->pageCount() : 0;
    const int current = m_view->currentPage();
    // Both setRange and setValue can emit valueChanged, which would scroll the view while it is
    // merely reporting its position.
    const QSignalBlocker block(m_page);
    m_page->setRange(1, std::max(1, pages));
    m_page->setValue(current + 1);
    m_pageCount->setText(QStringLiteral("/ %1").arg(pages));
    const bool on = m_enabled && pages > 0;
    m_first->setEnabled(on && current > 0);
    m_prior->setEnabled(on && current > 0);
    m_next->setEnabled(on && current < pages - 1);
    m_last->setEnabled(on && current < pages - 1);
    m_page->setEnabled(on && pages > 1);
    m_zoom->setEnabled(on);
    m_print->setEnabled(on);
    m_export->setEnabled(on);
}

void TVShowReport::EnableControl() {
    m_enabled = true;
    updatePageControls();
}

void TVShowReport::DisableControl() {
    m_enabled = false;
    updatePageControls();
}

QScrollBar* TVShowReport::VertScrollBar() const {
    return m_view->verticalScrollBar();
}
QScrollBar* TVShowReport::HorzScrollBar() const {
    return m_view->horizontalScrollBar();
}

// With Shift a view 900 px high moves by 860, leaving 40 px of overlap for the reader. Otherwise
// the step is three single steps of 20, so 60 px.
int TVShowReport::GetWheelInc(Qt::KeyboardModifiers modifiers) const {
    if (modifiers & Qt::ShiftModifier)
        return std::max(20, m_view->viewport()->height() - 40);
    return 3 * m_view->verticalScrollBar()->singleStep();
}

void TVShowReport::ExportPdf() {
    if (!m_document)
        return;
    QString path = getSaveFileName(this, QStringLiteral("导出PDF"), QString(),
                                   QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QLatin1String(".pdf");
    runShowingErrors([&] { m_document->exportPdf(path); });
}

void TVShowReport::Print() {
    if (!m_document)
        return;
    runShowingErrors([&] { report::printDocument(*m_document, this); });
}

namespace report {

ReportPreviewDialog::ReportPreviewDialog(std::shared_ptr<const ReportDocument> document,
                                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ReportPreviewDialog"));
    setWindowTitle(QStringLiteral("报表预览"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(900, 760);
    m_preview = new TVShowReport(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_preview);
    m_preview->SetDocument(std::move(document));
    // A new preview starts with its controls disabled, so without this call the window could not
    // page, print or export.
    m_preview->EnableControl();
}

} // namespace report
} // namespace qel

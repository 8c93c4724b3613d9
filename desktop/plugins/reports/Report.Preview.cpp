// The preview of prepared pages.
#include "desktop/plugins/reports/Report.Preview.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace QuorvaneReports {

namespace {
// Shows prepared pages as child widgets of one canvas inside a scroll area, beside a tree of the
// outline. Show rebuilds both from a report, and Arrange then works out one scale for the whole
// report and places the pages in centred rows. Zoom changes, resizing and showing the preview go
// through Arrange again, so fScale fits the current view. Outline items carry their page index and
// height in millimetres under these two roles, which a click hands to GotoPage.
constexpr int kPageRole = Qt::UserRole, kTopRole = Qt::UserRole + 1;
} // namespace

TReportPageWidget::TReportPageWidget(const TPreparedPage& APage, QWidget* AParent) : QWidget(AParent), fPage(APage) {
    // Qt then skips erasing the background before a paint, which relies on PaintPage laying down
    // the white paper first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The size is rounded to whole pixels: A4 at 96 dpi (about 3.78 pixels per millimetre) becomes 794
// x 1123. The explicit update is needed because a small change of scale can round to the same
// size, and resize alone would then repaint nothing.
void TReportPageWidget::SetScale(double APixelsPerMm) {
    fScale = APixelsPerMm;
    resize(int(std::lround(fPage.Size.width() * fScale)), int(std::lround(fPage.Size.height() * fScale)));
    update();
}

QImage TReportPageWidget::Picture() const {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPage(painter, fPage, fScale);
    return image;
}

void TReportPageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintPage(painter, fPage, fScale);
}

bool TReportPageWidget::event(QEvent* AEvent) {
    if (AEvent->type() != QEvent::ToolTip) return QWidget::event(AEvent);
    auto* help = static_cast<QHelpEvent*>(AEvent);
    const TPageItem* item = nullptr;
    // The preview is found by walking up the parents, since the page's direct parent is the
    // canvas. A page outside a preview finds no owner and shows no hint. dynamic_cast is used
    // because TReportPreview has no Q_OBJECT, which qobject_cast needs.
    for (const QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (const auto* owner = dynamic_cast<const TReportPreview*>(up)) {
            // Dividing by the scale turns widget pixels into page millimetres: at 4 pixels per
            // millimetre, (200, 100) becomes (50, 25).
            if (owner->UseReportHints()) item = HintAt(fPage, QPointF(help->pos()) / fScale);
            break;
        }
    if (item)
        QToolTip::showText(help->globalPos(), item->Hint, this);
    else {
        // A tip left from another item goes away when the mouse rests where there is no hint.
        QToolTip::hideText();
        AEvent->ignore();
    }
    return true;
}

// The splitter takes its children in the order they are created, so the outline is index 0 and the
// page area index 1 in the stretch factors and sizes below. The canvas starts without a parent and
// belongs to the scroll area after setWidget.
TReportPreview::TReportPreview(QWidget* AParent)
    : QWidget(AParent), fSplitter(new QSplitter(this)), fOutline(new QTreeWidget(fSplitter)),
      fArea(new QScrollArea(fSplitter)), fCanvas(new QWidget) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fSplitter);
    fOutline->setHeaderHidden(true);
    fOutline->setSortingEnabled(false);
    fArea->setFrameShape(QFrame::NoFrame);
    // Arrange sizes the canvas itself, so the scroll area must not stretch it.
    fArea->setWidgetResizable(false);
    fArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fCanvas->setAutoFillBackground(true);
    fCanvas->setBackgroundRole(QPalette::Dark);
    fArea->setWidget(fCanvas);
    fSplitter->setStretchFactor(0, 0);
    fSplitter->setStretchFactor(1, 1);
    fSplitter->setSizes({180, 600});
    connect(fOutline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* AItem) {
        GotoPage(AItem->data(0, kPageRole).toInt(), AItem->data(0, kTopRole).toDouble());
    });
    fScale = logicalDpiX() / 25.4;
}

void TReportPreview::Show(const TPreparedReport& AReport) {
    // The old widgets are deleted before the list is cleared, and the list must not keep them, as
    // Arrange and GotoPage dereference its entries.
    qDeleteAll(fPages);
    fPages.clear();
    for (const TPreparedPage& page : AReport.Pages) {
        auto* widget = new TReportPageWidget(page, fCanvas);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        widget->show();
        fPages << widget;
    }
    fOutline->clear();
    FillOutline(nullptr, AReport.Outline);
    fOutline->expandAll();
    Arrange();
    fArea->verticalScrollBar()->setValue(0);
    fArea->horizontalScrollBar()->setValue(0);
}

// A null parent adds top-level items; each entry's children are then added below its own item by
// recursion. Items are appended, so the tree keeps the report's order.
void TReportPreview::FillOutline(QTreeWidgetItem* AParent, const std::vector<TOutlineEntry>& AEntries) {
    for (const TOutlineEntry& entry : AEntries) {
        auto* item = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(fOutline);
        item->setText(0, entry.Text);
        item->setData(0, kPageRole, entry.Page);
        item->setData(0, kTopRole, entry.Top);
        FillOutline(item, entry.Children);
    }
}

void TReportPreview::SetZoomMode(TReportZoomMode AMode) {
    fZoomMode = AMode;
    fFactor = 1;
    Arrange();
}

void TReportPreview::SetZoomFactor(double AFactor) {
    fZoomMode = TReportZoomMode::Default;
    // Zero, negative and NaN factors fall back to 100 %.
    fFactor = AFactor > 0 ? AFactor : 1;
    Arrange();
}

double TReportPreview::ZoomFactor() const {
    if (fZoomMode == TReportZoomMode::Default) return fFactor;
    // In a fitting mode the factor is derived from the scale Arrange chose: 2.69 pixels per
    // millimetre at 96 dpi gives about 0.71.
    return fScale / (logicalDpiX() / 25.4);
}

void TReportPreview::SetOutlineVisible(bool AVisible) {
    fOutlineVisible = AVisible;
    fOutline->setVisible(AVisible);
}

void TReportPreview::SetHideScrolls(bool AHide) {
    const auto policy = AHide ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    fArea->setHorizontalScrollBarPolicy(policy);
    fArea->setVerticalScrollBarPolicy(policy);
}

void TReportPreview::GotoPage(int APage, double ATop) {
    if (APage < 0 || APage >= fPages.size()) return;
    const TReportPageWidget* page = fPages[APage];
    // Page positions are canvas coordinates, which are also the scroll values. A page at y 10 with
    // ATop 50 and scale 4 scrolls to 210; the bar clamps values beyond its range.
    fArea->verticalScrollBar()->setValue(page->y() + int(std::lround(ATop * fScale)));
    fArea->horizontalScrollBar()->setValue(page->x() - kPreviewGap);
}

void TReportPreview::resizeEvent(QResizeEvent* AEvent) {
    QWidget::resizeEvent(AEvent);
    Arrange();
}

void TReportPreview::showEvent(QShowEvent* AEvent) {
    QWidget::showEvent(AEvent);
    Arrange();
}

void TReportPreview::Arrange() {
    QSizeF pageSize(0, 0);
    for (const TReportPageWidget* page : fPages)
        pageSize = pageSize.expandedTo(page->Page().Size);
    // This is the viewport's size without scroll bars, so the result does not depend on whether
    // they are showing now.
    const QSize available = fArea->maximumViewportSize();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const double width = std::max(1.0, available.width() - 2.0 * kPreviewGap);
    const double height = std::max(1.0, available.height() - 2.0 * kPreviewGap);
    fScale = logicalDpiX() / 25.4 * (fZoomMode == TReportZoomMode::Default ? fFactor : 1);
    // An empty report has an empty size and keeps the scale above, which avoids dividing by zero.
    if (!pageSize.isEmpty()) switch (fZoomMode) {
        case TReportZoomMode::Default:
            break;
        case TReportZoomMode::WholePage:
            fScale = std::min(width / pageSize.width(), height / pageSize.height());
            break;
        case TReportZoomMode::PageWidth:
            // Room for the vertical bar is taken off first: 620 pixels less two gaps and a 16
            // pixel bar leave 584 for the page.
            fScale = std::max(1.0, width - scrollBar) / pageSize.width();
            break;
        case TReportZoomMode::ManyPages:
            fScale = height / pageSize.height();
            break;
        }
    for (TReportPageWidget* page : fPages)
        page->SetScale(fScale);
    const int pageWidth = int(std::lround(pageSize.width() * fScale));
    int columns = 1;
    if (fZoomMode == TReportZoomMode::ManyPages && pageWidth > 0)
        columns = std::max(1, (available.width() - kPreviewGap) / (pageWidth + kPreviewGap));
    // Rows of pages, each row centred in the canvas.
    int y = kPreviewGap, contentWidth = 0;
    QList<int> rowTops;
    for (qsizetype first = 0; first < fPages.size(); first += columns) {
        int rowWidth = kPreviewGap, rowHeight = 0;
        for (qsizetype i = first; i < std::min(fPages.size(), first + columns); ++i) {
            rowWidth += fPages[i]->width() + kPreviewGap;
            rowHeight = std::max(rowHeight, fPages[i]->height());
        }
        contentWidth = std::max(contentWidth, rowWidth);
        rowTops << y;
        y += rowHeight + kPreviewGap;
    }
    const int canvasWidth = std::max(contentWidth, available.width() - (y > available.height() ? scrollBar : 0));
    for (qsizetype first = 0, row = 0; first < fPages.size(); first += columns, ++row) {
        int rowWidth = kPreviewGap;
        for (qsizetype i = first; i < std::min(fPages.size(), first + columns); ++i)
            rowWidth += fPages[i]->width() + kPreviewGap;
        // rowWidth includes both outer gaps, so the first page starts one gap inside the centred
        // row: canvas 1000 and row 940 give x = 40.
        int x = (canvasWidth - rowWidth) / 2 + kPreviewGap;
        for (qsizetype i = first; i < std::min(fPages.size(), first + columns); ++i) {
            fPages[i]->move(x, rowTops[row]);
            x += fPages[i]->width() + kPreviewGap;
        }
    }
    fCanvas->resize(canvasWidth, std::max(y, available.height() - scrollBar));
}

} // namespace QuorvaneReports

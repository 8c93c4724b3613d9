// The preview of prepared pages: the pages as widgets in a scroll area beside the outline tree of
// the group headers (a click scrolls to the header), the items' hints as tool tips, and the zoom
// styles Default (100 %), WholePage, PageWidth and ManyPages (as many whole pages side by side as
// the width holds). Thumbnails and the search panel are not shown.
#pragma once

#include "desktop/plugins/reports/Report.Pages.h"

#include <QWidget>

class QScrollArea;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace QuorvaneReports {

// One page at the preview's scale.
class TReportPageWidget : public QWidget {
public:
    TReportPageWidget(const TPreparedPage& APage, QWidget* AParent);
    const TPreparedPage& Page() const { return fPage; }
    void SetScale(double APixelsPerMm);
    double Scale() const { return fScale; }
    // The page drawn as this widget draws it.
    QImage Picture() const;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

private:
    TPreparedPage fPage;
    double fScale = 1;
};

class TReportPreview : public QWidget {
public:
    explicit TReportPreview(QWidget* AParent);

    // Shows a copy of the pages; the first page at the top.
    void Show(const TPreparedReport& AReport);
    // A zoom mode; Default shows the pages at 100 %.
    void SetZoomMode(TReportZoomMode AMode);
    // Leaves any fitting: the pages at that factor of their size (1 is 100 %).
    void SetZoomFactor(double AFactor);
    // The shown pages' size as a factor of 100 %.
    double ZoomFactor() const;
    TReportZoomMode ZoomMode() const { return fZoomMode; }
    // Pixels per millimetre of the shown pages.
    double Scale() const { return fScale; }
    // Scrolls the page's point (millimetres from its top) to the top of the view.
    void GotoPage(int APage, double ATop = 0);

    void SetOutlineVisible(bool AVisible);
    void SetHideScrolls(bool AHide);
    bool OutlineVisible() const { return fOutlineVisible; }
    bool ThumbnailVisible() const { return false; }
    bool FindFmVisible() const { return false; }
    bool UseReportHints() const { return fUseReportHints; }
    void SetUseReportHints(bool AUse) { fUseReportHints = AUse; }

    QTreeWidget* Outline() const { return fOutline; }
    QScrollArea* PagesArea() const { return fArea; }
    QList<TReportPageWidget*> PageWidgets() const { return fPages; }

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    void FillOutline(QTreeWidgetItem* AParent, const std::vector<TOutlineEntry>& AEntries);
    void Arrange();

    QSplitter* fSplitter;
    QTreeWidget* fOutline;
    QScrollArea* fArea;
    QWidget* fCanvas;
    QList<TReportPageWidget*> fPages;
    TReportZoomMode fZoomMode = TReportZoomMode::Default;
    double fScale = 1;
    double fFactor = 1; // of the Default mode
    bool fOutlineVisible = true, fUseReportHints = true;
};

// The gap around and between the preview's pages, in pixels.
inline constexpr int kPreviewGap = 10;

} // namespace QuorvaneReports

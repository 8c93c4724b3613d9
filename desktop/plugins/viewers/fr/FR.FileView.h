// The prepared-report viewer of quorvane.viewer.fr: a ".qrp" file of prepared report pages
// (docs/REPORTS.md) shown in the report layer's preview with the outline of its group headers,
// fitted to the page width when set up, zoomed and fitted; no rotation, no text search and no
// content requests. GUI thread only.
#pragma once

#include "desktop/plugins/reports/Report.Engine.h"
#include "desktop/plugins/reports/Report.Preview.h"

#include "desktop/plugins/viewers/common/Viewers.InterfacedPanel.h"

#include <memory>

class TFastReportFileViewer : public TInterfacedPanel,
                              public virtual IFileViewer,
                              public virtual IFileViewerControl,
                              public virtual IFileViewerTheme {
public:
    explicit TFastReportFileViewer(QWidget* AParent);
    ~TFastReportFileViewer() override;
    // The preview and the report, the preview fitting the page width.
    void SetUp();

    QuorvaneReports::TReport* Report() const { return frxReport.get(); }
    QuorvaneReports::TReportPreview* Preview() const { return frxPreview; }

    void* QueryInterface(const QUuid& AIID) noexcept override;
    // IFileViewer
    QString FilePath() noexcept override { return fFilePath; }
    void Open(const QString& APath) noexcept override;
    void Show() noexcept override { show(); }
    void Hide() noexcept override { hide(); }
    bool SetFocus() noexcept override;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) noexcept override;
    bool Call(TVariant& AResult, const QString& AMethod, const TVariant* AArguments, int32_t ACount,
              QString& AError) noexcept override;
    // IFileViewerControl
    uint32_t Operations() noexcept override;
    void SetZoom(double AValue) noexcept override;
    double Zoom() noexcept override;
    void Rotate(double) noexcept override {}
    void FitToWindow() noexcept override;
    void FitToHeight() noexcept override;
    void FitToWidth() noexcept override;
    void ZoomIn() noexcept override;
    void ZoomOut() noexcept override;
    uint8_t ZoomMode() noexcept override { return fZoomMode; }
    void SetZoomMode(uint8_t AMode) noexcept override;
    // IFileViewerTheme
    void SetTheme(const QString& AName) noexcept override;

private:
    QString fFilePath;
    uint8_t fZoomMode = fvzmFitToWindow;
    double fZoomSet = 100; // the percent last set
    std::unique_ptr<QuorvaneReports::TReport> frxReport;
    QuorvaneReports::TReportPreview* frxPreview = nullptr;
};

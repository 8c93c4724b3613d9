// The office document viewer of quorvane.viewer.oo: the document is converted to PDF by the office
// suite run headless (TOfficeConverter, into the client cache's "Viewers/oo/"), and the PDF is
// shown read-only. A new source ends a running conversion.
// Text documents and spreadsheets have view settings ("ZoomType", "ZoomValue") that drive the
// zoom; other kinds show at the window's size with no zoom operations. GUI thread only.
#pragma once

#include "desktop/plugins/viewers/common/Viewers.InterfacedPanel.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QLabel;
class QPdfDocument;
class QPdfView;
class TOfficeConverter;

// The zoom of the shown text or spreadsheet: "ZoomType" 1 page width, 2 whole page, 3 the value
// in "ZoomValue" (percent), 4 page height.
struct TOfficeViewSettings {
    int32_t ZoomType = 3;
    int32_t ZoomValue = 100;
};

class TOpenOfficeFileViewer : public TInterfacedPanel,
                              public virtual IFileViewer,
                              public virtual IFileViewerControl,
                              public virtual IFileViewerTheme {
    Q_OBJECT
    // For the tests: the URL the source was given to the suite as, the PDF shown, the conversions
    // started so far, whether one is running, and the view settings (-1 without any).
    Q_PROPERTY(QString SourceUrl READ SourceUrl)
    Q_PROPERTY(QString PdfPath READ PdfPath)
    Q_PROPERTY(int Conversions READ Conversions)
    Q_PROPERTY(bool Converting READ Converting)
    Q_PROPERTY(int ZoomType READ ZoomTypeSetting)
    Q_PROPERTY(int ZoomValue READ ZoomValueSetting)
public:
    explicit TOpenOfficeFileViewer(QWidget* AParent);
    ~TOpenOfficeFileViewer() override;
    void SetUp();

    void* QueryInterface(const QUuid& AIID) noexcept override;
    // IFileViewer
    QString FilePath() noexcept override { return fFilePath; }
    void Open(const QString& APath) noexcept override;
    void Show() noexcept override { show(); }
    void Hide() noexcept override { hide(); }
    // The panel never takes the focus itself.
    bool SetFocus() noexcept override { return false; }
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) noexcept override;
    bool Call(TVariant& AResult, const QString& AMethod, const TVariant* AArguments, int32_t ACount,
              QString& AError) noexcept override;
    // IFileViewerControl
    uint32_t Operations() noexcept override { return fOperations; }
    void SetZoom(double AValue) noexcept override;
    double Zoom() noexcept override;
    void Rotate(double) noexcept override {}
    void FitToWindow() noexcept override { SetZoomType(2); }
    void FitToHeight() noexcept override { SetZoomType(4); }
    void FitToWidth() noexcept override { SetZoomType(1); }
    void ZoomIn() noexcept override;
    void ZoomOut() noexcept override;
    uint8_t ZoomMode() noexcept override;
    void SetZoomMode(uint8_t AMode) noexcept override;
    // IFileViewerTheme
    void SetTheme(const QString& AName) noexcept override;

    // The local file a source names: a path as it stands, or a file URL; empty for anything else
    // (another scheme, a relative URL).
    static QString LocalFileOf(const QString& ASource);
    // The URL the suite is given for a local file: every character above ASCII percent-encoded
    // from its UTF-8 bytes.
    static QString FileUrl(const QString& APath);

    QString SourceUrl() const { return fSourceUrl; }
    QString PdfPath() const { return fPdfPath; }
    int Conversions() const;
    bool Converting() const;
    int ZoomTypeSetting() const { return fViewSettings ? fViewSettings->ZoomType : -1; }
    int ZoomValueSetting() const { return fViewSettings ? fViewSettings->ZoomValue : -1; }

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    // Hides and unloads the shown document.
    void CloseDocument();
    // Shows the PDF of the file; the file decides the kind.
    void ShowPdf(const QString& APdf, const QString& AFile);
    void SetZoomType(int32_t AType);
    // The view settings applied to the PDF view.
    void ApplyZoom();
    void ApplyZoomMode();

    QString fFilePath;
    QString fSourceUrl;
    QString fPdfPath;
    uint8_t fZoomMode = fvzmFitToWindow;
    uint32_t fOperations = 0;
    std::optional<TOfficeViewSettings> fViewSettings;
    QLabel* fLabel = nullptr;
    QPdfDocument* fDocument = nullptr;
    QPdfView* fView = nullptr;
    std::unique_ptr<TOfficeConverter> fConverter;
};

// The viewers that show a document through a page of their own (the PDF and the document
// viewer): the page folder "viewers/quorvane.viewer.<name>" of the program folder is served on
// quorvane-viewer://<name>/, the current document as /document/<URL-encoded file name> of the same
// origin, and the page is driven by the window.* calls init, load, zoom, zoomIn, zoomOut, toolbar
// (and find, findNext, findPrevious from the PDF viewer's finder). GUI thread only.
#pragma once

#include "desktop/plugins/viewers/common/Viewers.WebPanel.h"

class TPageFileViewer : public TWebViewerPanel, public virtual IFileViewerControl, public virtual IFileViewerText {
    Q_OBJECT
public:
    // AFitWindow: the zoom text window.init sends for fit to window.
    TPageFileViewer(QWidget* AParent, const QString& AName, const QString& AFitWindow);
    void SetUp();

    void* QueryInterface(const QUuid& AIID) noexcept override;
    // IFileViewer
    QString FilePath() noexcept override { return fFileName; }
    void Open(const QString& APath) noexcept override;
    // "getToolbar", "setToolbar" (one Boolean); any other name answers an empty variant.
    bool Call(TVariant& AResult, const QString& AMethod, const TVariant* AArguments, int32_t ACount,
              QString& AError) noexcept override;
    // IFileViewerControl: zoom in, zoom out and fit to height (70); the page keeps its own zoom.
    uint32_t Operations() noexcept override { return 2 | 4 | 64; }
    void SetZoom(double) noexcept override {}
    double Zoom() noexcept override { return 1; }
    void Rotate(double) noexcept override {}
    void FitToWindow() noexcept override { SendZoom(QStringLiteral("fit-window")); }
    void FitToHeight() noexcept override { SendZoom(QStringLiteral("fit-height")); }
    void FitToWidth() noexcept override { SendZoom(QStringLiteral("fit-width")); }
    void ZoomIn() noexcept override;
    void ZoomOut() noexcept override;
    uint8_t ZoomMode() noexcept override { return fZoomMode; }
    void SetZoomMode(uint8_t AMode) noexcept override;
    // IFileViewerText: none here.
    TRef<ITextFinder> TextFinder() noexcept override { return {}; }

    const QString& PageFolder() const { return fPageFolder; }
    const QString& LastUrl() const { return fLastUrl; }
    // Answers one request of the viewer's scheme: a file of the page folder, the document, or not
    // found.
    void Serve(QWebEngineUrlRequestJob* AJob);

signals:
    // Every window.* call as sent to the page.
    void ScriptSent(const QString& AScript);

protected:
    // The file of the page folder for the decoded request path (below the folder only) and its
    // MIME type; empty when there is none.
    virtual QString Resolve(const QString& APath, QString& AType) const;
    // A path below the page folder, cleaned; empty for one outside it.
    QString UnderPageFolder(const QString& APath) const;
    // Before every Open: the viewer drops its finder.
    virtual void SourceChanging() {}
    void Send(const QString& AScript);

private:
    void OnNavigationCompleted(bool AOk);
    void SendZoom(const QString& AText);
    void ApplyZoomMode();
    QString ZoomText() const;

    const QString fFitWindow;
    QString fPageFolder;
    uint8_t fZoomMode = fvzmFitToWindow;
    bool fZoomModeChanged = false;
    bool fShowToolbar = false;
    bool fLoaded = false;
    bool fNavigating = false;
    bool fWebBrowserInitialized = false;
    QString fLastUrl;
    QString fFileName;
};

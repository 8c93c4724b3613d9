// The web page viewer of quorvane.viewer.ie: web pages and local HTML files in the web engine.
// Requests of app content (paths with "/app/", "/web/" or "/module/") are answered by the host
// through GetContent on the scheme quorvane-content; user and password of the source address
// leave it and go as Basic authorization to that address's scheme, host and port only. GUI thread
// only.
#pragma once

#include "Viewers/Common/Viewers.WebPanel.h"

#include <QHash>
#include <QWebEngineUrlRequestInterceptor>

class TIEView;

class TContentInterceptor final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit TContentInterceptor(TIEView* AViewer);
    void interceptRequest(QWebEngineUrlRequestInfo& AInfo) override;

private:
    TIEView* fViewer;
};

class TIEView final : public TWebViewerPanel, public virtual IFileViewerControl, public virtual IFileViewerText {
    Q_OBJECT
public:
    explicit TIEView(QWidget* AParent);
    void SetUp();

    void* QueryInterface(const QUuid& AIID) noexcept override;
    // IFileViewer
    QString FilePath() noexcept override { return fFileName; }
    void Open(const QString& APath) noexcept override;
    // No names: always an empty variant.
    bool Call(TVariant& AResult, const QString&, const TVariant*, int32_t, QString&) noexcept override {
        AResult = TVariant();
        return true;
    }
    // IFileViewerControl: zoom, zoom in, zoom out, fit to window (39).
    uint32_t Operations() noexcept override { return 1 | 2 | 4 | 32; }
    void SetZoom(double AValue) noexcept override;
    double Zoom() noexcept override;
    void Rotate(double) noexcept override {}
    // The engine's zoom to 100 %; the kept zoom stays, so zooming in goes on from it.
    void FitToWindow() noexcept override;
    void FitToHeight() noexcept override {}
    void FitToWidth() noexcept override {}
    void ZoomIn() noexcept override;
    void ZoomOut() noexcept override;
    uint8_t ZoomMode() noexcept override { return fZoomMode; }
    void SetZoomMode(uint8_t AMode) noexcept override;
    // IFileViewerText: the engine offers no text search.
    TRef<ITextFinder> TextFinder() noexcept override { return {}; }

    // The request interceptor's two tasks.
    void Intercept(QWebEngineUrlRequestInfo& AInfo);
    void ServeContent(QWebEngineUrlRequestJob* AJob);

private:
    void Unload();
    void ApplyZoom();

    double fZoom = 100;
    uint8_t fZoomMode = fvzmFitToWindow;
    bool fNavigating = false;
    QString fLastUrl;
    QString fFileName;
    // The address opened for fLastUrl, without user and password.
    QUrl fAddress;
    QString fUserName;
    QString fPassword;
    // The original scheme of the content addresses sent to quorvane-content, by host and port.
    QHash<QString, QString> fContentSchemes;
    TContentInterceptor* fInterceptor = nullptr;
};

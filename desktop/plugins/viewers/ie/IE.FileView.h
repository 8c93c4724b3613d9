// The web page viewer of quorvane.viewer.ie: web pages and local HTML files in the web engine,
// and Word documents, converted to PDF by the office suite run headless (TOfficeConverter, into
// the client cache's "Viewers/ie/") and shown in the engine's PDF view. Text search through the
// engine's find in the page (TWebTextFinder). Requests of app content (paths with "/app/", "/web/" or "/module/") are answered by the host
// through GetContent on the scheme quorvane-content; user and password of the source address
// leave it and go as Basic authorization to that address's scheme, host and port only. GUI thread
// only.
#pragma once

#include "desktop/plugins/viewers/common/Viewers.WebPanel.h"

#include <QHash>
#include <QWebEngineUrlRequestInterceptor>

#include <memory>

class TIEView;
class TOfficeConverter;
class TWebTextFinder;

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
    // For the tests: the Word documents converted so far.
    Q_PROPERTY(int Conversions READ Conversions)
public:
    explicit TIEView(QWidget* AParent);
    ~TIEView() override;
    void SetUp();
    int Conversions() const;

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
    // IFileViewerText: the finder of the shown source, made on the first call, dropped by the
    // next source.
    TRef<ITextFinder> TextFinder() noexcept override;

    // The request interceptor's two tasks.
    void Intercept(QWebEngineUrlRequestInfo& AInfo);
    void ServeContent(QWebEngineUrlRequestJob* AJob);

private:
    void Unload();
    void ApplyZoom();
    void DropTextFinder();
    // A Word document: its PDF shown, made first when there is none for this version of it.
    void OpenWordDocument(const QString& AFile);
    void ShowPdf(const QString& APdf);
    void ReportError(const QString& AText);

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
    TRef<TWebTextFinder> fTextFinder;
    std::unique_ptr<TOfficeConverter> fConverter;
    // The Word document being converted for the shown source.
    QString fWordFile;
};

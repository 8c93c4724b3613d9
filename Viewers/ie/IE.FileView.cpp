/*
 * Shows web pages and local files in the web engine and lets the host supply some of their
 * content. Open sorts out the address and keeps its user name and password apart; from then on
 * each request passes through Intercept, which may add those credentials and may redirect the
 * request to the content scheme. ServeContent answers the redirected requests by asking the host's
 * callback. SetUp has to run first, as nearly everything else works on the browser it creates.
 */
#include "Viewers/ie/IE.FileView.h"

#include "ui/documents/UI.FileViewerSchemes.h"

#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineView>

namespace {

// Open returns without any change for an address longer than this.
constexpr qsizetype SMaxAddress = 2084;

// Matches anywhere in the path and in any case: "/site/APP/x" counts, while "/app" without the
// closing slash does not.
bool IsContentPath(const QString& APath) {
    for (const char* part : {"/app/", "/web/", "/module/"})
        if (APath.contains(QLatin1String(part), Qt::CaseInsensitive)) return true;
    return false;
}

QString HostKey(const QUrl& AUrl) {
    return AUrl.host().toLower() + u':' + QString::number(AUrl.port());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TContentInterceptor

TContentInterceptor::TContentInterceptor(TIEView* AViewer) : QWebEngineUrlRequestInterceptor(AViewer), fViewer(AViewer) {}

void TContentInterceptor::interceptRequest(QWebEngineUrlRequestInfo& AInfo) {
    fViewer->Intercept(AInfo);
}

// ---------------------------------------------------------------------------------------------
// TIEView

TIEView::TIEView(QWidget* AParent) : TWebViewerPanel(AParent, QStringLiteral("ie")) {
    setObjectName(QStringLiteral("TIEView"));
}

void TIEView::SetUp() {
    // Has to come first: the page and the profile used below belong to this browser.
    CreateBrowser();
    fInterceptor = new TContentInterceptor(this);
    WebView()->page()->setUrlRequestInterceptor(fInterceptor);
    Profile()->installUrlSchemeHandler(SContentScheme.toLatin1(), new TViewerSchemeHandler(this, [this](QWebEngineUrlRequestJob* AJob) {
                                           ServeContent(AJob);
                                       }));
    // A load that failed counts as well. With the mode at fit to window, each finished load puts
    // the page back to 100 %, whatever fZoom holds.
    connect(WebView(), &QWebEngineView::loadFinished, this, [this](bool) {
        fNavigating = false;
        SetZoomMode(fZoomMode);
    });
}

void* TIEView::QueryInterface(const QUuid& AIID) noexcept {
    return PluginQueryInterface<IFileViewer, IFileViewerControl, IFileViewerTheme, IFileViewerText, IFileViewerContent>(
        this, AIID);
}

// An empty or "about:" address blanks the page, the address already shown is reloaded past the
// cache, and any other is loaded anew. The early returns leave page, credentials and fLastUrl as
// they were.
void TIEView::Open(const QString& APath) noexcept {
    try {
        if (APath.isEmpty() || APath.startsWith(QLatin1String("about:"), Qt::CaseInsensitive)) {
            if (APath != fLastUrl) Unload();
        } else if (APath == fLastUrl) {
            fNavigating = true;
            WebView()->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
        } else {
            if (APath.size() > SMaxAddress) return;
            // An absolute path is not parsed as an address, so a "#" or "%" in a file name stays
            // part of the name. A relative one such as "page.html" parses without a scheme and
            // becomes a local file below.
            QUrl url = QFileInfo(APath).isAbsolute() ? QUrl::fromLocalFile(APath) : QUrl(APath, QUrl::StrictMode);
            if (!url.isValid()) return;
            if (url.scheme().isEmpty()) url = QUrl::fromLocalFile(APath);
            // Both have to be read before setUserInfo empties them in the address. An address
            // without them clears those of the previous one.
            fUserName = url.userName(QUrl::FullyDecoded);
            fPassword = url.password(QUrl::FullyDecoded);
            url.setUserInfo(QString());
            fAddress = url;
            fNavigating = true;
            WebView()->setUrl(url);
        }
        fLastUrl = APath;
        fFileName = APath;
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a source that cannot be shown leaves the viewer as it was
    }
}

// The credentials go as well, so that later requests carry none.
void TIEView::Unload() {
    fUserName.clear();
    fPassword.clear();
    fAddress = QUrl();
    fNavigating = true;
    WebView()->page()->triggerAction(QWebEnginePage::Stop);
    WebView()->setUrl(QUrl(QStringLiteral("about:blank")));
}

void TIEView::Intercept(QWebEngineUrlRequestInfo& AInfo) {
    const QUrl url = AInfo.requestUrl();
    if (!fUserName.isEmpty() && url.scheme() == fAddress.scheme() && url.host().compare(fAddress.host(), Qt::CaseInsensitive) == 0 &&
        url.port() == fAddress.port()) {
        // Basic authorization is the base64 form of "user:password": "a:b" becomes "YTpi".
        const QByteArray credentials = (fUserName + u':' + fPassword).toUtf8().toBase64();
        AInfo.setHttpHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credentials);
    }
    // Without a callback these paths load from the web like any other. Leaving out the content
    // scheme keeps a redirected request from being redirected again.
    if (!fContentCallback || url.scheme() == SContentScheme || !IsContentPath(url.path())) return;
    // A local file whose path holds "/web/" is therefore loaded directly.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return;
    fContentSchemes.insert(HostKey(url), url.scheme());
    QUrl content(url);
    content.setScheme(SContentScheme);
    content.setPort(url.port(url.scheme() == QLatin1String("http") ? 80 : 443));
    AInfo.redirect(content);
}

void TIEView::ServeContent(QWebEngineUrlRequestJob* AJob) {
    QUrl original = AJob->requestUrl();
    const QString scheme = fContentSchemes.value(HostKey(original), QStringLiteral("https"));
    original.setScheme(scheme);
    if (original.port() == (scheme == QLatin1String("http") ? 80 : 443)) original.setPort(-1);
    // The callback may have been removed since the redirect; failing the job ends the request
    // instead of leaving it open.
    if (!fContentCallback) {
        AJob->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const TRef<IFileViewerContentCallbackDeferral> deferral(new TFileViewerContentCallbackDeferral(AJob));
    fContentCallback->GetContent(original.toString(QUrl::FullyEncoded), deferral.get());
}

// The engine's zoom, not fZoom: after FitToWindow this gives 100 while fZoom may still be 150.
double TIEView::Zoom() noexcept {
    return WebView()->zoomFactor() * 100;
}

void TIEView::SetZoom(double AValue) noexcept {
    fZoom = AValue;
    ApplyZoom();
}

// Zooming goes by a factor, 100 to 110 to 121, and ZoomOut divides by the same one, so a step in
// and a step out cancel.
void TIEView::ZoomIn() noexcept {
    fZoom *= 1.1;
    ApplyZoom();
}

void TIEView::ZoomOut() noexcept {
    fZoom /= 1.1;
    ApplyZoom();
}

void TIEView::ApplyZoom() {
    WebView()->setZoomFactor(fZoom / 100);
}

void TIEView::FitToWindow() noexcept {
    WebView()->setZoomFactor(1);
}

void TIEView::SetZoomMode(uint8_t AMode) noexcept {
    fZoomMode = AMode;
    // With no page opened yet the mode is only kept; the end of the first load applies it.
    if (fLastUrl.isEmpty()) return;
    if (AMode == fvzmFitToWidth) FitToWidth();
    if (AMode == fvzmFitToHeight) FitToHeight();
    if (AMode == fvzmFitToWindow) FitToWindow();
}

extern "C" __attribute__((visibility("default"))) void CreateViewer(IFileViewer** AViewer, const char16_t*,
                                                                    QWidget* AParent) {
    CreateViewerOf<TIEView>(AViewer, AParent);
}

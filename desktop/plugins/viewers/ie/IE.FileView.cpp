// The web page viewer of quorvane.viewer.ie.
#include "desktop/plugins/viewers/ie/IE.FileView.h"

#include "desktop/plugins/viewers/common/Viewers.OfficeConverter.h"
#include "desktop/plugins/viewers/ie/IE.TextFinder.h"

#include "desktop/ui/documents/UI.FileViewerSchemes.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineView>

namespace {

constexpr qsizetype SMaxAddress = 2084;

// Matches the folder names anywhere in the path and in either case: "/site/App/main.js" counts,
// "/app" without its closing slash does not.
bool IsContentPath(const QString& APath) {
    for (const char* part : {"/app/", "/web/", "/module/"})
        if (APath.contains(QLatin1String(part), Qt::CaseInsensitive)) return true;
    return false;
}

QString HostKey(const QUrl& AUrl) {
    return AUrl.host().toLower() + u':' + QString::number(AUrl.port());
}

// Word's documents and templates, old and new, by their content and name.
bool IsWordDocument(const QString& AFile) {
    static const char* const types[] = {"application/msword",
                                        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                                        "application/vnd.openxmlformats-officedocument.wordprocessingml.template",
                                        "application/vnd.ms-word.document.macroenabled.12",
                                        "application/vnd.ms-word.template.macroenabled.12"};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(AFile);
    for (const char* name : types)
        if (type.inherits(QLatin1String(name))) return true;
    return false;
}

const QString SNoSuite = QStringLiteral("LibreOffice (soffice) is not installed: Word documents cannot be shown.");
const QString SNotConverted = QStringLiteral("The Word document %1 could not be converted for showing.");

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

TIEView::~TIEView() {
    DropTextFinder();
}

// Must run before Open and the zoom calls, which use the view and the converter made here without
// checking for them.
void TIEView::SetUp() {
    CreateBrowser();
    // The engine's PDF view shows the Word documents' PDFs.
    WebView()->page()->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    WebView()->page()->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    // The engine's PDF view shows the PDF's file name: it is the document's.
    fConverter = std::make_unique<TOfficeConverter>(
        QStringLiteral("ie"),
        [this](const QString& APdf, const QString& AFile) {
            // A result for a document that has been replaced meanwhile is ignored; Open clears
            // fWordFile when the source changes.
            if (AFile != fWordFile) return;
            fWordFile.clear();
            if (APdf.isEmpty())
                ReportError(SNotConverted.arg(AFile));
            else
                ShowPdf(APdf);
        },
        true);
    // A navigation ends the search in the page it leaves.
    connect(WebView(), &QWebEngineView::loadStarted, this, [this] {
        if (fTextFinder) fTextFinder->FindClose();
    });
    fInterceptor = new TContentInterceptor(this);
    WebView()->page()->setUrlRequestInterceptor(fInterceptor);
    Profile()->installUrlSchemeHandler(SContentScheme.toLatin1(), new TViewerSchemeHandler(this, [this](QWebEngineUrlRequestJob* AJob) {
                                           ServeContent(AJob);
                                       }));
    // Applies the chosen zoom mode again after a load, a failed one included, since the result is
    // not looked at.
    connect(WebView(), &QWebEngineView::loadFinished, this, [this](bool) {
        fNavigating = false;
        SetZoomMode(fZoomMode);
    });
}

void* TIEView::QueryInterface(const QUuid& AIID) noexcept {
    return PluginQueryInterface<IFileViewer, IFileViewerControl, IFileViewerTheme, IFileViewerText, IFileViewerContent>(
        this, AIID);
}

int TIEView::Conversions() const {
    return fConverter ? fConverter->Conversions() : 0;
}

// Made on the first request and handed out again until Open or the destructor drops it, so the
// host must ask anew after an Open. Null when it could not be made.
TRef<ITextFinder> TIEView::TextFinder() noexcept {
    try {
        if (!fTextFinder) fTextFinder = TRef<TWebTextFinder>(new TWebTextFinder(WebView()->page()));
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): no finder without memory
    }
    return TRef<ITextFinder>(fTextFinder.get());
}

void TIEView::DropTextFinder() {
    // A finder the host still holds searches no page once its source is gone.
    if (fTextFinder) fTextFinder->SetPage(nullptr);
    fTextFinder = nullptr;
}

// A path equal to the last one reloads the page; a different one first ends the running
// conversion. fLastUrl changes only at the end, so an address refused as too long or malformed
// leaves the shown page and the remembered path alone.
void TIEView::Open(const QString& APath) noexcept {
    try {
        DropTextFinder();
        if (APath != fLastUrl) {
            fConverter->End();
            fWordFile.clear();
        }
        if (APath.isEmpty() || APath.startsWith(QLatin1String("about:"), Qt::CaseInsensitive)) {
            if (APath != fLastUrl) Unload();
        } else if (APath == fLastUrl) {
            fNavigating = true;
            // Reloads what the view holds: for a converted Word document that is its PDF, without
            // a new conversion.
            WebView()->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
        } else {
            if (APath.size() > SMaxAddress) return;
            // An absolute path becomes a file URL directly, so characters such as "#" stay part of
            // the name. Other text must parse strictly; if it has no scheme, as in "page.html", it
            // is taken as a relative file.
            QUrl url = QFileInfo(APath).isAbsolute() ? QUrl::fromLocalFile(APath) : QUrl(APath, QUrl::StrictMode);
            if (!url.isValid()) return;
            if (url.scheme().isEmpty()) url = QUrl::fromLocalFile(APath);
            // The login moves out of the address into the fields, percent-decoded ("%40" becomes
            // "@"), because Intercept sends it as a header. It must be read before setUserInfo
            // empties it.
            fUserName = url.userName(QUrl::FullyDecoded);
            fPassword = url.password(QUrl::FullyDecoded);
            url.setUserInfo(QString());
            if (url.isLocalFile() && IsWordDocument(url.toLocalFile())) {
                fUserName.clear();
                fPassword.clear();
                OpenWordDocument(url.toLocalFile());
            } else {
                // Set before the load starts, because Intercept compares the requests with
                // fAddress to decide about the login.
                fAddress = url;
                fNavigating = true;
                WebView()->setUrl(url);
            }
        }
        fLastUrl = APath;
        fFileName = APath;
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a source that cannot be shown leaves the viewer as it was
    }
}

// Shows the cached PDF at once, or starts a conversion whose result arrives in the callback made
// by SetUp. The blank page is set before the checks, so a failure does not leave the previous
// document on view.
void TIEView::OpenWordDocument(const QString& AFile) {
    const QString cached = fConverter->CachedPdf(AFile);
    if (QFileInfo(cached).size() > 0) {
        ShowPdf(cached);
        return;
    }
    // Nothing is shown while the suite converts.
    fAddress = QUrl();
    fNavigating = true;
    WebView()->setUrl(QUrl(QStringLiteral("about:blank")));
    if (TOfficeConverter::Program().isEmpty()) {
        ReportError(SNoSuite);
        return;
    }
    if (!fConverter->Start(AFile)) {
        ReportError(SNotConverted.arg(AFile));
        return;
    }
    // Set only once the conversion has started. The callback accepts a result only for this name,
    // so the result has to arrive after Start returns.
    fWordFile = AFile;
}

void TIEView::ShowPdf(const QString& APdf) {
    fAddress = QUrl::fromLocalFile(APdf);
    fNavigating = true;
    WebView()->setUrl(fAddress);
}

void TIEView::ReportError(const QString& AText) {
    if (fContentCallback) fContentCallback->OnError(2, AText);
}

// Stops the running load before the blank page goes in, and forgets the login so that it is not
// attached to later requests.
void TIEView::Unload() {
    fUserName.clear();
    fPassword.clear();
    fAddress = QUrl();
    fNavigating = true;
    WebView()->page()->triggerAction(QWebEnginePage::Stop);
    WebView()->setUrl(QUrl(QStringLiteral("about:blank")));
}

// Two independent steps for a request: first the login header, then the redirect of content paths
// to SContentScheme, where ServeContent answers them.
void TIEView::Intercept(QWebEngineUrlRequestInfo& AInfo) {
    const QUrl url = AInfo.requestUrl();
    // Scheme, host and port must all equal those of the opened address, so that the login is not
    // sent to other servers the page loads from.
    if (!fUserName.isEmpty() && url.scheme() == fAddress.scheme() && url.host().compare(fAddress.host(), Qt::CaseInsensitive) == 0 &&
        url.port() == fAddress.port()) {
        const QByteArray credentials = (fUserName + u':' + fPassword).toUtf8().toBase64();
        AInfo.setHttpHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credentials);
    }
    // Requests already on the content scheme pass unchanged, or the redirect would repeat itself.
    if (!fContentCallback || url.scheme() == SContentScheme || !IsContentPath(url.path())) return;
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
    if (!fContentCallback) {
        AJob->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The local reference lasts only for the GetContent call; a host that answers later has to
    // hold one of its own, or the request fails when this method returns.
    const TRef<IFileViewerContentCallbackDeferral> deferral(new TFileViewerContentCallbackDeferral(AJob));
    fContentCallback->GetContent(original.toString(QUrl::FullyEncoded), deferral.get());
}

double TIEView::Zoom() noexcept {
    return WebView()->zoomFactor() * 100;
}

void TIEView::SetZoom(double AValue) noexcept {
    fZoom = AValue;
    ApplyZoom();
}

// Steps from fZoom, the unrounded percent last set or stepped: 100 gives 110, then 121. ZoomOut
// divides by the same 1.1, so one step each way comes back to the start but for rounding in the
// last digits.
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

// With no source open only the mode is kept; the loadFinished handler applies it once a page has
// loaded. Modes other than the three fits leave the zoom as it is.
void TIEView::SetZoomMode(uint8_t AMode) noexcept {
    fZoomMode = AMode;
    if (fLastUrl.isEmpty()) return;
    if (AMode == fvzmFitToWidth) FitToWidth();
    if (AMode == fvzmFitToHeight) FitToHeight();
    if (AMode == fvzmFitToWindow) FitToWindow();
}

extern "C" __attribute__((visibility("default"))) void CreateViewer(IFileViewer** AViewer, const char16_t*,
                                                                    QWidget* AParent) {
    CreateViewerOf<TIEView>(AViewer, AParent);
}

// The viewers that show a document through a page of their own (the PDF and the document viewer).
#include "desktop/plugins/viewers/common/Viewers.PageViewer.h"

#include "desktop/ui/documents/UI.FileViewerSchemes.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineView>

// ---------------------------------------------------------------------------------------------
// TPageFileViewer

TPageFileViewer::TPageFileViewer(QWidget* AParent, const QString& AName, const QString& AFitWindow)
    : TWebViewerPanel(AParent, AName), fFitWindow(AFitWindow) {
    // The cleaned path has no trailing slash and no "..", which the prefix test in UnderPageFolder
    // depends on.
    fPageFolder = QDir::cleanPath(Environment().fAppDir + QStringLiteral("viewers/quorvane.viewer.") + AName);
}

void TPageFileViewer::SetUp() {
    // Comes first, as it makes the profile and the view that the next two statements use.
    CreateBrowser();
    Profile()->installUrlSchemeHandler(SViewerScheme.toLatin1(),
                                       new TViewerSchemeHandler(this, [this](QWebEngineUrlRequestJob* AJob) { Serve(AJob); }));
    connect(WebView(), &QWebEngineView::loadFinished, this, &TPageFileViewer::OnNavigationCompleted);
}

void* TPageFileViewer::QueryInterface(const QUuid& AIID) noexcept {
    return PluginQueryInterface<IFileViewer, IFileViewerControl, IFileViewerTheme, IFileViewerText, IFileViewerContent>(
        this, AIID);
}

void TPageFileViewer::Send(const QString& AScript) {
    emit ScriptSent(AScript);
    RunScript(AScript);
}

// The first document only loads the page, and OnNavigationCompleted hands over its URL with
// window.init. Later documents go to the same page through window.load, and an empty path unloads
// the document but keeps the page. The path already shown sends nothing, though SourceChanging
// runs even then.
void TPageFileViewer::Open(const QString& APath) noexcept {
    try {
        SourceChanging();
        if (!APath.isEmpty() && APath != fFileName) {
            fFileName = APath;
            // The name is percent-encoded because a "#" or "?" in it would end the path: "a
            // #1.pdf" becomes "/document/a%20%231.pdf". The folder is left out, so files of equal
            // name share a URL and Serve takes the current one from fFileName.
            fLastUrl = SViewerScheme + QStringLiteral("://") + fName + QStringLiteral("/document/") +
                       QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(APath).fileName()));
            if (fWebBrowserInitialized) {
                Send(QStringLiteral("window.load(%1)").arg(ScriptString(fLastUrl)));
                if (fZoomModeChanged) ApplyZoomMode();
            } else {
                // Says that the page was asked for, while fLoaded says that it finished loading
                // and was sent window.init.
                fWebBrowserInitialized = true;
                fNavigating = true;
                WebView()->setUrl(QUrl(SViewerScheme + QStringLiteral("://") + fName + QStringLiteral("/index.html")));
            }
        } else if (APath.isEmpty() && !fFileName.isEmpty() && fWebBrowserInitialized) {
            fNavigating = true;
            Send(QStringLiteral("window.load(\"\")"));
        }
        fFileName = APath;
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a source that cannot be shown leaves the viewer as it was
    }
}

void TPageFileViewer::OnNavigationCompleted(bool) {
    fNavigating = false;
    // All three values go in with one arg call, which fills the places in a single pass; a "%20"
    // in the URL is then not taken for a place. fLastUrl outlives a closed document, so fFileName
    // decides whether there is one to load.
    Send(QStringLiteral("window.init(%1, %2, %3)")
             .arg(ScriptString(fFileName.isEmpty() ? QString() : fLastUrl), ScriptString(ZoomText()),
                  fShowToolbar ? QStringLiteral("true") : QStringLiteral("false")));
    // window.init carried the zoom mode, so none is pending.
    fZoomModeChanged = false;
    fLoaded = true;
}

QString TPageFileViewer::ZoomText() const {
    switch (fZoomMode) {
    case fvzmFitToWidth: return QStringLiteral("fit-width");
    case fvzmFitToHeight: return QStringLiteral("fit-height");
    case fvzmFitToWindow: return fFitWindow;
    default: return QString();
    }
}

// A toolbar change made before the page is loaded is only remembered and reaches the page with
// window.init. The answer is true for unknown names and bad arguments too.
bool TPageFileViewer::Call(TVariant& AResult, const QString& AMethod, const TVariant* AArguments, int32_t ACount,
                           QString&) noexcept {
    AResult = TVariant();
    try {
        if (AMethod == QLatin1String("getToolbar")) {
            AResult = TVariant(fShowToolbar);
        } else if (AMethod == QLatin1String("setToolbar") && AArguments && ACount > 0) {
            const bool show = V2Bool(AArguments[0]);
            if (show != fShowToolbar) {
                fShowToolbar = show;
                if (fLoaded) Send(QStringLiteral("window.toolbar(%1)").arg(show ? QStringLiteral("true") : QStringLiteral("false")));
            }
        }
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): an argument that is no Boolean changes nothing
    }
    return true;
}

void TPageFileViewer::SendZoom(const QString& AText) {
    // Dropped while the page is not loaded; the mode in fZoomMode still gets there through
    // window.init.
    if (fLoaded) Send(QStringLiteral("window.zoom(%1)").arg(ScriptString(AText)));
}

void TPageFileViewer::ZoomIn() noexcept {
    if (fLoaded) Send(QStringLiteral("window.zoomIn()"));
}

void TPageFileViewer::ZoomOut() noexcept {
    if (fLoaded) Send(QStringLiteral("window.zoomOut()"));
}

void TPageFileViewer::SetZoomMode(uint8_t AMode) noexcept {
    fZoomMode = AMode;
    ApplyZoomMode();
    // Set after ApplyZoomMode, which clears it, so that the next document opened in the loaded
    // page is given the mode again.
    fZoomModeChanged = true;
}

void TPageFileViewer::ApplyZoomMode() {
    // No document was opened yet, so there is nothing to fit.
    if (fLastUrl.isEmpty()) return;
    if (fZoomMode == fvzmFitToWidth) FitToWidth();
    if (fZoomMode == fvzmFitToHeight) FitToHeight();
    if (fZoomMode == fvzmFitToWindow) FitToWindow();
    fZoomModeChanged = false;
}

QString TPageFileViewer::UnderPageFolder(const QString& APath) const {
    QString path = QDir::cleanPath(fPageFolder + u'/' + APath);
    // The slash at the end keeps out siblings that merely begin alike: with the folder /app/x, the
    // request "../x2/a.js" cleans to /app/x2/a.js and is refused.
    if (!path.startsWith(fPageFolder + u'/')) return QString();
    // No link leads out of the folder either.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // Both sides are canonical, so a page folder that is itself reached through a link still
    // matches. A file that does not exist has no canonical path and passes here; Resolve turns it
    // down.
    const QString folder = QFileInfo(fPageFolder).canonicalFilePath();
    if (!canonical.isEmpty() && !canonical.startsWith(folder + u'/')) return QString();
    return path;
}

QString TPageFileViewer::Resolve(const QString& APath, QString& AType) const {
    QString path = UnderPageFolder(APath);
    if (path.isEmpty() || !QFileInfo(path).isFile()) return QString();
    AType = RegisteredMimeType(path);
    return path;
}

void TPageFileViewer::Serve(QWebEngineUrlRequestJob* AJob) {
    const QUrl url = AJob->requestUrl();
    QString file;
    QString type;
    // Hosts in URLs are lower-cased, whatever the case of fName.
    if (url.host().compare(fName, Qt::CaseInsensitive) == 0) {
        const QString path = url.path(QUrl::FullyDecoded);
        static const QString document = QStringLiteral("/document/");
        if (path.startsWith(document)) {
            // The request is only compared with the current document's name, and the path opened
            // is fFileName itself. A request for an earlier document fails unless its name is the
            // same.
            if (!fFileName.isEmpty() && path.mid(document.size()) == QFileInfo(fFileName).fileName()) {
                file = fFileName;
                type = RegisteredMimeType(file);
            }
        } else {
            file = Resolve(path, type);
        }
    }
    // The job owns the file, because the engine goes on reading from it after Serve has returned.
    auto* device = file.isEmpty() ? nullptr : new QFile(file, AJob);
    if (!device || !device->open(QIODevice::ReadOnly)) {
        AJob->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    AJob->reply(type.isEmpty() ? QByteArrayLiteral("application/octet-stream") : type.toUtf8(), device);
}

// What the viewers that embed the web engine share.
#include "desktop/plugins/viewers/common/Viewers.WebPanel.h"

#include "desktop/ui/documents/UI.FileViewerSchemes.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

namespace {

// Used for both the panel and the page background, so no light area shows in the dark theme while
// a page loads.
const QColor SDarkColor(42, 44, 60);

// The viewers' schemes, registered once, before the engine's first profile reads them.
void RegisterWebSchemes() {
    // Called at load and again by CreateBrowser; the flag makes the second call do nothing, as a
    // scheme may be registered only once.
    static bool registered = false;
    if (registered) return;
    registered = true;
    // Both are secure and answer cross-origin requests, so that pages on them may load documents,
    // run workers and modules as pages of https do.
    const QWebEngineUrlScheme::Flags flags = QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                                             QWebEngineUrlScheme::ContentSecurityPolicyIgnored;
    QWebEngineUrlScheme viewer(SViewerScheme.toLatin1());
    viewer.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    viewer.setFlags(flags);
    QWebEngineUrlScheme::registerScheme(viewer);
    QWebEngineUrlScheme content(SContentScheme.toLatin1());
    content.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
    // The syntax with a port requires a default one. With 443, an address that names port 443 and
    // one without a port are the same origin.
    content.setDefaultPort(443);
    content.setFlags(flags);
    QWebEngineUrlScheme::registerScheme(content);
}

// At the library's load: a program that links it registers them before its application object,
// one that loads a viewer later before that viewer's first page.
[[maybe_unused]] const bool SSchemesRegistered = (RegisterWebSchemes(), true);

// The program was started with the switch "debug" ("-debug", "--debug" or "/debug", any case).
bool DebugSwitch() {
    const QStringList arguments = QCoreApplication::arguments();
    // Starts at 1 to skip the program's own name. The loop strips leading dashes and slashes, so
    // "--Debug" matches and "-debugger" does not.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        while (name.startsWith(u'-') || name.startsWith(u'/')) name.remove(0, 1);
        if (name.compare(QLatin1String("debug"), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

} // namespace

QString ScriptString(const QString& AText) {
    // A JSON document holds an array or an object, not a bare string. The text therefore goes in
    // as the one element of an array, and the brackets are cut off: a"b becomes ["a\"b"] and then
    // "a\"b", quotes included. Quotes, backslashes and line breaks in the text cannot end the
    // script's string literal.
    const QByteArray json = QJsonDocument(QJsonArray{AText}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString RegisteredMimeType(const QString& APath) {
    const QString suffix = QFileInfo(APath).suffix().toLower();
    // Fixed here rather than left to the system's MIME database: the engine runs a module script
    // only under a JavaScript type, and compiles WebAssembly from a stream only under
    // application/wasm.
    if (suffix == QLatin1String("js") || suffix == QLatin1String("mjs")) return QStringLiteral("text/javascript");
    if (suffix == QLatin1String("wasm")) return QStringLiteral("application/wasm");
    if (suffix.isEmpty()) return QString();
    // Goes by the extension alone, so the file is not read and need not exist. An unknown
    // extension gives the database's default type, which is returned as empty so that the callers
    // choose their own fallback.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(APath, QMimeDatabase::MatchExtension);
    return type.isDefault() ? QString() : type.name();
}

// ---------------------------------------------------------------------------------------------
// TFileViewerContentCallbackDeferral

TFileViewerContentCallbackDeferral::TFileViewerContentCallbackDeferral(QWebEngineUrlRequestJob* AJob) : fJob(AJob) {}

TFileViewerContentCallbackDeferral::~TFileViewerContentCallbackDeferral() {
    // A deferral let go without an answer fails its request, which would otherwise stay open and
    // keep the page waiting.
    if (!fCompleted && fJob) fJob->fail(QWebEngineUrlRequestJob::RequestFailed);
}

int32_t TFileViewerContentCallbackDeferral::_Release() noexcept {
    const int32_t left = fRefCount.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

void TFileViewerContentCallbackDeferral::Complete(const QString& APath, TStream* AContent) noexcept {
    if (fCompleted) return;
    // Set before any work, so the first call decides: later calls do nothing, and the destructor
    // does not answer a second time.
    fCompleted = true;
    if (!fJob) return;
    try {
        // A null path without content means there is nothing to serve. A path without content is
        // answered with an empty body, as the path only supplies the MIME type and is not opened.
        if (APath.isNull() && !AContent) {
            fJob->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        QByteArray bytes;
        if (AContent) {
            // The stream may come with its position anywhere, so it is read from the start. The
            // loop ends at the first read that returns 0 or less, and the whole content is in
            // memory before the reply.
            AContent->SetPosition(0);
            char chunk[65536];
            for (int64_t read; (read = AContent->Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, qsizetype(read));
        }
        const QString type = RegisteredMimeType(APath);
        const QByteArray contentType =
            type.isEmpty() ? QByteArrayLiteral("application/octet-stream") : (type + QStringLiteral("; Charset=utf-8")).toUtf8();
        // Owned by the job, since the engine reads the buffer after this method has returned and
        // the job marks the end of that.
        auto* buffer = new QBuffer(fJob);
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        fJob->reply(contentType, buffer);
    } catch (const std::exception&) {
        if (fJob) fJob->fail(QWebEngineUrlRequestJob::RequestFailed);
    }
}

// ---------------------------------------------------------------------------------------------
// TWebViewerPanel

TWebViewerPanel::TWebViewerPanel(QWidget* AParent, const QString& AName) : TInterfacedPanel(AParent), fName(AName) {
    setObjectName(QStringLiteral("TWebViewerPanel"));
    setFocusPolicy(Qt::StrongFocus);
    // Lets the panel paint the window colour ApplyTheme sets, also before there is a browser.
    setAutoFillBackground(true);
}

TWebViewerPanel::~TWebViewerPanel() {
    // The pages go before their profile.
    delete fDevTools;
    // Left to QWidget's destructor, the view would go only after this body, and its page would
    // outlive the profile it uses.
    delete fView;
    delete fProfile;
}

// Has to run before anything that needs the view or the profile; RunScript and ApplyTheme do
// without a view until then. The order inside matters: schemes before the profile, profile before
// the page, page before the theme.
void TWebViewerPanel::CreateBrowser() {
    RegisterWebSchemes();
    const QString storage = QStringLiteral("quorvane.viewer.") + fName;
    // A profile made with a name may keep data on disk. Its folder depends on fName alone, so
    // panels of the same name use the same one.
    fProfile = new QWebEngineProfile(storage);
    const QString folder = QDir::tempPath() + u'/' + storage;
    QDir().mkpath(folder);
    fProfile->setPersistentStoragePath(folder);
    fProfile->setCachePath(folder + QStringLiteral("/cache"));
    // Cached responses and cookies stay in memory and end with the profile; other page storage can
    // still go to the folder set above.
    fProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    fProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);

    fView = new QWebEngineView(this);
    fView->setObjectName(QStringLiteral("WebView"));
    // A page is tied to its profile when it is made, and the view's default page would use the
    // default profile, without this one's scheme handlers.
    auto* page = new QWebEnginePage(fProfile, fView);
    fView->setPage(page);
    // The view shows no menu of its own and leaves the request to its parent.
    fView->setContextMenuPolicy(Qt::NoContextMenu);
    QWebEngineSettings* settings = page->settings();
    // A failed load leaves the page empty instead of showing the engine's own error page.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fView);
    fView->installEventFilter(this);
    // The engine may replace the widget that takes the keys when a page loads, so it is looked up
    // at the start and at the end of each load.
    connect(fView, &QWebEngineView::loadStarted, this, &TWebViewerPanel::WatchFocusProxy);
    connect(fView, &QWebEngineView::loadFinished, this, &TWebViewerPanel::WatchFocusProxy);
    // The view exists now, so a theme set before this point is applied, and its script is in place
    // before the first page loads.
    ApplyTheme();
    if (DebugSwitch()) {
        // A window of its own without a parent, so the destructor has to delete it.
        fDevTools = new QWebEngineView();
        fDevTools->setWindowTitle(storage);
        fView->page()->setDevToolsPage(fDevTools->page());
        fDevTools->resize(900, 600);
        fDevTools->show();
    }
}

void TWebViewerPanel::RunScript(const QString& AScript) {
    // Runs later and its result is dropped; before CreateBrowser the script is lost.
    if (fView) fView->page()->runJavaScript(AScript);
}

bool TWebViewerPanel::SetFocus() noexcept {
    setFocus(Qt::OtherFocusReason);
    // The panel takes the focus first and the view last, so that typing ends up in the page.
    if (fView) fView->setFocus(Qt::OtherFocusReason);
    return true;
}

void TWebViewerPanel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) noexcept {
    setGeometry(ALeft, ATop, AWidth, AHeight);
}

void TWebViewerPanel::SetTheme(const QString& AName) noexcept {
    // Kept even when there is no view yet; CreateBrowser applies it then.
    fTheme = AName;
    ApplyTheme();
}

namespace {

// The page's preferred colour scheme, "dark", "light" or "" for the engine's own: the media
// queries of its style sheets and of matchMedia that ask for prefers-color-scheme answer as the
// theme says. Run before the page's scripts; window.__quorvaneColorScheme(scheme) changes it on
// a page already shown. The original media texts are kept, so that every change starts from them.
const char* const SColorSchemeScript = R"(
(function (initial) {
  if (window.__quorvaneColorScheme) { window.__quorvaneColorScheme(initial); return; }
  const query = /\(\s*prefers-color-scheme\s*:\s*(dark|light)\s*\)/gi;
  const originals = new WeakMap();
  const nativeMatchMedia = window.matchMedia.bind(window);
  let scheme = initial;
  function rewrite(text) {
    if (!scheme) return text;
    return text.replace(query, function (all, asked) {
      return asked.toLowerCase() === scheme ? '(min-width: 0px)' : '(max-width: 0px) and (min-width: 1px)';
    });
  }
  function fixMedia(list) {
    if (!list) return;
    if (!originals.has(list)) {
      if (!/prefers-color-scheme/i.test(list.mediaText)) return;
      originals.set(list, list.mediaText);
    }
    const wanted = rewrite(originals.get(list));
    if (list.mediaText !== wanted) list.mediaText = wanted;
  }
  function fixRules(rules) {
    if (!rules) return;
    for (const rule of Array.from(rules)) {
      if (rule.media) fixMedia(rule.media);
      if (rule.styleSheet) fixSheet(rule.styleSheet);
      if (rule.cssRules) fixRules(rule.cssRules);
    }
  }
  function fixSheet(sheet) {
    try { fixMedia(sheet.media); fixRules(sheet.cssRules); } catch (e) { /* another origin's sheet */ }
  }
  function fixAll() {
    for (const sheet of Array.from(document.styleSheets)) fixSheet(sheet);
  }
  window.matchMedia = function (text) { return nativeMatchMedia(rewrite(String(text))); };
  window.__quorvaneColorScheme = function (next) { scheme = next; fixAll(); };
  document.addEventListener('DOMContentLoaded', fixAll);
  document.addEventListener('load', function (event) {
    if (event.target && event.target.tagName === 'LINK') fixAll();
  }, true);
  window.addEventListener('load', fixAll);
  // Style sheets added later are fixed once the page's script has added them.
  let pending = false;
  function later() {
    if (pending) return;
    pending = true;
    setTimeout(function () { pending = false; fixAll(); }, 0);
  }
  new MutationObserver(function (records) {
    for (const record of records)
      for (const node of record.addedNodes)
        if (node.nodeName === 'STYLE' || node.nodeName === 'LINK' || (node.parentNode && node.parentNode.nodeName === 'STYLE')) {
          later();
          return;
        }
  }).observe(document, {childList: true, subtree: true});
})(%1);
)";

// The scheme of the theme: "Dark" dark, "Light" light, any other the engine's own.
QString ColorSchemeOf(const QString& ATheme) {
    // The names are matched exactly, case included. "dark" or any unknown name gives an empty
    // scheme, with which the script leaves every media query as the page wrote it.
    if (ATheme == u"Dark") return QStringLiteral("dark");
    if (ATheme == u"Light") return QStringLiteral("light");
    return QString();
}

} // namespace

void TWebViewerPanel::ApplyTheme() {
    const bool dark = fTheme == QLatin1String("Dark");
    QPalette palette = this->palette();
    // Read from the application, not from this panel, whose own palette may still hold the dark
    // colour from the theme before.
    palette.setColor(QPalette::Window, dark ? SDarkColor : QApplication::palette().color(QPalette::Window));
    setPalette(palette);
    if (!fView) return;
    // Seen until the page paints a background of its own.
    fView->page()->setBackgroundColor(dark ? SDarkColor : QColor(Qt::white));
    QWebEngineScriptCollection& scripts = fView->page()->scripts();
    // Inserting does not replace a script of the same name: without the removal, each theme change
    // would add one more for every later page to run. The loop walks the list find returned, so
    // removing from the collection is fine.
    for (const QWebEngineScript& old : scripts.find(QStringLiteral("quorvane.theme"))) scripts.remove(old);
    QWebEngineScript script;
    script.setName(QStringLiteral("quorvane.theme"));
    // At document creation the page's own scripts have not run, so their first call of matchMedia
    // already meets the replaced one.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The main world is the one the page's scripts run in; in any other they would not see
    // window.quorvaneTheme or the replaced matchMedia.
    script.setWorldId(QWebEngineScript::MainWorld);
    // Fills the one place in the script, the argument of its closing call: "Dark" ends it with
    // ("dark"). On a page that already has the script, that call only passes the new scheme on.
    const QString scheme = QString::fromLatin1(SColorSchemeScript).arg(ScriptString(ColorSchemeOf(fTheme)));
    script.setSourceCode(QStringLiteral("window.quorvaneTheme = %1;").arg(ScriptString(fTheme)) + scheme);
    // Takes effect with the next page loaded.
    scripts.insert(script);
    // A page already shown takes the theme at once.
    RunScript(QStringLiteral("window.quorvaneTheme = %1; if (window.theme) window.theme(%1);").arg(ScriptString(fTheme)) +
              scheme);
}

void TWebViewerPanel::SetContentCallback(IFileViewerContentCallback* ACallback) noexcept {
    fContentCallback = ACallback;
}

void TWebViewerPanel::WatchFocusProxy() {
    QWidget* proxy = fView ? fView->focusProxy() : nullptr;
    // May be called as often as wanted: with the same proxy, or none, it changes nothing. A new
    // proxy takes over the filter, so that a key is not handled through two widgets.
    if (!proxy || proxy == fWatched) return;
    if (fWatched) fWatched->removeEventFilter(this);
    fWatched = proxy;
    proxy->installEventFilter(this);
}

bool TWebViewerPanel::event(QEvent* AEvent) {
    // The proxy can also change outside a load; a new child or a layout request is taken as a sign
    // to look again.
    if (AEvent->type() == QEvent::ChildAdded || AEvent->type() == QEvent::LayoutRequest) WatchFocusProxy();
    return TInterfacedPanel::event(AEvent);
}

bool TWebViewerPanel::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == fView && AEvent->type() == QEvent::ChildAdded) WatchFocusProxy();
    // Key presses in the page go to the engine's inner widget and not to this panel, which is why
    // they are caught by a filter on the focus proxy.
    if (AWatched == fWatched && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        const bool forwarded = key->key() == Qt::Key_Tab || key->key() == Qt::Key_F4;
        // Ctrl+Tab and Ctrl+F4 are meant for the window around the viewer. Without Ctrl, or
        // without a parent to receive them, the keys stay with the page.
        if (forwarded && (key->modifiers() & Qt::ControlModifier) && parentWidget()) {
            // Posted rather than sent, so the parent acts on it only after this filter has
            // returned, even if it then closes the viewer. The event queue owns the new event, and
            // returning true keeps the key from the page.
            QCoreApplication::postEvent(parentWidget(), new QKeyEvent(QEvent::KeyPress, key->key(), Qt::ControlModifier));
            return true;
        }
    }
    return TInterfacedPanel::eventFilter(AWatched, AEvent);
}

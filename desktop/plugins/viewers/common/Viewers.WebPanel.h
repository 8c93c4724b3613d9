// What the viewers that embed the web engine share: a panel holding one QWebEngineView on a
// profile of its own (named after the library, stored under the temporary folder), its theme, the
// forwarding of Ctrl+Tab and Ctrl+F4 to the host, a developer tools window under "debug", and the
// answer to one content request of the host (TFileViewerContentCallbackDeferral). GUI thread only.
#pragma once

#include "desktop/plugins/viewers/common/Viewers.InterfacedPanel.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <atomic>
#include <functional>

class QWebEngineProfile;
class QWebEngineUrlRequestJob;
class QWebEngineView;

// The text as a script string literal (JSON escaping, double quotes).
QString ScriptString(const QString& AText);

// The MIME type registered for the path's extension; empty when there is none.
QString RegisteredMimeType(const QString& APath);

// A scheme's handler that passes every request to its viewer.
class TViewerSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using TServe = std::function<void(QWebEngineUrlRequestJob* AJob)>;
    TViewerSchemeHandler(QObject* AParent, TServe AServe) : QWebEngineUrlSchemeHandler(AParent), fServe(std::move(AServe)) {}
    void requestStarted(QWebEngineUrlRequestJob* AJob) override { fServe(AJob); }

private:
    TServe fServe;
};

// The host's answer to one request of the browser: the request stays pending until Complete
// replies to it; released without Complete it fails; a Complete after the browser cancelled the
// request does nothing.
class TFileViewerContentCallbackDeferral final : public virtual IFileViewerContentCallbackDeferral {
public:
    explicit TFileViewerContentCallbackDeferral(QWebEngineUrlRequestJob* AJob);
    ~TFileViewerContentCallbackDeferral() override;
    int32_t _AddRef() noexcept override { return fRefCount.fetch_add(1) + 1; }
    int32_t _Release() noexcept override;
    void* QueryInterface(const QUuid& AIID) noexcept override {
        return PluginQueryInterface<IFileViewerContentCallbackDeferral>(this, AIID);
    }
    // 200 with the registered type of the path's extension plus "; Charset=utf-8" and the stream's
    // bytes; a null path and stream fail the request.
    void Complete(const QString& APath, TStream* AContent) noexcept override;

private:
    std::atomic<int32_t> fRefCount{0};
    QPointer<QWebEngineUrlRequestJob> fJob;
    bool fCompleted = false;
};

class TWebViewerPanel : public TInterfacedPanel,
                        public virtual IFileViewer,
                        public virtual IFileViewerTheme,
                        public virtual IFileViewerContent {
    Q_OBJECT
public:
    // AName: the library's short name ("pdf", "doc", "ie").
    TWebViewerPanel(QWidget* AParent, const QString& AName);
    ~TWebViewerPanel() override;

    // IFileViewer
    void Show() noexcept override { show(); }
    void Hide() noexcept override { hide(); }
    bool SetFocus() noexcept override;
    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) noexcept override;
    // IFileViewerTheme: "Dark" gives the panel and the page's background RGB 42, 44, 60; the
    // pages read the theme from window.quorvaneTheme, set before their scripts run. The page's
    // preferred colour scheme (its prefers-color-scheme media queries) follows the theme: "Dark"
    // dark, "Light" light, any other name the engine's own.
    void SetTheme(const QString& AName) noexcept override;
    // IFileViewerContent
    void SetContentCallback(IFileViewerContentCallback* ACallback) noexcept override;

    QWebEngineView* WebView() const { return fView; }
    const QString& Theme() const { return fTheme; }

protected:
    // Makes the profile and the view; the schemes' handlers are installed by the viewers.
    void CreateBrowser();
    QWebEngineProfile* Profile() const { return fProfile; }
    void RunScript(const QString& AScript);
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

    const QString fName;
    QString fTheme = QStringLiteral("Light");
    // The host: it outlives its viewers, which it frees when it goes.
    IFileViewerContentCallback* fContentCallback = nullptr;

private:
    void WatchFocusProxy();
    void ApplyTheme();

    QWebEngineProfile* fProfile = nullptr;
    QWebEngineView* fView = nullptr;
    QWebEngineView* fDevTools = nullptr;
    QPointer<QWidget> fWatched;
};

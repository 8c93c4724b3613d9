// The viewers that embed the web engine, dlopened from "viewers/" beside the tests with their page
// folders, on the real engine under Xvfb: the PDF viewer showing PDFs written by QPdfWriter, its
// window.* calls as sent (the viewer's ScriptSent signal) and as its page acts on them, the
// serving of its scheme, its search, the document viewer's differences and module rules, and the
// forwarding of Ctrl+Tab and Ctrl+F4 to the host.
#include "desktop/plugins/viewers/tests/ViewersTestSupport.h"
#include "desktop/plugins/viewers/tests/ViewersWebSupport.h"

#include "desktop/ui/tests/UITestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QStandardPaths>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

// The calls a viewer sends, and the key presses that reach the host.
class TScriptRecorder : public QObject {
    Q_OBJECT
public:
    QStringList Scripts;
public slots:
    void Record(const QString& AScript) { Scripts.append(AScript); }
};

class TKeyRecorder : public QObject {
    Q_OBJECT
public:
    QList<int> Keys;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(AEvent);
            if (key->key() != Qt::Key_Control) Keys.append(key->key() | int(key->modifiers()));
        }
        return QObject::eventFilter(AWatched, AEvent);
    }
};

// An HTTP server on a loopback port answering every request with the page of its path, keeping
// each request's path and Authorization header.
class THttpRecorder : public QObject {
    Q_OBJECT
public:
    struct TRequest {
        QByteArray Path;
        QByteArray Authorization;
    };
    QList<TRequest> Requests;
    QHash<QByteArray, QByteArray> Pages;

    THttpRecorder() {
        fServer.listen(QHostAddress::LocalHost);
        connect(&fServer, &QTcpServer::newConnection, this, &THttpRecorder::Accept);
    }
    quint16 Port() const { return fServer.serverPort(); }
    int Count(const QByteArray& APath) const {
        int count = 0;
        for (const TRequest& request : Requests) count += request.Path == APath ? 1 : 0;
        return count;
    }

private slots:
    void Accept() {
        while (QTcpSocket* socket = fServer.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

private:
    void Read(QTcpSocket* ASocket) {
        QByteArray& buffer = fBuffers[ASocket];
        buffer += ASocket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.clear();
        TRequest request;
        request.Path = lines.value(0).split(' ').value(1);
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("authorization:")) request.Authorization = line.mid(14).trimmed();
        Requests.append(request);
        const QByteArray body = Pages.value(request.Path, QByteArrayLiteral("<html><body>none</body></html>"));
        ASocket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        ASocket->disconnectFromHost();
    }
    QTcpServer fServer;
    QHash<QTcpSocket*, QByteArray> fBuffers;
};

namespace {

using namespace ViewersTests;

TCreateViewerFunction ViewerExport(const QString& AName) {
    void* handle = ::dlopen(
        QFile::encodeName(Environment().fAppDir + QStringLiteral("viewers/quorvane.viewer.%1.so").arg(AName)).constData(),
        RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << ::dlerror();
    return handle ? reinterpret_cast<TCreateViewerFunction>(::dlsym(handle, "CreateViewer")) : nullptr;
}

// One viewer of a library in a host widget, its sent calls recorded.
class TViewerFixture : public ::testing::Test {
protected:
    void Make(const QString& ALibrary) {
        fHost.resize(640, 480);
        fHost.show();
        const TCreateViewerFunction create = ViewerExport(ALibrary);
        ASSERT_NE(create, nullptr);
        IFileViewer* viewer = nullptr;
        create(&viewer, u"pdf", &fHost);
        ASSERT_NE(viewer, nullptr);
        fViewer = TRef<IFileViewer>::Adopt(viewer);
        fControl = PluginSupports<IFileViewerControl>(viewer);
        for (const char* name : {"TPDFView", "TDOCView", "TIEView"})
            if (!fPanel) fPanel = fHost.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(fPanel, nullptr);
        fView = fPanel->findChild<QWebEngineView*>(QStringLiteral("WebView"));
        ASSERT_NE(fView, nullptr);
        if (ALibrary != QLatin1String("ie"))
            QObject::connect(fPanel, SIGNAL(ScriptSent(QString)), &fRecorder, SLOT(Record(QString)));
        fViewer->Show();
        fViewer->SetBounds(0, 0, 640, 480);
    }
    void TearDown() override {
        fControl = nullptr;
        fViewer = nullptr;
        QTest::qWait(50);
    }
    // Waits until the page was initialised and shows its document (or nothing).
    void WaitShown(const QString& AState = QStringLiteral("shown")) {
        ASSERT_TRUE(WaitFor(fView, QStringLiteral("document.body && document.body.dataset.state || ''"), AState));
    }
    QStringList Sent() const { return fRecorder.Scripts; }
    QString Url(const QString& AName) const {
        return QStringLiteral("quorvane-viewer://%1/%2").arg(fView->url().host(), AName);
    }
    // The fetch's status and type as the page sees them ("failed" for a refused request).
    QString Fetch(const QString& AAddress) {
        Evaluate(fView, QStringLiteral("window.__fetched = undefined; (function () { const r = new XMLHttpRequest(); "
                                       "r.onloadend = function () { window.__fetched = r.status ? r.status + ' ' + "
                                       "(r.getResponseHeader('content-type') || '') : 'failed'; }; "
                                       "r.open('GET', %1); r.send(); })(); 0")
                            .arg(QStringLiteral("\"%1\"").arg(AAddress)));
        QElapsedTimer timer;
        timer.start();
        QVariant value;
        while (timer.elapsed() < 10000) {
            value = Evaluate(fView, QStringLiteral("window.__fetched === undefined ? null : window.__fetched"));
            if (!value.isNull()) break;
            QTest::qWait(50);
        }
        return value.toString();
    }

    QTemporaryDir fFolder;
    QWidget fHost;
    TRef<IFileViewer> fViewer;
    TRef<IFileViewerControl> fControl;
    QWidget* fPanel = nullptr;
    QWebEngineView* fView = nullptr;
    TScriptRecorder fRecorder;
};

using ViewersPdfTest = TViewerFixture;
using ViewersDocTest = TViewerFixture;
using ViewersIETest = TViewerFixture;

// The host's side of content requests: pages of an app from memory, an empty answer, and a
// request it drops.
class TContentHost final : public virtual IFileViewerContentCallback {
public:
    int32_t _AddRef() noexcept override { return 1; }
    int32_t _Release() noexcept override { return 1; }
    void* QueryInterface(const QUuid& AIID) noexcept override {
        return PluginQueryInterface<IFileViewerContentCallback>(this, AIID);
    }
    void GetContent(const QString& APath, IFileViewerContentCallbackDeferral* ADeferral) noexcept override {
        Paths.append(APath);
        const QString name = QUrl(APath).fileName();
        if (name == QLatin1String("dropped.js")) return;
        if (name == QLatin1String("late.js")) {
            Held = ADeferral;
            return;
        }
        QByteArray bytes;
        if (name == QLatin1String("page.html"))
            bytes = "<html><head><script src=\"run.js\"></script><script src=\"dropped.js\" onerror=\"window.dropped = 1\">"
                    "</script></head><body>app</body></html>";
        if (name == QLatin1String("run.js")) bytes = "window.ran = 1;";
        if (name == QLatin1String("late.html")) bytes = "<html><head><script src=\"late.js\"></script></head><body>late</body></html>";
        TMemoryStream stream(bytes);
        ADeferral->Complete(name, &stream);
    }
    void OnError(int32_t ACode, const QString& AText) noexcept override {
        Errors.append(QString::number(ACode) + u' ' + AText);
    }
    QStringList Paths;
    QStringList Errors;
    // The answer to "late.js", kept until the test gives it.
    TRef<IFileViewerContentCallbackDeferral> Held;
};

TEST_F(ViewersIETest, OpensWithoutCredentialsAndAuthorizesItsOwnPortOnly) {
    Make(QStringLiteral("ie"));
    THttpRecorder own;
    THttpRecorder other;
    own.Pages.insert("/page.html", QStringLiteral("<html><body><img src=\"http://127.0.0.1:%1/other.png\">"
                                                  "<img src=\"/own.png\"></body></html>")
                                       .arg(other.Port())
                                       .toUtf8());
    EXPECT_EQ(fControl->Operations(), 39u);
    TVariant result(1);
    QString error;
    const TVariant on(true);
    EXPECT_TRUE(fViewer->Call(result, QStringLiteral("setToolbar"), &on, 1, error));
    EXPECT_TRUE(result.IsEmpty());
    const QString address = QStringLiteral("http://user:p%C3%A4ss@127.0.0.1:%1/page.html").arg(own.Port());
    fViewer->Open(address);
    EXPECT_TRUE(WaitUntil([&] { return own.Count("/own.png") == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return other.Count("/other.png") == 1; }));
    EXPECT_EQ(fView->url().userInfo(), QString());
    EXPECT_EQ(fViewer->FilePath(), address);
    const QByteArray basic = "Basic " + QByteArray("user:p\xC3\xA4ss").toBase64();
    for (const auto& request : own.Requests) EXPECT_EQ(request.Authorization, basic) << request.Path.constData();
    for (const auto& request : other.Requests) EXPECT_EQ(request.Authorization, QByteArray()) << request.Path.constData();
    // The same address again reloads; "about:blank" unloads like "".
    fViewer->Open(address);
    EXPECT_TRUE(WaitUntil([&] { return own.Count("/page.html") == 2; }));
    fViewer->Open(QStringLiteral("about:blank"));
    EXPECT_TRUE(WaitUntil([&] { return fView->url().toString() == QStringLiteral("about:blank"); }));
    // Fit to window keeps the kept zoom: zooming in goes on from 110 %.
    fControl->SetZoom(110);
    EXPECT_NEAR(fControl->Zoom(), 110, 0.01);
    fControl->FitToWindow();
    EXPECT_NEAR(fControl->Zoom(), 100, 0.01);
    fControl->ZoomIn();
    EXPECT_NEAR(fControl->Zoom(), 121, 0.01);
    EXPECT_TRUE(PluginSupports<IFileViewerText>(fViewer.get())->TextFinder()) << "the engine searches its pages";
}

TEST_F(ViewersIETest, AsksTheHostForAppContent) {
    Make(QStringLiteral("ie"));
    TContentHost host;
    PluginSupports<IFileViewerContent>(fViewer.get())->SetContentCallback(&host);
    fViewer->Open(QStringLiteral("http://127.0.0.1:9/App/shop/page.html"));
    ASSERT_TRUE(WaitFor(fView, QStringLiteral("String(window.ran) + String(window.dropped)"), QStringLiteral("11")));
    EXPECT_EQ(host.Paths, QStringList({QStringLiteral("http://127.0.0.1:9/App/shop/page.html"),
                                       QStringLiteral("http://127.0.0.1:9/App/shop/run.js"),
                                       QStringLiteral("http://127.0.0.1:9/App/shop/dropped.js")}));
    // An empty completion is an empty 200 answer.
    EXPECT_EQ(Fetch(QStringLiteral("empty.txt")).toLower(), QStringLiteral("200 text/plain; charset=utf-8"));
}

TEST_F(ViewersIETest, AnAnswerAfterTheBrowserLeftThePageDoesNothing) {
    Make(QStringLiteral("ie"));
    TContentHost host;
    PluginSupports<IFileViewerContent>(fViewer.get())->SetContentCallback(&host);
    fViewer->Open(QStringLiteral("http://127.0.0.1:9/app/shop/late.html"));
    ASSERT_TRUE(WaitUntil([&] { return bool(host.Held); }));
    // The browser gives up the script's request when it leaves the page.
    fViewer->Open(QStringLiteral("about:blank"));
    ASSERT_TRUE(WaitUntil([&] { return fView->url().toString() == QStringLiteral("about:blank"); }));
    QTest::qWait(300);
    TMemoryStream stream(QByteArrayLiteral("window.late = 1;"));
    host.Held->Complete(QStringLiteral("late.js"), &stream);
    host.Held = nullptr;
    EXPECT_EQ(Evaluate(fView, QStringLiteral("String(window.late)")).toString(), QStringLiteral("undefined"));
    // The viewer goes on answering.
    fViewer->Open(QStringLiteral("http://127.0.0.1:9/app/shop/page.html"));
    EXPECT_TRUE(WaitFor(fView, QStringLiteral("String(window.ran)"), QStringLiteral("1")));
}

// A local page once the engine has finished it (its own document, not the one it replaces).
void OpenPage(IFileViewer& AViewer, QWebEngineView* AView, const QString& APath) {
    AViewer.Open(APath);
    const QString address = QUrl::fromLocalFile(APath).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(WaitFor(AView, QStringLiteral("document.readyState === 'complete' ? location.href : ''"), address));
}

TEST_F(ViewersIETest, SearchesThePageForwardBackwardByCaseAndByWholeWords) {
    Make(QStringLiteral("ie"));
    const QString page = FileWith(fFolder, QStringLiteral("words.html"),
                                  "<html><body><p>alpha beta Alpha</p><p>alphabet gamma_ray</p></body></html>");
    OpenPage(*fViewer, fView, page);
    const TRef<ITextFinder> finder = PluginSupports<IFileViewerText>(fViewer.get())->TextFinder();
    ASSERT_TRUE(finder);
    EXPECT_EQ(PluginSupports<IFileViewerText>(fViewer.get())->TextFinder().get(), finder.get()) << "kept for the source";
    const struct {
        const char* text;
        bool matchCase, wholeWord, found;
    } rows[] = {
        {"alpha", false, false, true},   {"ALPHA", true, false, false}, {"Alpha", true, false, true},
        {"alphabet", false, true, true}, {"alph", false, true, false},  {"beta", false, true, true},
        {"gamma", false, true, false},   {"gamma_ray", false, true, true}, {"delta", false, false, false},
        {"", false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        finder->SetMatchCase(row.matchCase);
        finder->SetWholeWord(row.wholeWord);
        EXPECT_EQ(finder->FindNext(QLatin1String(row.text)), row.found);
        EXPECT_EQ(finder->FindPrev(QLatin1String(row.text)), row.found);
    }
    finder->SetMatchCase(false);
    finder->SetWholeWord(true);
    // The whole word "alpha" steps over "alphabet" both ways, every time.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(finder->FindNext(QStringLiteral("alpha")));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(finder->FindPrev(QStringLiteral("alpha")));
    EXPECT_EQ(finder->FindText(), QStringLiteral("alpha"));
    finder->FindClose();
    EXPECT_EQ(finder->FindText(), QString());

    // Another source drops the finder: the old one searches nothing, a new one the new page.
    EXPECT_TRUE(finder->FindNext(QStringLiteral("beta")));
    OpenPage(*fViewer, fView, FileWith(fFolder, QStringLiteral("other.html"), "<html><body>omega</body></html>"));
    EXPECT_EQ(finder->FindText(), QString());
    EXPECT_FALSE(finder->FindNext(QStringLiteral("omega")));
    const TRef<ITextFinder> next = PluginSupports<IFileViewerText>(fViewer.get())->TextFinder();
    EXPECT_NE(next.get(), finder.get());
    EXPECT_TRUE(next->FindNext(QStringLiteral("omega")));
}

TEST_F(ViewersIETest, ThePagesColourSchemeFollowsTheTheme) {
    Make(QStringLiteral("ie"));
    const TRef<IFileViewerTheme> theme = PluginSupports<IFileViewerTheme>(fViewer.get());
    ASSERT_TRUE(theme);
    // A page with a dark and a light rule, and a dark rule its script adds after loading.
    const QString page = FileWith(
        fFolder, QStringLiteral("schemes.html"),
        "<html><head><style>body { background: rgb(9, 9, 9); }"
        " @media (prefers-color-scheme: dark) { body { background: rgb(1, 2, 3); } }"
        " @media screen and (prefers-color-scheme: light) { body { background: rgb(4, 5, 6); } }</style>"
        "<script>window.addEventListener('load', function () { setTimeout(function () {"
        " const s = document.createElement('style');"
        " s.textContent = '@media (prefers-color-scheme: dark) { p { color: rgb(7, 8, 9); } }';"
        " document.head.appendChild(s); window.added = 1; }, 0); });</script></head>"
        "<body><p>text</p></body></html>");
    const auto state = [&] {
        return Evaluate(fView, QStringLiteral("getComputedStyle(document.body).backgroundColor + ' ' + "
                                              "getComputedStyle(document.querySelector('p')).color + ' ' + "
                                              "matchMedia('(prefers-color-scheme: dark)').matches"))
            .toString();
    };
    const QString dark = QStringLiteral("rgb(1, 2, 3) rgb(7, 8, 9) true");
    theme->SetTheme(QStringLiteral("Dark"));
    OpenPage(*fViewer, fView, page);
    ASSERT_TRUE(WaitFor(fView, QStringLiteral("String(window.added)"), QStringLiteral("1")));
    EXPECT_TRUE(WaitUntil([&] { return state() == dark; })) << state().toStdString();
    // A page already shown follows a new theme.
    theme->SetTheme(QStringLiteral("Light"));
    EXPECT_TRUE(WaitUntil([&] { return state() == QStringLiteral("rgb(4, 5, 6) rgb(0, 0, 0) false"); }))
        << state().toStdString();
    // Any other theme leaves the scheme to the engine (light on this X server).
    theme->SetTheme(QStringLiteral("Auto"));
    EXPECT_TRUE(WaitUntil([&] { return state() == QStringLiteral("rgb(4, 5, 6) rgb(0, 0, 0) false"); }))
        << state().toStdString();
    theme->SetTheme(QStringLiteral("Dark"));
    EXPECT_TRUE(WaitUntil([&] { return state() == dark; })) << state().toStdString();
    // A new page starts in the theme's scheme.
    fViewer->Open(QString());
    OpenPage(*fViewer, fView, page);
    ASSERT_TRUE(WaitFor(fView, QStringLiteral("String(window.added)"), QStringLiteral("1")));
    EXPECT_TRUE(WaitUntil([&] { return state() == dark; })) << state().toStdString();
}

TEST_F(ViewersIETest, ShowsAWordDocumentAsTheSuitesPdfOnceConvertedAndSearchesIt) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "soffice is missing";
    const QString word = WordDocument(fFolder, QStringLiteral("letter"), "Quorvane Word letter");
    ASSERT_FALSE(word.isEmpty());
    Make(QStringLiteral("ie"));
    TContentHost host;
    PluginSupports<IFileViewerContent>(fViewer.get())->SetContentCallback(&host);
    fViewer->Open(word);
    EXPECT_EQ(fViewer->FilePath(), word);
    ASSERT_TRUE(WaitUntil([&] { return fView->url().path().endsWith(QStringLiteral(".pdf")); }, 120000))
        << fView->url().toString().toStdString();
    const QUrl pdf = fView->url();
    EXPECT_TRUE(pdf.isLocalFile());
    EXPECT_EQ(pdf.fileName(), QStringLiteral("letter.pdf")) << "the PDF view shows the document's name";
    EXPECT_EQ(fPanel->property("Conversions").toInt(), 1);
    EXPECT_EQ(fControl->Operations(), 39u);
    // The engine's PDF view searches the document's text once it has laid it out.
    const TRef<ITextFinder> finder = PluginSupports<IFileViewerText>(fViewer.get())->TextFinder();
    EXPECT_TRUE(WaitUntil([&] { return finder->FindNext(QStringLiteral("letter")); }));
    EXPECT_FALSE(finder->FindNext(QStringLiteral("nowhere")));
    // Shown again, the same version of the document converts nothing.
    fViewer->Open(QString());
    ASSERT_TRUE(WaitUntil([&] { return fView->url().toString() == QStringLiteral("about:blank"); }));
    fViewer->Open(word);
    ASSERT_TRUE(WaitUntil([&] { return fView->url() == pdf; }));
    EXPECT_EQ(fPanel->property("Conversions").toInt(), 1);
    EXPECT_EQ(host.Errors, QStringList());

    // Without the suite a new document shows nothing, and the host hears why.
    const QString other = fFolder.filePath(QStringLiteral("other.docx"));
    ASSERT_TRUE(QFile::copy(word, other));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", fFolder.path().toUtf8());
    fViewer->Open(other);
    qputenv("PATH", path);
    ASSERT_TRUE(WaitUntil([&] { return fView->url().toString() == QStringLiteral("about:blank"); }));
    EXPECT_EQ(host.Errors, QStringList({QStringLiteral("2 LibreOffice (soffice) is not installed: Word documents "
                                                       "cannot be shown.")}));
    EXPECT_EQ(fPanel->property("Conversions").toInt(), 1);
}

// Run twice: as it stands, and with the program's switch "--debug" (test viewers.web.debug).
TEST_F(ViewersIETest, ShowsTheDeveloperToolsInAWindowOfTheirOwnOnlyUnderDebug) {
    const bool debug = QCoreApplication::arguments().contains(QStringLiteral("--debug"));
    Make(QStringLiteral("ie"));
    QWebEngineView* tools = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<QWebEngineView*>(window); view && view->windowTitle() == QStringLiteral("quorvane.viewer.ie"))
            tools = view;
    if (!debug) {
        EXPECT_EQ(tools, nullptr);
        EXPECT_EQ(fView->page()->devToolsPage(), nullptr);
        return;
    }
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->isVisible());
    EXPECT_EQ(fView->page()->devToolsPage(), tools->page());
    fViewer = nullptr;
    fControl = nullptr;
    QTest::qWait(50);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_NE(window->windowTitle(), QStringLiteral("quorvane.viewer.ie")) << "the window goes with its viewer";
}

TEST_F(ViewersPdfTest, ShowsAPdfOfQPdfWriterAndKeepsItsCallsInOrder) {
    Make(QStringLiteral("pdf"));
    EXPECT_EQ(fControl->Operations(), 70u);
    EXPECT_EQ(fControl->Zoom(), 1);
    // A zoom mode before any document only reaches the page through window.init.
    fControl->SetZoomMode(fvzmFitToWidth);
    EXPECT_TRUE(Sent().isEmpty());
    const QString first = WritePdf(fFolder, QStringLiteral("first one.pdf"), {QStringLiteral("alpha")});
    const QString second = WritePdf(fFolder, QStringLiteral("second.pdf"), {QStringLiteral("beta"), QStringLiteral("gamma")});
    fViewer->Open(first);
    // A second source before the page completes: window.load at once, window.init with the latest.
    fViewer->Open(second);
    WaitShown();
    const QString secondUrl = QStringLiteral("quorvane-viewer://pdf/document/second.pdf");
    EXPECT_EQ(Sent(), QStringList({QStringLiteral("window.load(\"%1\")").arg(secondUrl),
                                   QStringLiteral("window.init(\"%1\", \"fit-width\", false)").arg(secondUrl)}));
    EXPECT_EQ(Evaluate(fView, QStringLiteral("document.body.dataset.pages")).toString(), QStringLiteral("2"));
    EXPECT_EQ(Evaluate(fView, QStringLiteral("document.querySelectorAll('canvas').length")).toInt(), 2);
    EXPECT_EQ(fViewer->FilePath(), second);

    // The same source again sends nothing; a name with a space travels URL-encoded.
    fRecorder.Scripts.clear();
    fViewer->Open(second);
    EXPECT_TRUE(Sent().isEmpty());
    fViewer->Open(first);
    EXPECT_EQ(Sent(), QStringList({QStringLiteral("window.load(\"quorvane-viewer://pdf/document/first%20one.pdf\")")}));
    // A zoom mode set while a document is shown is applied at once.
    fControl->SetZoomMode(fvzmFitToHeight);
    EXPECT_EQ(Sent().value(1), QStringLiteral("window.zoom(\"fit-height\")"));
    ASSERT_TRUE(WaitFor(fView, QStringLiteral("document.body.dataset.pages"), QStringLiteral("1")));
    WaitShown();

    // The zoom calls and the tool bar; then unloading.
    fRecorder.Scripts.clear();
    fControl->ZoomIn();
    fControl->ZoomOut();
    fControl->FitToWindow();
    fControl->FitToHeight();
    TVariant result;
    QString error;
    const TVariant on(true);
    EXPECT_TRUE(fViewer->Call(result, QStringLiteral("setToolbar"), &on, 1, error));
    EXPECT_TRUE(fViewer->Call(result, QStringLiteral("setToolbar"), &on, 1, error));
    EXPECT_TRUE(fViewer->Call(result, QStringLiteral("getToolbar"), nullptr, 0, error));
    EXPECT_TRUE(V2Bool(result));
    EXPECT_TRUE(fViewer->Call(result, QStringLiteral("setToolbar"), nullptr, 0, error));
    fViewer->Open(QString());
    EXPECT_EQ(Sent(), QStringList({QStringLiteral("window.zoomIn()"), QStringLiteral("window.zoomOut()"),
                                   QStringLiteral("window.zoom(\"fit-window\")"), QStringLiteral("window.zoom(\"fit-height\")"),
                                   QStringLiteral("window.toolbar(true)"), QStringLiteral("window.load(\"\")")}));
    WaitShown(QStringLiteral("empty"));
    EXPECT_EQ(Evaluate(fView, QStringLiteral("document.getElementById('toolbar').hidden")).toBool(), false);
    EXPECT_EQ(fViewer->FilePath(), QString());
}

TEST_F(ViewersPdfTest, TwoViewersOfOneLibraryShowTheirOwnDocuments) {
    Make(QStringLiteral("pdf"));
    QWidget secondHost;
    secondHost.setGeometry(700, 0, 320, 240);
    secondHost.show();
    IFileViewer* made = nullptr;
    ViewerExport(QStringLiteral("pdf"))(&made, u"pdf", &secondHost);
    ASSERT_NE(made, nullptr);
    const TRef<IFileViewer> second = TRef<IFileViewer>::Adopt(made);
    auto* secondView = secondHost.findChild<QWebEngineView*>(QStringLiteral("WebView"));
    ASSERT_NE(secondView, nullptr);
    second->SetBounds(0, 0, 320, 240);
    fViewer->Open(WritePdf(fFolder, QStringLiteral("one.pdf"), {QStringLiteral("1")}));
    second->Open(WritePdf(fFolder, QStringLiteral("three.pdf"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_TRUE(WaitFor(secondView, QStringLiteral("document.body && document.body.dataset.pages || ''"), QStringLiteral("3")));
    WaitShown();
    ASSERT_TRUE(WaitFor(secondView, QStringLiteral("document.body && document.body.dataset.state || ''"), QStringLiteral("shown")));
    EXPECT_EQ(Evaluate(fView, QStringLiteral("document.body.dataset.pages")).toString(), QStringLiteral("1"));
    EXPECT_EQ(Evaluate(secondView, QStringLiteral("document.body.dataset.pages")).toString(), QStringLiteral("3"));
}

TEST_F(ViewersPdfTest, SearchesThroughThePage) {
    Make(QStringLiteral("pdf"));
    const QString path = WritePdf(fFolder, QStringLiteral("words.pdf"),
                                  {QStringLiteral("apple"), QStringLiteral("pear"), QStringLiteral("apple pie")});
    fViewer->Open(path);
    WaitShown();
    const TRef<IFileViewerText> text = PluginSupports<IFileViewerText>(fViewer.get());
    ASSERT_TRUE(text);
    const TRef<ITextFinder> finder = text->TextFinder();
    ASSERT_TRUE(finder);
    fRecorder.Scripts.clear();
    EXPECT_TRUE(finder->FindNext(QStringLiteral("apple")));
    EXPECT_TRUE(finder->FindNext(QStringLiteral("apple")));
    EXPECT_TRUE(finder->FindPrev(QStringLiteral("apple")));
    EXPECT_EQ(Sent(), QStringList({QStringLiteral("window.find(\"apple\", false, false)"), QStringLiteral("window.findNext()"),
                                   QStringLiteral("window.findPrevious()")}));
    ASSERT_TRUE(WaitFor(fView, QStringLiteral("document.body.dataset.found"), QStringLiteral("1,3")));
    EXPECT_EQ(finder->FindText(), QStringLiteral("apple"));
    // An empty text answers true and forgets the search: the next one is new again.
    EXPECT_TRUE(finder->FindNext(QString()));
    EXPECT_EQ(finder->FindText(), QString());
    fRecorder.Scripts.clear();
    finder->SetMatchCase(true);
    finder->SetWholeWord(true);
    EXPECT_TRUE(finder->FindNext(QStringLiteral("apple")));
    // A double quote and a back slash stay inside one script string.
    EXPECT_TRUE(finder->FindNext(QStringLiteral("say \"pie\" \\ ')")));
    EXPECT_EQ(Sent(), QStringList({QStringLiteral("window.find(\"apple\", true, true)"),
                                   QStringLiteral("window.find(\"say \\\"pie\\\" \\\\ ')\", true, true)")}));
    ASSERT_TRUE(WaitFor(fView, QStringLiteral("document.body.dataset.found"), QString()));
    // A new source drops the finder.
    fViewer->Open(WritePdf(fFolder, QStringLiteral("other.pdf"), {QStringLiteral("x")}));
    EXPECT_NE(text->TextFinder().get(), finder.get());
}

TEST_F(ViewersPdfTest, ServesOnlyItsPageFolderAndTheDocument) {
    Make(QStringLiteral("pdf"));
    const QString path = WritePdf(fFolder, QStringLiteral("a.pdf"), {QStringLiteral("a")});
    FileWith(fFolder, QStringLiteral("secret.txt"), "secret");
    fViewer->Open(path);
    WaitShown();
    const struct {
        const char* Address;
        const char* Answer;
    } cases[] = {
        {"quorvane-viewer://pdf/index.html", "200 text/html"},
        {"quorvane-viewer://pdf/build/pdf.js", "200 text/javascript"},
        {"quorvane-viewer://pdf/document/a.pdf", "200 application/pdf"},
        {"quorvane-viewer://pdf/document/secret.txt", "failed"},
        {"quorvane-viewer://pdf/%2E%2E/%2E%2E/quorvane.viewers.web.tests", "failed"},
        {"quorvane-viewer://pdf/build/%2E%2E%2F%2E%2E%2Fquorvane.viewer.pdf.so", "failed"},
        {"quorvane-viewer://pdf//etc/passwd", "failed"},
        {"quorvane-viewer://pdf/missing.js", "failed"},
        {"quorvane-viewer://doc/index.html", "failed"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Fetch(QString::fromLatin1(row.Address)), QString::fromLatin1(row.Answer)) << row.Address;
    // Any local file by its address is not served either.
    EXPECT_EQ(Fetch(QStringLiteral("quorvane-viewer://pdf") + QUrl::fromLocalFile(fFolder.filePath(QStringLiteral("secret.txt"))).path()),
              QStringLiteral("failed"));
}

TEST_F(ViewersPdfTest, ForwardsCtrlTabAndCtrlF4ToTheHostAndTakesTheDarkTheme) {
    Make(QStringLiteral("pdf"));
    PluginSupports<IFileViewerTheme>(fViewer.get())->SetTheme(QStringLiteral("Dark"));
    EXPECT_EQ(fPanel->palette().color(QPalette::Window), QColor(42, 44, 60));
    fViewer->Open(WritePdf(fFolder, QStringLiteral("k.pdf"), {QStringLiteral("k")}));
    WaitShown();
    EXPECT_TRUE(Evaluate(fView, QStringLiteral("document.documentElement.classList.contains('dark')")).toBool());
    EXPECT_EQ(Evaluate(fView, QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
              QStringLiteral("rgb(42, 44, 60)"));
    TKeyRecorder keys;
    fHost.installEventFilter(&keys);
    fHost.window()->activateWindow();
    fViewer->SetFocus();
    QWidget* proxy = fView->focusProxy();
    ASSERT_NE(proxy, nullptr);
    QTest::keyClick(proxy, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(proxy, Qt::Key_F4, Qt::ControlModifier);
    QTest::keyClick(proxy, Qt::Key_Tab);
    QTest::qWait(100);
    // Tab alone stays in the page.
    EXPECT_EQ(keys.Keys, QList<int>({int(Qt::Key_Tab) | int(Qt::ControlModifier), int(Qt::Key_F4) | int(Qt::ControlModifier)}));
}

TEST_F(ViewersDocTest, FitsASpreadAndResolvesItsModules) {
    Make(QStringLiteral("doc"));
    const QString folder = Environment().fAppDir + QStringLiteral("viewers/quorvane.viewer.doc/");
    const QString modules = folder + QStringLiteral("@docmentis/dist/src/ui/viewer/annotation/");
    QDir().mkpath(modules);
    QDir().mkpath(folder + QStringLiteral("lib"));
    const QList<QString> files{folder + QStringLiteral("m.wasm"), folder + QStringLiteral("lib/index.js"),
                               folder + QStringLiteral("y.js"), modules + QStringLiteral("utils.js"),
                               modules + QStringLiteral("render.js"), modules + QStringLiteral("propertyUtils.js")};
    for (const QString& file : files) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("export default 1;\n");
    }
    fViewer->Open(WritePdf(fFolder, QStringLiteral("spread.pdf"), {QStringLiteral("l"), QStringLiteral("r")}));
    WaitShown();
    EXPECT_EQ(Sent().value(0), QStringLiteral("window.init(\"quorvane-viewer://doc/document/spread.pdf\", \"fit-spread\", false)"));
    EXPECT_TRUE(Evaluate(fView, QStringLiteral("document.getElementById('pages').classList.contains('spread')")).toBool());
    fRecorder.Scripts.clear();
    fControl->FitToWindow();
    EXPECT_EQ(Sent(), QStringList({QStringLiteral("window.zoom(\"fit-window\")")}));
    EXPECT_EQ(fControl->Zoom(), 1);
    EXPECT_FALSE(PluginSupports<IFileViewerText>(fViewer.get())->TextFinder());
    const struct {
        const char* Address;
        const char* Answer;
    } cases[] = {
        {"m.wasm", "200 application/wasm"},
        {"lib", "200 text/javascript"},
        {"y", "200 text/javascript"},
        {"any/where/dist/src/ui/viewer/utils", "200 text/javascript"},
        {"x/dist/src/ui/viewer/render", "200 text/javascript"},
        {"dist/src/ui/viewer/propertyUtils", "200 text/javascript"},
        {"dist/src/ui/viewer/other", "failed"},
        {"%2E%2E/quorvane.viewer.pdf.so", "failed"},
        {"%2E%2E/quorvane.viewer.pdf/index", "failed"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Fetch(QStringLiteral("quorvane-viewer://doc/") + QString::fromLatin1(row.Address)), QString::fromLatin1(row.Answer))
            << row.Address;
    for (const QString& file : files) QFile::remove(file);
}

} // namespace

#include "ViewersWebTests.moc"

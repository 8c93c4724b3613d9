// The desktop client. Started with "-ide" while another "-ide" instance of this program runs, it
// hands "ide.start" to that instance's main windows and ends; otherwise it sets up the style, lets
// the application UI manager log in and open the first main window, and runs the loop until the
// last main window closes. Exit code 1 when the start-up raised (after its warning box), else 0.
// An exception that reaches the event loop is reported and the program goes on; a fatal signal
// leaves its cause and a backtrace in the log.
#include "desktop/shell/Calvenor.AppInstances.h"
#include "desktop/shell/Calvenor.Application.h"
#include "desktop/shell/Calvenor.MainWindow.h"

#include "desktop/ui/documents/UI.FileViewerSchemes.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Client/v8/v8.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.SysUtils.h"
#include "Communication/Socket.ClientConnection.h"
#include "Communication/Socket.ResponseWait.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QProgressDialog>

#include <cfenv>
#include <memory>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first.
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

// Hands "ide.start" to the main windows of the running "-ide" instance and brings its first window
// to the front; true when there is one.
bool HandOver() {
    QList<TAppInstance> windows;
    if (TAppInstances::CheckInstance(Environment().fApplicationFileName, windows)) return false;
    for (const TAppInstance& window : windows)
        if (!TAppInstances::SendString(window.Socket, SMessageIDEStart, QStringLiteral("ide.start")))
            Log()->LogError(QStringLiteral("The instance %1 did not take the hand-over.").arg(window.Pid));
    // The first window comes to the front: its own process raises it, as only the owner of a
    // window may.
    if (!windows.isEmpty()) TAppInstances::SendString(windows.first().Socket, SMessageSwitchTo, QString());
    return true;
}

// A request of the window's thread that has not been answered after a second shows a busy box with
// Cancel, which gives the request up; the window keeps answering meanwhile, also while a login
// without a time-out waits as long as the server takes.
void ShowServerWaits() {
    static QPointer<QProgressDialog> box;
    SetResponseWaitHooks(
        {[](int64_t AWaited) {
             if (AWaited < 1000) return;
             if (!box) {
                 box = new QProgressDialog(QStringLiteral("Waiting for the server to answer..."),
                                           QStringLiteral("Cancel"), 0, 0);
                 box->setWindowTitle(QStringLiteral("Waiting for the Server"));
                 box->setWindowModality(Qt::ApplicationModal);
                 box->setMinimumDuration(0);
                 box->show();
                 box->raise();
                 box->activateWindow();
             }
             QApplication::processEvents(QEventLoop::AllEvents, 50);
             if (!box->wasCanceled()) return;
             delete box;
             Log()->LogError(QStringLiteral("A request was given up: the server did not answer for %1 s").arg(AWaited / 1000));
             throw Exception(QStringLiteral("The server did not answer."));
         },
         [] { delete box; }});
}

} // namespace

int main(int argc, char* argv[]) {
    fedisableexcept(FE_ALL_EXCEPT);
    RegisterFileViewerSchemes();
    TCalvenorApplication application(argc, argv);
    TMainThread::SetMainThread();
    // Each user's desktop logs into that user's own state folder: the program's folder may be shared
    // or not writable.
    Environment().fLogDir = TYREnvironment::UserStateDir();
    QDir().mkpath(Environment().fLogDir);
    InitLog();
    LogFatalSignals();
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    LogStart(QStringLiteral(QUORVANE_VERSION), arguments);
    try {
        if (HasSwitch(arguments, u"ide") && HandOver()) return 0;
    } catch (const std::exception& e) {
        Log()->LogError(QString::fromUtf8(e.what()));
    }

    // The script engine starts while the style is set up, the login runs and the window is built;
    // the window's first script waits for it. The login's TLS context takes the trusted
    // certificates read meanwhile, once the engine's start is over: the engine reads its own
    // there when NODE_EXTRA_CA_CERTS names a file, and two readings at once hold each other up in
    // OpenSSL's locks. A chain to check before then reads them itself.
    // The scripts of every start are compiled once; later starts take their code from the cache.
    Tv8Engine::SetCodeCacheFolder(Environment().fCacheRootDirDefault + QStringLiteral("Quorvane/CodeCache/"));
    TSocketClientConnection::PrepareTrustedCertificates();
    Tv8Engine::StartProcessEarly([] { TSocketClientConnection::ReadTrustedCertificatesAhead(); });
    SetApplicationDefaults();
    ShowServerWaits();
    int code = 0;
    std::unique_ptr<TApplicationUIManager> manager;
    try {
        if (HasSwitch(arguments, u"layout")) {
            SetUpStyleDefault();
        } else {
            // The saved style decides; only "Auto" asks the desktop portal, which can take its
            // whole time-out where there is none.
            TStyleUtils::InitTheme();
            if (TStyleUtils::IsThemeSystem) {
                TStyleUtils::InitIsSystemDarkModeEnabled();
                TStyleUtils::InitTheme();
            }
            SetUpStyle();
        }
        manager = std::make_unique<TApplicationUIManager>(&application, arguments);
        if (manager->NewMainWindow(manager->_Debug)) {
            // The script engine's start reset the signals' actions.
            LogFatalSignals();
            QApplication::exec();
        }
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Exception*>(&e);
        const QString text = own ? own->Message() : QString::fromUtf8(e.what());
        Log()->LogError(text);
        ShowMessage(text, {UIResources::Text(UIResources::TUIText::OK)}, IDI_WARNING, 0, QString());
        code = 1;
    }
    gApplicationUIManager = nullptr;
    gMainWindowManager = nullptr;
    // The windows that are still open go before the manager and the client library.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<TMainWindow*>(window)) delete window;
    manager.reset();
    Tv8Engine::WaitForProcessStart();
    return code;
}

// The desktop client's one application UI manager.
#include "desktop/shell/Calvenor.Application.h"

#include "desktop/shell/Calvenor.MainWindow.Messages.h"
#include "desktop/shell/UI.Splash.h"

#include "desktop/ui/framework/UI.Launcher.h"
#include "desktop/ui/framework/UI.Login.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/script/Client.h"
#include "Client/session/Session.LoginTokens.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.LoginTokens.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.ProcessCommunication.h"
#include "Common/Common.Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QMetaEnum>
#include <QThread>
#include <QTimer>
#include <QToolTip>

#include <csignal>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Sets up the client from its command line, opens and logs in main windows, starts further
// instances, and brings stray exceptions and fatal signals into the log. The manager's constructor
// gathers server, user and password from the switches and a launcher token file; NewMainWindow
// tries these, then the remembered login, then the login dialog. The login it used stays in the
// same fields, from which LaunchWith builds the arguments of a new process. Exceptions caught in
// event delivery pass from NotifyCaught to ReportCaughtException, which writes to the log first
// and to a window's message list second.
TApplicationUIManager* gApplicationUIManager = nullptr;

namespace {

constexpr int SSplashDelay = 500;
constexpr int SSplashDelayWithoutDownload = 1000;

bool IsSwitch(const QString& AArgument) {
    // A lone "-" is no switch, as it has no name.
    return AArgument.size() > 1 && (AArgument.startsWith(u'-') || AArgument.startsWith(u'/'));
}

// The first parameter that is the switch: its value is the next parameter ("host" takes it only
// when it is no switch itself); a switch without one is present with an empty value.
bool FindSwitch(const QStringList& AArguments, QStringView AName, QString* AValue = nullptr) {
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        const QString& argument = AArguments[i];
        // Exactly one lead character is dropped and case is ignored: "-Host" and "/host" both
        // match "host", "--host" does not.
        if (!IsSwitch(argument) || QStringView(argument).mid(1).compare(AName, Qt::CaseInsensitive) != 0)
            continue;
        if (AValue) {
            AValue->clear();
            const bool host = AName.compare(u"host", Qt::CaseInsensitive) == 0;
            // With "-host -ide" the value stays empty, whereas "-app -ide" yields "-ide". The
            // search does not skip values, so "ide" is found in both.
            if (i + 1 < AArguments.size() && !(host && IsSwitch(AArguments[i + 1])))
                *AValue = AArguments[i + 1];
        }
        return true;
    }
    return false;
}

QString SwitchValue(const QStringList& AArguments, QStringView AName) {
    QString value;
    FindSwitch(AArguments, AName, &value);
    return value;
}

TSettings* LoginSettings() {
    return Settings()->GetSettings(QStringLiteral("Login"));
}

// A launcher token file the manager may read: a regular file of this user that neither group
// nor others may touch.
bool OwnPrivateFile(const QString& APath) {
    struct stat info {};
    // lstat makes a symbolic link fail the regular-file test. The mask 077 covers the rights of
    // group and others: 0600 and 0400 pass, 0640 does not.
    return lstat(QFile::encodeName(APath).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

QString ProgramOfProcess(int64_t APid) {
    // The result is empty when the link cannot be read, for instance because the process has
    // ended; ReadLauncherTokenFile skips such an entry.
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(APid));
}

// The log gets the text before the box appears. An EBaseError is shown as a warning, anything else
// as an error.
void ShowError(const std::exception& AError) {
    const auto* base = dynamic_cast<const EBaseError*>(&AError);
    const auto* own = dynamic_cast<const Exception*>(&AError);
    const QString text = own ? own->Message() : QString::fromUtf8(AError.what());
    Log()->LogError(text);
    ShowMessage(text, {UIResources::Text(UIResources::TUIText::OK)}, base ? IDI_WARNING : IDI_ERROR, 0,
                QString());
}

// Shows a hint for 5000 ms, whatever the widget asks.
class THintDuration : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application, the filter sees the events of its objects before they do.
    // Returning true keeps the widget from showing the hint a second time; a widget without hint
    // text gets the event itself and can still answer it in its own way.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        if (AEvent->type() != QEvent::ToolTip) return false;
        auto* widget = qobject_cast<QWidget*>(AWatched);
        if (!widget || widget->toolTip().isEmpty()) return false;
        const auto* help = static_cast<QHelpEvent*>(AEvent);
        QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), 5000);
        return true;
    }
};

// The place of an event's delivery: "the event " its type " to " the receiver's class and name.
QString EventPlace(QObject* AReceiver, QEvent* AEvent) {
    // valueToKey returns null for a type the enum does not name, such as a registered user event;
    // the number is printed then.
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(AEvent ? AEvent->type() : QEvent::None);
    QString place = QStringLiteral("the event %1 to %2")
                        .arg(type ? QString::fromLatin1(type) : QString::number(AEvent ? int(AEvent->type()) : 0),
                             AReceiver ? QString::fromLatin1(AReceiver->metaObject()->className())
                                       : QStringLiteral("nothing"));
    if (AReceiver && !AReceiver->objectName().isEmpty()) place += QStringLiteral(" \"%1\"").arg(AReceiver->objectName());
    return place;
}

// The label of the app a message box of the main window speaks for: the active page's app, else
// the start app; empty without either.
QString AppLabelOf(const TMainWindow* AWindow) {
    if (!AWindow) return {};
    TApplication* app = AWindow->MainViewHost() ? AWindow->MainViewHost()->ActiveApplication() : nullptr;
    // The manager is looked up only when no page's app is active; otherwise it stays null and the
    // root below cannot replace that app.
    TUIManager* manager = !app && AWindow->yrClient() ? AWindow->yrClient()->GetUIManager() : nullptr;
    if (TUINavigationNode* root = manager ? manager->Navigation()->RootIfCreated() : nullptr) app = root->App();
    return app ? app->GetLabel() : QString();
}

// What the fatal-signal handler needs, set before it is installed: the log file's name and the
// actions it hands on to.
constexpr int SFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Fixed storage, because the handler must not allocate to build the name.
char SFatalLogFile[4096];
// Entry i belongs to SFatalSignals[i], so both arrays must keep the same order and size.
struct sigaction SFatalPrevious[std::size(SFatalSignals)];
// Set by the first fatal signal and not cleared again, so a process writes at most one report.
volatile sig_atomic_t SFatalRunning = 0;

// Uses nothing but strlen and write, so that it can run inside a signal handler; on an error it
// gives up, as nothing there could deal with it.
void WriteText(int fd, const char* text) {
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0) return;
        text += written;
        left -= size_t(written);
    }
}

// The digits of the value in the base, without allocating.
void WriteNumber(int fd, uintptr_t value, unsigned base) {
    // Room for the 20 decimal digits of the largest 64-bit value and the closing zero. Division
    // yields the last digit first, so the buffer fills from its end: 139 in base 16 puts down "b",
    // then "8", and prints "8b".
    char digits[24];
    size_t at = sizeof digits;
    digits[--at] = '\0';
    do {
        digits[--at] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && at > 0);
    WriteText(fd, digits + at);
}

// Appends the signal, the fault's address, the pid and a backtrace to the log file, then puts the
// previous action back and lets the signal strike again under it. Only calls that suit a signal
// handler belong in here: no Qt, no allocation, no logging class.
void OnFatalSignal(int signal, siginfo_t* info, void* /*context*/) {
    size_t index = 0;
    while (index < std::size(SFatalSignals) && SFatalSignals[index] != signal) ++index;
    // A second fault while writing goes straight to the previous action.
    if (!SFatalRunning) {
        SFatalRunning = 1;
        // The log is opened afresh by name, since the log object cannot be used here; O_APPEND
        // puts the report behind the lines already written.
        const int fd = ::open(SFatalLogFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            WriteText(fd, "FATAL: the program ended on signal ");
            WriteNumber(fd, uintptr_t(signal), 10);
            WriteText(fd, " (");
            // sigdescr_np gives a fixed, untranslated text, or null for a number it does not know.
            WriteText(fd, sigdescr_np(signal) ? sigdescr_np(signal) : "unknown");
            WriteText(fd, ")");
            // Only a fault the kernel raised has an address; a sent signal carries its sender there.
            if (info && info->si_code > 0 && signal != SIGABRT) {
                WriteText(fd, " at address 0x");
                WriteNumber(fd, reinterpret_cast<uintptr_t>(info->si_addr), 16);
            }
            WriteText(fd, ", pid ");
            WriteNumber(fd, uintptr_t(getpid()), 10);
            WriteText(fd, "; backtrace:\n");
            void* frames[64];
            const int count = backtrace(frames, int(std::size(frames)));
            // This variant writes straight to the descriptor, whereas backtrace_symbols would
            // allocate its result.
            backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }
    // The previous action (the default one, or a sanitizer's report) runs when the signal comes
    // again on return; a signal raised by the program itself is raised anew.
    if (index < std::size(SFatalSignals)) sigaction(signal, &SFatalPrevious[index], nullptr);
    // The signal is blocked while its handler runs, so this raise takes effect on return, under
    // the action just restored. A fault from the kernel needs none: returning repeats the faulting
    // instruction.
    if (!info || info->si_code <= 0) raise(signal);
}

} // namespace

void LogFatalSignals() {
    // Only a TLog has a file name to pass on; with another kind of log no handler is installed.
    auto* log = dynamic_cast<TLog*>(Log());
    if (!log) return;
    const QByteArray file = QFile::encodeName(log->FileName());
    // The closing zero needs a place too: a path of 4095 bytes fits, and with one of 4096 no
    // handler is installed.
    if (size_t(file.size()) >= sizeof SFatalLogFile) return;
    std::memcpy(SFatalLogFile, file.constData(), size_t(file.size()) + 1);
    // The handler can create the file but not its folder, so the folder has to exist beforehand.
    QDir().mkpath(QFileInfo(log->FileName()).path());
    // The first backtrace loads the unwinder, which the handler must not do.
    void* warm[4];
    backtrace(warm, 4);
    struct sigaction action {};
    action.sa_sigaction = &OnFatalSignal;
    // SA_SIGINFO selects the three-argument handler that gets the fault's address; SA_ONSTACK uses
    // a thread's alternate stack where one is set, which matters when the normal stack is used up.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Once more after the script engine's start, which sets every signal's action back to the
    // default: the action handed on stays the one found the first time it was not ours.
    for (size_t i = 0; i < std::size(SFatalSignals); ++i) {
        struct sigaction current {};
        sigaction(SFatalSignals[i], nullptr, &current);
        // Storing our own handler as the previous action would make OnFatalSignal hand the signal
        // back to itself without end.
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &OnFatalSignal) continue;
        sigaction(SFatalSignals[i], &action, &SFatalPrevious[i]);
    }
}

TCalvenorApplication::TCalvenorApplication(int& AArgc, char** AArgv) : QApplication(AArgc, AArgv) {}

// Events delivered by the application pass through this override, which makes it the place to stop
// an exception before it unwinds through Qt's event loop.
bool TCalvenorApplication::notify(QObject* AReceiver, QEvent* AEvent) {
    return NotifyCaught(*this, AReceiver, AEvent);
}

bool NotifyCaught(QApplication& AApplication, QObject* AReceiver, QEvent* AEvent) noexcept {
    try {
        // The qualified name bypasses the virtual call, which would land in
        // TCalvenorApplication::notify and come back here endlessly.
        return AApplication.QApplication::notify(AReceiver, AEvent);
    } catch (...) {
        ReportCaughtException(EventPlace(AReceiver, AEvent), AReceiver, std::current_exception());
        return false;
    }
}

QString CaughtExceptionText(const std::exception_ptr& AError) {
    try {
        // Rethrowing is how the type behind the pointer is found. The Exception branch stays ahead
        // of the std::exception one, so that Message() is used where there is one. AError must not
        // be null.
        std::rethrow_exception(AError);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an exception of unknown type");
    }
}

// Searches from near to far: the object and its parents, then the active window and its parents,
// which leads from a dialog to its main window, and last the first registered window. A null
// AObject just skips the first search.
TMainWindow* MainWindowOf(QObject* AObject) {
    for (QObject* object = AObject; object; object = object->parent())
        if (auto* window = qobject_cast<TMainWindow*>(object)) return window;
    for (QWidget* widget = QApplication::activeWindow(); widget; widget = widget->parentWidget())
        if (auto* window = qobject_cast<TMainWindow*>(widget)) return window;
    if (gApplicationUIManager && !gApplicationUIManager->Forms().empty())
        return gApplicationUIManager->Forms().front();
    return nullptr;
}

void ReportCaughtException(const QString& APlace, QObject* AReceiver, const std::exception_ptr& AError) noexcept {
    try {
        try {
            // An EAbort is a silent stop and leaves here neither logged nor shown.
            std::rethrow_exception(AError);
        } catch (const EAbort&) {
            return;
        } catch (...) { // NOLINT(bugprone-empty-catch): every other kind is reported below
        }
        const QString text = CaughtExceptionText(AError);
        Log()->LogError(QStringLiteral("Caught an exception in %1: %2").arg(APlace, text));
        // The function may run later, so it copies the text and watches the receiver through a
        // QPointer. The flag tells a receiver destroyed in the meantime, whose error stays in the
        // log only, from one that was null from the start, for which MainWindowOf picks a window.
        const auto addRow = [text, receiver = QPointer<QObject>(AReceiver), had = AReceiver != nullptr] {
            if (had && !receiver) return;
            if (TMainWindow* window = MainWindowOf(receiver.data()); window && window->Messages())
                window->Messages()->AddError(text);
        };
        // Widgets may be touched on the GUI thread only, so another thread queues the row.
        if (QThread::currentThread() == qApp->thread())
            addRow();
        else
            TMainThread::Queue([addRow] {
                // The queued call runs after the outer try has been left and needs a guard of its
                // own.
                try {
                    addRow();
                } catch (...) { // NOLINT(bugprone-empty-catch): the log holds the error already
                }
            });
    } catch (...) { // NOLINT(bugprone-empty-catch): a report that fails itself must not end the program
    }
}

bool HasSwitch(const QStringList& AArguments, QStringView AName) {
    return FindSwitch(AArguments, AName);
}

void SetApplicationDefaults() {
    // The static pointer keeps a second call from installing another filter; the font is set on
    // each call.
    static THintDuration* hints = nullptr;
    if (!hints) {
        hints = new THintDuration(qApp);
        qApp->installEventFilter(hints);
    }
    QFont font = QApplication::font();
    font.setPointSize(10);
    QApplication::setFont(font);
}

// The order of reading decides who wins: a valid -logintoken replaces -user and -password, and a
// launcher token file with a matching process is read last and replaces those in turn.
TApplicationUIManager::TApplicationUIManager(QApplication* AApplication, const QStringList& AArguments)
    : _Application(AApplication), fArguments(AArguments), fProgram(Environment().fApplicationFileName) {
    gApplicationUIManager = this;
    gMainWindowManager = this;
    if (_Application) {
        _Application->setObjectName(QStringLiteral("QuorvaneCalvenor"));
        // The last main window ends the program, not the last window (a splash or a dialog).
        _Application->setQuitOnLastWindowClosed(false);
    }
    // A message box speaks for the app its main window shows.
    SetMessageTitleSource([] {
        // Looked up anew for each request, so the title follows the window that is active at that
        // moment.
        const QString label = AppLabelOf(MainWindowOf(nullptr));
        return label.isEmpty() ? QApplication::applicationDisplayName() : label;
    });
    _NotificationCenter = std::make_unique<TNotificationCenter>();
    // Set ahead of PlatformInitialize, so that an activation reported during that call already
    // finds its receiver.
    _NotificationCenter->OnToastActivated(
        [this](const QString& AId, const QString& AArgs) { _OnToastActivated(AId, AArgs); });
    _NotificationCenter->PlatformInitialize(QStringLiteral("Quorvane"));

    QString value;
    if (FindSwitch(fArguments, u"host", &value)) ReadHost(value);
    if (FindSwitch(fArguments, u"user", &value)) _User = value;
    if (FindSwitch(fArguments, u"password", &value)) _Password = value;
    if (FindSwitch(fArguments, u"logintoken", &value)) {
        _LoginTokenGiven = true;
        const QString token = ReceiveLoginToken(value);
        QString user;
        // Starts as the -password value; the members take over user and password together only
        // when the token is accepted.
        QString password = _Password;
        if (LoginOfToken(token, user, password, CommandLineTokenValidity)) {
            _User = user;
            _Password = password;
        } else if (!user.isEmpty()) {
            _User = user; // the name followed by " has a stale token"
        }
        password.fill(u'\0');
    }
    _IsIDE = HasSwitch(fArguments, u"ide");
    _IsLayoutDesigner = HasSwitch(fArguments, u"layout");
    _Debug = HasSwitch(fArguments, u"debug");
    _App = SwitchValue(fArguments, u"app");
    if (_Debug || _IsIDE) QDir().mkpath(Environment().fDebuggerDataDir);
    _LoginTokenFile = SwitchValue(fArguments, u"logintokenfile");
    ReadLauncherTokenFile();
}

TApplicationUIManager::~TApplicationUIManager() {
    DiscardSplash();
    SetMessageTitleSource({});
    // Each global is cleared only while it still points here, so the end of an older manager does
    // not unset a newer one.
    if (gApplicationUIManager == this) gApplicationUIManager = nullptr;
    if (gMainWindowManager == this) gMainWindowManager = nullptr;
}

// "srv:8080" sets server and port, "srv" leaves the port as it was, and "srv:x" sets the server
// only. A value with two or more colons changes nothing.
void TApplicationUIManager::ReadHost(const QString& AValue) {
    const QStringList parts = AValue.split(u':');
    if (parts.size() == 1) {
        _Server = parts[0];
    } else if (parts.size() == 2) {
        _Server = parts[0];
        bool number = false;
        const int port = parts[1].toInt(&number);
        if (number) _Port = port;
    }
}

// Takes over the file's login only while one of the processes it lists still runs one of the
// programs it lists, which ties the file to a living launcher. Without such a process the fields
// keep the values of the switches.
void TApplicationUIManager::ReadLauncherTokenFile() {
    if (_LoginTokenFile.isEmpty() || !QFile::exists(_LoginTokenFile)) return;
    if (!OwnPrivateFile(_LoginTokenFile)) {
        Log()->LogError(
            QStringLiteral("The launcher token file %1 is ignored: it must be readable by its owner only.")
                .arg(_LoginTokenFile));
        return;
    }
    try {
        const QStringList pids =
            ReadLauncherTokenData(_LoginTokenFile, QStringLiteral("VSCodePIDs"), QString()).split(u';');
        const QStringList modules =
            ReadLauncherTokenData(_LoginTokenFile, QStringLiteral("VSCodeModules"), QString()).split(u';');
        for (const QString& entry : pids) {
            bool number = false;
            const qint64 pid = entry.trimmed().toLongLong(&number);
            // In a list such as "abc;0;4711" only 4711 gets past this line.
            if (!number || pid <= 0) continue;
            const QString program = ProgramOfProcess(pid);
            if (program.isEmpty()) continue;
            // The whole path has to match, apart from case; empty entries, which splitting an
            // empty list also yields, do not count.
            const bool matches = std::any_of(modules.begin(), modules.end(), [&](const QString& AModule) {
                return !AModule.isEmpty() && AModule.compare(program, Qt::CaseInsensitive) == 0;
            });
            if (!matches) continue;
            _Server = ReadLauncherTokenData(_LoginTokenFile, QStringLiteral("Host"), _Server);
            bool numeric = false;
            const int port =
                ReadLauncherTokenData(_LoginTokenFile, QStringLiteral("Port"), QString()).toInt(&numeric);
            if (numeric) _Port = port;
            _User = ReadLauncherTokenData(_LoginTokenFile, QStringLiteral("User"), _User);
            _Password = ReadLauncherTokenData(_LoginTokenFile, QStringLiteral("Password"), _Password);
            // The first process that matches decides; the rest are not looked at.
            return;
        }
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a file that does not decrypt is ignored
    }
}

void TApplicationUIManager::DiscardSplash() {
    // The member is emptied before the delete, so a repeated call deletes null, which does
    // nothing.
    delete std::exchange(fSplash, nullptr);
}

// Takes the splash out of the member at once, so that neither DiscardSplash nor a later window
// touches one already on its way out. As the timer's context is the splash itself, the call lapses
// if the splash is destroyed earlier.
void TApplicationUIManager::CloseSplashLater(int AMilliseconds) {
    if (!fSplash) return;
    TSplash* splash = std::exchange(fSplash, nullptr);
    QTimer::singleShot(AMilliseconds, splash, [splash] {
        splash->hide();
        splash->deleteLater();
    });
}

// Returns a logged-in, initialized window that is already in _Forms, or null after a cancelled
// dialog or an error, with the window deleted. A failed automatic login is no end: its error is
// shown and the dialog opens.
TMainWindow* TApplicationUIManager::NewMainWindow(bool ADebug) {
    TSettings* login = LoginSettings();
    ForgetOlderRememberedLogin(login);
    const bool rememberMe = V2Bool(login->ValueDefault(QStringLiteral("server.rememberme"), false), false);
    // A token the server issued: its user, and itself in the password's place.
    const QString remembered = V2Str(login->ValueDefault(QStringLiteral("server.logintoken"), QString()));
    QString rememberedUser;
    IsIssuedLoginToken(remembered, &rememberedUser);
    const QString rememberedHost =
        V2Str(login->ValueDefault(QStringLiteral("server.host"), QStringLiteral("localhost")));
    const int32_t rememberedPort =
        V2Int(login->ValueDefault(QStringLiteral("server.port"), DefaultPort), DefaultPort);
    int splashDelay = SSplashDelay;

    // The splash is for a start from the remembered login alone; a server, user, password, token
    // file or app given at the start rules it out.
    if (rememberMe && !remembered.isEmpty() && _Server.isEmpty() && _User.isEmpty() && _Password.isEmpty() &&
        _LoginTokenFile.isEmpty() && _App.isEmpty() && !rememberedHost.isEmpty()) {
        fSplash = new TSplash(true);
        fSplash->SetServer(rememberedHost);
        fSplash->SetPort(rememberedPort);
        fSplash->SetUserName(rememberedUser);
        fSplash->show();
        // Paints at once, since the work below runs before control returns to the event loop.
        fSplash->repaint();
    }

    auto* window = new TYRMainWindow();
    bool attempted = false;
    try {
        QString server;
        int32_t port = 0;
        QString user;
        QString password;
        // With host and user but no password, attempted becomes true, the login below is skipped,
        // and the dialog opens with server, port and user filled in.
        if (!_Server.isEmpty() && _Port != 0 && !_User.isEmpty()) {
            attempted = true;
            server = _Server;
            port = _Port;
            user = _User;
            password = _Password;
        } else if (rememberMe && !remembered.isEmpty() && _LoginTokenFile.isEmpty()) {
            attempted = true;
            server = rememberedHost;
            port = rememberedPort;
            // Without a user name from the token, user and password stay empty and no automatic
            // login is tried.
            if (!rememberedUser.isEmpty()) {
                user = rememberedUser;
                password = remembered;
            }
        }
        bool loggedIn = false;
        if (!server.isEmpty() && !user.isEmpty() && !password.isEmpty()) {
            _Server = server;
            _Port = port;
            _User = user;
            _Password = password;
            try {
                loggedIn = window->yrClient()->Login(QStringLiteral("%1:%2").arg(server).arg(port), user,
                                                     password, TLoginDlg::ApplicationType, true);
                // The remembered token stays; any other login is remembered with a token of its own.
                if (loggedIn && rememberMe && password != remembered)
                    login->SetValue(QStringLiteral("server.logintoken"),
                                    RememberedLoginToken(*window->yrClient(), QString()));
                // After DownloadApps the splash stays 500 ms beyond the window's start, otherwise
                // 1000 ms.
                if (loggedIn && window->yrClient()->GetIsDeveloperMode() && fSplash)
                    fSplash->DownloadApps(window->yrClient());
                else
                    splashDelay = SSplashDelayWithoutDownload;
            } catch (const std::exception& e) {
                // The login may have succeeded before storing the token or the download threw;
                // setting the flag back sends this case to the dialog too.
                loggedIn = false;
                ShowError(e);
            }
        }
        password.fill(u'\0');
        // Before the start apps run, whose errors follow it in the log.
        const auto logLogin = [this] {
            Log()->Log(QStringLiteral("Logged in to %1:%2 as %3.").arg(_Server).arg(_Port).arg(_User));
        };
        if (loggedIn) {
            logLogin();
            window->yrClient()->SetIsIDEMode(_IsIDE);
            // Listed before Initialize, so that MainWindowOf can find the window when something
            // fails while its start apps run.
            _Forms.push_back(window);
            window->Initialize(ADebug);
        } else {
            // Hidden, not deleted: CloseSplashLater or DiscardSplash still disposes of it.
            if (fSplash) fSplash->hide();
            TLoginDlg dialog(window->yrClient(), true);
            if (attempted) {
                dialog.SetServer(_Server);
                dialog.SetPort(_Port);
                dialog.SetUserName(_User);
            }
            if (dialog.exec() != QDialog::Accepted) {
                DiscardSplash();
                // The window is not in _Forms yet, so it can be deleted directly.
                delete window;
                return nullptr;
            }
            _Server = dialog.Server().trimmed();
            _Port = dialog.Port();
            _User = dialog.UserName();
            _Password = dialog.Password();
            if (!_LoginTokenFile.isEmpty()) {
                WriteLauncherTokenData(_LoginTokenFile, QStringLiteral("Host"), _Server);
                WriteLauncherTokenData(_LoginTokenFile, QStringLiteral("Port"), QString::number(_Port));
                WriteLauncherTokenData(_LoginTokenFile, QStringLiteral("User"), _User);
                // No password goes into the file: a token the server issues for the launcher's login.
                WriteLauncherTokenData(_LoginTokenFile, QStringLiteral("Password"), LauncherToken(*window->yrClient()));
            }
            logLogin();
            _Forms.push_back(window);
            window->yrClient()->SetIsIDEMode(_IsIDE);
            window->Initialize(ADebug);
        }
    } catch (const std::exception& e) {
        ShowError(e);
        DiscardSplash();
        // Comes before the delete, so that _Forms does not keep a dangling pointer; for a window
        // not yet listed it does nothing.
        RemoveMainWindow(window);
        delete window;
        return nullptr;
    }
    CloseSplashLater(splashDelay);
    return window;
}

void TApplicationUIManager::LaunchNewInstance(bool ADebug) {
    QStringList arguments;
    if (ADebug) arguments << QStringLiteral("-debug");
    if (!_App.isEmpty()) arguments << QStringLiteral("-app") << _App;
    LaunchWith(arguments);
}

void TApplicationUIManager::LaunchIDE(bool AStartDebugger) {
    QStringList arguments{QStringLiteral("-ide")};
    if (AStartDebugger) arguments << QStringLiteral("-startdebugger");
    LaunchWith(arguments);
}

// Uses the server, port, user and password of the last login, so one must have taken place. The
// token stays off the command line, which other processes can read; the arguments only name the
// descriptor, which the new process resolves through its -logintoken switch.
void TApplicationUIManager::LaunchWith(const QStringList& AArguments) {
    // The token in a memory file that the new process reads from descriptor 3 and closes.
    const QByteArray token = EncodeLoginToken(_User, _Password).toUtf8();
    QStringList arguments{QStringLiteral("-host"), QStringLiteral("%1:%2").arg(_Server).arg(_Port),
                          QStringLiteral("-logintoken"),
                          QStringLiteral("fd:%1").arg(UILauncher::SSecretDescriptor)};
    UILauncher::StartProgram(fProgram, arguments + AArguments, token);
}

// Only takes the window off the list; deleting it is left to the caller. The zero timer makes quit
// run from the event loop, after the caller has finished with the window.
void TApplicationUIManager::RemoveMainWindow(TMainWindow* AWindow) {
    const auto it = std::find(_Forms.begin(), _Forms.end(), AWindow);
    if (it == _Forms.end()) return;
    _Forms.erase(it);
    // The first window that remains takes over the main window's role; the last one ends the loop.
    if (_Forms.empty() && _Application) QTimer::singleShot(0, _Application, &QCoreApplication::quit);
}

void TApplicationUIManager::OnToastActivated(QObject* AOwner, TToastActivatedEvent AHandler) {
    _ToastActivatedEvents.emplace_back(AOwner, AHandler);
    // The first handler to register gets the activations that came before it. The list is emptied
    // before the calls, so a handler that registers another one does not replay them.
    for (const ToastNotification& pending : std::exchange(_LaunchToastNotifications, {}))
        AHandler(pending.appUserModelId, pending.Arguments);
}

void TApplicationUIManager::RemoveToastActivated(QObject* AOwner) {
    // The owner is only a key here. Delivery does not test whether it still lives, so an owner has
    // to remove itself before it is destroyed.
    std::erase_if(_ToastActivatedEvents, [&](const auto& AEntry) { return AEntry.first == AOwner; });
}

void TApplicationUIManager::_OnToastActivated(const QString& AAppUserModelId, const QString& AArguments) {
    if (_ToastActivatedEvents.empty()) {
        // Without a handler the activation is kept for OnToastActivated to deliver.
        _LaunchToastNotifications.push_back({AAppUserModelId, AArguments});
        return;
    }
    // A handler may remove itself while it runs.
    const auto handlers = _ToastActivatedEvents;
    for (const auto& [owner, handler] : handlers)
        handler(AAppUserModelId, AArguments);
}

// Changes what LaunchWith and LauncherToken pass on from now on; sessions already open are not
// touched.
void TApplicationUIManager::SetPassword(const QString& APassword) {
    _Password = APassword;
}

QString TApplicationUIManager::LauncherToken(TYRClient& AClient) const {
    // A password that is itself an issued token is passed on as it is, without asking the server
    // for another.
    if (IsIssuedLoginToken(_Password)) return _Password;
    try {
        return IssueLoginToken(AClient.Session()->Server(), LauncherLoginTokenValidity, QStringLiteral("launcher"));
    } catch (const std::exception& e) {
        // The failure is shown but does not undo the login: NewMainWindow goes on and writes an
        // empty password into the file.
        ShowError(e);
        return {};
    }
}

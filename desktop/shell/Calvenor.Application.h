// The desktop client's one application UI manager: it reads the connection and mode switches of
// the command line, logs in each new main window (command-line credentials, a launcher token file,
// the remembered login or the login dialog), keeps the open main windows, starts further
// instances of the program and holds toast activations until a window takes them. The program
// body makes exactly one and keeps it in gApplicationUIManager. GUI thread only.
//
// Secrets: the password and tokens live in the fields only; they are never logged or stored in
// the clear. A token on the command line may be "fd:3": the token is read from that inherited
// descriptor. A launcher token file is read only when it is a regular file of this user with no
// rights for group or others, and its running editor is matched by /proc/<pid>/exe; it is
// written back readable by its owner only.
#pragma once

#include "desktop/shell/Calvenor.MainWindow.h"

#include "desktop/ui/framework/Toast.Activator.h"
#include "desktop/ui/framework/Toast.Notification.h"

#include "Common/Common.Utils.h"

#include <QApplication>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

class TSplash;

// The desktop program's application object: no exception leaves the delivery of an event (an event
// handler, a slot, a timer, a queued call, in a nested loop too); one that arrives is reported
// (ReportCaughtException) and the loop goes on.
class TCalvenorApplication : public QApplication {
    Q_OBJECT
public:
    TCalvenorApplication(int& AArgc, char** AArgv);
    bool notify(QObject* AReceiver, QEvent* AEvent) override;
};

// Delivers the event as QApplication does; an exception on the way is reported and the event
// counts as not handled.
bool NotifyCaught(QApplication& AApplication, QObject* AReceiver, QEvent* AEvent) noexcept;

// Reports an exception that reached a place where Qt or the script engine called into the program:
// "Caught an exception in " the place, ": " and its text to the log as an error, and its text as an
// error row of the messages panel of the receiver's main window (else the active one, else the
// first). A silent abort is not reported. Never throws; from another thread the row is queued.
void ReportCaughtException(const QString& APlace, QObject* AReceiver, const std::exception_ptr& AError) noexcept;

// The text of a caught exception: the message of the system's own, what() of another standard
// one, "an exception of unknown type" for anything else.
QString CaughtExceptionText(const std::exception_ptr& AError);

// From now on a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) appends its cause to the
// default log's file before the action that was there runs: the signal, the faulting address and
// a backtrace, written async-signal safe. The file's name is taken now. Called again, it puts
// back the handlers an action set since replaced.
void LogFatalSignals();

// The main window a message about the object belongs to: its own window's, the active window's,
// else the first main window; none when there is none.
TMainWindow* MainWindowOf(QObject* AObject);

struct ToastNotification {
    QString appUserModelId;
    QString Arguments;
};

class TApplicationUIManager : public QObject, public IMainWindowManager {
    Q_OBJECT
public:
    static constexpr int32_t DefaultPort = 8090;
    // Minutes a token of the command line stays good.
    static constexpr int32_t CommandLineTokenValidity = 2;

    // Reads the switches from the arguments (the program's name excluded).
    TApplicationUIManager(QApplication* AApplication, const QStringList& AArguments);
    ~TApplicationUIManager() override;

    // Logs in and creates, initialises and registers one main window; none when the login was
    // abandoned or failed.
    TMainWindow* NewMainWindow(bool ADebug);
    // Starts another process of this program logged in as the current user: "-host" "host:port",
    // "-logintoken" "fd:3" (a fresh token on that inherited descriptor), then "-debug" and "-app"
    // with the name as asked; an argument list, no shell, not waited for.
    void LaunchNewInstance(bool ADebug) override;
    // The same login with "-ide" (and "-startdebugger") instead of "-debug" and "-app".
    void LaunchIDE(bool AStartDebugger) override;
    void RemoveMainWindow(TMainWindow* AWindow) override;
    // The program's notification centre; none before the first main window.
    TNotificationCenter* NotificationCenter() const { return _NotificationCenter.get(); }

    // A main window's toast handler (matched by its owner when removed); pending activations go to
    // the first one that registers, once.
    void OnToastActivated(QObject* AOwner, TToastActivatedEvent AHandler) override;
    void RemoveToastActivated(QObject* AOwner) override;

    bool IsIDE() const override { return _IsIDE; }
    bool IsLayoutDesigner() const override { return _IsLayoutDesigner; }
    bool IsDebug() const override { return _Debug; }
    QString App() const override { return _App; }
    QStringList CommandLine() const override { return fArguments; }
    QString LoginUser() const override { return _User; }
    QString LoginPassword() const override { return _Password; }
    bool LoginTokenGiven() const override { return _LoginTokenGiven; }
    size_t MainWindowCount() const override { return _Forms.size(); }
    void _OnToastActivated(const QString& AAppUserModelId, const QString& AArguments);

    // The change-password action updates the current login's password, and with remember-me its
    // token.
    void SetPassword(const QString& APassword) override;

    const QStringList& Arguments() const { return fArguments; }
    const std::vector<TMainWindow*>& Forms() const { return _Forms; }
    // The program that LaunchNewInstance starts: this program's own file unless set.
    void SetProgram(const QString& AProgram) { fProgram = AProgram; }
    // The splash of the login in progress, none otherwise.
    TSplash* Splash() const { return fSplash; }

    QApplication* _Application;
    QString _Server;
    int32_t _Port = DefaultPort;
    QString _User;
    QString _Password;
    bool _IsIDE = false;
    bool _IsLayoutDesigner = false;
    bool _Debug = false;
    QString _LoginTokenFile;
    QString _App;
    // Whether "logintoken" was given (the root-password reminder is skipped then).
    bool _LoginTokenGiven = false;

private:
    void ReadHost(const QString& AValue);
    void LaunchWith(const QStringList& AArguments);
    void ReadLauncherTokenFile();
    // What the launcher token file gets for the current login: a token the server issues to it
    // (the current credential when it is one already); empty when the server issues none.
    QString LauncherToken(TYRClient& AClient) const;
    void DiscardSplash();
    void CloseSplashLater(int AMilliseconds);

    QStringList fArguments;
    QString fProgram;
    std::vector<TMainWindow*> _Forms;
    std::unique_ptr<TNotificationCenter> _NotificationCenter;
    std::vector<std::pair<QObject*, TToastActivatedEvent>> _ToastActivatedEvents;
    std::vector<ToastNotification> _LaunchToastNotifications;
    TSplash* fSplash = nullptr;
};

extern TApplicationUIManager* gApplicationUIManager;

// The switch's presence (name ignoring case, after "-" or "/", nothing appended).
bool HasSwitch(const QStringList& AArguments, QStringView AName);
// The process-wide defaults of the start-up: hints shown for 5000 ms, the default font family at
// 10 points.
void SetApplicationDefaults();

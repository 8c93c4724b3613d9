// The fixtures of the desktop's end-to-end tests: the real server program with the test's start app
// as the navigation's root app; desktops under xvfb-run (CalvenorE2ETest), a main window of the test
// process offscreen (CalvenorWindowE2ETest) and the views its start app's scripts make
// (ViewHostE2ETest).
#pragma once
#include "desktop/ui/tests/UIE2EClient.h"
#include "desktop/ui/tests/UITestSupport.h"

#include "Common/tests/TestProcess.h"
#include "desktop/shell/Calvenor.AppInstances.h"
#include "desktop/shell/Calvenor.Application.h"
#include "desktop/shell/Calvenor.MainWindow.Messages.h"
#include "desktop/shell/Calvenor.MainWindow.Navigation.h"
#include "desktop/shell/Calvenor.MainWindow.View.h"
#include "desktop/shell/Calvenor.MainWindow.h"
#include "desktop/shell/tests/ShellTestSupport.h"
#include "desktop/shell/Calvenor.ViewEvents.h"
#include "desktop/shell/UI.Splash.h"

#include "desktop/ui/documents/UI.FileView.h"
#include "desktop/ui/documents/UI.FilesView.h"
#include "desktop/ui/documents/UI.RichTextEditor.h"
#include "desktop/ui/framework/UI.Login.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Common/Common.Environment.h"
#include "Common/Common.ServerMessage.h"
#include "Common/Common.Utils.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Localizations.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Settings.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QGroupBox>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QMoveEvent>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <set>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace CalvenorE2E {

using namespace e2e;
using namespace CalvenorView;

inline const QByteArray SStartApp =
    "export class Start extends App {\n"
    "  get ide() { return this; }\n"
    "  run() {\n"
    "    const args = this.args || {};\n"
    "    if (args.fail) throw new Error('the start app failed');\n"
    "    serverStorage.setItem('desk.started', 'x=' + args.x);\n"
    "    const app = new WeakRef(this);\n"
    "    Object.defineProperty(globalThis, 'deskApp', { get: () => app.deref(), configurable: true });\n"
    "  }\n"
    "  startDebugger() {\n"
    "    const n = Number(serverStorage.getItem('desk.debugger', 0)) + 1;\n"
    "    serverStorage.setItem('desk.debugger', String(n));\n"
    "  }\n"
    "  Source(item) { serverStorage.setItem('desk.source', item.name); }\n"
    "  onMessage(text) { serverStorage.setItem('desk.message', '[' + text + ']'); }\n"
    "  onServerMessage(text) { serverStorage.setItem('desk.server', text); }\n"
    "  onNotification(text) { serverStorage.setItem('desk.notification', text); }\n"
    "}\n";

// A start app whose page shows a record form of a new translation record of the object
// "desk.walk", its text id the form's one field; it reports "form" in "desk.started" once the form
// has the focus. It shows its page, as an app must: a developer's window leaves a page that was
// never shown hidden. The app is modified while "desk.modified" is "1"; its save writes "desk.saved"
// and answers false while "desk.refuse" is "1".
inline const QByteArray SFormApp =
    "export class Start extends App {\n"
    "  run() {\n"
    "    const app = new WeakRef(this);\n"
    "    Object.defineProperty(globalThis, 'deskApp', { get: () => app.deref(), configurable: true });\n"
    "    const page = new PageView(this);\n"
    "    page.caption = 'Greeting';\n"
    "    const form = new AttributesView(page);\n"
    "    form.align = 5;\n"
    "    const text = new Localization();\n"
    "    text.textObject = 'desk.walk';\n"
    "    text.language = 'en-US';\n"
    "    text.text = 'kept';\n"
    "    form.fields = [Localization.textId];\n"
    "    form.source = text;\n"
    "    globalThis.walkText = text;\n"
    "    page.show();\n"
    "    setTimeout(() => { form.focus(); serverStorage.setItem('desk.started', 'form'); }, 300);\n"
    "  }\n"
    "  get modified() { return serverStorage.getItem('desk.modified', '') === '1'; }\n"
    "  save() {\n"
    "    serverStorage.setItem('desk.saved', String(Number(serverStorage.getItem('desk.saved', 0)) + 1));\n"
    "    return serverStorage.getItem('desk.refuse', '') !== '1';\n"
    "  }\n"
    "}\n";

inline QString Program() {
    return QFileInfo(ProgramFolder() + QStringLiteral("quorvane.calvenor")).canonicalFilePath();
}

inline QByteArray ProcFile(pid_t APid, const char* AName) {
    return ReadFile(QStringLiteral("/proc/%1/%2").arg(APid).arg(QLatin1String(AName)));
}

// What the process's environment says for the name.
inline QString EnvironmentOf(pid_t APid, const QByteArray& AName) {
    for (const QByteArray& entry : ProcFile(APid, "environ").split('\0'))
        if (entry.startsWith(AName + '=')) return QString::fromLocal8Bit(entry.mid(AName.size() + 1));
    return {};
}

// A process as /proc/<pid>/stat has it: its parent, its process group, its state ('Z' for one that
// ended and was not reaped) and its program's name.
struct TProcessEntry {
    pid_t Pid = 0;
    pid_t Parent = 0;
    pid_t Group = 0;
    char State = 0;
    QByteArray Name;
};

inline QList<TProcessEntry> Processes() {
    QList<TProcessEntry> processes;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        if (!number) continue;
        // The name is in parentheses and may hold spaces and parentheses itself.
        const QByteArray stat = ProcFile(pid, "stat");
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 3 || fields[0].isEmpty()) continue;
        processes << TProcessEntry{pid, pid_t(fields[1].toInt()), pid_t(fields[2].toInt()), fields[0][0],
                                   stat.mid(open + 1, close - open - 1)};
    }
    return processes;
}

// The processes of the group that still run (not ended and waiting to be reaped).
inline QList<TProcessEntry> RunningInGroup(pid_t AGroup) {
    QList<TProcessEntry> running;
    for (const TProcessEntry& entry : Processes())
        if (entry.Group == AGroup && entry.State != 'Z') running << entry;
    return running;
}

template <class F> inline bool WaitFor(F ACondition, int AMilliseconds = 120000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class CalvenorE2ETest : public TServerTest {
protected:
    void SetUp() override {
        TServerTest::SetUp();
        if (HasFatalFailure()) return;
        fRoot = UITests::LoggedInClient(*Server);
        ASSERT_FALSE(HasFailure());
        SaveStartApp();
        fDesk = fHomes.path() + QStringLiteral("/desk");
        QDir().mkpath(fDesk);
    }
    // The desktop's log: in the state folder of the desktop's home.
    QString DesktopLog() const { return fDesk + QStringLiteral("/state/Quorvane/quorvane.calvenor.log"); }
    void TearDown() override {
        EndDesktops();
        fRoot.reset();
        TServerTest::TearDown();
    }
    // The desktops this test started (a new instance among them), then their X servers. xvfb-run
    // ends on a signal without stopping its Xvfb, so each runs as a process group of its own, and
    // the whole group is ended.
    void EndDesktops() {
        for (const TAppInstance& entry : TAppInstances::Read())
            if (entry.Program == Program()) kill(pid_t(entry.Pid), SIGKILL);
        for (const pid_t pid : fXvfbRuns) {
            kill(-pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            if (!WaitFor([&] { return RunningInGroup(pid).isEmpty(); }, 5000)) kill(-pid, SIGKILL);
        }
        fXvfbRuns.clear();
    }
    // The script of the start app.
    virtual QByteArray StartAppSource() const { return SStartApp; }
    // The root app of the navigation: the test's app, the set-up's apps below it.
    void SaveStartApp() {
        const TRef<TApplications> apps(new TApplications(fRoot->Session()));
        apps->Open();
        QList<TApplication*> roots;
        for (int32_t i = 0; i < apps->Count(); ++i)
            if (!apps->Get(i)->GetParentApp()) roots << apps->Get(i);
        auto* start = static_cast<TApplication*>(apps->Add());
        start->SetName(QStringLiteral("Desk.Start"));
        start->SetLabel(QStringLiteral("Desk"));
        start->SetKind(QStringLiteral("A"));
        const QString source = fHomes.path() + QStringLiteral("/Desk.Start/index.mjs");
        QDir().mkpath(QFileInfo(source).path());
        WriteFile(source, StartAppSource());
        start->Files()->Add(QStringLiteral("index.mjs"), source);
        start->Save();
        for (TApplication* app : roots) {
            app->SetParentApp(start);
            app->Save();
        }
    }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort); }
    // The launcher token file of the editor that is this test process.
    QString LauncherFile() {
        QString file = fDesk + QStringLiteral("/launcher.token");
        if (QFile::exists(file)) return file;
        WriteLauncherTokenData(file, QStringLiteral("VSCodePIDs"), QStringLiteral("1;%1").arg(getpid()));
        WriteLauncherTokenData(file, QStringLiteral("VSCodeModules"),
                               QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
        WriteLauncherTokenData(file, QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        WriteLauncherTokenData(file, QStringLiteral("Port"), QString::number(Server->SocketPort));
        WriteLauncherTokenData(file, QStringLiteral("User"), QStringLiteral("root"));
        WriteLauncherTokenData(file, QStringLiteral("Password"), Server->RootPassword);
        return file;
    }
    // A desktop under xvfb-run with the desktop home, in a process group of its own led by
    // xvfb-run; its output in a file. The pid of xvfb-run. AKeepDisplay keeps the X server after
    // the desktop ends, for an instance it starts (a restart); without ALauncherFile the desktop
    // logs in on its own (the switches, a remembered token or the login window).
    pid_t StartDesktop(const QStringList& AArguments, bool AKeepDisplay = false, bool ALauncherFile = true) {
        QStringList arguments{QStringLiteral("-a"), QStringLiteral("-s"), fXvfbServer};
        if (AKeepDisplay)
            arguments << QStringLiteral("sh") << QStringLiteral("-c") << QStringLiteral("\"$0\" \"$@\"; exec sleep 3600");
        arguments << Program() << AArguments;
        if (ALauncherFile) arguments << QStringLiteral("-logintokenfile") << LauncherFile();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : HomeEnvironment(fDesk))
            environment.insert(name, value);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("NODE_NO_WARNINGS"), QStringLiteral("1"));
        for (const QString& name : fDesktopUnset)
            environment.remove(name);
        const TExecImage image(QStringLiteral("xvfb-run"), arguments, environment);
        const std::string out =
            (fDesk + QStringLiteral("/desktop-%1.out").arg(fXvfbRuns.size())).toStdString();
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            execvpe(image.Argv[0], image.Argv.data(), image.Envp.data());
            _exit(127);
        }
        EXPECT_GT(pid, 0) << "fork";
        if (pid < 0) return pid;
        // Set on both sides, so that the group stands before either goes on.
        setpgid(pid, pid);
        fXvfbRuns << pid;
        return pid;
    }
    // The desktop processes' main windows in the registry, in registration order.
    static QList<TAppInstance> Windows() {
        QList<TAppInstance> windows;
        for (const TAppInstance& entry : TAppInstances::Read())
            if (entry.Program == Program() && !entry.Socket.isEmpty()) windows << entry;
        return windows;
    }
    // The visible main window of a desktop that is not one of AKnown; 0 until there is one.
    static pid_t NewVisibleWindow(const QList<int64_t>& AKnown) {
        for (const TAppInstance& entry : Windows())
            if (entry.Visible && !AKnown.contains(entry.Pid)) return pid_t(entry.Pid);
        return 0;
    }
    pid_t WaitForWindow(const QList<int64_t>& AKnown = {}) {
        pid_t pid = 0;
        EXPECT_TRUE(WaitFor([&] { return (pid = NewVisibleWindow(AKnown)) != 0; })) << Outputs();
        return pid;
    }
    // A tool's options that reach the desktop's display.
    static TToolOptions OnDisplayOf(pid_t ADesktop) {
        TToolOptions options;
        options.Environment = {{QStringLiteral("DISPLAY"), EnvironmentOf(ADesktop, "DISPLAY")},
                               {QStringLiteral("XAUTHORITY"), EnvironmentOf(ADesktop, "XAUTHORITY")}};
        return options;
    }
    // What xwininfo tells of the main window on the desktop's display (titled "Quorvane", or
    // "Quorvane - " and the caption of the page it shows); empty when it fails.
    static QByteArray WindowInfo(pid_t ADesktop) {
        const TToolOptions options = OnDisplayOf(ADesktop);
        const TToolResult tree =
            RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}, options);
        static const QRegularExpression titled(QStringLiteral("^\\s*(0x[0-9a-f]+) \"Quorvane(?: - [^\"]*)?\": "),
                                             QRegularExpression::MultilineOption);
        const QRegularExpressionMatch window = titled.match(QString::fromUtf8(tree.Output));
        if (!tree.Succeeded() || !window.hasMatch()) return {};
        const TToolResult info =
            RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window.captured(1)}, options);
        return info.Succeeded() ? info.Output : QByteArray();
    }
    // Keys pressed on the desktop's display as a user presses them (xdotool's names: "Return",
    // "ctrl+Delete", "F9"), into the visible window of the desktop's name given the input focus first.
    static bool PressKeys(pid_t ADesktop, const QStringList& AKeys) {
        const TToolResult result = RunTool(
            QStringLiteral("xdotool"),
            QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("Quorvane"),
                        QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("key"),
                        QStringLiteral("--delay"), QStringLiteral("100")} +
                AKeys,
            OnDisplayOf(ADesktop));
        return result.Succeeded();
    }
    // The main window mapped on the desktop's display.
    static bool Mapped(pid_t ADesktop) { return WindowInfo(ADesktop).contains("Map State: IsViewable"); }
    // The width of the main window on the desktop's display; -1 when unknown.
    static int WindowWidth(pid_t ADesktop) {
        const QByteArray info = WindowInfo(ADesktop);
        const qsizetype at = info.indexOf("Width:");
        if (at < 0) return -1;
        bool number = false;
        const int width = info.mid(at + 6, info.indexOf('\n', at) - at - 6).trimmed().toInt(&number);
        return number ? width : -1;
    }
    // The server setting's value; empty when there is none.
    QString Setting(const char* AName) const {
        for (const auto& record : Records(Http(RootCredentials())->Post("/settings/read")))
            if (record[QStringLiteral("NAME")].toString() == QLatin1String(AName))
                return record[QStringLiteral("VAL")].toString();
        return {};
    }
    // The text ids of the translations of "desk.walk" (SFormApp's form) the server holds.
    QStringList SavedWalkTexts() const {
        QStringList texts;
        const THttpAnswer read =
            Http(RootCredentials())->Post("/record/read", Form({{"CLS", QStringLiteral("SYS$LOCAL")}}));
        EXPECT_EQ(read.Status, 200) << read.Body.toStdString();
        for (const auto& value : Records(read))
            if (value.toObject().value(QStringLiteral("TEXTOBJ")).toString() == u"desk.walk")
                texts << value.toObject().value(QStringLiteral("TEXTID")).toString();
        return texts;
    }
    std::string Outputs() const {
        QByteArray all;
        for (const QString& name : QDir(fDesk).entryList({QStringLiteral("*.out")}))
            all += ReadFile(fDesk + u'/' + name);
        return all.right(6000).toStdString();
    }

    QTemporaryDir fHomes;
    QString fDesk;
    std::unique_ptr<TYRClient> fRoot;
    QList<pid_t> fXvfbRuns;
    // The variables of this process's environment that the desktops start without.
    QStringList fDesktopUnset;
    // The X server's switches of the next desktop.
    QString fXvfbServer = QStringLiteral("-screen 0 1280x1024x24");
};

// A main window of this process (offscreen) logged in to the real server, with the real engine and
// the test's start app; a clock of the test's own.
class CalvenorWindowE2ETest : public CalvenorE2ETest {
protected:
    void SetUp() override {
        CalvenorE2ETest::SetUp();
        TMainWindow::SetClock([this] { return fNow; });
    }
    void TearDown() override {
        delete fWindow.data();
        fManager.reset();
        TMainWindow::SetClock({});
        CalvenorE2ETest::TearDown();
    }
    TMainWindow* Open(const QStringList& AArguments) {
        fManager = std::make_unique<TApplicationUIManager>(nullptr, AArguments);
        fWindow = fManager->NewMainWindow(false);
        return fWindow;
    }
    TVariant Eval(const QString& ACode) {
        return fWindow->yrClient()->JSEval<TVariant>(ACode, QStringLiteral("t.js"));
    }
    // The message rows' texts.
    QStringList Rows() const { return ShellTests::MessageRows(fWindow->Messages()); }
    void Deliver(uint32_t AType, const QString& AText) {
        fWindow->yrClient()->OnServerMessage(MakeRef<TServerMessage>(AType, AText).get());
        QCoreApplication::processEvents();
    }

    int64_t fNow = 1000;
    std::unique_ptr<TApplicationUIManager> fManager;
    QPointer<TMainWindow> fWindow;
};

// Views made by the start app's scripts in the host of a main window logged in as root, with or
// without developer mode: root is a developer from the set-up on, and no more once taken out of the
// developers.
class ViewHostE2ETest : public CalvenorWindowE2ETest {
protected:
    TMainViewHost* OpenAs(bool ADeveloper, const QStringList& AExtra = {}) {
        if (!ADeveloper)
            fRoot->Session()->GranteeRelationDelete(fRoot->GetLoggedUser()->GetID(),
                                                    QString::fromLatin1(DevelopersGroupID));
        if (!Open(QStringList{QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"),
                              QStringLiteral("-password"), Server->RootPassword} +
                  AExtra))
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return fWindow && fWindow->isVisible(); }, 20000));
        EXPECT_EQ(fWindow->yrClient()->GetIsDeveloperMode(), ADeveloper);
        return fWindow->MainViewHost();
    }
    TUIView* View(const QString& AExpression) {
        return dynamic_cast<TUIView*>(UIScript::ObjectOf(Eval(AExpression)));
    }
    TObject* Native(const QString& AExpression) {
        TUIView* view = View(AExpression);
        return view ? view->Implementation() : nullptr;
    }
    QWidget* Widget(const QString& AExpression) { return WidgetOf(Native(AExpression)); }
    // The deferred close of dispose runs with the pump.
    bool Disposed(const QString& AExpression) {
        TUIView* view = View(AExpression);
        Eval(AExpression + QStringLiteral(".dispose()"));
        return QTest::qWaitFor([&] { return view->Implementation() == nullptr; }, 5000);
    }
    bool HasRow(const QString& AText) const { return !Rows().filter(AText).isEmpty(); }
    // The script's answer as text; a failure's message.
    QString Script(const QString& ACode) {
        return Eval(QStringLiteral("(() => { try { return String((() => { %1 })()); } catch (e) { return 'failed: ' + "
                                   "e.message; } })()")
                        .arg(ACode))
            .AsString();
    }
    // The gallery's picture "desktop-<name>" of the widget.
    void SaveShot(const QString& AName, bool ADark, QWidget* AWidget) {
        ASSERT_NE(AWidget, nullptr);
        QApplication::processEvents();
        UITests::SaveGallery(QStringLiteral("desktop-") + AName, ADark, *AWidget);
    }

    // The next modal window: a message box's text kept in AText and its first button clicked;
    // any other modal window closed.
    void OnMessageBox(QString& AText) {
        OnModal([&AText](QWidget* AModal) {
            if (auto* box = dynamic_cast<TMessageDialog*>(AModal)) {
                AText = box->MessageLabel()->text();
                QTest::mouseClick(box->Buttons().value(0), Qt::LeftButton);
            } else {
                AModal->close();
            }
        });
    }
    // Hands the next modal window to the action once, from the loop that shows it.
    void OnModal(const std::function<void(QWidget*)>& AAction) {
        auto* timer = new QTimer(fWindow);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, AAction] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                timer->stop();
                timer->deleteLater();
                AAction(modal);
            }
        });
        timer->start();
    }
};

// A developer's page of the start app, "page" to the scripts.
class DeveloperPageE2ETest : public ViewHostE2ETest {
protected:
    void SetUp() override {
        ViewHostE2ETest::SetUp();
        if (HasFatalFailure()) return;
        fHost = OpenAs(true);
        ASSERT_NE(fHost, nullptr);
        Eval(QStringLiteral("globalThis.page = new PageView(deskApp)"));
    }
    qsizetype RowCount(const QString& AText) const { return Rows().filter(AText).size(); }

    TMainViewHost* fHost = nullptr;
};

} // namespace CalvenorE2E

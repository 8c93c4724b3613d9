// The editor's launcher as the editor's tasks run it, a process of this test: it starts the real
// desktop program on an X server of the test against the real server program, logged in from the
// launcher token file, ends once the desktop's debugger listens on 9222, hands a second start to
// that desktop, and stops it; and what it refuses or does without a desktop to show.
#include "desktop/shell/launcher/tests/OutsideStartE2ESupport.h"

#include "desktop/shell/launcher/Calvenor.Launcher.h"

namespace {

using namespace CalvenorE2E;
using CalvenorLauncher::TLauncher;

QString LauncherProgram() {
    return ProgramFolder() + QStringLiteral("quorvane.calvenor.launcher");
}

QString OwnProgram() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

class LauncherE2ETest : public OutsideStartE2ETest {
protected:
    QString TokenFile() const { return DataFolder() + QStringLiteral("vscode.token"); }
    QString SessionFile() const { return DataFolder() + QStringLiteral("debugger/vscode.session"); }

    TToolResult Launcher(const QStringList& AArguments, int ATimeoutMs = 180000) const {
        TToolOptions options;
        options.Environment = DesktopEnvironment();
        options.MergeErrors = true;
        options.TimeoutMs = ATimeoutMs;
        return RunTool(LauncherProgram(), AArguments, options);
    }
    QString Token(const char* AName) const {
        return ReadLauncherTokenData(TokenFile(), QLatin1String(AName), QString());
    }
};

} // namespace

TEST_F(LauncherE2ETest, StartsTheDesktopForTheDebuggerHandsOverASecondStartAndStopsIt) {
    // The login the desktop kept in the token file for this server at an earlier session; the
    // editor it named has long gone.
    QDir().mkpath(DataFolder());
    WriteLauncherTokenData(TokenFile(), QStringLiteral("VSCodePIDs"), QStringLiteral("1"));
    WriteLauncherTokenData(TokenFile(), QStringLiteral("VSCodeModules"), QStringLiteral("/bin/false"));
    WriteLauncherTokenData(TokenFile(), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    WriteLauncherTokenData(TokenFile(), QStringLiteral("Port"), QString::number(Server->SocketPort));
    WriteLauncherTokenData(TokenFile(), QStringLiteral("User"), QStringLiteral("root"));
    WriteLauncherTokenData(TokenFile(), QStringLiteral("Password"), Server->RootPassword);
    StartDisplay();
    ASSERT_FALSE(HasFatalFailure());

    const TToolResult started = Launcher({QStringLiteral("-start"), QStringLiteral("-host"), Host()});
    const QString said = QString::fromUtf8(started.Output);
    ASSERT_EQ(started.ExitCode, 0) << said.toStdString() << Outputs();
    EXPECT_TRUE(said.contains(QLatin1String("The desktop's debugger listens on 127.0.0.1:9222."))) << said.toStdString();
    EXPECT_TRUE(Accepts(CalvenorLauncher::SDebuggerPort));
    // The desktop logged in from the file, for this editor (the test process) now.
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.started") == QStringLiteral("x=undefined"); }, 60000))
        << Setting("desk.started").toStdString();
    EXPECT_EQ(Token("VSCodePIDs"), QString::number(getpid()));
    EXPECT_EQ(Token("VSCodeModules"), OwnProgram());
    EXPECT_EQ(Token("Password"), Server->RootPassword);
    const pid_t desktop = WaitForWindow();
    ASSERT_GT(desktop, 0);
    const QStringList session = QString::fromUtf8(ReadFile(SessionFile())).trimmed().split(u' ');
    ASSERT_EQ(session.size(), 3);
    EXPECT_EQ(session[0], QString::number(desktop));
    EXPECT_EQ(session[2], Host());

    // A second start goes to that desktop.
    const TToolResult again = Launcher({QStringLiteral("-start"), QStringLiteral("-host"), Host()});
    EXPECT_EQ(again.ExitCode, 0) << again.Output.toStdString();
    EXPECT_TRUE(again.Output.contains("Handed over to the running desktop (process " + QByteArray::number(desktop) + ")."))
        << again.Output.toStdString();
    QList<int64_t> pids;
    for (const TAppInstance& window : Windows()) pids << window.Pid;
    EXPECT_EQ(pids, QList<int64_t>{desktop});

    const TToolResult stopped = Launcher({QStringLiteral("-stop")});
    EXPECT_EQ(stopped.ExitCode, 0) << stopped.Output.toStdString();
    EXPECT_TRUE(stopped.Output.contains("Stopped the desktop")) << stopped.Output.toStdString();
    EXPECT_TRUE(TLauncher::StartTimeOf(desktop, Program()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(SessionFile()));
    EXPECT_TRUE(WaitFor([] { return !Accepts(CalvenorLauncher::SDebuggerPort); }, 10000));
    const TToolResult none = Launcher({QStringLiteral("-stop")});
    EXPECT_EQ(none.ExitCode, 0);
    EXPECT_TRUE(none.Output.contains("No desktop of the editor runs.")) << none.Output.toStdString();
}

TEST_F(LauncherE2ETest, RefusesWhatItCannotDoAndStopsOnlyItsOwnDesktop) {
    const struct {
        QStringList arguments;
        int code;
        const char* said;
    } rows[] = {
        {{}, 2, "usage: "},
        {{"-start"}, 2, "usage: "},
        {{"-start", "-stop"}, 2, "usage: "},
        {{"-start", "-host", "h", "extra"}, 2, "usage: "},
        {{"-start", "-host", "h:port"}, 2, "\"h:port\" is no host and port."},
        {{"-start", "-host", ":8090"}, 2, "is no host and port."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const TToolResult run = Launcher(row.arguments, 30000);
        EXPECT_EQ(run.ExitCode, row.code);
        EXPECT_TRUE(run.Output.contains(row.said)) << run.Output.toStdString();
    }
    // A session file whose process is another program (a number taken over): not stopped.
    QDir().mkpath(QFileInfo(SessionFile()).path());
    WriteFile(SessionFile(), QStringLiteral("%1 %2 %3\n")
                                 .arg(getpid())
                                 .arg(TLauncher::StartTimeOf(getpid(), OwnProgram()), Host())
                                 .toUtf8());
    const TToolResult stop = Launcher({QStringLiteral("-stop")}, 30000);
    EXPECT_EQ(stop.ExitCode, 0);
    EXPECT_TRUE(stop.Output.contains("No desktop of the editor runs.")) << stop.Output.toStdString();
}

// The launcher in this process with a "desktop" that ends at once: what it writes for the desktop
// and that it does not wait for a debugger that never comes.
TEST_F(LauncherE2ETest, AnotherServerDropsTheKeptLoginAndADesktopThatEndsIsReported) {
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), folder.filePath(QStringLiteral("quorvane.calvenor"))));
    QFile::setPermissions(folder.filePath(QStringLiteral("quorvane.calvenor")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TLauncher launcher(folder.path());
    QStringList said;
    launcher.Output = [&](const QString& ALine) { said << ALine; };
    QDir().mkpath(TLauncher::DataFolder());
    WriteLauncherTokenData(TLauncher::TokenFile(), QStringLiteral("Host"), QStringLiteral("old.example"));
    WriteLauncherTokenData(TLauncher::TokenFile(), QStringLiteral("Port"), QStringLiteral("8090"));
    WriteLauncherTokenData(TLauncher::TokenFile(), QStringLiteral("User"), QStringLiteral("root"));
    WriteLauncherTokenData(TLauncher::TokenFile(), QStringLiteral("Password"), QStringLiteral("kept-token"));

    EXPECT_EQ(launcher.Run({QStringLiteral("-start"), QStringLiteral("-host"), QStringLiteral("127.0.0.1:1")}), 1);
    EXPECT_TRUE(said.contains(QStringLiteral("The desktop ended before its debugger listened."))) << said.join(u'\n').toStdString();
    const QString file = TLauncher::TokenFile();
    EXPECT_EQ(ReadLauncherTokenData(file, QStringLiteral("Host"), {}), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ReadLauncherTokenData(file, QStringLiteral("Port"), {}), QStringLiteral("1"));
    EXPECT_EQ(ReadLauncherTokenData(file, QStringLiteral("User"), {}), QString());
    EXPECT_EQ(ReadLauncherTokenData(file, QStringLiteral("Password"), {}), QString());
    EXPECT_EQ(ReadLauncherTokenData(file, QStringLiteral("VSCodePIDs"), {}), QString::number(getppid()));
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_FALSE(QFileInfo::exists(TLauncher::SessionFile()));
}

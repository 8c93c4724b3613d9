// What the tests of desktops started from outside the desktop (by the editor's launcher, by the
// session bus) share: an X server that stays while the desktops come and go, and the environment
// of the processes the test starts on it with the desktop home.
#pragma once

#include "desktop/shell/tests/CalvenorE2ESupport.h"

namespace CalvenorE2E {

class OutsideStartE2ETest : public CalvenorE2ETest {
protected:
    // The X server's display and the authority file that lets its clients in.
    QString fDisplay, fAuthority;

    // The desktop home's data folder of the desktop program.
    QString DataFolder() const { return fDesk + QStringLiteral("/data/Quorvane/quorvane.calvenor/"); }

    // The X server, in a process group that the fixture ends with the desktops.
    void StartDisplay() {
        const QString file = fDesk + QStringLiteral("/display");
        const TExecImage image(QStringLiteral("xvfb-run"),
                               {QStringLiteral("-a"), QStringLiteral("-s"), fXvfbServer, QStringLiteral("sh"),
                                QStringLiteral("-c"), QStringLiteral("echo \"$DISPLAY $XAUTHORITY\" > \"$0\"; exec sleep 3600"),
                                file},
                               QProcessEnvironment::systemEnvironment());
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            execvp(image.Argv[0], image.Argv.data());
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        setpgid(pid, pid);
        fXvfbRuns << pid;
        ASSERT_TRUE(WaitFor([&] { return !ReadFile(file).trimmed().isEmpty(); }, 30000));
        const QStringList display = QString::fromUtf8(ReadFile(file).trimmed()).split(u' ');
        fDisplay = display.value(0);
        fAuthority = display.value(1);
    }
    // The desktop home, the X server and the platform of the desktop.
    std::vector<std::pair<QString, QString>> DesktopEnvironment() const {
        std::vector<std::pair<QString, QString>> environment = HomeEnvironment(fDesk);
        environment.emplace_back(QStringLiteral("DISPLAY"), fDisplay);
        environment.emplace_back(QStringLiteral("XAUTHORITY"), fAuthority);
        environment.emplace_back(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.emplace_back(QStringLiteral("NODE_NO_WARNINGS"), QStringLiteral("1"));
        return environment;
    }
};

} // namespace CalvenorE2E

// The service program that systemd starts: no maintenance switches; it works in the program
// folder and hands over to the service host, which installs, uninstalls or runs the service until
// systemd stops it with SIGTERM.
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "server/host/Server.ServiceHost.h"

#include <QCoreApplication>
#include <QDir>

#include <cfenv>
#include <csignal>
#include <cstdio>

#include <pthread.h>

int main(int argc, char* argv[]) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int signal : {SIGINT, SIGTERM})
        sigaddset(&stopSignals, signal);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    fedisableexcept(FE_ALL_EXCEPT);
    IgnoreBrokenPipeSignal();

    QCoreApplication app(argc, argv);
    // The service is the console program's server: it keeps its databases, temporary files and
    // logs in the console program's folders.
    TYREnvironment& environment = Environment();
    const QString own = u'/' + environment.fApplicationName + u'/';
    const QString console = QStringLiteral("/quorvane.server/");
    for (QString* folder : {&environment.fAppDataDir, &environment.fCommonAppDataDir, &environment.fTempDir,
                            &environment.fLogDir, &environment.fDebuggerDataDir})
        if (folder->endsWith(own) || folder->contains(own)) {
            folder->replace(own, console);
            QDir().mkpath(*folder);
        }
    QDir::setCurrent(environment.fAppDir);
    // The log and its levels belong to the server's home, as for the console program.
    Environment().fLogDir = Environment().fCommonAppDataDir;
    InitLog();
    try {
        return TyrService::Run(QCoreApplication::arguments().mid(1), false, stopSignals);
    } catch (const Exception& e) {
        const QByteArray text = "<3>" + e.Message().toUtf8() + '\n';
        fwrite(text.constData(), 1, size_t(text.size()), stderr);
        return 1;
    }
}

// The editor's launcher program, beside the desktop program: "-start -host host[:port]" starts the
// desktop for a debugging session (or hands it to the one already running) and ends once its
// debugger listens; "-stop" ends that desktop. Exit code 0 when done, 1 when it could not be
// done, 2 for a wrong command line; what happened is printed on standard output.
#include "desktop/shell/launcher/Calvenor.Launcher.h"

#include <QCoreApplication>

#include <cfenv>
#include <cstdio>

int main(int argc, char* argv[]) {
    fedisableexcept(FE_ALL_EXCEPT);
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    CalvenorLauncher::TLauncher launcher(QCoreApplication::applicationDirPath());
    launcher.Output = [](const QString& ALine) {
        const QByteArray bytes = ALine.toUtf8() + '\n';
        fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        fflush(stdout);
    };
    return launcher.Run(arguments);
}

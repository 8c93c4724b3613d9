// The server program's console host: the maintenance switches of the system database and a plain
// start that serves until SIGINT or SIGTERM.
//
//   quorvane.server [INSTANCE] -initdatabase [-initarchive] [-passwordfile FILE | -passwordstdin]
//   quorvane.server [INSTANCE] -initarchive
//   quorvane.server [INSTANCE] -import DIR
//   quorvane.server [INSTANCE] -export DIR [-class CLASS1,CLASS2,...]
//   quorvane.server [INSTANCE] -exportsys
//   quorvane.server [INSTANCE] -changepassword -user USER (-passwordfile FILE | -passwordstdin)
//   quorvane.server [INSTANCE] [-debug]
//
// Passwords never come from the command line, where every user of the machine can read them: a
// file holds them one a line (the administrator's, or the current and the new one), or standard
// input does when -passwordstdin is given. Without either, -initdatabase makes a random
// administrator password and keeps it in a file of the configuration folder that only its owner
// may read.
#include "Common.Crypto.h"
#include "Common.Environment.h"
#include "Common.Exception.h"
#include "Common.Log.h"
#include "Common.Security.h"
#include "Common.Utils.h"
#include "QuorvaneServer.Listener.h"
#include "Server.Export.h"
#include "Server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

void Print(const QString& ALine) {
    const QByteArray bytes = ALine.toUtf8() + '\n';
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    fflush(stdout);
}

class TSwitches {
public:
    explicit TSwitches(const QStringList& AArguments) : fSwitches(CmdLineSwitches(AArguments)) {}
    bool Has(const char* AName) const { return Find(AName) != nullptr; }
    QString Value(const char* AName) const {
        const TCmdLineSwitch* found = Find(AName);
        return found ? found->Value : QString();
    }

private:
    TCmdLineSwitches fSwitches;
    const TCmdLineSwitch* Find(const char* AName) const {
        for (const TCmdLineSwitch& s : fSwitches)
            if (s.Name.compare(QLatin1String(AName), Qt::CaseInsensitive) == 0) return &s;
        return nullptr;
    }
};

// The first lines of the password file or of standard input; false, with the reason printed,
// when they cannot be read.
bool ReadPasswords(const TSwitches& ASwitches, int ACount, QStringList& APasswords) {
    QStringList lines;
    if (ASwitches.Has("passwordfile")) {
        const QString path = ASwitches.Value("passwordfile");
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            Print(QStringLiteral("Cannot read the password file \"%1\".").arg(path));
            return false;
        }
        lines = QString::fromUtf8(file.readAll()).split(u'\n');
    } else {
        std::string line;
        while (int(lines.size()) < ACount && std::getline(std::cin, line))
            lines << QString::fromStdString(line);
    }
    for (QString& line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    APasswords = lines.mid(0, ACount);
    return true;
}

// A new password of 24 characters, kept in a file of the configuration folder made for it alone.
QString NewPasswordFile(const QString& AInstance, QString& APassword) {
    QDir().mkpath(Environment().fConfigDir);
    QString path = TPathHelper::ResolveUnderRoot(
        Environment().fConfigDir,
        (AInstance.isEmpty() ? QStringLiteral("server") : AInstance) + QStringLiteral(".root-password"));
    const TBytes key = NewCypherKey();
    APassword = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(key.data()), 18).toBase64(QByteArray::Base64UrlEncoding));
    QFile::remove(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw EFCreateError(Format(QStringLiteral("Cannot create file \"%s\"."), path));
    const QByteArray bytes = APassword.toUtf8() + '\n';
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    ::close(fd);
    if (!written) throw EWriteError(Format(QStringLiteral("Cannot write file \"%s\"."), path));
    return path;
}

int InitDatabase(const QString& AInstance, const TSwitches& ASwitches) {
    QString password;
    if (ASwitches.Has("passwordfile") || ASwitches.Has("passwordstdin")) {
        QStringList lines;
        if (!ReadPasswords(ASwitches, 1, lines)) return 1;
        password = lines.value(0);
        if (password.isEmpty()) {
            Print(QStringLiteral("The administrator's password is empty."));
            return 1;
        }
    }
    TYRServer server(AInstance);
    if (!server.InitDB(QStringLiteral("dbinit"), false)) return 1;
    const QString root = QString::fromLatin1(RootUserName);
    QString file;
    if (password.isEmpty()) file = NewPasswordFile(AInstance, password);
    switch (server.SetUserPassword(root, password, true)) {
    case TYRServer::TPasswordSet::Stored:
        if (!file.isEmpty())
            Print(QStringLiteral("The password of the administrator %1 is in %2").arg(root, file));
        return 0;
    case TYRServer::TPasswordSet::Kept:
        if (!file.isEmpty()) QFile::remove(file);
        Print(QStringLiteral("The administrator %1 keeps the password it has.").arg(root));
        return 0;
    case TYRServer::TPasswordSet::Failed:
        break;
    }
    if (!file.isEmpty()) QFile::remove(file);
    return 1;
}

int ChangePassword(const QString& AInstance, const TSwitches& ASwitches) {
    if (ASwitches.Has("password") || ASwitches.Has("newpassword")) {
        Print(QStringLiteral(
            "Passwords are not taken from the command line: use -passwordfile FILE (the current "
            "password on the first line, the new one on the second) or -passwordstdin."));
        return 1;
    }
    const QString user = ASwitches.Value("user");
    QStringList passwords;
    if (!ASwitches.Has("passwordfile") && !ASwitches.Has("passwordstdin"))
        passwords.clear();
    else if (!ReadPasswords(ASwitches, 2, passwords))
        return 1;
    if (user.isEmpty() || passwords.value(0).isEmpty() || passwords.value(1).isEmpty()) {
        Print(QStringLiteral("Incorrect parameters."));
        return 1;
    }
    TYRServer server(AInstance);
    return server.ChangeUserPassword(user, passwords[0], passwords[1]) ? 0 : 1;
}

int Serve(const QString& AInstance, const sigset_t& ASignals) {
    TYRServer server(AInstance);
    try {
        server.Start();
    } catch (const Exception& e) {
        Print(QStringLiteral("Error starting the server: ") + e.Message());
        return 1;
    }
    IyrServerConfiguration* config = server.GetConfiguration();
    std::unique_ptr<TConsoleListener> listener;
    try {
        listener = std::make_unique<TConsoleListener>(&server, config->Port(), config->HttpPort(),
                                                      config->SessionTimeout());
    } catch (const Exception& e) {
        Print(QStringLiteral("Error starting the server: ") + e.Message());
        return 1;
    }
    Print(QStringLiteral("Quorvane Server started on port %1. Press Ctrl-C to stop.").arg(listener->Port()));
    int signal = 0;
    sigwait(&ASignals, &signal);
    Print(QStringLiteral("Shutting down..."));
    listener.reset();
    server.Stop();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // The signals that end a plain start are taken by sigwait alone: blocked here, before any
    // thread exists, every later thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    InitLog();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString instance =
        !arguments.isEmpty() && !arguments.first().startsWith(u'-') ? arguments.first() : QString();
    const TSwitches switches(arguments);
    try {
        if (switches.Has("initdatabase")) {
            const int result = InitDatabase(instance, switches);
            if (result != 0 || !switches.Has("initarchive")) return result;
            return ConsoleInitArchive(instance, QStringLiteral("dbinit"));
        }
        if (switches.Has("initarchive")) return ConsoleInitArchive(instance, QStringLiteral("dbinit"));
        if (switches.Has("import")) {
            const QString dir = switches.Value("import");
            if (dir.isEmpty()) {
                Print(QStringLiteral("Missing directory parameter."));
                return 1;
            }
            const bool imported = TYRServer(instance).InitDB(dir, true);
            return std::max(imported ? 0 : 1, ConsoleInitArchive(instance, dir));
        }
        if (switches.Has("exportsys")) return ConsoleExportSystem(instance);
        if (switches.Has("export")) return ConsoleExport(instance, CmdLineSwitches(arguments));
        if (switches.Has("changepassword")) return ChangePassword(instance, switches);
        return Serve(instance, stopSignals);
    } catch (const Exception& e) {
        Print(QStringLiteral("Error: ") + e.Message());
        return 1;
    }
}

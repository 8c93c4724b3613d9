// The server program's console program: the maintenance switches of the system database, the
// archive and the configuration file first; otherwise the service host, which installs or
// uninstalls the systemd service, or with -debug serves in the console until Ctrl-C.
//
// Passwords never come from the command line, where every user of the machine can read them: a
// file holds them one a line (the administrator's, or the current and the new one, or the
// database's and the main server's), or standard input does when -passwordstdin is given. Without
// either, -initdatabase makes a random administrator password and keeps it in a file of the
// configuration folder that only its owner may read.
#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.Security.h"
#include "Common/Common.Utils.h"
#include "server/object/Server.ExportCommands.h"
#include "server/host/Server.ServiceHost.h"
#include "server/object/Server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cfenv>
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

// The file of the configuration folder that keeps the administrator's password the set-up made.
QString PasswordFilePath(const QString& AInstance) {
    return TPathHelper::ResolveUnderRoot(Environment().fConfigDir,
                                         (AInstance.isEmpty() ? QStringLiteral("server") : AInstance) +
                                             QStringLiteral(".root-password"));
}

// The password as the file's only line, readable by its owner only from its first byte on: written
// to a new file beside it, which then takes its place, so a reader never sees half of it.
void WritePasswordFile(const QString& APath, const QString& APassword) {
    const QString written = APath + QStringLiteral(".new");
    QFile::remove(written);
    const int fd = ::open(QFile::encodeName(written).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw EFCreateError(Format(QStringLiteral("Cannot create file \"%s\"."), written));
    TScopeGuard removeWritten([&written] { QFile::remove(written); });
    const QByteArray bytes = APassword.toUtf8() + '\n';
    const bool complete = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    ::close(fd);
    if (!complete ||
        ::rename(QFile::encodeName(written).constData(), QFile::encodeName(APath).constData()) != 0)
        throw EWriteError(Format(QStringLiteral("Cannot write file \"%s\"."), APath));
    removeWritten.Dismiss();
}

// A new password of 24 characters, kept in a file of the configuration folder made for it alone.
QString NewPasswordFile(const QString& AInstance, QString& APassword) {
    QDir().mkpath(Environment().fConfigDir);
    QString path = PasswordFilePath(AInstance);
    const TBytes key = NewCypherKey();
    APassword = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(key.data()), 18).toBase64(QByteArray::Base64UrlEncoding));
    WritePasswordFile(path, APassword);
    return path;
}

// The set-up's password file keeps what the administrator's password is now, so that what reads it
// (the installer, the README's commands) logs in; a file that cannot be written goes.
void UpdatePasswordFile(const QString& AInstance, const QString& APassword) {
    const QString path = PasswordFilePath(AInstance);
    if (!QFileInfo::exists(path)) return;
    try {
        WritePasswordFile(path, APassword);
        Print(QStringLiteral("The password file %1 holds the new password.").arg(path));
    } catch (const std::exception& e) {
        QFile::remove(path);
        Print(QStringLiteral("The password file %1 is removed, as it could not take the new password: %2")
                  .arg(path, RequestErrorText(e)));
    }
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
    const QString root = QString::fromLatin1(RootUserName);
    QString file;
    // Before the run's closing line: the run logs in with the password it is given back.
    const bool done = server.InitDB(QStringLiteral("dbinit"), false, [&]() -> std::optional<QString> {
        if (password.isEmpty()) file = NewPasswordFile(AInstance, password);
        switch (server.SetUserPassword(root, password, true)) {
        case TYRServer::TPasswordSet::Stored:
            if (!file.isEmpty())
                Print(QStringLiteral("The password of the administrator %1 is in %2").arg(root, file));
            return password;
        case TYRServer::TPasswordSet::Kept:
            if (!file.isEmpty()) QFile::remove(file);
            file.clear();
            Print(QStringLiteral("The administrator %1 keeps the password it has.").arg(root));
            return QString();
        case TYRServer::TPasswordSet::Failed:
            break;
        }
        return std::nullopt;
    });
    if (done) return 0;
    // A password of a set-up that failed opens nothing.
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
    if (!server.ChangeUserPassword(user, passwords[0], passwords[1])) return 1;
    if (user.compare(QLatin1String(RootUserName), Qt::CaseInsensitive) == 0)
        UpdatePasswordFile(AInstance, passwords[1]);
    return 0;
}

// The usage text; the descriptions begin in column 43.
// clang-format off
const char* const SUsage[] = {
    "Usage: ",
    "  quorvane.server [INSTANCE] [OPTIONS]",
    "",
    "INSTANCE:                                 Server will use INSTANCE.qvc as configuration file.",
    "                                          If omitted, server will use server.qvc file.",
    "OPTIONS:",
    "  -install [-silent]                      Install Quorvane server as a systemd service.",
    "  -uninstall [-silent]                    Uninstall Quorvane systemd service.",
    "  -initdatabase [-passwordfile FILE]      Initialize system database.",
    "  -initarchive                            Initialize system archive.",
    "  -export DIR [-class CLASS1,CLASS2,...]  Export system database to DIR.",
    "  -import DIR                             Import system database from DIR.",
    "  -debug                                  Start server in console/terminal.",
    "  -help                                   Print this text.",
    "  -version                                Print the version of the program.",
    "  -changepassword -user root              Change user password in console/terminal.",
    "                  -passwordfile FILE      Current and new password, one a line, from FILE",
    "                  | -passwordstdin        or from standard input (also for -initdatabase).",
    "  -configure -CONF1 value -CONF2 val...   Initialize configuration file.",
    "    CONFIGS:",
    "      -name Quorvane                      Name of the system.",
    "      -dbkind firebird                    Driver to connect to the SYSTEM database (firebird, mysql or oracle).",
    "      [-dbhost localhost]                 Host of the SYSTEM database (localhost: the embedded engine).",
    "      -dbname YRSYSTEM                    Name (or path) of the SYSTEM database.",
    "      -dbuser kvelid                      User to connect to the SYSTEM database.",
    "      -passwordfile FILE | -passwordstdin User's password to connect to the SYSTEM database.",
    "      -archive /var/lib/quorvane/archive  Path of the top folder of the archive.",
    "      [-port 8090]                        Listening port for client applications connection.",
    "      [-httpport 80]                      Listening port for HTTP connection.",
    "      [-httpsport 443]                    Listening port for HTTPS connection.",
    "      [-commandreadaccess]                Comma separated list of files and dirs to which quorvane.command ",
    "                                          will have read access when executed by the server.",
    "      [-commandwriteaccess]               Comma separated list of files and dirs to which quorvane.command ",
    "                                          will have write access when executed by the server.",
    "      [-loadbalancing]                    The worker nodes of a main server.",
    "      [-mainserver host:port]             Address or name of the main server, as host:port.",
    "      [-mainuser root]                    Administrator's user name on the main server.",
    "      [-mainpassword]                     Its password: the second line of the password file.",
};
// clang-format on

// A port of the configure switches; a text that is not an integer ends the run with the
// conversion error.
int32_t PortOf(const QString& AText) {
    bool ok = false;
    const int32_t port = AText.toInt(&ok);
    if (!ok) throw EConvertError(Format("'%s' is not a valid integer value", AText));
    return port;
}

int Configure(const QString& AInstance, const TSwitches& ASwitches) {
    // A password on the command line is seen by every user of the machine: the configuration is
    // written without it, and the way to add it is said.
    const bool passwordOnCommandLine = ASwitches.Has("dbpwd") || ASwitches.Has("mainpassword");
    const auto value = [&](const char* AName, const QString& ADefault = QString()) {
        return ASwitches.Has(AName) ? ASwitches.Value(AName) : ADefault;
    };
    const QString name = value("name");
    if (name.isEmpty()) return Print(QStringLiteral("System Name parameter is missing.")), 1;
    const QString port = value("port");
    if (port.isEmpty()) return Print(QStringLiteral("Server Port parameter is missing or incorect.")), 1;
    const QString httpPort = value("httpport", QStringLiteral("0"));
    const QString httpsPort = value("httpsport", QStringLiteral("0"));
    const QString dbHost = value("dbhost", QStringLiteral("localhost"));
    const QString dbKind = value("dbkind");
    if (dbKind.isEmpty()) return Print(QStringLiteral("Database Kind parameter is missing.")), 1;
    const QString dbName = value("dbname");
    if (dbName.isEmpty()) return Print(QStringLiteral("Database Name parameter is missing.")), 1;
    const QString archive = value("archive");
    if (archive.isEmpty()) return Print(QStringLiteral("Archive Path parameter is missing.")), 1;
    QStringList passwords;
    if ((ASwitches.Has("passwordfile") || ASwitches.Has("passwordstdin")) &&
        !ReadPasswords(ASwitches, 2, passwords))
        return 1;
    if (passwordOnCommandLine && passwords.isEmpty())
        Print(QStringLiteral(
            "Passwords are not taken from the command line: the configuration is written without one. "
            "To add it, run -configure again with -passwordfile FILE (the database password on the first "
            "line, the main server's on the second) or -passwordstdin."));
    const int32_t ports[] = {PortOf(port), PortOf(httpPort.isEmpty() ? QStringLiteral("0") : httpPort),
                             PortOf(httpsPort.isEmpty() ? QStringLiteral("0") : httpsPort)};
    TYRServer server(AInstance);
    server.WriteConfig(name, ports[0], ports[1], ports[2], dbKind, dbHost, dbName, value("dbuser"),
                       passwords.value(0), archive, value("loadbalancing"), value("commandreadaccess"),
                       value("commandwriteaccess"), value("mainserver"), value("mainuser"),
                       passwords.value(1));
    Print(QStringLiteral("Wrote the configuration %1").arg(server.ConfigFileInConfigFolder()));
    return 0;
}

void PrintUsage() {
    for (const char* line : SUsage)
        Print(QString::fromLatin1(line));
}

// The folder of a set-up or import: a relative one lies in the program folder.
QString SetupFolder(const QString& ADir) {
    return QDir::isAbsolutePath(ADir) ? ADir : Environment().fAppDir + ADir;
}

int Maintain(const QString& AInstance, const QStringList& AArguments, const TSwitches& ASwitches,
             const sigset_t& ASignals) {
    if (ASwitches.Has("help") || ASwitches.Has("h") || ASwitches.Has("?")) return PrintUsage(), 0;
    if (ASwitches.Has("initdatabase") || ASwitches.Has("initarchive")) {
        if (ASwitches.Has("initdatabase")) {
            const int result = InitDatabase(AInstance, ASwitches);
            if (result != 0) return result;
        }
        if (!ASwitches.Has("initarchive")) return 0;
        TYRServer server(AInstance);
        return ServerExport::InitArchive(server, SetupFolder(QStringLiteral("dbinit"))) ? 0 : 1;
    }
    if (ASwitches.Has("import")) {
        const QString dir = ASwitches.Value("import");
        if (dir.isEmpty()) return Print(QStringLiteral("Missing directory parameter.")), 1;
        TYRServer server(AInstance);
        if (!server.InitDB(dir, true)) return 1;
        return ServerExport::InitArchive(server, SetupFolder(dir)) ? 0 : 1;
    }
    if (ASwitches.Has("exportsys")) {
        TYRServer server(AInstance);
        return ServerExport::ExportSystemDBAndArchive(server) ? 0 : 1;
    }
    if (ASwitches.Has("export")) {
        const QString dir = ASwitches.Value("export");
        if (dir.isEmpty()) return Print(QStringLiteral("Missing directory parameter.")), 1;
        const QString classes = ASwitches.Value("class");
        TYRServer server(AInstance);
        return ServerExport::ExportDB(server, dir, classes.isEmpty() ? QStringList() : classes.split(u','))
                   ? 0
                   : 1;
    }
    if (ASwitches.Has("changepassword")) return ChangePassword(AInstance, ASwitches);
    if (ASwitches.Has("configure")) return Configure(AInstance, ASwitches);
    if (!ASwitches.Has("debug") && !ASwitches.Has("install") && !ASwitches.Has("register") &&
        !ASwitches.Has("uninstall") && !ASwitches.Has("unregister")) {
        // Nothing to do is said, with what there is to do.
        Print(QStringLiteral("No switch names what to do: -debug serves in this terminal, -install installs the "
                             "systemd service."));
        PrintUsage();
        return 2;
    }
    return TyrService::Run(AArguments, true, ASignals);
}
} // namespace

int main(int argc, char* argv[]) {
    // The signals that end a console run are taken by one thread alone: blocked here, before any
    // thread exists, every later thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopSignals, signal);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Floating-point faults give their IEEE results instead of traps.
    fedisableexcept(FE_ALL_EXCEPT);
    IgnoreBrokenPipeSignal();

    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const TSwitches switches(arguments);
    // What only prints writes no file.
    if (switches.Has("version")) return Print(QStringLiteral("quorvane.server " QUORVANE_VERSION)), 0;
    if (switches.Has("help") || switches.Has("h") || switches.Has("?")) return PrintUsage(), 0;
    // The log and its levels belong to the server's home (its data folder), not to the program's
    // folder, which several homes may share.
    Environment().fLogDir = Environment().fCommonAppDataDir;
    InitLog();
    try {
        return Maintain(TyrService::InstanceName(arguments), arguments, TSwitches(arguments), stopSignals);
    } catch (const Exception& e) {
        Print(QStringLiteral("Error: ") + e.Message());
        return 1;
    }
}

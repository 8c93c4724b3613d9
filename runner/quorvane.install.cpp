// Installs a package folder on a running server: logs in, loads the folder in install mode and
// saves its classes (attached to a storage with their tables and records) and its apps with their
// files; with -update, a class or app the server has already is updated. The password comes from
// standard input or a token file of the user's own, never from the command line.
//
//   quorvane.install [-host host[:port]] [-user name] [-passwordstdin | -logintokenfile path]
//                    [-storage name] [-update] [-maxfilesize MiB] <package folder>
#include "runner/Command.Switches.h"
#include "runner/Install.Package.h"

#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Log.h"
#include "Common/Common.LoginTokens.h"
#include "Common/Common.MainThread.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cfenv>
#include <iostream>
#include <memory>

namespace {

// A token read from a file stays good this long, in minutes.
constexpr int32_t STokenValidity = 5;

// The 100 MiB named here is the default of TInstallOptions::MaxFileSize written out as text, so a
// change of that default has to be made here too. main prints this after the error of a command
// line that Parse refused.
const char* const SUsage =
    "usage: quorvane.install [-host host[:port]] [-user name] [-passwordstdin | -logintokenfile path]\n"
    "                        [-storage name] [-update] [-maxfilesize MiB] <package folder>\n"
    "  The password is read from the first line of standard input unless a token file is given.\n"
    "  -update replaces the files of the package's apps as a new version and alters the tables of\n"
    "  its changed classes; -maxfilesize is the largest file a package may hold (100 MiB).\n";

// What Parse hands to Install. When Error is not empty the other members may be only partly
// filled, and main ends without using them.
struct TInstallSwitches {
    TRunnerSwitches Login;
    TInstallOptions Options;
    QString Folder;
    QString Error;
};

// Walks the arguments once, taking a switch's value by stepping the index past it, and stops at
// the first error. Switches and the folder may come in any order; a switch given twice keeps its
// last value, while a second folder is an error.
TInstallSwitches Parse(const QStringList& AArguments) {
    TInstallSwitches result;
    result.Login.User = QStringLiteral("root");
    result.Login.Host = QStringLiteral("localhost");
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        const QString& argument = AArguments[i];
        const bool hasValue = i + 1 < AArguments.size();
        // A switch is compared without its dash and in lower case, so "-Update" becomes "update".
        // An argument without a dash gives an empty name, which the last branches take for the
        // folder.
        const QString name = argument.startsWith(u'-') ? argument.mid(1).toLower() : QString();
        // Checked before the branches that read a value, so that their ++i cannot step past the
        // end of the list.
        if ((name == u"host" || name == u"user" || name == u"logintokenfile" || name == u"storage" ||
             name == u"maxfilesize") &&
            !hasValue) {
            result.Error = QStringLiteral("'%1' needs a value.").arg(argument);
        } else if (name == u"host") {
            result.Login.ApplyHost(AArguments[++i]);
        } else if (name == u"user") {
            result.Login.User = AArguments[++i];
        } else if (name == u"logintokenfile") {
            result.Login.LoginTokenFile = AArguments[++i];
        } else if (name == u"storage") {
            result.Options.Storage = AArguments[++i];
        } else if (name == u"maxfilesize") {
            bool number = false;
            const int64_t mebibytes = AArguments[++i].toLongLong(&number);
            // Text that is no number leaves the flag false; 0 and negative numbers are refused as
            // well. A value of 2 becomes a limit of 2097152 bytes.
            if (!number || mebibytes <= 0)
                result.Error = QStringLiteral("'-maxfilesize' needs a number of MiB above 0.");
            else
                result.Options.MaxFileSize = mebibytes * 1024 * 1024;
        } else if (name == u"update") {
            result.Options.Update = true;
        } else if (name == u"passwordstdin") {
            result.Login.PasswordFromStdin = true;
        } else if (!name.isEmpty()) {
            result.Error = QStringLiteral("Unknown switch '%1'.").arg(argument);
        } else if (result.Folder.isEmpty()) {
            result.Folder = argument;
        } else {
            result.Error = QStringLiteral("Only one package folder can be installed at a time.");
        }
        if (!result.Error.isEmpty()) return result;
    }
    if (result.Folder.isEmpty()) result.Error = QStringLiteral("No package folder given.");
    return result;
}

// Returns the program's exit code: 0 only when the login and the whole installation succeeded,
// otherwise 1 with the reason on standard error.
int Install(const TInstallSwitches& ASwitches) {
    QString user = ASwitches.Login.User;
    QString password;
    // A token file takes precedence: standard input is then not read, even with -passwordstdin.
    // Without one the password is read from standard input whether or not that switch was given.
    if (!ASwitches.Login.LoginTokenFile.isEmpty()) {
        const QString token = ReadLoginTokenFile(ASwitches.Login.LoginTokenFile);
        if (!LoginOfToken(token, user, password, STokenValidity)) {
            std::cerr << "The login token of " << ASwitches.Login.LoginTokenFile.toStdString()
                      << " is not valid.\n";
            return 1;
        }
    } else {
        QTextStream input(stdin);
        password = input.readLine();
    }
    const QString system = QStringLiteral("%1:%2").arg(ASwitches.Login.Host).arg(ASwitches.Login.Port);
    TYRClient client([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, [](TErrorData*) {});
    bool loggedIn = false;
    try {
        // An exception here is only logged; loggedIn stays false, so it ends in the same message
        // and exit code as a refused login.
        loggedIn = client.Login(system, user, password, QStringLiteral("quor.vane.cmd"), false);
    } catch (const Exception& e) {
        Log(QString())->LogError(e.Message());
    }
    // Stands before the check so that the password is overwritten after a failed login as well as
    // a successful one.
    password.fill(u'\0');
    if (!loggedIn || !client.GetIsLoggedUser()) {
        std::cerr << QStringLiteral("Failed login to %1 with %2/****").arg(system, user).toStdString()
                  << '\n';
        return 1;
    }
    const TInstallResult result = InstallPackage(*client.Session(), ASwitches.Folder, ASwitches.Options);
    // Printed before Error is looked at, so the lines gathered show even when the installation
    // failed. The logout likewise comes before that check and happens in both cases.
    for (const QString& line : result.Lines)
        std::cout << line.toStdString() << '\n';
    client.Logout();
    if (!result.Error.isEmpty()) {
        std::cerr << result.Error.toStdString() << '\n';
        return 1;
    }
    std::cout << (ASwitches.Options.Update ? "Updated " : "Installed ") << ASwitches.Folder.toStdString()
              << '\n';
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    TMainThread::SetMainThread();
    // Masks the floating-point traps, so that a division by zero or an invalid operation yields
    // infinity or NaN instead of ending the process with SIGFPE.
    fedisableexcept(FE_ALL_EXCEPT);
    QStringList arguments = QCoreApplication::arguments();
    // The first entry is the program's own path, which Parse would otherwise take for the package
    // folder.
    arguments.removeFirst();
    const TInstallSwitches switches = Parse(arguments);
    if (!switches.Error.isEmpty()) {
        std::cerr << switches.Error.toStdString() << '\n' << SUsage;
        return 1;
    }
    try {
        return Install(switches);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}

// Writes the launcher token file that logs a desktop in without a password on its command line:
// the server, the user, a login token that the server issues to the user (logged in with the
// password, the first line of standard input) for LauncherLoginTokenValidity minutes, and the
// process that launches the desktop, which must still run when the desktop reads the file. The
// password itself goes nowhere but to the server. The file is made anew, readable and writable by
// its owner only. Exit code 0 when written, 1 with the reason otherwise.
//
//   quorvane.launchertoken -host host[:port] -user name -launcher pid <file>  < password
#include "Client/session/Session.LoginTokens.h"
#include "Client/session/Session.Socket.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.LoginTokens.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cfenv>
#include <iostream>

namespace {

const char* const SUsage = "usage: quorvane.launchertoken -host host[:port] -user name -launcher pid <file>\n"
                           "  the password is the first line of standard input\n";

struct TSwitches {
    QString Host;
    QString Port;
    QString User;
    qint64 Launcher = 0;
    QString File;
};

// The switches; an unknown or incomplete one gives false.
bool ReadSwitches(const QStringList& AArguments, TSwitches& ASwitches) {
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        const QString& argument = AArguments[i];
        if (!argument.startsWith(u'-')) {
            if (!ASwitches.File.isEmpty()) return false;
            ASwitches.File = argument;
            continue;
        }
        if (i + 1 >= AArguments.size()) return false;
        const QString& value = AArguments[++i];
        if (argument == u"-host") {
            const qsizetype colon = value.lastIndexOf(u':');
            ASwitches.Host = colon < 0 ? value : value.left(colon);
            if (colon >= 0) ASwitches.Port = value.mid(colon + 1);
        } else if (argument == u"-user") {
            ASwitches.User = value;
        } else if (argument == u"-launcher") {
            ASwitches.Launcher = value.toLongLong();
        } else {
            return false;
        }
    }
    return !ASwitches.Host.isEmpty() && !ASwitches.User.isEmpty() && ASwitches.Launcher > 0 &&
           !ASwitches.File.isEmpty();
}

// A token the server issues to the user for the launcher's login; raises when the login or the
// issue fails.
QString IssueToken(const TSwitches& ASwitches, const QString& APassword) {
    const QString system = ASwitches.Port.isEmpty() ? ASwitches.Host : ASwitches.Host + u':' + ASwitches.Port;
    const TRef<TClientSession> session = MakeRef<TClientSession>();
    TYREnvironment& environment = Environment();
    const TDataArray tables = session->GranteeLogin(system, ASwitches.User, CryptPassword(APassword),
                                                    environment.fComputer, environment.GetComputerUID(),
                                                    QStringLiteral("quor.vane.cv"));
    if (tables.empty() || !tables.front() || tables.front()->GetRecordsCount() == 0)
        throw Exception(QStringLiteral("The server refused the login of %1.").arg(ASwitches.User));
    QString token = IssueLoginToken(session.get(), LauncherLoginTokenValidity, QStringLiteral("launcher"));
    session->GranteeLogOut();
    return token;
}

} // namespace

int main(int argc, char* argv[]) {
    fedisableexcept(FE_ALL_EXCEPT);
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    TSwitches switches;
    if (!ReadSwitches(arguments, switches)) {
        std::cerr << SUsage;
        return 1;
    }
    // The desktop trusts the file only while the launcher named in it runs this very program.
    const QString launcher = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(switches.Launcher));
    if (launcher.isEmpty()) {
        std::cerr << "The launcher process " << switches.Launcher << " does not run.\n";
        return 1;
    }
    QTextStream input(stdin);
    QString password = input.readLine();
    if (password.isEmpty()) {
        std::cerr << "No password on standard input.\n";
        return 1;
    }
    try {
        const QString token = IssueToken(switches, password);
        password.fill(u'\0');
        if (QFile::exists(switches.File) && !QFile::remove(switches.File)) {
            std::cerr << "Cannot replace " << switches.File.toStdString() << ".\n";
            return 1;
        }
        WriteLauncherTokenData(switches.File, QStringLiteral("VSCodePIDs"), QString::number(switches.Launcher));
        WriteLauncherTokenData(switches.File, QStringLiteral("VSCodeModules"), launcher);
        WriteLauncherTokenData(switches.File, QStringLiteral("Host"), switches.Host);
        if (!switches.Port.isEmpty()) WriteLauncherTokenData(switches.File, QStringLiteral("Port"), switches.Port);
        WriteLauncherTokenData(switches.File, QStringLiteral("User"), switches.User);
        WriteLauncherTokenData(switches.File, QStringLiteral("Password"), token);
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Exception*>(&e);
        std::cerr << (own ? own->Message().toStdString() : std::string(e.what())) << '\n';
        return 1;
    }
    return 0;
}

// The console runner's command line: the switches it reads, the server it logs in to, the usage
// text and the login secret's sources (a token, a token file of the user's own, standard input).
#include "runner/Command.Switches.h"

#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compared with the whole argument, both dashes included, while the other names are compared after
// one leading character has been cut off. Text after "=" that is no number gives a HeapLimit of 0,
// the same as leaving the option out.
const QString SHeapOption = QStringLiteral("--max-old-space-size=");

// A lone "-" or "/" is no switch, but a path such as "/tmp/x" is one by this test. Such a path
// works as a value only because Parse consumes it together with the switch before it.
bool IsSwitch(const QString& AArgument) {
    return AArgument.size() > 1 && (AArgument.startsWith(u'-') || AArgument.startsWith(u'/'));
}

// The value appended to a switch name ("-in:/x", "-in/x"), when the argument begins with it.
bool Appended(QStringView AName, QStringView ASwitch, QString& AValue) {
    // A bare name is refused here because its value is the next argument, which Parse takes in an
    // earlier branch.
    if (!AName.startsWith(ASwitch, Qt::CaseInsensitive) || AName.size() == ASwitch.size()) return false;
    QStringView rest = AName.mid(ASwitch.size());
    // One colon at most is dropped: "in:/x" and "in/x" both give "/x", "in::x" gives ":x", and
    // "in:" gives an empty value.
    if (rest.startsWith(u':')) rest = rest.mid(1);
    AValue = rest.toString();
    return true;
}

} // namespace

TRunnerSwitches TRunnerSwitches::Parse(const QStringList& AArguments) {
    TRunnerSwitches result;
    result.Lone = AArguments.size() == 1;
    QString host;
    bool hostGiven = false;
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        const QString& argument = AArguments[i];
        if (!IsSwitch(argument)) continue;
        const QStringView name = QStringView(argument).mid(1);
        // Moves the loop's own index, so the value is never examined as a switch: "-password -x"
        // sets the password to "-x". After the last argument it returns an empty string and leaves
        // the index alone.
        const auto next = [&]() -> QString { return i + 1 < AArguments.size() ? AArguments[++i] : QString(); };
        const auto is = [&](QStringView AName) { return name.compare(AName, Qt::CaseInsensitive) == 0; };
        QString appended;
        if (is(u"user")) result.User = next();
        else if (is(u"password")) result.Password = next();
        else if (is(u"logintoken")) result.LoginToken = next();
        else if (is(u"logintokenfile")) result.LoginTokenFile = next();
        else if (is(u"passwordstdin")) result.PasswordFromStdin = true;
        else if (is(u"app")) result.App = next();
        else if (is(u"host")) {
            host = next();
            hostGiven = true;
        } else if (is(u"debug")) result.Debug = true;
        else if (is(u"help") || is(u"h") || is(u"?")) result.Help = true;
        else if (is(u"in")) result.In = next();
        else if (is(u"out")) result.Out = next();
        else if (is(u"apprunner")) result.AppRunner = next();
        // As the engine reads it: in these letters only.
        else if (argument.startsWith(SHeapOption)) result.HeapLimit = argument.mid(SHeapOption.size()).toUInt();
        else if (Appended(name, u"apprunner", appended)) result.AppRunner = appended;
        else if (Appended(name, u"out", appended)) result.Out = appended;
        else if (Appended(name, u"in", appended)) result.In = appended;
        else if (is(u"langs") || is(u"allow-fs-read") || is(u"allow-fs-write"))
            next();
        else if (result.Unknown.isEmpty())
            result.Unknown = argument;
    }
    // Applied once after the loop, so the last "-host" counts as a whole: "-host a:9000 -host b"
    // gives b with port 8090, not 9000.
    if (hostGiven) result.ApplyHost(host);
    return result;
}

void TRunnerSwitches::ApplyHost(const QString& AValue) {
    const QStringList parts = AValue.split(u':');
    if (parts.size() == 1) {
        Host = parts[0];
    } else if (parts.size() == 2) {
        Host = parts[0];
        bool number = false;
        const uint port = parts[1].toUInt(&number);
        // The range is checked before the cast, which would otherwise wrap 70000 to 4464.
        // "srv:9000" gives 9000; "srv:", "srv:0" and "srv:70000" give 8090.
        Port = number && port > 0 && port <= 65535 ? uint16_t(port) : 8090;
    }
}

QString RunnerUsage() {
    static const std::pair<const char*, const char*> Lines[] = {
        {"-host", "the server's IP address, name or URL in the form host:port"},
        {"-user", "internal user name"},
        {"-password", "user's password"},
        {"-passwordstdin", "read the user's password from the first line of standard input"},
        {"-logintokenfile", "path of a file with a login token, readable by its owner only"},
        {"-app", "full name of the app to run"},
        {"-in", "path of the app's JSON arguments file"},
        {"-out", "path where the result of the app's run() method is stored (without it: standard output)"},
        {"-debug", "start the script debugger and show the script engine's own warnings"},
    };
    QString text = QStringLiteral("parameters:\n");
    // The negative width pads names on the right to 15 characters, the length of
    // "-logintokenfile", so the descriptions line up; a longer name would push its own out of
    // line.
    for (const auto& [name, description] : Lines)
        text += QStringLiteral("  %1 - %2\n").arg(QLatin1String(name), -15).arg(QLatin1String(description));
    return text;
}

QString ReadLoginTokenFile(const QString& APath) {
    const QString refused = Format(QStringLiteral("'logintokenfile: %s' must be readable by its owner only"), APath);
    // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link, and O_CLOEXEC
    // keeps the descriptor from programs started later. A missing file raises the same message as
    // one with wrong rights.
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw Exception(refused);
    struct stat info {};
    // Checked on the open descriptor, not the path, so the file examined is the one read even if
    // the path is replaced meanwhile. Mode 0600 or 0400 passes, 0640 does not.
    const bool own = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                     (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    QByteArray bytes;
    if (own) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    }
    ::close(fd);
    // Raised only after the close, so a refusal leaves no descriptor open.
    if (!own) throw Exception(refused);
    // Trimming removes the line end that editors leave after the token; an empty file gives an
    // empty string, not an exception.
    return QString::fromUtf8(bytes).trimmed();
}

// Documents converted to PDF by the office suite run headless into a folder of the client cache,
// named after the file's path, size and write time so that a second showing converts nothing.
#include "desktop/plugins/viewers/common/Viewers.OfficeConverter.h"

#include "Common/Common.Environment.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ; // NOLINT(bugprone-reserved-identifier): the process's environment

namespace {

// Both times are in milliseconds: a look at the child ten times a second, and two minutes for a
// whole conversion.
constexpr int SWatchInterval = 100;
constexpr qint64 STimeLimit = 120000;

} // namespace

TOfficeConverter::TOfficeConverter(const QString& AFolder, TDone ADone, bool ANamedAfterDocument)
    : fFolder(Environment().fCacheRootDir + QStringLiteral("Viewers/") + AFolder + u'/'), fDone(std::move(ADone)),
      fNamedAfterDocument(ANamedAfterDocument), fWatch(std::make_unique<QTimer>()) {
    // Single shot: Watch arms the timer again only while the child still runs, so no tick follows
    // the end of a conversion.
    fWatch->setSingleShot(true);
    fWatch->setInterval(SWatchInterval);
    QObject::connect(fWatch.get(), &QTimer::timeout, [this] { Watch(); });
}

TOfficeConverter::~TOfficeConverter() {
    // Runs before the members go, so the child is dead by the time the profile folder it uses is
    // removed.
    End();
}

QString TOfficeConverter::Program() {
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

QString TOfficeConverter::FileUrl(const QString& APath) {
    return QUrl::fromLocalFile(APath).toString(QUrl::FullyEncoded);
}

// A changed size or write time gives another key and so another name, which is why a stale PDF is
// never found for an edited document. For Report.v2.docx the result is <64 hex digits>.pdf, or <64
// hex digits>/Report.v2.pdf when named after the document.
QString TOfficeConverter::CachedPdf(const QString& AFile) const {
    const QFileInfo info(AFile);
    const QByteArray key = info.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(info.size()) + '\n' +
                           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    const QString name = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
    if (fNamedAfterDocument) return fFolder + name + u'/' + info.completeBaseName() + QStringLiteral(".pdf");
    return fFolder + name + QStringLiteral(".pdf");
}

bool TOfficeConverter::Start(const QString& AFile) {
    // Every return of false below therefore leaves no conversion running, and fDone is not called
    // for it.
    End();
    const QString program = Program();
    if (program.isEmpty() || !QDir().mkpath(fFolder)) return false;
    // A profile of the converter's own: a suite the user runs, or another viewer's conversion, is
    // never handed the work.
    if (!fProfile || !fProfile->isValid())
        fProfile = std::make_unique<QTemporaryDir>(fFolder + QStringLiteral("profile-XXXXXX"));
    if (!fProfile->isValid()) return false;
    const QString target = CachedPdf(AFile);
    if (!QDir().mkpath(QFileInfo(target).path())) return false;
    // The suite names its output after the document: each conversion writes into a folder of its own.
    QTemporaryDir made(target.left(target.size() - 4) + QStringLiteral("-XXXXXX.part"));
    if (!made.isValid()) return false;
    // The folder must outlive this local object. From here it is removed by hand: below when the
    // spawn fails, otherwise by End.
    made.setAutoRemove(false);
    const QString output = made.path();
    const QString profile = fProfile->path();

    // The list owns the bytes argv points into, so it has to stay alive and unchanged until
    // posix_spawn has returned.
    const QList<QByteArray> arguments = {QFile::encodeName(program),
                                         "-env:UserInstallation=" + FileUrl(profile).toUtf8(),
                                         "--headless",
                                         "--invisible",
                                         "--norestore",
                                         "--nolockcheck",
                                         "--convert-to",
                                         "pdf",
                                         "--outdir",
                                         QFile::encodeName(output),
                                         FileUrl(AFile).toUtf8()};
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const QByteArray& argument : arguments) argv.push_back(const_cast<char*>(argument.constData()));
    // The null pointer marks the end of the arguments for posix_spawn.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing the client holds open (its session, a login token) reaches the suite.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that ending the conversion ends the suite's helpers with it.
    posix_spawnattr_setpgroup(&attributes, 0);
    // A child inherits the calling thread's signal mask, and ignored signals stay ignored across
    // exec. The suite starts with nothing blocked and with the default handling of SIGPIPE and
    // SIGCHLD.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without its flag each attribute set above would be ignored; End relies on the process group
    // one.
    posix_spawnattr_setflags(&attributes,
                             short(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. fOutputFolder is not set yet, so End would not
    // find this folder.
    if (spawned != 0) {
        QDir(output).removeRecursively();
        return false;
    }
    // The state is filled in only once the child exists, so Running() is true exactly from here
    // until End or Watch clears fChild.
    fChild = child;
    fOutputFolder = output;
    fConverting = AFile;
    fTarget = target;
    fDeadline = QDateTime::currentMSecsSinceEpoch() + STimeLimit;
    ++fConversions;
    fWatch->start();
    return true;
}

void TOfficeConverter::End() {
    fWatch->stop();
    // The child leads its own group, so its process id negated names the whole group. The test for
    // a positive id matters: with 0 the signal would go to the client's own group.
    if (fChild > 0) {
        ::kill(-fChild, SIGKILL);
        int status = 0;
        // Reaps the killed child so that no zombie stays behind. The wait is repeated only when a
        // signal interrupted it; any other error ends the loop.
        while (::waitpid(fChild, &status, 0) < 0 && errno == EINTR) {
        }
    }
    fChild = 0;
    // An empty path makes QDir mean the working directory, which must not be removed when no
    // conversion was started.
    if (!fOutputFolder.isEmpty()) QDir(fOutputFolder).removeRecursively();
    fOutputFolder.clear();
    fConverting.clear();
    fTarget.clear();
}

void TOfficeConverter::Watch() {
    if (fChild <= 0) return;
    int status = 0;
    // Does not block: 0 means the child still runs, its id that it ended and was reaped, and -1 an
    // error, which counts as a failed conversion below.
    const pid_t ended = ::waitpid(fChild, &status, WNOHANG);
    if (ended == 0) {
        if (QDateTime::currentMSecsSinceEpoch() < fDeadline) {
            fWatch->start();
            return;
        }
        // End clears fConverting, so the name is copied first. fDone comes last, when the
        // converter is idle again and can take a new Start.
        const QString file = fConverting;
        End();
        fDone(QString(), file);
        return;
    }
    // The child is already reaped and its id may be given to another process, so End must not
    // signal it.
    fChild = 0;
    const QFileInfoList made = QDir(fOutputFolder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
    // An exit code of 0 is not enough: exactly one PDF that is not empty must lie in the output
    // folder.
    const bool converted = ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && made.size() == 1 &&
                           made.front().size() > 0;
    const QString file = fConverting;
    const QString target = fTarget;
    if (converted) {
        // QFile::rename does not overwrite, so an earlier PDF goes first. The move has to happen
        // before End, which removes the output folder with all that is left in it.
        QFile::remove(target);
        QFile::rename(made.front().absoluteFilePath(), target);
    }
    End();
    // Looks for the target itself, so a rename that failed is told as a failed conversion.
    fDone(converted && QFileInfo(target).isFile() ? target : QString(), file);
}

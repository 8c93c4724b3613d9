// Script paths and operating-system services, both static-only.
#include "Client/wrappers/v8.wrappers.part1.Path.h"

#include "Client/v8/v8.Members.h"
#include "Client/v8/v8.Properties.h"

#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"

#include "Common/Common.Environment.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kAttributesName = "user.quorvane.attributes";
constexpr int32_t kReadOnly = 0;

QString ErrnoText(int code) {
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(code, buffer, sizeof buffer));
}

[[noreturn]] void RaisePath(const QString& path, int code) {
    throw EInOutError(Format(QStringLiteral("%s: \"%s\""), ErrnoText(code), path));
}

// The path's file name part: what follows the last separator.
qsizetype NameStart(const QString& path) {
    return path.lastIndexOf(u'/') + 1;
}

qsizetype ExtensionStart(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot >= NameStart(path) ? dot : -1;
}

void CheckPath(const QString& path) {
    if (path.isEmpty()) throw EArgumentException(QStringLiteral("The path is empty."));
    if (path.contains(QChar(0))) throw EArgumentException(QStringLiteral("Invalid characters in path"));
}

} // namespace

TDateTime TPathJS::fileTime(const QString& path, QFileDevice::FileTime which) {
    CheckPath(path);
    const QFileInfo info(path);
    if (!info.exists()) RaisePath(path, ENOENT);
    QDateTime time = info.fileTime(which);
    // Not every file system keeps a creation time; the change of the entry stands in for it.
    if (!time.isValid()) time = info.fileTime(QFileDevice::FileMetadataChangeTime);
    return QDateTimeToDateTime(time.toUTC());
}

namespace {

// A program started with its argument list (no shell) and waited for; -1 when it cannot start.
int RunProgram(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted()) return -1;
    process.closeWriteChannel();
    if (!process.waitForFinished(-1)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TUIManager* SessionUI(Tv8Context* context) {
    auto* session = context ? dynamic_cast<TSession*>(context->Session()) : nullptr;
    return session ? session->UIIfCreated() : nullptr;
}

// The quoting of a desktop entry's Exec key.
QString DesktopQuoted(const QString& text) {
    QString quoted;
    for (const QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

QString DesktopValue(QString text) {
    return text.replace(u'\n', u' ').replace(u'\r', u' ');
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString TPathJS::dir(const QString& path) {
    CheckPath(path);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString TPathJS::fileName(const QString& path, bool noext) {
    CheckPath(path);
    QString name = path.mid(NameStart(path));
    if (!noext) return name;
    const qsizetype dot = ExtensionStart(path);
    return dot < 0 ? name : path.mid(NameStart(path), dot - NameStart(path));
}

QString TPathJS::root(const QString& path) {
    CheckPath(path);
    return path.startsWith(u'/') ? QStringLiteral("/") : QString();
}

QString TPathJS::ext(const QString& path) {
    CheckPath(path);
    const qsizetype dot = ExtensionStart(path);
    return dot < 0 ? QString() : path.mid(dot);
}

QString TPathJS::changeext(const QString& path, const QString& ext) {
    CheckPath(path);
    const qsizetype dot = ExtensionStart(path);
    QString stem = dot < 0 ? path : path.left(dot);
    if (ext.isEmpty()) return stem;
    return stem + (ext.startsWith(u'.') ? ext : u'.' + ext);
}

QString TPathJS::resolve(Tv8Context* context, const QString& path) {
    CheckPath(path);
    QString full = path;
    if (!isAbsolute(path)) {
        const QString script = context ? SmartUrlToFilePath(context->CurrentScriptPath()) : QString();
        const QString folder = QDir::isAbsolutePath(script) ? QFileInfo(script).path() : QString();
        full = TPathHelper::SmartCombine(folder, path);
    }
    return QDir::cleanPath(QFileInfo(full).absoluteFilePath());
}

QString TPathJS::join(const QStringList& parts) {
    if (parts.isEmpty()) return QString();
    QString result = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i)
        result = TPathHelper::SmartCombine(result, parts[i]);
    return result;
}

QStringList TPathJS::readdir(const QString& path, const QString& searchPattern) {
    CheckPath(path);
    const QFileInfo info(path);
    if (!info.isDir()) RaisePath(path, info.exists() ? ENOTDIR : ENOENT);
    QDir folder(path);
    const QStringList filters = searchPattern.isEmpty() || searchPattern == QStringLiteral("*")
                                    ? QStringList()
                                    : QStringList{searchPattern};
    QStringList result;
    for (const QFileInfo& entry :
         folder.entryInfoList(filters, QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        result << entry.absoluteFilePath();
    return result;
}

bool TPathJS::isAbsolute(const QString& path) {
    return path.startsWith(u'/');
}

bool TPathJS::isRelative(const QString& path) {
    return path.length() > 1 && !path.startsWith(u'/');
}

bool TPathJS::isFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool TPathJS::isDir(const QString& path) {
    return QFileInfo(path).isDir();
}

void TPathJS::chmod(const QString& path, const QList<int32_t>& attrs) {
    CheckPath(path);
    uint32_t set = 0;
    for (const int32_t a : attrs)
        if (a >= 0 && a <= 15) set |= 1u << a;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) RaisePath(path, errno);
    mode_t mode = info.st_mode & 07777;
    if (set & (1u << kReadOnly))
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (::chmod(name.constData(), mode) != 0) RaisePath(path, errno);
    const uint32_t others = set & ~(1u << kReadOnly);
    if (others == 0) {
        if (::removexattr(name.constData(), kAttributesName) != 0 && errno != ENODATA) RaisePath(path, errno);
        return;
    }
    const QByteArray value = QByteArray::number(others);
    if (::setxattr(name.constData(), kAttributesName, value.constData(), size_t(value.size()), 0) != 0)
        RaisePath(path, errno);
}

QList<int32_t> TPathJS::attributes(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    char buffer[32] = {};
    const ssize_t size = ::getxattr(name.constData(), kAttributesName, buffer, sizeof buffer - 1);
    uint32_t set = size > 0 ? QByteArray(buffer, size).toUInt() : 0;
    struct stat info {};
    if (::stat(name.constData(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        set |= 1u << kReadOnly;
    QList<int32_t> result;
    for (int32_t a = 0; a <= 15; ++a)
        if (set & (1u << a)) result << a;
    return result;
}

QString TPathJS::getTmpFile(const QString& ext) {
    return Environment().TemporaryFile(ext);
}

// ---------------------------------------------------------------------------------------------

namespace {
// What the last failed start of this thread left (2: nothing was opened).
thread_local int32_t tLastError = 0;
} // namespace

int32_t TOSJS::exec(const QString& program, const QStringList& args) {
    if (RunProgram(QStringLiteral("xdg-open"), QStringList{program} + args) == 0) return 42;
    tLastError = ENOENT;
    return 2;
}

int32_t TOSJS::lastError() {
    return tLastError;
}

bool TOSJS::print(const QString& file_path, const QStringList& args) {
    // An absolute path never reads as an option of lp.
    return RunProgram(QStringLiteral("lp"), args + QStringList{QFileInfo(file_path).absoluteFilePath()}) == 0;
}

bool TOSJS::createShortcut(const QString& location, const QString& name, const QString& path,
                           const QString& args) {
    try {
        const QString folder =
            location.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) : location;
        QString base = QFileInfo(name).fileName();
        const qsizetype dot = base.lastIndexOf(u'.');
        if (dot > 0) base.truncate(dot);
        if (base.isEmpty()) return false;
        const QString link = TPathHelper::ResolveUnderRoot(folder, base + QStringLiteral(".desktop"));
        QDir().mkpath(folder);
        QString exec = DesktopQuoted(path);
        if (!args.isEmpty()) exec += u' ' + DesktopValue(args);
        const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nPath=%3\n")
                                 .arg(DesktopValue(base), exec, DesktopValue(QFileInfo(path).path()));
        TFileHelper::WriteAllTextEx(link, text, false, false);
        QFile::setPermissions(link, QFile::permissions(link) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        return QFileInfo::exists(link);
    } catch (const Exception&) {
        return false;
    }
}

QString TOSJS::errorMessage(int32_t code) {
    return ErrnoText(code);
}

void TOSJS::halt(Tv8Context* context) {
    auto* session = context ? dynamic_cast<TSession*>(context->Session()) : nullptr;
    TRef<ISession> server(session ? session->Server() : nullptr);
    TMainThread::Queue([server] {
        // The program ends even when the server cannot be told.
        try {
            if (server) server->GranteeLogOut();
        } catch (const Exception&) { // NOLINT(bugprone-empty-catch): nothing is left to report to
        }
        QCoreApplication::exit(0);
    });
}

QString TOSJS::selectPrinter(Tv8Context* context) {
    TUIManager* ui = SessionUI(context);
    return ui ? ui->SelectPrinter() : QString();
}

TVariant TOSJS::printers(Tv8Context* context) {
    TUIManager* ui = SessionUI(context);
    const TVariant printers = ui ? ui->Printers() : TVariant();
    return printers.IsArray() ? printers : TVarUtils::StringArrayToVariantArray({});
}

QString TOSJS::defaultPrinter(Tv8Context* context) {
    TUIManager* ui = SessionUI(context);
    return ui ? ui->GetDefaultPrinter() : QString();
}

void TOSJS::setDefaultPrinter(Tv8Context* context, const QString& printer) {
    if (TUIManager* ui = SessionUI(context)) ui->SetDefaultPrinter(printer);
}

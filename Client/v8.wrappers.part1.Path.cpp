#include "v8.wrappers.part1.Path.h"

#include "v8.Members.h"
#include "v8.Properties.h"

#include "Client.Session.h"
#include "Client.UIManager.h"

#include "Common.Environment.h"
#include "Common.MainThread.h"
#include "Common.Utils.h"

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

TDateTime FileTime(const QString& path, QFileDevice::FileTime which) {
    CheckPath(path);
    const QFileInfo info(path);
    if (!info.exists()) RaisePath(path, ENOENT);
    QDateTime time = info.fileTime(which);
    // Not every file system keeps a creation time; the change of the entry stands in for it.
    if (!time.isValid()) time = info.fileTime(QFileDevice::FileMetadataChangeTime);
    return QDateTimeToDateTime(time.toUTC());
}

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

int32_t TOSJS::exec(const QString& program, const QStringList& args) {
    return RunProgram(QStringLiteral("xdg-open"), QStringList{program} + args) == 0 ? 42 : 2;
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

// ---------------------------------------------------------------------------------------------

void RegisterPathJS(Tv8Engine& engine) {
    using P = TPathJS;
    auto* path = engine.AddClass<TPathJS>(QStringLiteral("__path"));
    path->New([](Tv8Context*, const QString&, V8Persistent) -> TPathJS* {
        Wrappers::Refuse(QStringLiteral("Cannot create Path object. Use Path's static members instead."));
    });
    const QString pathDecl = QStringLiteral("static %1(path: string): string");
    path->StaticFunction<QString, QString>(
            QStringLiteral("dir"), [](Tv8Context*, const QString& p) { return P::dir(p); },
            pathDecl.arg(QStringLiteral("dir")))
        ->StaticFunction<QString, QString, bool>(
            QStringLiteral("fileName"),
            [](Tv8Context*, const QString& p, const bool& noext) { return P::fileName(p, noext); },
            QStringLiteral("static fileName(path: string, noext?: boolean | false ): string"))
        ->StaticFunction<QString, QString>(
            QStringLiteral("root"), [](Tv8Context*, const QString& p) { return P::root(p); },
            pathDecl.arg(QStringLiteral("root")))
        ->StaticFunction<QString, QString>(
            QStringLiteral("ext"), [](Tv8Context*, const QString& p) { return P::ext(p); },
            QStringLiteral("static ext(path: string): string"))
        ->StaticFunction<QString, QString, QString>(
            QStringLiteral("changeext"),
            [](Tv8Context*, const QString& p, const QString& e) { return P::changeext(p, e); },
            QStringLiteral("static changeext(path: string, ext: string): string"))
        ->StaticFunction<QString, QString>(
            QStringLiteral("resolve"),
            [](Tv8Context* context, const QString& p) { return P::resolve(context, p); },
            QStringLiteral("static resolve(path: string): string"))
        ->StaticFunction<QString, TOpenArray<QString>>(
            QStringLiteral("join"),
            [](Tv8Context*, const TOpenArray<QString>& parts) {
                return P::join(QStringList(parts.begin(), parts.end()));
            },
            QStringLiteral("static join(...args: string[]): string"));
    for (const char* name : {"readdir", "readDir"})
        path->StaticFunction<QStringList, QString, QString>(
            QLatin1String(name),
            [](Tv8Context*, const QString& p, const QString& pattern) { return P::readdir(p, pattern); },
            QStringLiteral("static %1(path: string, searchPattern?: string | '*' )")
                .arg(QLatin1String(name)));
    const struct {
        const char* Name;
        bool (*Test)(const QString&);
    } tests[] = {{"isAbsolute", &P::isAbsolute},
                 {"isRelative", &P::isRelative},
                 {"isFile", &P::isFile},
                 {"isDir", &P::isDir},
                 {"exists", [](const QString& p) { return QFileInfo::exists(p); }}};
    for (const auto& test : tests)
        path->StaticFunction<bool, QString>(
            QLatin1String(test.Name), [f = test.Test](Tv8Context*, const QString& p) { return f(p); },
            QStringLiteral("static %1(path: string): boolean").arg(QLatin1String(test.Name)));
    path->StaticFunction<void, QString, TVariant>(
        QStringLiteral("chmod"),
        [](Tv8Context*, const QString& p, const TVariant& attrs) {
            QList<int32_t> numbers;
            for (const TVariant& a : TVarUtils::VariantToVariantArray(attrs))
                numbers << V2Int(a, -1);
            P::chmod(p, numbers);
        },
        QStringLiteral("static chmod(path: string, attrs: FileAttribute[]): void"));
    const struct {
        const char* Name;
        QFileDevice::FileTime Which;
    } times[] = {{"atime", QFileDevice::FileAccessTime},
                 {"mtime", QFileDevice::FileModificationTime},
                 {"ctime", QFileDevice::FileBirthTime}};
    for (const auto& time : times)
        path->StaticFunction<Tv8DateTime, QString>(
            QLatin1String(time.Name),
            [which = time.Which](Tv8Context*, const QString& p) { return Tv8DateTime{FileTime(p, which)}; },
            QStringLiteral("static %1( path: string ): Date").arg(QLatin1String(time.Name)));
    for (const char* name : {"tmpdir", "tempDirectory"})
        path->StaticProperty<QString>(
            QLatin1String(name), [](Tv8Context*) { return Environment().fTempDir; }, nullptr,
            QStringLiteral("static readonly %1: string").arg(QLatin1String(name)));
    for (const char* name : {"tmpfile", "getTmpFile", "getTempFile"})
        path->StaticFunction<QString, QString>(
            QLatin1String(name), [](Tv8Context*, const QString& e) { return P::getTmpFile(e); },
            QLatin1String(name) == QLatin1String("tmpfile")
                ? QString()
                : QStringLiteral("static %1( ext?: string | \".~tmp\" ): string").arg(QLatin1String(name)));
    const struct {
        const char* Name;
        QStandardPaths::StandardLocation Location;
    } folders[] = {{"picturesDirectory", QStandardPaths::PicturesLocation},
                   {"musicDirectory", QStandardPaths::MusicLocation},
                   {"videosDirectory", QStandardPaths::MoviesLocation},
                   {"documentsDirectory", QStandardPaths::DocumentsLocation},
                   {"downloadsDirectory", QStandardPaths::DownloadLocation}};
    for (const auto& folder : folders)
        path->StaticProperty<QString>(
            QLatin1String(folder.Name),
            [location = folder.Location](Tv8Context*) { return QStandardPaths::writableLocation(location); },
            nullptr, QStringLiteral("static readonly %1: string").arg(QLatin1String(folder.Name)));
    path->StaticProperty<QString>(
            QStringLiteral("delimiter"), [](Tv8Context*) { return QStringLiteral(":"); }, nullptr,
            QStringLiteral("static readonly delimiter: string"))
        ->StaticProperty<QString>(
            QStringLiteral("separator"), [](Tv8Context*) { return QStringLiteral("/"); }, nullptr,
            QStringLiteral("static readonly separator: string"));

    auto* os = engine.AddClass<TOSJS>(QStringLiteral("OS"));
    os->New([](Tv8Context*, const QString&, V8Persistent) -> TOSJS* {
        Wrappers::Refuse(
            QStringLiteral("Cannot create \"os\" object on its own. os has only static members."));
    });
    os->StaticFunction<int32_t, QString, TOpenArray<QString>>(
          QStringLiteral("exec"),
          [](Tv8Context*, const QString& program, const TOpenArray<QString>& args) {
              return TOSJS::exec(program, QStringList(args.begin(), args.end()));
          },
          QStringLiteral("static exec( program: string, ...args: string[] ): number"))
        ->StaticFunction<int32_t, QString, TOpenArray<QString>>(
            QStringLiteral("execAsync"),
            [](Tv8Context*, const QString& program, const TOpenArray<QString>& args) {
                return TOSJS::exec(program, QStringList(args.begin(), args.end()));
            },
            QStringLiteral("static execAsync( program: string, ...args: string[] ): Promise<number>"), true)
        ->StaticFunction<bool, QString, QString, QString, QString>(
            QStringLiteral("createShortcut"),
            [](Tv8Context*, const QString& location, const QString& name, const QString& path,
               const QString& args) { return TOSJS::createShortcut(location, name, path, args); },
            QStringLiteral("static createShortcut( location: string, name: string, path: string, args: "
                           "string ): boolean"))
        ->StaticFunction<void>(
            QStringLiteral("halt"),
            [](Tv8Context* context) {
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
            },
            QStringLiteral("static halt(): void"))
        ->StaticProperty<int32_t>(
            QStringLiteral("lastError"), [](Tv8Context*) { return int32_t(errno); }, nullptr,
            QStringLiteral("static readonly lastError: number"))
        ->StaticProperty<QString>(
            QStringLiteral("lastErrorMessage"), [](Tv8Context*) { return TOSJS::errorMessage(errno); },
            nullptr, QStringLiteral("static readonly lastErrorMessage: string"))
        ->StaticFunction<QString, int32_t>(
            QStringLiteral("errorMessage"),
            [](Tv8Context*, const int32_t& code) { return TOSJS::errorMessage(code); },
            QStringLiteral("static errorMessage( code: number ): string"))
        ->StaticFunction<bool, QString, TOpenArray<QString>>(
            QStringLiteral("print"),
            [](Tv8Context*, const QString& file, const TOpenArray<QString>& args) {
                return TOSJS::print(file, QStringList(args.begin(), args.end()));
            },
            QStringLiteral("static print( file_path: string, ...args: string[] ): boolean"))
        ->StaticFunction<QString>(
            QStringLiteral("selectPrinter"),
            [](Tv8Context* context) {
                TUIManager* ui = SessionUI(context);
                return ui ? ui->SelectPrinter() : QString();
            },
            QStringLiteral("static selectPrinter(): string"))
        ->StaticProperty<TVariant>(
            QStringLiteral("printers"),
            [](Tv8Context* context) {
                TUIManager* ui = SessionUI(context);
                const TVariant printers = ui ? ui->Printers() : TVariant();
                return printers.IsArray() ? printers : TVarUtils::StringArrayToVariantArray({});
            },
            nullptr, QStringLiteral("static readonly printers: string[]"))
        ->StaticProperty<QString>(
            QStringLiteral("defaultPrinter"),
            [](Tv8Context* context) {
                TUIManager* ui = SessionUI(context);
                return ui ? ui->GetDefaultPrinter() : QString();
            },
            [](Tv8Context* context, const QString& printer) {
                if (TUIManager* ui = SessionUI(context)) ui->SetDefaultPrinter(printer);
            },
            QStringLiteral("static defaultPrinter: string"));
}

// The script classes `OS` (the global os) and `__path` (io.path): both static-only, their members
// the operating-system and path services of v8.wrappers.part1.Path.
#include "Client/script/Script.OS.h"

#include "Client/v8/v8.Members.h"
#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part1.Path.h"

#include "Common/Common.Environment.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

QStringList Texts(const TOpenArray<QString>& AArgs) {
    return QStringList(AArgs.begin(), AArgs.end());
}

void ExportOS(TScriptExport& AExport) {
    AExport.Class<TOSJS>(QStringLiteral("OS"))
        ->New([](Tv8Context*, const QString&, V8Persistent) -> TOSJS* {
            Wrappers::Refuse(
                QStringLiteral("Cannot create \"os\" object on its own. os has only static members."));
        })
        ->StaticFunction<int32_t, QString, TOpenArray<QString>>(
            QStringLiteral("exec"),
            [](Tv8Context*, const QString& program, const TOpenArray<QString>& args) {
                return TOSJS::exec(program, Texts(args));
            },
            QStringLiteral("static exec( program: string, ...args: string[] ): number"))
        ->StaticFunction<int32_t, QString, TOpenArray<QString>>(
            QStringLiteral("execAsync"),
            [](Tv8Context*, const QString& program, const TOpenArray<QString>& args) {
                return TOSJS::exec(program, Texts(args));
            },
            QStringLiteral("static execAsync( program: string, ...args: string[] ): Promise<number>"), true)
        ->StaticFunction<bool, QString, QString, QString, QString>(
            QStringLiteral("createShortcut"),
            [](Tv8Context*, const QString& location, const QString& name, const QString& path,
               const QString& args) { return TOSJS::createShortcut(location, name, path, args); },
            QStringLiteral("static createShortcut( location: string, name: string, path: string, args: string ): boolean"))
        ->StaticFunction<void>(
            QStringLiteral("halt"), [](Tv8Context* context) { TOSJS::halt(context); },
            QStringLiteral("static halt(): void"))
        ->StaticProperty<int32_t>(
            QStringLiteral("lastError"), [](Tv8Context*) { return TOSJS::lastError(); }, nullptr,
            QStringLiteral("static readonly lastError: number"))
        ->StaticProperty<QString>(
            QStringLiteral("lastErrorMessage"), [](Tv8Context*) { return TOSJS::errorMessage(TOSJS::lastError()); }, nullptr,
            QStringLiteral("static readonly lastErrorMessage: string"))
        ->StaticFunction<QString, int32_t>(
            QStringLiteral("errorMessage"), [](Tv8Context*, const int32_t& code) { return TOSJS::errorMessage(code); },
            QStringLiteral("static errorMessage( code: number ): string"))
        ->StaticFunction<bool, QString, TOpenArray<QString>>(
            QStringLiteral("print"),
            [](Tv8Context*, const QString& file, const TOpenArray<QString>& args) {
                return TOSJS::print(file, Texts(args));
            },
            QStringLiteral("static print( file_path: string, ...args: string[] ): boolean"))
        ->StaticFunction<QString>(
            QStringLiteral("selectPrinter"), [](Tv8Context* context) { return TOSJS::selectPrinter(context); },
            QStringLiteral("static selectPrinter(): string"))
        ->StaticProperty<TVariant>(
            QStringLiteral("printers"), [](Tv8Context* context) { return TOSJS::printers(context); }, nullptr,
            QStringLiteral("static readonly printers: string[]"))
        ->StaticProperty<QString>(
            QStringLiteral("defaultPrinter"), [](Tv8Context* context) { return TOSJS::defaultPrinter(context); },
            [](Tv8Context* context, const QString& printer) { TOSJS::setDefaultPrinter(context, printer); },
            QStringLiteral("static defaultPrinter: string"));
}

QString PathDeclaration(const char* AName, const char* ARest) {
    return QStringLiteral("static %1%2").arg(QLatin1String(AName), QLatin1String(ARest));
}

void ExportPath(TScriptExport& AExport) {
    using P = TPathJS;
    auto* path = AExport.Class<TPathJS>(QStringLiteral("__path"));
    path->New([](Tv8Context*, const QString&, V8Persistent) -> TPathJS* {
            Wrappers::Refuse(QStringLiteral("Cannot create Path object. Use Path's static members instead."));
        })
        ->StaticFunction<QString, QString>(
            QStringLiteral("dir"), [](Tv8Context*, const QString& p) { return P::dir(p); },
            QStringLiteral("static dir(path: string): string"))
        ->StaticFunction<QString, QString, bool>(
            QStringLiteral("fileName"),
            [](Tv8Context*, const QString& p, const bool& noext) { return P::fileName(p, noext); },
            QStringLiteral("static fileName(path: string, noext?: boolean | false ): string"))
        ->StaticFunction<QString, QString>(
            QStringLiteral("root"), [](Tv8Context*, const QString& p) { return P::root(p); },
            QStringLiteral("static root(path: string): string"))
        ->StaticFunction<QString, QString>(
            QStringLiteral("ext"), [](Tv8Context*, const QString& p) { return P::ext(p); },
            QStringLiteral("static ext(path: string): string"))
        ->StaticFunction<QString, QString, QString>(
            QStringLiteral("changeext"),
            [](Tv8Context*, const QString& p, const QString& e) { return P::changeext(p, e); },
            QStringLiteral("static changeext(path: string, ext: string): string"))
        ->StaticFunction<QString, QString>(
            QStringLiteral("resolve"), [](Tv8Context* context, const QString& p) { return P::resolve(context, p); },
            QStringLiteral("static resolve(path: string): string"))
        ->StaticFunction<QString, TOpenArray<QString>>(
            QStringLiteral("join"), [](Tv8Context*, const TOpenArray<QString>& parts) { return P::join(Texts(parts)); },
            QStringLiteral("static join(...args: string[]): string"));
    for (const char* name : {"readdir", "readDir"})
        path->StaticFunction<QStringList, QString, QString>(
            QLatin1String(name),
            [](Tv8Context*, const QString& p, const QString& pattern) { return P::readdir(p, pattern); },
            PathDeclaration(name, "(path: string, searchPattern?: string | '*' )"));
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
            PathDeclaration(test.Name, "(path: string): boolean"));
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
            [which = time.Which](Tv8Context*, const QString& p) { return Tv8DateTime{P::fileTime(p, which)}; },
            PathDeclaration(time.Name, "( path: string ): Date"));
    for (const char* name : {"tmpdir", "tempDirectory"})
        path->StaticProperty<QString>(
            QLatin1String(name), [](Tv8Context*) { return Environment().fTempDir; }, nullptr,
            PathDeclaration("readonly ", name) + QStringLiteral(": string"));
    // tmpfile carries the declaration of getTmpFile.
    const QString getTmpFile = QStringLiteral("static getTmpFile( ext?: string | \".~tmp\" ): string");
    for (const char* name : {"tmpfile", "getTmpFile", "getTempFile"})
        path->StaticFunction<QString, QString>(
            QLatin1String(name), [](Tv8Context*, const QString& e) { return P::getTmpFile(e); },
            qstrcmp(name, "getTempFile") == 0
                ? QStringLiteral("static getTempFile( ext?: string | \".~tmp\" ): string")
                : getTmpFile);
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
            nullptr, PathDeclaration("readonly ", folder.Name) + QStringLiteral(": string"));
    path->Const(QStringLiteral("delimiter"), QStringLiteral(":"))
        ->TypeDefine(QStringLiteral("static readonly delimiter: string"))
        ->Const(QStringLiteral("separator"), QStringLiteral("/"))
        ->TypeDefine(QStringLiteral("static readonly separator: string"));
}

} // namespace

void ExportOSClasses(TScriptExport& AExport) {
    ExportOS(AExport);
    ExportPath(AExport);
}

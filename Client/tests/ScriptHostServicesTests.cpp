// The script classes of the operating system, paths, files, ZIP archives, the environment, the
// value stores, timers and native libraries in a context that the session's registration pass and
// bootstrap make: every member in its order with its kind, declaration and async flag, and each
// class's block of the declaration file; the bootstrap's globals; the refusals of the static
// classes; and what the host services' own tests leave to the published members: the start error
// of os and the print stub, the user's folders in a temporary home, halt's logout, the
// relative-path rule of the asynchronous members, one object's asynchronous calls in call order,
// link entries of archives, the test library's calls, timers that clear themselves and the end
// of a context's timers and libraries.
#include "Client/tests/HostEnvironmentSupport.h"
#include "Client/tests/ScriptEngineTestSupport.h"

#include "Client/v8/v8.Classes.h"

#include <QProcess>

#include <dlfcn.h>

#include <map>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

using WrappersTests::PumpUntil;
using WrappersTests::ReadFile;
using WrappersTests::WriteFile;

enum class K { Ctor, StaticFunction, StaticProperty, Function, Property, Named, TypeDefine };

struct TMember {
    const char* Class;
    K Kind;
    const char* Name;
    bool Async;
    const char* Declaration;
};

const char* const kGetMethod =
     "// types: bool, signed char, unsigned char, short, unsigned short, int, unsigned int, int64, unsigned int64, long, unsigned long, float, double, long double,\n"
     "  //        bool*, signed char*, unsigned char*, short*, unsigned short*, int*, unsigned int*, int64*, unsigned int64*, long*, unsigned long*, float*, double*, long double*,\n"
     "  //        char, char*, const char*, wchar_t, wchar_t*, const wchar_t*, char16_t, char16_t*, const char16_t*,\n"
     "  //        void, void*, IUnknown*, IUnknown**, const IUnknown*, IDispatch*, IDispatch**, const IDispatch*, variant*\n"
     "  // array types: int[], bool[], IUnknown*[], char[], char*[], etc\n"
     "  // example: library function 'stdcall void someFunction(int, const char*);'\n"
     "  //          is obtained calling getMethod( 'someFunction', 'stdcall', 'void', 'int', 'const char*' );\n"
     "  getMethod( name: string, callingConvention?: string | 'stdcall' | 'cdecl'  | 'safecall' | 'pascal' | 'register', resultType?: string, ...argTypes?: string[] ): ((...args: any[])=> any)";

// Every class's members in their published order.
const TMember kMembers[] = {
    {"OS", K::Ctor, "", false, ""},
    {"OS", K::StaticFunction, "exec", false, "static exec( program: string, ...args: string[] ): number"},
    {"OS", K::StaticFunction, "execAsync", true, "static execAsync( program: string, ...args: string[] ): Promise<number>"},
    {"OS", K::StaticFunction, "createShortcut", false, "static createShortcut( location: string, name: string, path: string, args: string ): boolean"},
    {"OS", K::StaticFunction, "halt", false, "static halt(): void"},
    {"OS", K::StaticProperty, "lastError", false, "static readonly lastError: number"},
    {"OS", K::StaticProperty, "lastErrorMessage", false, "static readonly lastErrorMessage: string"},
    {"OS", K::StaticFunction, "errorMessage", false, "static errorMessage( code: number ): string"},
    {"OS", K::StaticFunction, "print", false, "static print( file_path: string, ...args: string[] ): boolean"},
    {"OS", K::StaticFunction, "selectPrinter", false, "static selectPrinter(): string"},
    {"OS", K::StaticProperty, "printers", false, "static readonly printers: string[]"},
    {"OS", K::StaticProperty, "defaultPrinter", false, "static defaultPrinter: string"},
    {"__path", K::Ctor, "", false, ""},
    {"__path", K::StaticFunction, "dir", false, "static dir(path: string): string"},
    {"__path", K::StaticFunction, "fileName", false, "static fileName(path: string, noext?: boolean | false ): string"},
    {"__path", K::StaticFunction, "root", false, "static root(path: string): string"},
    {"__path", K::StaticFunction, "ext", false, "static ext(path: string): string"},
    {"__path", K::StaticFunction, "changeext", false, "static changeext(path: string, ext: string): string"},
    {"__path", K::StaticFunction, "resolve", false, "static resolve(path: string): string"},
    {"__path", K::StaticFunction, "join", false, "static join(...args: string[]): string"},
    {"__path", K::StaticFunction, "readdir", false, "static readdir(path: string, searchPattern?: string | '*' )"},
    {"__path", K::StaticFunction, "readDir", false, "static readDir(path: string, searchPattern?: string | '*' )"},
    {"__path", K::StaticFunction, "isAbsolute", false, "static isAbsolute(path: string): boolean"},
    {"__path", K::StaticFunction, "isRelative", false, "static isRelative(path: string): boolean"},
    {"__path", K::StaticFunction, "isFile", false, "static isFile(path: string): boolean"},
    {"__path", K::StaticFunction, "isDir", false, "static isDir(path: string): boolean"},
    {"__path", K::StaticFunction, "exists", false, "static exists(path: string): boolean"},
    {"__path", K::StaticFunction, "chmod", false, "static chmod(path: string, attrs: FileAttribute[]): void"},
    {"__path", K::StaticFunction, "atime", false, "static atime( path: string ): Date"},
    {"__path", K::StaticFunction, "mtime", false, "static mtime( path: string ): Date"},
    {"__path", K::StaticFunction, "ctime", false, "static ctime( path: string ): Date"},
    {"__path", K::StaticProperty, "tmpdir", false, "static readonly tmpdir: string"},
    {"__path", K::StaticProperty, "tempDirectory", false, "static readonly tempDirectory: string"},
    {"__path", K::StaticFunction, "tmpfile", false, "static getTmpFile( ext?: string | \".~tmp\" ): string"},
    {"__path", K::StaticFunction, "getTmpFile", false, "static getTmpFile( ext?: string | \".~tmp\" ): string"},
    {"__path", K::StaticFunction, "getTempFile", false, "static getTempFile( ext?: string | \".~tmp\" ): string"},
    {"__path", K::StaticProperty, "picturesDirectory", false, "static readonly picturesDirectory: string"},
    {"__path", K::StaticProperty, "musicDirectory", false, "static readonly musicDirectory: string"},
    {"__path", K::StaticProperty, "videosDirectory", false, "static readonly videosDirectory: string"},
    {"__path", K::StaticProperty, "documentsDirectory", false, "static readonly documentsDirectory: string"},
    {"__path", K::StaticProperty, "downloadsDirectory", false, "static readonly downloadsDirectory: string"},
    {"__path", K::TypeDefine, "delimiter", false, "static readonly delimiter: string"},
    {"__path", K::TypeDefine, "separator", false, "static readonly separator: string"},
    {"__file", K::Ctor, "", false, "constructor( bytes: any, name: string, options?: FileOptions )"},
    {"__file", K::StaticFunction, "rename", false, "static rename( from: string, to: string ): void"},
    {"__file", K::StaticFunction, "move", false, "static move( from: string, to: string ): void"},
    {"__file", K::StaticFunction, "moveAsync", true, "static moveAsync( from: string, to: string ): Promise<void>"},
    {"__file", K::StaticFunction, "copy", false, "static copy( from: string, to: string ): void"},
    {"__file", K::StaticFunction, "copyAsync", true, "static copyAsync( from: string, to: string ): Promise<void>"},
    {"__file", K::StaticFunction, "delete", false, "static delete( path: string ): void"},
    {"__file", K::StaticFunction, "deleteAsync", true, "static deleteAsync( path: string ): Promise<void>"},
    {"__file", K::StaticFunction, "exists", false, "static exists( path: string ): boolean"},
    {"__file", K::StaticFunction, "size", false, "static size( path: string ): number"},
    {"__file", K::StaticFunction, "read", false, "static read( path: string, options?: FileOptions ): Uint8Array"},
    {"__file", K::StaticFunction, "readAsync", true, "static readAsync( path: string, options?: FileOptions ): Promise<Uint8Array>"},
    {"__file", K::StaticFunction, "readText", false, "static readText( path: string, options?: FileOptions ): string"},
    {"__file", K::StaticFunction, "readTextAsync", true, "static readTextAsync( path: string, options?: FileOptions ): Promise<string>"},
    {"__file", K::StaticFunction, "write", false, "static write( path: string, data: any, options?: FileOptions ): void"},
    {"__file", K::StaticFunction, "writeAsync", true, "static writeAsync( path: string, data: any, options?: FileOptions ): Promise<void>"},
    {"__file", K::Function, "read", false, "read( position?: number | 0, length?: number | 0 /*all*/ ): Uint8Array"},
    {"__file", K::Function, "readAsync", true, "readAsync( position?: number | 0, length?: number | 0 /*all*/ ): Promise<Uint8Array>"},
    {"__file", K::Function, "readText", false, "readText( position?: number | 0, length?: number | 0 /*all*/ ): string "},
    {"__file", K::Function, "readTextAsync", true, "readTextAsync( position?: number | 0, length?: number | 0 /*all*/ ): Promise<string> "},
    {"__file", K::Function, "readLine", false, "readLine( position?: number | 0 ): string"},
    {"__file", K::Function, "write", false, "write( data: any, position?: number | 0, length?: number | 0 /*all*/  ): void "},
    {"__file", K::Function, "writeAsync", true, "writeAsync( data: any, position?: number | 0, length?: number | 0 /*all*/  ): Promise<void> "},
    {"__file", K::Function, "writeLine", false, "writeLine( data: any, position?: number | 0 /*all*/  ) "},
    {"__file", K::Property, "name", false, "readonly name: string"},
    {"__file", K::Property, "path", false, "readonly path: string"},
    {"__file", K::Property, "size", false, "readonly size: number"},
    {"__file", K::Function, "close", false, "close(): void"},
    {"Zip", K::Ctor, "", false, "constructor( zipPathOrFile: string | DocumentFile, password?: string | '' )"},
    {"Zip", K::Function, "open", false, "open( write?: boolean | false ): void"},
    {"Zip", K::Function, "close", false, "close(): void"},
    {"Zip", K::Function, "add", false, "add( fileName: string, pathDataOrFile: string | DocumentFile ): void"},
    {"Zip", K::Function, "addAsync", true, "addAsync( fileName: string, pathDataOrFile: string | DocumentFile ): Promise<void>"},
    {"Zip", K::Function, "extract", false, "extract( fileName: string, targetPathOrFile?: string | DocumentFile | unassigned ): void"},
    {"Zip", K::Function, "extractAsync", true, "extractAsync( fileName: string, targetPathOrFile?: string | DocumentFile | unassigned ): Promise<void>"},
    {"Zip", K::StaticFunction, "extractAll", false, "static extractAll( zipPathOrFile: string | DocumentFile, targetPathOrFile: string | DocumentFile ): void"},
    {"Zip", K::StaticFunction, "extractAllAsync", true, "static extractAllAsync( zipPathOrFile: string | DocumentFile, targetPathOrFile: string | DocumentFile ): Promise<void>"},
    {"Zip", K::StaticFunction, "zipDir", false, "static zipDir( sourcePathOrFileOrDir: string | DocumentFile, zipPathOrFile: string | DocumentFile ): void"},
    {"Zip", K::StaticFunction, "zipDirAsync", true, "static zipDirAsync( sourcePathOrFileOrDir: string | DocumentFile, zipPathOrFile: string | DocumentFile ): Promise<void>"},
    {"Zip", K::Function, "deflate", false, "deflate( buffer: Uint8Array ): Uint8Array"},
    {"Zip", K::Function, "deflateAsync", true, "deflateAsync( buffer: Uint8Array ): Promise<Uint8Array>"},
    {"Zip", K::Function, "inflate", false, "inflate( buffer: Uint8Array ): Uint8Array"},
    {"Zip", K::Function, "inflateAsync", true, "inflateAsync( buffer: Uint8Array ): Promise<Uint8Array>"},
    {"Zip", K::Property, "fileNames", false, "readonly fileNames: string[]"},
    {"Environment", K::Ctor, "", false, ""},
    {"Environment", K::StaticProperty, "sessionId", false, "static readonly sessionId: string"},
    {"Environment", K::StaticProperty, "host", false, "static readonly host: string"},
    {"Environment", K::StaticProperty, "user", false, "static readonly user: Grantee"},
    {"Environment", K::StaticProperty, "systemId", false, "static readonly systemId: string"},
    {"Environment", K::StaticProperty, "systemName", false, "static readonly systemName: string"},
    {"Environment", K::StaticProperty, "systemVersion", false, "static readonly systemVersion: string"},
    {"Environment", K::StaticProperty, "exeName", false, "static readonly exeName: string"},
    {"Environment", K::StaticProperty, "isIDE", false, "static readonly isIDE: boolean"},
    {"Environment", K::StaticProperty, "isCommandMode", false, "static readonly isCommandMode: boolean"},
    {"Environment", K::StaticProperty, "isDeveloperMode", false, "static readonly isDeveloperMode: boolean"},
    {"Environment", K::StaticProperty, "isDebuggerMode", false, "static readonly isDebuggerMode: boolean"},
    {"Environment", K::StaticProperty, "VSCode", false, "static readonly VSCode: string"},
    {"Environment", K::StaticProperty, "serverHasCommand", false, "static readonly serverHasCommand: boolean"},
    {"Environment", K::StaticProperty, "serverAIdriver", false, "static readonly serverAIdriver: string"},
    {"Environment", K::StaticProperty, "language", false, "static readonly language: string"},
    {"Environment", K::StaticProperty, "languages", false, "static readonly languages: { code: string, name: string }[]"},
    {"Environment", K::StaticProperty, "isLightTheme", false, "static readonly isLightTheme: boolean"},
    {"Environment", K::StaticProperty, "isDarkTheme", false, "static readonly isDarkTheme: boolean"},
    {"Environment", K::StaticProperty, "isSystemTheme", false, "static readonly isSystemTheme: boolean"},
    {"Environment", K::StaticProperty, "workspace", false, "static readonly workspace: string"},
    {"Environment", K::StaticProperty, "rootDir", false, "static readonly rootDir: string"},
    {"Environment", K::StaticProperty, "rootAppDir", false, "static readonly rootAppDir: string"},
    {"Environment", K::StaticProperty, "rootClassDir", false, "static readonly rootClassDir: string"},
    {"Environment", K::StaticProperty, "tmpdir", false, "static readonly tmpdir: string"},
    {"Environment", K::StaticProperty, "tempDirectory", false, "static readonly tempDirectory: string"},
    {"Environment", K::StaticFunction, "tmpfile", false, "static getTmpFile( ext?: string | \".~tmp\" ): string"},
    {"Environment", K::StaticFunction, "getTmpFile", false, "static getTmpFile( ext?: string | \".~tmp\" ): string"},
    {"Environment", K::StaticFunction, "getTempFile", false, "static getTempFile( ext?: string | \".~tmp\" ): string"},
    {"Environment", K::StaticProperty, "picturesDirectory", false, "static readonly picturesDirectory: string"},
    {"Environment", K::StaticProperty, "musicDirectory", false, "static readonly musicDirectory: string"},
    {"Environment", K::StaticProperty, "videosDirectory", false, "static readonly videosDirectory: string"},
    {"Environment", K::StaticProperty, "documentsDirectory", false, "static readonly documentsDirectory: string"},
    {"Environment", K::StaticProperty, "downloadsDirectory", false, "static readonly downloadsDirectory: string"},
    {"Environment", K::StaticProperty, "loggedUsers", false, "static readonly loggedUsers: any[]"},
    {"Environment", K::StaticProperty, "lockedRecords", false, "static readonly lockedRecords: Attribute[]"},
    {"Environment", K::StaticFunction, "unlockRecord", false, ""},
    {"Environment", K::StaticProperty, "certificates", false, "static readonly certificates: Certificate[]"},
    {"Environment", K::StaticProperty, "args", false, "static readonly args: AppArguments"},
    {"Environment", K::StaticProperty, "serverStorage", false, "static readonly serverStorage: ServerStorage"},
    {"Environment", K::StaticProperty, "localStorage", false, "static readonly localStorage: LocalStorage"},
    {"Environment", K::StaticProperty, "sessionStorage", false, "static readonly sessionStorage: SessionStorage"},
    {"LocalStorage", K::Ctor, "", false, "constructor(name: string)"},
    {"LocalStorage", K::Function, "setItem", false, "setItem(key: string, value: any): void"},
    {"LocalStorage", K::Function, "getItem", false, "getItem(key: string, defaultValue?: any): any"},
    {"LocalStorage", K::Function, "removeItem", false, "removeItem(key: string): void"},
    {"LocalStorage", K::Function, "clear", false, "clear(): void"},
    {"LocalStorage", K::Named, "", false, "[x: string | number | symbol]: any"},
    {"SessionStorage", K::Ctor, "", false, "constructor(name: string)"},
    {"SessionStorage", K::Function, "setItem", false, "setItem(key: string, value: any): void"},
    {"SessionStorage", K::Function, "getItem", false, "getItem(key: string, defaultValue?: any): any"},
    {"SessionStorage", K::Function, "removeItem", false, "removeItem(key: string): void"},
    {"SessionStorage", K::Function, "clear", false, "clear(): void"},
    {"SessionStorage", K::Named, "", false, "[x: string | number | symbol]: any"},
    {"ServerStorage", K::Ctor, "", false, "constructor(name: string)"},
    {"ServerStorage", K::Function, "setItem", false, "setItem(key: string, value: any): void"},
    {"ServerStorage", K::Function, "getItem", false, "getItem(key: string, defaultValue?: any): any"},
    {"ServerStorage", K::Function, "removeItem", false, "removeItem(key: string): void"},
    {"ServerStorage", K::Named, "", false, "[x: string | number | symbol]: any"},
    {"Timer", K::Ctor, "", false, "constructor( interval: number, callback: ()=>any )"},
    {"Timer", K::Function, "start", false, "start(): void"},
    {"Timer", K::Function, "stop", false, "stop(): void"},
    {"Timer", K::Function, "clear", false, "clear(): void"},
    {"Library", K::Ctor, "", false, "constructor( libpath: string )"},
    {"Library", K::Function, "getMethod", false, kGetMethod},
    {"LibraryMethod", K::Ctor, "", false, ""},
    {"LibraryMethod", K::Function, "__call", false, ""},
};

// A session's script side as a login makes it: the real pass and bootstrap over the recording
// server, in a temporary HOME whose xdg-open answers 2 for what does not exist, with a folder of
// the test's files.
class ScriptHostTest : public ScriptEngineTests::ScriptEngineFixture, public WrappersTests::TScriptTestFolder {
protected:
    using WrappersTests::TScriptTestFolder::Eval;

    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        ScriptEngineFixture::SetUp();
        fContext = BootstrapContext();
        ASSERT_NE(fContext, nullptr) << Reports.join(u'|').toStdString();
        // Texts to bytes and back, for the byte arrays the classes take and give.
        Eval("globalThis.bytes = s => new TextEncoder().encode(s); "
             "globalThis.text = b => new TextDecoder().decode(b); 'ok'");
    }

    WrappersTests::THostEnvironment fHost{true};
};

template <class E> QStringList Described(const std::vector<std::unique_ptr<E>>& AList) {
    QStringList result;
    for (const auto& member : AList)
        result << QStringLiteral("%1%2 %3").arg(member->_name, member->_async ? QStringLiteral("*") : QString(),
                                                member->_desc);
    return result;
}

template <> QStringList Described(const std::vector<std::unique_ptr<TClassPropertyTemplate>>& AList) {
    QStringList result;
    for (const auto& member : AList)
        result << QStringLiteral("%1 %2").arg(member->_name, member->_desc);
    return result;
}

TEST_F(ScriptHostTest, EveryMemberInItsOrderWithItsKindDeclarationAndAsyncFlag) {
    // What each class's lists must hold, gathered from the table by class and kind.
    std::map<std::pair<QString, K>, QStringList> expected;
    QStringList classes;
    for (const TMember& m : kMembers) {
        const QString name = QLatin1String(m.Class);
        if (!classes.contains(name)) classes << name;
        const QString declaration = QString::fromUtf8(m.Declaration);
        QString line;
        if (m.Kind == K::Ctor || m.Kind == K::Named || m.Kind == K::TypeDefine)
            line = declaration;
        else if (m.Kind == K::Function || m.Kind == K::StaticFunction)
            line = QStringLiteral("%1%2 %3").arg(QLatin1String(m.Name), m.Async ? QStringLiteral("*") : QString(), declaration);
        else
            line = QStringLiteral("%1 %2").arg(QLatin1String(m.Name), declaration);
        expected[{name, m.Kind}] << line;
    }
    ASSERT_EQ(classes.size(), 11);
    for (const QString& name : classes) {
        SCOPED_TRACE(name.toStdString());
        const auto want = [&](K kind) { return expected[std::make_pair(name, kind)]; };
        TClassTemplate* templ = Scripts().Engine()->GetClass(name);
        ASSERT_NE(templ, nullptr);
        ASSERT_NE(templ->Constructor(), nullptr);
        EXPECT_EQ(QStringList{templ->Constructor()->_desc}, want(K::Ctor));
        EXPECT_EQ(Described(templ->_static_functions), want(K::StaticFunction));
        EXPECT_EQ(Described(templ->_static_properties), want(K::StaticProperty));
        EXPECT_EQ(Described(templ->_functions), want(K::Function));
        EXPECT_EQ(Described(templ->_properties), want(K::Property));
        QStringList named;
        for (const auto& member : templ->_named_properties) named << member->_desc;
        EXPECT_EQ(named, want(K::Named));
        EXPECT_EQ(templ->TypeDefineLines(), want(K::TypeDefine));
        EXPECT_TRUE(templ->_indexed_properties.empty());
    }
    // The constants are values of the class, not properties.
    EXPECT_EQ(Eval("__path.separator + ' ' + __path.delimiter"), QStringLiteral("/ :"));
}

TEST_F(ScriptHostTest, TheStaticClassesAndTheLibraryFunctionRefuseConstruction) {
    const struct {
        const char* Code;
        const char* Text;
    } cases[] = {
        {"new OS()", "Cannot create \"os\" object on its own. os has only static members."},
        {"new __path()", "Cannot create Path object. Use Path's static members instead."},
        {"new Environment()", "Environment cannot be created: use its static members, as Environment.user."},
        {"new LibraryMethod()", "Cannot create LibraryFunction on its own. Use Library.getFuntion(\"name\") instead."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Thrown(QLatin1String(c.Code)), QString::fromUtf8(c.Text)) << c.Code;
}

TEST_F(ScriptHostTest, ExecAnswersAboveThirtyTwoOrTwoAndKeepsTheError) {
    EXPECT_GT(Eval<int32_t>("os.exec('/bin/true')"), 32);
    // Statements between the call and the question leave the error as the start left it.
    EXPECT_EQ(Eval("const code = os.exec('/no/such/program'); const filler = [1, 2, 3].map(String).join(); "
                   "code + ' ' + os.lastError + ' ' + (os.lastErrorMessage === os.errorMessage(2))"),
              QStringLiteral("2 2 true"));
    // As the system's own last error, a later start that succeeds leaves it as the failed one left it.
    EXPECT_EQ(Eval<int32_t>("os.exec('/bin/true') > 32 ? os.lastError : -1"), 2);
    EXPECT_EQ(Settled("os.execAsync('/bin/true').then(code => code > 32)"), QStringLiteral("ok:true"));
    EXPECT_EQ(Eval("String(os.print('/bin/true', '-n', '2'))"), QStringLiteral("true"));
    EXPECT_EQ(fHost.Calls(),
              QStringLiteral("xdg-open\n[/bin/true]\nxdg-open\n[/no/such/program]\nxdg-open\n"
                             "[/bin/true]\nxdg-open\n[/bin/true]\nlp\n[-n]\n[2]\n[/bin/true]\n"));
}

TEST_F(ScriptHostTest, HaltReturnsAndLogsOutOnTheNextTurn) {
    Server->Calls.clear();
    EXPECT_EQ(Eval("OS.halt(); 'returned'"), QStringLiteral("returned"));
    EXPECT_FALSE(Server->Calls.contains(QStringLiteral("GranteeLogOut")));
    EXPECT_TRUE(PumpUntil([this] { return Server->Calls.contains(QStringLiteral("GranteeLogOut")); }));
}

TEST_F(ScriptHostTest, MissingPathsAreNothingAndReadOnlyTakesEveryWriteBit) {
    const QString file = Path(QStringLiteral("ro.txt"));
    WriteFile(file, "x");
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    Eval(QStringLiteral("globalThis.m = %1; globalThis.f = %2; 'ok'")
             .arg(Quoted(QStringLiteral("none/at/all")), QuotedJsString(file)));
    const struct {
        const char* Code;
        const char* Expected;
    } cases[] = {
        {"__path.join('a', 'b/c')", "a/b/c"},
        {"[__path.isDir(m), __path.isFile(m), __path.exists(m), __file.exists(m), __file.size(m)].join()",
         "false,false,false,false,-1"},
        {"__path.chmod(f, [0]); [__path.isFile(f), __file.size(f)].join()", "true,1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(QLatin1String(c.Code)), QLatin1String(c.Expected)) << c.Code;
    const QFileDevice::Permissions writable =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    EXPECT_EQ(QFile::permissions(file) & writable, QFileDevice::Permissions());
    Eval("__path.chmod(f, []); 'ok'");
    EXPECT_TRUE(QFile::permissions(file) & QFileDevice::WriteOwner);
}

TEST_F(ScriptHostTest, PathTextsTemporaryNamesPrintersAndTheme) {
    const struct {
        const char* Code;
        const char* Expected;
    } cases[] = {
        {"io.path.join()", ""},
        {"io.path.join('a', 'b/c')", "a/b/c"},
        {"io.path.separator + ' ' + io.path.delimiter", "/ :"},
        // Temporary names: 32 hexadecimal digits and the extension, given with its dot or without.
        {"[io.path.getTmpFile(), io.path.getTmpFile('txt'), env.getTempFile('.txt')]"
         ".map(p => io.path.fileName(p).replace(/^[0-9a-f]{32}/, '')).join()",
         ".~tmp,.txt,.txt"},
        {"String(io.path.tmpfile() !== io.path.tmpfile())", "true"},
        // No UI manager: the console runner's answers.
        {"JSON.stringify([os.printers, os.selectPrinter(), os.defaultPrinter])", "[[],\"\",\"\"]"},
        // Without a style setting the theme is light.
        {"[env.isSystemTheme, env.isLightTheme, env.isDarkTheme].join()", "false,true,false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(QLatin1String(c.Code)), QString::fromUtf8(c.Expected)) << c.Code;
}

TEST_F(ScriptHostTest, RelativePathsResolveAgainstTheCallingScriptBeforeTheWorkLeaves) {
    EXPECT_EQ(EvalInFolder("__file.write('made/one.txt', 'first'); __file.readText('made/one.txt')"),
              QStringLiteral("first"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("made/one.txt"))), QByteArray("first"));
    // The asynchronous read takes the folder of the script that called it.
    EvalInFolder("globalThis.pending = __file.readTextAsync('made/one.txt'); 'ok'");
    EXPECT_EQ(Settled("pending"), QStringLiteral("ok:first"));
    const QString told = QStringLiteral("Cannot evaluate the relative path at this location!\r\n"
                                        "Please use `import.meta.dirname + \"made/one.txt\"` to construct full path.");
    for (const char* code : {"__file.readText('made/one.txt')", "__file.readTextAsync('made/one.txt')",
                             "new __file(undefined, 'made/one.txt')", "__file.write('made/one.txt', 'x')"})
        EXPECT_EQ(Thrown(QLatin1String(code)), told) << code;
    EXPECT_EQ(ReadFile(Path(QStringLiteral("made/one.txt"))), QByteArray("first"));
}

TEST_F(ScriptHostTest, BytesReachScriptsAsUint8ArraysSynchronousOrNot) {
    WriteFile(Path(QStringLiteral("four.bin")), QByteArray("\x01\x02\x03\x04", 4));
    Eval(QStringLiteral("globalThis.p = %1; globalThis.z = new Zip(p + '.zip'); "
                        "globalThis.kind = (b) => Object.prototype.toString.call(b) + ':' + Array.from(b).join(); 'ok'")
             .arg(Quoted(QStringLiteral("four.bin"))));
    const struct {
        const char* Code;
        const char* Expected;
    } cases[] = {
        {"kind(__file.read(p))", "[object Uint8Array]:1,2,3,4"},
        {"(() => { const f = new __file(undefined, p); const b = f.read(0, 10); f.close(); return kind(b); })()",
         "[object Uint8Array]:1,2,3,4"},
        {"(() => { const f = new __file(undefined, p); f.read(); const r = kind(f.read()) + ' ' + kind(f.read(1)); f.close(); return r; })()",
         "[object Uint8Array]: [object Uint8Array]:2,3,4"},
        {"kind(z.inflate(z.deflate(__file.read(p))))", "[object Uint8Array]:1,2,3,4"},
        {"kind(__file.read(p, { position: 3 }))", "[object Uint8Array]:4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        EXPECT_EQ(Eval(QLatin1String(c.Code)), QLatin1String(c.Expected));
    }
    for (const char* code : {"__file.readAsync(p).then(kind)", "(() => { const f = new __file(undefined, p); return f.readAsync(2).then((b) => { f.close(); return kind(b); }); })()",
                             "z.deflateAsync(__file.read(p)).then((d) => z.inflateAsync(d)).then(kind)"})
        EXPECT_TRUE(Settled(QLatin1String(code)).startsWith(QStringLiteral("ok:[object Uint8Array]:"))) << code;
    EXPECT_EQ(Thrown("z.deflate('x')"), QStringLiteral("File.deflate(buffer) buffer is of invalid type."));
}

TEST_F(ScriptHostTest, OneObjectsAsynchronousCallsRunOneAtATimeInCallOrder) {
    // Large enough that overlapping reads of one stream would mix positions.
    QByteArray content(4 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i) content[i] = char('a' + i % 26);
    WriteFile(Path(QStringLiteral("big.txt")), content);
    Eval(QStringLiteral("globalThis.order = []; globalThis.f = new __file(undefined, %1, { flags: 'r+', shareRead: true });"
                        "globalThis.all = Promise.all(["
                        "  f.readAsync(0, 0).then(b => { order.push('a' + b.byteLength + String.fromCharCode(b[0])); }),"
                        "  f.readAsync(1, 0).then(b => { order.push('b' + b.byteLength + String.fromCharCode(b[0])); }),"
                        "  f.writeAsync('Z', 2).then(() => { order.push('w'); }),"
                        "  f.readTextAsync(2, 3).then(t => { order.push('c' + t); })]); 'ok'")
             .arg(Quoted(QStringLiteral("big.txt"))));
    EXPECT_EQ(Settled("all.then(() => order.join())"),
              QStringLiteral("ok:a%1a,b%2b,w,cZde").arg(content.size()).arg(content.size() - 1));

    // An archive's entries land in the order of the calls.
    const QString archive = Path(QStringLiteral("ordered.zip"));
    WriteFile(Path(QStringLiteral("seed/s.txt")), "s");
    Eval(QStringLiteral("Zip.zipDir(%1, %2); 'ok'").arg(Quoted(QStringLiteral("seed")), QuotedJsString(archive)));
    EXPECT_EQ(Settled(QStringLiteral("(() => { const z = new Zip(%1); const adds = [];"
                                     "  for (let i = 0; i < 20; ++i) adds.push(z.addAsync('e' + i, bytes('x'.repeat(i + 1))));"
                                     "  return Promise.all(adds).then(() => { z.close(); return new Zip(%1).fileNames.join(); }); })()")
                          .arg(QuotedJsString(archive))),
              QStringLiteral("ok:s.txt,e0,e1,e2,e3,e4,e5,e6,e7,e8,e9,e10,e11,e12,e13,e14,e15,e16,e17,e18,e19"));
}

TEST_F(ScriptHostTest, ArchiveEntriesOutsideTheTargetOrLinksWriteNothing) {
    const QString archive = Path(QStringLiteral("links.zip"));
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                 "z.writestr('a/good.txt', 'fine')\n"
                                 "link = zipfile.ZipInfo('a/escape')\n"
                                 "link.create_system = 3\n"
                                 "link.external_attr = (0o120777 << 16)\n"
                                 "z.writestr(link, '/etc')\n"
                                 "z.close()\n"
                                 "z = zipfile.ZipFile(sys.argv[2], 'w')\n"
                                 "z.writestr('a/good.txt', 'fine')\n"
                                 "z.writestr('/rooted.txt', 'gotcha')\n"
                                 "z.close()\n"),
                  archive, Path(QStringLiteral("rooted.zip"))});
    ASSERT_TRUE(python.waitForFinished(30000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
    const struct {
        const char* Archive;
        const char* Code;
    } cases[] = {{"links.zip", "new Zip(%1).extract('*', %2)"},
                 {"links.zip", "new Zip(%1).extract('a', %2)"},
                 {"links.zip", "Zip.extractAll(%1, %2)"},
                 {"rooted.zip", "new Zip(%1).extract('*', %2)"},
                 {"rooted.zip", "Zip.extractAll(%1, %2)"}};
    for (const auto& [name, code] : cases) {
            const QString target = Path(QStringLiteral("out"));
            const QString call = QLatin1String(code).arg(Quoted(QLatin1String(name)), QuotedJsString(target));
            EXPECT_TRUE(Thrown(call).startsWith(QStringLiteral("The "))) << call.toStdString();
            EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/a/good.txt"))) << call.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/a/escape"))));
    // The good entry alone still extracts.
    Eval(QStringLiteral("new Zip(%1).extract('a/good.txt', %2); 'ok'")
             .arg(Quoted(QStringLiteral("links.zip")), Quoted(QStringLiteral("good.txt"))));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("good.txt"))), QByteArray("fine"));
}

TEST_F(ScriptHostTest, ATimerThatClearsItselfFromItsCallbackEndsAtOnce) {
    Eval("globalThis.ticks = 0; globalThis.t = new Timer(10, () => { ++ticks; t.clear(); }); t.start(); 'ok'");
    EXPECT_TRUE(PumpUntilTrue(QStringLiteral("ticks > 0")));
    PumpUntil([this] { fContext->ProcessMessages(false); return false; }, 200);
    EXPECT_EQ(Eval<int32_t>("ticks"), 1);
    EXPECT_EQ(Thrown("t.start()"), QStringLiteral("Timer is already cleared, therefeore cannot be started."));
}

TEST_F(ScriptHostTest, TheBootstrapsGlobalsAreTheClassesAndTheirStores) {
    const char* const cases[] = {
        "os === OS",
        "io === IO && io.file === __file && io.File === __file && io.path === __path && io.Path === __path",
        "env === Environment",
        "localStorage instanceof LocalStorage",
        "sessionStorage instanceof SessionStorage",
        "serverStorage instanceof ServerStorage",
        // The globals are views on the environment's stores.
        "localStorage.setItem('seen', 'local'); env.localStorage.getItem('seen') === 'local'",
        "sessionStorage.setItem('seen', 'session'); env.sessionStorage.getItem('seen') === 'session'",
        "io.file.write(io.path.join(dir, 'g.txt'), 'g'); io.file.readText(dir + '/g.txt') === 'g'",
    };
    Eval(QStringLiteral("globalThis.dir = %1; 'ok'").arg(QuotedJsString(fDir.path())));
    for (const char* code : cases)
        EXPECT_TRUE(Eval<bool>(QLatin1String(code))) << code;
}

TEST_F(ScriptHostTest, TheUsersFoldersLieInItsHome) {
    for (const char* owner : {"io.path", "env"})
        for (const char* folder : {"picturesDirectory", "musicDirectory", "videosDirectory",
                                   "documentsDirectory", "downloadsDirectory"}) {
            const QString code = QStringLiteral("%1.%2").arg(QLatin1String(owner), QLatin1String(folder));
            EXPECT_TRUE(Eval(code).startsWith(QDir(fHost.Home.path()).canonicalPath() + u'/'))
                << code.toStdString();
        }
    EXPECT_EQ(Eval("String(io.path.tmpdir.endsWith('/') && !env.workspace.endsWith('/') && "
                   "env.rootDir.endsWith('/'))"),
              QStringLiteral("true"));
}

// The test library by its path without ".so".
QString TestLibrary() {
    return QuotedJsString(QStringLiteral(QUORVANE_WRAPPERS_TEST_LIBRARY).chopped(3));
}

TEST_F(ScriptHostTest, LibrariesLoadByNameAndCheckTheirCallsBeforeAnyNativeCode) {
    Eval(QStringLiteral("globalThis.lib = new Library(%1); 'ok'").arg(TestLibrary()));
    const struct {
        const char* Code;
        const char* Expected;
    } cases[] = {
        // Any convention this platform does not know is the default one.
        {"String(lib.getMethod('add', 'fastest', 'int', 'int', 'int')(2, 3))", "5"},
        {"lib.getMethod('echo', 'cdecl', 'const char*', 'const char*')('const')", "const"},
        {"lib.getMethod('echo', 'cdecl', 'char*', 'char*')('plain')", "plain"},
        {"String(lib.getMethod('absent', 'cdecl', 'int'))", "undefined"},
        {"try { lib.getMethod('add', 'cdecl', 'int', 'int', 'int')(1, 2, 3) } catch (e) { e.message }",
         "Library.getMethod(, ...args) and returned LibraryMethod.call(...args) 'args' parameters are "
         "miss-matched."},
        {"try { new Library('/no/such/lib'); 'loaded' } catch (e) { e.message }",
         "Library /no/such/lib.dll or /no/such/lib.x64.dll) does not exists!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(QLatin1String(c.Code)), QString::fromUtf8(c.Expected)) << c.Code;
}

TEST_F(ScriptHostTest, ADestroyedContextStopsTicksAndUnloadsItsLibrariesAndTheNextOneTicksAgain) {
    const QString log = Path(QStringLiteral("ticks.txt"));
    // A timer never started calls nothing; one stopped and started again goes on.
    Eval(QStringLiteral(
             "globalThis.lib = new Library(%1); globalThis.idle = 0; new Timer(5, () => { ++idle; });"
             "globalThis.n = 0; globalThis.t = new Timer(10, () => io.file.write(%2, String(++n)));"
             "t.start(); t.stop(); t.start(); 'ok'")
             .arg(TestLibrary(), QuotedJsString(log)));
    ASSERT_TRUE(PumpUntilTrue(QStringLiteral("n >= 2")));
    EXPECT_EQ(Eval<int32_t>("idle"), 0);
    const QByteArray library = QByteArrayLiteral(QUORVANE_WRAPPERS_TEST_LIBRARY);
    void* probe = dlopen(library.constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    dlclose(probe);

    Scripts().JSContextDestroy();
    const QByteArray last = ReadFile(log);
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(ReadFile(log), last);
    EXPECT_EQ(dlopen(library.constData(), RTLD_NOW | RTLD_NOLOAD), nullptr);

    StoreContainer();
    Scripts().JSContextCreate(false);
    fContext = Scripts().Context();
    ASSERT_NE(fContext, nullptr);
    Eval("globalThis.ticks = 0; globalThis.t = new Timer(10, () => { if (++ticks === 2) t.clear(); }); "
         "t.start(); 'ok'");
    EXPECT_TRUE(PumpUntilTrue(QStringLiteral("ticks === 2")));
}

// The same context in developer mode, whose pass writes the declaration file.
struct ScriptHostDeveloperTest : ScriptHostTest {
    ScriptHostDeveloperTest() { DeveloperMode = true; }
};

TEST_F(ScriptHostDeveloperTest, TheDeclarationFileHoldsEachClassWithItsMembersTextsAsTheyStand) {
    const QString file = QString::fromUtf8(ReadBytes(DeclarationFile()));
    // Each class's block: the constructor line, then static properties, properties, static
    // functions, named properties, functions and the constants, each kind in registration order.
    const K order[] = {K::StaticProperty, K::Property, K::StaticFunction,
                       K::Named,          K::Function, K::TypeDefine};
    QStringList classes;
    for (const TMember& m : kMembers)
        if (!classes.contains(QLatin1String(m.Class))) classes << QLatin1String(m.Class);
    for (const QString& name : classes) {
        QString block = QStringLiteral("declare class %1 {\r\n").arg(name);
        for (const TMember& m : kMembers)
            if (name == QLatin1String(m.Class) && m.Kind == K::Ctor && *m.Declaration)
                block += QStringLiteral("  %1;\r\n").arg(QString::fromUtf8(m.Declaration));
        for (const K kind : order)
            for (const TMember& m : kMembers)
                if (name == QLatin1String(m.Class) && m.Kind == kind && *m.Declaration)
                    block += QStringLiteral("  %1;\r\n").arg(QString::fromUtf8(m.Declaration));
        block += QStringLiteral("}\r\n");
        EXPECT_TRUE(file.contains(block)) << block.toStdString();
    }
    // The bootstrap's globals are declared as they are made.
    EXPECT_TRUE(file.contains(QStringLiteral("var os = OS;\nvar env = Environment;\n")));
    EXPECT_TRUE(
        file.contains(QStringLiteral("var localStorage: LocalStorage;\nvar sessionStorage: SessionStorage;\n"
                                     "var serverStorage: ServerStorage;\n")));
}

} // namespace

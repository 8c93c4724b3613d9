// The script classes `Timer`, `Library` and `LibraryMethod`: the members of the timers and native
// libraries of v8.wrappers.part1.Timer and .Library.
#include "Client/script/Script.TimerLibrary.h"

#include "Client/v8/v8.Members.h"
#include "Client/wrappers/v8.wrappers.part1.Library.h"
#include "Client/wrappers/v8.wrappers.part1.Timer.h"

namespace {

void ExportTimer(TScriptExport& AExport) {
    AExport.Class<TTimerJS>(QStringLiteral("Timer"))
        ->New<uint32_t, TRef<Tv8Function>>(
            [](Tv8Context* context, const QString&, V8Persistent, const uint32_t& interval,
               const TRef<Tv8Function>& callback) { return new TTimerJS(context, interval, callback); },
            QStringLiteral("constructor( interval: number, callback: ()=>any )"))
        ->Function<void>(QStringLiteral("start"), [](Tv8Context*, TTimerJS* t) { t->start(); },
                         QStringLiteral("start(): void"))
        ->Function<void>(QStringLiteral("stop"), [](Tv8Context*, TTimerJS* t) { t->stop(); },
                         QStringLiteral("stop(): void"))
        ->Function<void>(QStringLiteral("clear"), [](Tv8Context*, TTimerJS* t) { t->clear(); },
                         QStringLiteral("clear(): void"));
}

// The eight lines of getMethod's declaration, the types scripts may name among them.
const char* const kGetMethodDeclaration =
    "// types: bool, signed char, unsigned char, short, unsigned short, int, unsigned int, int64, unsigned int64, "
    "long, unsigned long, float, double, long double,\n"
    "  //        bool*, signed char*, unsigned char*, short*, unsigned short*, int*, unsigned int*, int64*, "
    "unsigned int64*, long*, unsigned long*, float*, double*, long double*,\n"
    "  //        char, char*, const char*, wchar_t, wchar_t*, const wchar_t*, char16_t, char16_t*, const char16_t*,\n"
    "  //        void, void*, IUnknown*, IUnknown**, const IUnknown*, IDispatch*, IDispatch**, const IDispatch*, "
    "variant*\n"
    "  // array types: int[], bool[], IUnknown*[], char[], char*[], etc\n"
    "  // example: library function 'stdcall void someFunction(int, const char*);'\n"
    "  //          is obtained calling getMethod( 'someFunction', 'stdcall', 'void', 'int', 'const char*' );\n"
    "  getMethod( name: string, callingConvention?: string | 'stdcall' | 'cdecl'  | 'safecall' | 'pascal' | "
    "'register', resultType?: string, ...argTypes?: string[] ): ((...args: any[])=> any)";

void ExportLibrary(TScriptExport& AExport) {
    AExport.Class<TLibraryJS>(QStringLiteral("Library"))
        ->New<QString>([](Tv8Context* context, const QString&, V8Persistent,
                          const QString& libpath) { return new TLibraryJS(context, libpath); },
                       QStringLiteral("constructor( libpath: string )"))
        ->Function<TVariant, TOpenArray<QString>>(
            QStringLiteral("getMethod"),
            [](Tv8Context* context, TLibraryJS* lib, const TOpenArray<QString>& texts) {
                // Omitted texts arrive as empty texts.
                auto text = [&](int32_t i) { return i < texts.Count() ? texts[i] : QString(); };
                QStringList args;
                for (int32_t i = 3; i < texts.Count(); ++i)
                    args << texts[i];
                if (!lib->IsLoaded())
                    throw Tv8Exception(
                        3, QStringLiteral("Library.getMethod() cannot be called: the library is unloaded."));
                return TLibraryJSHelper::_get_method(context, lib, text(0), text(1), text(2), args);
            },
            QString::fromLatin1(kGetMethodDeclaration));
    AExport.Class<TLibraryMethodJS>(QStringLiteral("LibraryMethod"))
        ->New([](Tv8Context*, const QString&, V8Persistent) -> TLibraryMethodJS* {
            return TLibraryMethodJSHelper::_new();
        })
        ->Function<TVariant, TOpenArray<TVariant>>(
            QStringLiteral("__call"), [](Tv8Context* context, TLibraryMethodJS* method, const TOpenArray<TVariant>& args) {
                return TLibraryMethodJSHelper::_call(context, method, QList<TVariant>(args.begin(), args.end()));
            });
}

} // namespace

void ExportTimerLibraryClasses(TScriptExport& AExport) {
    ExportTimer(AExport);
    ExportLibrary(AExport);
}

// The script classes `Environment` (the global env) and the value stores `LocalStorage`,
// `SessionStorage` and `ServerStorage`: the members of v8.wrappers.part2.Env and .Storages.
#include "Client/script/Script.Environment.h"

#include "Client/v8/v8.Members.h"
#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part2.Env.h"
#include "Client/wrappers/v8.wrappers.part2.Storages.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"

namespace {

// Registers the script face of the environment and of the value stores, turning host functions
// into static properties, methods and by-name access. ExportEnvironmentClasses is the way in: it
// fills Environment first and then runs one shared template for each store class, passing a
// factory and a flag for clear. Environment holds no instance state, since its getters receive the
// calling context, while a store object is made by a script's `new` and bound to the session of
// that context. Each registration carries a declaration text, except unlockRecord, and that text
// is kept apart from the C++ types, so a changed signature has to be changed in both places.
template <class R> using TGetter = R (*)(Tv8Context*);

// Builds the TypeScript line for a static property: Declared("isIDE", "boolean") gives "static
// readonly isIDE: boolean".
QString Declared(const char* AName, const char* AType) {
    return QStringLiteral("static readonly %1: %2").arg(QLatin1String(AName), QLatin1String(AType));
}

void ExportEnvironment(TScriptExport& AExport) {
    TClassTemplateT<TEnvJS>* env = AExport.Class<TEnvJS>(QStringLiteral("Environment"));
    // The explicit return type is needed because the body has no return statement and would
    // otherwise be deduced as void. Since a constructor is registered here, the finishing step of
    // the pass leaves this class alone and scripts see this message.
    env->New([](Tv8Context*, const QString&, V8Persistent) -> TEnvJS* {
        Wrappers::Refuse(QStringLiteral("Environment cannot be created: use its static members, as Environment.user."));
    });
    // The result type is taken from the getter itself: decltype does not evaluate get(nullptr), so
    // no getter runs during registration. The declared type is a separate text that the compiler
    // can't compare with it.
    const auto readonly = [env](const char* name, auto get, const char* type) {
        using R = decltype(get(nullptr));
        // The nullptr fills the setter's place, which matches the "static readonly" that Declared
        // writes.
        env->StaticProperty<R>(QLatin1String(name), TGetter<R>(get), nullptr, Declared(name, type));
    };
    // Fixing the getter type to QString here, and to bool in flag, makes a getter with another
    // result fail to compile instead of being declared with the wrong script type.
    const auto text = [&](const char* name, TGetter<QString> get) { readonly(name, get, "string"); };
    const auto flag = [&](const char* name, TGetter<bool> get) { readonly(name, get, "boolean"); };
    text("sessionId", &TEnvJS::_get_session_id);
    text("host", &TEnvJS::_get_host);
    readonly("user", &TEnvJS::_get_user, "Grantee");
    text("systemId", &TEnvJS::_get_system_id);
    text("systemName", &TEnvJS::_get_system_name);
    text("systemVersion", &TEnvJS::_get_system_version);
    text("exeName", &TEnvJS::_get_exe_name);
    flag("isIDE", &TEnvJS::_is_ide);
    flag("isCommandMode", &TEnvJS::_is_cmd_mode);
    flag("isDeveloperMode", &TEnvJS::_is_dev_mode);
    flag("isDebuggerMode", &TEnvJS::_is_debug_mode);
    text("VSCode", &TEnvJS::_get_vs_code_path);
    flag("serverHasCommand", &TEnvJS::_server_has_command);
    text("serverAIdriver", &TEnvJS::_get_server_ai_driver);
    text("language", &TEnvJS::_get_lang);
    readonly("languages", &TEnvJS::_get_langs, "{ code: string, name: string }[]");
    flag("isLightTheme", &TEnvJS::_is_light_theme);
    flag("isDarkTheme", &TEnvJS::_is_dark_theme);
    flag("isSystemTheme", &TEnvJS::_is_system_theme);
    text("workspace", &TEnvJS::_get_workspace);
    text("rootDir", &TEnvJS::_get_root_dir);
    text("rootAppDir", &TEnvJS::_get_root_app_dir);
    text("rootClassDir", &TEnvJS::_get_root_class_dir);
    text("tmpdir", &TEnvJS::_get_temp_dir);
    // The same getter serves tmpdir and tempDirectory, so a change to _get_temp_dir reaches both
    // names.
    text("tempDirectory", &TEnvJS::_get_temp_dir);
    // tmpfile carries the declaration of getTmpFile.
    const QString tmpFile = QStringLiteral("static getTmpFile( ext?: string | \".~tmp\" ): string");
    // Three script names lead to one host function.
    env->StaticFunction<QString, QString>(QStringLiteral("tmpfile"), &TEnvJS::_get_temp_file, tmpFile)
        ->StaticFunction<QString, QString>(QStringLiteral("getTmpFile"), &TEnvJS::_get_temp_file, tmpFile)
        ->StaticFunction<QString, QString>(QStringLiteral("getTempFile"), &TEnvJS::_get_temp_file,
                                           QStringLiteral("static getTempFile( ext?: string | \".~tmp\" ): string"));
    text("picturesDirectory", &TEnvJS::_get_pic_dir);
    text("musicDirectory", &TEnvJS::_get_music_dir);
    text("videosDirectory", &TEnvJS::_get_videos_dir);
    text("documentsDirectory", &TEnvJS::_get_doc_dir);
    text("downloadsDirectory", &TEnvJS::_get_downloads_dir);
    readonly("loggedUsers", &TEnvJS::_get_logged_users, "any[]");
    readonly("lockedRecords", &TEnvJS::_get_locked_records, "Attribute[]");
    env->StaticFunction<void, QString>(QStringLiteral("unlockRecord"), &TEnvJS::_unlock_record);
    readonly("certificates", &TEnvJS::_get_certificates, "Certificate[]");
    readonly("args", &TEnvJS::_get_start_app_args, "AppArguments");
    readonly("serverStorage", &TEnvJS::_get_server_settings, "ServerStorage");
    readonly("localStorage", &TEnvJS::_get_local_storage, "LocalStorage");
    readonly("sessionStorage", &TEnvJS::_get_session_storage, "SessionStorage");
}

// The members of one store class. Every class takes a name it does not use; only the local and
// the session store can be cleared.
template <class T>
void ExportStorage(TScriptExport& AExport, const QString& AName, T* (*AMake)(TSession*), bool AClear) {
    TClassTemplateT<T>* templ = AExport.Class<T>(AName);
    // The name given by the script is accepted and dropped, so new LocalStorage("a") and new
    // LocalStorage("b") reach AMake with the same session. The `template` keyword is required
    // because the type of templ depends on T.
    templ->template New<QString>(
            [AMake](Tv8Context* context, const QString&, V8Persistent, const QString&) {
                return AMake(&Wrappers::ContextSession(context));
            },
            QStringLiteral("constructor(name: string)"))
        ->template Function<void, QString, TVariant>(
            QStringLiteral("setItem"),
            [](Tv8Context*, T* self, const QString& key, const TVariant& value) { self->SetItem(key, value); },
            QStringLiteral("setItem(key: string, value: any): void"))
        ->template Function<TVariant, QString, TVariant>(
            QStringLiteral("getItem"),
            [](Tv8Context*, T* self, const QString& key, const TVariant& fallback) { return self->GetItem(key, fallback); },
            QStringLiteral("getItem(key: string, defaultValue?: any): any"))
        ->template Function<void, QString>(
            QStringLiteral("removeItem"), [](Tv8Context*, T* self, const QString& key) { self->RemoveItem(key); },
            QStringLiteral("removeItem(key: string): void"));
    // This is an ordinary run-time test, so the body is compiled for each T. A store class
    // therefore needs a Clear member even when AClear is false and scripts don't get the method.
    if (AClear)
        templ->template Function<void>(
            QStringLiteral("clear"), [](Tv8Context*, T* self) { self->Clear(); }, QStringLiteral("clear(): void"));
    // Lets a script use keys as properties: reading store.color calls GetItem("color") with an
    // empty fallback, assigning it calls SetItem, and Names supplies the list of keys. Both ways
    // of access thus work on the same entries.
    templ->template NamedProperty<TVariant>(
        [](Tv8Context*, T* self, const QString& name) { return self->GetItem(name, TVariant()); },
        [](Tv8Context*, T* self, const QString& name, const TVariant& value) { self->SetItem(name, value); },
        [](Tv8Context*, T* self) { return self->Names(); }, QStringLiteral("[x: string | number | symbol]: any"));
}

} // namespace

void ExportEnvironmentClasses(TScriptExport& AExport) {
    ExportEnvironment(AExport);
    // The store type is named explicitly, which lets the captureless lambda convert to the
    // function pointer AMake.
    ExportStorage<TLocalStorageJS>(
        AExport, QStringLiteral("LocalStorage"), [](TSession* session) { return TLocalStorageJS::Create(session); },
        true);
    ExportStorage<TSessionStorageJS>(
        AExport, QStringLiteral("SessionStorage"), [](TSession* session) { return TSessionStorageJS::Create(session); },
        true);
    // Passing false leaves clear out, so scripts can remove server entries only key by key.
    ExportStorage<TServerStorageJS>(AExport, QStringLiteral("ServerStorage"), &TServerStorageJS::Create, false);
}

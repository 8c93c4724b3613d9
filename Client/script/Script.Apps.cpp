// The script classes of apps.
#include "Client/script/Script.Apps.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part1.Apps.h"
#include "Client/wrappers/v8.wrappers.part1.UI.h"
#include "Client/wrappers/v8.wrappers.part2.Storages.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.Commands.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.JS.h"

namespace {

using TApp = TApplication;

// The one way from an object to a script value in this file. The argument can be null, for example
// after a failed dynamic_cast, so a replacement has to cope with that too.
TVariant ObjectVariant(Tv8Object* AObject) {
    return UIScript::VariantOf(AObject);
}

// The owner comes as an interface, unlike creator and modifier, which go to ObjectVariant
// directly. The dynamic_cast crosses from IGrantee to the Tv8Object side of the same object and
// gives null for a null grantee or one that is no script object.
TVariant GranteeVariant(IGrantee* AGrantee) {
    return ObjectVariant(dynamic_cast<Tv8Object*>(AGrantee));
}

// AField is the name of a record field, here CDAT for createdOn and MDAT for modifiedOn.
Tv8DateTime DateOf(TApp* AApp, const char* AField) {
    const TVariant value = AApp->GetValueByName(QLatin1String(AField));
    // An empty or null field is caught before AsDateTime is called and becomes the date value 0. A
    // record without MDAT therefore yields Tv8DateTime{0} and not a converted null.
    return Tv8DateTime{value.IsEmpty() || value.IsNull() ? 0 : value.AsDateTime()};
}

// The handler a value holds, none for anything that is no function.
Tv8Object* Handler(const TVariant& AValue) {
    // All event members filter their argument here, so a missing argument, null and a plain object
    // all arrive as a null handler. What null then means is decided by the caller: Exchange
    // removes the handler, activate runs the app's activation.
    return UIJS::FunctionOf(AValue);
}

// An event member that stores its handler and gives the previous one: a missing argument or one
// that is no function removes the handler (AGive: then the result is undefined).
template <class Store>
TVariant Exchange(TApp* AApp, const TVariant& AValue, Store AStore, bool AGiveUndefinedOnRemove) {
    // The store is called in every case, also with a null handler, because that call is what
    // removes the old one. Its result has to be kept, since the previous handler cannot be asked
    // for afterwards.
    Tv8Object* handler = Handler(AValue);
    const TVariant previous = (AApp->*AStore)(handler);
    // With the flag set, click(f) gives the handler before f and click() gives undefined. Without
    // it, contextMenu() still gives the handler it has just removed. Setting a handler returns the
    // previous one in both cases.
    return !handler && AGiveUndefinedOnRemove ? TVariant() : previous;
}

// Most members are plain forwards to TApplication; those that need more than a conversion go to
// TAppJS. Several are followed by a TypeDefine, which only adds a second signature for editors:
// the one registered function serves both forms by looking at its argument.
void ExportApp(TScriptExport& AExport) {
    auto* app = AExport.Class<TApp>(QStringLiteral("__app"));
    // The constructor passes on the name of the class being constructed, so _new_script can tell
    // which app class the script has asked for. The base class __record supplies the general
    // record members, so only what is particular to apps is added here.
    app->New([](Tv8Context* AContext, const QString& AName, V8Persistent) {
           return TAppJS::_new_script(AContext, AName);
       })
        ->Inherits(AExport.Class<TDataRecord>(QStringLiteral("__record")))
        ->Function<TVariant, TApplicationArguments*>(
            QStringLiteral("newInstance"),
            [](Tv8Context* AContext, TApp* AApp, TApplicationArguments* AArguments) {
                // The synchronous form hands over the context, the asynchronous one below does not
                // and is declared as a promise. Both take the same argument object, whose class
                // ExportAppArguments registers.
                return TAppJS::_instance_new(AContext, AApp, AArguments);
            },
            QStringLiteral("newInstance(args: AppArguments): App"))
        ->Function<TVariant, TApplicationArguments*>(
            QStringLiteral("newInstanceAsync"),
            [](Tv8Context*, TApp* AApp, TApplicationArguments* AArguments) {
                return TAppJS::_instace_new_async(AApp, AArguments);
            },
            QStringLiteral("newInstanceAsync(args: AppArguments): Promise<App>"))
        ->Property<QString>(
            QStringLiteral("id"), [](Tv8Context*, TApp* AApp) { return V2Str(AApp->GetID()); }, nullptr,
            QStringLiteral("readonly id: string"))
        ->Property<TVariant>(
            QStringLiteral("creator"), [](Tv8Context*, TApp* AApp) { return ObjectVariant(AApp->GetCreator()); },
            nullptr, QStringLiteral("readonly creator: Grantee"))
        ->Property<Tv8DateTime>(
            QStringLiteral("createdOn"), [](Tv8Context*, TApp* AApp) { return DateOf(AApp, "CDAT"); }, nullptr,
            QStringLiteral("readonly createdOn: Date"))
        ->Property<TVariant>(
            QStringLiteral("modifier"), [](Tv8Context*, TApp* AApp) { return ObjectVariant(AApp->GetModifier()); },
            nullptr, QStringLiteral("readonly modifier: Grantee"))
        ->Property<Tv8DateTime>(
            QStringLiteral("modifiedOn"), [](Tv8Context*, TApp* AApp) { return DateOf(AApp, "MDAT"); }, nullptr,
            QStringLiteral("readonly modifiedOn: Date"))
        ->Property<TVariant>(
            QStringLiteral("owner"), [](Tv8Context*, TApp* AApp) { return GranteeVariant(AApp->GetOwner()); },
            [](Tv8Context*, TApp* AApp, const TVariant& AValue) {
                // The reference made by VariantAsInterface is a temporary that lives until the end
                // of this statement, so the pointer from get() is valid during SetOwner and no
                // longer. Do not split the line by storing that pointer in a variable.
                AApp->SetOwner(TTypeHelper::VariantAsInterface<IGrantee>(AValue).get());
            },
            QStringLiteral("owner: Grantee"))
        ->Property<QString>(
            QStringLiteral("name"), [](Tv8Context*, TApp* AApp) { return AApp->GetName(); },
            [](Tv8Context*, TApp* AApp, const QString& AValue) { AApp->SetName(AValue); },
            QStringLiteral("name: string"))
        ->Property<QString>(
            QStringLiteral("className"), [](Tv8Context*, TApp* AApp) { return AApp->GetAppClassName(); }, nullptr,
            QStringLiteral("readonly className: string"))
        ->Property<QString>(
            QStringLiteral("label"), [](Tv8Context*, TApp* AApp) { return AApp->GetLabel(); },
            [](Tv8Context*, TApp* AApp, const QString& AValue) { AApp->SetLabel(AValue); },
            QStringLiteral("label: string"))
        ->Property<TVariant>(QStringLiteral("icon"), &TAppJS::_get_icon, &TAppJS::_set_icon,
                             QStringLiteral("icon: string"))
        ->Property<TVariant>(
            QStringLiteral("base"),
            [](Tv8Context*, TApp* AApp) {
                // An app without a base gives an empty variant. Reading always gives an app
                // object, while writing also accepts a string, so the declaration is split into a
                // getter and a setter with different types.
                const TRef<IApplication> base = AApp->GetBaseApp();
                return base ? ObjectVariant(dynamic_cast<Tv8Object*>(base->_obj())) : TVariant();
            },
            &TAppJS::_set_base, QStringLiteral("get base(): App"))
        ->TypeDefine(QStringLiteral("set base(b: App | string): void"))
        ->Property<bool>(QStringLiteral("isSingleInstance"), &TAppJS::_get_is_single_instance,
                         &TAppJS::_set_is_single_instance, QStringLiteral("isSingleInstance: boolean"))
        ->Property<TApplications*>(
            QStringLiteral("children"), [](Tv8Context*, TApp* AApp) { return AApp->Children(); }, nullptr,
            QStringLiteral("readonly children: Apps"))
        ->Property<QString>(
            QStringLiteral("path"), [](Tv8Context*, TApp* AApp) { return AApp->CacheDir(); }, nullptr,
            QStringLiteral("readonly path: string"))
        ->Property<std::vector<TUIView*>>(
            QStringLiteral("views"),
            [](Tv8Context*, TApp* AApp) {
                // The vector is built anew on each read, so the script gets a snapshot: changing
                // that array does not change the app's views, and views opened later are missing
                // from an array read earlier.
                std::vector<TUIView*> views;
                views.reserve(size_t(AApp->TopMostViewCount()));
                // Only top-most views are listed, in the app's own order. The count is asked again
                // at each step, and the reserved size merely avoids reallocation.
                for (int32_t i = 0; i < AApp->TopMostViewCount(); ++i)
                    views.push_back(AApp->TopMostView(i));
                return views;
            },
            nullptr, QStringLiteral("readonly views: View[]"))
        ->StaticProperty<TDataRecordsArray*>(QStringLiteral("__instances"), &TAppJS::_instances, nullptr)
        ->StaticFunction<QString, QString, QString, QString, bool>(QStringLiteral("__runOnServer"),
                                                                    &TAppJS::_run_on_server)
        ->StaticFunction<QString, QString, QString, QString, bool>(QStringLiteral("__runOnServerAsync"),
                                                                    &TAppJS::_run_on_server, QString(), true)
        ->StaticFunction<TVoid>(
            QStringLiteral("resetServerAppRunners"),
            [](Tv8Context* AContext) {
                // A static member: it works on the session found through the calling context and
                // concerns the server connection of that session, not one app.
                Wrappers::ContextSession(AContext).Server()->ResetAppRunners();
                return TVoid{};
            },
            QStringLiteral("resetServerAppRunners(): any"))
        ->Function<TVoid, QString>(QStringLiteral("onServerMessage"),
                                   [](Tv8Context*, TApp*, const QString&) { return TVoid{}; })
        ->Function<TVoid, QString>(QStringLiteral("onNotification"),
                                   [](Tv8Context*, TApp*, const QString&) { return TVoid{}; })
        ->Function<TVariant, QString, TVariant>(
            QStringLiteral("event"),
            [](Tv8Context*, TApp* AApp, const QString& AName, const TVariant& AHandler) {
                // Does not go through Exchange: the handler, possibly null, and the event name go
                // to Event, whose result is returned unchanged.
                return AApp->Event(AName, Handler(AHandler));
            },
            QStringLiteral("event( name: string, handler: ()=>any ): any "))
        ->Function<TVariant, TVariant>(
            QStringLiteral("activate"),
            [](Tv8Context*, TApp* AApp, const TVariant& AHandler) {
                // One function with two meanings: a function as argument registers a handler,
                // anything else activates the app. So activate() does not remove a handler, unlike
                // click() or keyDown() without an argument.
                if (Tv8Object* handler = Handler(AHandler)) return AApp->Activate(handler);
                // The cast names the overload that takes a view; the null pointer means that no
                // particular view is given, and the two empty braces leave the remaining arguments
                // at their defaults.
                AApp->Activate(static_cast<TUIView*>(nullptr), {}, {});
                // The lambda states no return type, so both returns must have the same one. This
                // has to stay a TVariant, like the result of Activate(handler).
                return TVariant();
            },
            QStringLiteral("activate( handler: (e: AppEvent)=> any ): any"))
        ->TypeDefine(QStringLiteral("activate(): void"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("close"),
            [](Tv8Context*, TApp* AApp, const TVariant& AHandler) { return TAppJS::_close(AApp, Handler(AHandler)); },
            QStringLiteral("close( handler: (e: AppCloseEvent)=> any ): any"))
        ->TypeDefine(QStringLiteral("close(): Promise"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("click"),
            [](Tv8Context*, TApp* AApp, const TVariant& AHandler) {
                // Click is overloaded, and the Store parameter cannot be deduced from a set of
                // overloads. The cast picks the one that takes a handler and returns a TVariant.
                // The final true makes click() give undefined.
                return Exchange(AApp, AHandler, static_cast<TVariant (TApp::*)(Tv8Object*)>(&TApp::Click), true);
            },
            QStringLiteral("click( handler: (e: AppMouseEvent)=> any ): any"))
        ->TypeDefine(QStringLiteral("click(): void"));
    // Held in a variable because two script names share it. dblClick and doubleClick use the same
    // stored handler: a function set through one replaces, and returns, the one set through the
    // other.
    const auto doubleClick = [](Tv8Context*, TApp* AApp, const TVariant& AHandler) {
        return Exchange(AApp, AHandler, static_cast<TVariant (TApp::*)(Tv8Object*)>(&TApp::DblClick), true);
    };
    app->Function<TVariant, TVariant>(QStringLiteral("dblClick"), doubleClick,
                                      QStringLiteral("dblClick( handler: (e: AppMouseEvent)=> any ): any"))
        ->TypeDefine(QStringLiteral("dblClick(): void"))
        ->Function<TVariant, TVariant>(QStringLiteral("doubleClick"), doubleClick,
                                       QStringLiteral("doubleClick( handler: (e: AppMouseEvent)=> any ): any"))
        ->TypeDefine(QStringLiteral("doubleClick(): void"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("contextMenu"),
            [](Tv8Context*, TApp* AApp, const TVariant& AHandler) {
                // The false makes contextMenu differ from the click members: removing a handler
                // returns the removed one. There is also no second declaration for a call without
                // arguments.
                return Exchange(AApp, AHandler, static_cast<TVariant (TApp::*)(Tv8Object*)>(&TApp::ContextMenu),
                                false);
            },
            QStringLiteral("contextMenu( handler: (e: AppMouseEvent)=> any ): any"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("keyDown"),
            [](Tv8Context*, TApp* AApp, const TVariant& AHandler) {
                // Follows contextMenu, not click: keyDown() removes the handler and returns it.
                return Exchange(AApp, AHandler, static_cast<TVariant (TApp::*)(Tv8Object*)>(&TApp::KeyDown), false);
            },
            QStringLiteral("keyDown( handler: (e: AppKeyEvent)=> any ): any"))
        ->Property<TLocalStorageJS*>(
            QStringLiteral("localStorage"),
            [](Tv8Context* AContext, TApp* AApp) {
                // Create is called on each read with the session and the app's current name. The
                // name identifies the storage here, so after a script assigns app.name the next
                // read asks with the new name.
                return TLocalStorageJS::Create(&Wrappers::ContextSession(AContext), AApp->GetName());
            },
            nullptr, QStringLiteral("readonly localStorage: LocalStorage"))
        ->Property<TSessionStorageJS*>(
            QStringLiteral("sessionStorage"),
            &TAppJS::_session_storage,
            nullptr, QStringLiteral("readonly sessionStorage: SessionStorage"));
}

void ExportApps(TScriptExport& AExport) {
    // The list takes its general members from __records and adds typed access by index. Setter and
    // deleter are both null, so unlike Storages and Generators it offers no removal by index.
    AExport.Class<TApplications>(QStringLiteral("__apps"))
        ->New([](Tv8Context* AContext, const QString&, V8Persistent) { return TAppJS::_new_apps(AContext); })
        ->Inherits(AExport.Class<TDataRecords>(QStringLiteral("__records")))
        ->IndexedProperty<TApp*>(
            [](Tv8Context*, TApplications* AApps, int32_t AIndex) -> TApp* {
                // The bounds are tested before Get is called. In a list of two apps, 0 and 1 give
                // an app, while -1 and 2 give nullptr.
                return AIndex < 0 || AIndex >= AApps->Count() ? nullptr : AApps->Get(AIndex);
            },
            nullptr, [](Tv8Context*, TApplications* AApps) { return AApps->Count(); }, nullptr)
        ->TypeDefines(JSGenerate_ClassArrayManipulationMethodsTypeDefines(QStringLiteral("App"), {}));
}

void ExportCommand(TScriptExport& AExport) {
    // The pointer is needed again at the end: DeclareInterface runs after all properties have been
    // added, so that the interface can list them. A new property belongs before that call.
    auto* command = AExport.Class<TCommand>(QStringLiteral("Command"));
    // A command is built from one dictionary and then only read. Label, visible, enabled and
    // checked may be given as functions according to their declarations, but the getters are typed
    // QString and bool, so a script that reads them gets a value and not the function.
    command
        ->New<TVariant>([](Tv8Context* AContext, const QString&, V8Persistent,
                           const TVariant& ADictionary) { return TCommandJS::_new(AContext, ADictionary); },
                        QStringLiteral("constructor( dict: CommandIntf )"))
        ->Property<QString>(QStringLiteral("group"), &TCommandJS::_get_group, nullptr, QStringLiteral("group: string"))
        ->Property<QString>(QStringLiteral("label"), &TCommandJS::_get_label, nullptr,
                            QStringLiteral("label: string | (()=>string)"))
        ->Property<QString>(QStringLiteral("shortcut"), &TCommandJS::_get_shortcut, nullptr,
                            QStringLiteral("shortcut: string"))
        ->Property<QString>(QStringLiteral("icon"), &TCommandJS::_get_icon, nullptr, QStringLiteral("icon: string"))
        ->Property<bool>(QStringLiteral("visible"), &TCommandJS::_get_is_visible, nullptr,
                         QStringLiteral("visible: boolean | (()=>boolean)"))
        ->Property<bool>(QStringLiteral("enabled"), &TCommandJS::_get_is_enabled, nullptr,
                         QStringLiteral("enabled: boolean | (()=>boolean)"))
        ->Property<bool>(QStringLiteral("checked"), &TCommandJS::_get_is_checked, nullptr,
                         QStringLiteral("checked: boolean | (()=>boolean)"));
    // The seven getters have no setter, yet their declarations carry no read-only mark: the
    // dictionary interface lists them all.
    AExport.DeclareInterface(command);
}

void ExportAppArguments(TScriptExport& AExport) {
    // The class has no fixed members. Any property name a script uses goes to the three lambdas
    // below: one reads, one writes, one lists the names.
    AExport.Class<TApplicationArguments>(QStringLiteral("AppArguments"))
        ->New([](Tv8Context* AContext, const QString&, V8Persistent) {
            // Each construction makes a new argument object tied to the session of the calling
            // context, so a script can fill several independently before passing one to
            // newInstance.
            return new TApplicationArguments(&Wrappers::ContextSession(AContext));
        })
        ->NamedProperty<TVariant>(
            [](Tv8Context*, TApplicationArguments* AArguments, const QString& AName) {
                return AArguments->Value(AName);
            },
            [](Tv8Context*, TApplicationArguments* AArguments, const QString& AName, const TVariant& AValue) {
                // The overload with two arguments stores, the one with a single argument reads.
                // The value stays a TVariant both ways, so no type is fixed for an argument.
                AArguments->Value(AName, AValue);
            },
            [](Tv8Context*, TApplicationArguments* AArguments) {
                // The names arrive as a variant that holds an array, and the upper bound is
                // inclusive: bounds 0 and 2 give three names. The loop starts at the array's own
                // lower bound instead of assuming 0. If the variant is no array, the list stays
                // empty.
                QStringList names;
                const TVariant all = AArguments->Names();
                if (all.IsArray())
                    for (int32_t i = all.ArrayLowBound(); i <= all.ArrayHighBound(); ++i)
                        names << V2Str(all.GetElement(i));
                return names;
            },
            QStringLiteral("[x: string | number | symbol]: any"));
}

} // namespace

// The four classes refer to one another: children of an app has the list type that ExportApps
// registers, and newInstance takes the arguments class registered last. A new app class needs its
// own call here to become visible to scripts.
void ExportAppClasses(TScriptExport& AExport) {
    ExportApp(AExport);
    ExportApps(AExport);
    ExportCommand(AExport);
    ExportAppArguments(AExport);
}

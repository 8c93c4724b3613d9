// The callbacks behind the script classes of apps and commands: the app record's script-side
// constructor, its icon and base-app conversions, the session's running instances and runs on the
// server, and the command made from a script dictionary with its getters. The app record's own
// seams (instances, close) are the application model's (Client.ApplicationInstances.h).
#pragma once

#include "Client/wrappers/v8.wrappers.classes.h"

#include "Client/model/Client.ApplicationInstances.h"

#include <QString>

class TCommand;
class TSessionStorageJS;
class TDataRecordsArray;

namespace AppsJS {
inline const QString SIconRefused = QStringLiteral(
    "App.Icon property accepts either icon name or Icon object. Icon object is obtained via \"await "
    "Icon.Where().SelectAsync()\" query, or created using \"new Icon()\".");
inline const QString SBaseRefused = QStringLiteral(
    "App.Base property accepts base app name, base app class or base app object. App object is obtained via "
    "\"await App.Where().SelectAsync()\" query, or created using \"new App()\".");
inline const QString SNoAppClass = QStringLiteral(
    "Cannot create SYS$APP record object because Data Class cannot be found. Data Class index is incorect. "
    "Please, check JavaScript generation.!");
// Bit 4 of an app's flags.
inline constexpr int32_t kSingleInstance = 16;
// The position of SYS$APP in the logged-in user's class list, recorded by context creation
// (process-wide; -1 before a context).
inline int32_t AppClassIndex = -1;
} // namespace AppsJS

// The script side of the app class, beside the model's seams of the same name.
namespace TAppJS {
// The constructor callback of the script class (the class being constructed names the app class).
TApplication* _new_script(Tv8Context* AContext, const QString& AScriptClassName);
// A new running instance, waited for (the model raises for an app without main file).
TVariant _instance_new(Tv8Context* AContext, TApplication* AApp, IApplicationArguments* AArguments);
// The icon's name, undefined without an icon.
TVariant _get_icon(Tv8Context* AContext, TApplication* AApp);
// A name (unknown: no icon) or an icon object; anything else raises SIconRefused.
void _set_icon(Tv8Context* AContext, TApplication* AApp, const TVariant& AValue);
// Null, undefined or empty clears; a name, an app class (its "__desc.__name" or its name) or an app
// object sets the base; anything else raises SBaseRefused.
void _set_base(Tv8Context* AContext, TApplication* AApp, const TVariant& AValue);
bool _get_is_single_instance(Tv8Context* AContext, TApplication* AApp);
void _set_is_single_instance(Tv8Context* AContext, TApplication* AApp, bool AValue);
// The app records behind the session's running instances, in the session's order.
TDataRecordsArray* _instances(Tv8Context* AContext);
// The server's run of the app with no languages and no metadata; its result text.
QString _run_on_server(Tv8Context* AContext, const QString& AID, const QString& AName, const QString& AArgs,
                       bool AWait);
// The app's keys of the session's in-memory store (the app name and "." before each key), gone with
// the session.
TSessionStorageJS* _session_storage(Tv8Context* AContext, TApplication* AApp);
// The records set of SYS$APP that the script class __apps makes: the class at the recorded position
// of the logged-in user's class list; SNoAppClass when that position holds no SYS$APP.
TApplications* _new_apps(Tv8Context* AContext);
} // namespace TAppJS

class TCommandJS {
public:
    // The command made from the dictionary, with no owner.
    static TCommand* _new(Tv8Context* AContext, const TVariant& ADictionary);
    static QString _get_group(Tv8Context* AContext, TCommand* ACommand);
    static QString _get_label(Tv8Context* AContext, TCommand* ACommand);
    static QString _get_shortcut(Tv8Context* AContext, TCommand* ACommand);
    // The name of the command's icon, empty without one.
    static QString _get_icon(Tv8Context* AContext, TCommand* ACommand);
    static bool _get_is_visible(Tv8Context* AContext, TCommand* ACommand);
    static bool _get_is_enabled(Tv8Context* AContext, TCommand* ACommand);
    static bool _get_is_checked(Tv8Context* AContext, TCommand* ACommand);
};

// The scripts that finish a new script context of a session: the script subclasses of the host
// base classes, helper classes and global helpers ("$classesBase.mjs"), the global aliases
// ("$classesBase2.js"), the modules of the system data classes ("$classesInit.js"), the app helper
// classes ("__classesBase3.js", "classesBase4.js"), the initialisation of the system data classes
// ("__classesPostInit.js") and the generators ("$generators.js"), with the declarations that
// developer mode appends to "types.d.ts" for them, and the clean-up script that undoes them when
// the context goes. Every text is built in memory; lines end with a line feed unless a fragment says
// otherwise (the clean-up script's with CR LF).
#pragma once

#include <QString>
#include <QStringList>

namespace ScriptBootstrap {

// "$classesBase.mjs": the base types, the derived classes, helper classes, global helpers, the
// collections' array helpers and the registrations of the derived classes.
QString ClassesBase(bool ADeveloperMode);
// What developer mode writes for it, before it is evaluated.
QString ClassesBaseDeclarations();
// "$classesBase2.js": the global aliases; in developer mode console output goes to the session's
// messages.
QString ClassesBase2(bool ADeveloperMode);
QString ClassesBase2Declarations();
// "$classesInit.js": the import of every system data class's module (script names given in list
// order); in developer mode a module that fails is reported and imported again in safe mode.
QString ClassesInit(const QStringList& ASystemClasses, bool ADeveloperMode);
// "__classesBase3.js" and "classesBase4.js".
QString ClassesBase3();
QString ClassesBase4();
// "__classesPostInit.js": the initialisation of every system data class; in developer mode a failure
// is shown and the next class goes on.
QString ClassesPostInit(const QStringList& ASystemClasses, bool ADeveloperMode);
// The clean-up script of a context: the storage aliases, generators and Container, then the globals
// of every system data class, last first (ASystemClasses in list order).
QString Cleanup(const QStringList& ASystemClasses);

// Node 18 has no process.getBuiltinModule: developer mode's console redirection needs it, so it is
// given one over the bridge's require for "node:" built-ins before "$classesBase2.js" runs.
QString BuiltinModulePolyfill();

} // namespace ScriptBootstrap

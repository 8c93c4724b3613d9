// What the session's registration pass hands to each class registration of the script API: the
// engine whose classes it fills, whether the session is in developer mode, and the declaration
// buffer that developer mode writes at the head of "types.d.ts". A class registration registers
// the constructor and members of its classes in one chain each; the pass has added every class
// before it runs, a test's registration adds the classes it asks for.
#pragma once

#include "Client/v8/v8.Classes.h"
#include "Client/v8/v8.h"
#include "Client/wrappers/v8.wrappers.part1.DataClass.h"

#include <QString>
#include <QStringList>

class TScriptExport {
public:
    TScriptExport(Tv8Engine& AEngine, bool ADeveloperMode) : fEngine(AEngine), fDeveloperMode(ADeveloperMode) {}

    Tv8Engine& Engine() const { return fEngine; }
    bool DeveloperMode() const { return fDeveloperMode; }

    // The engine's class of that script name for host type T (added when missing).
    template <class T> TClassTemplateT<T>* Class(const QString& AName) { return ScriptClassOf<T>(fEngine, AName); }

    // Developer mode only (nothing otherwise): appends text to the declaration buffer as it stands.
    void Declare(const QString& AText);
    // Developer mode only: appends the class's generated dictionary interface ("declare interface
    // <Name>Intf ...") followed by CR LF. AExclude: properties left out; AAdditional: member lines
    // added after the properties; AOmit: base members named in "extends Omit<...>";
    // AIncludeReadOnly: read-only properties are listed too.
    void DeclareInterface(TClassTemplate* AClass, const QStringList& AExclude = {},
                          const QStringList& AAdditional = {}, const QStringList& AOmit = {},
                          bool AIncludeReadOnly = false);
    const QString& Declarations() const { return fDeclarations; }

private:
    Tv8Engine& fEngine;
    bool fDeveloperMode;
    QString fDeclarations;
};

// One class registration of the script API (a chain per class, in the order of its members).
using TScriptExportFunction = void (*)(TScriptExport&);

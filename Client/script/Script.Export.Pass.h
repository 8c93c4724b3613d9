// The session's registration pass: the 80 classes of the script API added in their fixed order,
// the constructor and members of each class registered by its topic's export function in
// the topics' order, the seven global functions, and in developer mode the declaration buffer and
// the file "types.d.ts" written from it and from every class's declaration.
#pragma once

#include "Client/script/Script.Export.h"

#include <QString>

namespace ScriptExportPass {

// Steps 2 to 5 of the pass on the engine (the caller has checked that no context exists): every
// class added, every chain registered, the global functions, the developer-mode prelude. A class
// that no chain gave a constructor gets one that refuses.
void Run(TScriptExport& AExport);
// The seven global functions of the scripts' data and server calls.
void ExportGlobalFunctions(TScriptExport& AExport);
// The fixed declarations that begin the declaration buffer.
QString Prelude();
// Writes (AAppend: appends) the text to the file in UTF-8 without a byte-order mark; a file that
// cannot be opened is tried again every 10 ms for at most 10 s, then the error is raised.
void WriteDeclarations(const QString& APath, const QString& AText, bool AAppend);
// The declaration file: the buffer, then every class's declaration in the engine's order.
void WriteDeclarationFile(const QString& APath, const QString& ABuffer, const Tv8Engine& AEngine);
// After "$classesBase.mjs": the declarations of debugBreak and of the join, insert and update
// members of the script classes __Class, __Record and __Query.
void DescribeDerivedClasses(Tv8Engine& AEngine);

} // namespace ScriptExportPass

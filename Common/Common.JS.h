// Script text generated from the data-class model: the module of each data class (its record,
// record-set, class-description and lookup-field classes), the generator classes, the base types
// every script context starts with, the editors' declarations of the same, and the array methods
// of the host collections. Names enter the text only as script identifiers (app names as
// identifiers joined by dots); any other text is written as a quoted literal. A name that is no
// identifier raises EClientError "'name' is not a valid script name" and nothing is generated.
// The generators keep no state but the reserved-name table, which is built before first use and
// only read afterwards; they may be called from any thread.
#pragma once

#include "Common/Common.Interfaces.h"
#include "Common/Common.Variant.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TClassField;

// Letters, digits, "_" and "$" with no digit first, and no reserved word of the script language.
bool IsScriptIdentifier(const QString& AName);
// Script identifiers joined by single dots (the names of apps).
bool IsDottedScriptIdentifier(const QString& AName);

// Receives the problems a generator reports and goes on: kind, message, data and stack depth.
using JSGenerate_ClassTypeDefines_ErrorCallback =
    std::function<void(int32_t AKind, const QString& AMessage, const TVariant& AData, int32_t AStackDepth)>;

// The field script names for which a class gets no value accessors, because its script base class
// has members of those names: the table's entry for the class's script name, with the document
// members appended for a document class.
QStringList JSReservedNames(IDataClass* ADataClass);

// The module of a data class. With AExportClasses every class is exported; otherwise, with
// AClassExpressions, each is a "var" of a class expression; else a plain declaration. With
// ACachedImports the dependencies come from importFromCache instead of import statements.
QString JSGenerate_Class(IDataClass* ADataClass, bool AExportClasses, bool AClassExpressions,
                         bool ACachedImports, bool AOmitClassScript, const QString& ARecordsClassExtra,
                         const JSGenerate_ClassTypeDefines_ErrorCallback& AOnError);

// The script that publishes one class per generator under globalThis.generators.
QString JSGenerate_Generators(IGenerators* AGenerators);

// Sets AScript to the base types; with ADeclarations also ADefines to their declarations, else
// leaves ADefines as it is.
void JSGenerate_BaseTypes(QString& AScript, QString& ADefines, bool ADeclarations);

// The editors' declarations of a data class's four script classes. ARecordsExtra goes into the
// record-set class's body.
QString JSGenerate_ClassTypeDefines(IDataClass* ADataClass, const QString& ARecordsExtra,
                                    const JSGenerate_ClassTypeDefines_ErrorCallback& AOnError);

// The declarations of the static query members of the record class with that script name.
QString JSGenerate_ClassQuerySupport(const QString& AJSName);

// The array methods of a host collection class, assigned to its prototype; the recursive ones
// only with a nested collection property. Members whose keys are in AExcluded are left out.
QString JSGenerate_ClassArrayManipulationMethods(const QString& AClassName, const QString& AProperty1,
                                                 const QString& AProperty2, const QStringList& AExcluded);
// The declarations of the same members for a collection of AClassName elements, one per text.
QStringList JSGenerate_ClassArrayManipulationMethodsTypeDefines(const QString& AClassName,
                                                                const QStringList& AExcluded);

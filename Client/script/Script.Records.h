// The record classes of the script API: a record ("__record"), its fields, rows and tables, record
// sets and arrays ("__record_field", "__record_row", "__record_data", "__records",
// "__record_array"), notes, change logs and grantees ("Note", "Notes", "__log", "__logs",
// "__grantee", "__grantees"), document files ("DocumentFile", "DocumentFiles") and rights
// ("Right", "__recordRight"). Each export registers its classes' constructors and members in one
// chain per class; the session's registration pass calls them, in the order of the declarations
// below: a class inherits only a class whose constructor is registered ("__log" and "__grantee"
// extend "__record", "__logs" and "__grantees" extend "__records"). Script thread only.
#pragma once

#include "Client/script/Script.Export.h"

// "__record".
void ExportRecordClasses(TScriptExport& AExport);
// "__record_field", "__record_row", "__record_data", "__records", "__record_array".
void ExportRecordSetClasses(TScriptExport& AExport);
// "Note", "Notes", "__log", "__logs", "__grantee", "__grantees".
void ExportGranteeClasses(TScriptExport& AExport);
// "DocumentFile", "DocumentFiles".
void ExportDocumentFileClasses(TScriptExport& AExport);
// "Right", "__recordRight".
void ExportRightClasses(TScriptExport& AExport);

// What the record exports share.
namespace ScriptRecords {
// A declaration that begins with a comment: the comment, a carriage return, two blanks and the
// declaration.
QString Commented(const QString& AComment, const QString& ADeclaration);
// The value converted to the variant type (null and empty values, and values of that type, as they
// are); a boolean asked for as text becomes "T" or "F". Raises the conversion's error.
TVariant Typed(const TVariant& AValue, int32_t AVarType);
// The grantee object behind a script value; none for anything else.
IGrantee* GranteeOf(const TVariant& AValue);
} // namespace ScriptRecords
